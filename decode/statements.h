// The statement bytes of program lines, written as the text of their listing lines.
#ifndef TOKTXT_DECODE_STATEMENTS_H_
#define TOKTXT_DECODE_STATEMENTS_H_

#include <optional>

#include "decode/decoding_state.h"
#include "decode/lines.h"
#include "decode/rule_offsets.h"
#include "decode/rules.h"

namespace toktxt::decode {

// The statement decoder of one conversion: the rules of its listing form, and with the text run
// the run's table, its window of rule offsets and its line ends, kept from line to line.
class StatementDecoder {
 public:
  explicit StatementDecoder(DecodingState& state);

  // Takes the statement bytes of the line whose header was taken and writes the rest of its
  // listing line with its line end; a text run may go on through the lines behind it whose
  // headers need no checks (RunLineEnds). Returns with the read position at the header
  // of the record behind the last line it ended. Throws RefusedToken for a token that cannot
  // stand in a program, EndOfInput when the input ends first.
  void DecodeLine();

 private:
  DecodingState& state_;
  const RuleSet& rule_set_;
  // Null: the byte-at-a-time decoder alone. An annotated listing always takes it, so that each
  // part can be marked.
  const RunTable* run_rules_ = nullptr;
  std::optional<RuleOffsets> offsets_;
  RunLineEnds line_ends_;
};

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_STATEMENTS_H_
