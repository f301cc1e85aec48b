// A build without the system's conversion: every code page that is not built in is unknown, as
// it is to a C library without iconv. The page's build (web/build.sh) takes this file in place of
// system_code_page_iconv.cpp: the C library's iconv would bring its tables of every character set
// it knows, most of the module's size, and the code pages the page offers are built in.
#include "codepages/system_code_page.h"

namespace toktxt::codepages {

std::optional<UpperHalf> SystemUpperHalf(int) {
  return std::nullopt;
}

}  // namespace toktxt::codepages
