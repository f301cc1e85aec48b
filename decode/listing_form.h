// The listing forms: what the texts of a listing's bytes depend on besides the program and the
// character map, made from the options. Each form has rules of its own (rules.h): those without a
// map made at compile time for every form (rules.cpp), those of a character map made from them
// when a conversion first needs them, once per form for a PreparedMap (carried_bytes.h).
//
// A listing option that changes the texts the decoders write (a keyword's spelling, say) is a bit
// here, set in FormOf, and its use where the rules are made (MakeRules and MakeRunTable in
// rules.cpp): every decoder writes its keywords from the rules, so nothing else changes.
#ifndef TOKTXT_DECODE_LISTING_FORM_H_
#define TOKTXT_DECODE_LISTING_FORM_H_

#include <cstddef>
#include <cstdint>

#include "toktxt/convert.h"

namespace toktxt::decode {

// A set of FormBit values; it also indexes the forms' tables, from 0 to kFormCount - 1.
using ListingForm = std::uint8_t;

enum FormBit : ListingForm {
  kGwbasicForm = 1 << 0,  // Options::gwbasic: ELSE without its colon, WHILE without its +
  kLastFormBit = kGwbasicForm,
};

inline constexpr std::size_t kFormCount = std::size_t{kLastFormBit} << 1;

// The form of a listing with `options`.
constexpr ListingForm FormOf(const Options& options) {
  return static_cast<ListingForm>(options.gwbasic ? kGwbasicForm : 0);
}

constexpr bool Has(ListingForm form, FormBit bit) {
  return (form & bit) != 0;
}

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_LISTING_FORM_H_
