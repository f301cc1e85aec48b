// The page's build leaves out the C library's iconv: the code pages the page offers are built into
// the library's own tables, and the C library's iconv brings its tables of every character set
// it knows (most of the module's size). Any other code page is unknown to the page, as it is to
// a C library without iconv.
#include <iconv.h>

#include <cerrno>
#include <cstddef>

extern "C" {

iconv_t iconv_open(const char*, const char*) {
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

std::size_t iconv(iconv_t, char**, std::size_t*, char**, std::size_t*) {
  errno = EBADF;
  return static_cast<std::size_t>(-1);
}

int iconv_close(iconv_t) {
  return 0;
}

}  // extern "C"
