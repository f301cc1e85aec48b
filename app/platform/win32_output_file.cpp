// The output on Windows: an existing output opened for reading and checked through its handle
// (identity by volume serial number and file index), a temporary file made beside it and put in
// its place whole by ReplaceFileW, or MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH; a new name taken by MoveFileExW without MOVEFILE_REPLACE_EXISTING, so
// that a file that appeared meanwhile is never replaced. A read-only file, a file that another
// program holds open without letting it be replaced, and the device names that Windows reserves
// are refused before anything is written.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/output_file.h"
#include "app/platform/win32_interrupts.h"
#include "app/platform/win32_text.h"
#include "app/temporary_name.h"
#include "format/format.h"
#include "front/failure.h"
#include "front/report.h"

namespace toktxt {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The temporary name keeps this much of the output's name, so that it stays a valid name.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;

#ifdef TOKTXT_TEST_HOOKS
// Only in the build made for the tests: the run is ended by Ctrl-Break with the whole output in
// the temporary file, just before it is put under its name.
void BreakBeforeRename() {
  if (GetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", nullptr, 0) != 0) {
    InterruptAsTheConsoleWould(CTRL_BREAK_EVENT);
  }
}
#else
void BreakBeforeRename() {}
#endif

[[noreturn]] void FailOpening(int error) {
  throw RunTimeFailure{FailureText(error, FileAction::kCreating), Step::kOpenOutput};
}

[[noreturn]] void FailWriting(int error) {
  throw RunTimeFailure{FailureText(error, FileAction::kWriting), Step::kWriteOutput};
}

// Writes all of `bytes`; returns 0, or the error number with what fitted written (`done` bytes).
int WriteAll(HANDLE file, std::string_view bytes, std::size_t& done) {
  done = 0;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (WriteFile(file, bytes.data(), size, &written, nullptr) == 0) {
      return LastErrorNumber();
    }
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(written);
    done += written;
  }
  return 0;
}

// The temporary name's suffix, from this process's id and the performance counter.
std::string TemporarySuffix() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return UniqueSuffix(GetCurrentProcessId(), static_cast<std::uint64_t>(now.QuadPart));
}

// The last component of `path`.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

}  // namespace

class OutputFile::Native {
 public:
  Native(const std::string& name, const ProgramFile& program, Kind kind);
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { RemoveTemporary(); }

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
    kDirect,       // a device or a pipe, written through the handle of the opened output
    kReplacement,  // written to the temporary file, put under the output name at the end
    kUndecided,    // an existing file: the temporary file is made at the first write
  };

  void Refuse(std::string_view why) {
    target_ = Target::kRefused;
    refusal_ = why;
  }
  void OpenExisting(const ProgramFile& program, DWORD attributes);
  void FindPlace();
  int CreateTemporary();
  bool Holds(std::string_view bytes) const;
  // The closed temporary file under the output name where no file has it; 0, EEXIST when a file
  // took the name meanwhile, or the error that stopped the move. The temporary file goes
  // whenever it was not moved.
  int PutUnderFreeName();
  bool KeepWhatWasWritten();
  void CutAtLastLine();
  void RemoveTemporary();
  void Replace();

  std::string name_;
  std::wstring wide_name_;
  Kind kind_;
  Target target_ = Target::kReplacement;
  std::uint64_t written_ = 0;
  std::uint64_t whole_lines_ = 0;
  Handle output_;         // the existing output, opened for reading (or a device, for writing)
  bool existed_ = false;  // a file of the name was there before the run
  std::wstring temporary_name_;
  Handle temporary_;
  bool temporary_exists_ = false;
  int removal_ = -1;            // its registration for removal on an interruption
  bool holds_listing_ = false;  // the existing file holds the whole listing already (Ready)
};

