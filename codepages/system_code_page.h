// The upper half of a code page that is not built in, from the system's own conversion: the C
// library's iconv, or on Windows MultiByteToWideChar with Windows' tables. One source file for
// each system implements it (system_code_page_iconv.cpp, system_code_page_win32.cpp).
#ifndef TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_
#define TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_

#include <array>
#include <optional>
#include <string>

namespace toktxt {

// The UTF-8 text of each byte 0x80..0xFF of code page `code_page` converted alone, U+FFFD where
// the code page has no character for the byte by itself; empty when the system does not know
// the code page.
using UpperHalf = std::array<std::string, 128>;
std::optional<UpperHalf> SystemUpperHalf(int code_page);

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace toktxt

#endif  // TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_
