// Runs of the built tool over several programs, with dash options and with a program on standard
// input: the files before, the words, the console bytes, the exit status and every file after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::AsText;
using tests::EndListing;
using tests::EndProgram;
using tests::Keyword;
using tests::Lines;
using tests::Program;
using tests::Raw;
using tests::RunResult;
using tests::Text;
using tests::operator+;

using Folder = std::map<std::string, std::string>;  // file name, contents

const std::string kText = "10 PRINT \"hi\"\r\n";  // a program saved as text
const std::string kProtected = AsText(tests::Protect(Program().Line(30, Keyword("END")).Build()));
// Line 20's statements start at 12; the 0x0D token at 13 is refused.
const std::string kRefused =
    AsText(Program().Line(10, Keyword("PRINT")).Line(20, Raw({'A', 0x0D, 0x0A})).Build());
const std::string kTruncated =
    AsText(Program().Line(10, Keyword("END")).Line(20, Keyword("STOP")).WithoutEndMark());
// A link that happens to be 0x0A0D looks like CR LF damage: converted, with a warning.
const std::string kLooksDamaged =
    AsText(Program().Record(Raw({0x0D, 0x0A, 10, 0}) + Keyword("END") + Raw({0})).Build());
// Line 10 after a transfer that put a CR before every LF (its number 0A 00 among them): undone
// by the fix option.
const std::string kDamaged = AsText(tests::Damage(Program().Line(10, Keyword("END")).Build()));
// A national character in a comment: 0x81 is ü in code page 437, Б in code page 866.
const std::string kNational = AsText(Program().Line(10, Keyword("REM") + Raw({' ', 0x81})).Build());

// The failure report's text line, without the empty line before it.
std::string Failure(std::string_view text, Step step) {
  const std::string report = FailureReport(text, step);
  return report.substr(2, report.size() - 4);
}

const std::string kUsageEnd =
    Lines({"   Usage: TOKTXT basfile [outfile] [options]",
           "Examples: TOKTXT test.bas, TOKTXT test.bas fixed.bas",
           " Options: /f   Try to fix corrupted files", "          /p   Decode a protected program",
           "          /u   Write the listing in UTF-8 (/u:850 for code page 850)",
           "          /l   List keywords and numbers as GW-BASIC itself does",
           "          /t   Tokenize a text listing into a program"});

struct RunCase {
  std::string what;
  Folder before;
  std::vector<std::string> words;
  std::string out;
  int status;
  Folder after;                  // every file in the folder
  std::string err = "";          // standard error
  std::string stdin_bytes = "";  // standard input; empty: /dev/null
  bool usage = false;            // out is the end of the usage screen
  bool option_help = false;      // with usage: the dash options follow it, after an empty line
};

class BatchRun : public tests::ToolTest {
 protected:
  // Runs each case in the emptied folder and compares everything.
  void Check(const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(c.what);
      for (const auto& entry : std::filesystem::directory_iterator(dir())) {
        std::filesystem::remove_all(entry.path());
      }
      for (const auto& [name, bytes] : c.before) {
        tests::WriteFile(dir() / name, bytes);
      }
      const std::string stdin_path = dir().string() + ".in";
      tests::WriteFile(stdin_path, c.stdin_bytes);
      const RunResult run = Run(c.words, stdin_path.c_str());
      std::filesystem::remove(stdin_path);
      if (c.usage && c.option_help) {
        EXPECT_NE(run.out.find(kUsageEnd + "\r\n"), std::string::npos) << run.out;
      } else if (c.usage) {
        EXPECT_TRUE(run.out.ends_with(kUsageEnd)) << run.out;
      } else {
        EXPECT_EQ(run.out, c.out);
      }
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(Contents(), c.after);
    }
  }

  Folder Contents() const {
    Folder folder;
    for (const std::string& name : Files()) {
      folder[name] = tests::ReadFile(dir() / name);
    }
    return folder;
  }
};

