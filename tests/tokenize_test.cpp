// Tokenize: text lines into the bytes GW-BASIC stores, one group of cases per rule, and the
// errors with their text lines.
#include "toktxt/tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "format/cipher.h"
#include "program_builder.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using tests::ByteConstant;
using tests::Bytes;
using tests::operator+;
using tests::Digit;
using tests::Hex;
using tests::Integer;
using tests::Keyword;
using tests::LineReference;
using tests::Octal;
using tests::Program;
using tests::Raw;
using tests::Text;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// `text` fed to a TextTokenizer in pieces, each ending before the next of `cuts` (rising).
Tokenization InPieces(std::string_view text, const std::vector<std::size_t>& cuts,
                      const TokenizeOptions& options) {
  TextTokenizer tokenizer(options);
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    tokenizer.Take(BytesOf(text.substr(from, cut - from)));
    from = cut;
  }
  tokenizer.Take(BytesOf(text.substr(from)));
  return tokenizer.Finish();
}

// The ways a text is cut into pieces: in two at every byte and a byte at a time for a short
// text; for a long one in two at its ends and in its middle, and in pieces of 1,000 and of 4,096
// bytes (the tool reads 65,536 at a time).
std::vector<std::vector<std::size_t>> CutsOf(std::size_t size) {
  std::vector<std::vector<std::size_t>> ways;
  const auto every = [&](std::size_t step) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = step; cut < size; cut += step) {
      cuts.push_back(cut);
    }
    ways.push_back(std::move(cuts));
  };
  if (size <= 600) {
    for (std::size_t cut = 0; cut <= size; ++cut) {
      ways.push_back({cut});
    }
    every(1);
  } else {
    for (const std::size_t cut : {std::size_t{1}, size / 3, size / 2, size - 1}) {
      ways.push_back({cut});
    }
    every(1000);
    every(4096);
  }
  return ways;
}

// The whole text through Tokenize; every text of these tests is also fed to a TextTokenizer in
// pieces, cut in every way of CutsOf, which must give the same Tokenization.
Tokenization TokenizeText(std::string_view text, const TokenizeOptions& options = {}) {
  const Tokenization whole = Tokenize(BytesOf(text), options);
  for (const std::vector<std::size_t>& cuts : CutsOf(text.size())) {
    const Tokenization pieces = InPieces(text, cuts, options);
    const bool same = pieces.outcome == whole.outcome && pieces.line == whole.line &&
                      pieces.lines == whole.lines && pieces.program == whole.program &&
                      pieces.bytes_after_end_mark == whole.bytes_after_end_mark &&
                      pieces.byte_order_mark == whole.byte_order_mark;
    if (!same) {
      ADD_FAILURE() << "in " << cuts.size() + 1 << " pieces, the first " << cuts.front()
                    << " bytes: outcome " << static_cast<int>(pieces.outcome) << " line "
                    << pieces.line << ", whole: outcome " << static_cast<int>(whole.outcome)
                    << " line " << whole.line << "; text: " << text.substr(0, 40);
      break;
    }
  }
  return whole;
}

// The statement bytes of the one line of `text`.
Bytes Statements(std::string_view text, const TokenizeOptions& options = {}) {
  const Tokenization result = TokenizeText(text, options);
  EXPECT_EQ(result.outcome, TokenizeOutcome::kTokenized) << text;
  // Kind byte, link and line number before, terminator and end mark after.
  if (result.program.size() < 8) {
    return {};
  }
  return Bytes(result.program.begin() + 5, result.program.end() - 3);
}

struct Case {
  std::string_view text;  // one line, after "10 "
  Bytes statements;
};

void CheckCases(const std::vector<Case>& cases, const TokenizeOptions& options = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(Statements("10 " + std::string(c.text), options), c.statements) << c.text;
  }
}

TEST(TokenizeProgram, LayoutLinksAndEndMark) {
  EXPECT_EQ(
      TokenizeText("10 PRINT 0\r\n20 END\r\n").program,
      Program().Line(10, Keyword("PRINT") + Text(" ") + Digit(0)).Line(20, Keyword("END")).Build());
  EXPECT_EQ(TokenizeText("").program, Raw({0xFF, 0, 0}));
}

