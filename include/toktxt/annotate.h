// TOKTXT library: the parts of a listing under the names of the entries that made them before
// Convert took ConversionParts (convert.h), for the programs written against them. Each is one
// call of Convert: new code calls Convert with the parts it wants.
#ifndef TOKTXT_ANNOTATE_H_
#define TOKTXT_ANNOTATE_H_

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt {

// The spans of the listing that Convert(program, options) writes.
inline std::vector<Span> Annotate(std::span<const std::uint8_t> program, const Options& options) {
  return Convert(program, options, {.spans = true}).spans;
}

// The conversion, and with `spans` the spans of its listing into *spans (null: none are made).
inline Conversion ConvertAnnotated(std::span<const std::uint8_t> program, const Options& options,
                                   std::vector<Span>* spans) {
  Conversion conversion = Convert(program, options, {.spans = spans != nullptr});
  if (spans != nullptr) {
    *spans = std::move(conversion.spans);
  }
  return conversion;
}

// Conversion::missing_line_references of the program.
inline std::vector<std::uint16_t> MissingLineReferences(std::span<const std::uint8_t> program,
                                                        const Options& options) {
  return Convert(program, options, {.missing_line_references = true}).missing_line_references;
}

}  // namespace toktxt

#endif  // TOKTXT_ANNOTATE_H_
