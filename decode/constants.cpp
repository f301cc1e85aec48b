// Decoders of the numeric constant tokens (format/format.h), the reals through format/mbf.h.
#include "decode/constants.h"

#include <bit>
#include <cstring>

#include "format/format.h"
#include "format/mbf.h"
#include "numtext/number_text.h"

namespace toktxt::decode {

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
  if (token == format::kLineNumberToken) {
    MeetReference(state, value);
  }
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
  const std::string_view text =
      WriteNumber(state, WriteSingleText, format::MbfSingleValue(bytes), 1);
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
  const std::string_view text =
      WriteNumber(state, WriteDoubleText, format::MbfDoubleValue(bytes), 1);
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

}  // namespace toktxt::decode