OutputFile::Native::Native(const std::string& name, const ProgramFile& program, Kind kind)
    : name_(name), kind_(kind) {
  if (name == "-") {
    target_ = Target::kStandardOutput;
    if (StreamId(StandardStream::kOutput) == std::optional<FileId>(program.id)) {
      Refuse(kOutputIsInput);
    } else if (InspectStream(StandardStream::kOutput).holds_program) {
      Refuse(kOutputIsProgram);
    }
    return;
  }
  if (IsReservedName(name)) {
    Refuse(kReservedNameText);
    return;
  }
  if (const int error = NameError(name); error != 0) {
    FailOpening(error);
  }
  wide_name_ = WidePath(name);
  const DWORD attributes = GetFileAttributesW(wide_name_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && kind == Kind::kNewFileOnly) {
    Refuse(kFileExists);
    return;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      FailOpening(ErrorNumber(error));
    }
  } else {
    OpenExisting(program, attributes);
    if (target_ != Target::kUndecided) {
      return;
    }
  }
  FindPlace();
  if (!existed_) {
    if (const int error = CreateTemporary(); error != 0) {
      FailOpening(error);
    }
  }
}

void OutputFile::Native::OpenExisting(const ProgramFile& program, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    FailOpening(EISDIR);
  }
  output_.Reset(
      CreateFileW(wide_name_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!output_.valid()) {
    FailOpening(LastErrorNumber());  // held open by a program that lets no one read it: EBUSY
  }
  if (GetFileType(output_.get()) != FILE_TYPE_DISK) {
    // A device or a pipe: written directly, opened anew for writing.
    output_.Reset(CreateFileW(wide_name_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              0, nullptr));
    if (!output_.valid()) {
      FailOpening(LastErrorNumber());
    }
    target_ = Target::kDirect;
    return;
  }
  FileId id;
  if (IdOf(output_.get(), id) && id == program.id) {
    Refuse(kOutputIsInput);
    return;
  }
  std::uint8_t first = 0;
  DWORD got = 0;
  if (ReadFile(output_.get(), &first, 1, &got, nullptr) != 0 && got == 1 &&
      format::IsProgramKind(first)) {
    Refuse(kOutputIsProgram);
    return;
  }
  // A file that cannot be replaced is refused now, before any listing is written: one with the
  // read-only attribute, one that another program holds open without sharing its deletion.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    FailOpening(EACCES);
  }
  const Handle deleter(
      CreateFileW(wide_name_.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!deleter.valid()) {
    FailOpening(LastErrorNumber());
  }
  existed_ = true;
  target_ = Target::kUndecided;
  // Not held open from here on: another run's replacement of the file (runs side by side, or
  // the workers of a batch run) would be refused while a handle is on it.
  output_.Close();
}

