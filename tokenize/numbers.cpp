// Reading number texts into constants.
//
// Reals are stored as the Microsoft Binary Format value nearest to the text, ties to even. The
// single keeps a 24-bit significand and the double a 56-bit one, more than a binary64 holds, so
// the nearest value is found exactly: the text's digits make a fraction N / D of two whole
// numbers, and the significand is the quotient of a long division, its remainder deciding the
// rounding. The digits of a text are few, so plain schoolbook arithmetic on 32-bit words does.
#include "tokenize/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>

#include "format/ascii.h"
#include "format/format.h"
#include "format/mbf.h"
#include "numtext/number_text.h"

namespace toktxt::tokenize {
namespace {

// A whole number of any size, 32-bit words, least significant first, no zero word on top.
class BigNumber {
 public:
  explicit BigNumber(std::uint32_t value = 0) {
    if (value != 0) {
      words_.push_back(value);
    }
  }

  bool IsZero() const { return words_.empty(); }

  // this = this × factor + addend.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& word : words_) {
      const std::uint64_t product = std::uint64_t{word} * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      words_.push_back(static_cast<std::uint32_t>(carry));
    }
    Trim();
  }

  void MultiplyByPowerOfTen(int exponent) {
    for (; exponent >= 9; exponent -= 9) {
      MultiplyAdd(1000000000, 0);
    }
    static constexpr std::array<std::uint32_t, 9> kPowers = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (exponent > 0) {
      MultiplyAdd(kPowers[static_cast<std::size_t>(exponent)], 0);
    }
  }

  void ShiftLeft(int bits) {
    if (IsZero() || bits <= 0) {
      return;
    }
    const std::size_t words = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    words_.insert(words_.begin(), words, 0);
    if (rest != 0) {
      std::uint32_t carry = 0;
      for (std::size_t i = words; i < words_.size(); ++i) {
        const std::uint32_t word = words_[i];
        words_[i] = word << rest | carry;
        carry = word >> (32 - rest);
      }
      if (carry != 0) {
        words_.push_back(carry);
      }
    }
  }

  void ShiftRightOne() {
    std::uint32_t carry = 0;
    for (std::size_t i = words_.size(); i-- > 0;) {
      const std::uint32_t word = words_[i];
      words_[i] = word >> 1 | carry;
      carry = word << 31;
    }
    Trim();
  }

  int BitLength() const {
    if (IsZero()) {
      return 0;
    }
    return static_cast<int>(words_.size() * 32) - std::countl_zero(words_.back());
  }

