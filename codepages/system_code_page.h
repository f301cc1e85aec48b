// The upper half of a code page that is not built in, from the system's own conversion: the C
// library's iconv, or on Windows MultiByteToWideChar with Windows' tables. One source file for
// each build implements it, chosen by the build: system_code_page_iconv.cpp, in its place
// system_code_page_win32.cpp on Windows (CMakeLists.txt) and system_code_page_none.cpp in the
// page's build, which has no system conversion (web/build.sh).
#ifndef TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_
#define TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_

#include <array>
#include <optional>
#include <string>

namespace toktxt::codepages {

// The UTF-8 text of each byte 0x80..0xFF of code page `code_page` converted alone, U+FFFD where
// the code page has no character for the byte by itself; empty when the system does not know
// the code page.
using UpperHalf = std::array<std::string, 128>;
std::optional<UpperHalf> SystemUpperHalf(int code_page);

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace toktxt::codepages

#endif  // TOKTXT_CODEPAGES_SYSTEM_CODE_PAGE_H_
