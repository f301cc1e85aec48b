// TOKTXT library: character maps for listings in UTF-8, the characters a DOS screen showed for
// each byte. A listing is written through a map (Options::character_map, or prepared once as a
// PreparedMap, convert.h), and a text is read back through one (TokenizeOptions::character_map,
// tokenize.h).
#ifndef TOKTXT_CHARACTER_MAP_H_
#define TOKTXT_CHARACTER_MAP_H_

#include <array>
#include <optional>
#include <span>
#include <string>

namespace toktxt {

// The text written for each byte carried over from the program (string literals, DATA items,
// comments, plain characters), indexed by the byte's value.
using CharacterMap = std::array<std::string, 256>;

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

}  // namespace toktxt

#endif  // TOKTXT_CHARACTER_MAP_H_
