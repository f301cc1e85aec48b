// The parts of a listing that Convert tells besides its text (ConversionParts): the spans of
// small assembled programs, covering the listing exactly, on the same listing that Convert
// writes, and the missing line references, found by every decoder in the same decoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/internal_options.h"
#include "program_builder.h"
#include "toktxt/annotate.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using tests::Bytes;
using tests::operator+;
using tests::Digit;
using tests::Hex;
using tests::Keyword;
using tests::LineReference;
using tests::Program;
using tests::Raw;
using tests::Single;
using tests::Text;

using Part = std::pair<std::string, SpanKind>;

constexpr SpanKind kNumber = SpanKind::kLineNumber;
constexpr SpanKind kKeyword = SpanKind::kKeyword;
constexpr SpanKind kReference = SpanKind::kLineReference;
constexpr SpanKind kConstant = SpanKind::kConstant;
constexpr SpanKind kString = SpanKind::kString;
constexpr SpanKind kComment = SpanKind::kComment;
constexpr SpanKind kData = SpanKind::kData;
constexpr SpanKind kText = SpanKind::kText;

// Checks that `spans` cover `listing` exactly, in order, with only line numbers and references
// standing next to spans of their own kind, and returns the text and kind of each.
std::vector<Part> PartsOf(const std::string& listing, const std::vector<Span>& spans) {
  std::vector<Part> parts;
  std::size_t end = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    EXPECT_EQ(span.offset, end) << "span " << i << " leaves a gap or overlaps";
    EXPECT_GT(span.length, 0u) << "span " << i << " is empty";
    if (i > 0 && spans[i - 1].kind == span.kind) {
      EXPECT_TRUE(span.kind == kNumber || span.kind == kReference)
          << "spans " << i - 1 << " and " << i << " should be one";
    }
    end = span.offset + span.length;
    if (end > listing.size()) {
      ADD_FAILURE() << "span " << i << " runs past the listing's " << listing.size() << " bytes";
      return parts;
    }
    parts.emplace_back(listing.substr(span.offset, span.length), span.kind);
  }
  EXPECT_EQ(end, listing.size()) << "the spans end before the listing";
  return parts;
}

// The parts of the listing of `program`, checked against what Convert writes.
std::vector<Part> Parts(const Bytes& program, const Options& options = {}) {
  std::vector<Span> spans;
  const Conversion annotated = ConvertAnnotated(program, options, &spans);
  const Conversion converted = Convert(program, options);
  EXPECT_EQ(annotated.listing, converted.listing);
  EXPECT_EQ(annotated.outcome, converted.outcome);
  EXPECT_EQ(annotated.position, converted.position);
  EXPECT_EQ(Annotate(program, options), spans);
  return PartsOf(converted.listing, spans);
}

std::vector<Part> LineStart(const std::string& number) {
  return {{number, kNumber}, {" ", kText}};
}

// Parts put one after the other: neighbours of one kind become one part, as in Annotate's spans,
// but line numbers and references.
std::vector<Part> operator+(std::vector<Part> left, const std::vector<Part>& right) {
  for (const Part& part : right) {
    if (!left.empty() && left.back().second == part.second && part.second != kNumber &&
        part.second != kReference) {
      left.back().first += part.first;
    } else {
      left.push_back(part);
    }
  }
  return left;
}

const Part kLineEnd = {"\r\n", kText};

struct AnnotateCase {
  const char* what;
  Bytes statements;         // of line 10
  std::vector<Part> parts;  // after "10 ", up to the line end
  Options options = {};
};

