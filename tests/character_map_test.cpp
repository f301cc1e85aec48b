// Tests of the DOS code page character maps: the screen symbols of the control bytes, ASCII, the
// code pages' own upper halves, and the form of every entry.
#include "toktxt/character_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "codepages/code_page_reader.h"

namespace toktxt {
namespace {

// The DOS code pages of the time, all built in.
constexpr int kCodePages[] = {437, 737, 775, 850, 852, 855, 857, 860,
                              861, 862, 863, 864, 865, 866, 869, 874};

// The code points of a strict UTF-8 text (no overlong forms, no surrogates, nothing past
// U+10FFFF), or nullopt when the text is not UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> code_points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t continuation = 0;
    char32_t code_point = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
      code_point = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      continuation = 1, code_point = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      continuation = 2, code_point = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      continuation = 3, code_point = lead & 0x07, lowest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + continuation >= text.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k <= continuation; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < lowest || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return std::nullopt;
    }
    code_points.push_back(code_point);
    i += continuation + 1;
  }
  return code_points;
}

struct ByteCase {
  int code_page;
  std::size_t byte;
  const char* text;
};

TEST(DosCharacterMapTest, UpperHalfIsTheCodePagesCharacters) {
  const ByteCase cases[] = {
      {437, 0xC9, "╔"},       // U+2554, box drawing
      {437, 0xCD, "═"},       // U+2550
      {437, 0xB0, "░"},       // U+2591, light shade
      {437, 0xDB, "█"},       // U+2588, full block
      {437, 0x80, "Ç"},       // U+00C7
      {437, 0x81, "ü"},       // U+00FC
      {437, 0xE1, "ß"},       // U+00DF
      {437, 0xE3, "π"},       // U+03C0
      {437, 0x9B, "¢"},       // U+00A2; CP850 puts ø here
      {437, 0xFF, "\u00A0"},  // no-break space
      {850, 0x9B, "ø"},       // U+00F8
      {850, 0xD5, "ı"},       // U+0131, dotless i
      {852, 0xA5, "ą"},       // U+0105
      {857, 0x98, "İ"},       // U+0130, capital I with dot
      {857, 0xE7, "\uFFFD"},  // a position that CP857 leaves unassigned
      {862, 0x80, "א"},       // U+05D0, alef
      {865, 0x9B, "ø"},       // U+00F8
      {866, 0x80, "А"},       // U+0410, Cyrillic capital A
      {866, 0xE0, "р"},       // U+0440, Cyrillic small er
  };
  for (const ByteCase& c : cases) {
    const std::optional<CharacterMap> map = DosCharacterMap(c.code_page);
    ASSERT_TRUE(map.has_value()) << "CP" << c.code_page;
    EXPECT_EQ(c.text, (*map)[c.byte]) << "CP" << c.code_page << " byte " << std::hex << c.byte;
  }
}

TEST(DosCharacterMapTest, DosCodePagesAreBuiltIn) {
  const std::span<const int> built_in = BuiltInCodePages();
  EXPECT_EQ(std::vector<int>(std::begin(kCodePages), std::end(kCodePages)),
            std::vector<int>(built_in.begin(), built_in.end()));
}

TEST(DosCharacterMapTest, BuiltInCodePagesAgreeWithIconv) {
  int compared = 0;
  for (const int code_page : kCodePages) {
    const std::optional<CharacterMap> from_iconv = IconvCharacterMap(code_page);
    if (!from_iconv) {
      std::printf("iconv does not know CP%d here; its built-in table is not compared\n", code_page);
      continue;
    }
    const std::optional<CharacterMap> built_in = DosCharacterMap(code_page);
    ASSERT_TRUE(built_in.has_value()) << "CP" << code_page;
    for (std::size_t byte = 0x00; byte <= 0xFF; ++byte) {
      EXPECT_EQ((*from_iconv)[byte], (*built_in)[byte])
          << "CP" << code_page << " byte " << std::hex << byte;
    }
    ++compared;
  }
  if (compared == 0) {
    GTEST_SKIP() << "iconv knows none of the built-in code pages";
  }
}

TEST(DosCharacterMapTest, IbmNameServesWhenTheCpNameIsUnknown) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no code page 848; the name IBM848 is the C library's iconv's";
#endif
  // The C library knows the Ukrainian DOS code page 848 as "IBM848" only.
  const std::optional<CharacterMap> map = DosCharacterMap(848);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ("А", (*map)[0x80]);  // U+0410
  EXPECT_EQ("р", (*map)[0xE0]);  // U+0440
}

