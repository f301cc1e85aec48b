// Character maps for listings in UTF-8: the characters a DOS screen showed for each byte.
#ifndef TOKTXT_CHARACTER_MAP_H_
#define TOKTXT_CHARACTER_MAP_H_

#include <memory>
#include <optional>
#include <span>

#include "toktxt/convert.h"

namespace toktxt {

// The UTF-8 text of every byte as DOS code page `code_page` showed it on screen: 0x01..0x1F and
// 0x7F as the screen symbols (the same in every code page), 0x09, 0x0A and 0x0D unchanged, 0x00
// and 0x20..0x7E as ASCII, 0x80..0xFF as the code page's characters. The DOS code pages 437,
// 737, 775, 850, 852, 855, 857, 860 to 866, 869 and 874 are built in; any other comes from the
// system's character conversion: the C library's iconv, or on Windows MultiByteToWideChar with
// Windows' own tables. Empty when neither knows the code page.
std::optional<CharacterMap> DosCharacterMap(int code_page);

// The same map with the upper half always from the system's conversion; empty when the system
// does not know the code page.
std::optional<CharacterMap> SystemCharacterMap(int code_page);

// SystemCharacterMap under its former name, from the time when the system's conversion was
// iconv everywhere.
std::optional<CharacterMap> IconvCharacterMap(int code_page);

// The code pages that DosCharacterMap knows without the system's conversion.
std::span<const int> BuiltInCodePages();

// A character map and the decoder's tables for it, made once and then read by any number of
// conversions (Options::prepared_map), also side by side: a conversion with a map given as
// Options::character_map makes the same tables anew each time (a few microseconds, more than
// a small program takes to convert). The map is copied.
// A moved-from PreparedMap may only be assigned to or destroyed.
class PreparedMap {
 public:
  explicit PreparedMap(const CharacterMap& map);
  PreparedMap(PreparedMap&&) noexcept;
  PreparedMap& operator=(PreparedMap&&) noexcept;
  ~PreparedMap();

  const CharacterMap& map() const;

  // The tables, which only the library reads.
  struct Tables;
  const Tables& tables() const { return *tables_; }

 private:
  std::unique_ptr<Tables> tables_;
};

}  // namespace toktxt

#endif  // TOKTXT_CHARACTER_MAP_H_
