// What each outcome comes to, for the tool and the page alike: the code, the output's fate, the
// input's result, whether the lines are a failure report or begin with a closing report, and
// the warnings behind them; the hint lines and the JSON words of a file's kind.
#include "front/outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace toktxt {
namespace {

struct Expected {
  ReportCode code;
  OutputFate output;
  InputResult result;
  bool failure;
  bool closing_report;
  // A set of bits compared whole, so a warning too many fails a case just as a missing one does.
  unsigned warnings;
};

void ExpectReport(const InputReport& report, const Expected& expected) {
  EXPECT_EQ(report.code, expected.code);
  EXPECT_EQ(report.output, expected.output);
  EXPECT_EQ(report.result, expected.result);
  EXPECT_EQ(report.failure, expected.failure);
  EXPECT_EQ(report.closing_report, expected.closing_report);
  EXPECT_EQ(report.warnings, expected.warnings);
  EXPECT_FALSE(report.sentence.empty() && report.code != ReportCode::kFailure &&
               report.code != ReportCode::kOutputRefused);
  // A failure report is an empty line, then the text with its location.
  if (expected.failure) {
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0], "");
    EXPECT_NE(report.lines[1].find(" in module TOKTXT   at address "), std::string::npos);
  }
}

// The 7 and the 2 are marks that EveryConversionOutcome looks for again in position and
// lines_decoded, so a change here needs one there.
Conversion Of(Outcome outcome) {
  Conversion conversion;
  conversion.outcome = outcome;
  conversion.position = 7;
  conversion.lines = 2;
  return conversion;
}

