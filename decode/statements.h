// The statement bytes of program lines, written as the text of their listing lines.
#ifndef TOKTXT_DECODE_STATEMENTS_H_
#define TOKTXT_DECODE_STATEMENTS_H_

#include "decode/decoding_state.h"

namespace toktxt {

// Takes the statement bytes of the line whose header was taken, writes the rest of its listing
// line and its CR LF, and goes on in the same way with every line behind it (TakeLineHeader),
// up to and including the end mark. Throws RefusedToken for a token that cannot stand in a
// program, EndOfInput when the input ends before the end mark.
void DecodeStatements(DecodingState& state);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_STATEMENTS_H_
