// The bytes carried over from the program (plain characters, string literals, DATA items,
// comments): written as they stand, or through a character map with the tables made for it, once
// per conversion or once for many (PreparedMap).
#ifndef TOKTXT_DECODE_CARRIED_BYTES_H_
#define TOKTXT_DECODE_CARRIED_BYTES_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "decode/decoding_state.h"
#include "decode/listing_form.h"
#include "decode/rule_offsets.h"
#include "decode/rules.h"
#include "format/format.h"
#include "toktxt/convert.h"
#if TOKTXT_SSE2_VECTORS
#include <immintrin.h>
#endif

namespace toktxt::decode {

// The scans of carried bytes. Each has an SSE2 form and a plain one, which give the same
// answers; the plain one runs where `vectors` is false (DecodingState::vector_scans) or the build
// has no SSE2, and takes the tails of the SSE2 form.

// A bit for each of the 16 bytes at `bytes` that is printable ASCII, 0x20 to 0x7E, the first
// byte's the lowest.
inline std::uint32_t PrintableMask16(const std::uint8_t* bytes, bool vectors) {
#if TOKTXT_SSE2_VECTORS
  if (vectors) {
    const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Signed compares: the upper half, negative, falls below 0x20.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpgt_epi8(part, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(part, _mm_set1_epi8(0x7F)))));
  }
#else
  (void)vectors;
#endif
  std::uint32_t mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    mask |= static_cast<std::uint32_t>(bytes[i] >= 0x20 && bytes[i] <= 0x7E) << i;
  }
  return mask;
}

// The index of the first byte from `from` on that ends carried bytes: a double quote or 0x00,
// and with `colon` a colon too. Looks no further than `end` (excluded) and the program's end
// `size`; returns `end` when none is found before it. With vectors, 16 bytes a test while 16
// are left.
inline std::size_t FirstCarriedStop(const std::uint8_t* data, std::size_t from, std::size_t end,
                                    std::size_t size, bool colon, bool vectors) {
  std::size_t index = from;
#if TOKTXT_SSE2_VECTORS
  if (vectors) {
    const __m128i quote = _mm_set1_epi8(static_cast<char>(format::kQuote));
    const __m128i zero = _mm_setzero_si128();
    const __m128i colon_or_zero =
        colon ? _mm_set1_epi8(static_cast<char>(format::kColon)) : _mm_setzero_si128();
    const auto stops_in = [&](std::size_t at) {
      const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      return static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(part, quote), _mm_cmpeq_epi8(part, zero)),
                       _mm_cmpeq_epi8(part, colon_or_zero))));
    };
    // Most literals and items are shorter than 32 bytes: the first test takes 32, so that
    // whether they are shorter than 16 costs no branch.
    if (index < end && index + 32 <= size) {
      if (const std::uint32_t mask = stops_in(index) | stops_in(index + 16) << 16; mask != 0) {
        return std::min(end, index + static_cast<std::size_t>(std::countr_zero(mask)));
      }
      index += 32;
    }
    for (; index < end && index + 16 <= size; index += 16) {
      if (const std::uint32_t mask = stops_in(index); mask != 0) {
        return std::min(end, index + static_cast<std::size_t>(std::countr_zero(mask)));
      }
    }
  }
#else
  (void)vectors;
#endif
  for (; index < end && index < size; ++index) {
    const std::uint8_t byte = data[index];
    if (byte == format::kQuote || byte == format::kEndOfLine || (colon && byte == format::kColon)) {
      return index;
    }
  }
  return end;
}

// The tables of a listing with a character map: the text-run rules of the mapped rule set with
// each plain character's text from the map where it fits a rule (the one-byte rules with every
// plain character carried, for the map to write), and the rules of carried bytes (string
// literals, DATA items, comments): kText with the byte's text from the map where it fits a rule,
// kCarried where it is longer.
struct MappedRunTable {
  RuleSet rules;
  std::array<ByteRule, 256> carried;
  // Every printable ASCII character, 0x20 to 0x7E, is its own text in the map: carried bytes of
  // that range alone are copied as they stand.
  bool printable_as_is = false;
};

// The tables for `map`, made from `unmapped` (the rules of one listing form without a map).
void MakeMappedRunTable(const CharacterMap& map, const RuleSet& unmapped, MappedRunTable& table);

// A prepared map's copy of the map and its tables for each listing form, made when a conversion
// first asks for that form (TablesFor) and kept for every conversion after it, which may run side
// by side (PreparedMap, convert.h, and TablesOf).
struct PreparedTables {
  explicit PreparedTables(const CharacterMap& given) : map(given) {}
  PreparedTables(const PreparedTables&) = delete;
  PreparedTables& operator=(const PreparedTables&) = delete;
  ~PreparedTables();

  // The tables of listing form `form`: made now if no conversion made them before.
  const MappedRunTable& TablesFor(ListingForm form) const;

  CharacterMap map;

 private:
  // Null until made; set once, by the first conversion that makes them (another that made them
  // at the same time drops its own).
  mutable std::array<std::atomic<const MappedRunTable*>, kFormCount> forms_{};
};

// The rules for the character map of `state`: those of its prepared map, or else made from
// `unmapped` the first time a conversion asks for them, together with the rules that
// WriteCarriedBytes reads.
const RuleSet& MappedRules(DecodingState& state, const RuleSet& unmapped);

// Writes the `count` carried bytes at `bytes` through `table` at `out`, which has room for 16
// bytes a byte, up to the first byte whose text is longer than a rule; sets `taken` to the bytes
// written and returns the end of their texts. `kVectors`: the scans in SSE2 (PrintableMask16).
template <bool kVectors>
char* WriteMappedUpTo(const MappedRunTable& table, const std::uint8_t* bytes, std::size_t count,
                      char* out, std::size_t& taken);
extern template char* WriteMappedUpTo<true>(const MappedRunTable&, const std::uint8_t*, std::size_t,
                                            char*, std::size_t&);
extern template char* WriteMappedUpTo<false>(const MappedRunTable&, const std::uint8_t*,
                                             std::size_t, char*, std::size_t&);

// Writes program bytes carried over through the character map of `state`, after MappedRules.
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

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_CARRIED_BYTES_H_