TEST_F(BatchRun, WhichRunsAreBatchRuns) {
  const std::string a = EndProgram(10);
  const std::string b = EndProgram(20);
  Check({
      {"three names",
       {{"A.BAS", a}, {"B.BAS", b}, {"C.BAS", EndProgram(30)}},
       {"A.BAS", "B.BAS", "C.BAS"},
       Lines({"A.BAS converted into A.ASC", "B.BAS converted into B.ASC",
              "C.BAS converted into C.ASC",
              "3 programs converted, 0 text files passed over, 0 files not converted"}),
       0,
       {{"A.BAS", a},
        {"A.ASC", EndListing(10)},
        {"B.BAS", b},
        {"B.ASC", EndListing(20)},
        {"C.BAS", EndProgram(30)},
        {"C.ASC", EndListing(30)}}},
      {"the second name is a program saved as text",
       {{"A.BAS", a}, {"B.BAS", kText}},
       {"A.BAS", "B.BAS"},
       Lines({"A.BAS converted into A.ASC", "B.BAS: no Binary GWBasic file",
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"A.BAS", a}, {"A.ASC", EndListing(10)}, {"B.BAS", kText}}},
      {".bas in lower case",
       {{"a.bas", a}, {"b.bas", kText}},
       {"a.bas", "b.bas"},
       Lines({"a.bas converted into a.ASC", "b.bas: no Binary GWBasic file",
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"a.bas", a}, {"a.ASC", EndListing(10)}, {"b.bas", kText}}},
      {"the second name is a tokenized file of another name",
       {{"A.BAS", a}, {"B.PRG", b}},
       {"A.BAS", "B.PRG"},
       Lines({"A.BAS converted into A.ASC", "B.PRG converted into B.ASC",
              "2 programs converted, 0 text files passed over, 0 files not converted"}),
       0,
       {{"A.BAS", a}, {"A.ASC", EndListing(10)}, {"B.PRG", b}, {"B.ASC", EndListing(20)}}},
      {"the second name is a protected file of another name",
       {{"A.BAS", a}, {"P.DAT", kProtected}},
       {"A.BAS", "P.DAT"},
       Lines({"A.BAS converted into A.ASC", "P.DAT: File is protected",
              "P.DAT: Try again with the /P switch",
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"A.BAS", a}, {"A.ASC", EndListing(10)}, {"P.DAT", kProtected}}},
      {"a new .bas name is the output",
       {{"test.bas", a}},
       {"test.bas", "fixed.bas"},
       Lines({"test.bas converted into fixed.bas"}),
       0,
       {{"test.bas", a}, {"fixed.bas", EndListing(10)}}},
      {"an existing text file that is no .BAS is the output",
       {{"A.BAS", a}, {"OUT.TXT", "old"}},
       {"A.BAS", "OUT.TXT"},
       Lines({"A.BAS converted into OUT.TXT"}),
       0,
       {{"A.BAS", a}, {"OUT.TXT", EndListing(10)}}},
      {"a folder named like a program is no program",
       {{"A.BAS", a}},
       {"A.BAS", "."},
       FailureReport("Path/File access error", Step::kOpenOutput),
       1,
       {{"A.BAS", a}}},
      {"in a batch run, - is a file name",
       {{"-", a}, {"B.BAS", b}, {"C.BAS", kText}},
       {"-", "B.BAS", "C.BAS"},
       Lines({"- converted into -.ASC", "B.BAS converted into B.ASC",
              "C.BAS: no Binary GWBasic file",
              "2 programs converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"-", a},
        {"-.ASC", EndListing(10)},
        {"B.BAS", b},
        {"B.ASC", EndListing(20)},
        {"C.BAS", kText}},
       "",
       EndProgram(40)},
  });
}

TEST_F(BatchRun, AFailureEndsThatProgramOnly) {
  const std::string a = EndProgram(10);
  Check({
      {"a refused token, a truncated program, a missing file, then a good program",
       {{"R.BAS", kRefused}, {"T.BAS", kTruncated}, {"A.BAS", a}},
       {"R.BAS", "T.BAS", "MISSING.BAS", "A.BAS"},
       Lines({"R.BAS: Error in file", "R.BAS: Position: 14 ",
              "T.BAS: " + Failure("Illegal function call", Step::kDecode),
              "MISSING.BAS: " + Failure("File not found", Step::kOpenInput),
              "A.BAS converted into A.ASC",
              "1 program converted, 0 text files passed over, 3 files not converted"}),
       1,
       {{"R.BAS", kRefused},
        {"T.BAS", kTruncated},
        {"T.ASC", "10 END\r\n20 STOP\r\n"},
        {"A.BAS", a},
        {"A.ASC", EndListing(10)}}},
      {"an empty file, a listing name held by a program, a warning",
       {{"E.BAS", ""}, {"X.BAS", a}, {"X.ASC", EndProgram(50)}, {"W.BAS", kLooksDamaged}},
       {"E.BAS", "X.BAS", "W.BAS"},
       Lines({"E.BAS: " + Failure("Illegal function call", Step::kHeaderTest),
              "X.BAS: Output file is a tokenized program"}) +
           Lines({"W.BAS converted into W.ASC", "W.BAS: ATTENTION: File is corrupt",
                  "W.BAS: Try again with the /F switch",
                  "1 program converted (1 damaged), 0 text files passed over, 2 files not "
                  "converted"}),
       1,
       {{"E.BAS", ""},
        {"X.BAS", a},
        {"X.ASC", EndProgram(50)},
        {"W.BAS", kLooksDamaged},
        {"W.ASC", EndListing(10)}}},
      {"only warnings: every program converted",
       {{"W.BAS", kLooksDamaged}, {"A.BAS", a}},
       {"W.BAS", "A.BAS"},
       Lines({"W.BAS converted into W.ASC", "W.BAS: ATTENTION: File is corrupt",
              "W.BAS: Try again with the /F switch", "A.BAS converted into A.ASC",
              "2 programs converted (1 damaged), 0 text files passed over, 0 files not converted"}),
       0,
       {{"W.BAS", kLooksDamaged},
        {"W.ASC", EndListing(10)},
        {"A.BAS", a},
        {"A.ASC", EndListing(10)}}},
  });
}

TEST_F(BatchRun, OneListingPerProgram) {
  const std::string a = EndProgram(10);
  const std::string b = EndProgram(20);
  Check({
      {"two programs with one default listing name",
       {{"game.bas", a}, {"game.v2.bas", b}, {"game.ASC", "old listing"}},
       {"game.bas", "game.v2.bas"},
       Lines({"game.bas converted into game.ASC",
              "game.v2.bas: Output file is the listing of another program",
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"game.bas", a}, {"game.v2.bas", b}, {"game.ASC", EndListing(10)}}},
      {"one program named twice, the second time by another path",
       {{"A.BAS", a}, {"B.BAS", b}},
       {"A.BAS", "B.BAS", "./A.BAS"},
       Lines({"A.BAS converted into A.ASC", "B.BAS converted into B.ASC",
              "./A.BAS: Output file is the listing of another program",
              "2 programs converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"A.BAS", a}, {"A.ASC", EndListing(10)}, {"B.BAS", b}, {"B.ASC", EndListing(20)}}},
      {"a refused program leaves its listing name free",
       {{"game.bas", kText}, {"game.v2.bas", b}},
       {"game.bas", "game.v2.bas"},
       Lines({"game.bas: no Binary GWBasic file", "game.v2.bas converted into game.ASC",
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"game.bas", kText}, {"game.v2.bas", b}, {"game.ASC", EndListing(20)}}},
  });
}

TEST_F(BatchRun, UnknownCodePageBeforeAnyProgram) {
  const Folder programs = {{"A.BAS", EndProgram(10)}, {"B.BAS", kNational}, {"C.BAS", kText}};
  Check({
      {"/u:999",
       programs,
       {"A.BAS", "/u:999", "B.BAS", "C.BAS"},
       Lines({"Unknown code page: 999"}),
       1,
       programs},
      {"--utf8=abc",
       programs,
       {"--utf8=abc", "A.BAS", "B.BAS"},
       Lines({"Unknown code page: abc"}),
       1,
       programs},
      {"a known one",
       programs,
       {"A.BAS", "B.BAS", "-u"},
       Lines({"A.BAS converted into A.ASC", "B.BAS converted into B.ASC",
              "2 programs converted, 0 text files passed over, 0 files not converted"}),
       0,
       {{"A.BAS", EndProgram(10)},
        {"A.ASC", EndListing(10)},
        {"B.BAS", kNational},
        {"B.ASC", "10 REM ü\r\n"},
        {"C.BAS", kText}}},
  });
}

// /f is a repair only where it changed the bytes: the summary counts as repaired the programs
// whose CR bytes it dropped. A 0x07 byte in a line is a sign of damage, which /f takes the
// warning of away, but no repair: the listing is the same without /f.
TEST_F(BatchRun, RepairedAreTheProgramsWhoseCrBytesTheFixDropped) {
  const std::string bel = AsText(Raw({0xFF, 0x01, 0x01, 0x14, 0x00, 0x91, 0x07, 0x00, 0x00, 0x00}));
  const std::string ok = EndProgram(10);
  const Folder listed = {
      {"BEL.BAS", bel}, {"BEL.ASC", "20 PRINT\r\n"}, {"OK.BAS", ok}, {"OK.ASC", EndListing(10)}};
  Check({
      {"a 0x07 byte with /f: nothing dropped, nothing repaired",
       {{"BEL.BAS", bel}, {"OK.BAS", ok}},
       {"/f", "BEL.BAS", "OK.BAS"},
       Lines({"BEL.BAS converted into BEL.ASC", "OK.BAS converted into OK.ASC",
              "2 programs converted, 0 text files passed over, 0 files not converted"}),
       0,
       listed},
      {"the same without /f: damaged",
       {{"BEL.BAS", bel}, {"OK.BAS", ok}},
       {"BEL.BAS", "OK.BAS"},
       Lines({"BEL.BAS converted into BEL.ASC", "BEL.BAS: ATTENTION: File is corrupt",
              "BEL.BAS: Try again with the /F switch", "OK.BAS converted into OK.ASC",
              "2 programs converted (1 damaged), 0 text files passed over, 0 files not converted"}),
       0,
       listed},
      {"a transfer undone: repaired",
       {{"D.BAS", kDamaged}, {"OK.BAS", ok}},
       {"-f", "D.BAS", "OK.BAS"},
       Lines(
           {"D.BAS converted into D.ASC", "OK.BAS converted into OK.ASC",
            "2 programs converted (1 repaired), 0 text files passed over, 0 files not converted"}),
       0,
       {{"D.BAS", kDamaged},
        {"D.ASC", EndListing(10)},
        {"OK.BAS", ok},
        {"OK.ASC", EndListing(10)}}},
  });
}

TEST_F(BatchRun, DashOptions) {
  const std::string a = EndProgram(10);
  const std::string secret = AsText(tests::Protect(Program().Line(10, Keyword("END")).Build()));
  const Folder just_a = {{"A.BAS", a}};
  const Folder a_listed = {{"A.BAS", a}, {"A.ASC", EndListing(10)}};
  std::vector<RunCase> cases;
  for (const std::string fix : {"/f", "-f", "--fix"}) {
    cases.push_back({fix,
                     {{"D.BAS", kDamaged}},
                     {"D.BAS", fix},
                     Lines({"D.BAS converted into D.ASC"}),
                     0,
                     {{"D.BAS", kDamaged}, {"D.ASC", EndListing(10)}}});
  }
  for (const std::string decipher : {"-p", "--protected"}) {
    cases.push_back({decipher,
                     {{"S.BAS", secret}},
                     {decipher, "S.BAS"},
                     Lines({"S.BAS converted into S.ASC"}),
                     0,
                     {{"S.BAS", secret}, {"S.ASC", EndListing(10)}}});
  }
  for (const auto& [utf8, listing] : std::vector<std::pair<std::string, std::string>>{
           {"-u", "10 REM ü\r\n"}, {"--utf8", "10 REM ü\r\n"}, {"--utf8=866", "10 REM Б\r\n"}}) {
    cases.push_back({utf8,
                     {{"N.BAS", kNational}},
                     {"N.BAS", utf8},
                     Lines({"N.BAS converted into N.ASC"}),
                     0,
                     {{"N.BAS", kNational}, {"N.ASC", listing}}});
  }
  for (const std::string gwbasic : {"-l", "--gwbasic", "/l"}) {
    cases.push_back(
        {gwbasic, just_a, {"A.BAS", gwbasic}, Lines({"A.BAS converted into A.ASC"}), 0, a_listed});
  }
  for (const std::string help : {"-h", "--help", "/?"}) {
    cases.push_back({help + " after a name", just_a, {"A.BAS", help}, "", 0, just_a});
    cases.back().usage = true;
    cases.back().option_help = help != "/?";
  }
  cases.push_back({"--version before --help",
                   just_a,
                   {"A.BAS", "--help", "--version"},
                   Lines({"TOKTXT " TOKTXT_VERSION}),
                   0,
                   just_a});
  // Unknown dash words: the first one is named, nothing is touched.
  const std::vector<std::pair<std::vector<std::string>, std::string>> unknown = {
      {{"A.BAS", "--bogus"}, "--bogus"},
      {{"A.BAS", "-V", "--bogus"}, "-V"},
      {{"-F", "A.BAS"}, "-F"},
      {{"A.BAS", "-fp"}, "-fp"},
      {{"A.BAS", "--FIX"}, "--FIX"},
      {{"A.BAS", "-u:850"}, "-u:850"},
      {{"A.BAS", "B.BAS", "C.BAS", "---"}, "---"},
  };
  for (const auto& [words, word] : unknown) {
    cases.push_back(
        {"unknown " + word, just_a, words, Lines({"Unknown option: " + word}), 1, just_a});
  }
  // Known options without a good value: told as such, the first word in error, before the code
  // page; nothing is touched.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad_values = {
      {{"A.BAS", "--fix=1"}, "Option takes no value: --fix=1"},
      {{"A.BAS", "/u:999", "-o"}, "Missing value for -o FILE"},
      {{"A.BAS", "-j", "0", "--bogus"}, "Bad value for -j: 0 (1 to 4096)"},
      {{"A.BAS", "B.BAS", "--jobs=all"}, "Bad value for --jobs: all (1 to 4096)"},
  };
  for (const auto& [words, refusal] : bad_values) {
    cases.push_back({refusal, just_a, words, Lines({refusal}), 1, just_a});
  }
  // The report goes where the listing does not.
  cases.push_back({"unknown, listing to standard output",
                   just_a,
                   {"A.BAS", "-", "-x"},
                   "",
                   1,
                   just_a,
                   Lines({"Unknown option: -x"})});
  cases.push_back({"unknown, standard input",
                   just_a,
                   {"-x", "-"},
                   "",
                   1,
                   just_a,
                   Lines({"Unknown option: -x"}),
                   a});
  cases.push_back(
      {"unknown, no name", just_a, {"--bogus"}, Lines({"Unknown option: --bogus"}), 1, just_a});
  // After "--" every word is a name.
  cases.push_back({"-- then a name with a minus sign",
                   {{"-game.bas", a}},
                   {"--", "-game.bas"},
                   Lines({"-game.bas converted into -game.ASC"}),
                   0,
                   {{"-game.bas", a}, {"-game.ASC", EndListing(10)}}});
  cases.push_back({"-- then an output name with a minus sign",
                   just_a,
                   {"A.BAS", "--", "-o"},
                   Lines({"A.BAS converted into -o"}),
                   0,
                   {{"A.BAS", a}, {"-o", EndListing(10)}}});
  cases.push_back({"-- then /?",
                   just_a,
                   {"--", "/?"},
                   // On Windows too, where no name holds a "?": nothing has the name.
                   FailureReport("File not found", Step::kOpenInput),
                   1,
                   just_a});
  cases.push_back({"-- then --version",
                   {{"--version", a}},
                   {"--", "--version"},
                   Lines({"--version converted into --version.ASC"}),
                   0,
                   {{"--version", a}, {"--version.ASC", EndListing(10)}}});
  cases.push_back({"options before -- still count",
                   {{"D.BAS", kDamaged}},
                   {"-f", "--", "D.BAS"},
                   Lines({"D.BAS converted into D.ASC"}),
                   0,
                   {{"D.BAS", kDamaged}, {"D.ASC", EndListing(10)}}});
  Check(cases);
}

TEST_F(BatchRun, StandardInput) {
  const std::string a = EndProgram(10);
  std::string long_text(70000, 'x');
  std::string long_program = a;
  long_program.resize(70000, '\x1A');
  Check({
      {"listing to standard output",
       {},
       {"-"},
       EndListing(10),
       0,
       {},
       Lines({"- converted into -"}),
       a},
      {"listing to a file",
       {},
       {"-", "OUT.ASC"},
       Lines({"- converted into OUT.ASC"}),
       0,
       {{"OUT.ASC", EndListing(10)}},
       "",
       a},
      {"with an option",
       {},
       {"-f", "-"},
       EndListing(10),
       0,
       {},
       Lines({"- converted into -"}),
       kDamaged},
      {"a program saved as text", {}, {"-"}, "", 1, {}, Lines({"no Binary GWBasic file"}), kText},
      {"nothing", {}, {"-"}, "", 1, {}, FailureReport("Illegal function call", Step::kHeaderTest)},
      {"a refused token",
       {},
       {"-"},
       "",
       1,
       {},
       Lines({"Error in file", "Position: 14 "}),
       kRefused},
      {"70,000 bytes of text", {}, {"-"}, "", 1, {}, Lines({"no Binary GWBasic file"}), long_text},
      {"70,000 bytes of a program",
       {},
       {"-"},
       "",
       1,
       {},
       FailureReport("Illegal function call", Step::kReadInput),
       long_program},
  });
}

#ifndef _WIN32
TEST_F(BatchRun, ThroughAPipe) {
  Input("GAME.BAS", EndProgram(10));
  const std::string command = "cd '" + dir().string() + "' && cat GAME.BAS | '" +
                              tests::ToolPath() + "' - 2>report | cat > listing";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(FileAt("listing"), EndListing(10));
  EXPECT_EQ(FileAt("report"), Lines({"- converted into -"}));

  // Through a pipe the length is known only after reading.
  tests::WriteFile(dir() / "long", std::string(70000, 'x'));
  const std::string long_text =
      "cd '" + dir().string() + "' && cat long | '" + tests::ToolPath() + "' - 2>report >listing";
  EXPECT_NE(std::system(long_text.c_str()), 0);
  EXPECT_EQ(FileAt("report"), Lines({"no Binary GWBasic file"}));
  EXPECT_EQ(FileAt("listing"), "");

  // A second name that is a program makes a batch run even with "-" first: the program is
  // never replaced by the listing of standard input.
  Input("IN.TXT", EndProgram(20));
  const std::string same =
      "cd '" + dir().string() + "' && '" + tests::ToolPath() + "' - IN.TXT < IN.TXT > report";
  EXPECT_NE(std::system(same.c_str()), 0);
  EXPECT_EQ(
      FileAt("report"),
      Lines({"-: " + Failure("File not found", Step::kOpenInput), "IN.TXT converted into IN.ASC",
             "1 program converted, 0 text files passed over, 1 file not converted"}));
  EXPECT_EQ(FileAt("IN.ASC"), EndListing(20));
}
#else
TOKTXT_POSIX_ONLY_TEST(BatchRun, ThroughAPipe, "a shell pipeline with cat")
#endif

TEST_F(BatchRun, FilesTooLongForAProgram) {
  std::string program = EndProgram(10);
  program.resize(70000, '\x1A');
  std::string protected_form = kProtected;
  protected_form.resize(70000, '\x1A');
  Check({
      {"70,000 bytes of text",
       {{"T.BAS", std::string(70000, 'x')}},
       {"T.BAS"},
       Lines({"no Binary GWBasic file"}),
       1,
       {{"T.BAS", std::string(70000, 'x')}}},
      {"70,000 bytes from 0xFF",
       {{"P.BAS", program}},
       {"P.BAS"},
       FailureReport("Illegal function call", Step::kReadInput),
       1,
       {{"P.BAS", program}}},
      {"70,000 bytes from 0xFE",
       {{"P.BAS", protected_form}},
       {"P.BAS", "/p"},
       FailureReport("Illegal function call", Step::kReadInput),
       1,
       {{"P.BAS", protected_form}}},
      {"in a batch",
       {{"T.BAS", std::string(70000, 'x')}, {"P.BAS", program}},
       {"T.BAS", "P.BAS"},
       Lines({"T.BAS: no Binary GWBasic file",
              "P.BAS: " + Failure("Illegal function call", Step::kReadInput),
              "0 programs converted, 0 text files passed over, 2 files not converted"}),
       1,
       {{"T.BAS", std::string(70000, 'x')}, {"P.BAS", program}}},
  });
}

#ifndef _WIN32
// The shell's own expansion over a folder of tokenized, protected and text programs.
TEST_F(BatchRun, EveryProgramOfAFolder) {
  Input("A.BAS", EndProgram(10));
  Input("B.BAS", kText);
  Input("C.BAS", kProtected);
  Input("D.BAS", EndProgram(40));
  Input("E.BAS", kText);
  const std::string run = "cd '" + dir().string() + "' && '" + tests::ToolPath() + "' ";
  ASSERT_EQ(std::system((run + "*.BAS > out; echo $? > status").c_str()), 0);
  EXPECT_EQ(FileAt("status"), "1\n");
  EXPECT_EQ(FileAt("out"), Lines({"A.BAS converted into A.ASC", "B.BAS: no Binary GWBasic file",
                                  "C.BAS: File is protected", "C.BAS: Try again with the /P switch",
                                  "D.BAS converted into D.ASC", "E.BAS: no Binary GWBasic file",
                                  "2 programs converted, 0 text files passed over, 3 files not "
                                  "converted"}));
  EXPECT_EQ(FileAt("A.ASC"), EndListing(10));
  EXPECT_EQ(FileAt("D.ASC"), EndListing(40));

  ASSERT_EQ(std::system((run + "-p *.BAS > out; echo $? > status").c_str()), 0);
  EXPECT_EQ(FileAt("status"), "1\n");
  EXPECT_EQ(FileAt("out"), Lines({"A.BAS converted into A.ASC", "B.BAS: no Binary GWBasic file",
                                  "C.BAS converted into C.ASC", "D.BAS converted into D.ASC",
                                  "E.BAS: no Binary GWBasic file",
                                  "3 programs converted (1 deciphered), 0 text files passed over, "
                                  "2 files not converted"}));
  EXPECT_EQ(FileAt("C.ASC"), EndListing(30));
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.ASC", "A.BAS", "B.BAS", "C.ASC", "C.BAS", "D.ASC",
                                               "D.BAS", "E.BAS", "out", "status"}));
}
#else
TOKTXT_POSIX_ONLY_TEST(
    BatchRun, EveryProgramOfAFolder,
    "the POSIX shell's expansion of *.BAS (on Windows the tool expands it, tested in windows_test)")
