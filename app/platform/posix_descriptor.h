// The POSIX side's own helpers: a descriptor closed on every way out, the identity of a file's
// status, writing all of some bytes, and the first byte of an open descriptor.
#ifndef TOKTXT_APP_PLATFORM_POSIX_DESCRIPTOR_H_
#define TOKTXT_APP_PLATFORM_POSIX_DESCRIPTOR_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/platform/platform.h"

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
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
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

inline FileId IdOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Writes all of `bytes`; returns 0, or the error number with what fitted written (`done` bytes).
// A write that takes nothing would be tried forever: a device fault.
inline int WriteAll(int fd, std::string_view bytes, std::size_t& done) {
  done = 0;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return errno;
    }
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// What the first byte of the open descriptor `fd` tells, when it is a regular file that holds
// bytes. A descriptor open for writing only (a shell's ">>") is read through /proc/self/fd when
// that is there; else its file is unreadable, and may be a program.
FirstByte FirstByteOf(int fd);

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_POSIX_DESCRIPTOR_H_