TEST(Annotate, KindsOfOneLine) {
  const AnnotateCase cases[] = {
      {"keyword, string literal, names and a reference",
       Keyword("PRINT") + Text(" \"HI\";A:") + Keyword("GOTO") + Text(" ") + LineReference(10),
       {{"PRINT", kKeyword},
        {" ", kText},
        {"\"HI\"", kString},
        {";A:", kText},
        {"GOTO", kKeyword},
        {" ", kText},
        {"10", kReference}}},
      {"two-byte keyword and constants",
       Text("A=") + Keyword("SQR") + Text("(") + Hex(255) + Text("+") + Single(1.5f) + Text("+") +
           Digit(7) + Text(")"),
       {{"A=", kText},
        {"SQR", kKeyword},
        {"(", kText},
        {"&HFF", kConstant},
        {"+", kText},
        {"1.5!", kConstant},
        {"+", kText},
        {"7", kConstant},
        {")", kText}}},
      {"operators are keywords, neighbours joined",
       Text("IF A") + Keyword(">") + Keyword("=") + Digit(1) + Text(" ") + Keyword("THEN") +
           Text(" ") + LineReference(20),
       {{"IF A", kText},
        {">=", kKeyword},
        {"1", kConstant},
        {" ", kText},
        {"THEN", kKeyword},
        {" ", kText},
        {"20", kReference}}},
      {"references side by side stay apart",
       Keyword("ON") + Text(" X ") + Keyword("GOTO") + Text(" ") + LineReference(100) + Text(",") +
           LineReference(200) + LineReference(300),
       {{"ON", kKeyword},
        {" X ", kText},
        {"GOTO", kKeyword},
        {" ", kText},
        {"100", kReference},
        {",", kText},
        {"200", kReference},
        {"300", kReference}}},
      {"comment after REM, to the line end",
       Keyword("REM") + Text(" a \"note\" GOTO"),
       {{"REM a \"note\" GOTO", kComment}}},
      {"apostrophe comment after a statement",
       Keyword("CLS") + Raw({0x3A, 0x8F, 0xD9}) + Text(" done"),
       {{"CLS", kKeyword}, {"' done", kComment}}},
      {"colon REM comment",
       Text("A") + Raw({0x3A, 0x8F}) + Text(" x"),
       {{"A", kText}, {":REM x", kComment}}},
      {"DATA items, literals among them, up to the colon",
       Keyword("DATA") + Text(" 1,\"A:B\",C:") + Keyword("END"),
       {{"DATA", kKeyword}, {" 1,\"A:B\",C", kData}, {":", kText}, {"END", kKeyword}}},
      {"unclosed literal runs to the line end",
       Keyword("PRINT") + Text(" \"AB") + Keyword("GOTO"),
       {{"PRINT", kKeyword}, {" ", kText}, {"\"AB\x89", kString}}},
      {"dropped bytes write nothing", Text("A") + Raw({0x80, 0x07}) + Text("B"), {{"AB", kText}}},
      {"ELSE behind its stored colon",
       Keyword("IF") + Text(" A ") + Keyword("THEN") + Text(" ") + LineReference(20) + Raw({0x3A}) +
           Keyword("ELSE") + Text(" ") + LineReference(30),
       {{"IF", kKeyword},
        {" A ", kText},
        {"THEN", kKeyword},
        {" ", kText},
        {"20", kReference},
        {":", kText},
        {"ELSE", kKeyword},
        {" ", kText},
        {"30", kReference}}},
      {"ELSE without its colon in GW-BASIC's form",
       Text("A") + Raw({0x3A}) + Keyword("ELSE") + Text(" ") + LineReference(30),
       {{"A", kText}, {"ELSE", kKeyword}, {" ", kText}, {"30", kReference}},
       {.gwbasic = true}},
  };
  for (const AnnotateCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parts(Program().Line(10, c.statements).Build(), c.options),
              LineStart("10") + c.parts + std::vector<Part>{kLineEnd});
  }
}

