// The number text forms: the integer, octal and hexadecimal forms, the sixteen digits and their
// rounding, the single- and double-precision texts and their layouts, and the 38 powers of ten
// derived again with exact integer arithmetic.
#include "numtext/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "numtext/powers_of_ten.h"

namespace {

using toktxt::DoubleText;
using toktxt::ExtendedValue;
using toktxt::HexText;
using toktxt::IntegerText;
using toktxt::OctalText;
using toktxt::PrintedInteger;
using toktxt::RealLayout;
using toktxt::SingleText;
using toktxt::SixteenDigits;

// The sign character, then the decimal digits of the magnitude as the standard library writes
// them.
template <typename Integer>
std::string Signed(char sign, Integer magnitude) {
  std::string text(1, sign);
  text.append(std::to_string(magnitude));
  return text;
}

// ---------------------------------------------------------------------------------------------
// Integer, octal and hexadecimal forms

TEST(IntegerForms, ReferenceValues) {
  EXPECT_EQ(" 0", IntegerText(0));
  EXPECT_EQ(" 32767", IntegerText(32767));
  EXPECT_EQ("-32768", IntegerText(-32768));
  EXPECT_EQ(" 5 ", PrintedInteger(5));
  EXPECT_EQ("-7 ", PrintedInteger(-7));
  EXPECT_EQ("-32768 ", PrintedInteger(-32768));

  struct Row {
    std::uint16_t value;
    const char* hex;
    const char* octal;
  };
  const Row rows[] = {
      {0, "0", "0"},           {10, "A", "12"},           {255, "FF", "377"},
      {4096, "1000", "10000"}, {65535, "FFFF", "177777"}, {0xABCD, "ABCD", "125715"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.hex, HexText(row.value)) << row.value;
    EXPECT_EQ(row.octal, OctalText(row.value)) << row.value;
  }
}

// Every 16-bit argument against the standard library's conversions.
TEST(IntegerForms, EveryValueMatchesStandardConversion) {
  for (int value = -32768; value <= 32767; ++value) {
    const std::string expected = Signed(value < 0 ? '-' : ' ', value < 0 ? -value : value);
    ASSERT_EQ(expected, IntegerText(static_cast<std::int16_t>(value)));
    ASSERT_EQ(expected + " ", PrintedInteger(static_cast<std::int16_t>(value)));
  }
  for (unsigned value = 0; value <= 65535; ++value) {
    char hex[8];
    char octal[8];
    char* const hex_end = std::to_chars(hex, hex + 8, value, 16).ptr;
    char* const octal_end = std::to_chars(octal, octal + 8, value, 8).ptr;
    for (char* c = hex; c != hex_end; ++c) {
      if (*c >= 'a') {
        *c = static_cast<char>(*c - 'a' + 'A');
      }
    }
    ASSERT_EQ(std::string(hex, hex_end), HexText(static_cast<std::uint16_t>(value)));
    ASSERT_EQ(std::string(octal, octal_end), OctalText(static_cast<std::uint16_t>(value)));
  }
}

// ---------------------------------------------------------------------------------------------
// SingleText and DoubleText: reference values, the 16 digits and exponent included for singles

struct SingleRow {
  float argument;
  std::uint64_t digits;
  int exponent;
  const char* text;
};

TEST(SingleText, ReferenceValues) {
  const SingleRow rows[] = {
      {1.0f, 1000000000000000, 1, " 1"},
      {-1.0f, 1000000000000000, 1, "-1"},
      {0.5f, 5000000000000000, 0, " .5"},
      {-0.5f, 5000000000000000, 0, "-.5"},
      {0.05f, 5000000074505806, -1, " .05"},
      {0.1f, 1000000014901161, 0, " .1"},
      {12.5f, 1250000000000000, 2, " 12.5"},
      {100.0f, 1000000000000000, 3, " 100"},
      {123.456f, 1234560012817383, 3, " 123.456"},
      {2.0f / 3.0f, 6666666865348816, 0, " .6666667"},
      {3.1415927f, 3141592741012573, 1, " 3.141593"},
      {1234567.0f, 1234567000000000, 7, " 1234567"},
      {9999999.0f, 9999999000000000, 7, " 9999999"},
      {10000000.0f, 1000000000000000, 8, " 1E+07"},
      {12345678.0f, 1234567800000000, 8, " 1.234568E+07"},
      {12345675.0f, 1234567500000000, 8, " 1.234568E+07"},  // a tie at the 8th digit
      {16777216.0f, 1677721600000000, 8, " 1.677722E+07"},
      {0.0000001f, 1000000011686097, -6, " .0000001"},
      {0.00000012f, 1199999957179898, -6, " 1.2E-07"},
      {-0.00000015f, 1500000053056283, -6, "-1.5E-07"},
      {0.00000001f, 9999999939225290, -8, " 1E-08"},  // the carry runs through all 7 digits
      {0.0001234f, 1233999937539920, -3, " .0001234"},
      {0.00012345f, 1234499941347167, -3, " 1.2345E-04"},
      {0x1p-11f, 4882812500000000, -3, " 4.882813E-04"},  // a tie at the 8th digit
      {0.99999997f, 9999999403953552, 0, " .9999999"},
      {0x1.fffffep126f, 1701411733192644, 39, " 1.701412E+38"},  // (1 - 2^-24) × 2^127
      {0x1.fffffep127f, 3402823466385289, 39, " 3.402823E+38"},  // the largest binary32
      {0x1p-129f, 1469367938527859, -38, " 1.469368E-39"},       // subnormal
      {1e-38f, 9999999350456404, -38, " 9.999999E-39"},          // subnormal
      {0x1p-149f, 1401298464324817, -44, " 1.401298E-45"},       // the smallest subnormal
      {-0x1p-149f, 1401298464324817, -44, "-1.401298E-45"},      // 13 characters, the longest
  };
  for (const SingleRow& row : rows) {
    const toktxt::Digits16 sixteen = SixteenDigits(std::fabs(static_cast<double>(row.argument)));
    EXPECT_EQ(row.digits, sixteen.digits) << row.text;
    EXPECT_EQ(row.exponent, sixteen.exponent) << row.text;
    EXPECT_EQ(row.text, SingleText(row.argument));
  }
  EXPECT_EQ(" 0", SingleText(0.0f));
  EXPECT_EQ(" 0", SingleText(-0.0f));
}

TEST(DoubleText, ReferenceValues) {
  struct Row {
    double argument;
    const char* text;
  };
  const Row rows[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {-1.0, "-1"},
      {0.1, " .1"},
      {-0.0625, "-.0625"},
      {65535.0, " 65535"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {3.141592653589793, " 3.141592653589793"},
      {1000000000000000.0, " 1000000000000000"},
      {10000000000000000.0, " 1D+16"},
      {0.0000000000000001, " .0000000000000001"},
      {0.00000000000000015, " 1.5D-16"},
      {123456789012345678.0, " 1.234567890123457D+17"},
      {1.0000000000000002, " 1"},
      {0.9999999999999999, " .9999999999999999"},
      {0.10001373291015625, " .1000137329101562"},  // a tie at the 17th digit
      {0x1p-129, " 1.469367938527859D-39"},
      {1e-100, " 1D-100"},
      {1e300, " 1D+300"},
      {0x1.fffffffffffffp1023, " 1.797693134862316D+308"},  // the largest binary64
      // The smallest subnormal: 23 characters, the longest text.
      {-0x1p-1074, "-4.940656458412465D-324"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text, DoubleText(row.argument));
  }
}

// The rounding addend is 0.4998172 of a unit in the 16th digit: an exact half and anything up
// to 0.0001828 above it round down. The cases are exact binary64 values whose digits beyond
// the 16th are known exactly. For the halves the scaling (one rounded entry, one rounded
// product) moves the scaled value by less than 0.00014 of a unit, too little to carry them
// across the 0.00018 from the half to the addend.
TEST(DoubleText, RoundingAtTheSixteenthDigit) {
  struct Row {
    double argument;
    const char* text;
  };
  const Row rows[] = {
      {1234567890123457.5, " 1234567890123457"},    // an exact half, odd 16th digit
      {1234567890123456.5, " 1234567890123456"},    // an exact half, even 16th digit
      {1234567890123457.25, " 1234567890123457"},   // below a half
      {1234567890123457.75, " 1234567890123458"},   // above a half
      {-1234567890123457.75, "-1234567890123458"},  // the sign does not change the rounding
      {999999999999999.875, " 999999999999999.9"},  // .75 beyond the 16th digit
      {1e24, " 1D+24"},                             // 9.99999999999999983E+23: a carry
      {1e-28, " 1D-28"},                            // 9.99999999999999971E-29: a carry
      {999999999999999.5, " 999999999999999.5"},    // 16 digits: no rounding
      {0x1p-24, " 5.960464477539062D-08"},          // 5.9604644775390625E-08, a half
      {0x1p-27, " 7.450580596923828D-09"},          // 7.450580596923828125E-09, below
      {0x1p-20, " 9.5367431640625D-07"},            // 14 digits, exact
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text, DoubleText(row.argument)) << row.text;
  }
}

// ---------------------------------------------------------------------------------------------
// RealLayout: fixed notation up to `limit` digits on both sides of the point

TEST(RealLayout, FixedAndExponentNotation) {
  struct Row {
    char sign;
    const char* digits;
    int point;
    int limit;
    char letter;
    const char* text;
  };
  const Row rows[] = {
      // Below 1: no 0 before the point.
      {' ', "5", 0, 7, 'E', " .5"},
      {' ', "5", -1, 7, 'E', " .05"},
      {'-', "1234567", 0, 7, 'E', "-.1234567"},
      {' ', "1", -6, 7, 'E', " .0000001"},  // the digits end 7 places after the point
      {' ', "1", -7, 7, 'E', " 1E-08"},     // 8 places: exponent notation
      {' ', "12", -6, 7, 'E', " 1.2E-07"},
      {' ', "1234", -3, 7, 'E', " .0001234"},
      {' ', "12345", -3, 7, 'E', " 1.2345E-04"},
      // The point inside the digits.
      {' ', "125", 2, 7, 'E', " 12.5"},
      {' ', "1234567", 6, 7, 'E', " 123456.7"},
      {' ', "1234567", 1, 7, 'E', " 1.234567"},
      // Whole numbers: zeros after the digits, no point.
      {' ', "1", 3, 7, 'E', " 100"},
      {' ', "1234567", 7, 7, 'E', " 1234567"},
      {' ', "1", 7, 7, 'E', " 1000000"},
      {' ', "1", 8, 7, 'E', " 1E+07"},  // 8 digits before the point
      {' ', "1234568", 8, 7, 'E', " 1.234568E+07"},
      // Double precision: 16 digits on either side.
      {' ', "1", 16, 16, 'D', " 1000000000000000"},
      {' ', "1", 17, 16, 'D', " 1D+16"},
      {' ', "1", -15, 16, 'D', " .0000000000000001"},
      {' ', "15", -15, 16, 'D', " 1.5D-16"},
      {'-', "1234567890123457", 18, 16, 'D', "-1.234567890123457D+17"},
      {' ', "9999999999999999", 0, 16, 'D', " .9999999999999999"},
      {' ', "9999999999999999", 16, 16, 'D', " 9999999999999999"},
      {' ', "9999999999999999", -1, 16, 'D', " 9.999999999999999D-02"},
      // Exponent digits: at least two, three from 100 on.
      {' ', "1", 100, 16, 'D', " 1D+99"},
      {' ', "1", 101, 16, 'D', " 1D+100"},
      {' ', "1", -98, 16, 'D', " 1D-99"},
      {' ', "1", -99, 16, 'D', " 1D-100"},
      {'-', "2470328229206232", -323, 16, 'D', "-2.470328229206232D-324"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text, RealLayout(row.sign, row.digits, row.point, row.limit, row.letter))
        << row.text;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole numbers: DoubleText writes them as IntegerText does (line numbers rely on it)

TEST(DoubleText, WholeNumbersMatchIntegerText) {
  for (int value = -32768; value <= 32767; ++value) {
    ASSERT_EQ(IntegerText(static_cast<std::int16_t>(value)), DoubleText(value));
  }
  for (int value = 0; value <= 65535; ++value) {
    ASSERT_EQ(Signed(' ', value), DoubleText(value));
  }
}

TEST(DoubleText, WholeNumbersUpToSixteenDigits) {
  std::mt19937_64 random(16);
  std::vector<std::uint64_t> values = {9999999999999999, 9007199254740992, 9007199254740993,
                                       1000000000000000, 999999999999999,  4503599627370497};
  for (std::uint64_t power = 1; power < 10000000000000000; power *= 10) {
    values.push_back(power);
    values.push_back(power - 1);
    values.push_back(power + 1);
  }
  for (int i = 0; i < 300000; ++i) {
    // Uniform in the digit count, then in the value.
    const std::uint64_t bound = [&] {
      std::uint64_t b = 10;
      for (int digits = static_cast<int>(random() % 16); digits > 0; --digits) {
        b *= 10;
      }
      return b;
    }();
    values.push_back(random() % bound);
  }
  for (const std::uint64_t value : values) {
    // Above 2^53 the conversion rounds to a neighbouring whole number; that one is written.
    const double argument = static_cast<double>(value);
    const auto whole = static_cast<std::uint64_t>(argument);
    if (whole == 0 || whole >= 10000000000000000) {
      continue;
    }
    ASSERT_EQ(Signed(' ', whole), DoubleText(argument)) << value;
    ASSERT_EQ(Signed('-', whole), DoubleText(-argument)) << value;
  }
}

// ---------------------------------------------------------------------------------------------
// SixteenDigits against the exact decimal expansion
//
// std::to_chars with a precision of 40 gives the leading 41 digits of the value's exact decimal
// expansion, correctly rounded; the 8 digits after the 16th give the part beyond the 16th digit
// to 10^-8 of a unit. The digits must be the 16 leading ones, plus one when that part is at
// least the addend 922 × 2^-64 × 10^16 = 0.4998172 of a unit. The scaling rounds at most six
// times (three table entries, three products), each time by at most 2^-64 of a value below 1:
// less than 6 × 2^-64 × 10^16 < 0.0033 of a unit in all. Values whose part lies within 0.004
// of the addend are left to the cross-check against the extended type.

struct ExactExpectation {
  bool decided;
  toktxt::Digits16 sixteen;
};

ExactExpectation ExpectedSixteenDigits(double magnitude) {
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific, 40);
  EXPECT_EQ(std::errc(), result.ec);
  *result.ptr = '\0';
  // text: d.dddd...(40 digits)e±XX
  std::uint64_t leading = static_cast<std::uint64_t>(text[0] - '0');
  for (int i = 2; i < 17; ++i) {
    leading = leading * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  std::uint64_t beyond = 0;  // the next 8 digits: the part beyond the 16th, in 10^-8 units
  for (int i = 17; i < 25; ++i) {
    beyond = beyond * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  int exponent = std::atoi(text + 43) + 1;
  constexpr std::uint64_t kAddend = 49981720;  // 0.49981720 of a unit
  constexpr std::uint64_t kMargin = 400000;    // 0.004 of a unit
  const bool decided = beyond + kMargin < kAddend || beyond > kAddend + kMargin;
  if (beyond >= kAddend) {
    ++leading;
    if (leading == 10000000000000000) {
      leading = 1000000000000000;
      ++exponent;
    }
  }
  return {decided, {leading, exponent}};
}

// How many values were compared, and how many were left undecided by the margin: about 0.8%
// of values whose digits beyond the 16th are spread evenly.
struct Tally {
  int compared = 0;
  int undecided = 0;
};

void ExpectExactDigits(double magnitude, Tally& tally) {
  const ExactExpectation expected = ExpectedSixteenDigits(magnitude);
  if (!expected.decided) {
    ++tally.undecided;
    return;
  }
  ++tally.compared;
  const toktxt::Digits16 actual = SixteenDigits(magnitude);
  ASSERT_EQ(expected.sixteen.digits, actual.digits) << magnitude;
  ASSERT_EQ(expected.sixteen.exponent, actual.exponent) << magnitude;
}

double FromBits(std::uint64_t bits) {
  return std::bit_cast<double>(bits);
}

// The exponent estimate depends only on the binary exponent and the top eight significand
// bits. For every binary64 exponent, normal and subnormal, and every top eight bits, the
// smallest and the largest significand with them.
TEST(SixteenDigits, EveryEstimateBucketAtBothEnds) {
  Tally tally;
  for (std::uint64_t biased = 1; biased <= 2046; ++biased) {
    for (std::uint64_t top = 0; top < 128; ++top) {
      const std::uint64_t low = (biased << 52) | (top << 45);
      const std::uint64_t high = low | ((std::uint64_t{1} << 45) - 1);
      ExpectExactDigits(FromBits(low), tally);
      ExpectExactDigits(FromBits(high), tally);
    }
  }
  // Subnormals: a significand with its top bit at position p holds the top eight bits in
  // positions p to p - 7 (fewer at the bottom).
  for (int top_bit = 0; top_bit < 52; ++top_bit) {
    const std::uint64_t lead = std::uint64_t{1} << top_bit;
    const int below = top_bit < 7 ? 0 : top_bit - 7;
    for (std::uint64_t top = 0; top < (std::uint64_t{1} << (top_bit - below)); ++top) {
      const std::uint64_t low = lead | (top << below);
      const std::uint64_t high = low | ((std::uint64_t{1} << below) - 1);
      ExpectExactDigits(FromBits(low), tally);
      ExpectExactDigits(FromBits(high), tally);
    }
  }
  EXPECT_LT(tally.undecided, tally.compared / 50);
}

TEST(SixteenDigits, RandomValuesAgainstExactExpansion) {
  std::mt19937_64 random(1);
  Tally tally;
  for (int i = 0; i < 400000; ++i) {
    const std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
    if ((bits >> 52) == 2047 || bits == 0) {
      continue;  // no infinities, NaNs or zero reach SixteenDigits
    }
    ExpectExactDigits(FromBits(bits), tally);
  }
  for (int i = 0; i < 400000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random()) & 0x7FFFFFFF;
    if ((bits >> 23) == 255 || bits == 0) {
      continue;
    }
    ExpectExactDigits(static_cast<double>(std::bit_cast<float>(bits)), tally);
  }
  EXPECT_LT(tally.undecided, tally.compared / 50);
}

// ---------------------------------------------------------------------------------------------
// SingleText and DoubleText read back: the text is the value to within half a unit of its last
// digit (plus the first rounding, for singles), and never longer than the form's maximum.

// The text as a number: strtold reads the sign blank, a leading point and, with E for D, the
// exponent. Its 64-bit significand keeps the read-back error below 0.0006 of a unit in the
// 16th digit.
long double ReadBack(std::string text) {
  for (char& c : text) {
    if (c == 'D') {
      c = 'E';
    }
  }
  return std::strtold(text.c_str(), nullptr);
}

// One unit in the digit `place` of |value|, counted from its first significant digit.
long double UnitInDigit(long double value, int place) {
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
  return std::pow(10.0L, exponent - place);
}

TEST(RealTexts, RandomValuesReadBack) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 200000; ++i) {
    const double value = FromBits(random());
    if (!std::isfinite(value) || value == 0) {
      continue;
    }
    const std::string text = DoubleText(value);
    ASSERT_LE(text.size(), 23u) << text;
    ASSERT_EQ(value < 0 ? '-' : ' ', text[0]) << text;
    // Up to the addend 0.4998 of a unit, the scaling's 0.0033 and the read-back's 0.0006.
    ASSERT_LE(std::fabs(ReadBack(text) - value), 0.504L * UnitInDigit(value, 16)) << text;
  }
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value) || value == 0) {
      continue;
    }
    const std::string text = SingleText(value);
    ASSERT_LE(text.size(), 13u) << text;
    ASSERT_EQ(value < 0 ? '-' : ' ', text[0]) << text;
    // Half a unit in the 7th digit, and the first rounding to 16 digits.
    ASSERT_LE(std::fabs(ReadBack(text) - value), 0.50001L * UnitInDigit(value, 7)) << text;
  }
}

