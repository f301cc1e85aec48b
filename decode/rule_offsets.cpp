// The window of rule offsets, the choice of its kernel, and the kernel of one byte at a time:
// the reference of the vector kernels, and the one that makes the last bytes of every window.
#include "decode/rule_offsets.h"

#include <algorithm>

namespace toktxt::decode {

std::size_t MakeOffsetsOneAtATime(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                                  std::uint16_t* out) {
  for (; index < end; ++index) {
    out[index] = static_cast<std::uint16_t>(kNextBlockOffsets[*(bytes + index - 1)] +
                                            bytes[index] * sizeof(ByteRule));
  }
  return index;
}

bool KernelAvailable(DecoderKernel kernel) {
  switch (kernel) {
    case DecoderKernel::kFastest:
    case DecoderKernel::kOneAtATime:
      return true;
    case DecoderKernel::kSse2:  // in every x86-64, and in the WebAssembly build with SIMD
      return TOKTXT_SSE2_VECTORS != 0;
    case DecoderKernel::kAvx2:
#if TOKTXT_X86_VECTORS
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

DecoderKernel KernelThatRuns(DecoderKernel kernel) {
  if (kernel == DecoderKernel::kFastest ||
      (kernel == DecoderKernel::kAvx2 && !KernelAvailable(kernel))) {
    kernel = KernelAvailable(DecoderKernel::kAvx2) ? DecoderKernel::kAvx2 : DecoderKernel::kSse2;
  }
  if (kernel == DecoderKernel::kSse2 && !KernelAvailable(kernel)) {
    kernel = DecoderKernel::kOneAtATime;
  }
  return kernel;
}

RuleOffsets::RuleOffsets(DecoderKernel kernel) : kernel_(KernelThatRuns(kernel)) {}

void RuleOffsets::Make(std::span<const std::uint8_t> program, std::size_t start) {
  start_ = start;
  end_ = std::min(program.size(), start + kSize);
  // The window's bytes, indexed from 0; the one before the first is there (start >= 1).
  const std::uint8_t* const bytes = program.data() + start;
  const std::size_t count = end_ - start;
  std::size_t index = 0;
  // The wider kernel leaves up to 31 bytes to the narrower, and either up to 15 to the last.
#if TOKTXT_X86_VECTORS
  if (kernel_ == DecoderKernel::kAvx2) {
    index = MakeOffsetsAvx2(bytes, index, count, offsets_);
  }
#endif
#if TOKTXT_SSE2_VECTORS
  if (kernel_ != DecoderKernel::kOneAtATime) {
    index = MakeOffsetsSse2(bytes, index, count, offsets_);
  }
#endif
  MakeOffsetsOneAtATime(bytes, index, count, offsets_);
}

}  // namespace toktxt::decode