TEST(Outcome, EveryConversionOutcome) {
  Conversion damaged = Of(Outcome::kConverted);
  damaged.damaged = true;
  damaged.unknown_tokens = 3;
  Conversion refused_damaged = Of(Outcome::kRefusedToken);
  refused_damaged.damaged = true;
  constexpr auto kDone = InputResult::kConverted;
  constexpr auto kNot = InputResult::kNotConverted;
  constexpr unsigned kCorrupt = kCorruptWarning | kFixAdvice;
  using enum OutputFate;
  const struct {
    Conversion conversion;
    bool fix_mode;
    Expected expected;
  } cases[] = {
      {Of(Outcome::kConverted), false, {ReportCode::kConverted, kWhole, kDone, false, true, 0}},
      {damaged,
       false,
       {ReportCode::kConverted, kWhole, kDone, false, true, kCorrupt | kUnknownTokens}},
      {damaged, true, {ReportCode::kConverted, kWhole, kDone, false, true, kUnknownTokens}},
      {Of(Outcome::kEmpty), false, {ReportCode::kEmpty, kNotOpened, kNot, true, false, 0}},
      {Of(Outcome::kProtected), false, {ReportCode::kProtected, kNotOpened, kNot, false, false, 0}},
      {Of(Outcome::kNotTokenized),
       false,
       {ReportCode::kNotTokenized, kNotOpened, kNot, false, false, 0}},
      {Of(Outcome::kRefusedToken),
       false,
       {ReportCode::kRefusedToken, kDeleted, kNot, false, false, 0}},
      {refused_damaged,
       false,
       {ReportCode::kRefusedToken, kDeleted, kNot, false, false, kFixAdvice}},
      {Of(Outcome::kEndOfInput), false, {ReportCode::kEndOfInput, kPart, kNot, true, false, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(CodeName(c.expected.code)) + (c.fix_mode ? " /f" : "") +
                 (c.conversion.damaged ? " damaged" : ""));
    Options options;
    options.fix_mode = c.fix_mode;
    const InputReport report =
        ReportConversion(c.conversion, {.input = "A.BAS", .output = "A.ASC"}, options);
    ExpectReport(report, c.expected);
    EXPECT_EQ(report.position, 7u);
    EXPECT_EQ(report.lines_decoded, 2u);
  }
}

TEST(Outcome, OnlyATextFoundByTheWalkIsPassedOver) {
  const InputReport beside = ReportConversion(
      Of(Outcome::kNotTokenized),
      {.input = "D/T.TXT", .output = "D/T.ASC", .found_by_walk = true, .kind = FileKind::kText},
      {});
  EXPECT_EQ(beside.result, InputResult::kPassedOver);
  EXPECT_TRUE(beside.lines.empty());
  // Any other file that is no program is reported as a file named, with the line that says what
  // it looks like where that is known.
  const InputReport image = ReportConversion(
      Of(Outcome::kNotTokenized),
      {.input = "D/I.BAS", .output = "D/I.ASC", .found_by_walk = true, .kind = FileKind::kBsave},
      {});
  EXPECT_EQ(image.result, InputResult::kNotConverted);
  EXPECT_EQ(image.lines, (std::vector<std::string>{"no Binary GWBasic file",
                                                   "A BSAVE memory image, not a program"}));
  const InputReport other = ReportConversion(
      Of(Outcome::kNotTokenized),
      {.input = "D/O.BAS", .output = "D/O.ASC", .found_by_walk = true, .kind = FileKind::kOther},
      {});
  EXPECT_EQ(other.result, InputResult::kNotConverted);
  EXPECT_EQ(other.lines, (std::vector<std::string>{"no Binary GWBasic file"}));
  // The page's sentence: a text is perhaps a listing to tokenize, any other file is data of
  // another kind, never "a text".
  const auto sentence_of = [](FileKind kind) {
    return ReportConversion(Of(Outcome::kNotTokenized),
                            {.input = "O.BAS", .output = "O.ASC", .kind = kind}, {})
        .sentence;
  };
  EXPECT_NE(sentence_of(FileKind::kText).find("perhaps it is already text"), std::string::npos);
  EXPECT_NE(sentence_of(FileKind::kOther).find("neither a GW-BASIC program nor a text"),
            std::string::npos);
  EXPECT_EQ(sentence_of(FileKind::kOther).find("already text"), std::string::npos);
  // A protected program found by the walk is refused all the same.
  EXPECT_EQ(ReportConversion(Of(Outcome::kProtected),
                             {.input = "D/P.BAS", .output = "D/P.ASC", .found_by_walk = true}, {})
                .lines,
            (std::vector<std::string>{"File is protected", "Try again with the /P switch"}));
}

// A text found by the walk with -d is copied as its listing: a closing report, the whole output,
// a result of its own that does not fail the run; without -d, and with --all-files for a file of
// another name that is no program, it is passed over without a word.
TEST(Outcome, TextsCopiedAndFilesPassedOver) {
  const InputReport copied = ReportTextCopied("CD/T.BAS", "OUT/T.ASC");
  ExpectReport(copied,
               {ReportCode::kCopied, OutputFate::kWhole, InputResult::kCopied, false, true, 0});
  EXPECT_EQ(copied.lines, std::vector<std::string>{"CD/T.BAS copied into OUT/T.ASC"});
  EXPECT_EQ(CodeName(copied.code), "copied");
  RunStatus status;
  status.Add(copied.result);
  EXPECT_EQ(status.status(), ExitStatus::kSuccess);

  const InputReport passed = ReportPassedOver();
  EXPECT_EQ(passed.result, InputResult::kPassedOver);
  EXPECT_EQ(passed.output, OutputFate::kNotOpened);
  EXPECT_TRUE(passed.lines.empty());
}

// A file whose first byte is a program's but whose bytes are no program's is refused as its kind
// byte would refuse it, undecoded, and its report says what it looks like; a program of either
// kind byte is Convert's.
TEST(Outcome, AFileThatOnlyStartsAsAProgramIsNone) {
  const std::vector<std::uint8_t> words = {0xFF, 'W', 'P', 'C', 0x4A, 0x02, 0x00, 0x00, 0x00};
  const Conversion refused = ConvertInput(words, {}, FileKind::kWordPerfect);
  EXPECT_EQ(refused.outcome, Outcome::kNotTokenized);
  EXPECT_EQ(refused.position, 0u);
  EXPECT_TRUE(refused.listing.empty());
  const InputReport report = ReportConversion(
      refused, {.input = "M.WRI", .output = "M.ASC", .kind = FileKind::kWordPerfect}, {});
  EXPECT_EQ(report.lines, (std::vector<std::string>{"no Binary GWBasic file",
                                                    "A WordPerfect document, not a program"}));
  EXPECT_EQ(report.sentence, "A WordPerfect document, not a program.");
  const Conversion other = ConvertInput(words, {}, FileKind::kOther, {.spans = true});
  EXPECT_EQ(other.outcome, Outcome::kNotTokenized);
  EXPECT_TRUE(other.spans.empty());

  const Conversion listed = ConvertInput(words, {}, FileKind::kProgram, {.spans = true});
  EXPECT_EQ(listed.outcome, Outcome::kConverted);
  EXPECT_EQ(listed.listing, Convert(words, {}).listing);
  EXPECT_FALSE(listed.spans.empty());
  EXPECT_EQ(ConvertInput({}, {}, FileKind::kOther).outcome, Outcome::kEmpty);
}

TEST(Outcome, TokenizationsAndFailures) {
  Tokenization stopped;
  stopped.outcome = TokenizeOutcome::kCharacterNotInCodePage;
  stopped.line = 4;
  const InputReport stop = ReportTokenization(stopped, {"T.ASC", "T.BAS", false, "850"}, false);
  ExpectReport(stop, {ReportCode::kStopped, OutputFate::kNotOpened, InputResult::kNotConverted,
                      false, false, 0});
  EXPECT_EQ(stop.text_line, 4u);
  EXPECT_NE(stop.sentence.find("Line 4 of the text"), std::string::npos) << stop.sentence;
  EXPECT_NE(stop.sentence.find("code page 850"), std::string::npos) << stop.sentence;

  const InputReport made =
      ReportTokenization(Tokenization{}, {.input = "T.ASC", .output = "T.BAS"}, true);
  ExpectReport(
      made, {ReportCode::kTokenized, OutputFate::kWhole, InputResult::kConverted, false, true, 0});
  EXPECT_EQ(made.lines.front(), "T.ASC tokenized into T.BAS");
  EXPECT_NE(made.sentence.find("protected form"), std::string::npos) << made.sentence;

  ExpectReport(
      ReportFailure({"Disk full", Step::kWriteOutput}),
      {ReportCode::kFailure, OutputFate::kNotOpened, InputResult::kNotConverted, true, false, 0});
  ExpectReport(ReportTooLong(), {ReportCode::kTooLong, OutputFate::kNotOpened,
                                 InputResult::kNotConverted, true, false, 0});
  EXPECT_EQ(ReportOutputRefused("File already exists: T.BAS").lines,
            std::vector<std::string>{"File already exists: T.BAS"});
}

TEST(Outcome, CodeNamesAreDistinct) {
  std::vector<std::string_view> names;
  // The loop reaches each code only while the values run from 0 without gaps and kFailure stays
  // the last.
  for (int code = 0; code <= static_cast<int>(ReportCode::kFailure); ++code) {
    names.push_back(CodeName(static_cast<ReportCode>(code)));
  }
  // adjacent_find compares neighbours only, so equal names must first be sorted together: a, b, a
  // becomes a, a, b and the pair is found.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
TEST(HintLines, SayWhatAFileThatIsNoProgramLooksLike) {
  EXPECT_EQ(HintLine(FileKind::kQuickBasic, FileLook::kUnknown),
            "A QuickBASIC program in its own binary form: save it as text in QuickBASIC, then "
            "read that");
  EXPECT_EQ(HintLine(FileKind::kBsave, FileLook::kUnknown), "A BSAVE memory image, not a program");
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kExecutable),
            "An executable program file, not a BASIC program");
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kZipArchive),
            "A ZIP archive: unpack it, then read the programs in it");
  // Files that start with a program's kind byte but hold no program.
  EXPECT_EQ(HintLine(FileKind::kJpegImage, FileLook::kUnknown), "A JPEG image, not a program");
  EXPECT_EQ(HintLine(FileKind::kWordPerfect, FileLook::kUnknown),
            "A WordPerfect document, not a program");
  EXPECT_EQ(HintLine(FileKind::kUtf16Text, FileLook::kUnknown),
            "A text in UTF-16 (it starts with its byte order mark), not a program: save it as "
            "ASCII or UTF-8 to tokenize it");
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kProgramKindByte),
            "It starts with the first byte of a program, but holds no program's lines");
  for (const FileKind kind : {FileKind::kProgram, FileKind::kProtected, FileKind::kText}) {
    EXPECT_EQ(HintLine(kind, FileLook::kUnknown), std::nullopt);
  }
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kUnknown), std::nullopt);
}

TEST(JsonObjects, KindWords) {
  EXPECT_EQ(KindWord(FileKind::kProgram), "program");
  EXPECT_EQ(KindWord(FileKind::kProtected), "protected");
  EXPECT_EQ(KindWord(FileKind::kText), "text");
  EXPECT_EQ(KindWord(FileKind::kQuickBasic), "quickbasic");
  EXPECT_EQ(KindWord(FileKind::kBsave), "bsave");
  EXPECT_EQ(KindWord(FileKind::kJpegImage), "jpeg");
  EXPECT_EQ(KindWord(FileKind::kWordPerfect), "wordperfect");
  EXPECT_EQ(KindWord(FileKind::kUtf16Text), "utf16");
  EXPECT_EQ(KindWord(FileKind::kOther), "other");
}

}  // namespace toktxt
