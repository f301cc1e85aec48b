// The walk over a program's line records, from the byte after the kind byte to the end mark.
#ifndef TOKTXT_DECODE_LINES_H_
#define TOKTXT_DECODE_LINES_H_

#include <cstdint>

#include "decode/decoding_state.h"
#include "numtext/number_text.h"

namespace toktxt {

// Decodes line records until the end mark. Each line is written as its number, one blank and
// its statements; with a LineChain in the state, every record start and the end mark are
// reported to it. Throws EndOfInput or RefusedToken as the statement decoder does.
void DecodeLines(DecodingState& state);

// Writes the start of a listing line at `out`, the line number and one blank (at most 6 bytes),
// and returns the end of it.
inline char* WriteLineStart(char* out, std::uint8_t number_low, std::uint8_t number_high) {
  char* const end =
      WriteLineNumberText(out, static_cast<std::uint16_t>(number_high << 8 | number_low));
  *end = ' ';
  return end + 1;
}

// Takes the header of the record at the read position (link and line number) and writes the
// start of its listing line, the number and one blank. Returns false, having taken the link
// alone, when it is the end mark. Throws EndOfInput when the header is cut short.
bool TakeLineHeader(DecodingState& state);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_LINES_H_
