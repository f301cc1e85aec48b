// The line records of a program: the first header, the header of each record the statement
// decoder reaches (it walks the records itself, from each line end to the next header, up to the
// end mark), and the start and end of a listing line.
#ifndef TOKTXT_DECODE_LINES_H_
#define TOKTXT_DECODE_LINES_H_

#include <cstdint>

#include "decode/decoding_state.h"
#include "numtext/number_text.h"

namespace toktxt {

// Decodes the line records from the read position (the byte after the kind byte) to the end
// mark: takes the first header and hands over to the statement decoder, which takes the rest.
// Each line is written as its number, one blank and its statements; with a LineChain in the
// state, every record start and the end mark are reported to it (by TakeLineHeader). Throws
// EndOfInput or RefusedToken as the statement decoder does.
void DecodeLines(DecodingState& state);

// Writes the start of a listing line at `out`, the line number and one blank (at most 6 bytes,
// written with stores of up to 8: `out` needs room for 8),
// and returns the end of it.
inline char* WriteLineStart(char* out, std::uint8_t number_low, std::uint8_t number_high) {
  char* const end =
      WriteLineNumberText(out, static_cast<std::uint16_t>(number_high << 8 | number_low));
  *end = ' ';
  return end + 1;
}

// Ends the listing line of a record whose statements were all taken.
inline void EndLine(DecodingState& state) {
  MarkSpan(state, SpanKind::kText);
  WriteLineEnd(state);
  ++state.lines;
}

// Takes the header of the record at the read position (link and line number) and writes the
// start of its listing line, the number and one blank. Returns false, having taken the link
// alone, when it is the end mark. Throws EndOfInput when the header is cut short.
bool TakeLineHeader(DecodingState& state);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_LINES_H_
