#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/failure.h"

namespace toktxt {
namespace {

struct ParseCase {
  std::vector<std::string_view> words;
  std::string input;
  std::string output;
  bool fix;
};

TEST(ParseCommandLine, Words) {
  const ParseCase cases[] = {
      {{}, "", "", false},
      {{"/F"}, "", "", true},
      {{"/X", "/"}, "", "", false},
      {{"test.bas", "/f"}, "test.bas", "", true},
      {{"TEST.BAS", "/F"}, "TEST.BAS", "", true},
      {{"/F", "a.bas"}, "a.bas", "", true},
      {{"a.bas", "/FIX"}, "a.bas", "", false},
      {{"a.bas", "/X"}, "a.bas", "", false},
      {{"a.bas", "/"}, "a.bas", "", false},
      {{"", "a.bas", "", "", "b.txt", ""}, "a.bas", "b.txt", false},
      {{"a.bas", "b.txt", "c.txt"}, "a.bas", "b.txt", false},
      {{"a.bas", "-f"}, "a.bas", "-f", false},
      {{"my game.bas", "out put.txt"}, "my game.bas", "out put.txt", false},
      {{"a\tb.bas"}, "a\tb.bas", "", false},
      // Absolute paths are names, not option words.
      {{"/home/ann/GAME.BAS", "/f"}, "/home/ann/GAME.BAS", "", true},
      {{"/F/", "x"}, "/F/", "x", false},
  };
  for (const ParseCase& c : cases) {
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.input_name, c.input);
    EXPECT_EQ(line.given_output_name, c.output);
    EXPECT_EQ(line.fix_mode, c.fix);
  }
}

TEST(ParseCommandLine, OtherOptions) {
  const std::vector<std::string_view> words = {"/p", "a", "/U:866", "-h", "/l"};
  const CommandLine line = ParseCommandLine(words);
  EXPECT_TRUE(line.decipher);
  EXPECT_TRUE(line.gwbasic);
  EXPECT_TRUE(line.utf8);
  EXPECT_EQ(line.code_page, "866");
  EXPECT_TRUE(line.help);
  EXPECT_FALSE(line.version);

  const std::vector<std::string_view> plain = {"a", "/u", "--version", "--help"};
  const CommandLine other = ParseCommandLine(plain);
  EXPECT_TRUE(other.utf8);
  EXPECT_EQ(other.code_page, "437");
  EXPECT_TRUE(other.version);
  EXPECT_TRUE(other.help);
  EXPECT_FALSE(other.gwbasic);
  EXPECT_EQ(other.input_name, "a");
}

TEST(DeriveOutputName, FirstDotOfTheLastComponent) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"PROG.BAS", "PROG.ASC"},
      {"PROG", "PROG.ASC"},
      {"A.B.BAS", "A.ASC"},
      {"game.bas", "game.ASC"},
      {"./game.bas", "./game.ASC"},
      {"SUB.DIR/PROG.BAS", "SUB.DIR/PROG.ASC"},
      {"SUB.DIR\\PROG.BAS", "SUB.DIR\\PROG.ASC"},
      {"..\\PROG.BAS", "..\\PROG.ASC"},
      {".hidden", ".hidden.ASC"},
      {"dir/.hidden.bas", "dir/.hidden.ASC"},
      {"/home/ann/GAME.BAS", "/home/ann/GAME.ASC"},
      {"my game.bas", "my game.ASC"},
  };
  for (const auto& [input, output] : cases) {
    EXPECT_EQ(DeriveOutputName(input), output) << input;
  }
}

TEST(FailureText, ErrorMapping) {
  const struct {
    int error;
    FileAction action;
    std::string_view text;
  } cases[] = {
      {ENOENT, FileAction::kCreating, "Path not found"},
      {ENOTDIR, FileAction::kOpening, "Path not found"},
      {EISDIR, FileAction::kCreating, "Path/File access error"},
      {EACCES, FileAction::kOpening, "Path/File access error"},
      {EROFS, FileAction::kCreating, "Permission denied"},
      {ETXTBSY, FileAction::kCreating, "Permission denied"},
      {EPERM, FileAction::kWriting, "Permission denied"},
      {ENAMETOOLONG, FileAction::kOpening, "Bad file name"},
      {EINVAL, FileAction::kCreating, "Bad file name"},
      {EILSEQ, FileAction::kCreating, "Bad file name"},
      {EMFILE, FileAction::kOpening, "Too many files"},
      {ENFILE, FileAction::kCreating, "Too many files"},
      {ENOSPC, FileAction::kCreating, "Too many files"},
      {ENOSPC, FileAction::kWriting, "Disk full"},
      {EDQUOT, FileAction::kWriting, "Disk full"},
      {ENXIO, FileAction::kOpening, "Device unavailable"},
      {ENODEV, FileAction::kCreating, "Device unavailable"},
      {EIO, FileAction::kWriting, "Device I/O error"},
      {EBADF, FileAction::kWriting, "Device I/O error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureText(c.error, c.action), c.text) << c.error;
  }
}

TEST(FailureReport, FixedForm) {
  const std::string report = FailureReport("Disk full", Step::kWriteOutput);
  const FailureLocation location = LocationOf(Step::kWriteOutput);
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  EXPECT_EQ(report, std::string("\r\nDisk full in module TOKTXT   at address ") + address + "\r\n");
}

TEST(FailureReport, EveryStepHasItsOwnLocation) {
  const Step steps[] = {Step::kOpenInput,  Step::kReadInput,   Step::kHeaderTest,
                        Step::kOpenOutput, Step::kWriteOutput, Step::kDecode};
  for (const Step a : steps) {
    for (const Step b : steps) {
      const FailureLocation la = LocationOf(a);
      const FailureLocation lb = LocationOf(b);
      EXPECT_EQ(a == b, la.segment == lb.segment && la.offset == lb.offset);
    }
  }
}

}  // namespace
}  // namespace toktxt
