// The conversion of a program together with the parts of its listing.
#ifndef TOKTXT_DECODE_ANNOTATE_H_
#define TOKTXT_DECODE_ANNOTATE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "toktxt/annotate.h"
#include "toktxt/convert.h"

namespace toktxt {

// Convert, and with `spans` the spans of its listing into *spans. With spans every statement
// byte is decoded one at a time (no text runs): the listing is the same, byte for byte.
Conversion ConvertAnnotated(std::span<const std::uint8_t> program, const Options& options,
                            std::vector<Span>* spans);

}  // namespace toktxt

#endif  // TOKTXT_DECODE_ANNOTATE_H_
