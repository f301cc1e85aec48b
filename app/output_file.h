// The output file of one input (a listing, or the program of /T) and the JSON report: every rule
// of how the tool writes into or over a file, in one place (app/output_file.cpp), over the steps
// of the system (OutputSystem, app/platform/platform.h).
#ifndef TOKTXT_APP_OUTPUT_FILE_H_
#define TOKTXT_APP_OUTPUT_FILE_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/files.h"

namespace toktxt {

// Where an output is put: its folder, by identity, and its file name in that folder.
struct ListingPlace {
  FileId folder;
  std::string name;

  auto operator<=>(const ListingPlace&) const = default;
};

// The output `name` of one input (called "the listing" below), or standard output for "-".
//
// 1. The output is looked at as it is opened, not by its name, so that a name changed meanwhile
//    cannot lead the listing onto a program: it is opened without being made or emptied, and
//    refused when it is the input itself ("Output file is the input file"), another program
//    ("Output file is a tokenized program"), or a file that holds bytes which cannot be read,
//    since it may be a program (the failure of refused access). For "-" the same holds of
//    standard output.
// 2. A regular file, or a name that nothing has, is never written in place: the listing goes
//    to a new temporary file beside it: for a name that nothing has, an unnamed file where the
//    system offers one, else ".NAME.XXXXXX" (the replaced file's permission bits), registered for
//    removal by an interruption. A file that holds exactly the bytes of the whole
//    listing already (Ready, WriteWhole) is left as it is, its times kept, and no temporary file
//    is made for it.
// 3. Only a whole listing (Close) is put under the name, and only in place of the very file that
//    step 1 looked at, or under a name that is still free: a file that took the name meanwhile
//    (a program moved there, another run's file) is never replaced, and Close says so (false:
//    "File already exists").
// 4. A run that ends any other way ("Error in file" and Delete, a failed write, an interruption)
//    removes the temporary file and leaves the file that was there as it was. Where no file was
//    there, a listing cut short (KeepPart, a failed write) keeps its whole lines under the name,
//    as step 3 puts them there; a program and the report keep nothing.
// 5. The listing is written in place of an existing file only where its folder takes no new
//    file at all (access refused, a file system mounted read-only); any other failure to make
//    the temporary file (no descriptor left, a full disk, a device fault) is a failure, and the
//    old file stays as it was. A terminal, a pipe or a device is written directly.
//
// The objects are independent, one per output; one is made, and settled with Ready, in the
// thread that handles the interruptions, and may then write in any other thread.
class OutputFile {
 public:
  enum class Kind {
    kListing,      // replaces an older listing whole; a part kept where no file was
    kReport,       // the JSON report: replaces an older one whole, never kept in part
    kNewFileOnly,  // a program of /T: never replaces a file, never kept in part
  };

  // Opens and checks the output. Throws RunTimeFailure when it cannot be opened, and, with
  // `follow_link` false, when the name is a symbolic link (which the object then leaves as it
  // is). The new-file kind opens nothing of the name, and refuses a name that something has
  // ("File already exists").
  OutputFile(const std::string& name, const LoadedInput& input, Kind kind = Kind::kListing,
             bool follow_link = true);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A listing neither kept nor deleted leaves the old file as it was.
  ~OutputFile();

  // Why the listing must not be written to the output. Nothing was changed; the object is then
  // done with.
  std::optional<std::string_view> refusal() const { return refusal_; }
  // The folder and the name that the listing gets; none for standard output and devices.
  const std::optional<ListingPlace>& place() const { return place_; }
  // The regular file that the name led to when it was checked, which the listing replaces.
  std::optional<FileId> checked_file() const {
    return existing_ && existing_->regular ? std::optional<FileId>(existing_->id) : std::nullopt;
  }

  // Throws RunTimeFailure when a write fails, after keeping what may be kept (step 4).
  void Write(std::string_view bytes);
  // Keeps the whole listing: closes it and puts it in the place of the output. False when the
  // name no longer leads to the file looked at, or a file took a name that was free: the
  // temporary file is gone, that file left alone. Throws RunTimeFailure.
  bool Close();
  // The whole listing, as Write then Close; but an existing file that holds exactly `listing`
  // already is left as it is (no temporary file, no rename, its times kept), and so is a file
  // that took the name meanwhile and holds exactly `listing` (true).
  bool WriteWhole(std::string_view listing);
  // Settles how WriteWhole(listing) goes: the existing file holds `listing` already, or the
  // temporary file is made now. WriteWhole then makes no file. Throws RunTimeFailure.
  void Ready(std::string_view listing);
  // A listing cut short by a run-time failure: its whole lines written and kept where no file
  // of the name was there (and written directly to standard output or a device). Returns
  // whether they were kept; throws RunTimeFailure when they could not be.
  bool KeepPart(std::string_view bytes);
  // No listing: the temporary file goes; a file that was there stays as it was.
  void Delete();

 private:
  enum class Target {
    kRefused,
    kStandardOutput,
    kDirect,       // written through the opened output: a device, or a file written in place
    kReplacement,  // written to the temporary file, put under the name at the end
    kUndecided,    // an existing file: kReplacement or kDirect, chosen when first needed
  };

  void OpenOutput(const LoadedInput& input, bool follow_link);
  void PrepareReplacement();
  void ChooseTarget();
  bool Holds(std::string_view bytes);
  bool NameHolds(std::string_view listing) const;
  bool ReplacesAFile() const;
  bool KeepsParts() const;
  int PutInPlace();
  // What may be kept kept: 0, EEXIST when nothing may be (or a file took the name), or the error
  // that stopped it.
  int KeepWhatWasWritten();
  void CutAtLastLine();

  std::string name_;
  Kind kind_;
  Target target_ = Target::kDirect;
  std::optional<std::string_view> refusal_;
  std::optional<ListingPlace> place_;
  // The bytes written so far, and how many of them end with the last LF written.
  std::uint64_t written_ = 0;
  std::uint64_t whole_lines_ = 0;
  // The output as opened and looked at; none when nothing had the name.
  WritableFile output_;
  std::optional<ExistingOutput> existing_;
  bool emptied_ = false;        // a file written in place has lost its old contents
  OutputSystem system_;         // the folder and the temporary file
  bool holds_listing_ = false;  // the existing file holds the whole listing already (Ready)
};

}  // namespace toktxt

#endif  // TOKTXT_APP_OUTPUT_FILE_H_
