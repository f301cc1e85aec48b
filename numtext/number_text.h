// The text forms of numbers in a listing: 16-bit integers, octal and hexadecimal values, and
// single- and double-precision reals with GW-BASIC's digit rules.
//
// Every decimal form but the line number starts with one sign position: a blank for values that
// are not negative, "-" for negative ones. Callers that want the bare digits drop that first
// character.
#ifndef TOKTXT_NUMTEXT_NUMBER_TEXT_H_
#define TOKTXT_NUMTEXT_NUMBER_TEXT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace toktxt {

// The forms written into a caller's buffer: each writes its text at `out` and returns the end
// of it. `out` must have room for kNumberTextRoom bytes; the bytes past the returned end are
// left undefined.
inline constexpr std::size_t kNumberTextRoom = 48;
char* WriteIntegerText(char* out, std::int16_t value);
// A line number, unsigned: its digits alone, without sign position, at most 5 of them.
// Inline: every listing line starts with one.
inline char* WriteLineNumberText(char* out, std::uint16_t value);
char* WriteHexText(char* out, std::uint16_t value);
char* WriteOctalText(char* out, std::uint16_t value);
char* WriteSingleText(char* out, float value);
char* WriteDoubleText(char* out, double value);

// The same forms as strings.
std::string IntegerText(std::int16_t value);     // " 10", "-32768"
std::string PrintedInteger(std::int16_t value);  // IntegerText and one blank
std::string HexText(std::uint16_t value);        // "FFFF", no prefix
std::string OctalText(std::uint16_t value);      // "177777", no prefix
std::string SingleText(float value);             // up to 7 digits, E notation
std::string DoubleText(double value);            // up to 16 digits, D notation

// The first 16 significant decimal digits of a finite non-zero magnitude: the value is about
// 0.digits × 10^exponent, with 10^15 <= digits < 10^16.
struct Digits16 {
  std::uint64_t digits;
  int exponent;
};
Digits16 SixteenDigits(double magnitude);

// Lays out the digits d1..dn (n <= limit, dn not 0) of the value 0.d1..dn × 10^point in fixed
// notation when it fits in `limit` digits on both sides of the point, else in exponent notation
// with `letter` ('E' or 'D'). The result begins with `sign`. `limit` is at most 16.
std::string RealLayout(char sign, std::string_view digits, int point, int limit, char letter);

namespace number_text_internal {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `value`, without leading zeros, as one store of 8 bytes, without
// a branch (a listing's line numbers differ in length from line to line, which a branch would
// guess wrong): all five digits are formed, the ten-thousands digit and two pairs from the
// table, in one 64-bit word with the first digit in its lowest byte, and the leading zeros are
// shifted out of it; their count is that of the zero bytes at the word's low end once the
// digits are less '0', at most four. `out` needs room for 8 bytes.
inline char* WriteDecimalDigits(char* out, std::uint16_t value) {
  const unsigned ten_thousands = value / 10000u;  // 0 to 6
  const unsigned rest = value - ten_thousands * 10000u;
  const unsigned hundreds = rest / 100u;
  const unsigned units = rest - hundreds * 100u;
  std::uint16_t high_pair;
  std::uint16_t low_pair;
  std::memcpy(&high_pair, kDigitPairs + 2 * hundreds, 2);
  std::memcpy(&low_pair, kDigitPairs + 2 * units, 2);
  constexpr std::uint64_t kZeros = 0x3030303030;  // five '0' characters
  std::uint64_t digits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    digits = (std::uint64_t{'0'} + ten_thousands) | std::uint64_t{high_pair} << 8 |
             std::uint64_t{low_pair} << 24;
    const unsigned zeros =
        static_cast<unsigned>(std::countr_zero((digits ^ kZeros) | std::uint64_t{1} << 32) / 8);
    digits >>= 8 * zeros;
    std::memcpy(out, &digits, sizeof digits);
    return out + (5 - zeros);
  } else {
    digits = (std::uint64_t{'0'} + ten_thousands) << 56 | std::uint64_t{high_pair} << 40 |
             std::uint64_t{low_pair} << 24;
    const unsigned zeros = static_cast<unsigned>(
        std::countl_zero((digits ^ kZeros << 24) | std::uint64_t{1} << 31) / 8);
    digits <<= 8 * zeros;
    std::memcpy(out, &digits, sizeof digits);
    return out + (5 - zeros);
  }
}

}  // namespace number_text_internal

inline char* WriteLineNumberText(char* out, std::uint16_t value) {
  return number_text_internal::WriteDecimalDigits(out, value);
}

}  // namespace toktxt

#endif  // TOKTXT_NUMTEXT_NUMBER_TEXT_H_
