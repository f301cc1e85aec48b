#include <algorithm>
#include <bitset>
#include <string_view>

#include "toktxt/annotate.h"

namespace toktxt {
namespace {

// The number written in a span of line-number kind: its decimal digits, 0 to 65535.
std::uint32_t NumberIn(std::string_view text) {
  std::uint32_t number = 0;
  for (const char digit : text) {
    if (digit >= '0' && digit <= '9') {
      number = number * 10 + static_cast<std::uint32_t>(digit - '0');
    }
  }
  return number;
}

}  // namespace

std::vector<std::uint16_t> MissingLineReferences(std::span<const std::uint8_t> program,
                                                 const Options& options) {
  std::vector<Span> spans;
  const Conversion conversion = ConvertAnnotated(program, options, &spans);
  const std::string_view listing = conversion.listing;
  // Line numbers run from 0 to 65535: one bit each for the lines that are there.
  std::bitset<65536> present;
  std::vector<std::uint16_t> referred;
  for (const Span& span : spans) {
    if (span.kind != SpanKind::kLineNumber && span.kind != SpanKind::kLineReference) {
      continue;
    }
    const std::uint32_t number = NumberIn(listing.substr(span.offset, span.length));
    if (number > 65535) {
      continue;
    }
    if (span.kind == SpanKind::kLineNumber) {
      present.set(number);
    } else if (number != 0) {
      referred.push_back(static_cast<std::uint16_t>(number));
    }
  }
  std::sort(referred.begin(), referred.end());
  referred.erase(std::unique(referred.begin(), referred.end()), referred.end());
  std::erase_if(referred, [&](std::uint16_t number) { return present.test(number); });
  return referred;
}

}  // namespace toktxt
