// SixteenDigits against the same procedure carried out in the hardware extended type.
//
// On x86-64 `long double` is the x87 80-bit format: a 64-bit significand with explicit leading
// bit, 15-bit exponent, products rounded to nearest with ties to even. The scaling by the powers
// of ten is done there with ordinary long double multiplications, and must give the same 16
// digits and exponent as the integer arithmetic of SixteenDigits for every value: a product
// rounded the wrong way in either one moves the last digit of some values. Elsewhere the tests
// are skipped.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numtext/number_text.h"
#include "numtext/powers_of_ten.h"

namespace {

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
constexpr bool kExtendedLongDouble = true;
#else
constexpr bool kExtendedLongDouble = false;
#endif

#define SKIP_WITHOUT_EXTENDED_LONG_DOUBLE()                                                 \
  if (!kExtendedLongDouble) {                                                               \
    GTEST_SKIP() << "long double is not the x87 extended format with a 64-bit significand"; \
  }

// The powers of ten of the scaling, written as decimal literals: the compiler rounds each to
// the nearest long double, the same rule as the entries of the integer table.
constexpr int kExponents[toktxt::kPowerOfTenCount] = {1,  2,  3,  4,  5,  6,   7,   8,   16, 24,
                                                      32, 40, 48, 56, 64, 128, 192, 256, 320};
const long double kPowers[toktxt::kPowerOfTenCount] = {
    1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,   1e7L,   1e8L,   1e16L, 1e24L,
    1e32L, 1e40L, 1e48L, 1e56L, 1e64L, 1e128L, 1e192L, 1e256L, 1e320L};
const long double kReciprocals[toktxt::kPowerOfTenCount] = {
    1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,   1e-7L,   1e-8L,   1e-16L, 1e-24L,
    1e-32L, 1e-40L, 1e-48L, 1e-56L, 1e-64L, 1e-128L, 1e-192L, 1e-256L, 1e-320L};

// The factor 10^n or 10^-n of the lists above; n is one of kExponents.
long double Factor(int n, bool reciprocal) {
  for (int row = 0; row < toktxt::kPowerOfTenCount; ++row) {
    if (kExponents[row] == n) {
      return reciprocal ? kReciprocals[row] : kPowers[row];
    }
  }
  ADD_FAILURE() << "no factor 10^" << n;
  return 1;
}

// The 64-bit integer significand of a positive long double and the exponent that goes with
// it: value = significand × 2^exponent.
std::uint64_t IntegerSignificand(long double value, int& exponent) {
  int binary_exponent = 0;
  const long double fraction = std::frexp(value, &binary_exponent);  // in [1/2, 1)
  exponent = binary_exponent - 64;
  return static_cast<std::uint64_t>(std::ldexp(fraction, 64));
}

toktxt::Digits16 ExtendedSixteenDigits(double magnitude) {
  // Step 1: the extended type holds every binary64 value exactly, subnormals normalised.
  const long double a = magnitude;
  int exponent = 0;
  const std::uint64_t m = IntegerSignificand(a, exponent);
  const long long biased = exponent + 16383 + 63;
  const long long top_bits = static_cast<long long>(m >> 56);

  // Step 2: the estimate, with the floor taken in floating point.
  const long long fixed_point = 19728 * biased + 77 * (biased / 256) + 154 * top_bits - 323162868;
  int k = static_cast<int>(std::floor(static_cast<double>(fixed_point) / 65536.0));

  // Step 3: at most three rounded products.
  long double y = a;
  const int n = std::abs(k);
  const int factors[3] = {n % 8, 8 * (n / 8 % 8), 64 * (n / 64)};
  for (const int factor : factors) {
    if (factor != 0) {
      y *= Factor(factor, k > 0);
    }
  }

  // Step 4: the bound U = (2^64 - 922) × 2^-64, exact in the extended type.
  const long double bound = std::ldexp(static_cast<long double>(0xFFFFFFFFFFFFFC66ULL), -64);
  if (y >= bound) {
    ++k;
    y *= 1e-1L;
  }

  // Step 5: y + A and its product with 10^16 over the common denominator 2^-68: y lies in
  // [1/16, 1), so its significand's last bit is worth 2^-68 or more; the sum stays below
  // 2^68 and its product with 10^16 < 2^54 below 2^122.
  int y_exponent = 0;
  const std::uint64_t significand = IntegerSignificand(y, y_exponent);
  EXPECT_GE(y_exponent, -68) << magnitude;
  EXPECT_LE(y_exponent, -64) << magnitude;
  const unsigned __int128 sum = (static_cast<unsigned __int128>(significand) << (y_exponent + 68)) +
                                (static_cast<unsigned __int128>(922) << 4);
  const unsigned __int128 scaled = sum * 10000000000000000ULL;
  return {static_cast<std::uint64_t>(scaled >> 68), k};
}

// Compares both ways for each value; stops reporting after a few mismatches.
class CrossCheck {
 public:
  void Compare(double magnitude) {
    if (!(magnitude > 0) || !std::isfinite(magnitude)) {
      return;
    }
    ++compared_;
    const toktxt::Digits16 expected = ExtendedSixteenDigits(magnitude);
    const toktxt::Digits16 actual = toktxt::SixteenDigits(magnitude);
    if (expected.digits != actual.digits || expected.exponent != actual.exponent) {
      if (++mismatches_ <= 10) {
        char text[128];
        std::snprintf(text, sizeof text, "%a (%.17g): extended %llu E%d, integer %llu E%d",
                      magnitude, magnitude, static_cast<unsigned long long>(expected.digits),
                      expected.exponent, static_cast<unsigned long long>(actual.digits),
                      actual.exponent);
        ADD_FAILURE() << text;
      }
    }
  }
  void CompareSingle(float magnitude) { Compare(static_cast<double>(magnitude)); }
  // Each value and its `count` neighbours on both sides.
  void CompareNeighbours(double value, int count) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int step = -count; step <= count; ++step) {
      Compare(std::bit_cast<double>(bits + static_cast<std::uint64_t>(step)));
    }
  }
  void CompareSingleNeighbours(float value, int count) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int step = -count; step <= count; ++step) {
      CompareSingle(std::bit_cast<float>(bits + static_cast<std::uint32_t>(step)));
    }
  }

  int compared() const { return compared_; }
  int mismatches() const { return mismatches_; }

 private:
  int compared_ = 0;
  int mismatches_ = 0;
};