#endif

#ifndef _WIN32
// A tree through find and xargs; xargs -n 2 passes pairs, and one name at the end.
TEST_F(BatchRun, TreeThroughXargs) {
  std::filesystem::create_directories(dir() / "one" / "two");
  Input("one/A.BAS", EndProgram(10));
  Input("one/b.bas", kText);
  Input("one/two/C.BAS", EndProgram(30));
  const std::string command =
      "cd '" + dir().string() +
      "' && find one -iname '*.bas' -print0 | LC_ALL=C sort -z | xargs -0 -n 2 '" +
      tests::ToolPath() + "' > out";
  EXPECT_NE(std::system(command.c_str()), 0);  // b.bas is refused
  EXPECT_EQ(FileAt("out"),
            Lines({"one/A.BAS converted into one/A.ASC", "one/b.bas: no Binary GWBasic file",
                   "1 program converted, 0 text files passed over, 1 file not converted",
                   "one/two/C.BAS converted into one/two/C.ASC"}));
  EXPECT_EQ(FileAt("one/A.ASC"), EndListing(10));
  EXPECT_EQ(FileAt("one/two/C.ASC"), EndListing(30));
  EXPECT_EQ(FileAt("one/b.ASC"), std::nullopt);
}
#else
TOKTXT_POSIX_ONLY_TEST(BatchRun, TreeThroughXargs, "find, sort and xargs")
#endif

}  // namespace
}  // namespace toktxt