// The line records of the program, counted as it is made: those that a conversion of it decodes.
TEST(TokenizeProgram, CountsTheLineRecordsItWrites) {
  struct LinesCase {
    std::string_view text;
    std::size_t lines;
  };
  const LinesCase cases[] = {
      {"", 0},
      {"10 END\r\n", 1},
      {"10 A\r\n20 B\r\n30 C\r\n", 3},
      {"20 B\r\n10 A\r\n20 C\r\n", 2},  // a later line of a number replaces it
      {"10 A\r\n20 B\r\n10\r\n", 1},    // a number alone deletes its line
      {"10 A\r\n\r\n  \r\n20 B\x1A"
       "30 C",
       2},                       // blank lines, and the end-of-file mark
      {"10 A\r\nPRINT\r\n", 0},  // stopped: no program
  };
  for (const LinesCase& c : cases) {
    const Tokenization made = TokenizeText(c.text);
    EXPECT_EQ(made.lines, c.lines) << c.text;
    if (made.outcome == TokenizeOutcome::kTokenized) {
      EXPECT_EQ(Convert(made.program, {}).lines, c.lines) << c.text;
      EXPECT_EQ(TokenizeText(c.text, {.protect = true}).lines, c.lines) << c.text;
    }
  }
}

TEST(TokenizeProgram, LineEndsBlankLinesAndEndOfFileMarks) {
  const Bytes expected = Program().Line(10, Text("A")).Line(20, Text("B")).Build();
  for (const std::string_view text :
       {"10 A\r\n20 B\r\n", "10 A\n20 B", "10 A\r20 B\r", "\r\n  \t \n10 A\r\n\r\n   20 B\r\n",
        "10 A\r\n20 B\r\n\x1A\x1A"}) {
    EXPECT_EQ(TokenizeText(text).program, expected) << text;
  }
}

// The text ends at an 0x1A where a line would begin or where its line cannot hold it, as LOAD
// ends a text at its end-of-file mark: what follows is counted, less the 0x1A bytes that pad the
// end. In a string or a comment 0x1A is a character (a real program holds one in a comment), and
// 0x1A bytes that end the text go.
TEST(TokenizeProgram, TextEndsAtTheEndOfFileMark) {
  const struct {
    std::string_view text;
    Bytes statements;
    std::uint64_t after;
  } cases[] = {
      {"10 A\x1A", Text("A"), 0},
      {"10 A\r\n\x1A\x1A\x1A", Text("A"), 0},
      {"10 A\r\n\x1A"
       "20 B\r\n\x1A\x1A",
       Text("A"), 6},
      {"10 A\r\n\x1A\x1A junk \x1Amore", Text("A"), 12},
      {"10 A\n\x1A\r\nPRINT", Text("A"), 7},
      {"10 \"\x1A\"\r\n\x1A", Text("\"\x1A\""), 0},
      {"10 REM \x1A\x1A", Keyword("REM") + Text(" "), 0},
      // Where the line cannot hold it, behind the last statement.
      {"10 A\x1A"
       "CP/M junk",
       Text("A"), 9},
      {"10 A\x1A\r\nGARBAGE\r\n\x1A", Text("A"), 11},
  };
  for (const auto& c : cases) {
    const Tokenization result = TokenizeText(c.text);
    EXPECT_EQ(Statements(c.text), c.statements) << c.text;
    EXPECT_EQ(result.bytes_after_end_mark, c.after) << c.text;
  }
  EXPECT_EQ(Statements("10 REM A\x1A"
                       "B\r\n"),
            Keyword("REM") + Text(" A\x1A"
                                  "B"));
}

