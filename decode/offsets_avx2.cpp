// The rule offsets made 32 bytes at a time with AVX2, where the processor has it (the function is
// built for AVX2 alone; RuleOffsets calls it only when the processor reports AVX2).
#include "decode/rule_offsets.h"

#if TOKTXT_X86_VECTORS
#include <immintrin.h>

namespace toktxt::decode {

// The lanes as in the SSE2 kernel (offsets_sse2.cpp).
static_assert(kOperandBlock == 4 * kBlockSize && kColonBlock == 5 * kBlockSize);
static_assert(format::kPrefixFD == 0xFD && format::kPrefixFF == 0xFF);
static_assert(sizeof(ByteRule) == 16);

__attribute__((target("avx2"))) std::size_t MakeOffsetsAvx2(const std::uint8_t* bytes,
                                                            std::size_t index, std::size_t end,
                                                            std::uint16_t* out) {
  const __m256i below_prefixes = _mm256_set1_epi8(static_cast<char>(format::kPrefixFD - 1));
  const __m256i byte_token = _mm256_set1_epi8(static_cast<char>(format::kByteToken));
  const __m256i colon = _mm256_set1_epi8(static_cast<char>(format::kColon));
  for (; index + 32 <= end; index += 32) {
    const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + index));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + index - 1));
    __m256i block = _mm256_subs_epu8(before, below_prefixes);
    block = _mm256_or_si256(
        block, _mm256_and_si256(_mm256_cmpeq_epi8(before, byte_token), _mm256_set1_epi8(4)));
    block = _mm256_or_si256(
        block, _mm256_and_si256(_mm256_cmpeq_epi8(before, colon), _mm256_set1_epi8(5)));
    // The unpacks work within the 128-bit halves: the quarters are put in the order 0, 2, 1, 3
    // first, so that the low unpack takes bytes 0 to 15 and the high one 16 to 31.
    const __m256i bytes_ordered = _mm256_permute4x64_epi64(current, 0xD8);
    const __m256i blocks_ordered = _mm256_permute4x64_epi64(block, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index),
                        _mm256_slli_epi16(_mm256_unpacklo_epi8(bytes_ordered, blocks_ordered), 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index + 16),
                        _mm256_slli_epi16(_mm256_unpackhi_epi8(bytes_ordered, blocks_ordered), 4));
  }
  return index;
}

}  // namespace toktxt::decode

#endif  // TOKTXT_X86_VECTORS
