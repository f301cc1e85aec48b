// The output file of one input, a listing or a tokenized program: the checks of the open output,
// and its replacement.
#ifndef TOKTXT_APP_OUTPUT_FILE_H_
#define TOKTXT_APP_OUTPUT_FILE_H_

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/files.h"

namespace toktxt {

// Where a listing is put: its folder, by identity, and its file name in that folder.
struct ListingPlace {
  FileId folder;
  std::string name;

  auto operator<=>(const ListingPlace&) const = default;
};

// The output of one input (the listing of a program, or the program of a text; "the listing"
// below), written to the output `name`, or to standard output for "-".
//
// The checks look at the file that was opened, not at its name, so a name changed meanwhile
// cannot lead the listing onto the program: the output is opened without being created or
// emptied, and the open file is refused when it is the program itself or another tokenized
// program (for "-", when standard output is such a file). A regular file is then never written
// in place: the listing goes to a new temporary file beside it (".NAME.XXXXXX", the replaced
// file's permission bits), and only a whole listing (Close) is renamed onto the name; a file that
// holds exactly the bytes of the whole listing already (WriteWhole) is left as it is, its times
// kept, and no temporary file is made for it. A run that
// ends any other way (Delete after "Error in file", KeepPart or a failed write after a run-time
// failure, a signal) removes the temporary file and leaves a file that was there as it was;
// runs side by side leave one whole listing. Where no file of the name was there, KeepPart and a
// failed write keep the listing so far under the name, unless a file took the name meanwhile.
// Any other output (a terminal, a pipe, a device) is written directly; so is an existing file in
// a folder that takes no new file, emptied only when the listing is written.
//
// Each temporary file is registered for removal by a signal or a console event
// (app/platform/posix_interrupts.h, win32_interrupts.h). The objects are independent, one per
// program of a run; an object is made, and settled with Ready, in the thread that handles the
// signals, and may then write its listing in any other thread.
//
// A new file (a program written by /T) is never put over any file: `kNewFileOnly` refuses a name
// that exists ("File already exists"), writes through a temporary file in the same way, and puts
// it under the name only when whole and only while no file has taken the name (Close returns
// false when one has); after any failure nothing is left, neither under the name nor as a
// temporary file.
class OutputFile {
 public:
  enum class Kind {
    kListing,      // replaces an older listing whole
    kNewFileOnly,  // a program: never replaces a file, never kept in part
  };

  // Opens and checks the output. Throws RunTimeFailure when it cannot be opened.
  OutputFile(const std::string& name, const ProgramFile& program, Kind kind = Kind::kListing);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A listing neither kept nor deleted leaves the old file as it was.
  ~OutputFile();

  // Why the listing must not be written to the output: "Output file is the input file" or
  // "Output file is a tokenized program". Nothing was changed; the object is then done with.
  std::optional<std::string_view> refusal() const;
  // The folder and the name that the listing gets; none for standard output and devices.
  const std::optional<ListingPlace>& place() const;

  // Throws RunTimeFailure when a write fails, after keeping what was written where no file of
  // the name was there, as KeepPart does.
  void Write(std::string_view bytes);
  // Keeps the whole listing: closes it and puts it in the place of the output. False only for a
  // new file whose name a file took meanwhile: the temporary file is gone, that file left alone.
  bool Close();
  // The whole listing, as Write then Close; but an existing file that holds exactly `listing`
  // already is left as it is (no temporary file, no rename, its times kept).
  void WriteWhole(std::string_view listing);
  // Settles how WriteWhole(listing) goes: the existing file holds `listing` already, or the
  // temporary file is made now. WriteWhole then makes no file. Throws RunTimeFailure.
  void Ready(std::string_view listing);
  // A listing cut short by a run-time failure: written and kept only where no file of the name
  // was there (and directly to standard output or a device). Returns whether it was kept.
  bool KeepPart(std::string_view bytes);
  // No listing: the temporary file goes; a file that was there stays as it was.
  void Delete();

 private:
  // The system's side (app/platform/posix_output_file.cpp, win32_output_file.cpp).
  class Native;
  std::unique_ptr<Native> native_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_OUTPUT_FILE_H_