// One rule for the end-of-file mark whatever the text's encoding: read as bytes, as UTF-8 through
// a code page (/U) and behind a byte order mark, a text ends at the same 0x1A and keeps the same
// 0x1A characters, and what follows the mark need not be UTF-8. Blanks or a tab may stand before
// the mark where a line would begin; a text line too long for any program still ends at a mark.
TEST(TokenizeProgram, OneEndOfFileRuleAsBytesAsUtf8AndBehindAByteOrderMark) {
  const std::optional<CharacterMap> dos = DosCharacterMap(437);
  ASSERT_TRUE(dos.has_value());
  const Bytes a = Program().Line(10, Text("A")).Build();
  // A keyword's token, then plain characters.
  const auto line = [](std::string_view keyword, std::string_view text) {
    Bytes statements = Keyword(keyword);
    statements.insert(statements.end(), text.begin(), text.end());
    return Program().Line(10, statements).Build();
  };
  const struct {
    std::string what;
    std::string text;
    Bytes program;
    std::uint64_t after;
  } cases[] = {
      {"a 0x1A in a string", "10 PRINT \"\x1A\"\r\n", line("PRINT", " \"\x1A\""), 0},
      {"in a comment",
       "10 REM A\x1A"
       "B\r\n",
       line("REM",
            " A\x1A"
            "B"),
       0},
      {"in DATA",
       "10 DATA A\x1A"
       "B\r\n",
       line("DATA",
            " A\x1A"
            "B"),
       0},
      {"the mark behind a statement, bytes of no UTF-8 behind it", "10 A\x1A\xFF\xFEjunk\r\n", a,
       8},
      {"a 0x1A in a string, then the mark", "10 PRINT \"\x1A\";\x1A\xFFjunk",
       line("PRINT", " \"\x1A\";"), 5},
      {"blanks, then the mark", "10 A\r\n   \x1A\r\n20 B\r\n", a, 8},
      {"a tab, then the mark", "10 A\r\n\t\x1A\xFF", a, 1},
      {"the mark in a text line too long for any program", "10 A\x1A" + std::string(70000, 'x'), a,
       70000},
  };
  for (const auto& c : cases) {
    const struct {
      std::string how;
      std::string text;
      TokenizeOptions options;
    } readings[] = {
        {"as bytes", c.text, {}},
        {"as UTF-8 in code page 437", c.text, {.character_map = &*dos}},
        {"behind a byte order mark", "\xEF\xBB\xBF" + c.text, {}},
    };
    for (const auto& reading : readings) {
      const Tokenization result = TokenizeText(reading.text, reading.options);
      EXPECT_EQ(result.outcome, TokenizeOutcome::kTokenized) << c.what << ", " << reading.how;
      EXPECT_EQ(result.program, c.program) << c.what << ", " << reading.how;
      EXPECT_EQ(result.bytes_after_end_mark, c.after) << c.what << ", " << reading.how;
    }
  }
  // A 0x1A is no mark behind a statement that already failed, nor where a character stands that
  // the code page reads as 0x1A (U+2192 in code page 437).
  for (const std::string& text : {std::string("PRINT\x1A"), std::string("  X\x1A\r\n10 A")}) {
    for (const TokenizeOptions& options :
         {TokenizeOptions{}, TokenizeOptions{.character_map = &*dos}}) {
      const Tokenization result = TokenizeText(text, options);
      EXPECT_EQ(result.outcome, TokenizeOutcome::kDirectStatement) << text;
      EXPECT_EQ(result.line, 1u) << text;
    }
  }
  const Tokenization arrow = TokenizeText("10 A\xE2\x86\x92junk", {.character_map = &*dos});
  EXPECT_EQ(arrow.outcome, TokenizeOutcome::kIllegalFunctionCall);
  EXPECT_EQ(arrow.line, 1u);
}

// A UTF-8 byte order mark is no part of the text: skipped, and the text read as UTF-8, through
// code page 437 unless a map is given.
TEST(TokenizeProgram, ByteOrderMarkSkippedAndTheTextReadAsUtf8) {
  const Tokenization plain = TokenizeText(
      "\xEF\xBB\xBF"
      "10 PRINT \"\xC3\xA9\"\r\n");
  EXPECT_TRUE(plain.byte_order_mark);
  EXPECT_EQ(Statements("\xEF\xBB\xBF"
                       "10 PRINT \"\xC3\xA9\""),
            Keyword("PRINT") + Text(" \"") + Raw({0x82}) + Text("\""));
  const std::optional<CharacterMap> greek = DosCharacterMap(737);
  ASSERT_TRUE(greek.has_value());
  EXPECT_EQ(Statements("\xEF\xBB\xBF"
                       "10 \"\xCE\x91\"",
                       {.character_map = &*greek}),
            Text("\"") + Raw({0x80}) + Text("\""));
  EXPECT_FALSE(TokenizeText("10 A\r\n").byte_order_mark);
  // Only at the very start; later it is text like any other.
  EXPECT_EQ(TokenizeText("10 A\r\n\xEF\xBB\xBF"
                         "20 B")
                .outcome,
            TokenizeOutcome::kDirectStatement);
}

// Pieces split anywhere, even inside a CR LF or a byte order mark, give the same result as the
// whole text.
TEST(TokenizePieces, AnySplitGivesTheWholeTextsResult) {
  const std::string text =
      "\xEF\xBB\xBF"
      "10 PRINT \"A\"\r\n20 B\r30 C\n\r\n40 D\r\n\x1Ajunk\x1A";
  const Tokenization whole = TokenizeText(text);
  ASSERT_EQ(whole.outcome, TokenizeOutcome::kTokenized);
  const auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t split = 0; split <= text.size(); ++split) {
    TextTokenizer tokenizer({});
    tokenizer.Take(std::span(bytes, split));
    tokenizer.Take(std::span(bytes + split, text.size() - split));
    const Tokenization parts = tokenizer.Finish();
    EXPECT_EQ(parts.program, whole.program) << split;
    EXPECT_EQ(parts.bytes_after_end_mark, whole.bytes_after_end_mark) << split;
    EXPECT_TRUE(parts.byte_order_mark) << split;
  }
  TextTokenizer bytewise({});
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytewise.Take(std::span(bytes + i, 1));
  }
  EXPECT_EQ(bytewise.Finish().program, whole.program);
}

