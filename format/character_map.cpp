// Character maps for listings in UTF-8.
//
// A DOS screen showed every byte as a character of the IBM PC character set. Its lower half is
// ASCII, except that the control bytes 0x01..0x1F and 0x7F appear as symbols (faces, card suits,
// arrows, a house); these are the same in every code page and sit in one table here. The upper
// half 0x80..0xFF differs by code page. The DOS code pages of the time are built in
// (code_page_tables.h, made once from the C library's iconv), so that they give the same bytes on
// every system and need no library loaded; any other code page comes from iconv, which knows
// code pages as "CPnnn" or "IBMnnn".
#include "toktxt/character_map.h"

#include "codepages/code_page_tables.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace toktxt {
namespace {

// Screen symbols of the bytes 0x00..0x1F. The bytes that keep their meaning in a listing stand
// for themselves: 0x00 (never carried over), 0x09 tab, 0x0A line feed and 0x0D carriage return.
// All symbols lie in the Basic Multilingual Plane, so 16 bits hold each one.
constexpr std::array<char16_t, 32> kControlSymbols = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00..0x07
    0x25D8, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,  // 0x08..0x0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10..0x17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18..0x1F
};
constexpr char16_t kDeleteSymbol = 0x2302;          // 0x7F, shown as a house
constexpr char16_t kReplacementCharacter = 0xFFFD;  // an upper-half byte the code page lacks

// The UTF-8 form of a code point below U+10000: one byte for 7 bits (up to U+007F), two for 11
// bits (5 + 6, up to U+07FF), three for 16 bits (4 + 6 + 6).
std::string Utf8(char16_t code_point) {
  std::string text;
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return text;
}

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
      return Utf8(kReplacementCharacter);
    }

    // Step 3: flush. Converters that wait for a combining mark to follow a letter (CP1255,
    // CP1258) hand the held letter over only now.
    if (iconv(descriptor_, nullptr, nullptr, &out, &out_left) == kFailed || out == output.data()) {
      return Utf8(kReplacementCharacter);
    }
    return std::string(output.data(), out);
  }

 private:
  static inline const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

  iconv_t descriptor_;
};

// The lower half, ASCII with the screen symbols of the control bytes and 0x7F.
CharacterMap LowerHalf() {
  CharacterMap map;
  for (std::size_t byte = 0x00; byte < 0x20; ++byte) {
    map[byte] = Utf8(kControlSymbols[byte]);
  }
  for (std::size_t byte = 0x20; byte < 0x7F; ++byte) {
    map[byte] = std::string(1, static_cast<char>(byte));
  }
  map[0x7F] = Utf8(kDeleteSymbol);
  return map;
}

}  // namespace

std::optional<CharacterMap> DosCharacterMap(int code_page) {
  const auto table = std::find_if(kCodePageTables.begin(), kCodePageTables.end(),
                                  [&](const CodePageTable& t) { return t.code_page == code_page; });
  if (table == kCodePageTables.end()) {
    return IconvCharacterMap(code_page);
  }
  CharacterMap map = LowerHalf();
  for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
    map[byte] = Utf8(table->upper_half[byte - 0x80]);
  }
  return map;
}

std::span<const int> BuiltInCodePages() {
  static constexpr auto kNumbers = [] {
    std::array<int, kCodePageTables.size()> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      numbers[i] = kCodePageTables[i].code_page;
    }
    return numbers;
  }();
  return kNumbers;
}

std::optional<CharacterMap> IconvCharacterMap(int code_page) {
  // Step 1: open the conversion; a code page that iconv does not know has no map.
  CodePageConverter converter(code_page);
  if (!converter.IsOpen()) {
    return std::nullopt;
  }

  // Step 2: the lower half.
  CharacterMap map = LowerHalf();

  // Step 3: the upper half, the code page's own characters.
  for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
    map[byte] = converter.ByteText(static_cast<unsigned char>(byte));
  }
  return map;
}

}  // namespace toktxt
