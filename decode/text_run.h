// The text run, the statement decoder's fast path (text_run.cpp).
#ifndef TOKTXT_DECODE_TEXT_RUN_H_
#define TOKTXT_DECODE_TEXT_RUN_H_

#include "decode/decoding_state.h"
#include "decode/lines.h"
#include "decode/rule_offsets.h"
#include "decode/rules.h"

namespace toktxt::decode {

// Copies the run of bytes with a fixed text that starts at the read position, by the run table
// `rules`, and the lines behind it while their line ends and headers allow
// (`line_ends`); leaves the read position at the byte that ended the run, for the
// byte-at-a-time decoder: a token of its own, a line end whose header needs TakeLineHeader, or
// the end of the program.
void CopyTextRun(DecodingState& state, const RunTable& rules, RuleOffsets& offsets,
                 RunLineEnds line_ends);

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_TEXT_RUN_H_
