#include "numtext/number_text.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "numtext/powers_of_ten.h"

namespace toktxt {
namespace {

// The longest text any form writes is DoubleText's 23 characters (sign, 16 digits, point,
// letter, exponent sign, three exponent digits); 32 leaves room without a length check.
constexpr int kTextBufferSize = 32;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

// Writes the layout of RealLayout into `out` and returns the end of the text. `out` has room
// for count + 24 characters, plus the zeros that fixed notation puts between the point and the
// digits or after the digits.
char* WriteRealLayout(char* out, char sign, const char* digits, int count, int point, int limit,
                      char letter) {
  *out++ = sign;
  if (FitsFixedNotation(count, point, limit)) {
    if (point <= 0) {
      *out++ = '.';
      std::memset(out, '0', static_cast<std::size_t>(-point));
      out += -point;
      std::memcpy(out, digits, static_cast<std::size_t>(count));
      return out + count;
    }
    if (point < count) {
      std::memcpy(out, digits, static_cast<std::size_t>(point));
      out += point;
      *out++ = '.';
      std::memcpy(out, digits + point, static_cast<std::size_t>(count - point));
      return out + (count - point);
    }
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    out += count;
    std::memset(out, '0', static_cast<std::size_t>(point - count));
    return out + (point - count);
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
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

std::string IntegerText(std::int16_t value) {
  char buffer[kTextBufferSize];
  char* const end = buffer + kTextBufferSize;
  char* begin = end;
  // In an int because the magnitude of -32768 does not fit in 16 bits.
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  do {
    *--begin = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--begin = value < 0 ? '-' : ' ';
  return std::string(begin, end);
}

std::string PrintedInteger(std::int16_t value) {
  std::string text = IntegerText(value);
  text.push_back(' ');
  return text;
}

std::string HexText(std::uint16_t value) {
  char buffer[kTextBufferSize];
  char* const end = buffer + kTextBufferSize;
  char* begin = end;
  unsigned rest = value;
  do {
    *--begin = kHexDigits[rest & 0xF];
    rest >>= 4;
  } while (rest != 0);
  return std::string(begin, end);
}

std::string OctalText(std::uint16_t value) {
  char buffer[kTextBufferSize];
  char* const end = buffer + kTextBufferSize;
  char* begin = end;
  unsigned rest = value;
  do {
    *--begin = static_cast<char>('0' + (rest & 7));
    rest >>= 3;
  } while (rest != 0);
  return std::string(begin, end);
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
  const int count = static_cast<int>(digits.size());
  std::size_t zeros = 0;
  if (FitsFixedNotation(count, point, limit)) {
    zeros = static_cast<std::size_t>(point <= 0 ? -static_cast<long long>(point)
                                                : (point > count ? point - count : 0));
  }
  std::string text(digits.size() + 24 + zeros, '\0');
  char* const end = WriteRealLayout(text.data(), sign, digits.data(), count, point, limit, letter);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

std::string SingleText(float value) {
  // Step 1: zero of either sign.
  if (value == 0) {
    return " 0";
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
  char digits[8];
  WriteEightDigits(digits, seven);  // digits[0] is the leading zero of an 8-digit field
  const int count = SignificantLength(digits + 1, 7);
  char buffer[kTextBufferSize];
  char* const end = WriteRealLayout(buffer, sign, digits + 1, count, sixteen.exponent, 7, 'E');
  return std::string(buffer, end);
}

std::string DoubleText(double value) {
  // Step 1: zero of either sign.
  if (value == 0) {
    return " 0";
  }
  // Step 2: the sign character.
  const char sign = std::signbit(value) ? '-' : ' ';
  // Step 3: sixteen digits of the magnitude; all of them are kept.
  const Digits16 sixteen = SixteenDigits(value);
  char digits[16];
  WriteEightDigits(digits, static_cast<std::uint32_t>(sixteen.digits / 100000000));
  WriteEightDigits(digits + 8, static_cast<std::uint32_t>(sixteen.digits % 100000000));
  // Steps 5 and 6: drop trailing zeros and lay the digits out.
  const int count = SignificantLength(digits, 16);
  char buffer[kTextBufferSize];
  char* const end = WriteRealLayout(buffer, sign, digits, count, sixteen.exponent, 16, 'D');
  return std::string(buffer, end);
}

}  // namespace toktxt
