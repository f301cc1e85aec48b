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
#include <cstddef>
#include <cstdint>

namespace toktxt {

// The values of MBF reals, operand bytes in file order, formed on the bits. The mantissa sum of
// the double is the one a term-by-term addition in binary64 gives (each term rounded in,
// nearest-even), which is not one rounding of the 55-bit fraction.
float MbfSingleValue(const std::array<std::uint8_t, 4>& bytes);
double MbfDoubleValue(const std::array<std::uint8_t, 8>& bytes);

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

}  // namespace toktxt

#endif  // TOKTXT_FORMAT_MBF_H_
