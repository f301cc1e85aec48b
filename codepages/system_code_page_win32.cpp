// The upper half of a code page from Windows' own tables: MultiByteToWideChar, then
// WideCharToMultiByte to UTF-8.
#include "codepages/system_code_page.h"

#include <windows.h>

#include <cstddef>

namespace toktxt::codepages {
namespace {

// The UTF-8 text of one byte, or U+FFFD when the code page has no character for it alone (a
// lead byte of a two-byte code page, or a byte the code page leaves undefined).
std::string ByteText(UINT code_page, unsigned char byte) {
  // Step 1: the byte as UTF-16. Windows refuses MB_ERR_INVALID_CHARS for a few code pages (the
  // ISO-2022 forms, GB18030 and others); those are asked again without it.
  const char input = static_cast<char>(byte);
  wchar_t wide[8];
  int wide_length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &input, 1, wide, 8);
  if (wide_length == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    wide_length = MultiByteToWideChar(code_page, 0, &input, 1, wide, 8);
  }
  if (wide_length <= 0) {
    return kReplacementUtf8;
  }
  // Windows gives a byte that its code page leaves undefined as the C1 control of the same
  // number (0x81 as U+0081); no code page has a C1 control as a character of its own, and iconv
  // refuses such a byte, so it is U+FFFD here too.
  if (wide_length == 1 && wide[0] >= 0x80 && wide[0] <= 0x9F) {
    return kReplacementUtf8;
  }

  // Step 2: UTF-16 to UTF-8. 32 bytes hold the few characters one byte can give.
  char utf8[32];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, utf8, sizeof utf8, nullptr, nullptr);
  if (length <= 0) {
    return kReplacementUtf8;
  }
  return std::string(utf8, static_cast<std::size_t>(length));
}

}  // namespace

std::optional<UpperHalf> SystemUpperHalf(int code_page) {
  // The pseudo code pages (CP_ACP 0, CP_OEMCP 1, CP_MACCP 2, CP_THREAD_ACP 3) stand for the
  // machine's settings, not for a table of their own.
  if (code_page <= 3 || IsValidCodePage(static_cast<UINT>(code_page)) == 0) {
    return std::nullopt;
  }
  UpperHalf half;
  for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
    half[byte - 0x80] = ByteText(static_cast<UINT>(code_page), static_cast<unsigned char>(byte));
  }
  return half;
}

}  // namespace toktxt::codepages
