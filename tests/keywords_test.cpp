#include "format/keywords.h"

#include <gtest/gtest.h>

#include <string_view>

namespace toktxt {
namespace {

TEST(KeywordTables, HoldAllTexts) {
  EXPECT_EQ(format::KeywordTable.size() + format::PrefixTableFD.size() +
                format::PrefixTableFE.size() + format::PrefixTableFF.size(),
            189u);
}

struct TokenCase {
  int prefix;  // 0 for a one-byte token
  int token;
  std::string_view text;
};

TEST(KeywordTables, TextsByToken) {
  const TokenCase cases[] = {
      // First and last entries of every table.
      {0, 0x81, "END"},
      {0, 0xF4, "\\"},
      {0xFD, 0x81, "CVI"},
      {0xFD, 0x86, "MKD$"},
      {0xFE, 0x81, "FILES"},
      {0xFE, 0x9E, "PMAP"},
      {0xFF, 0x81, "LEFT$"},
      {0xFF, 0xA5, "LOF"},
      // Entries with unusual texts.
      {0, 0xDD, "OFF"},
      {0, 0xD9, "'"},
      {0, 0xCE, "TAB("},
      {0, 0xD2, "SPC("},
      {0, 0x8F, "REM"},
      {0, 0xA1, "ELSE"},
      {0, 0x84, "DATA"},
      {0, 0xB9, "RANDOMIZE"},
      {0, 0xE6, ">"},
      {0, 0xE7, "="},
      {0, 0xE8, "<"},
      {0, 0xED, "^"},
      {0, 0xF3, "MOD"},
      // Token values GW-BASIC does not use.
      {0, 0x9A, "NU"},
      {0, 0x9B, "NU"},
      {0, 0x9F, "NU"},
      {0, 0xB4, "NU"},
      {0, 0xB5, "NU"},
      {0, 0xB6, "NU"},
      {0, 0xCB, "NU"},
      {0, 0xDF, "NU"},
      {0, 0xE0, "NU"},
      {0, 0xE5, "NU"},
      // Keywords of later versions, past the ends of the tables.
      {0xFD, 0x8B, "EXTERR"},
      {0xFE, 0x9F, "PALETTE"},
      {0xFE, 0xA0, "LCOPY"},
      {0xFE, 0xA1, "CALLS"},
      {0xFE, 0xA4, "NOISE"},
      {0xFE, 0xA5, "PCOPY"},
      {0xFE, 0xA6, "TERM"},
      {0xFE, 0xA7, "LOCK"},
      {0xFE, 0xA8, "UNLOCK"},
      // Other tokens past the end of a prefix table: no text.
      {0xFD, 0x87, ""},
      {0xFD, 0x8A, ""},
      {0xFD, 0x8C, ""},
      {0xFE, 0xA2, ""},
      {0xFE, 0xA9, ""},
      {0xFF, 0xA6, ""},
      {0xFF, 0xFE, ""},
      {0xFF, 0xFF, ""},
  };
  for (const TokenCase& c : cases) {
    const std::string_view text =
        c.prefix == 0 ? format::KeywordText(static_cast<std::uint8_t>(c.token))
                      : format::PrefixKeywordText(static_cast<std::uint8_t>(c.prefix),
                                                  static_cast<std::uint8_t>(c.token));
    EXPECT_EQ(text, c.text) << std::hex << c.prefix << " " << c.token;
  }
}

TEST(KeywordTables, TextsAreUpperCaseWithoutBlanks) {
  for (const std::string_view text : format::KeywordTable) {
    ASSERT_FALSE(text.empty());
    for (const char c : text) {
      EXPECT_TRUE(c > ' ' && c < 0x7F && !(c >= 'a' && c <= 'z')) << text;
    }
  }
}

}  // namespace
}  // namespace toktxt
