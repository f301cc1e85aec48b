/*
 * Picks the single stream that takes the messages and writes them to it. Construction,
 * UseStandardError and AvoidFile each change the facts and run ChooseStream again; Raw then obeys
 * the stream and silence it left.
 */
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
      stream->holds_program = true;
    }
  }
  ChooseStream();
}

void Console::ChooseStream() {
  // Reset first, so the choice depends on the present facts alone, not on an earlier choice.
  silent_ = false;
  if (!listing_on_standard_output_ && !output_.holds_program) {
    stream_ = StandardStream::kOutput;
  } else {
    stream_ = StandardStream::kError;
    silent_ = error_.holds_program;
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
