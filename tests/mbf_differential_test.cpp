// MbfSingleValue and MbfDoubleValue against a second, deliberately literal decoder: the mantissa
// as a text of '0' and '1' characters, summed term by term in plain binary64 arithmetic, then
// scaled by a power of two. Every exponent byte, random mantissa bytes (sign bit included), and
// every mantissa of the two exponent bytes that give subnormal singles.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "format/mbf.h"

namespace {

// Into `bit_string`, the mantissa characters of bytes[last_mantissa_byte] down to bytes[0], each
// byte most significant bit first, the first character (the sign bit) dropped.
void MantissaBits(const std::uint8_t* bytes, int last_mantissa_byte, std::string& bit_string) {
  bit_string.clear();
  for (int j = last_mantissa_byte; j >= 0; --j) {
    int t = bytes[j];
    for (int i = 7; i >= 0; --i) {
      const int power = 1 << i;
      if (t > power - 1) {
        bit_string += '1';
        t -= power;
      } else {
        bit_string += '0';
      }
    }
  }
  bit_string.erase(0, 1);
}

// 1 + sum of d_i × 0.5^i, each partial sum rounded to binary64.
double StepwiseMantissaSum(const std::string& bit_string) {
  double mantissa_sum = 1.0;
  double term = 1.0;
  for (char bit : bit_string) {
    term *= 0.5;
    const double digit = bit == '1' ? 1.0 : 0.0;
    mantissa_sum = digit * term + mantissa_sum;
  }
  return mantissa_sum;
}

// The bit string is kept by the caller so that millions of calls reuse one buffer.
float LiteralSingle(const std::array<std::uint8_t, 4>& bytes, std::string& bit_string) {
  MantissaBits(bytes.data(), 2, bit_string);
  const double mantissa_sum = StepwiseMantissaSum(bit_string);
  const int exponent = bytes[3];
  if (exponent == 0) {
    return 0.0f;
  }
  // Exact in binary64 (24 significant bits, 2^-128 and up); one rounding to binary32.
  return static_cast<float>(std::ldexp(mantissa_sum, exponent - 129));
}

double LiteralDouble(const std::array<std::uint8_t, 8>& bytes, std::string& bit_string) {
  MantissaBits(bytes.data(), 6, bit_string);
  const double mantissa_sum = StepwiseMantissaSum(bit_string);
  const int exponent = bytes[7];
  if (exponent == 0) {
    return 0.0;
  }
  return std::ldexp(mantissa_sum, exponent - 129);
}

constexpr std::uint64_t kSeed = 0x4D42465F44494646;  // fixed: a failure can be replayed
constexpr int kPatternsPerExponent = 8192;

TEST(MbfDifferentialTest, BitStringFormsTheExpectedCharacters) {
  // The literal decoder's own bit string, checked on known bytes: b3 = 0xC1 (sign 1, then
  // 1000001), b2 = 0x02, b1 = 0x80.
  const std::array<std::uint8_t, 4> bytes = {0x80, 0x02, 0xC1, 0x81};
  std::string bit_string = "left over";
  MantissaBits(bytes.data(), 2, bit_string);
  EXPECT_EQ("10000010000001010000000", bit_string);
}

// The literal decoder and the real one give the same binary32 bit pattern for `bytes`.
void ExpectSameSingle(const std::array<std::uint8_t, 4>& bytes, std::string& bit_string) {
  const auto expected = std::bit_cast<std::uint32_t>(LiteralSingle(bytes, bit_string));
  const auto actual = std::bit_cast<std::uint32_t>(toktxt::format::MbfSingleValue(bytes));
  ASSERT_EQ(expected, actual) << std::hex << "bytes " << +bytes[0] << ' ' << +bytes[1] << ' '
                              << +bytes[2] << ' ' << +bytes[3];
}

TEST(MbfDifferentialTest, SingleMatchesStepwiseDecoderForEveryExponentByte) {
  std::mt19937_64 random(kSeed);
  std::size_t compared = 0;
  std::string bit_string;
  for (int exponent = 0; exponent <= 255; ++exponent) {
    for (int n = 0; n < kPatternsPerExponent; ++n) {
      const std::uint64_t r = random();
      const std::array<std::uint8_t, 4> bytes = {
          static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
          static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(exponent)};
      ASSERT_NO_FATAL_FAILURE(ExpectSameSingle(bytes, bit_string));
      ++compared;
    }
  }
  RecordProperty("patterns_compared", std::to_string(compared));
}

TEST(MbfDifferentialTest, SingleMatchesStepwiseDecoderForEverySubnormalMantissa) {
  // Exponent bytes 1 and 2 are the only ones that round; every one of their 2^23 mantissas,
  // with the sign bit alternating.
  std::size_t compared = 0;
  std::string bit_string;
  for (int exponent = 1; exponent <= 2; ++exponent) {
    for (std::uint32_t fraction = 0; fraction < (1u << 23); ++fraction) {
      const std::uint32_t sign = (fraction & 1) << 23;
      const std::uint32_t low_bytes = fraction | sign;
      const std::array<std::uint8_t, 4> bytes = {
          static_cast<std::uint8_t>(low_bytes), static_cast<std::uint8_t>(low_bytes >> 8),
          static_cast<std::uint8_t>(low_bytes >> 16), static_cast<std::uint8_t>(exponent)};
      ASSERT_NO_FATAL_FAILURE(ExpectSameSingle(bytes, bit_string));
      ++compared;
    }
  }
  RecordProperty("patterns_compared", std::to_string(compared));
}

TEST(MbfDifferentialTest, DoubleMatchesStepwiseDecoderForEveryExponentByte) {
  std::mt19937_64 random(kSeed + 1);
  std::size_t compared = 0;
  std::string bit_string;
  for (int exponent = 0; exponent <= 255; ++exponent) {
    for (int n = 0; n < kPatternsPerExponent; ++n) {
      const std::uint64_t r = random();
      std::array<std::uint8_t, 8> bytes;
      for (std::size_t j = 0; j < 7; ++j) {
        bytes[j] = static_cast<std::uint8_t>(r >> (8 * j));
      }
      bytes[7] = static_cast<std::uint8_t>(exponent);
      // One pattern in four gets mantissa bits 1 to 51 all equal, so that the rounding of term
      // 53 also meets a sum that carries through to 2.0.
      if ((r >> 56 & 3) == 0) {
        const std::uint8_t fill = (r >> 58 & 1) != 0 ? 0xFF : 0x00;
        for (std::size_t j = 1; j < 7; ++j) {
          bytes[j] = fill;
        }
        bytes[0] = static_cast<std::uint8_t>((fill & 0xF0) | (bytes[0] & 0x0F));
      }
      const auto expected = std::bit_cast<std::uint64_t>(LiteralDouble(bytes, bit_string));
      const auto actual = std::bit_cast<std::uint64_t>(toktxt::format::MbfDoubleValue(bytes));
      ++compared;
      ASSERT_EQ(expected, actual) << std::hex << "bytes " << +bytes[0] << ' ' << +bytes[1] << ' '
                                  << +bytes[2] << ' ' << +bytes[3] << ' ' << +bytes[4] << ' '
                                  << +bytes[5] << ' ' << +bytes[6] << ' ' << +bytes[7];
    }
  }
  RecordProperty("patterns_compared", std::to_string(compared));
}

// The other way: the bytes MbfBytes makes for a significand and exponent byte read back as that
// value, and carry the significand's bits below the leading one with the sign bit 0. Doubles take
// significands whose last 3 bits are 0, which binary64 holds exactly.
TEST(MbfBytesTest, ReadBackAsTheirValue) {
  std::mt19937_64 random(kSeed);
  for (int exponent = 3; exponent <= toktxt::format::kLargestMbfExponent; ++exponent) {
    for (int i = 0; i < 64; ++i) {
      const std::uint64_t r = random();
      const std::uint64_t single = std::uint64_t{1} << 23 | (r & 0x7FFFFF);
      const auto single_bytes =
          toktxt::format::MbfBytes<4>({single, exponent}, toktxt::format::kSinglePrecision);
      EXPECT_EQ(single_bytes[2] & 0x80, 0);
      EXPECT_EQ(std::ldexp(static_cast<double>(single), exponent - toktxt::format::kMbfBias - 23),
                static_cast<double>(toktxt::format::MbfSingleValue(single_bytes)))
          << std::hex << single << ' ' << exponent;
      const std::uint64_t dbl = std::uint64_t{1} << 55 | (r & 0x7FFFFFFFFFFFF8);
      const auto double_bytes =
          toktxt::format::MbfBytes<8>({dbl, exponent}, toktxt::format::kDoublePrecision);
      EXPECT_EQ(double_bytes[6] & 0x80, 0);
      ASSERT_EQ(std::ldexp(static_cast<double>(dbl), exponent - toktxt::format::kMbfBias - 55),
                toktxt::format::MbfDoubleValue(double_bytes))
          << std::hex << dbl << ' ' << exponent;
    }
  }
}

}  // namespace
