// The Windows side's own helpers: UTF-8 names as the UTF-16 paths of the wide file API, Windows'
// errors as error numbers, and the identity of an open handle.
#ifndef TOKTXT_APP_PLATFORM_WIN32_TEXT_H_
#define TOKTXT_APP_PLATFORM_WIN32_TEXT_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "app/platform/platform.h"

namespace toktxt {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The UTF-16 path of the UTF-8 name `path` for the wide file API. A path too long for the
// classic limit of 260 characters is made absolute and given the "\\?\" prefix ("\\?\UNC\" for
// "\\server\share\..."), which lifts the limit.
std::wstring WidePath(const std::string& path);

// ENAMETOOLONG when a component of `path` is longer than the 255 UTF-16 characters a file
// system takes, else 0. Windows itself reports such a name as missing.
int NameError(const std::string& path);

// The error number of <cerrno> that stands for Windows' error `error` (GetLastError).
int ErrorNumber(DWORD error);
inline int LastErrorNumber() {
  return ErrorNumber(GetLastError());
}

// The identity of the open handle: volume serial number and file index.
bool IdOf(HANDLE handle, FileId& id);

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Gives the handle up without closing it.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Closes now; returns 0, or the error number of a failed close.
  int Close() {
    int error = 0;
    if (valid() && CloseHandle(handle_) == 0) {
      error = LastErrorNumber();
    }
    handle_ = INVALID_HANDLE_VALUE;
    return error;
  }

 private:
  HANDLE handle_;
};

// What the first byte of the open handle tells, when it is a disk file that holds bytes. A
// handle open for writing only is opened anew for reading (ReOpenFile).
FirstByte FirstByteOf(HANDLE handle);

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_WIN32_TEXT_H_
