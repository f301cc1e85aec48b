// Number texts of a program line turned into constant tokens: the text forms of the constants
// that the listing writes, read back as GW-BASIC reads typed numbers.
#ifndef TOKTXT_TOKENIZE_NUMBERS_H_
#define TOKTXT_TOKENIZE_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace toktxt::tokenize {

// What reading a number text gave.
enum class NumberResult {
  kStored,    // the constant's bytes were appended
  kOverflow,  // the value lies beyond the largest value of its type
};

// Reads the number that starts at `text[0]` (a digit, or "." and a digit):
//
//   digits [. [digits]] [E|D [+|-] digits] [! | # | %]
//
// The letter is an exponent only when a digit follows it (after its sign); either case is
// read. Appends the constant's token and operand bytes to `out` and sets `length` to the
// characters read, the type mark included.
NumberResult StoreNumber(std::string_view text, std::vector<std::uint8_t>& out,
                         std::size_t& length);

// A line number constant (0E lo hi) for `value`, or for a number of more than 65535 nothing:
// returns false.
bool StoreLineNumber(std::string_view digits, std::vector<std::uint8_t>& out);

}  // namespace toktxt::tokenize

#endif  // TOKTXT_TOKENIZE_NUMBERS_H_
