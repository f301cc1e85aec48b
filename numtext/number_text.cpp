#include "numtext/number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "numtext/powers_of_ten.h"

namespace toktxt {
namespace {

// The longest text any form writes is DoubleText's 23 characters (sign, 16 digits, point,
// letter, exponent sign, three exponent digits); the layout's copies of fixed size write up to
// 17 bytes further.
static_assert(kNumberTextRoom >= 23 + 17);

using number_text_internal::kDigitPairs;
using number_text_internal::WriteDecimalDigits;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// 922 × 2^-64: the addend of the rounding step and the distance of the bound U below 1.
constexpr std::uint64_t kRoundingAddend = 922;

// The product a × b rounded to 64 significant bits, to nearest, ties to even.
ExtendedValue Multiply(ExtendedValue a, ExtendedValue b) {
  // Both significands lie in [2^63, 2^64), so the exact product lies in [2^126, 2^128): it fits
  // in 128 bits, and its top bit is bit 127 or bit 126. A product below 2^127 is moved up one
  // bit, so that the high half holds the 64 significant bits and the low half the rest.
  const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
  std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  std::uint64_t low = static_cast<std::uint64_t>(product);
  const int shift = static_cast<int>(~high >> 63);  // 1 when bit 127 is clear
  high = (high << shift) | ((low >> 63) & static_cast<std::uint64_t>(shift));
  low <<= shift;
  int exponent = a.exponent + b.exponent + 64 - shift;
  // Round up when the rest is above one half, or exactly one half and the kept bits are odd.
  const std::uint64_t round_up = (low >> 63) & (static_cast<std::uint64_t>((low << 1) != 0) | high);
  high += round_up;
  if (high == 0) {  // 2^64 - 1 rounded up to 2^64
    high = std::uint64_t{1} << 63;
    ++exponent;
  }
  return {high, exponent};
}

// Writes the eight decimal digits of a value below 10^8, leading zeros included.
void WriteEightDigits(char* out, std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// The digit count once trailing zeros are dropped; the first digit always stays.
int SignificantLength(const char* digits, int count) {
  while (count > 1 && digits[count - 1] == '0') {
    --count;
  }
  return count;
}

bool FitsFixedNotation(int count, int point, int limit) {
  // In 64 bits because the difference of two arbitrary ints can overflow an int.
  return point <= limit && static_cast<long long>(count) - point <= limit;
}

// Writes the layout of RealLayout into `out` and returns the end of the text. `digits` holds
// kDigitRoom readable bytes, the `count` digits first; `out` has room for kNumberTextRoom bytes;
// `limit` is at most 16. The digits and the zeros are moved by copies of fixed size, which may
// write past the end of the text but stay inside the room.
constexpr std::size_t kDigitRoom = 32;
char* WriteRealLayout(char* out, char sign, const char* digits, int count, int point, int limit,
                      char letter) {
  *out++ = sign;
  if (FitsFixedNotation(count, point, limit)) {
    if (point <= 0) {
      // The point, -point < 16 zeros, the digits: at most 2 + 15 + 16 bytes written.
      *out++ = '.';
      std::memset(out, '0', 16);
      std::memcpy(out - point, digits, 16);
      return out - point + count;
    }
    // The digits; the point and the digits behind it, or the zeros up to the point.
    std::memcpy(out, digits, 16);
    if (point < count) {
      out[point] = '.';
      std::memcpy(out + point + 1, digits + point, 16);
      return out + count + 1;
    }
    std::memset(out + count, '0', 16);
    return out + point;
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, 16);
    out += count - 1;
  }
  *out++ = letter;
  // In 64 bits because point - 1 overflows an int for the smallest point.
  const long long exponent = static_cast<long long>(point) - 1;
  *out++ = exponent < 0 ? '-' : '+';
  unsigned long long magnitude =
      static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent);
  if (magnitude < 100) {
    std::memcpy(out, kDigitPairs + 2 * magnitude, 2);
    return out + 2;
  }
  char reversed[20];
  int length = 0;
  while (magnitude != 0) {
    reversed[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  while (length > 0) {
    *out++ = reversed[--length];
  }
  return out;
}

}  // namespace

char* WriteIntegerText(char* out, std::int16_t value) {
  *out++ = value < 0 ? '-' : ' ';
  // The magnitude is taken in an int: that of -32768 does not fit in a std::int16_t.
  return WriteDecimalDigits(
      out, static_cast<std::uint16_t>(value < 0 ? -static_cast<int>(value) : value));
}

char* WriteHexText(char* out, std::uint16_t value) {
  const int count = value < 0x10 ? 1 : value < 0x100 ? 2 : value < 0x1000 ? 3 : 4;
  for (int i = count; i-- > 0;) {
    out[i] = kHexDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return out + count;
}

char* WriteOctalText(char* out, std::uint16_t value) {
  const int count = std::max(1, (std::bit_width(value) + 2) / 3);
  for (int i = count; i-- > 0;) {
    out[i] = static_cast<char>('0' + (value & 7));
    value = static_cast<std::uint16_t>(value >> 3);
  }
  return out + count;
}

std::string IntegerText(std::int16_t value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, WriteIntegerText(buffer, value));
}

std::string PrintedInteger(std::int16_t value) {
  char buffer[kNumberTextRoom];
  char* const end = WriteIntegerText(buffer, value);
  *end = ' ';
  return std::string(buffer, end + 1);
}

std::string HexText(std::uint16_t value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, WriteHexText(buffer, value));
}

std::string OctalText(std::uint16_t value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, WriteOctalText(buffer, value));
}