// Words that GW-BASIC stores as letters are keywords in the statements that read them, and
// names elsewhere.
TEST(Annotate, KeywordsStoredAsLetters) {
  const AnnotateCase cases[] = {
      {"OPEN ... FOR OUTPUT AS",
       Keyword("OPEN") + Text(" \"F\" ") + Keyword("FOR") + Text(" OUTPUT AS 1"),
       {{"OPEN", kKeyword},
        {" ", kText},
        {"\"F\"", kString},
        {" ", kText},
        {"FOR", kKeyword},
        {" ", kText},
        {"OUTPUT", kKeyword},
        {" ", kText},
        {"AS", kKeyword},
        {" 1", kText}}},
      {"APPEND, and AS after a #",
       Keyword("OPEN") + Text(" F$ ") + Keyword("FOR") + Text(" APPEND AS #2"),
       {{"OPEN", kKeyword},
        {" F$ ", kText},
        {"FOR", kKeyword},
        {" ", kText},
        {"APPEND", kKeyword},
        {" ", kText},
        {"AS", kKeyword},
        {" #2", kText}}},
      {"FIELD ... AS, names beside",
       Keyword("FIELD") + Text(" 1, 20 AS A$, 10 AS BASE$"),
       {{"FIELD", kKeyword},
        {" 1, 20 ", kText},
        {"AS", kKeyword},
        {" A$, 10 ", kText},
        {"AS", kKeyword},
        {" BASE$", kText}}},
      {"DEF SEG, and SEG as a name after the colon",
       Keyword("DEF") + Text(" SEG:SEG=1"),
       {{"DEF", kKeyword}, {" ", kText}, {"SEG", kKeyword}, {":SEG=1", kText}}},
      {"OPTION BASE",
       Keyword("OPTION") + Text(" BASE 1"),
       {{"OPTION", kKeyword}, {" ", kText}, {"BASE", kKeyword}, {" 1", kText}}},
      {"CHAIN ... ALL",
       Keyword("CHAIN") + Text(" \"B\",10,ALL"),
       {{"CHAIN", kKeyword}, {" ", kText}, {"\"B\"", kString}, {",10,", kText}, {"ALL", kKeyword}}},
      {"the same letters elsewhere are names",
       Keyword("PRINT") + Text(" AS;ALL;OUTPUT;ASK"),
       {{"PRINT", kKeyword}, {" AS;ALL;OUTPUT;ASK", kText}}},
      {"a name before the statement, a keyword after THEN",
       Text("AS=1:") + Keyword("IF") + Text(" AS ") + Keyword("THEN") + Text(" ") +
           Keyword("OPEN") + Text(" \"F\" ") + Keyword("FOR") + Text(" ") + Keyword("INPUT") +
           Text(" AS 1"),
       {{"AS=1:", kText},
        {"IF", kKeyword},
        {" AS ", kText},
        {"THEN", kKeyword},
        {" ", kText},
        {"OPEN", kKeyword},
        {" ", kText},
        {"\"F\"", kString},
        {" ", kText},
        {"FOR", kKeyword},
        {" ", kText},
        {"INPUT", kKeyword},
        {" ", kText},
        {"AS", kKeyword},
        {" 1", kText}}},
  };
  for (const AnnotateCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parts(Program().Line(10, c.statements).Build(), c.options),
              LineStart("10") + c.parts + std::vector<Part>{kLineEnd});
  }
}

TEST(Annotate, LinesAndOutcomes) {
  const Bytes two_lines = Program()
                              .Line(10, Keyword("GOSUB") + Text(" ") + LineReference(65535))
                              .Line(65535, Keyword("RETURN"))
                              .Build();
  const std::vector<Part> listed =
      LineStart("10") +
      std::vector<Part>{{"GOSUB", kKeyword}, {" ", kText}, {"65535", kReference}, kLineEnd} +
      LineStart("65535") + std::vector<Part>{{"RETURN", kKeyword}, kLineEnd};
  EXPECT_EQ(Parts(two_lines), listed);
  // Fix mode undoes a CR LF transfer: the spans are those of the program as saved.
  EXPECT_EQ(Parts(tests::Damage(two_lines), {.fix_mode = true}), listed);
  // A protected program is deciphered first.
  EXPECT_EQ(Parts(tests::Protect(two_lines), {.decipher = true}), listed);

  // Cut short inside the second line: the spans cover what was written.
  const Bytes cut(two_lines.begin(), two_lines.end() - 4);
  const std::vector<Part> first_line(listed.begin(), listed.begin() + 6);
  EXPECT_EQ(Parts(cut), first_line + LineStart("65535"));

  // A refused token leaves no listing, and no spans.
  EXPECT_TRUE(Parts(Program().Line(10, Text("A")).Line(20, Raw({0x0D})).Build()).empty());
  EXPECT_TRUE(Parts(Raw({0xFE, 1, 2, 3})).empty());
  EXPECT_TRUE(Parts(Text("10 PRINT\r\n")).empty());
  EXPECT_TRUE(Parts(Program().Build()).empty());
}

// With a character map the spans count the mapped listing's bytes.
TEST(Annotate, MappedListing) {
  const std::optional<CharacterMap> map = DosCharacterMap(437);
  ASSERT_TRUE(map.has_value());
  const Bytes program = Program()
                            .Line(10, Keyword("PRINT") + Text(" \"\xC9\xCD\"") +
                                          Raw({0x3A, 0x8F, 0xD9}) + Text("\xB0"))
                            .Build();
  const std::vector<Part> mapped =
      LineStart("10") + std::vector<Part>{{"PRINT", kKeyword},
                                          {" ", kText},
                                          {"\"\u2554\u2550\"", kString},
                                          {"'\u2591", kComment},
                                          kLineEnd};
  EXPECT_EQ(Parts(program, {.character_map = &*map}), mapped);
}