// The run stops at the first line that cannot be tokenized, and tells so at once.
TEST(TokenizePieces, StopsAtTheFirstFatalLine) {
  TextTokenizer tokenizer({});
  const std::string_view first = "10 A\r\nPRINT\r\n";
  EXPECT_FALSE(
      tokenizer.Take(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size())));
  const std::string_view later = "20 B\r\n";
  EXPECT_FALSE(
      tokenizer.Take(std::span(reinterpret_cast<const std::uint8_t*>(later.data()), later.size())));
  const Tokenization result = tokenizer.Finish();
  EXPECT_EQ(result.outcome, TokenizeOutcome::kDirectStatement);
  EXPECT_EQ(result.line, 2u);
}

// A text line longer than the largest program cannot make a program line, in one piece or
// many.
TEST(TokenizePieces, TextLineLongerThanAProgramOverflows) {
  const std::string text = "10 A\n20 REM" + std::string(70000, ' ') + "\n30 B\n";
  EXPECT_EQ(TokenizeText(text).outcome, TokenizeOutcome::kLineBufferOverflow);
  EXPECT_EQ(TokenizeText(text).line, 2u);
  TextTokenizer tokenizer({});
  const auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += 1000) {
    tokenizer.Take(std::span(bytes + at, std::min<std::size_t>(1000, text.size() - at)));
  }
  const Tokenization pieces = tokenizer.Finish();
  EXPECT_EQ(pieces.outcome, TokenizeOutcome::kLineBufferOverflow);
  EXPECT_EQ(pieces.line, 2u);
}

// A text line of more than 65,535 bytes stops the run whatever it holds and wherever the pieces
// are cut: blanks alone, a number that deletes its line, blanks before the number, the last line
// without a line end; but an end-of-file mark in it ends the text there. One of 65,535 bytes is a
// line.
TEST(TokenizePieces, TextLineOverTheLargestProgramStopsInOnePieceOrMany) {
  const std::string blanks(65536, ' ');
  const std::string most(65535, ' ');
  const struct {
    std::string text;
    TokenizeOutcome outcome;
    std::size_t line;
  } cases[] = {
      {"10 A\r\n" + blanks + "\r\n20 B\r\n", TokenizeOutcome::kLineBufferOverflow, 2},
      {"10 A\r\n" + most + "\r\n20 B\r\n", TokenizeOutcome::kTokenized, 0},
      {"10 A\n20" + blanks.substr(2) + "\n", TokenizeOutcome::kLineBufferOverflow, 2},
      {"10 A\n20" + most.substr(2) + "\n", TokenizeOutcome::kTokenized, 0},
      {blanks.substr(4) + "10 A\r", TokenizeOutcome::kLineBufferOverflow, 1},
      {"10 A\x1A" + std::string(65531, 'x') + "\r\n", TokenizeOutcome::kTokenized, 0},
      {"10 A\x1A" + std::string(65530, 'x') + "\r\n", TokenizeOutcome::kTokenized, 0},
      {"10 A\r\n" + blanks, TokenizeOutcome::kLineBufferOverflow, 2},
      {"10 A\r\n" + most, TokenizeOutcome::kTokenized, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const Tokenization result = TokenizeText(c.text);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.line, c.line);
  }
}

// Lines replaced and deleted many times over: the lines each number holds at the end, in order,
// however often the kept lines are gathered anew.
TEST(TokenizePieces, ManyReplacedLinesKeepTheLastOfEachNumber) {
  TextTokenizer tokenizer({});
  std::string round;
  for (int pass = 0; pass < 20000; ++pass) {
    round.clear();
    for (int number = 50; number >= 10; number -= 10) {
      round += std::to_string(number) + " X" + std::to_string(pass) + "\n";
    }
    round += "30\n";  // deleted in every round, typed again in the next
    tokenizer.Take(std::span(reinterpret_cast<const std::uint8_t*>(round.data()), round.size()));
  }
  EXPECT_EQ(tokenizer.Finish().program, Program()
                                            .Line(10, Text("X19999"))
                                            .Line(20, Text("X19999"))
                                            .Line(40, Text("X19999"))
                                            .Line(50, Text("X19999"))
                                            .Build());
}

TEST(TokenizeProgram, OneSeparatorBlankAndTheStatementsToTheirLastByte) {
  CheckCases({{"X", Text("X")}, {"  X  ", Text("  X  ")}, {"\tX", Text("\tX")}});
  EXPECT_EQ(Statements("10X"), Text("X"));
  EXPECT_EQ(TokenizeText("0 X\r\n65529 Y").program,
            Program().Line(0, Text("X")).Line(65529, Text("Y")).Build());
}

