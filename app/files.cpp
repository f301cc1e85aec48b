#include "app/files.h"

#include <fcntl.h>

#include <cerrno>

#include "app/failure.h"

namespace toktxt {
namespace {

// Whether the directory part of `name` exists: a missing file, not a missing path.
bool DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
  struct stat status;
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

ProgramFile LoadProgramText(const std::string& name) {
  // Opened for reading only: the program file is never written.
  FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT && DirectoryOf(name)) {
      throw RunTimeFailure{"File not found", Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  struct stat status;
  if (fstat(file.get(), &status) != 0) {
    throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISDIR(status.st_mode)) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  ProgramFile program{{}, status.st_dev, status.st_ino};
  // One read of the whole file; a pipe or device may need more, up to one byte past the limit.
  program.bytes.resize(kLargestProgram + 1);
  std::size_t size = 0;
  while (size < program.bytes.size()) {
    const ssize_t got = read(file.get(), program.bytes.data() + size, program.bytes.size() - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kReadInput};
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  if (size > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  program.bytes.resize(size);
  return program;
}

}  // namespace toktxt