// The decimal literals are the entries of the integer table, whose values the big-integer
// derivation in number_text_test checks.
TEST(CrossCheck, LiteralsEqualTheTable) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  for (int row = 0; row < toktxt::kPowerOfTenCount; ++row) {
    ASSERT_EQ(kExponents[row], toktxt::kPowerOfTenExponents[row]);
    const toktxt::ExtendedValue power = toktxt::kPowersOfTen[row];
    const toktxt::ExtendedValue reciprocal = toktxt::kReciprocalPowersOfTen[row];
    EXPECT_EQ(kPowers[row], std::ldexp(static_cast<long double>(power.significand), power.exponent))
        << "10^" << kExponents[row];
    EXPECT_EQ(kReciprocals[row],
              std::ldexp(static_cast<long double>(reciprocal.significand), reciprocal.exponent))
        << "10^-" << kExponents[row];
  }
}

// The extended-type procedure on its own gives the known digits of reference values.
TEST(CrossCheck, ExtendedProcedureGivesKnownDigits) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  struct Row {
    double magnitude;
    std::uint64_t digits;
    int exponent;
  };
  const Row rows[] = {
      {1.0, 1000000000000000, 1},
      {0.1f, 1000000014901161, 0},
      {123.456f, 1234560012817383, 3},
      {0.00000001f, 9999999939225290, -8},
      {0x1p-149, 1401298464324817, -44},
      {0x1.fffffep126, 1701411733192644, 39},
      {0.10001373291015625, 1000137329101562, 0},
  };
  for (const Row& row : rows) {
    const toktxt::Digits16 sixteen = ExtendedSixteenDigits(row.magnitude);
    EXPECT_EQ(row.digits, sixteen.digits) << row.magnitude;
    EXPECT_EQ(row.exponent, sixteen.exponent) << row.magnitude;
  }
}

