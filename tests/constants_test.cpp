// The constant decoders: the text each token and its operand bytes append to a listing line,
// how far each one reads, the input ending inside a constant, and the values of the MBF reals
// as bit patterns (the rounding of subnormal singles and of the double's 53rd mantissa bit).
#include "decode/constants.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decoding_state.h"
#include "format/mbf.h"
#include "program_builder.h"
#include "toktxt/convert.h"

namespace {

using toktxt::decode::DecodeConstant;

struct TextCase {
  std::vector<std::uint8_t> bytes;  // the token, then its operand bytes
  const char* text;
};

const TextCase kTextCases[] = {
    // Digits and one-byte constants.
    {{0x11}, "0"},
    {{0x12}, "1"},
    {{0x1A}, "9"},
    {{0x0F, 0x00}, "0"},
    {{0x0F, 0x80}, "128"},
    {{0x0F, 0xFF}, "255"},
    // Two-byte integers, two's complement; negative ones keep their minus sign.
    {{0x1C, 0x0A, 0x00}, "10"},
    {{0x1C, 0x00, 0x00}, "0"},
    {{0x1C, 0xFF, 0x7F}, "32767"},
    {{0x1C, 0x00, 0x80}, "-32768"},
    {{0x1C, 0x01, 0x80}, "-32767"},
    {{0x1C, 0xFF, 0xFF}, "-1"},
    // Line numbers, unsigned: 32768 and up stay positive.
    {{0x0E, 0x0A, 0x00}, "10"},
    {{0x0E, 0x00, 0x00}, "0"},
    {{0x0E, 0x00, 0x01}, "256"},
    {{0x0E, 0x00, 0x80}, "32768"},
    {{0x0E, 0x40, 0x9C}, "40000"},
    {{0x0E, 0xFF, 0xFF}, "65535"},
    // Octal and hexadecimal.
    {{0x0B, 0x0F, 0x00}, "&O17"},
    {{0x0B, 0x00, 0x00}, "&O0"},
    {{0x0B, 0xFF, 0xFF}, "&O177777"},
    {{0x0C, 0x0A, 0x00}, "&HA"},
    {{0x0C, 0x00, 0x01}, "&H100"},
    {{0x0C, 0x00, 0x80}, "&H8000"},
    {{0x0C, 0xFF, 0xFF}, "&HFFFF"},
    // Operand bytes damaged by a CR LF conversion are decoded as they stand: 0E 0A 00 became
    // 0E 0D 0A 00, and the decoder takes 0D 0A.
    {{0x0E, 0x0D, 0x0A}, "2573"},
    {{0x0C, 0x0D, 0x0A}, "&HA0D"},
    // Singles.
    {{0x1D, 0x00, 0x00, 0x00, 0x81}, "1!"},
    {{0x1D, 0x00, 0x00, 0x00, 0x80}, ".5!"},
    {{0x1D, 0x00, 0x00, 0x20, 0x84}, "10!"},
    {{0x1D, 0xDB, 0x0F, 0x49, 0x82}, "3.141593!"},
    {{0x1D, 0x00, 0x00, 0x80, 0x81}, "1!"},  // the sign bit is ignored
    {{0x1D, 0x12, 0x34, 0x56, 0x00}, "0!"},  // exponent byte 0
    {{0x1D, 0x12, 0x34, 0xD6, 0x00}, "0!"},  // exponent byte 0, sign bit set
    {{0x1D, 0xFF, 0xFF, 0x7F, 0xFF}, "1.701412E+38!"},
    // Singles below 2^-126: exponent bytes 1 and 2 give subnormals.
    {{0x1D, 0x00, 0x00, 0x00, 0x01}, "2.938736E-39!"},
    {{0x1D, 0x00, 0x00, 0x00, 0x02}, "5.877472E-39!"},
    {{0x1D, 0xFF, 0xFF, 0x7F, 0x01}, "5.877472E-39!"},  // rounds up to 2^-127
    {{0x1D, 0xFF, 0xFF, 0x7F, 0x02}, "1.175494E-38!"},  // rounds up to 2^-126, a normal
    {{0x1D, 0x00, 0x00, 0x00, 0x03}, "1.175494E-38!"},  // 2^-126, the smallest normal
    // Doubles; tokens 1E and 1F are the same.
    {{0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, "1#"},
    {{0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, "1#"},
    {{0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x81}, "1#"},  // sign bit ignored
    {{0x1F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x00}, "0#"},
    {{0x1F, 0xC0, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0x49, 0x82}, "3.141592653589793#"},
    // Mantissa bits 52, 53, 54 are 0, 1, 1: term 53 rounds to even, terms 54 and 55 add
    // nothing; one rounding of the whole significand would end in ...216.
    {{0x1F, 0xD6, 0x43, 0x1F, 0xB5, 0xEA, 0xD7, 0x42, 0x89}, "389.6868502047215#"},
    {{0x1E, 0xD6, 0x43, 0x1F, 0xB5, 0xEA, 0xD7, 0x42, 0x89}, "389.6868502047215#"},
    // The mantissa sum reaches 2.0.
    {{0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, "1.701411834604692D+38#"},
    {{0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "2.938735877055719D-39#"},
};

TEST(ConstantsTest, AppendsTextAndReadsExactlyItsOperands) {
  for (const TextCase& c : kTextCases) {
    // The constant is followed by a colon, which the decoder must leave for the next step.
    std::vector<std::uint8_t> bytes = c.bytes;
    bytes.push_back(0x3A);
    toktxt::decode::DecodingState state;
    state.program_text = std::span<const std::uint8_t>(bytes);
    state.listing.Append("10 PRINT ");

    DecodeConstant(state, toktxt::decode::NextByte(state));

    SCOPED_TRACE(::testing::Message()
                 << "token " << std::hex << +c.bytes[0] << " expected " << c.text);
    EXPECT_EQ(std::string("10 PRINT ") + c.text, state.listing.view());
    EXPECT_EQ(c.bytes.size() + 1, state.read_position);  // at the colon
    EXPECT_FALSE(state.corrupt_seen);
  }
}

TEST(ConstantsTest, ReadTheSameWithinALineOfAProgram) {
  using toktxt::tests::operator+;
  // The statement decoder writes some constants itself, inside its runs of text: every constant
  // reads the same there, between other bytes, and behind a colon and a keyword.
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(::testing::Message() << "token " << std::hex << +c.bytes[0]);
    const toktxt::tests::Bytes constant(c.bytes.begin(), c.bytes.end());
    const toktxt::tests::Bytes statements = toktxt::tests::Raw({'A', 0xEB}) + constant +
                                            toktxt::tests::Raw({0x3A, 0x91}) + constant + constant +
                                            toktxt::tests::Raw({'B'});
    const toktxt::Conversion conversion =
        toktxt::Convert(toktxt::tests::Program().Line(10, statements).Build(), {});
    EXPECT_EQ(conversion.outcome, toktxt::Outcome::kConverted);
    EXPECT_EQ(conversion.listing,
              std::string("10 A*") + c.text + ":PRINT" + c.text + c.text + "B\r\n");
  }
}

TEST(ConstantsTest, DigitTakesNoByteAtTheEndOfInput) {
  const std::vector<std::uint8_t> bytes = {0x1A};
  toktxt::decode::DecodingState state;
  state.program_text = std::span<const std::uint8_t>(bytes);
  DecodeConstant(state, toktxt::decode::NextByte(state));
  EXPECT_EQ("9", state.listing.view());
  EXPECT_EQ(2u, state.read_position);
}

TEST(ConstantsTest, InputEndingInsideAConstantWritesNothingOfIt) {
  struct Kind {
    std::uint8_t token;
    std::size_t operand_bytes;
  };
  const Kind kinds[] = {{0x0B, 2}, {0x0C, 2}, {0x0E, 2}, {0x0F, 1},
                        {0x1C, 2}, {0x1D, 4}, {0x1E, 8}, {0x1F, 8}};
  for (const Kind& kind : kinds) {
    for (std::size_t present = 0; present < kind.operand_bytes; ++present) {
      // Operand bytes 0x81, so that whatever was taken would have a text.
      std::vector<std::uint8_t> bytes(1 + present, 0x81);
      bytes[0] = kind.token;
      toktxt::decode::DecodingState state;
      state.program_text = std::span<const std::uint8_t>(bytes);
      state.listing.Append("10 A=");

      SCOPED_TRACE(::testing::Message()
                   << "token " << std::hex << +kind.token << " operand bytes " << present);
      EXPECT_THROW(DecodeConstant(state, toktxt::decode::NextByte(state)),
                   toktxt::decode::EndOfInput);
      EXPECT_EQ("10 A=", state.listing.view());
      EXPECT_EQ(bytes.size() + 1, state.read_position);  // the missing byte's position
    }
  }
}

struct SingleCase {
  std::array<std::uint8_t, 4> bytes;
  std::uint32_t bits;  // the binary32 bit pattern
};

TEST(ConstantsTest, MbfSingleValue) {
  const SingleCase cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 0x3F800000},  // 1
      {{0x00, 0x00, 0x80, 0x81}, 0x3F800000},  // sign bit ignored
      {{0x00, 0x00, 0x00, 0x80}, 0x3F000000},  // 0.5
      {{0x00, 0x00, 0x20, 0x84}, 0x41200000},  // 10
      {{0x12, 0x34, 0xD6, 0x00}, 0x00000000},  // exponent byte 0: +0, never -0
      {{0xFF, 0xFF, 0x7F, 0xFF}, 0x7EFFFFFF},  // (2 - 2^-23) × 2^126, the largest
      {{0x00, 0x00, 0x00, 0x03}, 0x00800000},  // 2^-126, the smallest normal
      {{0xFF, 0xFF, 0x7F, 0x03}, 0x00FFFFFF},
      // Exponent byte 2: units of 2^-149 with one bit to round off.
      {{0x00, 0x00, 0x00, 0x02}, 0x00400000},  // 2^-127
      {{0x01, 0x00, 0x00, 0x02}, 0x00400000},  // 2^22 + 1/2: tie, to even (down)
      {{0x03, 0x00, 0x00, 0x02}, 0x00400002},  // 2^22 + 3/2: tie, to even (up)
      {{0xFF, 0xFF, 0x7F, 0x02}, 0x00800000},  // 2^23 - 1/2: tie, up into the normals
      {{0xFE, 0xFF, 0xFF, 0x02}, 0x007FFFFF},  // sign bit set, ignored
      // Exponent byte 1: two bits to round off.
      {{0x00, 0x00, 0x00, 0x01}, 0x00200000},  // 2^-128
      {{0x01, 0x00, 0x00, 0x01}, 0x00200000},  // 2^21 + 1/4: down
      {{0x02, 0x00, 0x00, 0x01}, 0x00200000},  // 2^21 + 1/2: tie, to even (down)
      {{0x03, 0x00, 0x00, 0x01}, 0x00200001},  // 2^21 + 3/4: up
      {{0x06, 0x00, 0x00, 0x01}, 0x00200002},  // 2^21 + 3/2: tie, to even (up)
      {{0xFF, 0xFF, 0x7F, 0x01}, 0x00400000},  // 2^22 - 1/4: up to 2^-127
  };
  for (const SingleCase& c : cases) {
    EXPECT_EQ(c.bits, std::bit_cast<std::uint32_t>(toktxt::format::MbfSingleValue(c.bytes)))
        << std::hex << "bytes " << +c.bytes[0] << ' ' << +c.bytes[1] << ' ' << +c.bytes[2] << ' '
        << +c.bytes[3];
  }
}

struct DoubleCase {
  std::array<std::uint8_t, 8> bytes;
  std::uint64_t bits;  // the binary64 bit pattern
};

TEST(ConstantsTest, MbfDoubleValue) {
  // The first byte holds mantissa bits 48 to 55: 0x08 is bit 52, 0x04 bit 53 (half a unit of
  // bit 52), 0x02 and 0x01 bits 54 and 55.
  const DoubleCase cases[] = {
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000000},  // 1
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x81}, 0x3FF0000000000000},  // sign ignored
      {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x00}, 0x0000000000000000},  // +0, never -0
      {{0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000001},  // bit 52
      {{0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000000},  // 53: tie, down
      {{0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000002},  // 52+53: tie, up
      {{0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000000},  // 53..55: down
      {{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000000},  // 54, 55: nothing
      {{0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000001},  // 52, 54, 55
      {{0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 0x3FF0000000000002},  // 52..55
      {{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, 0x3FFFFFFFFFFFFFFF},  // 2 - 2^-52
      {{0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, 0x3FFFFFFFFFFFFFFE},  // 53: tie, down
      {{0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, 0x4000000000000000},  // carries to 2
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x47E0000000000000},  // 2^127
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 0x37F0000000000000},  // 2^-128
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}, 0x47D0000000000000},  // 2^126
      {{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, 0x47DFFFFFFFFFFFFF},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(c.bits, std::bit_cast<std::uint64_t>(toktxt::format::MbfDoubleValue(c.bytes)))
        << std::hex << "bytes " << +c.bytes[0] << ' ' << +c.bytes[1] << ' ' << +c.bytes[2] << ' '
        << +c.bytes[3] << ' ' << +c.bytes[4] << ' ' << +c.bytes[5] << ' ' << +c.bytes[6] << ' '
        << +c.bytes[7];
  }
}

}  // namespace
