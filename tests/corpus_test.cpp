// Conversion of the real programs in the folder named by TOKTXT_CORPUS_DIR, when it exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toktxt/convert.h"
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

TEST(Corpus, EveryProgramConvertsToTheEndMark) {
  const std::vector<std::filesystem::path> programs = CorpusPrograms();
  if (programs.empty()) {
    GTEST_SKIP() << "no corpus of real programs at " TOKTXT_DEFAULT_CORPUS
                 << "; set TOKTXT_CORPUS_DIR to a folder of .BAS files";
  }
  for (const std::filesystem::path& path : programs) {
    SCOPED_TRACE(path.filename().string());
    const std::string file = testing::ReadFile(path);
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    for (const bool gwbasic : {false, true}) {
      SCOPED_TRACE(gwbasic ? "GW-BASIC's listing form" : "as stored");
      CheckListing(Convert(bytes, {.decipher = true, .gwbasic = gwbasic}));
    }
  }
}

}  // namespace
}  // namespace toktxt