void OutputFile::Native::FindPlace() {
  // The folder by identity and the name in upper case, as Windows compares names.
  const Handle folder(CreateFileW(WidePath(FolderOf(name_)).c_str(), FILE_READ_ATTRIBUTES,
                                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
  FileId id;
  if (folder.valid() && IdOf(folder.get(), id)) {
    place_ = ListingPlace{id, AsciiUpper(BaseName(name_))};
  }
}

int OutputFile::Native::CreateTemporary() {
  std::string folder = FolderOf(name_);
  if (!folder.ends_with('/') && !folder.ends_with('\\') && !folder.ends_with(':')) {
    folder += '\\';
  }
  const std::string stem = folder + "." + BaseName(name_).substr(0, kLongestNameKept) + ".";
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::wstring candidate = WidePath(stem + TemporarySuffix());
    // Created and named for removal under the handler's lock, so that no interruption comes
    // between; others may remove it, so that the handler's removal works while it is open.
    const InterruptionsHeld held;
    temporary_.Reset(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (temporary_.valid()) {
      temporary_name_ = candidate;
      temporary_exists_ = true;
      target_ = Target::kReplacement;
      removal_ = RemoveOnInterruption(temporary_name_);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return ErrorNumber(error);
    }
  }
  return EEXIST;
}

bool OutputFile::Native::Holds(std::string_view bytes) const {
  const Handle output(
      CreateFileW(wide_name_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size;
  if (!output.valid() || GetFileSizeEx(output.get(), &size) == 0 ||
      static_cast<std::uint64_t>(size.QuadPart) != bytes.size()) {
    return false;
  }
  char part[16384];
  for (std::size_t at = 0; at < bytes.size();) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof part, bytes.size() - at));
    if (ReadFile(output.get(), part, wanted, &got, nullptr) == 0 || got == 0 ||
        std::memcmp(part, bytes.data() + at, got) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

void OutputFile::Native::RemoveTemporary() {
  if (!temporary_exists_) {
    return;
  }
  temporary_.Close();
  const InterruptionsHeld held;
  DeleteFileW(temporary_name_.c_str());
  ForgetRemoveOnInterruption(removal_);
  removal_ = -1;
  temporary_exists_ = false;
}

int OutputFile::Native::PutUnderFreeName() {
  BreakBeforeRename();
  int error = 0;
  {
    const InterruptionsHeld held;
    if (MoveFileExW(temporary_name_.c_str(), wide_name_.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      ForgetRemoveOnInterruption(removal_);
      removal_ = -1;
      temporary_exists_ = false;
    } else {
      error = LastErrorNumber();
    }
  }
  RemoveTemporary();  // a temporary file that found no free name, if any
  return error;
}

void OutputFile::Native::Replace() {
  BreakBeforeRename();
  output_.Close();
  int error = 0;
  {
    const InterruptionsHeld held;
    // ReplaceFileW keeps the replaced file's attributes and security; where the file system
    // cannot, the move replaces the file whole all the same.
    if (ReplaceFileW(wide_name_.c_str(), temporary_name_.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr) != 0 ||
        MoveFileExW(temporary_name_.c_str(), wide_name_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      ForgetRemoveOnInterruption(removal_);
      removal_ = -1;
      temporary_exists_ = false;
    } else {
      error = LastErrorNumber();
    }
  }
  if (error != 0) {
    RemoveTemporary();
    FailWriting(error);
  }
}

void OutputFile::Native::CutAtLastLine() {
  if (target_ != Target::kReplacement || !temporary_.valid() || whole_lines_ >= written_) {
    return;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(whole_lines_);
  if (SetFilePointerEx(temporary_.get(), end, nullptr, FILE_BEGIN) != 0) {
    SetEndOfFile(temporary_.get());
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
      if (kind_ == Kind::kNewFileOnly || existed_ || !temporary_exists_) {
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
    if (const int error = CreateTemporary(); error != 0) {
      FailOpening(error);
    }
  }
  if (target_ == Target::kRefused) {
    return;
  }
  if (target_ == Target::kStandardOutput) {
    if (!WriteStream(StandardStream::kOutput, bytes)) {
      FailWriting(EIO);
    }
    return;
  }
  const HANDLE file = target_ == Target::kDirect ? output_.get() : temporary_.get();
  std::size_t done = 0;
  const int error = WriteAll(file, bytes, done);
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
    if (const int error = CreateTemporary(); error != 0) {  // an empty listing, never written
      FailOpening(error);
    }
  }
  switch (target_) {
    case Target::kRefused:
    case Target::kStandardOutput:
    case Target::kUndecided:
      return true;
    case Target::kDirect:
      if (const int error = output_.Close(); error != 0) {
        FailWriting(error);
      }
      return true;
    case Target::kReplacement:
      if (!temporary_exists_) {
        return true;
      }
      if (const int error = temporary_.Close(); error != 0) {
        KeepWhatWasWritten();
        FailWriting(error);
      }
      if (existed_ && kind_ == Kind::kListing) {
        Replace();
        return true;
      }
      // A new name: never put over a file that took it meanwhile.
      if (const int error = PutUnderFreeName(); error != 0) {
        if (kind_ == Kind::kNewFileOnly && error == EEXIST) {
          return false;
        }
        FailWriting(error);
      }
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
  if (const int error = CreateTemporary(); error != 0) {
    FailOpening(error);
  }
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
  if (target_ == Target::kRefused || existed_) {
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
