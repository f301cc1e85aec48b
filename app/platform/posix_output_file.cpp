#include "app/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/platform/posix_descriptor.h"
#include "app/platform/posix_interrupts.h"
#include "app/temporary_name.h"
#include "format/format.h"
#include "front/failure.h"
#include "front/report.h"

namespace toktxt {
namespace {

#ifdef TOKTXT_TEST_HOOKS
// Only in the build made for the tests: the run stops itself (SIGSTOP) with the whole listing in
// the temporary file, just before the rename, so that a test can end it there with a signal.
constexpr char kStopBeforeRename[] = "TOKTXT_TEST_STOP_BEFORE_RENAME";
#endif

// The temporary name keeps this much of the output's name, so that it stays a valid name.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void FailOpening(int error) {
  throw RunTimeFailure{std::string(FailureText(error, FileAction::kCreating)), Step::kOpenOutput};
}

[[noreturn]] void FailWriting(int error) {
  throw RunTimeFailure{std::string(FailureText(error, FileAction::kWriting)), Step::kWriteOutput};
}

// The temporary name's suffix, from this process's id and the time.
std::string TemporarySuffix() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return UniqueSuffix(
      static_cast<std::uint64_t>(getpid()),
      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20));
}

// The folder part of `path` ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

// The output on POSIX: the output opened as it is and checked through its descriptor, the
// temporary file made in the output's folder (opened as a descriptor, so that a folder renamed
// meanwhile still gets it), and renameat / renameat2 (RENAME_NOREPLACE) to put it in place.
class OutputFile::Native {
 public:
  Native(const std::string& name, const ProgramFile& program, Kind kind);
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native();

  void Write(std::string_view bytes);
  bool Close();
  void WriteWhole(std::string_view listing);
  void Ready(std::string_view listing);
  bool KeepPart(std::string_view bytes);
  void Delete();

  std::optional<std::string_view> refusal_;
  std::optional<ListingPlace> place_;

 private:
  enum class Target {
    kRefused,
    kStandardOutput,
    kDirect,       // written through the descriptor of the opened output
    kReplacement,  // written to the temporary file, renamed onto the output name at the end
    kUndecided,    // an existing file: kReplacement or kDirect, chosen at the first write
  };

  void OpenOutput(const ProgramFile& program);
  // The checks of the opened output: not the program itself, nor another program; `unwritable`,
  // the error of an output that could be opened for reading only, fails once they pass.
  void CheckOpened(const ProgramFile& program, int unwritable);
  // The folder and the name of the replacement. For an existing file, the rest is left to
  // ChooseTarget at the first write; else the temporary file is made at once.
  void PrepareReplacement();
  // Chooses the temporary file, or writing in place when the folder takes no new file.
  void ChooseTarget();
  // Whether the opened output, a regular file, holds exactly `bytes`.
  bool Holds(std::string_view bytes) const;
  int CreateTemporary();
  bool NameStillOpened() const;
  // Whether a file of the output's name was there before the run.
  bool ReplacesAFile() const;
  // After a failed write: what was written stays where it may (as KeepPart says). Returns
  // whether it stayed.
  bool KeepWhatWasWritten();
  // The closed temporary file under the output name, unless a file took that name meanwhile;
  // else it goes. Returns 0 when it was put there, EEXIST when the name was taken, or the error
  // that stopped the rename.
  int PutUnderFreeName();
  // A listing cut by a failed write ends at its last whole line, so what is kept reads as a
  // listing.
  void CutAtLastLine();
  void RemoveTemporary();
  void Rename();

  std::string name_;
  Kind kind_;
  Target target_ = Target::kDirect;
  // The bytes written so far, and how many of them end with the last LF written.
  std::uint64_t written_ = 0;
  std::uint64_t whole_lines_ = 0;
  // The output as opened and checked; none when it did not exist.
  FileDescriptor output_{-1};
  struct stat opened_ = {};
  bool created_ = false;  // the output was created by the open (the file of a dangling link)
  bool emptied_ = false;  // a regular file written directly has lost its old contents
  // The replacement: the output's folder, the output's name in it, the temporary file.
  FileDescriptor folder_{-1};
  std::string base_name_;
  std::string temporary_name_;
  FileDescriptor temporary_{-1};
  bool temporary_exists_ = false;
  int removal_ = -1;            // its registration for removal on a signal
  bool holds_listing_ = false;  // the existing file holds the whole listing already (Ready)
};

