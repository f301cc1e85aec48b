// The bytes carried over from the program (plain characters, string literals, DATA items,
// comments): written as they stand, or through a character map with the tables made for it, once
// per conversion or once for many (PreparedMap).
#ifndef TOKTXT_DECODE_CARRIED_BYTES_H_
#define TOKTXT_DECODE_CARRIED_BYTES_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "decode/decoding_state.h"
#include "decode/rule_offsets.h"
#include "decode/rules.h"
#include "toktxt/character_map.h"
#if TOKTXT_SSE2_VECTORS
#include <immintrin.h>
#endif

namespace toktxt {

#if TOKTXT_SSE2_VECTORS
// A bit for each of the 16 bytes at `bytes` that is printable ASCII, 0x20 to 0x7E, the first
// byte's the lowest.
inline std::uint32_t PrintableMask16(const std::uint8_t* bytes) {
  const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // Signed compares: the upper half, negative, falls below 0x20.
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpgt_epi8(part, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(part, _mm_set1_epi8(0x7F)))));
}
#endif

// The tables of a listing with a character map: the text-run rules of the mapped rule set with
// each plain character's text from the map where it fits a rule, and the rules of carried bytes
// (string literals, DATA items, comments): kText with the byte's text from the map where it fits
// a rule, kCarried where it is longer.
struct MappedRunTable {
  RunTable rules;
  std::array<ByteRule, 256> carried;
  // Every printable ASCII character, 0x20 to 0x7E, is its own text in the map: carried bytes of
  // that range alone are copied as they stand.
  bool printable_as_is = false;
};

// The tables for `map`, made from `unmapped` (the run rules of the mapped rule set of one
// listing form).
void MakeMappedRunTable(const CharacterMap& map, const RunTable& unmapped, MappedRunTable& table);

// A prepared map's copy of the map and its tables for the two listing forms, indexed by
// Options::gwbasic.
struct PreparedMap::Tables {
  CharacterMap map;
  MappedRunTable forms[2];
};

// The text-run rules for the character map of `state`: those of its prepared map, or else made
// from `unmapped` the first time a conversion asks for them, together with the rules that
// WriteCarriedBytes reads.
const RunTable& MappedRunRules(DecodingState& state, const RunTable& unmapped);

// Writes the `count` carried bytes at `bytes` through `table` at `out`, which has room for 16
// bytes a byte, up to the first byte whose text is longer than a rule; sets `taken` to the bytes
// written and returns the end of their texts.
char* WriteMappedUpTo(const MappedRunTable& table, const std::uint8_t* bytes, std::size_t count,
                      char* out, std::size_t& taken);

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