  // this -= other, where other <= this.
  void Subtract(const BigNumber& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::int64_t difference = std::int64_t{words_[i]} - borrow -
                                (i < other.words_.size() ? std::int64_t{other.words_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      words_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    Trim();
  }

  friend int Compare(const BigNumber& a, const BigNumber& b) {
    if (a.words_.size() != b.words_.size()) {
      return a.words_.size() < b.words_.size() ? -1 : 1;
    }
    for (std::size_t i = a.words_.size(); i-- > 0;) {
      if (a.words_[i] != b.words_[i]) {
        return a.words_[i] < b.words_[i] ? -1 : 1;
      }
    }
    return 0;
  }

  friend BigNumber operator+(BigNumber a, const BigNumber& b) {
    std::uint64_t carry = 0;
    a.words_.resize(std::max(a.words_.size(), b.words_.size()), 0);
    for (std::size_t i = 0; i < a.words_.size(); ++i) {
      const std::uint64_t sum =
          std::uint64_t{a.words_[i]} + (i < b.words_.size() ? b.words_[i] : 0) + carry;
      a.words_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) {
      a.words_.push_back(static_cast<std::uint32_t>(carry));
    }
    return a;
  }

 private:
  void Trim() {
    while (!words_.empty() && words_.back() == 0) {
      words_.pop_back();
    }
  }

  std::vector<std::uint32_t> words_;
};

// The characters of a number text, as read.
struct NumberText {
  std::size_t length = 0;        // all of it, the mark included
  std::size_t without_mark = 0;  // up to the mark
  bool point = false;            // a "." was written
  char exponent_letter = '\0';   // 'E', 'D' or none
  char mark = '\0';              // '!', '#', '%' or none
  std::string digits;            // the significant digits, no leading zero; empty for zero
  std::size_t significant = 0;   // how many were written, trailing zeros included
  int exponent = 0;              // the value is digits × 10^exponent
};

// Digits kept for the exact value. A binary fraction of a 56-bit significand and an exponent
// down to 2^-128 has at most 184 significant decimal digits, so a text cut behind 200 digits
// with one nonzero digit standing for all the rest lies on the same side of every halfway point.
constexpr std::size_t kDigitsKept = 200;
// Exponents are read up to this size; any more is far beyond both ends of the range.
constexpr int kLargestExponentRead = 100000;

NumberText ReadNumberText(std::string_view text) {
  NumberText number;
  std::size_t i = 0;
  std::string all;
  int fraction_digits = 0;
  while (i < text.size() && format::IsDigit(text[i])) {
    all += text[i++];
  }
  if (i < text.size() && text[i] == '.') {
    number.point = true;
    ++i;
    while (i < text.size() && format::IsDigit(text[i])) {
      all += text[i++];
      ++fraction_digits;
    }
  }
  int exponent = 0;
  if (i < text.size() && (format::Upper(text[i]) == 'E' || format::Upper(text[i]) == 'D')) {
    std::size_t j = i + 1;
    const bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      ++j;
    }
    if (j < text.size() && format::IsDigit(text[j])) {
      number.exponent_letter = format::Upper(text[i]);
      while (j < text.size() && format::IsDigit(text[j])) {
        exponent = std::min(exponent * 10 + (text[j] - '0'), kLargestExponentRead);
        ++j;
      }
      exponent = negative ? -exponent : exponent;
      i = j;
    }
  }
  number.without_mark = i;
  if (i < text.size() && (text[i] == '!' || text[i] == '#' || text[i] == '%')) {
    number.mark = text[i++];
  }
  number.length = i;

  // The significant digits: no leading zero; trailing zeros count as written but are dropped
  // from the value.
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    return number;
  }
  number.significant = all.size() - first;
  const std::size_t last = all.find_last_not_of('0');
  number.digits = all.substr(first, last + 1 - first);
  number.exponent = exponent - fraction_digits + static_cast<int>(all.size() - 1 - last);
  if (number.digits.size() > kDigitsKept) {
    const bool more = number.digits.find_first_not_of('0', kDigitsKept) != std::string::npos;
    number.exponent += static_cast<int>(number.digits.size() - kDigitsKept - 1);
    number.digits.resize(kDigitsKept);
    number.digits += more ? '1' : '0';
  }
  return number;
}

// The decimal places of the value's whole part: the value lies in [10^(places-1), 10^places).
int WholePlaces(const NumberText& number) {
  return static_cast<int>(number.digits.size()) + number.exponent;
}

// The value rounded to a whole number, halves up; none beyond 32767.
std::optional<int> WholeValue(const NumberText& number) {
  if (number.digits.empty()) {
    return 0;
  }
  const int places = WholePlaces(number);
  if (places > 5) {
    return std::nullopt;
  }
  int value = 0;
  for (int i = 0; i < places; ++i) {
    const std::size_t index = static_cast<std::size_t>(i);
    value = value * 10 + (index < number.digits.size() ? number.digits[index] - '0' : 0);
  }
  const int next = places >= 0 && static_cast<std::size_t>(places) < number.digits.size()
                       ? number.digits[static_cast<std::size_t>(places)] - '0'
                       : 0;
  if (next >= 5) {
    ++value;
  }
  if (value > 32767) {
    return std::nullopt;
  }
  return value;
}

enum class Kind { kInteger, kSingle, kDouble };

Kind KindOf(const NumberText& number) {
  // Step 1: a mark decides, then the exponent letter.
  switch (number.mark) {
    case '#':
      return Kind::kDouble;
    case '!':
      return Kind::kSingle;
    case '%':
      return Kind::kInteger;
    default:
      break;
  }
  if (number.exponent_letter == 'D') {
    return Kind::kDouble;
  }
  if (number.exponent_letter == 'E') {
    return Kind::kSingle;
  }
  // Step 2: the digits: up to 7 make a single, more a double; a whole number up to 32767 is an
  // integer.
  if (!number.point && WholeValue(number)) {
    return Kind::kInteger;
  }
  return number.significant <= 7 ? Kind::kSingle : Kind::kDouble;
}

