// The input files: a descriptor closed on every way out, and one loader for programs and texts.
#ifndef TOKTXT_APP_FILES_H_
#define TOKTXT_APP_FILES_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toktxt {

// A descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Closes now; returns the error number of a failed close, or 0. A close interrupted by a
  // signal has released the descriptor all the same: no failure.
  int Close() {
    if (fd_ < 0) {
      return 0;
    }
    const int result = close(fd_);
    const int error = result == 0 || errno == EINTR ? 0 : errno;
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
};

// An input's bytes (a program, or a text listing) and the identity of the file they came from.
struct ProgramFile {
  std::vector<std::uint8_t> bytes;
  dev_t device = 0;
  ino_t inode = 0;
};

// Where an input is read from: the file `name`, or standard input.
struct InputName {
  std::string name;             // as typed, or as found by the walk
  bool standard_input = false;  // read from standard input (a copy of its descriptor)
};

// An input opened for reading only, and what it is.
struct OpenedInput {
  FileDescriptor file{-1};
  struct stat status = {};
};

// Opens an input, a program or a text, as both are opened: "File not found" where the name's
// folder exists, the failure text of the system's error else, and a folder refused. Throws
// RunTimeFailure.
OpenedInput OpenInput(const InputName& input);

// Reads the program whole, opened by OpenInput. Throws RunTimeFailure. A file longer than a
// program can be keeps only its first byte when that is no kind byte of a program, so the header
// test refuses it; a longer program is a failure.
ProgramFile LoadProgram(const InputName& input);
// The identity of the opened input, without its bytes.
ProgramFile IdentityOf(const OpenedInput& input);

// Whether `name` ends in `extension` (upper case) in any case of ASCII letters.
bool EndsInAnyCase(std::string_view name, std::string_view extension);

// Whether `name` is an existing regular file that is a BASIC program: its name ends in ".BAS"
// in any case, or its first byte is the kind byte of a tokenized or protected program.
bool IsProgramFile(const std::string& name);

// Whether the open descriptor `fd` is a regular file whose first byte is the kind byte of a
// tokenized or protected program. A descriptor open for writing only (a shell's ">>") is read
// through /proc/self/fd when that is there; a file that cannot be read counts as none.
bool HoldsProgram(int fd);

// Makes the folders of `path` that are missing, up to the one that holds its last component,
// each with mode 0777 less the umask. Throws RunTimeFailure when one cannot be made.
void MakeFolders(const std::string& path);

}  // namespace toktxt

#endif  // TOKTXT_APP_FILES_H_
