// Character maps for listings in UTF-8.
//
// A DOS screen showed every byte as a character of the IBM PC character set. Its lower half is
// ASCII, except that the control bytes 0x01..0x1F and 0x7F appear as symbols (faces, card suits,
// arrows, a house); these are the same in every code page and sit in one table here. The upper
// half 0x80..0xFF differs by code page. The DOS code pages of the time are built in
// (code_page_tables.h, made once from the C library's iconv), so that they give the same bytes on
// every system and need no library loaded; any other code page comes from the system's own
// conversion (system_code_page.h): iconv, or Windows' tables on Windows.
#include "toktxt/character_map.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "codepages/code_page_tables.h"
#include "codepages/system_code_page.h"

namespace toktxt {
namespace {

using codepages::CodePageTable;
using codepages::kCodePageTables;

// Screen symbols of the bytes 0x00..0x1F. The bytes that keep their meaning in a listing stand
// for themselves: 0x00 (never carried over), 0x09 tab, 0x0A line feed and 0x0D carriage return.
// All symbols lie in the Basic Multilingual Plane, so 16 bits hold each one.
constexpr std::array<char16_t, 32> kControlSymbols = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00..0x07
    0x25D8, 0x0009, 0x000A, 0x2642, 0x2640, 0x000D, 0x266B, 0x263C,  // 0x08..0x0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10..0x17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18..0x1F
};
constexpr char16_t kDeleteSymbol = 0x2302;  // 0x7F, shown as a house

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
    return SystemCharacterMap(code_page);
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

std::optional<CharacterMap> SystemCharacterMap(int code_page) {
  // Step 1: the code page's own characters; a code page that the system does not know has no
  // map.
  const std::optional<codepages::UpperHalf> upper_half = codepages::SystemUpperHalf(code_page);
  if (!upper_half) {
    return std::nullopt;
  }

  // Step 2: the lower half, then the upper half.
  CharacterMap map = LowerHalf();
  for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
    map[byte] = (*upper_half)[byte - 0x80];
  }
  return map;
}

std::optional<CharacterMap> IconvCharacterMap(int code_page) {
  return SystemCharacterMap(code_page);
}

}  // namespace toktxt
