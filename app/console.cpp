#include "app/console.h"

#include <string>

namespace toktxt {

Console::Console()
    : output_(InspectStream(StandardStream::kOutput)),
      error_(InspectStream(StandardStream::kError)) {
  ChooseStream();
}

void Console::UseStandardError() {
  listing_on_standard_output_ = true;
  ChooseStream();
}

void Console::AvoidFile(const FileId& file) {
  for (StreamFacts* stream : {&output_, &error_}) {
    if (stream->regular && stream->id == file) {
      stream->first = FirstByte::kProgram;
    }
  }
  ChooseStream();
}

namespace {

// A stream that holds a program, or bytes that cannot be read back and may be one.
bool MayHoldProgram(const StreamFacts& stream) {
  return stream.first == FirstByte::kProgram || stream.first == FirstByte::kUnreadable;
}

}  // namespace

void Console::ChooseStream() {
  silent_ = false;
  if (!listing_on_standard_output_ && !MayHoldProgram(output_)) {
    stream_ = StandardStream::kOutput;
  } else {
    stream_ = StandardStream::kError;
    silent_ = MayHoldProgram(error_);
  }
}

void Console::Line(std::string_view text) {
  std::string line(text);
  line += line_end_;
  // Text and line end are joined to go out in one WriteStream call.
  Raw(line);
}

void Console::Raw(std::string_view bytes) {
  if (!silent_) {
    WriteStream(stream_, bytes);  // a stream that takes nothing more leaves nowhere to report to
  }
}

void WaitForKey(Console& console) {
  console.Raw(std::string(console.line_end()) + "Hit any key to return to system");
  ReadOneKey();
  console.Raw(console.line_end());
}

}  // namespace toktxt
