// The rules of an output file (app/output_file.h, steps 1 to 5), the same on every system: what
// the system does for each step is OutputSystem's (app/platform/posix_output_file.cpp,
// win32_output_file.cpp).
#include "app/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "front/failure.h"
#include "front/outcome.h"
#include "front/report.h"

namespace toktxt {
namespace {

[[noreturn]] void FailOpening(int error) {
  throw RunTimeFailure{std::string(FailureText(error, FileAction::kCreating)), Step::kOpenOutput};
}

[[noreturn]] void FailWriting(int error) {
  throw RunTimeFailure{std::string(FailureText(error, FileAction::kWriting)), Step::kWriteOutput};
}

}  // namespace

OutputFile::OutputFile(const std::string& name, const LoadedInput& input, Kind kind,
                       bool follow_link)
    : name_(name), kind_(kind) {
  if (name == "-") {
    // Step 1 for standard output: the stream as it is.
    target_ = Target::kStandardOutput;
    const StreamFacts facts = InspectStream(StandardStream::kOutput);
    if (facts.regular && facts.id == input.id) {
      target_ = Target::kRefused;
      refusal_ = kOutputIsInput;
    } else if (facts.first == FirstByte::kProgram) {
      target_ = Target::kRefused;
      refusal_ = kOutputIsProgram;
    } else if (facts.first == FirstByte::kUnreadable) {
      FailOpening(EACCES);
    }
    return;
  }
  if (IsReservedName(name)) {
    target_ = Target::kRefused;
    refusal_ = kReservedNameText;
    return;
  }
  if (kind == Kind::kNewFileOnly) {
    // Nothing of the name is opened: the file goes to a temporary file in the output's folder,
    // whatever takes the name meanwhile.
    if (PathExists(name)) {
      target_ = Target::kRefused;
      refusal_ = kFileExists;
      return;
    }
    PrepareReplacement();
    return;
  }
  OpenOutput(input, follow_link);
  if (target_ == Target::kRefused) {
    output_.Close();
    return;
  }
  if (!existing_ || existing_->regular) {
    PrepareReplacement();
  }
}

OutputFile::~OutputFile() = default;

void OutputFile::OpenOutput(const LoadedInput& input, bool follow_link) {
  // Step 1: the output opened as it is, and looked at through what was opened.
  ExistingOutput facts;
  const int error = system_.OpenExisting(name_, output_, facts, follow_link);
  if (error == ENOENT) {
    return;  // nothing has the name: the listing takes it at the end
  }
  if (error != 0) {
    FailOpening(error);
  }
  existing_ = facts;
  if (facts.id == input.id) {
    target_ = Target::kRefused;
    refusal_ = kOutputIsInput;
    return;
  }
  if (facts.first == FirstByte::kProgram) {
    target_ = Target::kRefused;
    refusal_ = kOutputIsProgram;
    return;
  }
  if (facts.first == FirstByte::kUnreadable) {
    FailOpening(EACCES);  // it may well be a program
  }
  if (facts.write_error != 0) {
    FailOpening(facts.write_error);
  }
  target_ = Target::kDirect;  // a device, a pipe, a terminal; a regular file goes on below
}

void OutputFile::PrepareReplacement() {
  // Step 2: the folder and the name to put the listing under. Behind a symbolic link they are
  // the ones of the file it leads to, so the link stays and the file it names gets the listing.
  if (const int error = system_.OpenFolder(name_, existing_.has_value()); error != 0) {
    if (ReplacesAFile() && RefusesNewFiles(error)) {
      target_ = Target::kDirect;  // step 5
      return;
    }
    FailOpening(error);
  }
  place_ = ListingPlace{system_.folder_id(), system_.name_in_folder()};
  // An existing file may hold the listing already, which then needs no temporary file.
  target_ = Target::kUndecided;
  if (!ReplacesAFile()) {
    ChooseTarget();
  }
}

void OutputFile::ChooseTarget() {
  // A file this run made behind a link is replaced as an old file is.
  const int error = system_.CreateTemporary(existing_ && existing_->regular);
  if (error == 0) {
    target_ = Target::kReplacement;
    output_.Close();  // looked at; what replaces it is checked by its identity
    return;
  }
  if (ReplacesAFile() && RefusesNewFiles(error)) {
    target_ = Target::kDirect;  // step 5: emptied by the first write
    return;
  }
  FailOpening(error);
}

bool OutputFile::Holds(std::string_view bytes) {
  if (!existing_ || !output_.is_open() || existing_->size != bytes.size()) {
    return false;
  }
  char part[16384];
  for (std::size_t at = 0; at < bytes.size();) {
    const std::ptrdiff_t got =
        output_.ReadAt(at, std::span(part, std::min(sizeof part, bytes.size() - at)));
    if (got <= 0 || std::memcmp(part, bytes.data() + at, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<std::size_t>(got);
  }
  // Nothing past the end either: the file may have grown since it was looked at.
  char past = 0;
  return output_.ReadAt(bytes.size(), std::span(&past, 1)) == 0;
}

bool OutputFile::ReplacesAFile() const {
  return existing_ && existing_->regular && !existing_->created;
}

bool OutputFile::KeepsParts() const {
  return kind_ == Kind::kListing;
}

int OutputFile::PutInPlace() {
  // Step 3: in place of the file looked at (a file this run made behind a link counts as one),
  // or under a name still free.
  const int error = existing_ && existing_->regular ? system_.PutInPlaceOf(existing_->id)
                                                    : system_.PutUnderFreeName();
  if (error != 0) {
    system_.RemoveTemporary();
  }
  return error;
}

void OutputFile::CutAtLastLine() {
  WritableFile& file = target_ == Target::kReplacement ? system_.temporary() : output_;
  if (target_ != Target::kStandardOutput && file.is_open() && whole_lines_ < written_ &&
      file.Truncate(whole_lines_) != 0) {
    // A file that cannot be cut keeps what was written.
  }
}

int OutputFile::KeepWhatWasWritten() {
  // Step 4.
  switch (target_) {
    case Target::kRefused:
    case Target::kUndecided:  // nothing written
      return EEXIST;
    case Target::kStandardOutput:
      return 0;
    case Target::kDirect:
      return output_.Close();
    case Target::kReplacement:
      if (!KeepsParts() || ReplacesAFile() || !system_.has_temporary()) {
        system_.RemoveTemporary();
        return EEXIST;
      }
      return PutInPlace();
  }
  return EEXIST;
}

void OutputFile::Write(std::string_view bytes) {
  if (target_ == Target::kUndecided) {
    ChooseTarget();
  }
  int error = 0;
  std::size_t done = 0;
  switch (target_) {
    case Target::kRefused:
      return;
    case Target::kStandardOutput:
      error = WriteStream(StandardStream::kOutput, bytes);
      done = error == 0 ? bytes.size() : 0;
      break;
    case Target::kDirect:
      if (!emptied_ && existing_ && existing_->regular) {
        if (const int failed = output_.Truncate(0); failed != 0) {
          FailOpening(failed);
        }
        emptied_ = true;
      }
      error = output_.Write(bytes, done);
      break;
    case Target::kReplacement:
      error = system_.temporary().Write(bytes, done);
      break;
    case Target::kUndecided:
      break;
  }
  const std::size_t last_line_end = bytes.substr(0, done).find_last_of('\n');
  if (last_line_end != std::string_view::npos) {
    whole_lines_ = written_ + last_line_end + 1;
  }
  written_ += done;
  if (error != 0) {
    CutAtLastLine();
    KeepWhatWasWritten();
    FailWriting(error);
  }
}

bool OutputFile::Close() {
  if (target_ == Target::kUndecided) {
    ChooseTarget();  // an empty listing, never written
  }
  switch (target_) {
    case Target::kRefused:
    case Target::kStandardOutput:
    case Target::kUndecided:
      return true;
    case Target::kDirect:
      if (const int error = output_.Close(); error != 0) {
        FailWriting(error);
      }
      return true;
    case Target::kReplacement:
      if (!system_.has_temporary()) {
        return true;
      }
      // A failed close (a write refused late) leaves a listing that may not be whole: it goes,
      // as any listing that could not be put in place.
      if (const int error = PutInPlace(); error != 0) {
        if (error == EEXIST) {
          return false;
        }
        FailWriting(error);
      }
      return true;
  }
  return true;
}

void OutputFile::Ready(std::string_view listing) {
  if (target_ != Target::kUndecided || holds_listing_) {
    return;
  }
  if (Holds(listing)) {
    output_.Close();
    holds_listing_ = true;
    return;
  }
  ChooseTarget();
}

bool OutputFile::WriteWhole(std::string_view listing) {
  Ready(listing);
  if (holds_listing_) {
    return true;
  }
  Write(listing);
  // A file that took the name meanwhile stays; when it holds this very listing (another run's of
  // the same program), the name has what it should have.
  return Close() || NameHolds(listing);
}

bool OutputFile::NameHolds(std::string_view listing) const {
  InputFile file;
  if (file.Open(name_) != 0 || !file.regular() || file.size() != listing.size()) {
    return false;
  }
  std::string bytes(listing.size() + 1, '\0');
  std::size_t size = 0;
  for (int error = 0; size < bytes.size();) {
    const std::ptrdiff_t got = file.Read(
        std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + size, bytes.size() - size),
        error);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  return std::string_view(bytes).substr(0, size) == listing;
}

bool OutputFile::KeepPart(std::string_view bytes) {
  if (target_ == Target::kRefused || ReplacesAFile() || !KeepsParts()) {
    system_.RemoveTemporary();
    return false;
  }
  Write(KeptPart(bytes));
  // A part that could not be put under the name is a failure of its own; a file that took the
  // name meanwhile is left alone.
  const int error = KeepWhatWasWritten();
  if (error != 0 && error != EEXIST) {
    FailWriting(error);
  }
  return error == 0;
}

void OutputFile::Delete() {
  if (target_ == Target::kRefused || target_ == Target::kStandardOutput) {
    return;
  }
  system_.RemoveTemporary();
  output_.Close();
  if (existing_ && existing_->created) {
    system_.RemoveNameOf(existing_->id);  // the file this run made behind a link goes again
  }
}

}  // namespace toktxt
