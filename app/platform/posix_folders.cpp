// Folders read on POSIX, for the walk of a tree: a folder is held open as a descriptor, so that
// the folders below it are opened from it and never through a link put in their place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "app/platform/platform.h"
#include "app/platform/posix_descriptor.h"

namespace toktxt {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

class PosixFolder : public OpenFolder {
 public:
  PosixFolder(DIR* folder, FileId id) : folder_(folder), id_(id) {}
  ~PosixFolder() override { Close(); }

  // Takes over `fd`, a folder's descriptor; null with `error` set on failure.
  static std::unique_ptr<OpenFolder> FromDescriptor(int fd, int& error) {
    FileDescriptor file(fd);
    struct stat status;
    if (fstat(file.get(), &status) != 0) {
      error = errno;
      return nullptr;
    }
    DIR* const folder = fdopendir(file.get());
    if (folder == nullptr) {
      error = errno;
      return nullptr;
    }
    file.Release();  // the DIR holds it now
    return std::make_unique<PosixFolder>(folder, IdOf(status));
  }

  std::unique_ptr<OpenFolder> OpenBelow(const std::string& name, int& error) override {
    const int fd = openat(dirfd(folder_), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return FromDescriptor(fd, error);
  }

  int ReadEntries(const TakeEntry& take) override {
    errno = 0;
    while (const dirent* entry = readdir(folder_)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {  // a file system that does not tell the type in the folder
        struct stat status;
        if (fstatat(dirfd(folder_), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          errno = 0;
          continue;  // gone meanwhile
        }
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR || type == DT_REG) {
        take(name, type == DT_DIR);
        errno = 0;  // readdir tells its end from a failure by errno alone
      }
    }
    return errno;
  }

  FileId id() const override { return id_; }

  void Close() {
    if (folder_ != nullptr) {
      closedir(folder_);
      folder_ = nullptr;
    }
  }

 private:
  DIR* folder_;
  FileId id_;
};

}  // namespace

std::unique_ptr<OpenFolder> OpenFolder::Open(const std::string& path, int& error) {
  const int fd = open(path.c_str(), kFolderFlags);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  return PosixFolder::FromDescriptor(fd, error);
}

}  // namespace toktxt
