// Included ahead of every source of the WebAssembly build. Debian's emscripten 3.1.6 ships a
// C++ library without std::bit_cast; its compiler has the builtin that the standard one wraps.
#ifndef TOKTXT_WEB_COMPAT_H_
#define TOKTXT_WEB_COMPAT_H_

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#endif  // TOKTXT_WEB_COMPAT_H_