void StoreInteger(int value, std::vector<std::uint8_t>& out) {
  if (value <= 9) {
    out.push_back(static_cast<std::uint8_t>(format::kFirstDigitToken + value));
  } else if (value <= 255) {
    out.push_back(format::kByteToken);
    out.push_back(static_cast<std::uint8_t>(value));
  } else {
    out.push_back(format::kIntegerToken);
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }
}

// The exact binary value of a decimal text, cut to a significand of `precision` bits:
// value = (floor + remainder / denominator) × 2^(power - precision + 1), where
// 2^(precision-1) <= floor < 2^precision.
struct BinaryValue {
  std::uint64_t floor = 0;
  int power = 0;  // the value lies in [2^power, 2^(power+1))
  BigNumber remainder;
  BigNumber denominator;
};

BinaryValue ExactBinary(const NumberText& number, int precision) {
  // Step 1: the value as the fraction N / D.
  BigNumber numerator;
  for (const char digit : number.digits) {
    numerator.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'));
  }
  BigNumber denominator(1);
  if (number.exponent >= 0) {
    numerator.MultiplyByPowerOfTen(number.exponent);
  } else {
    denominator.MultiplyByPowerOfTen(-number.exponent);
  }

  // Step 2: the power of two below the value. With bit lengths a and b, N / D lies between
  // 2^(a-b-1) and 2^(a-b+1); one comparison tells which half.
  BinaryValue binary;
  int power = numerator.BitLength() - denominator.BitLength();
  {
    BigNumber scaled_denominator = denominator;
    BigNumber scaled_numerator = numerator;
    if (power >= 0) {
      scaled_denominator.ShiftLeft(power);
    } else {
      scaled_numerator.ShiftLeft(-power);
    }
    if (Compare(scaled_numerator, scaled_denominator) < 0) {
      --power;
    }
  }
  binary.power = power;

  // Step 3: scale so that the quotient has `precision` bits, then divide, one quotient bit at a
  // time from the top (the quotient is below 2^precision, so `precision` steps suffice).
  const int shift = precision - 1 - power;
  if (shift >= 0) {
    numerator.ShiftLeft(shift);
  } else {
    denominator.ShiftLeft(-shift);
  }
  BigNumber step = denominator;
  step.ShiftLeft(precision - 1);
  std::uint64_t quotient = 0;
  for (int bit = precision - 1; bit >= 0; --bit) {
    if (Compare(numerator, step) >= 0) {
      numerator.Subtract(step);
      quotient |= std::uint64_t{1} << bit;
    }
    step.ShiftRightOne();
  }
  binary.floor = quotient;
  binary.remainder = std::move(numerator);
  binary.denominator = std::move(denominator);
  return binary;
}

// The nearest value, ties to even. The remainder is compared with half the denominator.
format::MbfValue Nearest(const BinaryValue& binary, int precision) {
  format::MbfValue value{binary.floor, binary.power + format::kMbfBias};
  const int half = Compare(binary.remainder + binary.remainder, binary.denominator);
  if (half > 0 || (half == 0 && (binary.floor & 1) != 0)) {
    ++value.significand;
    if (value.significand == std::uint64_t{1} << precision) {
      value.significand >>= 1;
      ++value.exponent;
    }
  }
  return value;
}

// The double candidates: the neighbours of a value, a unit of its significand away, across a
// power of two where the unit changes. Exponent byte 0 marks the end of the range.
constexpr std::uint64_t kDoubleLeading = std::uint64_t{1} << (format::kDoublePrecision - 1);

format::MbfValue NextUp(format::MbfValue value) {
  if (++value.significand == kDoubleLeading << 1) {
    value.significand = kDoubleLeading;
    value.exponent = value.exponent == format::kLargestMbfExponent ? 0 : value.exponent + 1;
  }
  return value;
}

