// Conversion of the real programs in the folder named by TOKTXT_CORPUS_DIR, when it exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/cipher.h"
#include "front/outcome.h"
#include "program_builder.h"
#include "sha256.h"
#include "toktxt/annotate.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/file_kind.h"
#include "toktxt/tokenize.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

std::vector<std::filesystem::path> CorpusPrograms() {
  std::vector<std::filesystem::path> programs;
  const char* from_environment = std::getenv("TOKTXT_CORPUS_DIR");
  const std::filesystem::path dir =
      from_environment != nullptr ? from_environment : TOKTXT_DEFAULT_CORPUS;
  if (!std::filesystem::is_directory(dir)) {
    return programs;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (entry.is_regular_file() && extension == ".BAS") {
      programs.push_back(entry.path());
    }
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

std::vector<std::uint8_t> ReadProgram(const std::filesystem::path& path) {
  const std::string file = tests::ReadFile(path);
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

#define TOKTXT_NO_CORPUS_MESSAGE                         \
  "no corpus of real programs at " TOKTXT_DEFAULT_CORPUS \
  "; set TOKTXT_CORPUS_DIR to a folder of .BAS files"

// The real programs of the corpus folder; every test is skipped, with a message, without them.
class Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = CorpusPrograms();
    if (programs_.empty()) {
      GTEST_SKIP() << TOKTXT_NO_CORPUS_MESSAGE;
    }
  }

  std::vector<std::filesystem::path> programs_;
};

// A real program converts to the end mark, without signs of damage, into one listing line per
// line record, each a line number above the one before and a blank.
void CheckListing(const Conversion& conversion) {
  ASSERT_EQ(conversion.outcome, Outcome::kConverted) << "position " << conversion.position;
  EXPECT_FALSE(conversion.corrupt_seen);
  std::size_t lines = 0;
  long previous = -1;
  for (std::size_t start = 0; start < conversion.listing.size();) {
    const std::size_t end = conversion.listing.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = conversion.listing.substr(start, end - start);
    const std::size_t digits = line.find_first_not_of("0123456789");
    ASSERT_TRUE(digits > 0 && digits != std::string::npos && line[digits] == ' ') << line;
    const long number = std::stol(line.substr(0, digits));
    EXPECT_GT(number, previous) << line;
    previous = number;
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, conversion.lines);
  EXPECT_GT(lines, 0u);
}

TEST_F(Corpus, EveryProgramConvertsToTheEndMark) {
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    for (const bool gwbasic : {false, true}) {
      SCOPED_TRACE(gwbasic ? "GW-BASIC's listing form" : "as stored");
      CheckListing(Convert(bytes, {.decipher = true, .gwbasic = gwbasic}));
    }
  }
}

// LF line ends change the listing of every real program in the CR of its line ends alone.
TEST_F(Corpus, LfLineEndsChangeOnlyTheLineEnds) {
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    const Conversion crlf = Convert(bytes, {.decipher = true});
    const Conversion lf = Convert(bytes, {.decipher = true, .lf_line_ends = true});
    EXPECT_EQ(lf.outcome, crlf.outcome);
    EXPECT_EQ(tests::LineEndsMadeLf(crlf.listing, lf.listing), static_cast<long>(crlf.lines));
  }
}

// A CR LF transfer damages a program; fix mode restores every listing exactly, and it changes
// nothing in an undamaged program.
TEST_F(Corpus, FixModeRestoresEveryDamagedProgram) {
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    const Conversion plain = Convert(bytes, {.decipher = true});
    ASSERT_EQ(plain.outcome, Outcome::kConverted);
    EXPECT_FALSE(plain.damaged);

    const Conversion unchanged = Convert(bytes, {.fix_mode = true, .decipher = true});
    EXPECT_EQ(unchanged.outcome, Outcome::kConverted);
    EXPECT_EQ(unchanged.listing, plain.listing);
    EXPECT_EQ(unchanged.position, plain.position);

    const std::vector<std::uint8_t> damaged = tests::Damage(bytes);
    const std::size_t line_feeds = damaged.size() - bytes.size();
    const Conversion repaired = Convert(damaged, {.fix_mode = true, .decipher = true});
    EXPECT_EQ(repaired.outcome, Outcome::kConverted);
    EXPECT_EQ(repaired.listing, plain.listing);
    EXPECT_EQ(repaired.dropped_returns, line_feeds);
    // Just past the end mark, in the damaged file.
    EXPECT_EQ(
        repaired.position,
        tests::Damage(std::vector<std::uint8_t>(
                          bytes.begin(), bytes.begin() + static_cast<long>(plain.position) - 1))
                .size() +
            1);
  }
}

