// Decoders of the numeric constant tokens, and the values of Microsoft Binary Format reals.
//
// Microsoft Binary Format (MBF) reals, operand bytes in file order:
//
//   single  b1 b2 b3 b4              b3 bit 7: sign; mantissa bits 1..23 = b3 bits 6..0, b2, b1
//   double  b1 b2 b3 b4 b5 b6 b7 b8  b7 bit 7: sign; mantissa bits 1..55 = b7 bits 6..0, b6..b1
//
// The last byte is the exponent byte E. The value is 0 when E is 0, otherwise
// (1 + sum of mantissa bit i × 2^-i) × 2^(E - 129): the leading 1 is not stored, and the
// binary point stands in front of it where IEEE 754 puts it behind, hence the bias 129 (not 127
// or 1023). Constants are stored without their sign, so the sign bit is ignored.
//
// Both values are formed on the bits. The mantissa sum of the double is the one a term-by-term
// addition in binary64 gives (each term rounded in, nearest-even), which is not one rounding of
// the 55-bit fraction; see MbfDoubleValue.
#include "decode/constants.h"

#include <bit>
#include <cstring>

#include "decode/format.h"
#include "numtext/number_text.h"

namespace toktxt {

namespace {

// Writes a number text made by `write` into the listing, without its first `skip` characters
// (the sign position of a decimal form, a blank for values that are not negative). The text is
// made in a buffer of fixed size and copied whole, which is cheaper than a copy of its length.
// Returns the text as written, valid up to the next write.
template <typename Value>
std::string_view WriteNumber(DecodingState& state, char* (*write)(char*, Value), Value value,
                             std::size_t skip) {
  char text[kNumberTextRoom];
  const std::size_t length = static_cast<std::size_t>(write(text, value) - text) - skip;
  char* const out = state.listing.Room(kNumberTextRoom);
  std::memcpy(out, text + skip, kNumberTextRoom - skip);
  state.listing.Advance(length);
  return std::string_view(out, length);
}

std::uint16_t NextWord(DecodingState& state) {
  const std::uint8_t low = NextByte(state);
  const std::uint8_t high = NextByte(state);
  return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

float MbfSingleValue(const std::array<std::uint8_t, 4>& bytes) {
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

double MbfDoubleValue(const std::array<std::uint8_t, 8>& bytes) {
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

char* WriteWordConstant(char* out, std::uint8_t token, std::uint16_t value) {
  switch (token) {
    case format::kOctalToken:
      std::memcpy(out, "&O", 2);
      return WriteOctalText(out + 2, value);
    case format::kHexToken:
      std::memcpy(out, "&H", 2);
      return WriteHexText(out + 2, value);
    case format::kLineNumberToken:
      // Unsigned: 32768 to 65535 are line numbers too, written as in a line header.
      return WriteLineNumberText(out, value);
    default: {
      // Two's complement: 00 80 is -32768, FF FF is -1. A negative value keeps its minus sign
      // in the sign position; a value that is not negative is its digits alone, without the
      // blank of the sign position.
      const auto integer = static_cast<std::int16_t>(value);
      return integer < 0 ? WriteIntegerText(out, integer) : WriteLineNumberText(out, value);
    }
  }
}

void DecodeWordConstant(DecodingState& state, std::uint8_t token) {
  const std::uint16_t value = NextWord(state);
  char* const out = state.listing.Room(kNumberTextRoom);
  state.listing.Advance(static_cast<std::size_t>(WriteWordConstant(out, token, value) - out));
}

void DecodeByteConstant(DecodingState& state) {
  const std::uint8_t value = NextByte(state);
  WriteNumber(state, WriteIntegerText, static_cast<std::int16_t>(value), 1);
}

void DecodeDigitConstant(DecodingState& state, std::uint8_t token) {
  // One digit, the whole decimal text of 0 to 9 after its sign position.
  const char digit = static_cast<char>('0' + (token - format::kFirstDigitToken));
  state.listing.Append(digit);
}

void DecodeSingleConstant(DecodingState& state) {
  std::array<std::uint8_t, 4> bytes;
  for (std::uint8_t& byte : bytes) {
    byte = NextByte(state);
  }
  const std::string_view text = WriteNumber(state, WriteSingleText, MbfSingleValue(bytes), 1);
  // GW-BASIC's LIST marks a single only where its text could be read as an integer.
  if (!state.options.gwbasic || text.find_first_of(".E") == std::string_view::npos) {
    Write(state, "!");
  }
}

void DecodeDoubleConstant(DecodingState& state) {
  std::array<std::uint8_t, 8> bytes;
  for (std::uint8_t& byte : bytes) {
    byte = NextByte(state);
  }
  const std::string_view text = WriteNumber(state, WriteDoubleText, MbfDoubleValue(bytes), 1);
  // GW-BASIC's LIST marks a double only where its text could be read as a single.
  if (!state.options.gwbasic || text.find('D') == std::string_view::npos) {
    Write(state, "#");
  }
}

void DecodeConstant(DecodingState& state, std::uint8_t token) {
  switch (token) {
    case format::kOctalToken:
    case format::kHexToken:
    case format::kLineNumberToken:
    case format::kIntegerToken:
      DecodeWordConstant(state, token);
      break;
    case format::kByteToken:
      DecodeByteConstant(state);
      break;
    case format::kSingleToken:
      DecodeSingleConstant(state);
      break;
    case format::kDoubleToken:
    case format::kDoubleToken2:
      DecodeDoubleConstant(state);
      break;
    default:  // the digit tokens
      DecodeDigitConstant(state, token);
      break;
  }
}

}  // namespace toktxt
