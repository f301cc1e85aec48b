// The upper half of a code page from the C library's iconv, which knows code pages as "CPnnn"
// or "IBMnnn".
#include "codepages/system_code_page.h"

#include <iconv.h>

#include <cstddef>

namespace toktxt::codepages {
namespace {

// An iconv conversion descriptor from one code page to UTF-8, closed on every way out.
class CodePageConverter {
 public:
  // Opens the code page under its usual name "CPnnn", falling back to "IBMnnn", the name some
  // code pages are known by alone.
  explicit CodePageConverter(int code_page) {
    const std::string number = std::to_string(code_page);
    descriptor_ = iconv_open("UTF-8", ("CP" + number).c_str());
    if (!IsOpen()) {
      descriptor_ = iconv_open("UTF-8", ("IBM" + number).c_str());
    }
  }
  ~CodePageConverter() {
    if (IsOpen()) {
      iconv_close(descriptor_);
    }
  }
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  bool IsOpen() const { return descriptor_ != kNotOpen; }

  // The UTF-8 text of one byte, or U+FFFD when the code page has no character for it alone.
  std::string ByteText(unsigned char byte) {
    // Step 1: return the descriptor to its initial state, so that whatever an earlier byte left
    // behind (a lead byte of a two-byte code page waiting for its partner) is dropped.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);

    // Step 2: convert the byte. 16 bytes of output are ample: one character takes at most 4 bytes
    // of UTF-8, and a single byte of a DOS code page gives one character.
    char input = static_cast<char>(byte);
    char* in = &input;
    std::size_t in_left = 1;
    std::array<char, 16> output;
    char* out = output.data();
    std::size_t out_left = output.size();
    if (iconv(descriptor_, &in, &in_left, &out, &out_left) == kFailed) {
      return kReplacementUtf8;
    }

    // Step 3: flush. Converters that wait for a combining mark to follow a letter (CP1255,
    // CP1258) hand the held letter over only now.
    if (iconv(descriptor_, nullptr, nullptr, &out, &out_left) == kFailed || out == output.data()) {
      return kReplacementUtf8;
    }
    return std::string(output.data(), out);
  }

 private:
  static inline const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

  iconv_t descriptor_;
};

}  // namespace

std::optional<UpperHalf> SystemUpperHalf(int code_page) {
  CodePageConverter converter(code_page);
  if (!converter.IsOpen()) {
    return std::nullopt;
  }
  UpperHalf half;
  for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
    half[byte - 0x80] = converter.ByteText(static_cast<unsigned char>(byte));
  }
  return half;
}

}  // namespace toktxt::codepages