TEST(TokenizeProgram, RisingOrderReplacementAndDeletion) {
  EXPECT_EQ(TokenizeText("30 C\n10 A\n20 X\n20 B\n40 D\n40\n50 E\n50   \n").program,
            Program().Line(10, Text("A")).Line(20, Text("B")).Line(30, Text("C")).Build());
  EXPECT_EQ(TokenizeText("10 A\n10\n10 B\n").program, Program().Line(10, Text("B")).Build());
}

TEST(TokenizeProgram, ProtectedForm) {
  const Bytes plain = Program().Line(10, Keyword("PRINT")).Build();
  EXPECT_EQ(TokenizeText("10 PRINT", {.protect = true}).program, tests::Protect(plain));
}

TEST(TokenizeStatements, StringsCommentsAndData) {
  CheckCases({
      {"PRINT \"a:'REM\"", Keyword("PRINT") + Text(" \"a:'REM\"")},
      {"PRINT \"open", Keyword("PRINT") + Text(" \"open")},
      {"X 'a \"b", Text("X ") + Raw({0x3A, 0x8F, 0xD9}) + Text("a \"b")},
      {"REM print x", Keyword("REM") + Text(" print x")},
      {"X:REM y", Text("X:") + Keyword("REM") + Text(" y")},
      {"DATA a, \"b:c\" ,d:print", Keyword("DATA") + Text(" a, \"b:c\" ,d:") + Keyword("PRINT")},
  });
}

TEST(TokenizeStatements, BlanksTabsAndUpperCase) {
  CheckCases({
      {"print  a\tb", Keyword("PRINT") + Text("  A\tB")},
      {"x$ = left$(y$, 2)", Text("X$ ") + Keyword("=") + Text(" ") + Keyword("LEFT$") +
                                Text("(Y$, ") + Digit(2) + Text(")")},
  });
}

TEST(TokenizeStatements, LongestKeywordThatEndsAWord) {
  CheckCases({
      {"SCORE=TOKEN", Text("SCORE") + Keyword("=") + Text("TOKEN")},
      {"REMAINDER=1", Text("REMAINDER") + Keyword("=") + Digit(1)},
      {"DEFINT A", Keyword("DEFINT") + Text(" A")},
      {"X=CHR$(65)",
       Text("X") + Keyword("=") + Keyword("CHR$") + Text("(") + ByteConstant(65) + Text(")")},
      {"PRINT TAB(5)", Keyword("PRINT") + Text(" ") + Keyword("TAB(") + Digit(5) + Text(")")},
      {"X=FNAB(1)", Text("X") + Keyword("=") + Keyword("FN") + Text("AB(") + Digit(1) + Text(")")},
      {"X=FNPRINT", Text("X") + Keyword("=") + Keyword("FN") + Text("PRINT")},
      {"?X", Keyword("PRINT") + Text("X")},
      {"PALETTE 1,2", Keyword("PALETTE") + Text(" ") + Digit(1) + Text(",") + Digit(2)},
      {"X=CVI(A$)", Text("X") + Keyword("=") + Keyword("CVI") + Text("(A$)")},
      {"A.B=1", Text("A.B") + Keyword("=") + Digit(1)},
  });
}

TEST(TokenizeStatements, PrintAgainstTheNextWord) {
  CheckCases({
      {"PRINTTAB(15)", Keyword("PRINT") + Keyword("TAB(") + ByteConstant(15) + Text(")")},
      {"PRINTX", Keyword("PRINT") + Text("X")},
      {"X=1:PRINTX",
       Text("X") + Keyword("=") + Digit(1) + Text(":") + Keyword("PRINT") + Text("X")},
      {"PRINTED=0", Text("PRINTED") + Keyword("=") + Digit(0)},
      {"PRINTED(2) = 0",
       Text("PRINTED(") + Digit(2) + Text(") ") + Keyword("=") + Text(" ") + Digit(0)},
      {"X=Y OR PRINTED=1", Text("X") + Keyword("=") + Text("Y ") + Keyword("OR") +
                               Text(" PRINTED") + Keyword("=") + Digit(1)},
      {"LPRINT TO PRINTER", Keyword("LPRINT") + Text(" ") + Keyword("TO") + Text(" PRINTER")},
  });
}

TEST(TokenizeStatements, DigitsAfterANameArePlain) {
  CheckCases({
      {"OPTION BASE 1", Keyword("OPTION") + Text(" BASE 1")},
      {"OPEN \"F\" AS 1", Keyword("OPEN") + Text(" \"F\" AS 1")},
      {"X1=2", Text("X1") + Keyword("=") + Digit(2)},
  });
}

