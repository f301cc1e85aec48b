// The listing file of one program: the checks of the open output, and its replacement.
#ifndef TOKTXT_APP_LISTING_FILE_H_
#define TOKTXT_APP_LISTING_FILE_H_

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/files.h"

namespace toktxt {

// The listing of one program, written to the output `name`, or to standard output for "-".
//
// The checks look at the file that was opened, not at its name, so a name changed meanwhile
// cannot lead the listing onto the program: the output is opened without being created or
// emptied, and the open file is refused when it is the program itself or another tokenized
// program. A regular file is then never written in place: the listing goes to a new temporary
// file beside it (".NAME.XXXXXX", the replaced file's permission bits), which is renamed onto the
// name when the listing is kept. A run that ends early, by "Error in file" or by a signal, leaves
// the old file as it was, and runs side by side leave one whole listing. Any other output (a
// terminal, a pipe, a device) is written directly.
//
// One ListingFile at a time has a temporary file (the one that a signal removes); the objects
// are otherwise independent, one per program of a run.
class ListingFile {
 public:
  // Opens and checks the output. Throws RunTimeFailure when it cannot be opened.
  ListingFile(const std::string& name, const ProgramFile& program);
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  // A listing neither kept nor deleted leaves the old file as it was.
  ~ListingFile();

  // Why the listing must not be written to the output: "Output file is the input file" or
  // "Output file is a tokenized program". Nothing was changed; the object is then done with.
  std::optional<std::string_view> refusal() const { return refusal_; }

  // Throws RunTimeFailure when a write fails, after keeping what was written, as Close does.
  void Write(std::string_view bytes);
  // Keeps the listing: closes it and puts it in the place of the output.
  void Close();
  // No listing: the temporary file goes, and so does the output name, if it still stands for the
  // regular file that was opened (a device, or a file put in its place meanwhile, is left alone).
  void Delete();

 private:
  enum class Target {
    kRefused,
    kStandardOutput,
    kDirect,       // written through the descriptor of the opened output
    kReplacement,  // written to the temporary file, renamed onto the output name at the end
  };

  void OpenOutput(const ProgramFile& program);
  // Chooses the temporary file, or writing in place when the folder takes no new file.
  void PrepareReplacement();
  int CreateTemporary();
  bool NameStillOpened() const;
  void RemoveTemporary();
  void Rename();

  std::string name_;
  Target target_ = Target::kDirect;
  std::optional<std::string_view> refusal_;
  // The output as opened and checked; none when it did not exist.
  FileDescriptor output_{-1};
  struct stat opened_ = {};
  // The replacement: the output's folder, the output's name in it, the temporary file.
  FileDescriptor folder_{-1};
  std::string base_name_;
  std::string temporary_name_;
  FileDescriptor temporary_{-1};
  bool temporary_exists_ = false;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_LISTING_FILE_H_