// The program test (toktxt/file_kind.h) takes every real program: as saved, damaged by a CR LF
// transfer, cut short anywhere, and damaged and cut short; so the tool lists each as Convert
// does, with and without /f.
TEST_F(Corpus, EveryProgramIsOneByTheProgramTest) {
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    const FileKind kind = bytes[0] == 0xFE ? FileKind::kProtected : FileKind::kProgram;
    const std::vector<std::uint8_t> damaged = tests::Damage(bytes);
    for (const std::vector<std::uint8_t>* file : {&bytes, &damaged}) {
      EXPECT_EQ(KindOf(*file), kind) << (file == &damaged ? "damaged" : "as saved");
      for (const bool fix : {false, true}) {
        const Options options{.fix_mode = fix, .decipher = true};
        const Conversion converted = Convert(*file, options);
        const Conversion input = ConvertInput(*file, options, KindOf(*file));
        EXPECT_EQ(input.outcome, converted.outcome);
        EXPECT_EQ(input.listing, converted.listing);
        EXPECT_EQ(input.damaged, converted.damaged);
        EXPECT_EQ(input.corrupt_seen, converted.corrupt_seen);
      }
      for (std::size_t cut = 1; cut < file->size(); cut += file->size() / 61 + 1) {
        const std::vector<std::uint8_t> start(file->begin(),
                                              file->begin() + static_cast<long>(cut));
        EXPECT_EQ(KindOf(start), kind) << "cut short at " << cut;
      }
    }
  }
}

// The parts of every listing, in both listing forms and with a character map: the spans cover
// the listing that Convert writes exactly, in order; every line starts with a line-number span
// and every line-number reference is a line number. The annotated decoding, one byte at a time,
// writes Convert's listing byte for byte.
TEST_F(Corpus, SpansCoverEveryListing) {
  const std::optional<CharacterMap> map = DosCharacterMap(437);
  ASSERT_TRUE(map.has_value());
  const Options forms[] = {{.decipher = true},
                           {.decipher = true, .gwbasic = true},
                           {.decipher = true, .character_map = &*map}};
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    for (const Options& options : forms) {
      SCOPED_TRACE(options.gwbasic                    ? "GW-BASIC's listing form"
                   : options.character_map != nullptr ? "code page 437"
                                                      : "as stored");
      const Conversion converted = Convert(bytes, options);
      std::vector<Span> spans;
      const Conversion annotated = ConvertAnnotated(bytes, options, &spans);
      ASSERT_EQ(annotated.listing, converted.listing);
      EXPECT_EQ(Annotate(bytes, options), spans);
      const std::string& listing = converted.listing;
      std::size_t end = 0;
      std::size_t line_numbers = 0;
      for (const Span& span : spans) {
        ASSERT_EQ(span.offset, end);
        ASSERT_GT(span.length, 0u);
        ASSERT_LE(span.offset + span.length, listing.size());
        end = span.offset + span.length;
        const std::string text = listing.substr(span.offset, span.length);
        if (span.kind == SpanKind::kLineNumber) {
          ++line_numbers;
          EXPECT_TRUE(span.offset == 0 || listing.compare(span.offset - 2, 2, "\r\n") == 0);
        }
        if (span.kind == SpanKind::kLineReference || span.kind == SpanKind::kLineNumber) {
          ASSERT_TRUE(text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos)
              << text;
          EXPECT_LE(std::stol(text), 65535) << text;
        }
      }
      EXPECT_EQ(end, listing.size());
      EXPECT_EQ(line_numbers, converted.lines);
    }
  }
}

// The program as GW-BASIC holds it: a protected one deciphered behind its kind byte.
std::vector<std::uint8_t> Deciphered(std::vector<std::uint8_t> program) {
  if (!program.empty() && program[0] == 0xFE) {
    format::Decipher(std::span(program).subspan(1));
    program[0] = 0xFF;
  }
  return program;
}

// Whether `made`, a tokenized program with the links of a program loaded at 0x126E, holds the
// bytes of `original` up to and including its end mark, the link fields aside.
::testing::AssertionResult SameProgram(const std::vector<std::uint8_t>& original,
                                       const std::vector<std::uint8_t>& made) {
  std::vector<bool> link(made.size(), false);
  for (std::size_t record = 1; record + 1 < made.size();) {
    const unsigned address = made[record] | static_cast<unsigned>(made[record + 1]) << 8;
    if (address == 0) {
      break;  // the end mark: compared
    }
    link[record] = link[record + 1] = true;
    record = address - 0x126E + 1;
  }
  if (original.size() < made.size()) {
    return ::testing::AssertionFailure() << "the program ends early";
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!link[i] && original[i] != made[i]) {
      return ::testing::AssertionFailure() << "first difference at position " << i + 1;
    }
  }
  return ::testing::AssertionSuccess();
}