// ---------------------------------------------------------------------------------------------
// The 38 powers of ten, derived again with exact integer arithmetic

// An unsigned integer of any size: 32-bit limbs, least significant first, no leading zero limb.
class BigInteger {
 public:
  explicit BigInteger(std::uint32_t value) : limbs_{value} {}

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
  }
  void Double() { MultiplyBy(2); }

  bool AtLeast(const BigInteger& other) const {
    if (limbs_.size() != other.limbs_.size()) {
      return limbs_.size() > other.limbs_.size();
    }
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) {
        return limbs_[i] > other.limbs_[i];
      }
    }
    return true;
  }

  // Requires *this >= other.
  void Subtract(const BigInteger& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    while (limbs_.size() > 1 && limbs_.back() == 0) {
      limbs_.pop_back();
    }
  }

  bool IsZero() const { return limbs_.size() == 1 && limbs_[0] == 0; }
  int BitLength() const {
    return 32 * static_cast<int>(limbs_.size() - 1) +
           static_cast<int>(std::bit_width(limbs_.back()));
  }
  bool Bit(int index) const {
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1) != 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// Rounds significand.round_bit sticky to nearest, ties to even.
ExtendedValue RoundToNearest(std::uint64_t significand, int exponent, bool round_bit, bool sticky) {
  if (round_bit && (sticky || (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {
      return {std::uint64_t{1} << 63, exponent + 1};
    }
  }
  return {significand, exponent};
}

BigInteger PowerOfTen(int n) {
  BigInteger power(1);
  for (int i = 0; i < n; ++i) {
    power.MultiplyBy(10);
  }
  return power;
}

// 10^n: its leading 64 bits, rounded by the bits below.
ExtendedValue NearestPowerOfTen(int n) {
  const BigInteger power = PowerOfTen(n);
  const int length = power.BitLength();
  std::uint64_t significand = 0;
  for (int i = length - 1; i >= length - 64; --i) {
    significand = (significand << 1) | (i >= 0 && power.Bit(i) ? 1 : 0);
  }
  bool sticky = false;
  for (int i = length - 66; i >= 0; --i) {
    sticky = sticky || power.Bit(i);
  }
  return RoundToNearest(significand, length - 64, length >= 65 && power.Bit(length - 65), sticky);
}

// 10^-n: the binary digits of 1 / 10^n by long division, from the first 1 on.
ExtendedValue NearestReciprocalPowerOfTen(int n) {
  const BigInteger divisor = PowerOfTen(n);
  BigInteger remainder(1);
  int position = 0;  // the digit just produced has the value 2^-position
  auto next_digit = [&] {
    remainder.Double();
    ++position;
    if (remainder.AtLeast(divisor)) {
      remainder.Subtract(divisor);
      return true;
    }
    return false;
  };
  while (!next_digit()) {
  }
  const int first = position;
  std::uint64_t significand = 1;
  for (int i = 1; i < 64; ++i) {
    significand = (significand << 1) | (next_digit() ? 1 : 0);
  }
  const bool round_bit = next_digit();
  return RoundToNearest(significand, -(first + 63), round_bit, !remainder.IsZero());
}

TEST(PowersOfTen, EveryEntryIsTheNearestValue) {
  const int expected_exponents[] = {1,  2,  3,  4,  5,  6,   7,   8,   16, 24,
                                    32, 40, 48, 56, 64, 128, 192, 256, 320};
  ASSERT_EQ(std::size(expected_exponents), std::size(toktxt::kPowerOfTenExponents));
  for (int row = 0; row < toktxt::kPowerOfTenCount; ++row) {
    const int n = expected_exponents[row];
    ASSERT_EQ(n, toktxt::kPowerOfTenExponents[row]);
    const ExtendedValue power = NearestPowerOfTen(n);
    EXPECT_EQ(power.significand, toktxt::kPowersOfTen[row].significand) << "10^" << n;
    EXPECT_EQ(power.exponent, toktxt::kPowersOfTen[row].exponent) << "10^" << n;
    const ExtendedValue reciprocal = NearestReciprocalPowerOfTen(n);
    EXPECT_EQ(reciprocal.significand, toktxt::kReciprocalPowersOfTen[row].significand)
        << "10^-" << n;
    EXPECT_EQ(reciprocal.exponent, toktxt::kReciprocalPowersOfTen[row].exponent) << "10^-" << n;
  }
}

// The derivation itself, on values known by hand: 10^1 = 0xA × 2^0, 10^-1 = 0.000110011..._2.
TEST(PowersOfTen, DerivationOfKnownValues) {
  EXPECT_EQ(0xA000000000000000, NearestPowerOfTen(1).significand);
  EXPECT_EQ(-60, NearestPowerOfTen(1).exponent);
  EXPECT_EQ(0xCCCCCCCCCCCCCCCD, NearestReciprocalPowerOfTen(1).significand);
  EXPECT_EQ(-67, NearestReciprocalPowerOfTen(1).exponent);
  // 5^28 > 2^64 is the first power of five that is not exact: 10^28 = 5^28 × 2^28.
  // 5^28 = 0x2_04FC_E5E3_E250_2611: its low two bits, 01, are dropped and round down.
  EXPECT_EQ(0x813F3978F8940984, NearestPowerOfTen(28).significand);
  EXPECT_EQ(30, NearestPowerOfTen(28).exponent);
}

}  // namespace
