// Microsoft Binary Format (MBF) reals, the operands of the constant tokens 0x1D (single) and
// 0x1E/0x1F (double), both ways: bytes to value for the decoder, value to bytes for the
// tokenizer.
//
//   +------+------+------+------+
//   | b1   | b2   | b3   | E    |  single: mantissa bits 1..23 = b3 bits 6..0, b2, b1
//   +------+------+------+------+
//   +------+------+------+------+------+------+------+------+
//   | b1   | b2   | b3   | b4   | b5   | b6   | b7   | E    |  double: bits 1..55 = b7 6..0, b6..b1
//   +------+------+------+------+------+------+------+------+
//
//   sign        bit 7 of the byte before E; a stored constant is never negative, so it is 0 when
//               written and ignored when read
//   E           the exponent byte: the value is 0 when E is 0, otherwise
//               (1 + sum of mantissa bit i × 2^-i) × 2^(E - 129)
//   leading 1   not stored; the binary point stands in front of it where IEEE 754 puts it
//               behind, hence the bias 129 (not 127 or 1023)
#ifndef TOKTXT_FORMAT_MBF_H_
#define TOKTXT_FORMAT_MBF_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace toktxt::format {

inline constexpr int kMbfBias = 129;
inline constexpr int kLargestMbfExponent = 255;
// The significand bits, the leading one included.
inline constexpr int kSinglePrecision = 24;
inline constexpr int kDoublePrecision = 56;

// A significand of `precision` bits (leading bit included) and the MBF exponent byte.
struct MbfValue {
  std::uint64_t significand = 0;
  int exponent = 0;  // 1..255
};

// The operand bytes of an MBF value: the stored bits below the leading one, low byte first,
// then the exponent byte. The sign bit stays 0.
template <std::size_t Size>
std::array<std::uint8_t, Size> MbfBytes(const MbfValue& value, int precision) {
  std::array<std::uint8_t, Size> bytes{};
  const std::uint64_t stored = value.significand - (std::uint64_t{1} << (precision - 1));
  for (std::size_t i = 0; i + 1 < Size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(stored >> (8 * i));
  }
  bytes[Size - 1] = static_cast<std::uint8_t>(value.exponent);
  return bytes;
}

// The values of MBF reals, operand bytes in file order, formed on the bits (defined here, so
// that the constant decoders take them in without a call). The mantissa sum of the double is
// the one a term-by-term addition in binary64 gives (each term rounded in, nearest-even), which
// is not one rounding of the 55-bit fraction.
inline float MbfSingleValue(const std::array<std::uint8_t, 4>& bytes) {
  // Step 1: the 23 stored mantissa bits, bit 1 the most significant, sign bit dropped. They are
  // the fraction field of a binary32 as they stand (both formats keep 23 fraction bits).
  const std::uint32_t fraction = static_cast<std::uint32_t>(bytes[2] & 0x7F) << 16 |
                                 static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[0];
  const std::uint32_t exponent = bytes[3];

  // Step 2: exponent byte 0 is zero, whatever the mantissa holds.
  if (exponent == 0) {
    return 0.0f;
  }

  // Step 3: E from 3 to 255 is the binary32 exponent field E - 129 + 127 = E - 2 (1 to 253), a
  // normal number held exactly.
  if (exponent >= 3) {
    return std::bit_cast<float>((exponent - 2) << 23 | fraction);
  }

  // Step 4: E = 1 or 2 lies below 2^-126. The 24-bit significand (2^23 + fraction) counts units
  // of 2^(E - 152), 2^(3 - E) times smaller than the subnormal unit 2^-149: its 2 or 1 low bits
  // are rounded off, to nearest, ties to even. The units left are the subnormal's bit pattern;
  // a carry to 2^23 units is 2^-126, and that pattern is the smallest normal's.
  const std::uint32_t significand = std::uint32_t{1} << 23 | fraction;
  const std::uint32_t shift = 3 - exponent;
  const std::uint32_t half = std::uint32_t{1} << (shift - 1);
  const std::uint32_t dropped = significand & ((std::uint32_t{1} << shift) - 1);
  std::uint32_t units = significand >> shift;
  if (dropped > half || (dropped == half && (units & 1) != 0)) {
    ++units;
  }
  return std::bit_cast<float>(units);
}

inline double MbfDoubleValue(const std::array<std::uint8_t, 8>& bytes) {
  // Step 1: the 55 stored mantissa bits as one number, bit 1 the most significant (number bit
  // 54), bit 55 the least (number bit 0); the sign bit is dropped. 55 bits fit in 64.
  std::uint64_t mantissa = bytes[6] & 0x7F;
  for (std::size_t j = 6; j-- > 0;) {
    mantissa = mantissa << 8 | bytes[j];
  }
  const std::uint32_t exponent = bytes[7];

  // Step 2: exponent byte 0 is zero, whatever the mantissa holds.
  if (exponent == 0) {
    return 0.0;
  }

  // Step 3: the mantissa sum of the term-by-term addition. Terms 1 to 52 add exactly: they are
  // the 52-bit fraction field. Term 53 is half a unit of bit 52 and rounds to even: it adds one
  // unit when bit 52 is 1. Terms 54 and 55 are below half a unit and add nothing. One added unit
  // may carry out of the 52 bits (the sum reaches 2.0); it then runs into the exponent field,
  // which is what 2.0 = 1.0 × 2^1 needs.
  const std::uint64_t bit52 = mantissa >> 3 & 1;
  const std::uint64_t bit53 = mantissa >> 2 & 1;
  const std::uint64_t fraction = (mantissa >> 3) + (bit52 & bit53);

  // Step 4: times 2^(E - 129), exact: the binary64 exponent field E - 129 + 1023 = E + 894 lies
  // from 895 to 1149, plus a carry from step 3, far inside 1..2046.
  return std::bit_cast<double>(((std::uint64_t{exponent} + 894) << 52) + fraction);
}

}  // namespace toktxt::format

#endif  // TOKTXT_FORMAT_MBF_H_
