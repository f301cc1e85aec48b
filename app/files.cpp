#include "app/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "format/format.h"
#include "front/failure.h"
#include "front/outcome.h"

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

// A file too long for a program whose first byte is no kind byte is no program at all: only
// that byte is kept, for the header test to refuse. A program that long is a failure.
ProgramFile TooLong(ProgramFile program, std::uint8_t first) {
  if (format::IsProgramKind(first)) {
    throw TooLongProgram();
  }
  program.bytes.assign(1, first);
  return program;
}

// Reads from `file` into `bytes` from index `size` on, until the end of the file or of `bytes`;
// returns the new size.
std::size_t ReadInto(const FileDescriptor& file, std::vector<std::uint8_t>& bytes,
                     std::size_t size) {
  while (size < bytes.size()) {
    const ssize_t got = read(file.get(), bytes.data() + size, bytes.size() - size);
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
  return size;
}

ProgramFile ReadProgram(const OpenedInput& input) {
  const FileDescriptor& file = input.file;
  const struct stat& status = input.status;
  ProgramFile program = IdentityOf(input);
  std::uint8_t first = 0;
  if (S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) > format::kLargestProgram &&
      read(file.get(), &first, 1) == 1) {
    return TooLong(std::move(program), first);
  }
  // One read of the whole file, into a buffer one byte larger than the file; a file that grew
  // meanwhile, a pipe or a device may need more, up to one byte past the limit.
  program.bytes.resize(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1
                                               : format::kLargestProgram + 1);
  std::size_t size = ReadInto(file, program.bytes, 0);
  if (size == program.bytes.size() && size <= format::kLargestProgram) {
    program.bytes.resize(format::kLargestProgram + 1);
    size = ReadInto(file, program.bytes, size);
  }
  if (size > format::kLargestProgram) {
    first = program.bytes[0];
    return TooLong(std::move(program), first);
  }
  program.bytes.resize(size);
  return program;
}

}  // namespace

OpenedInput OpenInput(const InputName& input) {
  // Opened for reading only: an input is never written. Standard input is a copy of its
  // descriptor, so that standard input itself stays open.
  OpenedInput opened;
  opened.file.Reset(input.standard_input
                        ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                        : open(input.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (opened.file.get() < 0) {
    const int error = errno;
    if (error == ENOENT && !input.standard_input && DirectoryOf(input.name)) {
      throw RunTimeFailure{kFileNotFoundText, Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  if (fstat(opened.file.get(), &opened.status) != 0) {
    throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISDIR(opened.status.st_mode)) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  return opened;
}

ProgramFile IdentityOf(const OpenedInput& input) {
  return {{}, input.status.st_dev, input.status.st_ino};
}

ProgramFile LoadProgram(const InputName& input) {
  return ReadProgram(OpenInput(input));
}

bool EndsInAnyCase(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) {
    return false;
  }
  const std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

bool IsProgramFile(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  if (EndsInAnyCase(name, ".BAS")) {
    return true;
  }
  FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  std::uint8_t first = 0;
  return file.get() >= 0 && read(file.get(), &first, 1) == 1 && format::IsProgramKind(first);
}

bool HoldsProgram(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    return false;
  }
  std::uint8_t first = 0;
  ssize_t got;
  while ((got = pread(fd, &first, 1, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0 && errno == EBADF) {
    // Open for writing only: the same file opened anew for reading.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat reopened;
    if (reader.get() < 0 || fstat(reader.get(), &reopened) != 0 ||
        reopened.st_dev != status.st_dev || reopened.st_ino != status.st_ino) {
      return false;
    }
    while ((got = pread(reader.get(), &first, 1, 0)) < 0 && errno == EINTR) {
    }
  }
  return got == 1 && format::IsProgramKind(first);
}

void MakeFolders(const std::string& path) {
  // Every "/" after the first byte ends a folder's name; the last component is the file.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') {
      continue;  // "//": the same folder again
    }
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      throw RunTimeFailure{FailureText(errno, FileAction::kCreating), Step::kOpenOutput};
    }
  }
}

}  // namespace toktxt
