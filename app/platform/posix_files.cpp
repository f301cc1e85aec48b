// Names, inputs and folders made on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/platform/platform.h"
#include "app/platform/posix_descriptor.h"
#include "format/format.h"
#include "front/paths.h"

namespace toktxt {

std::string FolderOf(const std::string& path) {
  return FolderPart(path, kPosixPaths);
}

// Looks at the name itself, so a link whose target is missing still counts as existing; a failed
// lstat for whatever reason reads as absent.
bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Follows links, so a link and its target give the same id; a folder, device or pipe gives none.
std::optional<FileId> RegularFileId(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return IdOf(status);
}

bool IsReservedName(const std::string&) {
  return false;
}

// The umask cuts the 0777 down; a name already taken returns EEXIST, even when it is a folder.
int MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

InputFile::~InputFile() {
  if (handle_ != kClosed) {
    close(static_cast<int>(handle_));
    handle_ = kClosed;
  }
}

int InputFile::Open(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno;
  }
  // Stored before Inspect, so the destructor closes the descriptor even when Inspect fails.
  handle_ = fd;
  return Inspect();
}

int InputFile::OpenStandardInput() {
  // A duplicate, so that the destructor's close leaves descriptor 0 open; both share one read
  // position.
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return errno;
  }
  handle_ = fd;
  return Inspect();
}

int InputFile::Inspect() {
  struct stat status;
  if (fstat(static_cast<int>(handle_), &status) != 0) {
    return errno;
  }
  id_ = IdOf(status);
  regular_ = S_ISREG(status.st_mode);
  folder_ = S_ISDIR(status.st_mode);
  // For a pipe or device, 0 means that the size is not known, not that the input is empty.
  size_ = regular_ ? static_cast<std::uint64_t>(status.st_size) : 0;
  return 0;
}

// May return fewer bytes than asked for, and 0 at the end; `error` is set only with -1.
std::ptrdiff_t InputFile::Read(std::span<std::uint8_t> bytes, int& error) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (got >= 0) {
      return got;
    }
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool BeginsAsProgram(const std::string& name) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, which S_ISREG then turns
  // down.
  const FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status;
  std::uint8_t first = 0;
  return file.get() >= 0 && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
         read(file.get(), &first, 1) == 1 && format::IsProgramKind(first);
}

}  // namespace toktxt
