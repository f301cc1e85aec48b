// An output's steps on POSIX (OutputSystem, app/platform/platform.h): the output opened as it is
// and looked at through its descriptor; the temporary file made in the output's folder, opened
// as a descriptor so that a folder renamed meanwhile still gets it. For a new name it is an
// unnamed file (O_TMPFILE) linked under the name when whole, which fails as well when the name
// is taken and leaves nothing behind whatever ends the run; where the file system or a missing
// /proc does not allow that, a named one taken to the name with renameat2(RENAME_NOREPLACE), or
// linkat where the file system cannot. An existing file is replaced with
// renameat2(RENAME_EXCHANGE): the file that the exchange took off the name is checked to be the
// one looked at, and exchanged back when it is not.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/platform/platform.h"
#include "app/platform/posix_descriptor.h"
#include "app/platform/posix_interrupts.h"
#include "app/temporary_name.h"
#include "format/format.h"

namespace toktxt {
namespace {

#ifdef TOKTXT_TEST_HOOKS
// Only in the build made for the tests: the run stops itself (SIGSTOP) with the whole output in
// the temporary file, just before it is put under its name, so that a test can end it there with
// a signal or change the name meanwhile.
void StopBeforePutInPlace() {
  if (std::getenv("TOKTXT_TEST_STOP_BEFORE_RENAME") != nullptr) {
    raise(SIGSTOP);
  }
}
// Or the temporary file is a named one where an unnamed one would do, so that a test can see it
// and try the way of a file system that makes no unnamed file.
bool NamedTemporaryOnly() {
  return std::getenv("TOKTXT_TEST_NAMED_TEMPORARY") != nullptr;
}
#else
void StopBeforePutInPlace() {}
bool NamedTemporaryOnly() {
  return false;
}
#endif

// The temporary name keeps this much of the output's name, so that it stays a valid name.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;

// The temporary name's suffix, from this process's id (asked once) and the time.
std::string TemporarySuffix() {
  static const std::uint64_t process = static_cast<std::uint64_t>(getpid());
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return UniqueSuffix(process, static_cast<std::uint64_t>(now.tv_nsec) ^
                                   (static_cast<std::uint64_t>(now.tv_sec) << 20));
}

// Whether an unnamed file can be linked under a name: through its /proc/self/fd entry, which a
// chroot or a container without /proc lacks. Asked once.
bool UnnamedFilesLink() {
  static const bool linked = access("/proc/self/fd", X_OK) == 0;
  return linked;
}

// The folder of this thread's last output, taken again by the next output into the same folder:
// a batch run into one folder opens it once per thread, not once per listing. Its descriptor goes
// with the last output that holds it, or with the thread.
thread_local std::shared_ptr<HeldFolder> last_folder;

int Descriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Whether `name` in the folder `folder` is the file `file`, as a name (a link is not followed).
bool NameIs(int folder, const char* name, const FileId& file) {
  struct stat now;
  return fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(now) == file;
}

}  // namespace

struct HeldFolder {
  HeldFolder(int descriptor, const FileId& identity, std::string folder_path)
      : fd(descriptor), id(identity), path(std::move(folder_path)) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { close(fd); }

