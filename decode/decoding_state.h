// The state shared by the decoding routines of one conversion, and the byte reader.
//
// Every routine takes its input through NextByte, one byte at a time in file order, and
// appends to the listing through Write (text the converter makes: keywords, numbers, line
// ends) or WriteCarried (bytes carried over from the program: plain characters, string
// literals, DATA items, comments), which a character map may translate.
#ifndef TOKTXT_DECODE_DECODING_STATE_H_
#define TOKTXT_DECODE_DECODING_STATE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decode/convert.h"

namespace toktxt {

// Thrown by NextByte when a byte is asked for past the end of the program; caught in Convert.
struct EndOfInput {};

// Thrown for a token the converter refuses; caught in Convert.
struct RefusedToken {};

struct DecodingState {
  std::span<const std::uint8_t> program_text;
  std::size_t read_position = 1;  // 1-based index of the next byte to take
  bool fix_mode = false;
  bool corrupt_seen = false;
  unsigned quote_count = 0;  // double quotes written on the current line; odd: inside a literal
  std::size_t lines = 0;     // line records decoded completely
  std::size_t unknown_tokens = 0;
  std::size_t first_unknown_position = 0;
  const CharacterMap* character_map = nullptr;  // null: bytes are carried over unchanged
  std::string listing;
};

inline std::uint8_t NextByte(DecodingState& state) {
  if (state.read_position > state.program_text.size()) {
    throw EndOfInput{};
  }
  return state.program_text[state.read_position++ - 1];
}

inline void Write(DecodingState& state, std::string_view text) { state.listing.append(text); }

inline void WriteLineEnd(DecodingState& state) { state.listing.append("\r\n", 2); }

inline void WriteCarried(DecodingState& state, std::uint8_t byte) {
  if (state.character_map == nullptr) {
    state.listing.push_back(static_cast<char>(byte));
  } else {
    state.listing.append((*state.character_map)[byte]);
  }
}

}  // namespace toktxt

#endif  // TOKTXT_DECODE_DECODING_STATE_H_