OutputFile::Native::Native(const std::string& name, const ProgramFile& program, Kind kind)
    : name_(name), kind_(kind) {
  if (kind == Kind::kNewFileOnly && name != "-") {
    // Nothing of the name is opened: the file goes to a temporary file in the output's folder,
    // whatever takes the name meanwhile.
    struct stat existing;
    if (lstat(name.c_str(), &existing) == 0) {
      target_ = Target::kRefused;
      refusal_ = kFileExists;
      return;
    }
    PrepareReplacement();
    return;
  }
  if (name == "-") {
    target_ = Target::kStandardOutput;
    struct stat standard_output;
    if (fstat(STDOUT_FILENO, &standard_output) == 0 && S_ISREG(standard_output.st_mode) &&
        IdOf(standard_output) == program.id) {
      target_ = Target::kRefused;
      refusal_ = kOutputIsInput;
    } else if (HoldsProgram(STDOUT_FILENO)) {
      target_ = Target::kRefused;
      refusal_ = kOutputIsProgram;
    }
    return;
  }
  OpenOutput(program);
  if (target_ == Target::kRefused) {
    output_.Close();
    return;
  }
  if (output_.get() < 0 || S_ISREG(opened_.st_mode)) {
    PrepareReplacement();
  }
}

OutputFile::Native::~Native() {
  RemoveTemporary();
}

void OutputFile::Native::OpenOutput(const ProgramFile& program) {
  // Step 1: open the output as it is. A regular file is opened for reading too, for the first
  // byte; a device or a pipe for writing only, as a writer, so that a pipe waits for its reader.
  // A file that cannot be written is still opened for reading: a program is refused as such.
  struct stat named;
  const bool regular_or_missing = stat(name_.c_str(), &named) != 0 || S_ISREG(named.st_mode);
  const int flags = O_CLOEXEC | O_NOCTTY;
  output_.Reset(open(name_.c_str(), (regular_or_missing ? O_RDWR : O_WRONLY) | flags));
  if (output_.get() < 0 && errno == EACCES && regular_or_missing) {
    output_.Reset(open(name_.c_str(), O_WRONLY | flags));
  }
  int unwritable = 0;
  if (output_.get() < 0 && (errno == EACCES || errno == EROFS) && regular_or_missing) {
    unwritable = errno;
    output_.Reset(open(name_.c_str(), O_RDONLY | O_NONBLOCK | flags));
    if (output_.get() < 0) {
      FailOpening(unwritable);
    }
  }
  if (output_.get() < 0) {
    const int error = errno;
    struct stat link;
    if (error != ENOENT) {
      FailOpening(error);
    }
    if (lstat(name_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      return;  // a missing output: the listing gets the name at the end
    }
    // A link to a missing file: the file it names is created, as it would be by a plain open.
    output_.Reset(open(name_.c_str(), O_RDWR | O_CREAT | flags, 0666));
    if (output_.get() < 0) {
      FailOpening(errno);
    }
    created_ = true;
  }
  CheckOpened(program, unwritable);
}

void OutputFile::Native::CheckOpened(const ProgramFile& program, int unwritable) {
  // Step 2: the checks, on the open file.
  if (fstat(output_.get(), &opened_) != 0) {
    FailOpening(errno);
  }
  if (IdOf(opened_) == program.id) {
    target_ = Target::kRefused;
    refusal_ = kOutputIsInput;
    return;
  }
  if (S_ISREG(opened_.st_mode) && opened_.st_size > 0) {
    // A file that is open for writing only cannot show its first byte (a user other than root
    // can open a write-only file in no other way): it is refused as unreadable, since it may
    // well be a program.
    if ((fcntl(output_.get(), F_GETFL) & O_ACCMODE) == O_WRONLY) {
      FailOpening(EACCES);
    }
    std::uint8_t first = 0;
    ssize_t got;
    while ((got = pread(output_.get(), &first, 1, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0) {
      FailOpening(errno);
    }
    if (got == 1 && format::IsProgramKind(first)) {
      target_ = Target::kRefused;
      refusal_ = kOutputIsProgram;
      return;
    }
  }
  if (unwritable != 0) {
    FailOpening(unwritable);
  }
}

void OutputFile::Native::PrepareReplacement() {
  // Step 3: the folder and the name to replace. Behind a symbolic link they are the ones of the
  // file it leads to, so the link stays and the file it names gets the listing.
  std::string path = name_;
  if (output_.get() >= 0) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name_.c_str(), nullptr),
                                                               &std::free);
    if (resolved != nullptr) {
      path = resolved.get();
    }
  }
  std::string folder;
  SplitPath(path, folder, base_name_);
  if (base_name_.empty()) {
    FailOpening(EISDIR);
  }
#ifdef O_PATH
  folder_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
  folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
  struct stat folder_status;
  if (folder_.get() >= 0 && fstat(folder_.get(), &folder_status) == 0) {
    place_ = ListingPlace{IdOf(folder_status), base_name_};
  }

  if (folder_.get() < 0) {
    // A folder that cannot be opened takes no new file: an existing file is written in place.
    if (output_.get() < 0) {
      FailOpening(errno);
    }
    target_ = Target::kDirect;
    return;
  }
  // An existing file may hold the listing already, which then needs no temporary file.
  target_ = Target::kUndecided;
  if (!ReplacesAFile()) {
    ChooseTarget();
  }
}

