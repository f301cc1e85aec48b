#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "program_builder.h"
#include "sample_program.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using tests::Bytes;
using tests::operator+;
using tests::Digit;
using tests::Keyword;
using tests::Program;
using tests::Raw;
using tests::Text;

// Converts a one-line program (line 10) holding `statements` and its terminator.
Conversion ConvertLine(const Bytes& statements, Options options = {}) {
  return Convert(Program().Line(10, statements).Build(), options);
}

// The listing text of that line after "10 ", without its CR LF.
std::string LineText(const Bytes& statements, Options options = {}) {
  const Conversion conversion = ConvertLine(statements, options);
  EXPECT_EQ(conversion.outcome, Outcome::kConverted);
  std::string text = conversion.listing;
  EXPECT_TRUE(text.starts_with("10 ") && text.ends_with("\r\n")) << text;
  return text.substr(3, text.size() - 5);
}

struct LineCase {
  const char* what;
  Bytes statements;
  std::string text;
  bool corrupt = false;
};

TEST(StatementDecoder, Lines) {
  const LineCase cases[] = {
      // Comments in their three stored forms, written with every byte after the token.
      {"apostrophe", Raw({0x3A, 0x8F, 0xD9, 0x20, 'A'}), "' A"},
      {"apostrophe, no blank", Raw({0x3A, 0x8F, 0xD9, 'A'}), "'A"},
      {"apostrophe alone", Raw({0x3A, 0x8F, 0xD9}), "'"},
      {"REM, dashes", Raw({0x8F, '-', '-'}), "REM--"},
      {"REM alone", Raw({0x8F}), "REM"},
      {"REM, box-drawing byte", Raw({0x8F, 0xCD, 0xCD}), "REM\xCD\xCD"},
      {"colon REM", Raw({'A', 0x3A, 0x8F, 'B'}), "A:REMB"},
      {"colon REM alone", Raw({0x3A, 0x8F}), ":REM"},
      {"REM, apostrophe token as a comment byte", Raw({0x8F, 0xD9, 'A'}),
       "REM\xD9"
       "A"},
      {"apostrophe after statements", Keyword("PRINT") + Raw({0x3A, 0x8F, 0xD9}) + Text(" done"),
       "PRINT' done"},
      {"comment bytes are raw",
       Raw({0x8F, 0x20, 0x01, 0x09, 0x1F, 0x22, 0x80, 0xFF, 0x91, 0x0D, 0x0A, 0x0B}),
       std::string("REM \x01\t\x1F\x22\x80\xFF\x91\r\n\x0B")},
      // Colons: a colon after a colon is looked at again.
      {"colon ELSE", Raw({0x3A, 0xA1}), ":ELSE"},
      {"colon at line end", Raw({0x3A}), ":"},
      {"colon, apostrophe", Raw({'A', 0x3A, 0x3A, 0x8F, 0xD9, 0x20, 'B'}), "A:' B"},
      {"colons, REM", Raw({0x3A, 0x3A, 0x3A, 0x8F, 0x20, 'B'}), ":::REM B"},
      {"statements", Keyword("PRINT") + Text(" A:") + Keyword("GOTO") + Text(" 5"),
       "PRINT A:GOTO 5"},
      // String literals.
      {"token in a literal is raw", Raw({0x22, 0x91, 0x22}), "\"\x91\""},
      {"closed literal", Raw({0x22, 0x22, 0x91}), "\"\"PRINT"},
      {"unclosed literal", Raw({0x22, 'A', 0x91, 0xFE, 0x81}), "\"A\x91\xFE\x81"},
      {"literal keeps every byte",
       Raw({0x22, 0x8F, 0xFD, 0x0B, 0x10, 0x1E, 0x09, 0x0D, 0x80, 0xF9, 0x3A, 0x8F, 0x22}),
       "\"\x8F\xFD\x0B\x10\x1E\x09\x0D\x80\xF9:\x8F\""},
      {"keyword after literal", Raw({0x22, 'X', 0x22, 0x91}), "\"X\"PRINT"},
      // DATA items are stored as typed, up to a colon outside a literal.
      {"DATA", Keyword("DATA") + Raw({0x20, 0x91, 0xF9, 0xFE, 0x10, 0x0D, '1'}),
       "DATA \x91\xF9\xFE\x10\x0D"
       "1"},
      {"DATA ends at colon", Keyword("DATA") + Text(" A,B:") + Keyword("PRINT"), "DATA A,B:PRINT"},
      {"colon in a quoted DATA item", Keyword("DATA") + Text(" \"A:B\",C:") + Keyword("END"),
       "DATA \"A:B\",C:END"},
      {"DATA colon apostrophe", Keyword("DATA") + Raw({0x20, '1', 0x3A, 0x8F, 0xD9, 'x'}),
       "DATA 1'x"},
      {"DATA in a literal", Raw({0x22}) + Keyword("DATA") + Raw({0x22, 0xF9}), "\"\x84\""},
      // Keywords and prefix tokens.
      {"two-byte tokens", Raw({0xFE, 0x81, 0xFD, 0x86, 0xFF, 0xA5}), "FILESMKD$LOF"},
      {"PALETTE", Raw({0xFE, 0x9F, 0x20, 0x12, 0x2C, 0x13}), "PALETTE 1,2"},
      {"WHILE keeps its +", Raw({0xB1, 0xE9, 0x20, 'A'}), "WHILE+ A"},
      {"operators", Text("A") + Keyword("=") + Text("B") + Keyword("+") + Digit(1), "A=B+1"},
      // Bytes that are dropped.
      {"unused tokens", Raw({'A', 0x80, 0xF5, 0xFC, 'B'}), "AB"},
      {"control bytes", Raw({'A', 0x07, 0x08, 0x0A, 'B'}), "AB", true},
      {"tab is typed text", Keyword("PRINT") + Raw({0x09, 'A', 0x3A, 0x09}) + Keyword("END"),
       "PRINT\tA:\tEND"},
      {"characters 01 to 06", Raw({0x01, 0x06}), "\x01\x06"},
      // Constants follow the text before them directly.
      {"constants",
       Keyword("GOTO") + tests::LineReference(40000) + Text(",") + tests::Integer(-1) +
           tests::Hex(255) + tests::Octal(8) + tests::ByteConstant(200),
       "GOTO40000,-1&HFF&O10200"},
      {"zero operand bytes", tests::LineReference(256) + Raw({0x1D, 0, 0, 0, 0x81}), "2561!"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineText(c.statements), c.text);
    EXPECT_EQ(ConvertLine(c.statements).corrupt_seen, c.corrupt);
  }
}

