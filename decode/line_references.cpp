// The missing line references of a conversion (ConversionParts::missing_line_references).
#include <algorithm>

#include "decode/decoding_state.h"

namespace toktxt::decode {

void LineReferences::Line(std::uint16_t number) {
  present_.set(number);
}

void LineReferences::Reference(std::uint16_t number) {
  // Repeats are kept here; Missing sorts them together and drops them.
  referred_.push_back(number);
}

std::vector<std::uint16_t> LineReferences::Missing() const {
  std::vector<std::uint16_t> missing = referred_;
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  std::erase_if(missing,
                [&](std::uint16_t number) { return number == 0 || present_.test(number); });
  return missing;
}

}  // namespace toktxt::decode
