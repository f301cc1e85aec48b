// The statement bytes of one program line, written as the text of its listing line.
#ifndef TOKTXT_DECODE_STATEMENTS_H_
#define TOKTXT_DECODE_STATEMENTS_H_

#include <string_view>

#include "decode/decoding_state.h"

namespace toktxt {

// Takes the statement bytes up to and including the byte that ends the line, writes the rest
// of the listing line and its CR LF. Throws RefusedToken for a token that cannot stand in a
// program, EndOfInput when the input ends inside the line.
void DecodeStatements(DecodingState& state);

// Writes `prefix` ("REM", ":REM" or "'") and the comment, every byte of the rest of the line as
// stored, then ends the listing line. Starts at the first byte of the comment.
void WriteComment(DecodingState& state, std::string_view prefix);

// Writes the comment that a colon and the REM token start: the apostrophe form (colon, REM,
// apostrophe token) as "'", any other as ":REM". Starts at the byte after the REM token.
void WriteCommentAfterColon(DecodingState& state);

// Refuses the token just taken.
[[noreturn]] void FileError(DecodingState& state);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_STATEMENTS_H_