TEST(StatementDecoder, GwBasicListingForm) {
  // ELSE without its stored colon, WHILE without its stored +, type marks only where the text
  // does not show the precision; the same bytes without the option list as stored.
  const struct {
    const char* what;
    Bytes statements;
    std::string plain;
    std::string gwbasic;
  } cases[] = {
      {"ELSE", Raw({0x3A, 0xA1, 0x20, 'A'}), ":ELSE A", "ELSE A"},
      {"typed colon before ELSE", Raw({0x3A, 0x3A, 0xA1}), "::ELSE", ":ELSE"},
      {"WHILE", Raw({0xB1, 0xE9, 0x20, 'A'}), "WHILE+ A", "WHILE A"},
      {"WHILE, typed +", Raw({0xB1, 0xE9, 0xE9, 'A'}), "WHILE++A", "WHILE+A"},
      {"WHILE in a literal", Raw({0x22, 0xB1, 0xE9, 0x22}), "\"\xB1\xE9\"", "\"\xB1\xE9\""},
      {"WHILE at the line end", Raw({0xB1}), "WHILE", "WHILE"},
      {"single with a point", Raw({0x1D, 0xCD, 0xCC, 0x4C, 0x7D}), ".1!", ".1"},
      {"single, whole", Raw({0x1D, 0x00, 0x00, 0x00, 0x90}), "32768!", "32768!"},
      {"single, exponent", tests::Single(3.961408e28f), "3.961408E+28!", "3.961408E+28"},
      {"double, whole", Raw({0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x81}), "1#", "1#"},
      {"double with a point", Raw({0x1F, 0, 0, 0, 0, 0, 0, 0x40, 0x81}), "1.5#", "1.5#"},
      {"double, exponent", Raw({0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}),
       "1.701411834604692D+38#", "1.701411834604692D+38"},
      {"comment", Raw({0x3A, 0x8F, 0xD9, 0x20, 0xB1, 0xE9}), "' \xB1\xE9", "' \xB1\xE9"},
  };
  const CharacterMap identity = tests::IdentityMap();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineText(c.statements), c.plain);
    EXPECT_EQ(LineText(c.statements, {.gwbasic = true}), c.gwbasic);
    EXPECT_EQ(LineText(c.statements, {.gwbasic = true, .character_map = &identity}), c.gwbasic);
  }
}

