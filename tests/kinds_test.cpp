// The real files of every kind that an archive of GW-BASIC programs holds, from the folder named
// by TOKTXT_KINDS_DIR (or the configured one; SOURCES.txt there says what each file is), when it
// exists: each judged as a person who opens it judges it. A table of every file: its kind, what
// becomes of it in a walk (-r), in a walk into a folder (-r -d), in a walk that takes programs of
// any name (-r --all-files), and what the tool tells of it named alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "toktxt/file_kind.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::Lines;
using tests::RunResult;

std::filesystem::path KindsFolder() {
  const char* from_environment = std::getenv("TOKTXT_KINDS_DIR");
  return from_environment != nullptr ? from_environment : TOKTXT_DEFAULT_KINDS;
}

#define TOKTXT_NO_KINDS_MESSAGE                                    \
  "no folder of real files of every kind at " TOKTXT_DEFAULT_KINDS \
  "; set TOKTXT_KINDS_DIR to a folder that holds the files of kinds_test.cpp's table"

constexpr std::string_view kQuickBasicHint =
    "A QuickBASIC program in its own binary form: save it as text in QuickBASIC, then read that";
constexpr std::string_view kBsaveHint = "A BSAVE memory image, not a program";
constexpr std::string_view kWordPerfectHint = "A WordPerfect document, not a program";
constexpr std::string_view kUtf16Hint =
    "A text in UTF-16 (it starts with its byte order mark), not a program: save it as ASCII or "
    "UTF-8 to tokenize it";
constexpr std::string_view kNoLinesHint =
    "It starts with the first byte of a program, but holds no program's lines";

// A file of the folder: its kind, its outcome in the JSON report of each walk ("": not taken by
// the walk), and the line that follows "no Binary GWBasic file" when it is named alone (none: no
// line; a program is converted).
struct KindFile {
  std::string name;
  FileKind kind;
  std::string walked;            // -r
  std::string walked_into;       // -r -d OUT
  std::string walked_all_files;  // -r --all-files
  std::optional<std::string_view> hint = std::nullopt;
};

const std::vector<KindFile>& Table() {
  static const std::vector<KindFile> table = {
      {"3DDEMO.BAS", FileKind::kText, "passed over", "copied", "passed over"},
      {"BOWLING.BAS", FileKind::kText, "passed over", "copied", "passed over"},
      {"CONTROL.BAS", FileKind::kText, "passed over", "copied", "passed over"},
      {"DATAB.BAS", FileKind::kQuickBasic, "not converted", "not converted", "not converted",
       kQuickBasicHint},
      {"FONT.BMP", FileKind::kOther, "", "", "passed over", kNoLinesHint},
      {"KBDFIX.BAS", FileKind::kText, "passed over", "copied", "passed over"},
      {"MOVES.WRI", FileKind::kWordPerfect, "", "", "passed over", kWordPerfectHint},
      {"NEWSINCE.rtf", FileKind::kUtf16Text, "", "", "passed over", kUtf16Hint},
      {"PUMPKIN", FileKind::kProgram, "", "", "converted"},
      {"SOURCES.txt", FileKind::kText, "", "", "passed over"},
      {"TREK.PRG", FileKind::kProgram, "", "", "converted"},
      {"WILLTELL.BAS", FileKind::kText, "passed over", "copied", "passed over"},
      {"XMAS.BAS", FileKind::kBsave, "not converted", "not converted", "not converted", kBsaveHint},
  };
  return table;
}

