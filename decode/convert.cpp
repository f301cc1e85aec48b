#include "toktxt/convert.h"

#include <vector>

#include "decode/decipher.h"
#include "decode/decoding_state.h"
#include "decode/format.h"
#include "decode/lines.h"

namespace toktxt {

Conversion Convert(std::span<const std::uint8_t> program, const Options& options) {
  Conversion result;
  DecodingState state;
  state.program_text = program;
  state.fix_mode = options.fix_mode;
  state.gwbasic = options.gwbasic;
  state.character_map = options.character_map;

  // The kind byte.
  if (program.empty()) {
    result.outcome = Outcome::kEmpty;
    result.position = 1;
    return result;
  }
  const std::uint8_t kind = NextByte(state);
  std::vector<std::uint8_t> deciphered;
  if (kind == format::kProtectedKind) {
    if (!options.decipher) {
      result.outcome = Outcome::kProtected;
      return result;
    }
    // Positions still count in the file as stored: the kind byte stays in front.
    deciphered.assign(program.begin(), program.end());
    Decipher(std::span(deciphered).subspan(1));
    state.program_text = deciphered;
  } else if (kind != format::kTokenizedKind) {
    result.outcome = Outcome::kNotTokenized;
    return result;
  }

  // A listing line is rarely more than four times its line record. Reserved memory is not
  // touched until it is written.
  state.listing.Reserve(program.size() * 4 + 64);
  try {
    DecodeLines(state);
    result.outcome = Outcome::kConverted;
  } catch (const EndOfInput&) {
    result.outcome = Outcome::kEndOfInput;
  } catch (const RefusedToken&) {
    result.outcome = Outcome::kRefusedToken;
    state.listing.Clear();
  }
  result.position = state.read_position;
  result.listing = state.listing.Take();
  result.corrupt_seen = state.corrupt_seen;
  result.lines = state.lines;
  result.unknown_tokens = state.unknown_tokens;
  result.first_unknown_position = state.first_unknown_position;
  return result;
}

}  // namespace toktxt
