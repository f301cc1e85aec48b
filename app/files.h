// The file steps of a run: loading the program, the output safety checks, the listing file.
#ifndef TOKTXT_APP_FILES_H_
#define TOKTXT_APP_FILES_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toktxt {

// Saved programs reach 58 KB; the 16-bit line links of the format keep them below 64 KB.
inline constexpr std::size_t kLargestProgram = 65535;

// A descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now; returns the error number of a failed close, or 0.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

struct ProgramFile {
  std::vector<std::uint8_t> bytes;
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the program file whole, opened for reading only. Throws RunTimeFailure. A file longer
// than a program can be keeps only its first byte when that is no kind byte of a program, so the
// header test refuses it; a longer program is a failure.
ProgramFile LoadProgramText(const std::string& name);
// The same for the program on standard input.
ProgramFile LoadStandardInput();

// Whether `name` is an existing regular file that is a BASIC program: its name ends in ".BAS"
// in any case, or its first byte is the kind byte of a tokenized or protected program.
bool IsProgramFile(const std::string& name);

// A reason not to write the listing to `name`: the program file itself, or another tokenized
// program. Such a refusal needs no failure report: one message line, exit status 1.
std::optional<std::string_view> OutputRefusal(const std::string& name, const ProgramFile& input);

// The listing file, or standard output for the name "-": created before its text is written,
// deleted when the program is refused. Throws RunTimeFailure.
class ListingFile {
 public:
  explicit ListingFile(const std::string& name);
  void Write(std::string_view bytes);
  void Close();
  // Closes and deletes the file, if the name still stands for the plain file that was created:
  // a device or a file put in its place meanwhile is left alone.
  void Delete();

 private:
  std::string name_;
  bool to_standard_output_;
  std::optional<FileDescriptor> file_;
  struct stat status_ = {};
};

}  // namespace toktxt

#endif  // TOKTXT_APP_FILES_H_