format::MbfValue NextDown(format::MbfValue value) {
  if (value.significand-- == kDoubleLeading) {
    value.significand = (kDoubleLeading << 1) - 1;
    value.exponent -= 1;
  }
  return value;
}

// How far `candidate` lies from the text's value, as a whole number that orders the candidates:
// |k × D - 2 × remainder|, k the candidate's distance from the floor in half units of the
// floor's significand.
BigNumber Distance(const format::MbfValue& candidate, const BinaryValue& binary) {
  const int binade = candidate.exponent - (binary.power + format::kMbfBias);  // -1, 0 or 1
  const std::uint64_t half_units = candidate.significand << (binade + 1);
  const std::uint64_t twice_floor = binary.floor << 1;
  const BigNumber twice_remainder = binary.remainder + binary.remainder;
  if (half_units <= twice_floor) {
    BigNumber distance = binary.denominator;
    distance.MultiplyAdd(static_cast<std::uint32_t>(twice_floor - half_units), 0);
    return distance + twice_remainder;
  }
  BigNumber span = binary.denominator;
  span.MultiplyAdd(static_cast<std::uint32_t>(half_units - twice_floor), 0);
  if (Compare(span, twice_remainder) >= 0) {
    span.Subtract(twice_remainder);
    return span;
  }
  BigNumber distance = twice_remainder;
  distance.Subtract(span);
  return distance;
}

// The text that the listing shows for a double, without its sign position and mark.
std::string ListedText(const format::MbfValue& value) {
  char listed[kNumberTextRoom];
  const double number =
      format::MbfDoubleValue(format::MbfBytes<8>(value, format::kDoublePrecision));
  const char* const end = WriteDoubleText(listed, number);
  return std::string(listed + 1, static_cast<std::size_t>(end - listed - 1));
}

bool ListsAs(const format::MbfValue& value, std::string_view text) {
  return ListedText(value) == text;
}

// A listed text chooses a value that lists as that text, or one of its neighbours; a few rounds
// settle it.
constexpr int kSettlingRounds = 4;

// The double of a text: the value nearest to it among those that list as the text does (the
// nearest value and up to two units either side), else the nearest value.
format::MbfValue ChooseDouble(const BinaryValue& binary, const format::MbfValue& nearest,
                              std::string_view text) {
  std::array<format::MbfValue, 5> candidates;
  candidates[2] = nearest;
  candidates[1] = NextDown(nearest);
  candidates[0] = NextDown(candidates[1]);
  candidates[3] = NextUp(nearest);
  candidates[4] = NextUp(candidates[3]);
  const format::MbfValue* best = nullptr;
  BigNumber best_distance;
  for (const format::MbfValue& candidate : candidates) {
    if (candidate.exponent < 1 || candidate.exponent > format::kLargestMbfExponent ||
        !ListsAs(candidate, text)) {
      continue;
    }
    BigNumber distance = Distance(candidate, binary);
    const int order = best == nullptr ? -1 : Compare(distance, best_distance);
    if (order < 0 || (order == 0 && (candidate.significand & 1) == 0)) {
      best = &candidate;
      best_distance = std::move(distance);
    }
  }
  return best != nullptr ? *best : nearest;
}

// Whether the value is at most 1.701412E+38, the text of the largest single.
bool AtMostLargestSingleText(const NumberText& number) {
  constexpr std::string_view kLargestDigits = "1701412";
  constexpr int kLargestPlaces = 39;
  if (WholePlaces(number) != kLargestPlaces) {
    return WholePlaces(number) < kLargestPlaces;
  }
  return std::string_view(number.digits) <= kLargestDigits;
}

template <std::size_t Size>
void StoreZero(std::uint8_t token, std::vector<std::uint8_t>& out) {
  out.push_back(token);
  out.insert(out.end(), Size, 0);
}