void OutputFile::Native::ChooseTarget() {
  // Step 4: the temporary file, or, for an existing file that cannot be replaced (a folder that
  // takes no new file, a name that no longer leads to the opened file), writing in place.
  int error = output_.get() >= 0 && !NameStillOpened() ? ENOENT : 0;
  if (error == 0) {
    error = CreateTemporary();
  }
  if (error == 0) {
    target_ = Target::kReplacement;
    if (output_.get() >= 0) {
      if (fchown(temporary_.get(), opened_.st_uid, opened_.st_gid) != 0) {
        // Only root may keep another user's ownership; the listing then belongs to the user.
      }
      fchmod(temporary_.get(), opened_.st_mode & 0777);
    }
    return;
  }
  if (output_.get() < 0) {
    FailOpening(error);
  }
  target_ = Target::kDirect;  // emptied by the first write
}

bool OutputFile::Native::Holds(std::string_view bytes) const {
  struct stat now;
  if (fstat(output_.get(), &now) != 0 || !S_ISREG(now.st_mode) ||
      static_cast<std::uintmax_t>(now.st_size) != bytes.size()) {
    return false;
  }
  char part[16384];
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t got = pread(output_.get(), part, std::min(sizeof part, bytes.size() - at),
                              static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || std::memcmp(part, bytes.data() + at, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<std::size_t>(got);
  }
  return true;
}

bool OutputFile::Native::NameStillOpened() const {
  struct stat now;
  return fstatat(folder_.get(), base_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(now, opened_);
}

int OutputFile::Native::CreateTemporary() {
  std::string stem(1, '.');
  stem.append(base_name_, 0, kLongestNameKept);
  stem += '.';
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temporary_name_ = stem + TemporarySuffix();
    // Created and named for removal with the ending signals held, so that no signal comes between;
    // in a worker, which never takes the signals, the handler waits for the registration.
    const EndingSignalsHeld held;
    const CreationUnderWay creation;
    temporary_.Reset(openat(folder_.get(), temporary_name_.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (temporary_.get() >= 0) {
      temporary_exists_ = true;
      removal_ = RemoveOnSignal(folder_.get(), temporary_name_.c_str());
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

void OutputFile::Native::RemoveTemporary() {
  if (!temporary_exists_) {
    return;
  }
  temporary_.Close();
  const EndingSignalsHeld held;
  unlinkat(folder_.get(), temporary_name_.c_str(), 0);
  ForgetRemoveOnSignal(removal_);
  removal_ = -1;
  temporary_exists_ = false;
}

bool OutputFile::Native::ReplacesAFile() const {
  return output_.get() >= 0 && S_ISREG(opened_.st_mode) && !created_;
}

void OutputFile::Native::Rename() {
#ifdef TOKTXT_TEST_HOOKS
  if (std::getenv(kStopBeforeRename) != nullptr) {
    raise(SIGSTOP);
  }
#endif
  int error = 0;
  {
    const EndingSignalsHeld held;
    if (renameat(folder_.get(), temporary_name_.c_str(), folder_.get(), base_name_.c_str()) == 0) {
      ForgetRemoveOnSignal(removal_);
      removal_ = -1;
      temporary_exists_ = false;
    } else {
      error = errno;
    }
  }
  if (error != 0) {
    RemoveTemporary();
    FailWriting(error);
  }
}

int OutputFile::Native::PutUnderFreeName() {
#ifdef TOKTXT_TEST_HOOKS
  if (kind_ == Kind::kNewFileOnly && std::getenv(kStopBeforeRename) != nullptr) {
    raise(SIGSTOP);
  }
#endif
  int error = 0;
  {
    const EndingSignalsHeld held;
    const int folder = folder_.get();
    const char* from = temporary_name_.c_str();
    const char* to = base_name_.c_str();
    if (created_) {
      // The name leads to the empty file that this run created: replaced.
      error = renameat(folder, from, folder, to) == 0 ? 0 : errno;
    } else if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
      error = 0;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system that cannot rename without replacing: a second link, which fails as well
      // when the name is taken, then the temporary name goes.
      error = linkat(folder, from, folder, to, 0) == 0 ? 0 : errno;
      if (error == 0) {
        unlinkat(folder, from, 0);
      }
    } else {
      error = errno;
    }
    if (error == 0) {
      ForgetRemoveOnSignal(removal_);
      removal_ = -1;
      temporary_exists_ = false;
    }
  }
  RemoveTemporary();  // a temporary file that found no free name, if any
  return error;
}

void OutputFile::Native::CutAtLastLine() {
  const int fd = target_ == Target::kReplacement ? temporary_.get() : output_.get();
  if (fd >= 0 && whole_lines_ < written_ && ftruncate(fd, static_cast<off_t>(whole_lines_)) != 0) {
    // A file that cannot be cut keeps what was written.
  }
}

bool OutputFile::Native::KeepWhatWasWritten() {
  switch (target_) {
    case Target::kRefused:
    case Target::kUndecided:  // nothing written
      return false;
    case Target::kStandardOutput:
      return true;
    case Target::kDirect:
      output_.Close();
      return true;
    case Target::kReplacement:
      if (kind_ == Kind::kNewFileOnly || ReplacesAFile() || !temporary_exists_) {
        RemoveTemporary();
        return false;
      }
      temporary_.Close();
      return PutUnderFreeName() == 0;
  }
  return false;
}

void OutputFile::Native::Write(std::string_view bytes) {
  if (target_ == Target::kUndecided) {
    ChooseTarget();
  }
  int fd = STDOUT_FILENO;
  if (target_ == Target::kDirect) {
    fd = output_.get();
    if (!emptied_ && S_ISREG(opened_.st_mode)) {
      if (ftruncate(fd, 0) != 0) {
        FailOpening(errno);
      }
      emptied_ = true;
    }
  } else if (target_ == Target::kReplacement) {
    fd = temporary_.get();
  } else if (target_ == Target::kRefused) {
    return;
  }
  std::size_t done = 0;
  const int error = WriteAll(fd, bytes, done);
  const std::size_t last_line_end = bytes.substr(0, done).find_last_of('\n');
  if (last_line_end != std::string_view::npos) {
    whole_lines_ = written_ + last_line_end + 1;
  }
  written_ += done;
  if (error != 0) {
    CutAtLastLine();
    KeepWhatWasWritten();
    FailWriting(error);
  }
}

bool OutputFile::Native::Close() {
  if (target_ == Target::kUndecided) {
    ChooseTarget();  // an empty listing, never written
  }
  switch (target_) {
    case Target::kRefused:
    case Target::kStandardOutput:
    case Target::kUndecided:
      return true;
    case Target::kDirect:
      if (output_.get() >= 0) {
        if (const int error = output_.Close(); error != 0) {
          FailWriting(error);
        }
      }
      return true;
    case Target::kReplacement:
      if (!temporary_exists_) {
        return true;
      }
      // A failed close (a write refused late) leaves a listing that may not be whole.
      if (const int error = temporary_.Close(); error != 0) {
        KeepWhatWasWritten();
        FailWriting(error);
      }
      if (kind_ == Kind::kNewFileOnly) {
        const int error = PutUnderFreeName();
        if (error == EEXIST) {
          return false;
        }
        if (error != 0) {
          FailWriting(error);
        }
        return true;
      }
      Rename();
      output_.Close();
      return true;
  }
  return true;
}

void OutputFile::Native::Ready(std::string_view listing) {
  if (target_ != Target::kUndecided || holds_listing_) {
    return;
  }
  if (Holds(listing)) {
    output_.Close();
    holds_listing_ = true;
    return;
  }
  ChooseTarget();
}

void OutputFile::Native::WriteWhole(std::string_view listing) {
  Ready(listing);
  if (holds_listing_) {
    return;
  }
  Write(listing);
  Close();
}

bool OutputFile::Native::KeepPart(std::string_view bytes) {
  if (target_ == Target::kRefused || ReplacesAFile()) {
    RemoveTemporary();
    return false;
  }
  Write(bytes);
  return KeepWhatWasWritten();
}

void OutputFile::Native::Delete() {
  if (target_ == Target::kRefused || target_ == Target::kStandardOutput) {
    return;
  }
  RemoveTemporary();
  output_.Close();
  if (created_ && folder_.get() >= 0 && NameStillOpened()) {
    // The file that this run created behind a dangling link goes again.
    unlinkat(folder_.get(), base_name_.c_str(), 0);
  }
}

OutputFile::OutputFile(const std::string& name, const ProgramFile& program, Kind kind)
    : native_(std::make_unique<Native>(name, program, kind)) {}
OutputFile::~OutputFile() = default;
std::optional<std::string_view> OutputFile::refusal() const {
  return native_->refusal_;
}
const std::optional<ListingPlace>& OutputFile::place() const {
  return native_->place_;
}
void OutputFile::Write(std::string_view bytes) {
  native_->Write(bytes);
}
bool OutputFile::Close() {
  return native_->Close();
}
void OutputFile::WriteWhole(std::string_view listing) {
  native_->WriteWhole(listing);
}
void OutputFile::Ready(std::string_view listing) {
  native_->Ready(listing);
}
bool OutputFile::KeepPart(std::string_view bytes) {
  return native_->KeepPart(bytes);
}
void OutputFile::Delete() {
  native_->Delete();
}

}  // namespace toktxt
