// Names, inputs and folders made on Windows, through the wide file API.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <utility>

#include "app/platform/platform.h"
#include "app/platform/win32_text.h"
#include "format/format.h"
#include "front/paths.h"

namespace toktxt {
namespace {

// Paths this long or longer take the "\\?\" prefix: a folder's path must leave room for a name
// of 8.3 characters under the classic limit of 260 (MAX_PATH).
constexpr std::size_t kLongPath = MAX_PATH - 12;

// Every program may be read, written, renamed and removed by others while the tool has it open,
// as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsSeparator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

// Opens `path` for its attributes only, following a link, a folder too.
HANDLE OpenForAttributes(const std::string& path) {
  // A folder yields a handle only with FILE_FLAG_BACKUP_SEMANTICS. The caller owns the result,
  // which is INVALID_HANDLE_VALUE on failure.
  return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// The first call measures and the second fills a string of exactly that length; the size is
// passed, so no terminating null is counted. Empty input returns early because the API treats a
// size of 0 as an error. With flags 0, malformed UTF-8 becomes U+FFFD instead of failing.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// The same measure-then-fill as Wide(). An unpaired surrogate, which Windows allows in a file
// name, becomes U+FFFD, so such a name does not convert back to itself.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The limit is 260 - 12 = 248 UTF-16 units: a path of 247 goes through as typed, one of 248 is
// made absolute and prefixed. A path that already has the prefix is left alone, as a second one
// would spoil it.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < kLongPath || wide.starts_with(L"\\\\?\\")) {
    return wide;
  }
  // The prefixed form takes no "/", no "." and no "..": the full path is made first.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    return wide;
  }
  // The measuring call counts the terminating null and the filling call does not, so the resize
  // drops that null; left in, it would cut the path short at c_str().
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(written);
  // A network path takes another form: "\\server\share\x" loses its two separators and becomes
  // "\\?\UNC\server\share\x".
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// Checks each component by itself, in UTF-16 units after conversion rather than in UTF-8 bytes:
// 200 two-byte letters are 400 bytes but 200 units, and pass. Separators in a row or at the end
// give empty components, which pass too. The last component sets `end` to the path's size, so
// `start` goes past it and the loop ends.
int NameError(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (Wide(std::string_view(path).substr(start, end - start)).size() > 255) {
      return ENAMETOOLONG;
    }
    start = end + 1;
  }
  return 0;
}

// Never returns 0, so a failure cannot be taken for success by callers that use 0 for it: a code
// not listed, even ERROR_SUCCESS, becomes EIO.
int ErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
      return ENXIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

// Volume and index together identify a file whatever path led to it, so two hard links give equal
// ids. On failure `id` is left untouched.
bool IdOf(HANDLE handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == 0) {
    return false;
  }
  id.volume = information.dwVolumeSerialNumber;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined:
  // high 1 and low 5 give 4294967301.
  id.index =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

FirstByte FirstByteOf(HANDLE handle) {
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileSizeEx(handle, &size) == 0 ||
      size.QuadPart == 0) {
    return FirstByte::kNone;
  }
  // The first byte, read at offset 0 without moving the handle's own position (a handle of its
  // own, opened anew for reading, when this one may only write).
  Handle reader(ReOpenFile(handle, GENERIC_READ, kShareAll, 0));
  if (!reader.valid()) {
    return FirstByte::kUnreadable;
  }
  std::uint8_t first = 0;
  DWORD got = 0;
  if (ReadFile(reader.get(), &first, 1, &got, nullptr) == 0) {
    return FirstByte::kUnreadable;
  }
  // A read at the end of a file succeeds with 0 bytes: the file was emptied after its size was
  // taken.
  if (got != 1) {
    return FirstByte::kNone;
  }
  return format::IsProgramKind(first) ? FirstByte::kProgram : FirstByte::kOther;
}

std::string FolderOf(const std::string& path) {
  return FolderPart(path, kWindowsPaths);
}