// Listing a program and tokenizing the listing gives the program again, in both listing forms;
// a protected program is listed with /p and tokenized into its protected form.
TEST_F(Corpus, EveryProgramTokenizesBackFromItsListing) {
  for (const std::filesystem::path& path : programs_) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    const bool protect = bytes[0] == 0xFE;
    for (const bool gwbasic : {false, true}) {
      SCOPED_TRACE(gwbasic ? "GW-BASIC's listing form" : "as stored");
      const Conversion listing = Convert(bytes, {.decipher = true, .gwbasic = gwbasic});
      ASSERT_EQ(listing.outcome, Outcome::kConverted);
      const Tokenization made =
          Tokenize(std::span(reinterpret_cast<const std::uint8_t*>(listing.listing.data()),
                             listing.listing.size()),
                   {.protect = protect, .gwbasic = gwbasic});
      ASSERT_EQ(made.outcome, TokenizeOutcome::kTokenized) << "text line " << made.line;
      ASSERT_EQ(made.program[0], bytes[0]);
      EXPECT_TRUE(SameProgram(Deciphered(bytes), Deciphered(made.program)));
    }
  }
}

// The recorded digest of every corpus listing: program name, then option set ("-", "/p", "/p/l",
// "/p/u", "/p/u:850", "/p/f", "/p/d", "/t"), then the SHA-256 of the listing (for "/p/d", of the
// listing of the damaged copy and the console lines after it; for "/t", of the program tokenized
// from the /p listing).
std::map<std::string, std::map<std::string, std::string>> RecordedListings() {
  std::ifstream file(tests::SourcePath() / "tests" / "corpus_listings.sha256");
  std::map<std::string, std::map<std::string, std::string>> recorded;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    // The name may hold blanks: it is the rest of the line behind the second field.
    std::istringstream fields(line);
    std::string digest;
    std::string options;
    fields >> digest >> options >> std::ws;
    std::string name;
    std::getline(fields, name);
    recorded[name][options] = digest;
  }
  return recorded;
}

// The tool's words for an option set of the record: "/p/l" is /p and /l, "/p/u:850" is /p and
// /u:850.
std::vector<std::string> OptionWords(const std::string& options) {
  std::vector<std::string> words;
  for (std::size_t at = options.find('/'); at != std::string::npos;) {
    const std::size_t next = options.find('/', at + 1);
    words.push_back(options.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return words;
}

class CorpusListings : public tests::ToolTest {};

// Every listing of the corpus under the recorded option sets is the one recorded, byte for byte:
// any change of output shows here, with the program's name.
TEST_F(CorpusListings, AreTheRecordedOnes) {
  const std::vector<std::filesystem::path> programs = CorpusPrograms();
  if (programs.empty()) {
    GTEST_SKIP() << TOKTXT_NO_CORPUS_MESSAGE;
  }
  const auto recorded = RecordedListings();
  ASSERT_FALSE(recorded.empty()) << "no digests in tests/corpus_listings.sha256";
  std::set<std::string> met;
  for (const std::filesystem::path& path : programs) {
    const std::string name = path.filename().string();
    met.insert(name);
    const auto digests = recorded.find(name);
    if (digests == recorded.end()) {
      ADD_FAILURE() << name << ": no listing recorded in tests/corpus_listings.sha256";
      continue;
    }
    const std::vector<std::uint8_t> bytes = ReadProgram(path);
    Input("program.bas", bytes);
    Input("damaged.bas", tests::Damage(bytes));
    EXPECT_EQ(digests->second.size(), 8u) << name << ": not every option set is recorded";
    for (const auto& [options, digest] : digests->second) {
      if (options == "/t") {
        // The /p listing written to a file, then tokenized back to standard output.
        EXPECT_EQ(Run({"program.bas", "listing.asc", "/p"}).status, 0) << name;
        EXPECT_EQ(tests::Sha256Hex(Run({"/t", "listing.asc", "-"}).out), digest)
            << name << " under /t: the program tokenized from its listing changed";
        std::filesystem::remove(dir() / "listing.asc");
        continue;
      }
      if (options == "/p/d") {
        // The damaged copy without /f: its listing as the decoder gives it, and the warning or
        // the refusal, which the program test must not turn into "no Binary GWBasic file".
        const tests::RunResult damaged = Run({"damaged.bas", "-", "/p"});
        EXPECT_EQ(tests::Sha256Hex(damaged.out + damaged.err), digest)
            << name << " damaged, without /f: the listing or its warning changed";
        continue;
      }
      std::vector<std::string> args = {options == "/p/f" ? "damaged.bas" : "program.bas", "-"};
      for (const std::string& word : OptionWords(options)) {
        args.push_back(word);
      }
      EXPECT_EQ(tests::Sha256Hex(Run(args).out), digest)
          << name << " under " << (options == "-" ? "no options" : options)
          << ": the listing changed";
    }
  }
  for (const auto& [name, digests] : recorded) {
    EXPECT_TRUE(met.contains(name)) << name << ": recorded, but not in the corpus folder";
  }
}

}  // namespace
}  // namespace toktxt