// The missing line references of each program, as Convert finds them in the decoding of its
// listing: the same by every decoder and kernel (the text run writes most line numbers and
// references itself), with spans asked for too or not, and the listing the same as without.
struct MissingCase {
  std::string what;
  Bytes program;
  std::vector<std::uint16_t> missing;
};

TEST(ConversionParts, MissingLineReferencesByEveryDecoder) {
  const Bytes go_to = Keyword("GOTO") + Text(" ");
  Program many;  // lines whose headers the text run takes itself
  for (unsigned line = 10; line <= 400; line += 10) {
    many.Line(line, go_to + LineReference(line + 5) + Text(":") + go_to + LineReference(line));
  }
  std::vector<std::uint16_t> every_fifth;
  for (unsigned line = 15; line <= 405; line += 10) {
    every_fifth.push_back(static_cast<std::uint16_t>(line));
  }
  const Bytes ending = Program()
                           .Line(10, go_to + LineReference(30))
                           .Line(20, go_to + LineReference(40))
                           .WithoutEndMark();
  const MissingCase cases[] = {
      {"forty lines, each referring to itself and to one that is missing", many.Build(),
       every_fifth},
      {"a reference to a later line",
       Program().Line(10, go_to + LineReference(20)).Line(20, Keyword("END")).Build(),
       {}},
      {"a reference behind a colon and in a THEN",
       Program()
           .Line(10, Text("A") + Text(":") + go_to + LineReference(70))
           .Line(20, Keyword("IF") + Text(" X ") + Keyword("THEN") + Text(" ") + LineReference(80))
           .Build(),
       {70, 80}},
      {"a number in a string, a comment or DATA is no reference",
       Program()
           .Line(10, Keyword("PRINT") + Text(" \"GOTO 50\""))
           .Line(20, Keyword("REM") + Text(" GOTO 60"))
           .Line(30, Keyword("DATA") + Text(" 70"))
           .Build(),
       {}},
      {"a program cut short: the references decoded, to the lines decoded", ending, {30, 40}},
      {"a refused token in a later line: none",
       Program().Line(10, go_to + LineReference(90)).Line(20, Raw({0x0D})).Build(),
       {}},
      {"a file that is no program: none", Text("10 GOTO 20\r\n"), {}},
  };
  const Options options;
  for (const MissingCase& c : cases) {
    const Conversion listing = Convert(c.program, options);
    const Conversion with_spans =
        Convert(c.program, options, {.spans = true, .missing_line_references = true});
    EXPECT_EQ(with_spans.missing_line_references, c.missing) << c.what;
    EXPECT_EQ(with_spans.listing, listing.listing) << c.what;
    for (const decode::DecoderChoice& choice : decode::EveryDecoderChoice()) {
      const Conversion found =
          decode::ConvertWith(c.program, options, choice, {.missing_line_references = true});
      EXPECT_EQ(found.missing_line_references, c.missing)
          << c.what << ", kernel " << static_cast<int>(choice.kernel) << ", run "
          << choice.text_run;
      EXPECT_EQ(found.listing, listing.listing) << c.what;
      EXPECT_EQ(found.lines, listing.lines) << c.what;
      EXPECT_TRUE(found.spans.empty()) << c.what;
    }
    EXPECT_EQ(MissingLineReferences(c.program, options), c.missing) << c.what;
  }
}

TEST(ConversionParts, NoneUnlessAskedFor) {
  const Bytes program = Program().Line(10, Keyword("GOTO") + Text(" ") + LineReference(20)).Build();
  const Conversion plain = Convert(program, {});
  EXPECT_TRUE(plain.spans.empty());
  EXPECT_TRUE(plain.missing_line_references.empty());
  const Conversion spans = Convert(program, {}, {.spans = true});
  EXPECT_FALSE(spans.spans.empty());
  EXPECT_TRUE(spans.missing_line_references.empty());
  const Conversion references = Convert(program, {}, {.missing_line_references = true});
  EXPECT_TRUE(references.spans.empty());
  EXPECT_EQ(references.missing_line_references, std::vector<std::uint16_t>{20});
}

}  // namespace
}  // namespace toktxt
