// Folders read on Windows, for the walk of a tree: each folder is held open while the walk is
// in it, and a folder below that is a link (a symbolic link or a junction, both reparse points)
// is not followed.
#include <windows.h>

#include <cerrno>

#include "app/platform/platform.h"
#include "app/platform/win32_text.h"
#include "front/paths.h"

namespace toktxt {
namespace {

class Win32Folder : public OpenFolder {
 public:
  Win32Folder(HANDLE folder, std::string path, FileId id)
      : folder_(folder), path_(std::move(path)), id_(id) {}

  // Opens the folder `path`; with `follow` false, a link in its place is refused (ELOOP).
  static std::unique_ptr<OpenFolder> OpenPath(const std::string& path, bool follow, int& error) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    Handle folder(CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
    if (!folder.valid()) {
      error = LastErrorNumber();
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FileId id;
    if (GetFileInformationByHandle(folder.get(), &information) == 0 || !IdOf(folder.get(), id)) {
      error = LastErrorNumber();
      return nullptr;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = ENOTDIR;
      return nullptr;
    }
    if (!follow && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = ELOOP;
      return nullptr;
    }
    return std::make_unique<Win32Folder>(folder.Release(), path, id);
  }

  ~Win32Folder() override { Close(); }

  std::unique_ptr<OpenFolder> OpenBelow(const std::string& name, int& error) override {
    return OpenPath(Below(name), false, error);
  }

  int ReadEntries(const TakeEntry& take) override {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(WidePath(Below("*")).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumber(error);
    }
    do {
      const std::wstring_view name = found.cFileName;
      const DWORD attributes = found.dwFileAttributes;
      if (name == L"." || name == L".." || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
          (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        continue;  // links are not followed
      }
      take(Utf8(name), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(search, &found) != 0);
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : ErrorNumber(error);
  }

  FileId id() const override { return id_; }

  void Close() {
    if (folder_ != nullptr) {
      CloseHandle(folder_);
      folder_ = nullptr;
    }
  }

 private:
  // The name below the folder: "D:" gives "D:NAME", the folder at hand on drive D.
  std::string Below(const std::string& name) const { return JoinPath(path_, name, kWindowsPaths); }

  HANDLE folder_;
  std::string path_;
  FileId id_;
};

}  // namespace

std::unique_ptr<OpenFolder> OpenFolder::Open(const std::string& path, int& error) {
  return Win32Folder::OpenPath(path, true, error);
}

}  // namespace toktxt