class Kinds : public tests::ToolTest {
 protected:
  void SetUp() override {
    tests::ToolTest::SetUp();
    if (!std::filesystem::is_directory(KindsFolder())) {
      GTEST_SKIP() << TOKTXT_NO_KINDS_MESSAGE;
    }
    // A copy, so that the runs write beside the files.
    std::filesystem::create_directory(dir() / "KINDS");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(KindsFolder())) {
      names.insert(entry.path().filename().string());
      Input("KINDS/" + entry.path().filename().string(), tests::ReadFile(entry.path()));
    }
    std::set<std::string> judged;
    for (const KindFile& file : Table()) {
      judged.insert(file.name);
    }
    ASSERT_EQ(names, judged) << "every file of the folder, and no other, is judged in the table";
  }

  std::string Bytes(const std::string& name) const { return FileAt("KINDS/" + name).value_or(""); }

  // The kind and outcome of each file of a JSON report, by its name in the folder.
  static std::map<std::string, std::pair<std::string, std::string>> Outcomes(
      const std::string& report) {
    std::map<std::string, std::pair<std::string, std::string>> outcomes;
    // The string value that follows `key` at `at`, or none.
    const auto value = [&report](std::size_t at,
                                 std::string_view key) -> std::optional<std::string> {
      if (report.compare(at, key.size(), key) != 0) {
        return std::nullopt;
      }
      const std::size_t end = report.find('"', at + key.size());
      return end == std::string::npos
                 ? std::nullopt
                 : std::optional(report.substr(at + key.size(), end - at - key.size()));
    };
    constexpr std::string_view kPath = R"("path":"KINDS/)";
    constexpr std::string_view kPathJoinedByWindows = R"("path":"KINDS\\)";
    constexpr std::string_view kKind = R"(","kind":")";
    constexpr std::string_view kOutcome = R"(","outcome":")";
    constexpr std::string_view kPathStart = R"("path":"KINDS)";
    for (std::size_t at = report.find(kPathStart); at != std::string::npos;
         at = report.find(kPathStart, at + 1)) {
      // "KINDS/" and, on Windows, "KINDS\\" (the walk joins its names as the system does).
      const bool slash = report.compare(at, kPath.size(), kPath) == 0;
      const std::optional<std::string> name = value(at, slash ? kPath : kPathJoinedByWindows);
      if (!name) {
        continue;
      }
      const std::size_t kind_at = at + (slash ? kPath : kPathJoinedByWindows).size() + name->size();
      const std::optional<std::string> kind = value(kind_at, kKind);
      if (!kind) {
        continue;
      }
      const std::optional<std::string> outcome =
          value(kind_at + kKind.size() + kind->size(), kOutcome);
      if (outcome) {
        outcomes[*name] = {*kind, *outcome};
      }
    }
    return outcomes;
  }

  // Runs the walk of `words` with its JSON report; checks every file's outcome, as `outcome`
  // gives it, and the summary line; returns the report.
  void CheckWalk(std::vector<std::string> words, std::string KindFile::*outcome,
                 const std::string& summary) {
    SCOPED_TRACE(words.front() + " " + words[1]);
    words.push_back("--json=r.jsonl");
    const RunResult run = Run(words);
    EXPECT_EQ(run.status, 1);  // the QuickBASIC binary and the BSAVE image are no programs
    EXPECT_TRUE(run.out.ends_with(Lines({summary}))) << run.out;
    const auto outcomes = Outcomes(FileAt("r.jsonl").value_or(""));
    std::filesystem::remove(dir() / "r.jsonl");
    for (const KindFile& file : Table()) {
      const auto found = outcomes.find(file.name);
      if ((file.*outcome).empty()) {
        EXPECT_EQ(found, outcomes.end()) << file.name << " is not taken";
        continue;
      }
      ASSERT_NE(found, outcomes.end()) << file.name;
      EXPECT_EQ(found->second.first, KindWordOf(file.kind)) << file.name;
      EXPECT_EQ(found->second.second, file.*outcome) << file.name;
    }
  }

  static std::string KindWordOf(FileKind kind) {
    switch (kind) {
      case FileKind::kProgram:
        return "program";
      case FileKind::kText:
        return "text";
      case FileKind::kQuickBasic:
        return "quickbasic";
      case FileKind::kBsave:
        return "bsave";
      case FileKind::kWordPerfect:
        return "wordperfect";
      case FileKind::kUtf16Text:
        return "utf16";
      default:
        return "other";
    }
  }
};

