#include "format/cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "program_builder.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using tests::Bytes;
using tests::Keyword;
using tests::Program;
using tests::Protect;
using tests::Text;
using tests::operator+;

TEST(Decipher, StepsByHand) {
  // Byte 0: minus 11, XOR 1E, XOR A9, plus 13. Byte 1: minus 10, XOR 1D, XOR 84, plus 12.
  std::vector<std::uint8_t> bytes = {0xFF, 0x00};
  format::Decipher(bytes);
  EXPECT_EQ(bytes[0], 0x50);  // F4, EA, 43, 50
  EXPECT_EQ(bytes[1], 0x7B);  // F6, EB, 6F, 7B
}

TEST(Decipher, RoundTripOfEveryValueAtEveryPhase) {
  // Index j holds the value j / 143: all 256 values at each of the 143 phases of the two keys,
  // and the phases come round again after 143 bytes.
  std::vector<std::uint8_t> bytes(143 * 256);
  for (std::size_t j = 0; j < bytes.size(); ++j) {
    bytes[j] = format::EncipherByte(static_cast<std::uint8_t>(j / 143), j);
    if (j >= 143) {
      ASSERT_EQ(format::EncipherByte(static_cast<std::uint8_t>(j / 143), j % 143), bytes[j]);
    }
  }
  format::Decipher(bytes);
  for (std::size_t j = 0; j < bytes.size(); ++j) {
    ASSERT_EQ(bytes[j], j / 143) << "index " << j;
  }
}

TEST(Decipher, ProtectedProgramConvertsLikeItsPlainForm) {
  Program program;
  for (unsigned line = 10; line <= 400; line += 10) {
    program.Line(line, Keyword("PRINT") + Text(" \"line\";") +
                           tests::Integer(static_cast<int>(line * 7)) + Text(":") +
                           Keyword("GOSUB") + Text(" ") + tests::LineReference(line));
  }
  const Bytes plain = program.Build();
  ASSERT_GT(plain.size(), 2 * 143u);
  const Conversion expected = Convert(plain, {});
  ASSERT_EQ(expected.outcome, Outcome::kConverted);

  const Bytes protected_form = Protect(plain);
  const Conversion deciphered = Convert(protected_form, {.decipher = true});
  EXPECT_EQ(deciphered.outcome, Outcome::kConverted);
  EXPECT_EQ(deciphered.listing, expected.listing);
  EXPECT_EQ(Convert(protected_form, {}).outcome, Outcome::kProtected);

  // Positions count in the file as stored.
  const Bytes refused = Protect(Program().Line(10, Text("A") + tests::Raw({0x10})).Build());
  const Conversion conversion = Convert(refused, {.decipher = true});
  EXPECT_EQ(conversion.outcome, Outcome::kRefusedToken);
  EXPECT_EQ(conversion.position, 8u);
}

}  // namespace
}  // namespace toktxt