  const int fd;
  const FileId id;
  const std::string path;  // as it was opened
};

FirstByte FirstByteOf(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    return FirstByte::kNone;
  }
  std::uint8_t first = 0;
  ssize_t got;
  while ((got = pread(fd, &first, 1, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0 && errno == EBADF) {
    // Open for writing only: the same file opened anew for reading, where /proc lets it be.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const FileDescriptor reader(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat reopened;
    if (reader.get() < 0 || fstat(reader.get(), &reopened) != 0 || IdOf(reopened) != IdOf(status)) {
      return FirstByte::kUnreadable;
    }
    while ((got = pread(reader.get(), &first, 1, 0)) < 0 && errno == EINTR) {
    }
  }
  if (got != 1) {
    // A file that holds bytes and gives none back (emptied meanwhile, or a device fault).
    return got == 0 ? FirstByte::kNone : FirstByte::kUnreadable;
  }
  return format::IsProgramKind(first) ? FirstByte::kProgram : FirstByte::kOther;
}

bool RefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// ---- WritableFile

int WritableFile::Write(std::string_view bytes, std::size_t& done) {
  return WriteAll(Descriptor(handle_), bytes, done);
}

std::ptrdiff_t WritableFile::ReadAt(std::uint64_t offset, std::span<char> bytes) {
  for (;;) {
    const ssize_t got =
        pread(Descriptor(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

int WritableFile::Truncate(std::uint64_t size) {
  return ftruncate(Descriptor(handle_), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int WritableFile::Close() {
  if (handle_ == kClosed) {
    return 0;
  }
  FileDescriptor file(Descriptor(handle_));
  handle_ = kClosed;
  return file.Close();
}

// ---- OutputSystem

int OutputSystem::OpenExisting(const std::string& name, WritableFile& file, ExistingOutput& facts,
                               bool follow_link) {
  // One look at the name first: a name that nothing has needs no more. A regular file is then
  // opened for reading too, for its first byte; a device or a pipe for writing only, as a writer,
  // so that a pipe waits for its reader. A file that cannot be written is still opened for
  // reading: a program is refused as such. A file that may only be written is opened so, and then
  // cannot show its first byte.
  struct stat named;
  if (lstat(name.c_str(), &named) != 0) {
    return errno;  // ENOENT: nothing has the name
  }
  if (S_ISLNK(named.st_mode) && !follow_link) {
    return ELOOP;
  }
  bool dangling = false;
  if (S_ISLNK(named.st_mode) && stat(name.c_str(), &named) != 0) {
    if (errno != ENOENT) {
      return errno;
    }
    dangling = true;
  }
  const bool regular = dangling || S_ISREG(named.st_mode);
  const int flags = O_CLOEXEC | O_NOCTTY;
  FileDescriptor output(-1);
  if (dangling) {
    // A link to a missing file: the file it names is made, as a plain open would make it.
    output.Reset(open(name.c_str(), O_RDWR | O_CREAT | flags, 0666));
    if (output.get() < 0) {
      return errno;
    }
    facts.created = true;
  } else {
    output.Reset(open(name.c_str(), (regular ? O_RDWR : O_WRONLY) | flags));
    if (output.get() < 0 && errno == EACCES && regular) {
      output.Reset(open(name.c_str(), O_WRONLY | flags));
    }
    if (output.get() < 0 && (errno == EACCES || errno == EROFS) && regular) {
      facts.write_error = errno;
      output.Reset(open(name.c_str(), O_RDONLY | O_NONBLOCK | flags));
      if (output.get() < 0) {
        return facts.write_error;
      }
    }
    if (output.get() < 0) {
      return errno;  // ENOENT too: the name went meanwhile
    }
  }
  struct stat status;
  if (fstat(output.get(), &status) != 0) {
    return errno;
  }
  facts.id = IdOf(status);
  facts.regular = S_ISREG(status.st_mode);
  facts.size = facts.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  facts.first = facts.regular ? FirstByteOf(output.get()) : FirstByte::kNone;
  mode_ = status.st_mode & 07777;
  owner_ = status.st_uid;
  group_ = status.st_gid;
  file.Close();
  file.handle_ = output.Release();
  return 0;
}

int OutputSystem::OpenFolder(const std::string& name, bool behind_link) {
  std::string path = name;
  if (behind_link) {
    char target;
    if (readlink(name.c_str(), &target, 1) >= 0) {
      const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr),
                                                                 &std::free);
      if (resolved != nullptr) {
        path = resolved.get();
      }
    }
  }
  const std::size_t slash = path.find_last_of('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_in_folder_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_in_folder_.empty()) {
    return EISDIR;
  }
  if (last_folder == nullptr || last_folder->path != folder) {
#ifdef O_PATH
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd < 0) {
      return errno;
    }
    FileDescriptor held(fd);
    struct stat status;
    if (fstat(fd, &status) != 0) {
      return errno;
    }
    last_folder = std::make_shared<HeldFolder>(held.Release(), IdOf(status), std::move(folder));
  }
  folder_ = last_folder;
  folder_id_ = folder_->id;
  return 0;
}

int OutputSystem::CreateTemporary(bool like_existing) {
  const int folder = folder_->fd;
  if (!like_existing && UnnamedFilesLink() && !NamedTemporaryOnly()) {
    const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary_file_.Close();
      temporary_file_.handle_ = fd;
      temporary_name_.clear();
      temporary_exists_ = true;
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return errno;
    }
    // A file system that makes no unnamed file: a named one, as below.
  }
  std::string stem(1, '.');
  stem.append(name_in_folder_, 0, kLongestNameKept);
  stem += '.';
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string name = stem + TemporarySuffix();
    // Made and named for removal with the ending signals held, so that no signal comes between;
    // in a worker, which never takes the signals, the handler waits for the registration.
    const EndingSignalsHeld held;
    const CreationUnderWay creation;
    const int fd = openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return errno;
    }
    temporary_name_ = std::move(name);
    temporary_exists_ = true;
    removal_ = RemoveOnSignal(folder, temporary_name_.c_str());
    temporary_file_.Close();
    temporary_file_.handle_ = fd;
    if (like_existing) {
      if (fchown(fd, owner_, group_) != 0) {
        // Only root may keep another user's ownership; the listing then belongs to the user.
      }
      fchmod(fd, static_cast<mode_t>(mode_ & 0777));
    }
    return 0;
  }
  return EEXIST;
}

int OutputSystem::PutUnderFreeName() {
  StopBeforePutInPlace();
  const int folder = folder_->fd;
  const char* to = name_in_folder_.c_str();
  if (temporary_name_.empty()) {
    // The unnamed file linked under the name, which fails when a file has it; then closed.
    const std::string entry =
        "/proc/self/fd/" + std::to_string(Descriptor(temporary_file_.handle_));
    if (linkat(AT_FDCWD, entry.c_str(), folder, to, AT_SYMLINK_FOLLOW) != 0) {
      return errno;
    }
    temporary_exists_ = false;
    return temporary_file_.Close();  // a write refused late: the listing under the name may be cut
  }
  if (const int error = temporary_file_.Close(); error != 0) {
    return error;
  }
  const char* from = temporary_name_.c_str();
  const EndingSignalsHeld held;
  int error = renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system that cannot rename without replacing: a second link, which fails as well
    // when the name is taken, then the temporary name goes; where it cannot, the name goes
    // again, so that no second name of the file is left.
    error = linkat(folder, from, folder, to, 0) == 0 ? 0 : errno;
    if (error == 0 && unlinkat(folder, from, 0) != 0) {
      error = errno;
      unlinkat(folder, to, 0);
    }
  }
  if (error == 0) {
    ForgetRemoveOnSignal(removal_);
    removal_ = -1;
    temporary_exists_ = false;
  }
  return error;
}

int OutputSystem::PutInPlaceOf(const FileId& replaced) {
  if (temporary_name_.empty()) {
    return PutUnderFreeName();  // made for a name that nothing had
  }
  if (const int error = temporary_file_.Close(); error != 0) {
    return error;
  }
  StopBeforePutInPlace();
  const int folder = folder_->fd;
  const char* temporary = temporary_name_.c_str();
  const char* name = name_in_folder_.c_str();
  int error = 0;
  {
    // The temporary name holds the file taken off the name for a moment: no signal may remove
    // it meanwhile, nor may the handler run while a worker holds it there.
    const EndingSignalsHeld held;
    const CreationUnderWay creation;
    if (renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
      if (NameIs(folder, temporary, replaced)) {
        // The old file, now under the temporary name, goes; where it cannot, it is exchanged
        // back, so that nothing is left of the run but the old listing.
        if (unlinkat(folder, temporary, 0) != 0) {
          const int failed = errno;
          if (renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) != 0) {
            ForgetRemoveOnSignal(removal_);  // the old file stays under the temporary name
            removal_ = -1;
            temporary_exists_ = false;
          }
          return failed;
        }
        ForgetRemoveOnSignal(removal_);
        removal_ = -1;
        temporary_exists_ = false;
        return 0;
      }
      // Another file had taken the name: it goes back, and the listing with it.
      if (renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) != 0) {
        // It stays under the temporary name, whole, which is then no longer removed; the run
        // fails.
        const int failed = errno;
        ForgetRemoveOnSignal(removal_);
        removal_ = -1;
        temporary_exists_ = false;
        return failed;
      }
      return EEXIST;
    }
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // A file system that cannot exchange: the name checked just before the rename.
      struct stat now;
      if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (IdOf(now) != replaced) {
          return EEXIST;
        }
        if (renameat(folder, temporary, folder, name) != 0) {
          return errno;
        }
        ForgetRemoveOnSignal(removal_);
        removal_ = -1;
        temporary_exists_ = false;
        return 0;
      }
      error = errno;
    }
  }
  if (error == ENOENT) {
    return PutUnderFreeName();  // the old file went meanwhile: the name is free
  }
  return error;
}

void OutputSystem::RemoveTemporary() {
  if (!temporary_exists_) {
    temporary_file_.Close();
    return;
  }
  temporary_file_.Close();
  temporary_exists_ = false;
  if (temporary_name_.empty()) {
    return;  // an unnamed file goes with its descriptor
  }
  const EndingSignalsHeld held;
  unlinkat(folder_->fd, temporary_name_.c_str(), 0);
  ForgetRemoveOnSignal(removal_);
  removal_ = -1;
}

bool OutputSystem::NameLeadsTo(const FileId& file) const {
  return folder_ != nullptr && NameIs(folder_->fd, name_in_folder_.c_str(), file);
}

void OutputSystem::RemoveNameOf(const FileId& file) {
  if (NameLeadsTo(file)) {
    unlinkat(folder_->fd, name_in_folder_.c_str(), 0);
  }
}

}  // namespace toktxt
