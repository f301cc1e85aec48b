// The offsets in the run table of the rules of a window of program bytes, made ahead of the text
// runs that read them, and the kernels that make them: AVX2 and SSE2 (offsets_avx2.cpp,
// offsets_sse2.cpp) and one byte at a time (rule_offsets.cpp), all writing the same offsets.
#ifndef TOKTXT_DECODE_RULE_OFFSETS_H_
#define TOKTXT_DECODE_RULE_OFFSETS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/internal_options.h"
#include "decode/rules.h"

// The vector kernels are built on x86-64, with the GCC and clang builtins.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOKTXT_X86_VECTORS 1
#else
#define TOKTXT_X86_VECTORS 0
#endif
// The SSE2 ones also for WebAssembly with SIMD, where emscripten maps the SSE2 intrinsics onto
// wasm SIMD instructions (built with -msimd128 -msse2).
#if TOKTXT_X86_VECTORS || \
    (defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__))
#define TOKTXT_SSE2_VECTORS 1
#else
#define TOKTXT_SSE2_VECTORS 0
#endif

namespace toktxt::decode {

// The kernels. Each writes the offsets of `bytes[index]` on, up to `bytes[end]` or, the vector
// kernels, a little before it, into `out` at the same indices, and returns the index of the first
// byte left. `bytes[-1]` is read too. The offset of a byte is that of its rule in the block that
// the byte before chooses (kNextBlockOffsets).
std::size_t MakeOffsetsOneAtATime(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                                  std::uint16_t* out);
#if TOKTXT_SSE2_VECTORS
std::size_t MakeOffsetsSse2(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                            std::uint16_t* out);
#endif
#if TOKTXT_X86_VECTORS
std::size_t MakeOffsetsAvx2(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                            std::uint16_t* out);
#endif

// The offsets of a window of program bytes: the offset of the byte at index i is that of its rule
// in the block that the byte at i - 1 chooses. Offsets depend on the two bytes alone, so a window
// serves every run that passes through it. The first byte of a run is read in block 0 whatever
// stands before it: the run sets its offset with ReadInFirstBlock.
class RuleOffsets {
 public:
  static constexpr std::size_t kSize = 1024;

  // The kernel asked for, or the one that stands in for it on this processor.
  explicit RuleOffsets(DecoderKernel kernel);

  // The offset of the byte at `index` of `program` (index >= 1); the window is made anew when
  // `index` lies outside it. The offsets of the window are those up to index `end()`.
  std::uint16_t* At(std::span<const std::uint8_t> program, std::size_t index) {
    if (index < start_ || index >= end_) {
      Make(program, index);
    }
    return offsets_ + (index - start_);
  }
  std::size_t end() const { return end_; }

  // Sets the offset at `offset` to that of its byte `byte` in block 0.
  static void ReadInFirstBlock(std::uint16_t* offset, std::uint8_t byte) {
    *offset = static_cast<std::uint16_t>(byte * sizeof(ByteRule));
  }

 private:
  void Make(std::span<const std::uint8_t> program, std::size_t start);

  DecoderKernel kernel_;  // kAvx2, kSse2 or kOneAtATime
  std::size_t start_ = 0;
  std::size_t end_ = 0;  // empty until the first window is made
  std::uint16_t offsets_[kSize];
};

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_RULE_OFFSETS_H_