// The attributes are those of the path itself, not of a link's target, so a link that leads
// nowhere exists. Every failure of the query, a refused access included, counts as absent.
bool PathExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True for any reparse point, so for a junction as well as a symbolic link.
bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The open follows links, so the id is that of the target. Folders, devices and pipes give none.
std::optional<FileId> RegularFileId(const std::string& path) {
  const Handle file(OpenForAttributes(path));
  FileId id;
  BY_HANDLE_FILE_INFORMATION information;
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(file.get(), &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IdOf(file.get(), id)) {
    return std::nullopt;
  }
  return id;
}

bool IsReservedName(const std::string& path) {
  return IsReservedDeviceName(path, kWindowsPaths);
}

// Makes one level only: a missing parent is an error. An existing file gives EEXIST just as a
// folder does.
int MakeFolder(const std::string& path) {
  if (const int error = NameError(path); error != 0) {
    return error;
  }
  if (PathExists(path)) {
    return EEXIST;  // a drive's root ("C:") too, which cannot be made
  }
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0 ? 0 : LastErrorNumber();
}

// After OpenStandardInput() this closes the duplicate, so the process's own standard input stays
// open.
InputFile::~InputFile() {
  if (handle_ != kClosed) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kClosed;
  }
}

// Open an object once, by this or by OpenStandardInput(): `handle_` is set without closing an
// earlier one. It is set before Inspect(), so the destructor closes it even when Inspect() fails.
// A folder returns 0 here, with `folder_` set.
int InputFile::Open(const std::string& name) {
  if (const int error = NameError(name); error != 0) {
    return error;
  }
  if (LastComponent(name, kWindowsPaths).find_first_of("*?") != std::string_view::npos) {
    return ENOENT;  // a pattern that matched nothing: no file has such a name
  }
  // A folder opens as well (FILE_FLAG_BACKUP_SEMANTICS), so that it is refused as a folder.
  const HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return LastErrorNumber();
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return Inspect();
}

// The duplicate shares its file position with the original handle, so reading moves both.
int InputFile::OpenStandardInput() {
  const HANDLE process = GetCurrentProcess();
  HANDLE copy = nullptr;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE ||
      DuplicateHandle(process, input, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return EBADF;
  }
  handle_ = reinterpret_cast<std::intptr_t>(copy);
  return Inspect();
}

int InputFile::Inspect() {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    return 0;  // a pipe or a device: read to its end
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(file, &information) == 0) {
    return LastErrorNumber();
  }
  IdOf(file, id_);
  folder_ = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  regular_ = !folder_;
  // The size is taken once, at opening; kShareAll lets others write meanwhile, so the bytes read
  // may be more or fewer.
  size_ = regular_ ? (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                         information.nFileSizeLow
                   : 0;
  return 0;
}

// Returns the bytes read, 0 at the end, or -1 with `error` set; `error` is untouched otherwise. A
// read may return less than asked, so only 0 means the end, and an empty span gives 0 as well.
std::ptrdiff_t InputFile::Read(std::span<std::uint8_t> bytes, int& error) {
  // The cap keeps the size within a DWORD: 4 GiB cast without it would become 0 and look like the
  // end.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), wanted, &got, nullptr) == 0) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
      return 0;  // the writer of a pipe has gone: the end
    }
    error = ErrorNumber(failure);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

// Opened without FILE_FLAG_BACKUP_SEMANTICS, a folder fails and gives false, as do an empty file
// and any error. The type is tested before the read, which could otherwise wait on a device or
// pipe.
bool BeginsAsProgram(const std::string& name) {
  const Handle file(CreateFileW(WidePath(name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  std::uint8_t first = 0;
  DWORD got = 0;
  return file.valid() && GetFileType(file.get()) == FILE_TYPE_DISK &&
         ReadFile(file.get(), &first, 1, &got, nullptr) != 0 && got == 1 &&
         format::IsProgramKind(first);
}

}  // namespace toktxt
