// An output's steps on Windows (OutputSystem, app/platform/platform.h): an existing output opened
// for reading and looked at through its handle (identity by volume serial number and file
// index); a temporary file made beside it; a free name taken by MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, so that a file that appeared meanwhile is never replaced; an existing
// file replaced by ReplaceFileW, which moves it to a backup name of its own: the file found there
// is checked to be the one looked at, and put back when it is not. A read-only file and a file
// that another program holds open without letting it be replaced are refused before anything is
// written. Every step and its registration for removal run under the lock of the interruption
// handler (win32_interrupts.h), which therefore never comes between them.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/platform/platform.h"
#include "app/platform/win32_interrupts.h"
#include "app/platform/win32_text.h"
#include "app/temporary_name.h"
#include "front/paths.h"

namespace toktxt {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The temporary name keeps this much of the output's name, so that it stays a valid name.
constexpr std::size_t kLongestNameKept = 200;
constexpr int kTemporaryNameTries = 100;

#ifdef TOKTXT_TEST_HOOKS
// Only in the build made for the tests, just before an output is put under its name, with the
// whole output in the temporary file: the run is ended by Ctrl-Break; or it waits (up to 20 s)
// while the file that TOKTXT_TEST_WAIT_BEFORE_RENAME names exists, so that a test can change the
// name meanwhile.
void BreakBeforeRename() {
  if (GetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", nullptr, 0) != 0) {
    InterruptAsTheConsoleWould(CTRL_BREAK_EVENT);
  }
  wchar_t flag[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"TOKTXT_TEST_WAIT_BEFORE_RENAME", flag, MAX_PATH);
  for (int wait = 0; length > 0 && length < MAX_PATH && wait < 2000 &&
                     GetFileAttributesW(flag) != INVALID_FILE_ATTRIBUTES;
       ++wait) {
    Sleep(10);
  }
}
#else
void BreakBeforeRename() {}
#endif

HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The temporary name's suffix, from this process's id and the performance counter.
std::string TemporarySuffix() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return UniqueSuffix(GetCurrentProcessId(), static_cast<std::uint64_t>(now.QuadPart));
}

// The last component of `path`.
std::string BaseName(const std::string& path) {
  return std::string(LastComponent(path, kWindowsPaths));
}

std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

// The identity of the file that the wide path `path` names, when it names one.
bool IdOfPath(const std::wstring& path, FileId& id) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return file.valid() && IdOf(file.get(), id);
}

