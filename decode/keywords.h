// The keyword texts of the one-byte tokens 0x81..0xF4 and of the two-byte tokens after the
// prefix bytes 0xFD, 0xFE and 0xFF.
#ifndef TOKTXT_DECODE_KEYWORDS_H_
#define TOKTXT_DECODE_KEYWORDS_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace toktxt {

// Each table starts at token 0x81. "NU" stands for a token value that GW-BASIC does not use;
// it is written like any other keyword.
extern const std::array<std::string_view, 116> KeywordTable;  // 0x81..0xF4
extern const std::array<std::string_view, 6> PrefixTableFD;   // 0xFD 0x81..0x86
extern const std::array<std::string_view, 30> PrefixTableFE;  // 0xFE 0x81..0x9E
extern const std::array<std::string_view, 37> PrefixTableFF;  // 0xFF 0x81..0xA5

// The text of a one-byte token from 0x81 to 0xF4.
inline std::string_view KeywordText(std::uint8_t token) {
  return KeywordTable[token - 0x81];
}

// The text of the two-byte token `prefix` (0xFD..0xFF) `second` (0x81 or above); empty when
// the token has no keyword.
std::string_view PrefixKeywordText(std::uint8_t prefix, std::uint8_t second);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_KEYWORDS_H_
