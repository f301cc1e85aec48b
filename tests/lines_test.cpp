#include "decode/lines.h"

#include <gtest/gtest.h>

#include <string>

#include "numtext/number_text.h"
#include "program_builder.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using testing::Bytes;
using testing::operator+;
using testing::Keyword;
using testing::Program;
using testing::Raw;
using testing::Text;

TEST(DecodeLines, LineNumbersAreTheirDecimalText) {
  for (unsigned number = 0; number <= 65535; ++number) {
    ListingText text;
    AppendLineNumber(text, static_cast<std::uint16_t>(number));
    ASSERT_EQ(text.view(), DoubleText(number).substr(1)) << number;
  }
}

TEST(DecodeLines, WalksLineRecordsToTheEndMark) {
  const Bytes program = Program()
                            .Line(65529, Keyword("PRINT") + Text(" 1"))
                            .Line(0, Keyword("END"))
                            .Line(65535, Text(""))
                            .Line(10, Text("A"))  // out of order: written as it comes
                            .Build();
  // Bytes after the end mark are never read.
  const Conversion conversion = Convert(program + Raw({0x1A, 0x0D}), {});
  EXPECT_EQ(conversion.outcome, Outcome::kConverted);
  EXPECT_EQ(conversion.listing, "65529 PRINT 1\r\n0 END\r\n65535 \r\n10 A\r\n");
  EXPECT_EQ(conversion.lines, 4u);
  EXPECT_FALSE(conversion.corrupt_seen);
}

TEST(DecodeLines, EmptyProgram) {
  const Conversion conversion = Convert(Raw({0xFF, 0, 0}), {});
  EXPECT_EQ(conversion.outcome, Outcome::kConverted);
  EXPECT_EQ(conversion.listing, "");
}

TEST(DecodeLines, KindByte) {
  EXPECT_EQ(Convert(Bytes{}, {}).outcome, Outcome::kEmpty);
  EXPECT_EQ(Convert(Raw({0xFE, 0, 0}), {}).outcome, Outcome::kProtected);
  EXPECT_EQ(Convert(Raw({0x00, 0, 0}), {}).outcome, Outcome::kNotTokenized);
  EXPECT_EQ(Convert(Raw({'1', 0, 0}), {}).outcome, Outcome::kNotTokenized);
}

struct DamageCase {
  const char* what;
  Bytes program;
  bool fix;
  Outcome outcome;
  std::string listing;
  bool corrupt;
};

TEST(DecodeLines, CrLfDamageInHeaders) {
  const Bytes print = Keyword("PRINT") + Text(" 1");
  const DamageCase cases[] = {
      // A link that merely happens to be 0x0A0D.
      {"link 0D 0A", Program().Record(Raw({0x0D, 0x0A, 10, 0}) + print + Raw({0})).Build(), false,
       Outcome::kConverted, "10 PRINT 1\r\n", true},
      {"link 0D 0A, fixed",
       Program().Record(Raw({0x0D, 0x0A, 0x12, 10, 0}) + print + Raw({0})).Build(), true,
       Outcome::kConverted, "10 PRINT 1\r\n", true},
      // A link low byte 0A behind an inserted CR: 0D 0A 12 stands for 0A 12.
      // Without the repair, 12 0A is read as the line number and the rest misread.
      {"damaged link, not fixed",
       Program().Record(Raw({0x0D, 0x0A, 0x12, 10, 0}) + print + Raw({0})).Build(), false,
       Outcome::kEndOfInput, "2578 \r\n49 \r\n", true},
      // The first line's number 10 stored as 0D 0A 00.
      {"damaged number, fixed",
       Program().Record(Raw({0x20, 0x12, 0x0D, 0x0A, 0}) + print + Raw({0})).Build(), true,
       Outcome::kConverted, "10 PRINT 1\r\n", true},
      {"damaged number, not fixed",
       Program().Record(Raw({0x20, 0x12, 0x0D, 0x0A, 0, 0, 0})).Build(), false, Outcome::kConverted,
       "2573 \r\n", true},
      // In later lines 0D 0A is the line number 2573.
      {"second line 2573",
       Program().Line(10, print).Record(Raw({0x40, 0x12, 0x0D, 0x0A}) + print + Raw({0})).Build(),
       true, Outcome::kConverted, "10 PRINT 1\r\n2573 PRINT 1\r\n", false},
      // After a repaired link the first line's number is not tested.
      {"repaired link, number 2573",
       Program().Record(Raw({0x0D, 0x0A, 0x12, 0x0D, 0x0A}) + print + Raw({0})).Build(), true,
       Outcome::kConverted, "2573 PRINT 1\r\n", true},
      // Damage to a high byte is not recognised: 2600 stored as 28 0D 0A.
      {"damaged number high byte",
       Program()
           .Line(10, print)
           .Record(Raw({0x40, 0x12, 0x28, 0x0D, 0x0A}) + print + Raw({0}))
           .Build(),
       true, Outcome::kConverted, "10 PRINT 1\r\n3368 PRINT 1\r\n", true},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Conversion conversion = Convert(c.program, {.fix_mode = c.fix});
    EXPECT_EQ(conversion.outcome, c.outcome);
    EXPECT_EQ(conversion.listing, c.listing);
    EXPECT_EQ(conversion.corrupt_seen, c.corrupt);
  }
}

TEST(DecodeLines, InputEndingBeforeTheEndMark) {
  const Bytes one_line = Program().Line(10, Keyword("END")).WithoutEndMark();
  for (std::size_t cut = 1; cut < one_line.size(); ++cut) {
    const Bytes program(one_line.begin(), one_line.begin() + static_cast<long>(cut));
    const Conversion conversion = Convert(program, {});
    EXPECT_EQ(conversion.outcome, Outcome::kEndOfInput);
    EXPECT_EQ(conversion.position, cut + 1);
  }
  const Conversion conversion = Convert(one_line, {});
  EXPECT_EQ(conversion.outcome, Outcome::kEndOfInput);
  EXPECT_EQ(conversion.listing, "10 END\r\n");
  EXPECT_EQ(conversion.lines, 1u);
}

TEST(DecodeLines, LongLinesAreNeverBroken) {
  const Bytes statements = Keyword("PRINT") + Text(" \"" + std::string(5000, 'x') + "\"");
  const Conversion conversion = Convert(Program().Line(1, statements).Build(), {});
  EXPECT_EQ(conversion.listing, "1 PRINT \"" + std::string(5000, 'x') + "\"\r\n");
}

}  // namespace
}  // namespace toktxt
