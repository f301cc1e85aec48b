#include "app/temporary_name.h"

#include <atomic>

namespace toktxt {

std::string UniqueSuffix(std::uint64_t process, std::uint64_t clock) {
  static std::atomic<std::uint64_t> counter = 0;  // the workers of a run make names side by side
  std::uint64_t x = (process << 32) ^ clock ^ ((counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15);
  // splitmix64's finalizer spreads every input bit over the result.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
  x ^= x >> 31;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[x % 62];
    x /= 62;
  }
  return suffix;
}

}  // namespace toktxt