TEST_F(Kinds, EachFileIsOfTheKindAPersonGivesIt) {
  for (const KindFile& file : Table()) {
    const std::string bytes = Bytes(file.name);
    EXPECT_EQ(KindOf(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
              file.kind)
        << file.name;
  }
}

TEST_F(Kinds, WhatEachWalkMakesOfEachFile) {
  CheckWalk({"-r", "KINDS"}, &KindFile::walked,
            "0 programs converted, 5 text files passed over, 2 files not converted");
  CheckWalk({"-r", "-d", "OUT", "KINDS"}, &KindFile::walked_into,
            "0 programs converted, 5 text listings copied, 2 files not converted");
  CheckWalk({"-r", "--all-files", "KINDS"}, &KindFile::walked_all_files,
            "2 programs converted, 9 files passed over, 2 files not converted");
  // The programs of other names listed beside them, nothing else written there.
  EXPECT_TRUE(FileAt("KINDS/TREK.ASC").has_value());
  EXPECT_TRUE(FileAt("KINDS/PUMPKIN.ASC").has_value());
  std::size_t listings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir() / "KINDS")) {
    listings += entry.path().extension() == ".ASC" ? std::size_t{1} : 0;
  }
  EXPECT_EQ(listings, 2u);
}

// With -d every text found goes into the folder as its listing: its lines up to its end-of-file
// mark (a 0x1A that starts a line), CR LF lines, and it tokenizes as the file itself does.
TEST_F(Kinds, EveryTextIsReadableInTheFolder) {
  const RunResult run = Run({"-r", "-q", "-d", "OUT", "KINDS"});
  EXPECT_EQ(run.status, 1);
  for (const KindFile& file : Table()) {
    if (file.walked_into != "copied") {
      EXPECT_FALSE(FileAt("OUT/" + file.name.substr(0, file.name.find('.')) + ".ASC").has_value())
          << file.name;
      continue;
    }
    SCOPED_TRACE(file.name);
    const std::string bytes = Bytes(file.name);
    const std::string listing_name = file.name.substr(0, file.name.find('.')) + ".ASC";
    std::size_t mark = bytes.find("\r\n\x1A");
    const std::string expected = mark == std::string::npos ? bytes : bytes.substr(0, mark + 2);
    EXPECT_EQ(FileAt("OUT/" + listing_name), expected);
    // The same program from the listing as from the file, or the same refusal.
    const RunResult from_file = Run({"/t", "KINDS/" + file.name, "-"});
    const RunResult from_listing = Run({"/t", "OUT/" + listing_name, "-"});
    EXPECT_EQ(from_listing.out, from_file.out);
    EXPECT_EQ(from_listing.status, from_file.status);
  }
  // Through code page 437 into UTF-8, with LF line ends: the bell bytes of BOWLING.BAS show as
  // the screen's dots, and a run again changes nothing.
  const RunResult utf8 = Run({"-r", "-q", "-u", "--lf", "-d", "UTF8", "KINDS"});
  EXPECT_EQ(utf8.status, 1);
  const std::string bowling = FileAt("UTF8/BOWLING.ASC").value_or("");
  EXPECT_NE(
      bowling.find("5310 PRINT \"STRIKE!!!!!\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\"\n"),
      std::string::npos);
  EXPECT_EQ(bowling.find('\r'), std::string::npos);
  const auto before = std::filesystem::last_write_time(dir() / "UTF8/BOWLING.ASC");
  EXPECT_EQ(Run({"-r", "-q", "-u", "--lf", "-d", "UTF8", "KINDS"}).status, 1);
  EXPECT_EQ(std::filesystem::last_write_time(dir() / "UTF8/BOWLING.ASC"), before);
}

// Named alone, a file that is no program is refused with the line that tells what it is.
TEST_F(Kinds, NamedAloneEachFileIsToldWhatItIs) {
  for (const KindFile& file : Table()) {
    SCOPED_TRACE(file.name);
    const RunResult run = Run({"KINDS/" + file.name, "OUT.ASC"});
    if (file.kind == FileKind::kProgram) {
      EXPECT_EQ(run.out, Lines({"KINDS/" + file.name + " converted into OUT.ASC"}));
      EXPECT_EQ(run.status, 0);
      std::filesystem::remove(dir() / "OUT.ASC");
      continue;
    }
    std::vector<std::string> lines = {"no Binary GWBasic file"};
    if (file.hint) {
      lines.emplace_back(*file.hint);
    }
    EXPECT_EQ(run.out, Lines(lines));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(FileAt("OUT.ASC").has_value());
  }
}

}  // namespace
}  // namespace toktxt
