#include "decode/keywords.h"

#include <span>

namespace toktxt {

namespace {

// Two-byte tokens of later versions of the format, beyond the ends of the tables.
struct LaterKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  std::string_view text;
};
constexpr LaterKeyword kLaterKeywords[] = {
    {0xFD, 0x8B, "EXTERR"}, {0xFE, 0xA0, "LCOPY"}, {0xFE, 0xA1, "CALLS"}, {0xFE, 0xA4, "NOISE"},
    {0xFE, 0xA5, "PCOPY"},  {0xFE, 0xA6, "TERM"},  {0xFE, 0xA7, "LOCK"},  {0xFE, 0xA8, "UNLOCK"},
};

}  // namespace

std::string_view PrefixKeywordText(std::uint8_t prefix, std::uint8_t second) {
  std::span<const std::string_view> table;
  switch (prefix) {
    case 0xFD:
      table = PrefixTableFD;
      break;
    case 0xFE:
      table = PrefixTableFE;
      break;
    default:
      table = PrefixTableFF;
      break;
  }
  const unsigned index = second - 0x81u;
  if (index < table.size()) {
    return table[index];
  }
  for (const LaterKeyword& later : kLaterKeywords) {
    if (later.prefix == prefix && later.second == second) {
      return later.text;
    }
  }
  return {};
}

}  // namespace toktxt
