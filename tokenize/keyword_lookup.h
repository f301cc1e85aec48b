// The keyword texts that the listing writes, looked up in statement text: the tables of
// format/keywords.h turned around.
#ifndef TOKTXT_TOKENIZE_KEYWORD_LOOKUP_H_
#define TOKTXT_TOKENIZE_KEYWORD_LOOKUP_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/ascii.h"
#include "format/format.h"
#include "format/keywords.h"

namespace toktxt::tokenize {

struct KeywordEntry {
  std::string_view text;  // upper case, starting with a letter
  std::uint8_t bytes[2];  // the token: one byte, or a prefix byte and its second byte
  std::uint8_t size;
};

namespace keyword_lookup_internal {

// The texts that start with a letter: the operators and the apostrophe are no words, and NU
// stands for unused token values.
constexpr bool IsWord(std::string_view text) {
  return !text.empty() && text[0] >= 'A' && text[0] <= 'Z' && text != "NU";
}

template <typename Visit>
constexpr void ForEachKeyword(Visit visit) {
  for (std::size_t i = 0; i < format::KeywordTable.size(); ++i) {
    visit(format::KeywordTable[i], static_cast<std::uint8_t>(format::kFirstKeywordToken + i),
          std::uint8_t{0});
  }
  const auto prefixed = [&](std::uint8_t prefix, auto table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      visit(table[i], prefix, static_cast<std::uint8_t>(format::kLowestSecondByte + i));
    }
  };
  prefixed(format::kPrefixFD, format::PrefixTableFD);
  prefixed(format::kPrefixFE, format::PrefixTableFE);
  prefixed(format::kPrefixFF, format::PrefixTableFF);
  for (const format::LaterKeyword& later : format::kLaterKeywords) {
    visit(later.text, later.prefix, later.second);
  }
}

constexpr std::size_t CountWords() {
  std::size_t count = 0;
  ForEachKeyword(
      [&](std::string_view text, std::uint8_t, std::uint8_t) { count += IsWord(text) ? 1U : 0U; });
  return count;
}

inline constexpr std::size_t kWordCount = CountWords();

// By first letter, and the longest text first within a letter, so that the first text that
// matches is the longest.
constexpr std::array<KeywordEntry, kWordCount> MakeEntries() {
  std::array<KeywordEntry, kWordCount> entries{};
  std::size_t n = 0;
  ForEachKeyword([&](std::string_view text, std::uint8_t first, std::uint8_t second) {
    if (IsWord(text)) {
      entries[n++] = KeywordEntry{text, {first, second}, static_cast<std::uint8_t>(second ? 2 : 1)};
    }
  });
  std::sort(entries.begin(), entries.end(), [](const KeywordEntry& a, const KeywordEntry& b) {
    return a.text[0] != b.text[0] ? a.text[0] < b.text[0] : a.text.size() > b.text.size();
  });
  return entries;
}

inline constexpr std::array<KeywordEntry, kWordCount> kEntries = MakeEntries();

// kStarts[c - 'A'] .. kStarts[c - 'A' + 1]: the entries of letter c.
constexpr std::array<std::uint16_t, 27> MakeStarts() {
  std::array<std::uint16_t, 27> starts{};
  for (int letter = 0; letter <= 26; ++letter) {
    std::size_t i = 0;
    while (i < kEntries.size() && kEntries[i].text[0] - 'A' < letter) {
      ++i;
    }
    starts[static_cast<std::size_t>(letter)] = static_cast<std::uint16_t>(i);
  }
  return starts;
}

inline constexpr std::array<std::uint16_t, 27> kStarts = MakeStarts();

}  // namespace keyword_lookup_internal

// The longest keyword text that `text` starts with, letters of either case; null for none.
// `text[0]` is a letter.
inline const KeywordEntry* LongestKeyword(std::string_view text) {
  using namespace keyword_lookup_internal;
  const std::size_t letter = static_cast<std::size_t>((text[0] & ~0x20) - 'A');
  for (std::size_t i = kStarts[letter]; i < kStarts[letter + 1]; ++i) {
    const std::string_view keyword = kEntries[i].text;
    if (keyword.size() > text.size()) {
      continue;
    }
    bool same = true;
    for (std::size_t j = 1; j < keyword.size() && same; ++j) {
      same = format::Upper(text[j]) == keyword[j];
    }
    if (same) {
      return &kEntries[i];
    }
  }
  return nullptr;
}

// The one-byte token whose text is `text`, found in the table at compile time.
constexpr std::uint8_t OneByteToken(std::string_view text) {
  for (std::size_t i = 0; i < format::KeywordTable.size(); ++i) {
    if (format::KeywordTable[i] == text) {
      return static_cast<std::uint8_t>(format::kFirstKeywordToken + i);
    }
  }
  throw "no such keyword";  // stops the compile
}

}  // namespace toktxt::tokenize

#endif  // TOKTXT_TOKENIZE_KEYWORD_LOOKUP_H_