TEST(DosCharacterMapTest, ControlBytesAreScreenSymbols) {
  const std::optional<CharacterMap> map = DosCharacterMap(437);
  ASSERT_TRUE(map.has_value());
  const struct {
    std::size_t byte;
    const char* text;
  } cases[] = {
      {0x01, "☺"},   // U+263A
      {0x02, "☻"},   // U+263B
      {0x07, "•"},   // U+2022
      {0x08, "◘"},   // U+25D8
      {0x0B, "♂"},   // U+2642
      {0x0C, "♀"},   // U+2640
      {0x0E, "♫"},   // U+266B
      {0x13, "‼"},   // U+203C
      {0x14, "¶"},   // U+00B6, two bytes of UTF-8
      {0x15, "§"},   // U+00A7
      {0x1B, "←"},   // U+2190
      {0x1C, "∟"},   // U+221F
      {0x1F, "▼"},   // U+25BC
      {0x7F, "⌂"},   // U+2302
      {0x09, "\t"},  // tab, line feed and carriage return keep their meaning
      {0x0A, "\n"}, {0x0D, "\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, (*map)[c.byte]) << "byte " << std::hex << c.byte;
  }
  EXPECT_EQ(std::string(1, '\0'), (*map)[0x00]);
}

TEST(DosCharacterMapTest, LowerHalfIsTheSameInEveryCodePage) {
  const std::optional<CharacterMap> cp437 = DosCharacterMap(437);
  ASSERT_TRUE(cp437.has_value());
  for (std::size_t byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(std::string(1, static_cast<char>(byte)), (*cp437)[byte]) << std::hex << byte;
  }
  for (int code_page : kCodePages) {
    const std::optional<CharacterMap> map = DosCharacterMap(code_page);
    ASSERT_TRUE(map.has_value()) << "CP" << code_page;
    for (std::size_t byte = 0x00; byte < 0x80; ++byte) {
      EXPECT_EQ((*cp437)[byte], (*map)[byte]) << "CP" << code_page << " byte " << std::hex << byte;
    }
  }
}

// Code pages that are not built in come from the system's conversion, iconv or Windows' tables,
// which agree on these: a character, a byte the code page leaves undefined, a lead byte of a
// two-byte code page alone, a single-byte character of a two-byte code page.
TEST(DosCharacterMapTest, SystemCodePagesGiveTheirCharacters) {
  const struct {
    int code_page;
    std::size_t byte;
    const char* text;
  } cases[] = {
      {1252, 0x80, "€"},  // U+20AC
      {1252, 0x81, "�"},  // undefined in CP1252
      {1251, 0xC0, "А"},  // U+0410
      {932, 0x82, "�"},   // the lead byte of a pair
      {932, 0xB1, "ｱ"},   // U+FF71, a half-width katakana of one byte
  };
  for (const auto& c : cases) {
    const std::optional<CharacterMap> map = DosCharacterMap(c.code_page);
    ASSERT_TRUE(map.has_value()) << "CP" << c.code_page;
    EXPECT_EQ(c.text, (*map)[c.byte]) << "CP" << c.code_page << " byte " << std::hex << c.byte;
    EXPECT_EQ(map, SystemCharacterMap(c.code_page)) << "CP" << c.code_page;
  }
}

TEST(DosCharacterMapTest, UnknownCodePageHasNoMap) {
  for (int code_page : {12345, 0, -437}) {
    EXPECT_FALSE(DosCharacterMap(code_page).has_value()) << code_page;
  }
}

TEST(DosCharacterMapTest, EveryEntryIsOneCharacterOfUtf8) {
  const std::string replacement = "\uFFFD";
  for (int code_page : kCodePages) {
    const std::optional<CharacterMap> map = DosCharacterMap(code_page);
    ASSERT_TRUE(map.has_value()) << "CP" << code_page;
    std::set<std::string> upper_half;
    for (std::size_t byte = 0x00; byte <= 0xFF; ++byte) {
      const std::string& text = (*map)[byte];
      const std::optional<std::vector<char32_t>> code_points = DecodeUtf8(text);
      ASSERT_TRUE(code_points.has_value()) << "CP" << code_page << " byte " << std::hex << byte;
      ASSERT_EQ(1u, code_points->size()) << "CP" << code_page << " byte " << std::hex << byte;
      if (byte >= 0x80) {
        // An upper-half byte is never ASCII, and no two of them show the same character.
        EXPECT_GE((*code_points)[0], 0x80u) << "CP" << code_page << " byte " << std::hex << byte;
        if (text != replacement) {
          EXPECT_TRUE(upper_half.insert(text).second)
              << "CP" << code_page << " byte " << std::hex << byte;
        }
      }
    }
  }
}

// The reader turns every text of a map that no other byte shows back into its byte, and a text
// of many characters into the bytes in order; a character no byte shows stops it.
TEST(CodePageReaderTest, ReadsEveryMapBackToItsBytes) {
  for (int code_page : kCodePages) {
    const std::optional<CharacterMap> map = DosCharacterMap(code_page);
    ASSERT_TRUE(map.has_value()) << "CP" << code_page;
    const codepages::CodePageReader reader(*map);
    std::map<std::string, int> bytes_of_text;
    for (unsigned byte = 1; byte <= 0xFF; ++byte) {
      ++bytes_of_text[(*map)[byte]];
    }
    std::string all_texts;
    std::string expected;
    for (unsigned byte = 1; byte <= 0xFF; ++byte) {
      if (bytes_of_text[(*map)[byte]] == 1) {
        all_texts += (*map)[byte];
        expected += static_cast<char>(byte);
      }
    }
    ASSERT_GT(expected.size(), 200u) << "CP" << code_page;
    std::string read;
    ASSERT_TRUE(reader.Read(all_texts, read)) << "CP" << code_page;
    EXPECT_EQ(expected, read) << "CP" << code_page;
    // U+2603, a snowman, which no DOS code page shows.
    EXPECT_FALSE(reader.Read("A\u2603", read)) << "CP" << code_page;
  }
}

}  // namespace
}  // namespace toktxt