TEST(TokenizeStatements, Operators) {
  CheckCases({{"A>=B<>C+D-E*F/G^H\\I", Text("A") + Keyword(">") + Keyword("=") + Text("B") +
                                           Keyword("<") + Keyword(">") + Text("C") + Keyword("+") +
                                           Text("D") + Keyword("-") + Text("E") + Keyword("*") +
                                           Text("F") + Keyword("/") + Text("G") + Keyword("^") +
                                           Text("H") + Keyword("\\") + Text("I")}});
}

TEST(TokenizeStatements, ElseAndWhileAsStored) {
  const Bytes colon_else = Raw({0x3A}) + Keyword("ELSE");
  CheckCases({
      {"IF X THEN 5 ELSE 6", Keyword("IF") + Text(" X ") + Keyword("THEN") + Text(" ") +
                                 LineReference(5) + Text(" ") + colon_else + Text(" ") +
                                 LineReference(6)},
      {"IF X THEN 5 :ELSE 6", Keyword("IF") + Text(" X ") + Keyword("THEN") + Text(" ") +
                                  LineReference(5) + Text(" ") + colon_else + Text(" ") +
                                  LineReference(6)},
      {"WHILE X", Keyword("WHILE") + Keyword("+") + Text(" X")},
      {"WHILE+ X", Keyword("WHILE") + Keyword("+") + Text(" X")},
  });
  // GW-BASIC's listing form: the stored colon and + are not shown, so they are always stored.
  CheckCases(
      {
          {"IF X THEN 5 ELSE 6", Keyword("IF") + Text(" X ") + Keyword("THEN") + Text(" ") +
                                     LineReference(5) + Text(" ") + colon_else + Text(" ") +
                                     LineReference(6)},
          {"A:ELSE", Text("A:") + colon_else},
          {"WHILE X", Keyword("WHILE") + Keyword("+") + Text(" X")},
          {"WHILE+X", Keyword("WHILE") + Keyword("+") + Keyword("+") + Text("X")},
      },
      {.gwbasic = true});
}

TEST(TokenizeNumbers, LineNumbers) {
  CheckCases({
      {"GOTO 100", Keyword("GOTO") + Text(" ") + LineReference(100)},
      {"ON X GOSUB 10, 20,30", Keyword("ON") + Text(" X ") + Keyword("GOSUB") + Text(" ") +
                                   LineReference(10) + Text(", ") + LineReference(20) + Text(",") +
                                   LineReference(30)},
      {"LIST 420-610",
       Keyword("LIST") + Text(" ") + LineReference(420) + Keyword("-") + LineReference(610)},
      {"IF X THEN 65535",
       Keyword("IF") + Text(" X ") + Keyword("THEN") + Text(" ") + LineReference(65535)},
      {"RUN 70000", Keyword("RUN") + Text(" ") + tests::Single(70000.0f)},
      // Digits that go on as a real number are that number, as its listing reads back.
      {"GOTO 7.5", Keyword("GOTO") + Text(" ") + tests::Single(7.5f)},
      {"GOTO 1E2", Keyword("GOTO") + Text(" ") + tests::Single(100.0f)},
      {"GOTO 100!", Keyword("GOTO") + Text(" ") + tests::Single(100.0f)},
      {"GOTO 10#", Keyword("GOTO") + Text(" ") + tests::Double(10.0)},
      {"IF ERL=7.5",
       Keyword("IF") + Text(" ") + Keyword("ERL") + Keyword("=") + tests::Single(7.5f)},
      {"GOTO 10%", Keyword("GOTO") + Text(" ") + LineReference(10) + Text("%")},
      {"GOTO 1D1%", Keyword("GOTO") + Text(" ") + LineReference(1) + Text("D1%")},
      {"IF ERL=700 THEN 5", Keyword("IF") + Text(" ") + Keyword("ERL") + Keyword("=") +
                                LineReference(700) + Text(" ") + Keyword("THEN") + Text(" ") +
                                LineReference(5)},
      {"IF ERL <> 700", Keyword("IF") + Text(" ") + Keyword("ERL") + Text(" ") + Keyword("<") +
                            Keyword(">") + Text(" ") + LineReference(700)},
      {"X=ERL+700", Text("X") + Keyword("=") + Keyword("ERL") + Keyword("+") + Integer(700)},
      {"GOTO 10:X=20", Keyword("GOTO") + Text(" ") + LineReference(10) + Text(":X") + Keyword("=") +
                           ByteConstant(20)},
  });
}