TEST(StatementDecoder, RefusedTokensGiveTheirPosition) {
  // The line's statements start at position 6; the position is one past the last byte taken.
  const struct {
    Bytes statements;
    std::size_t position;
  } cases[] = {
      {Raw({0x0D}), 7},
      {Raw({0x10}), 7},
      {Raw({'A', 0x1B}), 8},
      {Raw({0xFF, 0x80}), 8},
      {Raw({0xFD, 0x00}), 8},
      {Raw({0xFE, 0x22, 0x22}), 8},
      {Raw({0x91, 0x0D, 0x0A}), 8},
      {Keyword("PRINT") + Keyword("LEFT$") + Raw({0xFF, 0x22}), 11},
  };
  for (const auto& c : cases) {
    for (const bool fix : {false, true}) {
      const Conversion conversion = ConvertLine(c.statements, {.fix_mode = fix});
      EXPECT_EQ(conversion.outcome, Outcome::kRefusedToken);
      EXPECT_EQ(conversion.position, c.position);
      EXPECT_EQ(conversion.listing, "");
    }
  }
}

TEST(StatementDecoder, EndOfInputKeepsWhatWasWritten) {
  const Bytes start = Program().WithoutEndMark() + Raw({0x20, 0x12, 10, 0});
  const struct {
    Bytes rest;
    std::string listing;
  } cases[] = {
      {Keyword("PRINT") + Text(" A"), "10 PRINT A"},
      {Raw({'A', 0x3A}), "10 A"},  // the colon waits for the byte after it
      {Raw({'A', 0xFE}), "10 A"},  // so does a prefix keyword
      {Raw({'A', 0x1D, 0, 0}), "10 A"},
      {Raw({'A', 0x0E, 0x10}), "10 A"},  // so do constants of two bytes
      {Raw({'A', 0x1C}), "10 A"},
      {Raw({0x8F, 0x20, 'x', 'y'}), "10 REM xy"},
      {Raw({0x22, 'x'}), "10 \"x"},
  };
  for (const auto& c : cases) {
    const Conversion conversion = Convert(start + c.rest, {});
    EXPECT_EQ(conversion.outcome, Outcome::kEndOfInput);
    EXPECT_EQ(conversion.listing, c.listing);
    EXPECT_EQ(conversion.position, start.size() + c.rest.size() + 1);
  }
}

TEST(StatementDecoder, CharacterMapAppliesToCarriedBytesOnly) {
  CharacterMap map = tests::IdentityMap();
  map['A'] = "<a>";
  map[0xF9] = "<f9>";
  map[0x91] = "<91>";
  map[0x09] = "<tab>";
  const Bytes statements = Keyword("PRINT") + Raw({0x09, 'A', 0x22, 0x91, 'A', 0x22}) +
                           Keyword("DATA") + Raw({0xF9, 0x3A, 0x8F, 0x20, 'A', 0xF9});
  const Conversion conversion = ConvertLine(statements, {.character_map = &map});
  // A tab between statements is written as it is; one in a comment is a carried byte.
  EXPECT_EQ(conversion.listing, "10 PRINT\t<a>\"<91><a>\"DATA<f9>:REM <a><f9>\r\n");
}

TEST(StatementDecoder, MappedTextsOfEveryLengthAreWrittenWhole) {
  // Texts of a map reach past the 8 bytes that the run copies at a time, past the 14 of a rule,
  // and may hold bytes below 8 where the run keeps a text's size; each is written whole, also
  // behind a colon, and between keywords.
  const std::string texts[] = {
      "1234567",
      "12345678",
      "1234567\x01",
      "123456\x02",
      "\x03\x03\x03\x03\x03\x03\x03\x03\x03",
      "abcdefghijklmnopq",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    CharacterMap map = tests::IdentityMap();
    map['A'] = text;
    const Bytes statements = Keyword("RANDOMIZE") + Raw({'A', 0x3A, 'A', 0x3A}) +
                             Keyword("RANDOMIZE") + Raw({'A', 'A', 0x22, 'A', 0x22, 'A'});
    EXPECT_EQ(ConvertLine(statements, {.character_map = &map}).listing,
              "10 RANDOMIZE" + text + ":" + text + ":RANDOMIZE" + text + text + "\"" + text + "\"" +
                  text + "\r\n");
  }
}

