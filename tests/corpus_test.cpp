// Conversion of the real programs in the folder named by TOKTXT_CORPUS_DIR, when it exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/decipher.h"
#include "program_builder.h"
#include "toktxt/convert.h"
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

// The real programs of the corpus folder; every test is skipped, with a message, without them.
class Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = CorpusPrograms();
    if (programs_.empty()) {
      GTEST_SKIP() << "no corpus of real programs at " TOKTXT_DEFAULT_CORPUS
                   << "; set TOKTXT_CORPUS_DIR to a folder of .BAS files";
    }
  }

  static std::vector<std::uint8_t> ReadProgram(const std::filesystem::path& path) {
    const std::string file = testing::ReadFile(path);
    return std::vector<std::uint8_t>(file.begin(), file.end());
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

    const std::vector<std::uint8_t> damaged = testing::Damage(bytes);
    const std::size_t line_feeds = damaged.size() - bytes.size();
    const Conversion repaired = Convert(damaged, {.fix_mode = true, .decipher = true});
    EXPECT_EQ(repaired.outcome, Outcome::kConverted);
    EXPECT_EQ(repaired.listing, plain.listing);
    EXPECT_EQ(repaired.dropped_returns, line_feeds);
    // Just past the end mark, in the damaged file.
    EXPECT_EQ(
        repaired.position,
        testing::Damage(std::vector<std::uint8_t>(
                            bytes.begin(), bytes.begin() + static_cast<long>(plain.position) - 1))
                .size() +
            1);
  }
}

// The program as GW-BASIC holds it: a protected one deciphered behind its kind byte.
std::vector<std::uint8_t> Deciphered(std::vector<std::uint8_t> program) {
  if (!program.empty() && program[0] == 0xFE) {
    Decipher(std::span(program).subspan(1));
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

}  // namespace
}  // namespace toktxt