TEST(TokenizeNumbers, Integers) {
  CheckCases({
      {"X=0", Text("X") + Keyword("=") + Digit(0)},
      {"X=9", Text("X") + Keyword("=") + Digit(9)},
      {"X=10", Text("X") + Keyword("=") + ByteConstant(10)},
      {"X=255", Text("X") + Keyword("=") + ByteConstant(255)},
      {"X=256", Text("X") + Keyword("=") + Integer(256)},
      {"X=32767", Text("X") + Keyword("=") + Integer(32767)},
      {"X=007%", Text("X") + Keyword("=") + Digit(7)},
  });
}

TEST(TokenizeNumbers, TypesByMarkExponentAndDigits) {
  using tests::Double;
  using tests::Single;
  CheckCases({
      {"X=32768", Text("X") + Keyword("=") + Single(32768.0f)},
      {"X=1234567", Text("X") + Keyword("=") + Single(1234567.0f)},
      {"X=12345678", Text("X") + Keyword("=") + Double(12345678.0)},
      {"X=1.5", Text("X") + Keyword("=") + Single(1.5f)},
      {"X=1.234567", Text("X") + Keyword("=") + Single(1.234567f)},
      {"X=5!", Text("X") + Keyword("=") + Single(5.0f)},
      {"X=5#", Text("X") + Keyword("=") + Double(5.0)},
      {"X=1E3", Text("X") + Keyword("=") + Single(1000.0f)},
      {"X=1e+3", Text("X") + Keyword("=") + Single(1000.0f)},
      {"X=1D3", Text("X") + Keyword("=") + Double(1000.0)},
      {"X=.5", Text("X") + Keyword("=") + Single(0.5f)},
      {"X=1.", Text("X") + Keyword("=") + Single(1.0f)},
      {"X=0!", Text("X") + Keyword("=") + Raw({0x1D, 0, 0, 0, 0})},
      {"X=0#", Text("X") + Keyword("=") + Raw({0x1F, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"X=1E-60", Text("X") + Keyword("=") + Raw({0x1D, 0, 0, 0, 0})},
      // The letter is an exponent only with a digit behind it.
      {"IF X=2ELSE 5", Keyword("IF") + Text(" X") + Keyword("=") + Digit(2) + Raw({0x3A}) +
                           Keyword("ELSE") + Text(" ") + LineReference(5)},
      {"X=1E", Text("X") + Keyword("=") + Digit(1) + Text("E")},
  });
}

// A single is the nearest value, unless the nearest lists as a text (7 digits) that gives
// another: then the value that its own listed text gives. 16777217 lies halfway between 16777216
// and 16777218; the even one, 16777216, lists as 1.677722E+07, which is nearest to 16777220.
TEST(TokenizeNumbers, NearestSingleOrTheOneItsListedTextGives) {
  CheckCases({
      {"X=16777217!", Text("X") + Keyword("=") + tests::Single(16777220.0f)},
      {"X=16777219!", Text("X") + Keyword("=") + tests::Single(16777220.0f)},
      {"X=111111111111111!", Text("X") + Keyword("=") + tests::Single(1.111111e14f)},
      {"X=.1", Text("X") + Keyword("=") + Raw({0x1D, 0xCD, 0xCC, 0x4C, 0x7D})},
      {"X=1.701412E+38", Text("X") + Keyword("=") + Raw({0x1D, 0xFF, 0xFF, 0x7F, 0xFF})},
  });
}

TEST(TokenizeNumbers, DoublesThatListAsWritten) {
  CheckCases({
      // The nearest (…D7) lists as 4.999999999999999D-03#; the one above lists as .005#.
      {"X=.005#",
       Text("X") + Keyword("=") + Raw({0x1F, 0xD8, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0x23, 0x79})},
      {"X=1.50#", Text("X") + Keyword("=") + tests::Double(1.5)},
      // 2^-128 + 2^-183: 56 bits are needed; binary64 would round the text first.
      {"X=.1#",
       Text("X") + Keyword("=") + Raw({0x1F, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D})},
  });
}

TEST(TokenizeNumbers, HexadecimalAndOctal) {
  CheckCases({
      {"X=&H1F", Text("X") + Keyword("=") + Hex(0x1F)},
      {"X=&hffff", Text("X") + Keyword("=") + Hex(0xFFFF)},
      {"X=&O17", Text("X") + Keyword("=") + Octal(017)},
      {"X=&17", Text("X") + Keyword("=") + Octal(017)},
      {"X=&177777", Text("X") + Keyword("=") + Octal(0177777)},
      {"X=&X", Text("X") + Keyword("=") + Text("&X")},
  });
}

// A constant that is the value GW-BASIC stores for its own listed text comes back as the same
// bytes, the largest single (listed a little above its value) among them. (The nearest single
// to pi, DB 0F 49 82, is not one: its text 3.141593 is nearer to DC 0F 49 82.)
TEST(TokenizeNumbers, ListedConstantsComeBack) {
  const std::vector<Bytes> constants = {
      Raw({0x1D, 0xDC, 0x0F, 0x49, 0x82}), Raw({0x1D, 0x00, 0x00, 0x00, 0x01}),
      Raw({0x1D, 0xFF, 0xFF, 0x7F, 0xFF}),
      Raw({0x1F, 0xD8, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0x23, 0x79}),
      Raw({0x1F, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D})};
  for (const Bytes& constant : constants) {
    for (const bool gwbasic : {false, true}) {
      const Bytes program = Program().Line(10, Text("X") + Keyword("=") + constant).Build();
      const Conversion listing = Convert(program, {.gwbasic = gwbasic});
      ASSERT_EQ(listing.outcome, Outcome::kConverted);
      EXPECT_EQ(TokenizeText(listing.listing, {.gwbasic = gwbasic}).program, program)
          << listing.listing;
    }
  }
}

TEST(TokenizeCodePage, Utf8CharactersBackToTheirBytes) {
  const std::optional<CharacterMap> map = DosCharacterMap(437);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(Statements("10 PRINT \"\xC3\xA9\xE2\x98\xBA\"", {.character_map = &*map}),
            Keyword("PRINT") + Text(" \"") + Raw({0x82, 0x01}) + Text("\""));
  const Tokenization missing =
      TokenizeText("10 A\n20 PRINT \"\xE2\x82\xAC\"", {.character_map = &*map});
  EXPECT_EQ(missing.outcome, TokenizeOutcome::kCharacterNotInCodePage);
  EXPECT_EQ(missing.line, 2u);
}

TEST(TokenizeErrors, EachWithItsTextLine) {
  const struct {
    std::string text;
    TokenizeOutcome outcome;
    std::size_t line;
  } cases[] = {
      {"10 A\r\nPRINT 1\r\n", TokenizeOutcome::kDirectStatement, 2},
      {"10 A\n\n65530 B\n", TokenizeOutcome::kSyntaxError, 3},
      {"10 A\n99999999999999999999 B\n", TokenizeOutcome::kSyntaxError, 2},
      {"10 " + std::string(255, 'A') + "\n20 " + std::string(256, 'A'),
       TokenizeOutcome::kLineBufferOverflow, 2},
      // A long text line is no limit: 100 blanks and PRINT make 101 bytes.
      {"10 " + std::string(255, '?') + "\n20 ?" + std::string(255, '?'),
       TokenizeOutcome::kLineBufferOverflow, 2},
      {"10 X=1E39", TokenizeOutcome::kOverflow, 1},
      {"10 X=1.8D+38#", TokenizeOutcome::kOverflow, 1},
      {"10 X=32768%", TokenizeOutcome::kOverflow, 1},
      {"10 X=&H10000", TokenizeOutcome::kOverflow, 1},
      {std::string("10 A\n20 \"\0\"", 11), TokenizeOutcome::kIllegalFunctionCall, 2},
      {"10 X=\x81", TokenizeOutcome::kIllegalFunctionCall, 1},
  };
  for (const auto& c : cases) {
    const Tokenization result = TokenizeText(c.text);
    EXPECT_EQ(result.outcome, c.outcome) << c.text.substr(0, 40);
    EXPECT_EQ(result.line, c.line) << c.text.substr(0, 40);
    EXPECT_TRUE(result.program.empty());
  }
  EXPECT_EQ(TokenizeText("10 " + std::string(100, ' ') + "PRINT").outcome,
            TokenizeOutcome::kTokenized);
}

TEST(TokenizeErrors, OutOfMemoryAtTheLineThatPassesTheLimit) {
  std::string text;
  std::size_t line = 0;
  for (; line < 400; ++line) {
    text += std::to_string(line) + " \"" + std::string(240, 'X') + "\"\n";
  }
  const Tokenization result = TokenizeText(text);
  EXPECT_EQ(result.outcome, TokenizeOutcome::kOutOfMemory);
  // 247 bytes a record, and the records end below address 0xFFFF, starting at 0x126E.
  EXPECT_EQ(result.line, (0xFFFF - 0x126E) / 247 + 1);
  // Replaced lines count once.
  std::string replaced;
  for (line = 0; line < 400; ++line) {
    replaced += "10 \"" + std::string(240, 'X') + "\"\n";
  }
  EXPECT_EQ(TokenizeText(replaced).outcome, TokenizeOutcome::kTokenized);
}

}  // namespace
}  // namespace toktxt