TEST(StatementDecoder, MappedCarriedBytesAroundPrintableRuns) {
  // Printable ASCII goes through a map that writes it as itself in copies of up to 16 bytes; a
  // byte of another text may stand at any place of a comment, a string literal or DATA items of
  // any length, and a text longer than a rule, from the map itself, too.
  CharacterMap dos = *DosCharacterMap(437);
  CharacterMap long_texts = dos;
  long_texts[0xCD] = "<a text longer than a rule>";
  for (const CharacterMap* map : {&dos, &long_texts}) {
    for (const std::size_t length :
         std::initializer_list<std::size_t>{1, 15, 16, 17, 31, 32, 33, 47, 64, 65, 120}) {
      for (std::size_t other = 0; other <= length; other += length > 40 ? 7 : 1) {
        Bytes carried;
        std::string mapped;
        for (std::size_t i = 0; i < length; ++i) {
          const std::uint8_t byte =
              i == other ? (i % 2 == 0 ? 0xCD : 0x01) : static_cast<std::uint8_t>('a' + i % 26);
          carried.push_back(byte);
          mapped += (*map)[byte];
        }
        SCOPED_TRACE(::testing::Message() << "length " << length << ", other byte at " << other);
        const Options options{.character_map = map};
        EXPECT_EQ(LineText(Keyword("REM") + carried, options), "REM" + mapped);
        EXPECT_EQ(LineText(Keyword("PRINT") + Raw({0x22}) + carried + Raw({0x22, 0x3A}) +
                               Keyword("DATA") + carried,
                           options),
                  "PRINT\"" + mapped + "\":DATA" + mapped);
      }
    }
  }
}

// With LF line ends the listing differs only in the CR of every line end, whatever the other
// options, also where a comment or a string literal carries a CR LF of its own.
TEST(LineEnds, LfAloneChangesNothingElse) {
  const Bytes carried_crlf = Program()
                                 .Line(10, Keyword("REM") + Raw({' ', 'a', 0x0D, 0x0A, 'b'}))
                                 .Line(20, Keyword("PRINT") + Raw({'"', 0x0D, 0x0A, '"'}))
                                 .Line(30, Keyword("END"))
                                 .Build();
  EXPECT_EQ(Convert(carried_crlf, {.lf_line_ends = true}).listing,
            "10 REM a\r\nb\n20 PRINT\"\r\n\"\n30 END\n");
  const CharacterMap map = *DosCharacterMap(437);
  const Bytes demo = tests::DemoProgram();
  const Bytes truncated(demo.begin(), demo.end() - 5);
  const struct {
    const char* what;
    Bytes program;
    Options options;
  } cases[] = {
      {"the sample", demo, {}},
      {"the sample, GW-BASIC's form", demo, {.gwbasic = true}},
      {"the sample in UTF-8", demo, {.character_map = &map}},
      {"the sample, protected", tests::Protect(demo), {.decipher = true}},
      {"the sample damaged, and repaired", tests::Damage(demo), {.fix_mode = true}},
      {"the sample damaged", tests::Damage(demo), {}},
      {"the sample cut short", truncated, {}},
      {"carried CR LF", carried_crlf, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Conversion crlf = Convert(c.program, c.options);
    Options lf_options = c.options;
    lf_options.lf_line_ends = true;
    const Conversion lf = Convert(c.program, lf_options);
    EXPECT_EQ(lf.outcome, crlf.outcome);
    EXPECT_EQ(lf.position, crlf.position);
    EXPECT_EQ(lf.lines, crlf.lines);
    EXPECT_EQ(lf.corrupt_seen, crlf.corrupt_seen);
    EXPECT_EQ(lf.damaged, crlf.damaged);
    EXPECT_GT(crlf.lines, 0u);
    EXPECT_EQ(tests::LineEndsMadeLf(crlf.listing, lf.listing), static_cast<long>(crlf.lines));
  }
}

}  // namespace
}  // namespace toktxt
