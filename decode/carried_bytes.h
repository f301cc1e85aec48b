// The bytes carried over from the program (plain characters, string literals, DATA items,
// comments): written as they stand, or through a character map with the tables made for it once
// per conversion.
#ifndef TOKTXT_DECODE_CARRIED_BYTES_H_
#define TOKTXT_DECODE_CARRIED_BYTES_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "decode/decoding_state.h"
#include "decode/rules.h"

namespace toktxt {

// The text-run rules for the character map of `state`, made from `unmapped` (the run rules of the
// mapped rule set) the first time a conversion asks for them, together with the rules that
// WriteCarriedBytes reads.
const RunTable& MappedRunRules(DecodingState& state, const RunTable& unmapped);

// Writes program bytes carried over through the character map of `state`, after MappedRunRules.
void WriteMappedBytes(DecodingState& state, std::span<const std::uint8_t> bytes);

// Writes program bytes carried over as they stand, through the character map if there is one.
inline void WriteCarriedBytes(DecodingState& state, std::span<const std::uint8_t> bytes) {
  if (state.character_map == nullptr) {
    state.listing.Append(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  WriteMappedBytes(state, bytes);
}

}  // namespace toktxt

#endif  // TOKTXT_DECODE_CARRIED_BYTES_H_
