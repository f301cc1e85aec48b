// How the library decodes, for the tests and the fuzz target; not part of the public header.
// Every choice writes the same listing, outcome and counts: the byte-at-a-time decoder is the
// reference that the text run and its offset kernels are held against.
#ifndef TOKTXT_DECODE_INTERNAL_OPTIONS_H_
#define TOKTXT_DECODE_INTERNAL_OPTIONS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt {

// The code that makes the rule offsets of the text run (rule_offsets.h).
enum class OffsetKernel : std::uint8_t {
  kFastest,     // the fastest this processor runs: what Convert uses
  kAvx2,        // 32 bytes at a time; where the processor lacks AVX2, kSse2 instead
  kSse2,        // 16 bytes at a time; on processors other than x86-64, kOneAtATime instead
  kOneAtATime,  // one byte at a time, with the table of next blocks
};

// True when `kernel` runs as itself on this processor.
bool KernelAvailable(OffsetKernel kernel);

struct DecoderChoice {
  // False: every statement byte is taken by the byte-at-a-time decoder, and no text run is made.
  bool text_run = true;
  OffsetKernel kernel = OffsetKernel::kFastest;
};

// Convert, decoded as `choice` says.
Conversion ConvertWith(std::span<const std::uint8_t> program, const Options& options,
                       const DecoderChoice& choice);

// The byte-at-a-time decoder, then the text run with each kernel this processor has.
inline std::vector<DecoderChoice> EveryDecoderChoice() {
  std::vector<DecoderChoice> choices = {{.text_run = false}};
  for (const OffsetKernel kernel :
       {OffsetKernel::kAvx2, OffsetKernel::kSse2, OffsetKernel::kOneAtATime}) {
    if (KernelAvailable(kernel)) {
      choices.push_back({.text_run = true, .kernel = kernel});
    }
  }
  return choices;
}

}  // namespace toktxt

#endif  // TOKTXT_DECODE_INTERNAL_OPTIONS_H_
