// How the library decodes, for the tests and the fuzz target; not part of the public header.
// Every choice writes the same listing, outcome and counts: the byte-at-a-time decoder is the
// reference that the text run and its offset kernels are held against.
#ifndef TOKTXT_DECODE_INTERNAL_OPTIONS_H_
#define TOKTXT_DECODE_INTERNAL_OPTIONS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt::decode {

// The code of the decoder's inner loops: the kernel that makes the rule offsets of the text run
// (rule_offsets.h), and the scans of carried bytes (carried_bytes.h), which have an SSE2 form and
// a plain one: kAvx2 and kSse2 scan with SSE2, kOneAtATime one byte at a time.
enum class DecoderKernel : std::uint8_t {
  kFastest,     // the fastest this processor runs: what Convert uses
  kAvx2,        // 32 bytes at a time; where the processor lacks AVX2, kSse2 instead
  kSse2,        // 16 bytes at a time; on processors other than x86-64, kOneAtATime instead
  kOneAtATime,  // one byte at a time, with the table of next blocks
};

// True when `kernel` runs as itself on this processor.
bool KernelAvailable(DecoderKernel kernel);

// The kernel that runs for `kernel` on this processor: itself, or the one that stands in for it
// (never kFastest).
DecoderKernel KernelThatRuns(DecoderKernel kernel);

struct DecoderChoice {
  // False: every statement byte is taken by the byte-at-a-time decoder, and no text run is made.
  bool text_run = true;
  DecoderKernel kernel = DecoderKernel::kFastest;
};

// The decoder's one entry (convert.cpp), which Convert calls with the default choice: Convert
// decoded as `choice` says, with the parts that `parts` asks for. With spans every statement byte
// is decoded one at a time, whatever `choice` says: the listing is the same, byte for byte.
Conversion ConvertWith(std::span<const std::uint8_t> program, const Options& options,
                       const DecoderChoice& choice, const ConversionParts& parts = {});

// The byte-at-a-time decoder, then the text run with each kernel this processor has.
inline std::vector<DecoderChoice> EveryDecoderChoice() {
  std::vector<DecoderChoice> choices = {{.text_run = false}};
  for (const DecoderKernel kernel :
       {DecoderKernel::kAvx2, DecoderKernel::kSse2, DecoderKernel::kOneAtATime}) {
    if (KernelAvailable(kernel)) {
      choices.push_back({.text_run = true, .kernel = kernel});
    }
  }
  return choices;
}

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_INTERNAL_OPTIONS_H_