NumberResult StoreReal(const NumberText& number, std::string_view text, Kind kind,
                       std::vector<std::uint8_t>& out) {
  const bool single = kind == Kind::kSingle;
  const std::uint8_t token = single ? format::kSingleToken : format::kDoubleToken2;
  // Step 1: zero, and values far outside the range: 2^-128 is about 2.9 × 10^-39, the largest
  // value about 1.7 × 10^38.
  if (number.digits.empty() || WholePlaces(number) < -38) {
    single ? StoreZero<4>(token, out) : StoreZero<8>(token, out);
    return NumberResult::kStored;
  }
  if (WholePlaces(number) > 39) {
    return NumberResult::kOverflow;
  }
  // Step 2: the nearest value.
  const int precision = single ? format::kSinglePrecision : format::kDoublePrecision;
  const BinaryValue binary = ExactBinary(number, precision);
  format::MbfValue value = Nearest(binary, precision);
  if (value.exponent > format::kLargestMbfExponent) {
    // The listing writes the largest single as 1.701412E+38, a little above its value: up to
    // that text a value is the largest, beyond it an overflow.
    if (!single || !AtMostLargestSingleText(number)) {
      return NumberResult::kOverflow;
    }
    value = format::MbfValue{(std::uint64_t{1} << precision) - 1, format::kLargestMbfExponent};
  }
  if (value.exponent < 1) {
    single ? StoreZero<4>(token, out) : StoreZero<8>(token, out);
    return NumberResult::kStored;
  }
  // Step 3: a double is the one that lists as written, where one near it does.
  out.push_back(token);
  if (single) {
    // A single lists with 7 digits, too few for every 24-bit value: where the nearest value's
    // listed text gives another one (1.111111E+14 for 111111111111111!), the single is the one
    // that its own listed text gives, so that the listing tokenizes into the same program.
    for (int round = 0; round < kSettlingRounds; ++round) {
      char listed[kNumberTextRoom];
      const char* const end =
          WriteSingleText(listed, format::MbfSingleValue(format::MbfBytes<4>(value, precision)));
      const NumberText listed_number =
          ReadNumberText(std::string_view(listed + 1, static_cast<std::size_t>(end - listed - 1)));
      const format::MbfValue chosen = Nearest(ExactBinary(listed_number, precision), precision);
      if (chosen.exponent > format::kLargestMbfExponent ||
          (chosen.significand == value.significand && chosen.exponent == value.exponent)) {
        break;
      }
      value = chosen;
    }
    const std::array<std::uint8_t, 4> bytes = format::MbfBytes<4>(value, precision);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return NumberResult::kStored;
  }
  std::string written(text.substr(0, number.without_mark));
  for (char& c : written) {
    c = format::Upper(c);
  }
  value = ChooseDouble(binary, value, written);
  // No value near it lists as written (1.50#, or more than 16 digits): the nearest value lists
  // otherwise, and that listed text may choose a neighbour. The double is then the one that its
  // own listed text chooses, so that the listing tokenizes into the same program.
  for (int round = 0; round < kSettlingRounds && !ListsAs(value, written); ++round) {
    written = ListedText(value);
    const NumberText listed = ReadNumberText(written);
    const BinaryValue listed_binary = ExactBinary(listed, precision);
    const format::MbfValue chosen =
        ChooseDouble(listed_binary, Nearest(listed_binary, precision), written);
    if (chosen.significand == value.significand && chosen.exponent == value.exponent) {
      break;
    }
    value = chosen;
  }
  const std::array<std::uint8_t, 8> bytes = format::MbfBytes<8>(value, precision);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return NumberResult::kStored;
}

}  // namespace

NumberResult StoreNumber(std::string_view text, std::vector<std::uint8_t>& out,
                         std::size_t& length) {
  const NumberText number = ReadNumberText(text);
  length = number.length;
  const Kind kind = KindOf(number);
  if (kind == Kind::kInteger) {
    const std::optional<int> value = WholeValue(number);
    if (!value) {
      return NumberResult::kOverflow;
    }
    StoreInteger(*value, out);
    return NumberResult::kStored;
  }
  return StoreReal(number, text, kind, out);
}

bool StoreLineNumber(std::string_view digits, std::vector<std::uint8_t>& out) {
  std::uint32_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    if (value > 65535) {
      return false;
    }
  }
  out.push_back(format::kLineNumberToken);
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  return true;
}

}  // namespace toktxt::tokenize
