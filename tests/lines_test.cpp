#include "decode/lines.h"

#include <gtest/gtest.h>

#include <string>

#include "format/cipher.h"
#include "numtext/number_text.h"
#include "program_builder.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using namespace decode;  // the decoder's internals under test

using tests::Bytes;
using tests::operator+;
using tests::Keyword;
using tests::Program;
using tests::Raw;
using tests::Text;

TEST(DecodeLines, LineNumbersAreTheirDecimalText) {
  for (unsigned number = 0; number <= 65535; ++number) {
    char text[kNumberTextRoom];
    char* const end = WriteLineNumberText(text, static_cast<std::uint16_t>(number));
    ASSERT_EQ(std::string(text, end), DoubleText(number).substr(1)) << number;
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
  Outcome outcome;
  std::string listing;
  bool corrupt;
  std::string fixed_listing;  // under fix mode
};

// The signs of damage that the line headers show, and what fix mode makes of these records,
// whose links are not those of a saved program.
TEST(DecodeLines, CrLfDamageSignsInHeaders) {
  const Bytes print = Keyword("PRINT") + Text(" 1");
  const DamageCase cases[] = {
      // A link that merely happens to be 0x0A0D; the 0A 00 of line 10 is no CR LF's.
      {"link 0D 0A", Program().Record(Raw({0x0D, 0x0A, 10, 0}) + print + Raw({0})).Build(),
       Outcome::kConverted, "10 PRINT 1\r\n", true, "10 PRINT 1\r\n"},
      // A link low byte 0A behind an inserted CR: 0D 0A 12 stands for 0A 12. Read as stored,
      // 12 0A is the line number and the rest is misread; fix mode leaves it so, as line 10's
      // 0A 00 stands behind no CR.
      {"damaged link", Program().Record(Raw({0x0D, 0x0A, 0x12, 10, 0}) + print + Raw({0})).Build(),
       Outcome::kEndOfInput, "2578 \r\n49 \r\n", true, "2578 \r\n49 \r\n"},
      // The first line's number 10 stored as 0D 0A 00. Both readings are a chain of one record,
      // and fix mode takes the repaired one.
      {"damaged first line number",
       Program().Record(Raw({0x20, 0x12, 0x0D, 0x0A, 0, 0, 0})).Build(), Outcome::kConverted,
       "2573 \r\n", true, "10 \r\n"},
      // In later lines 0D 0A is the line number 2573.
      {"second line 2573",
       Program().Line(10, print).Record(Raw({0x40, 0x12, 0x0D, 0x0A}) + print + Raw({0})).Build(),
       Outcome::kConverted, "10 PRINT 1\r\n2573 PRINT 1\r\n", false,
       "10 PRINT 1\r\n2573 PRINT 1\r\n"},
      // Damage to a high byte is not seen in the header: 2600 stored as 28 0D 0A.
      {"damaged number high byte",
       Program()
           .Line(10, print)
           .Record(Raw({0x40, 0x12, 0x28, 0x0D, 0x0A}) + print + Raw({0}))
           .Build(),
       Outcome::kConverted, "10 PRINT 1\r\n3368 PRINT 1\r\n", true,
       "10 PRINT 1\r\n3368 PRINT 1\r\n"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Conversion conversion = Convert(c.program, {});
    EXPECT_EQ(conversion.outcome, c.outcome);
    EXPECT_EQ(conversion.listing, c.listing);
    EXPECT_EQ(conversion.corrupt_seen, c.corrupt);
    EXPECT_FALSE(conversion.damaged);
    EXPECT_EQ(Convert(c.program, {.fix_mode = true}).listing, c.fixed_listing);
  }
}

// The position in `damaged`, the damaged form of `program`, of the byte at `position` there.
std::size_t DamagedPosition(const Bytes& program, std::size_t position) {
  return tests::Damage(Bytes(program.begin(), program.begin() + static_cast<long>(position)))
      .size();
}

struct RepairCase {
  const char* what;
  Bytes program;
  std::string listing;
};

// Programs with GW-BASIC's links, their 0x0A bytes in every place a record can hold one.
TEST(DecodeLines, FixModeUndoesACrLfTransfer) {
  const Bytes print = Keyword("PRINT") + Text(" ");
  const RepairCase cases[] = {
      {"line numbers",
       Program().Line(1, print).Line(10, print).Line(2570, print).Line(3338, print).Build(),
       "1 PRINT \r\n10 PRINT \r\n2570 PRINT \r\n3338 PRINT \r\n"},
      // Every link's high byte is 0x0A; the second one's low byte too.
      {"links", Program(0xFF, 0x0A00).Line(20, Text("A")).Line(30, Text("B")).Build(),
       "20 A\r\n30 B\r\n"},
      {"links low byte",
       Program(0xFF, 0x11FD).Line(20, Text("AB")).Line(30, Text("B")).Line(40, Text("C")).Build(),
       "20 AB\r\n30 B\r\n40 C\r\n"},
      {"constants",
       Program()
           .Line(20, print + tests::Integer(10) + Text(",") + tests::Integer(0x0D0A) + Text(",") +
                         tests::Hex(0x0A0D) + Text(",") + tests::Octal(10))
           .Line(30, Keyword("GOTO") + Text(" ") + tests::LineReference(10) + Text(",") +
                         tests::ByteConstant(10) + Text(",") + tests::ByteConstant(13))
           // MBF bytes chosen to hold 0x0A and 0x0D.
           .Line(40, print + Raw({0x1D, 0x0A, 0x0D, 0x0A, 0x81}) + Text(",") +
                         Raw({0x1F, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x82}))
           .Build(),
       "20 PRINT 10,3338,&HA0D,&O12\r\n30 GOTO 10,10,13\r\n40 PRINT 1.078523!,"
       "2.157045853360799#\r\n"},
      {"string literals",
       Program()
           .Line(20, print + Text("\"A\nB\rC\r\nD\n\r\""))
           .Line(30, print + Text("\"\n"))
           .Line(40, print + Text("\"\r\""))
           .Build(),
       "20 PRINT \"A\nB\rC\r\nD\n\r\"\r\n30 PRINT \"\n\r\n40 PRINT \"\r\"\r\n"},
      {"comments",
       Program()
           .Line(20, Keyword("REM") + Text(" A\nB\r\n"))
           .Line(30, Keyword("REM") + Text(" \r\r\n\n"))
           .Line(40, Keyword("END"))
           .Build(),
       "20 REM A\nB\r\n\r\n30 REM \r\r\n\n\r\n40 END\r\n"},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Conversion plain = Convert(c.program, {});
    ASSERT_EQ(plain.outcome, Outcome::kConverted);
    ASSERT_EQ(plain.listing, c.listing);
    // Undamaged, fix mode changes nothing.
    const Conversion unchanged = Convert(c.program, {.fix_mode = true});
    EXPECT_EQ(unchanged.listing, c.listing);
    EXPECT_EQ(unchanged.dropped_returns, 0u);
    EXPECT_FALSE(unchanged.damaged);

    const Bytes damaged = tests::Damage(c.program);
    ASSERT_GT(damaged.size(), c.program.size());
    const Conversion warned = Convert(damaged, {});
    EXPECT_TRUE(warned.damaged);
    const Conversion repaired = Convert(damaged, {.fix_mode = true});
    EXPECT_EQ(repaired.outcome, Outcome::kConverted);
    EXPECT_EQ(repaired.listing, c.listing);
    EXPECT_TRUE(repaired.damaged);
    EXPECT_EQ(repaired.dropped_returns, damaged.size() - c.program.size());
    EXPECT_EQ(repaired.lines, plain.lines);
    EXPECT_EQ(repaired.position, damaged.size() + 1);
  }
}

TEST(DecodeLines, FixModeKeepsALinkThatIs0A0D) {
  // The first link is 0x0A0D and the second line is long enough for the next link to pass
  // 0x0B00: its 0D 0A is the only LF of the file, and no CR LF transfer made it.
  const Bytes long_line = Keyword("PRINT") + Text(" \"" + std::string(250, 'x') + "\"");
  const Bytes program = Program(0xFF, 0x0A0D - 5 - 3)
                            .Line(20, Keyword("PRINT") + Text(" 1"))
                            .Line(30, long_line)
                            .Line(40, Keyword("END"))
                            .Build();
  ASSERT_EQ(program[1], 0x0D);
  ASSERT_EQ(program[2], 0x0A);
  const std::string listing =
      "20 PRINT 1\r\n30 PRINT \"" + std::string(250, 'x') + "\"\r\n40 END\r\n";
  const Conversion plain = Convert(program, {});
  EXPECT_EQ(plain.listing, listing);
  EXPECT_TRUE(plain.corrupt_seen);  // the header sign is still met
  EXPECT_FALSE(plain.damaged);
  const Conversion fixed = Convert(program, {.fix_mode = true});
  EXPECT_EQ(fixed.outcome, Outcome::kConverted);
  EXPECT_EQ(fixed.listing, listing);
  EXPECT_EQ(fixed.dropped_returns, 0u);
}

TEST(DecodeLines, FixModeUndoesAProtectedProgramBeforeDeciphering) {
  Bytes program = Program()
                      .Line(10, Keyword("PRINT") + Text(" \"Hello\""))
                      .Line(20, Keyword("REM") + Text(" ........"))
                      .Line(30, Keyword("END"))
                      .Build();
  // Comment bytes chosen so that their protected form is 0x0A, which the transfer damages.
  const std::size_t comment = program.size() - 2 - 7 - 8;
  for (const std::size_t at : {comment, comment + 3, comment + 7}) {
    Bytes enciphered(at, 0);
    enciphered[at - 1] = 0x0A;
    format::Decipher(enciphered);
    ASSERT_NE(enciphered[at - 1], 0);
    program[at] = enciphered[at - 1];
  }
  const Bytes protected_form = tests::Protect(program);
  const Bytes damaged = tests::Damage(protected_form);
  ASSERT_GE(damaged.size(), protected_form.size() + 3);
  const Conversion plain = Convert(program, {});
  ASSERT_EQ(plain.outcome, Outcome::kConverted);
  const Conversion repaired = Convert(damaged, {.fix_mode = true, .decipher = true});
  EXPECT_EQ(repaired.outcome, Outcome::kConverted);
  EXPECT_EQ(repaired.listing, plain.listing);
  EXPECT_EQ(repaired.position, damaged.size() + 1);
  EXPECT_TRUE(Convert(damaged, {.decipher = true}).damaged);
  EXPECT_EQ(Convert(protected_form, {.fix_mode = true, .decipher = true}).listing, plain.listing);
}

TEST(DecodeLines, FixModeCountsPositionsInTheStoredFile) {
  // Line 20 holds two LF bytes (positions 9 and 12), and line 30 begins at position 16: its
  // first statement byte is at 20 undamaged, at 22 damaged.
  const Bytes line_20 =
      Keyword("GOTO") + Text(" ") + tests::LineReference(10) + Text(",") + tests::Integer(10);
  const Bytes unknown = Program().Line(20, line_20).Line(30, Raw({0xFE, 0xA2})).Build();
  ASSERT_EQ(Convert(unknown, {}).first_unknown_position, 20u);
  const Conversion left_out = Convert(tests::Damage(unknown), {.fix_mode = true});
  EXPECT_EQ(left_out.outcome, Outcome::kConverted);
  EXPECT_EQ(left_out.listing, "20 GOTO 10,10\r\n30 \r\n");
  EXPECT_EQ(left_out.unknown_tokens, 1u);
  EXPECT_EQ(left_out.first_unknown_position, 22u);
  EXPECT_EQ(left_out.first_unknown_position, DamagedPosition(unknown, 20));

  // A refused token: neither chain holds, and the undone program is the one reported.
  const Bytes refused = Program().Line(20, line_20).Line(30, Raw({0x1B})).Build();
  ASSERT_EQ(Convert(refused, {}).position, 21u);
  const Conversion stopped = Convert(tests::Damage(refused), {.fix_mode = true});
  EXPECT_EQ(stopped.outcome, Outcome::kRefusedToken);
  EXPECT_EQ(stopped.position, 23u);
  EXPECT_EQ(stopped.dropped_returns, 2u);
  EXPECT_FALSE(stopped.damaged);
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