Digits16 SixteenDigits(double magnitude) {
  // Step 1: hold the magnitude exactly as m × 2^(E - 16383 - 63) with 2^63 <= m < 2^64. A
  // binary64 value has 53 significand bits (52 stored), so a normal value's m is its
  // significand moved up 11 bits; a subnormal one is moved up until its top bit is set.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude) & ~(std::uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  ExtendedValue y;
  if (biased != 0) {
    y = {(fraction | (std::uint64_t{1} << 52)) << 11, biased - 1075 - 11};
  } else if (fraction != 0) {
    const int shift = std::countl_zero(fraction);
    y = {fraction << shift, -1074 - shift};
  } else {
    return {0, 0};  // zero has no significant digits
  }
  const int extended_exponent = y.exponent + 16383 + 63;  // E
  const int top_bits = static_cast<int>(y.significand >> 56);

  // Step 2: k = floor(S / 65536). E runs from 15309 (2^-1074) to 17406 (just below 2^1024) for
  // binary64 values, so |S| < 2^25 fits in an int; the arithmetic shift rounds towards minus
  // infinity also for negative S.
  const int estimate =
      19728 * extended_exponent + 77 * (extended_exponent >> 8) + 154 * top_bits - 323162868;
  int k = estimate >> 16;

  // Step 3: y = a × 10^-k, by the factors for n mod 8, 8 × (n / 8 mod 8) and 64 × (n / 64).
  if (k != 0) {
    const ExtendedValue* const table = k > 0 ? kReciprocalPowersOfTen : kPowersOfTen;
    const int n = k > 0 ? k : -k;
    if (n % 8 != 0) {
      y = Multiply(y, table[n % 8 - 1]);
    }
    if (n / 8 % 8 != 0) {
      y = Multiply(y, table[6 + n / 8 % 8]);
    }
    if (n / 64 != 0) {
      y = Multiply(y, table[13 + n / 64]);
    }
  }

  // Step 4: scale once more when y >= U = (2^64 - 922) × 2^-64. With the significand's top bit
  // set, y >= 1 exactly when the exponent is -63 or more, and y < 1/2 when it is -65 or less.
  if (y.exponent > -64 || (y.exponent == -64 && y.significand >= ~std::uint64_t{0} - 921)) {
    ++k;
    y = Multiply(y, kReciprocalPowersOfTen[0]);
  }

  // Step 5: D = floor((y + A) × 10^16), exactly, in fixed point with 72 fraction bits. The
  // estimate keeps y in [1/16, 1), exponents -67 to -64; 72 bits hold every y down to 2^-8
  // exactly. y + A < 1 fits in 72 bits, and its product with 10^16 < 2^54 in 126 bits.
  const unsigned __int128 sum =
      (static_cast<unsigned __int128>(y.significand) << (y.exponent + 72)) + (kRoundingAddend << 8);
  const std::uint64_t digits = static_cast<std::uint64_t>((sum * 10000000000000000ULL) >> 72);
  return {digits, k};
}

std::string RealLayout(char sign, std::string_view digits, int point, int limit, char letter) {
  char padded[kDigitRoom] = {};
  std::memcpy(padded, digits.data(), std::min(digits.size(), sizeof padded));
  char text[kNumberTextRoom];
  char* const end =
      WriteRealLayout(text, sign, padded, static_cast<int>(digits.size()), point, limit, letter);
  return std::string(text, end);
}

char* WriteSingleText(char* out, float value) {
  // Step 1: zero of either sign.
  if (value == 0) {
    std::memcpy(out, " 0", 2);
    return out + 2;
  }
  // Step 2: the sign character.
  const char sign = std::signbit(value) ? '-' : ' ';
  // Step 3: sixteen digits of the magnitude, widened to binary64 (exact).
  Digits16 sixteen = SixteenDigits(static_cast<double>(value));
  // Step 4: round d1..d7 half up by d8 alone; a carry out of 9999999 leaves the digit 1.
  std::uint32_t seven = static_cast<std::uint32_t>(sixteen.digits / 1000000000);
  if (sixteen.digits / 100000000 % 10 >= 5) {
    ++seven;
    if (seven == 10000000) {
      seven = 1000000;
      ++sixteen.exponent;
    }
  }
  // Steps 5 and 6: drop trailing zeros and lay the digits out.
  char digits[1 + kDigitRoom];
  std::memset(digits, '0', sizeof digits);
  WriteEightDigits(digits, seven);  // digits[0] is the leading zero of an 8-digit field
  const int count = SignificantLength(digits + 1, 7);
  return WriteRealLayout(out, sign, digits + 1, count, sixteen.exponent, 7, 'E');
}

char* WriteDoubleText(char* out, double value) {
  // Step 1: zero of either sign.
  if (value == 0) {
    std::memcpy(out, " 0", 2);
    return out + 2;
  }
  // Step 2: the sign character.
  const char sign = std::signbit(value) ? '-' : ' ';
  // Step 3: sixteen digits of the magnitude.
  const Digits16 sixteen = SixteenDigits(value);
  // Step 4: no rounding: all sixteen digits are kept.
  char digits[kDigitRoom];
  std::memset(digits + 16, '0', kDigitRoom - 16);
  WriteEightDigits(digits, static_cast<std::uint32_t>(sixteen.digits / 100000000));
  WriteEightDigits(digits + 8, static_cast<std::uint32_t>(sixteen.digits % 100000000));
  // Steps 5 and 6: drop trailing zeros and lay the digits out.
  const int count = SignificantLength(digits, 16);
  return WriteRealLayout(out, sign, digits, count, sixteen.exponent, 16, 'D');
}

std::string SingleText(float value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, WriteSingleText(buffer, value));
}

std::string DoubleText(double value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, WriteDoubleText(buffer, value));
}

}  // namespace toktxt