TEST(CrossCheck, RandomBitPatterns) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  std::mt19937_64 random(64);
  CrossCheck check;
  for (int i = 0; i < 2000000; ++i) {
    check.Compare(std::bit_cast<double>(random() >> 1));  // sign bit clear
  }
  for (int i = 0; i < 1000000; ++i) {
    check.CompareSingle(std::bit_cast<float>(static_cast<std::uint32_t>(random()) >> 1));
  }
  EXPECT_GT(check.compared(), 2900000);
  EXPECT_EQ(0, check.mismatches()) << "of " << check.compared();
}

// Values near powers of ten scale to values near 0.1 and 1, where step 4 decides and where
// the bound U lies: the binary64 and binary32 values nearest to every power of ten in range,
// with 64 neighbours on each side.
TEST(CrossCheck, PowersOfTenAndNeighbours) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  CrossCheck check;
  for (int k = -323; k <= 308; ++k) {
    const std::string text = "1e" + std::to_string(k);
    check.CompareNeighbours(std::strtod(text.c_str(), nullptr), 64);
    if (k >= -45 && k <= 38) {
      check.CompareSingleNeighbours(std::strtof(text.c_str(), nullptr), 64);
    }
  }
  // Values whose scaled value falls just below and just above U: U × 10^k, rounded to binary64,
  // and their neighbours.
  const long double bound = std::ldexp(static_cast<long double>(0xFFFFFFFFFFFFFC66ULL), -64);
  for (int k = -300; k <= 300; ++k) {
    const long double power = std::pow(10.0L, k);
    check.CompareNeighbours(static_cast<double>(bound * power), 16);
  }
  EXPECT_EQ(0, check.mismatches()) << "of " << check.compared();
}

TEST(CrossCheck, SubnormalAndLargestValues) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  std::mt19937_64 random(32);
  CrossCheck check;
  // Subnormals of every length of significand, then random ones.
  for (int bit = 0; bit < 52; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    check.Compare(std::bit_cast<double>(power));
    check.Compare(std::bit_cast<double>(power | (power - 1)));
  }
  for (int bit = 0; bit < 23; ++bit) {
    const std::uint32_t power = std::uint32_t{1} << bit;
    check.CompareSingle(std::bit_cast<float>(power));
    check.CompareSingle(std::bit_cast<float>(power | (power - 1)));
  }
  for (int i = 0; i < 200000; ++i) {
    check.Compare(std::bit_cast<double>(random() >> (12 + random() % 52)));
    check.CompareSingle(
        std::bit_cast<float>(static_cast<std::uint32_t>(random()) >> (9 + random() % 23)));
  }
  // The smallest normals and the largest values, with their neighbours below.
  check.CompareNeighbours(DBL_MIN, 10000);
  check.CompareSingleNeighbours(FLT_MIN, 10000);
  const auto largest_double = std::bit_cast<std::uint64_t>(DBL_MAX);
  const auto largest_single = std::bit_cast<std::uint32_t>(FLT_MAX);
  for (std::uint64_t step = 0; step < 20000; ++step) {
    check.Compare(std::bit_cast<double>(largest_double - step));
    check.CompareSingle(std::bit_cast<float>(largest_single - static_cast<std::uint32_t>(step)));
  }
  EXPECT_EQ(0, check.mismatches()) << "of " << check.compared();
}

}  // namespace
