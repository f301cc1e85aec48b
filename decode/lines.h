// The walk over a program's line records, from the byte after the kind byte to the end mark.
#ifndef TOKTXT_DECODE_LINES_H_
#define TOKTXT_DECODE_LINES_H_

#include <cstdint>
#include <string>

#include "decode/decoding_state.h"

namespace toktxt {

// Decodes line records until the end mark. Each line is written as its number, one blank and
// its statements; with a LineChain in the state, every record start and the end mark are
// reported to it. Throws EndOfInput or RefusedToken as the statement decoder does.
void DecodeLines(DecodingState& state);

// The decimal digits of a line number, without sign, blank or leading zeros.
void AppendLineNumber(ListingText& text, std::uint16_t number);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_LINES_H_
