// An output's steps on POSIX (OutputSystem, app/platform/platform.h): the output opened as it is
// and looked at through its descriptor; the temporary file made in the output's folder, opened
// as a descriptor so that a folder renamed meanwhile still gets it; a free name taken with
// renameat2(RENAME_NOREPLACE) (or linkat where the file system cannot), and an existing file
// replaced with renameat2(RENAME_EXCHANGE): the file that the exchange took off the name is
// checked to be the one looked at, and exchanged back when it is not.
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
#else
void StopBeforePutInPlace() {}
#endif

// The temporary name keeps this much of the output's name, so that it stays a valid name.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;

// The temporary name's suffix, from this process's id and the time.
std::string TemporarySuffix() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return UniqueSuffix(
      static_cast<std::uint64_t>(getpid()),
      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20));
}

int Descriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Whether `name` in the folder `folder` is the file `file`, as a name (a link is not followed).
bool NameIs(int folder, const char* name, const FileId& file) {
  struct stat now;
  return fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(now) == file;
}

}  // namespace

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

OutputSystem::~OutputSystem() {
  RemoveTemporary();
  if (folder_ >= 0) {
    close(static_cast<int>(folder_));
  }
}

int OutputSystem::OpenExisting(const std::string& name, WritableFile& file, ExistingOutput& facts) {
  // A regular file is opened for reading too, for its first byte; a device or a pipe for writing
  // only, as a writer, so that a pipe waits for its reader. A file that cannot be written is
  // still opened for reading: a program is refused as such. A file that may only be written is
  // opened so, and then cannot show its first byte.
  struct stat named;
  const bool regular_or_missing = stat(name.c_str(), &named) != 0 || S_ISREG(named.st_mode);
  const int flags = O_CLOEXEC | O_NOCTTY;
  FileDescriptor output(open(name.c_str(), (regular_or_missing ? O_RDWR : O_WRONLY) | flags));
  if (output.get() < 0 && errno == EACCES && regular_or_missing) {
    output.Reset(open(name.c_str(), O_WRONLY | flags));
  }
  if (output.get() < 0 && (errno == EACCES || errno == EROFS) && regular_or_missing) {
    facts.write_error = errno;
    output.Reset(open(name.c_str(), O_RDONLY | O_NONBLOCK | flags));
    if (output.get() < 0) {
      return facts.write_error;
    }
  }
  if (output.get() < 0) {
    const int error = errno;
    struct stat link;
    if (error != ENOENT || lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      return error;  // ENOENT: nothing has the name
    }
    // A link to a missing file: the file it names is made, as a plain open would make it.
    output.Reset(open(name.c_str(), O_RDWR | O_CREAT | flags, 0666));
    if (output.get() < 0) {
      return errno;
    }
    facts.created = true;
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
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_in_folder_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_in_folder_.empty()) {
    return EISDIR;
  }
#ifdef O_PATH
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (fd < 0) {
    return errno;
  }
  folder_ = fd;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    return errno;
  }
  folder_id_ = IdOf(status);
  return 0;
}

int OutputSystem::CreateTemporary(WritableFile& file, bool like_existing) {
  std::string stem(1, '.');
  stem.append(name_in_folder_, 0, kLongestNameKept);
  stem += '.';
  const int folder = static_cast<int>(folder_);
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
    file.Close();
    file.handle_ = fd;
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
  const int folder = static_cast<int>(folder_);
  const char* from = temporary_name_.c_str();
  const char* to = name_in_folder_.c_str();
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
  StopBeforePutInPlace();
  const int folder = static_cast<int>(folder_);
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
    return;
  }
  const EndingSignalsHeld held;
  unlinkat(static_cast<int>(folder_), temporary_name_.c_str(), 0);
  ForgetRemoveOnSignal(removal_);
  removal_ = -1;
  temporary_exists_ = false;
}

bool OutputSystem::NameLeadsTo(const FileId& file) const {
  return folder_ >= 0 && NameIs(static_cast<int>(folder_), name_in_folder_.c_str(), file);
}

void OutputSystem::RemoveNameOf(const FileId& file) {
  if (NameLeadsTo(file)) {
    unlinkat(static_cast<int>(folder_), name_in_folder_.c_str(), 0);
  }
}

}  // namespace toktxt