// The attributes of a temporary file: out of sight in Explorer and in "dir" while it is written,
// and kept in memory where the system can.
constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
// The attributes that a listing takes over from the file it replaces (those SetFileAttributesW
// sets; never the temporary file's own).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// The temporary file `temporary`, closed, given the attributes it is to have under the output's
// name: those of the file it replaces, else none.
void SetFinalAttributes(const std::wstring& temporary, DWORD attributes) {
  attributes &= kKeptAttributes;
  SetFileAttributesW(temporary.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

// Whether ReplaceFileW's or MoveFileExW's `error` means that another program holds the old file
// open without letting it be replaced or renamed: the old file is not read-only (OpenExisting
// refused that), so a refused access is a sharing refusal too ("File already open").
bool HeldOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The temporary file that stays where it is after a put that did not happen: hidden again.
void HideAgain(const std::wstring& temporary) {
  SetFileAttributesW(temporary.c_str(), kTemporaryAttributes);
}

// A new name beside the temporary file `stem` for the file that a replacement takes off the
// output's name.
std::wstring BackupName(const std::string& stem) {
  return WidePath(stem + TemporarySuffix() + ".old");
}

}  // namespace

bool RefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// ---- WritableFile

int WritableFile::Write(std::string_view bytes, std::size_t& done) {
  done = 0;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (WriteFile(HandleOf(handle_), bytes.data(), size, &written, nullptr) == 0) {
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

std::ptrdiff_t WritableFile::ReadAt(std::uint64_t offset, std::span<char> bytes) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  if (ReadFile(HandleOf(handle_), bytes.data(), wanted, &got, &at) == 0) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

int WritableFile::Truncate(std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(HandleOf(handle_), end, nullptr, FILE_BEGIN) == 0 ||
      SetEndOfFile(HandleOf(handle_)) == 0) {
    return LastErrorNumber();
  }
  return 0;
}

int WritableFile::Close() {
  if (handle_ == kClosed) {
    return 0;
  }
  Handle file(HandleOf(handle_));
  handle_ = kClosed;
  return file.Close();
}

// ---- OutputSystem

int OutputSystem::OpenExisting(const std::string& name, WritableFile& file, ExistingOutput& facts,
                               bool follow_link) {
  if (const int error = NameError(name); error != 0) {
    return error;
  }
  path_ = name;
  const std::wstring wide = WidePath(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return LastErrorNumber();  // ENOENT: nothing has the name
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow_link) {
    return ELOOP;
  }
  Handle output(
      CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!output.valid()) {
    return LastErrorNumber();  // held open by a program that lets no one read it: EBUSY
  }
  if (GetFileType(output.get()) != FILE_TYPE_DISK) {
    // A device or a pipe: written directly, opened anew for writing.
    output.Reset(
        CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!output.valid()) {
      return LastErrorNumber();
    }
    file.Close();
    file.handle_ = reinterpret_cast<std::intptr_t>(output.Release());
    return 0;
  }
  facts.regular = true;
  mode_ = attributes;  // kept by the listing that replaces it
  LARGE_INTEGER size;
  if (!IdOf(output.get(), facts.id) || GetFileSizeEx(output.get(), &size) == 0) {
    return LastErrorNumber();
  }
  facts.size = static_cast<std::uint64_t>(size.QuadPart);
  facts.first = FirstByteOf(output.get());
  // A file that cannot be replaced is refused before any listing is written: one with the
  // read-only attribute, one that another program holds open without sharing its deletion.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    facts.write_error = EACCES;
  } else {
    const Handle deleter(
        CreateFileW(wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!deleter.valid()) {
      facts.write_error = LastErrorNumber();
    }
  }
  file.Close();
  file.handle_ = reinterpret_cast<std::intptr_t>(output.Release());
  return 0;
}

int OutputSystem::OpenFolder(const std::string& name, bool) {
  if (const int error = NameError(name); error != 0) {
    return error;
  }
  path_ = name;
  // The folder by identity and the name in upper case, as Windows compares names.
  const std::string base = BaseName(name);
  if (base.empty()) {
    return EISDIR;
  }
  const Handle folder(CreateFileW(WidePath(FolderOf(name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid() || !IdOf(folder.get(), folder_id_)) {
    return LastErrorNumber();
  }
  name_in_folder_ = AsciiUpper(base);
  return 0;
}

int OutputSystem::CreateTemporary(bool) {
  // Hidden while it is written (and left hidden by a run ended from outside); it takes the
  // attributes of the file it replaces, or none, just before it is put under the output's name.
  // ReplaceFileW keeps the replaced file's security.
  const std::string stem = FolderPrefix(FolderOf(path_), kWindowsPaths) + "." +
                           BaseName(path_).substr(0, kLongestNameKept) + ".";
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string candidate = stem + TemporarySuffix();
    const std::wstring wide = WidePath(candidate);
    // Made and named for removal under the handler's lock, so that no interruption comes
    // between; others may remove it, so that the handler's removal works while it is open.
    const InterruptionsHeld held;
    const HANDLE made =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, kTemporaryAttributes, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      temporary_name_ = candidate;
      temporary_exists_ = true;
      removal_ = RemoveOnInterruption(wide);
      temporary_file_.Close();
      temporary_file_.handle_ = reinterpret_cast<std::intptr_t>(made);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return ErrorNumber(error);
    }
  }
  return EEXIST;
}

int OutputSystem::PutUnderFreeName() {
  if (const int error = temporary_file_.Close(); error != 0) {
    return error;
  }
  BreakBeforeRename();
  const InterruptionsHeld held;
  const std::wstring temporary = WidePath(temporary_name_);
  // MoveFileExW keeps the moved file's attributes: a new listing is not hidden.
  SetFinalAttributes(temporary, 0);
  if (MoveFileExW(temporary.c_str(), WidePath(path_).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    const int error = LastErrorNumber();  // EEXIST when a file has the name
    HideAgain(temporary);
    return error;
  }
  ForgetRemoveOnInterruption(removal_);
  removal_ = -1;
  temporary_exists_ = false;
  return 0;
}

int OutputSystem::PutInPlaceOf(const FileId& replaced) {
  if (const int error = temporary_file_.Close(); error != 0) {
    return error;
  }
  BreakBeforeRename();
  const std::wstring name = WidePath(path_);
  const std::wstring temporary = WidePath(temporary_name_);
  const std::wstring backup = BackupName(temporary_name_);
  int error = 0;
  {
    const InterruptionsHeld held;
    // The listing keeps the old file's attributes (Hidden, System, Archive...), which wine's
    // ReplaceFileW does not carry over; then the file under the name goes to the backup name, the
    // listing under the name.
    SetFinalAttributes(temporary, mode_);
    if (ReplaceFileW(name.c_str(), temporary.c_str(), backup.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr) != 0) {
      ForgetRemoveOnInterruption(removal_);
      removal_ = -1;
      temporary_exists_ = false;
      FileId taken;
      if (IdOfPath(backup, taken) && taken == replaced) {
        if (DeleteFileW(backup.c_str()) != 0) {
          return 0;
        }
        // The old listing cannot go: it is put back, so that nothing is left of the run but it.
        const int failed = LastErrorNumber();
        MoveFileExW(backup.c_str(), name.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        return failed;
      }
      // Another file had taken the name: it goes back, in place of the listing. Where it cannot,
      // it stays under the backup name, whole, and the run fails.
      return MoveFileExW(backup.c_str(), name.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                 ? EEXIST
                 : LastErrorNumber();
    }
    const DWORD failure = GetLastError();
    if (HeldOpen(failure)) {
      HideAgain(temporary);
      return EBUSY;
    }
    if (failure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The old file went to the backup name, and the listing could not take its place: back.
      MoveFileExW(backup.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    error = ErrorNumber(failure);
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        failure != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // A file system that cannot replace so: the name checked just before the move.
      FileId now;
      if (!IdOfPath(name, now)) {
        error = ENOENT;
      } else if (now != replaced) {
        error = EEXIST;
      } else if (MoveFileExW(temporary.c_str(), name.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        ForgetRemoveOnInterruption(removal_);
        removal_ = -1;
        temporary_exists_ = false;
        return 0;
      } else {
        const DWORD refused = GetLastError();
        error = HeldOpen(refused) ? EBUSY : ErrorNumber(refused);
      }
    }
    if (error != ENOENT) {
      HideAgain(temporary);
      return error;
    }
  }
  return PutUnderFreeName();  // the old file went meanwhile: the name is free
}

void OutputSystem::RemoveTemporary() {
  temporary_file_.Close();
  if (!temporary_exists_) {
    return;
  }
  const InterruptionsHeld held;
  DeleteFileW(WidePath(temporary_name_).c_str());
  ForgetRemoveOnInterruption(removal_);
  removal_ = -1;
  temporary_exists_ = false;
}

bool OutputSystem::NameLeadsTo(const FileId& file) const {
  FileId now;
  return !path_.empty() && IdOfPath(WidePath(path_), now) && now == file;
}

void OutputSystem::RemoveNameOf(const FileId& file) {
  if (NameLeadsTo(file)) {
    DeleteFileW(WidePath(path_).c_str());
  }
}

}  // namespace toktxt
