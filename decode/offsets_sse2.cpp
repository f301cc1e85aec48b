// The rule offsets made 16 bytes at a time with SSE2, which every x86-64 has (and the WebAssembly
// build with SIMD, through emscripten's SSE2 intrinsics).
#include "decode/rule_offsets.h"

#if TOKTXT_SSE2_VECTORS
#include <immintrin.h>

namespace toktxt::decode {

// Each lane: the block that the byte before chooses (1 to 3 for the prefixes FD to FF, 4 for the
// one-byte constant token, 5 for a colon) in its high byte, the byte in its low one, multiplied by
// the size of a rule. That the blocks are these is checked where the rules are made (rules.cpp).
static_assert(kOperandBlock == 4 * kBlockSize && kColonBlock == 5 * kBlockSize);
static_assert(format::kPrefixFD == 0xFD && format::kPrefixFF == 0xFF);
static_assert(sizeof(ByteRule) == 16);

std::size_t MakeOffsetsSse2(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                            std::uint16_t* out) {
  const __m128i below_prefixes = _mm_set1_epi8(static_cast<char>(format::kPrefixFD - 1));
  const __m128i byte_token = _mm_set1_epi8(static_cast<char>(format::kByteToken));
  const __m128i colon = _mm_set1_epi8(static_cast<char>(format::kColon));
  for (; index + 16 <= end; index += 16) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index - 1));
    __m128i block = _mm_subs_epu8(before, below_prefixes);
    block =
        _mm_or_si128(block, _mm_and_si128(_mm_cmpeq_epi8(before, byte_token), _mm_set1_epi8(4)));
    block = _mm_or_si128(block, _mm_and_si128(_mm_cmpeq_epi8(before, colon), _mm_set1_epi8(5)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index),
                     _mm_slli_epi16(_mm_unpacklo_epi8(current, block), 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index + 8),
                     _mm_slli_epi16(_mm_unpackhi_epi8(current, block), 4));
  }
  return index;
}

}  // namespace toktxt::decode

#endif  // TOKTXT_SSE2_VECTORS
