// Runs of the built tool with /T: text listings tokenized into programs, the console bytes, the
// exit status and the files left on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::AsText;
using tests::Bytes;
using tests::Keyword;
using tests::Lines;
using tests::Program;
using tests::Raw;
using tests::RunResult;
using tests::Text;
using tests::operator+;

// Each test lays input files in the fixture's folder, runs the tool there and compares status,
// output and files with exact expected values. Most share the text kListing and the bytes of
// ListedProgram(), which describe the same four lines, so a change to one needs the matching
// change to the other. The tool refuses to write over an existing program, so a test that runs it
// again for the same output must remove that output first. Failing cases also check what is left
// in the folder, so a partly written program would show.
const char* const kListing =
    "10 ' Sample\r\n"
    "20 PRINT \"Hello\";TAB(5);A$\r\n"
    "30 IF X>1000 THEN 10:ELSE 40000\r\n"
    "40 WHILE+ X<.5!:WEND\r\n";

Bytes ListedProgram() {
  return Program()
      .Line(10, Raw({0x3A, 0x8F, 0xD9}) + Text(" Sample"))
      .Line(20, Keyword("PRINT") + Text(" \"Hello\";") + Keyword("TAB(") + tests::Digit(5) +
                    Text(");A$"))
      .Line(30, Keyword("IF") + Text(" X") + Keyword(">") + tests::Integer(1000) + Text(" ") +
                    Keyword("THEN") + Text(" ") + tests::LineReference(10) + Raw({0x3A}) +
                    Keyword("ELSE") + Text(" ") + tests::LineReference(40000))
      .Line(40, Keyword("WHILE") + Keyword("+") + Text(" X") + Keyword("<") + tests::Single(0.5f) +
                    Text(":") + Keyword("WEND"))
      .Build();
}

class TokenizeRun : public tests::ToolTest {};

TEST_F(TokenizeRun, TokenizesUnderTheDefaultName) {
  for (const std::string option : {"/t", "/T", "-t", "--tokenize"}) {
    SCOPED_TRACE(option);
    Input("GAME.ASC", std::string(kListing));
    const RunResult run = Run({option, "GAME.ASC"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Lines({"GAME.ASC tokenized into GAME.BAS"}));
    EXPECT_EQ(FileAt("GAME.BAS"), AsText(ListedProgram()));
    EXPECT_EQ(Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
    // Without this the next spelling of the option would be refused, as GAME.BAS would already
    // exist.
    std::filesystem::remove(dir() / "GAME.BAS");
  }
}

TEST_F(TokenizeRun, NeverReplacesAFile) {
  Input("GAME.ASC", std::string(kListing));
  Input("GAME.BAS", std::string("old"));
  Input("OTHER.BAS", AsText(ListedProgram()));
  // Three names make a batch, so NEW.BAS is one more input there and not the output name for
  // GAME.ASC. A batch also puts the input name before its messages, which is why the text is
  // searched for and not compared whole.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/t", "GAME.ASC"}, {"/t", "GAME.ASC", "NEW.BAS", "OTHER.BAS"}}) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("File already exists: GAME.BAS\r\n"), std::string::npos) << run.out;
  }
  EXPECT_EQ(FileAt("GAME.BAS"), "old");
}

// Two names of which the second is no text: the second is the output, and an existing file there
// refuses the run, whatever it is. Of two runs of one text onto one new name, the loser finds the
// winner's program there: it must write nothing, not tokenize its text under the default name.
TEST_F(TokenizeRun, SecondNameThatIsNoTextIsTheOutput) {
  const std::string program = AsText(ListedProgram());
  const struct {
    const char* what;
    std::string second;  // the bytes of OUT.BAS
  } cases[] = {
      {"a program that another run wrote", program},
      {"a protected program", AsText(tests::Protect(ListedProgram()))},
      {"an empty file", ""},
      {"a binary file", std::string("\x01\x02\x00\x03", 4)},
      {"text up to a byte no text holds", std::string(70000, 'A') + '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Input("GAME.ASC", std::string(kListing));
    Input("OUT.BAS", c.second);
    const RunResult run = Run({"/t", "GAME.ASC", "OUT.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Lines({"File already exists: OUT.BAS"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"GAME.ASC", "OUT.BAS"}));
  }
  // A folder named second is an output too.
  std::filesystem::create_directory(dir() / "OUT.DIR");
  const RunResult folder = Run({"/t", "GAME.ASC", "OUT.DIR"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, Lines({"File already exists: OUT.DIR"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"GAME.ASC", "OUT.BAS", "OUT.DIR"}));
  // A text named second, whatever its name, makes two inputs.
  Input("SECOND.BAS", std::string("10 END\r\n"));
  const RunResult texts = Run({"/t", "GAME.ASC", "SECOND.BAS"});
  EXPECT_EQ(texts.status, 1);
  EXPECT_EQ(texts.out, Lines({"GAME.ASC tokenized into GAME.BAS",
                              "SECOND.BAS: File already exists: SECOND.BAS",
                              "1 text converted, 0 files passed over, 1 file not converted"}));
  EXPECT_EQ(FileAt("GAME.BAS"), program);
}

// What the text held besides its lines is told after the closing report (left out with -q but
// for the notes): a byte order mark, bytes after the end-of-file mark.
TEST_F(TokenizeRun, ByteOrderMarkAndEndOfFileMarkAreTold) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf8 = "Text read as UTF-8: it starts with a byte order mark";
  const struct {
    std::string text;
    std::vector<std::string> args;
    std::vector<std::string> out;
  } cases[] = {
      {bom + kListing, {"-t", "T.ASC"}, {"T.ASC tokenized into T.BAS", "", utf8}},
      {std::string(kListing) + "\x1A\x1A\x1A", {"-t", "T.ASC"}, {"T.ASC tokenized into T.BAS"}},
      {std::string(kListing) + "\x1A" + "CP/M\r\n\x1A\x1A",
       {"-t", "T.ASC"},
       {"T.ASC tokenized into T.BAS", "", "Text after the end-of-file mark: 6 bytes ignored"}},
      {bom + kListing + "\x1A" + "junk",
       {"-q", "-t", "T.ASC"},
       {utf8, "", "Text after the end-of-file mark: 4 bytes ignored"}},
      // The same mark with /u, whatever follows it, and behind blanks or a tab.
      {std::string(kListing) + std::string("\x1A\xFF\xFE\x00junk", 8),
       {"-t", "-u", "T.ASC"},
       {"T.ASC tokenized into T.BAS", "", "Text after the end-of-file mark: 7 bytes ignored"}},
      {bom + kListing + "  \x1A\xFFjunk\r\n",
       {"-q", "-t", "T.ASC"},
       {utf8, "", "Text after the end-of-file mark: 7 bytes ignored"}},
      {std::string(kListing) + "\t\x1A" + "CP/M",
       {"-t", "--utf8=850", "T.ASC"},
       {"T.ASC tokenized into T.BAS", "", "Text after the end-of-file mark: 4 bytes ignored"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir() / "T.BAS");
    tests::WriteFile(dir() / "T.ASC", c.text);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Lines(c.out));
    EXPECT_EQ(FileAt("T.BAS"), AsText(ListedProgram()));
  }
}

// The same text twice in a batch: the refusal names the program that the first one wrote.
TEST_F(TokenizeRun, FileAlreadyExistsNamesTheOutput) {
  Input("GAME.ASC", std::string(kListing));
  const RunResult twice = Run({"-t", "GAME.ASC", "GAME.ASC"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.out,
            Lines({"GAME.ASC tokenized into GAME.BAS", "GAME.ASC: File already exists: GAME.BAS",
                   "1 text converted, 0 files passed over, 1 file not converted"}));
  EXPECT_EQ(FileAt("GAME.BAS"), AsText(ListedProgram()));
}

TEST_F(TokenizeRun, ExplicitNameAndStandardStreams) {
  Input("GAME.ASC", std::string(kListing));
  // OUT.BIN does not exist yet, so the second name is the output; an existing file there would be
  // taken as a second text. The option may follow the names.
  const RunResult named = Run({"GAME.ASC", "OUT.BIN", "/t"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, Lines({"GAME.ASC tokenized into OUT.BIN"}));
  EXPECT_EQ(FileAt("OUT.BIN"), AsText(ListedProgram()));

  // The program itself goes to standard output here, so the report has to go to standard error, or
  // it would mix with the program's bytes. The temporary path string lives until the call returns.
  const RunResult piped = Run({"/t", "-"}, (dir() / "GAME.ASC").string().c_str());
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, AsText(ListedProgram()));
  EXPECT_EQ(piped.err, Lines({"- tokenized into -"}));
}

TEST_F(TokenizeRun, ProtectedFormListsBackWithP) {
  Input("GAME.ASC", std::string(kListing));
  EXPECT_EQ(Run({"/t", "/p", "GAME.ASC"}).status, 0);
  EXPECT_EQ(FileAt("GAME.BAS"), AsText(tests::Protect(ListedProgram())));
  EXPECT_EQ(Run({"/p", "GAME.BAS", "BACK.ASC"}).status, 0);
  EXPECT_EQ(FileAt("BACK.ASC"), kListing);
}

TEST_F(TokenizeRun, GwBasicListingForm) {
  Input("LOOP.ASC", std::string("10 WHILE X<.5ELSE\r\n"));
  EXPECT_EQ(Run({"/t", "/l", "LOOP.ASC"}).status, 0);
  EXPECT_EQ(FileAt("LOOP.BAS"),
            AsText(Program()
                       .Line(10, Keyword("WHILE") + Keyword("+") + Text(" X") + Keyword("<") +
                                     tests::Single(0.5f) + Raw({0x3A}) + Keyword("ELSE"))
                       .Build()));
}

TEST_F(TokenizeRun, Utf8TextInACodePage) {
  // Five UTF-8 bytes, a three-byte box corner and a two-byte accented letter, become one byte each
  // in the program: 0xC9 and 0x82.
  Input("BOX.ASC", std::string("10 PRINT \"\xE2\x95\x94\xC3\xA9\"\r\n"));
  EXPECT_EQ(Run({"/t", "/u", "BOX.ASC"}).status, 0);
  EXPECT_EQ(FileAt("BOX.BAS"),
            AsText(Program()
                       .Line(10, Keyword("PRINT") + Text(" \"") + Raw({0xC9, 0x82}) + Text("\""))
                       .Build()));
  Input("EURO.ASC", std::string("10 A\r\n20 PRINT \"\xE2\x82\xAC\"\r\n"));
  const RunResult refused = Run({"/t", "/u:437", "EURO.ASC"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, Lines({"Character not in code page", "Line: 2"}));
  EXPECT_EQ(FileAt("EURO.BAS"), std::nullopt);
}

TEST_F(TokenizeRun, StoppedRunsLeaveNoFile) {
  const struct {
    std::string text;
    std::vector<std::string> report;
  } cases[] = {
      {"10 A\r\nPRINT\r\n", {"Direct statement in file", "Line: 2"}},
      {"10 A\r\n\r\n65530 B\r\n", {"Syntax error", "Line: 3"}},
      {"10 X=1E99\r\n", {"Overflow", "Line: 1"}},
      {"10 " + std::string(300, 'A') + "\r\n", {"Line buffer overflow", "Line: 1"}},
  };
  for (const auto& c : cases) {
    Input("BAD.ASC", c.text);
    const RunResult run = Run({"/t", "BAD.ASC"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Lines(c.report));
    EXPECT_EQ(Files(), std::vector<std::string>{"BAD.ASC"});
  }
}

TEST_F(TokenizeRun, BatchRun) {
  Input("A.ASC", std::string("10 PRINT\r\n"));
  Input("B.TXT", std::string("PRINT\r\n"));
  Input("C.ASC", std::string("10 END\r\n"));
  const RunResult run = Run({"/t", "A.ASC", "B.TXT", "C.ASC"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Lines({"A.ASC tokenized into A.BAS", "B.TXT: Direct statement in file",
                            "B.TXT: Line: 1", "C.ASC tokenized into C.BAS",
                            "2 texts converted, 0 files passed over, 1 file not converted"}));
  EXPECT_EQ(FileAt("A.BAS"), AsText(Program().Line(10, Keyword("PRINT")).Build()));
  EXPECT_EQ(FileAt("C.BAS"), AsText(Program().Line(10, Keyword("END")).Build()));
  EXPECT_EQ(FileAt("B.BAS"), std::nullopt);

  // Two names of which the second exists: both are texts.
  std::filesystem::remove(dir() / "A.BAS");
  std::filesystem::remove(dir() / "C.BAS");
  EXPECT_EQ(Run({"/t", "A.ASC", "C.ASC"}).status, 0);
  EXPECT_TRUE(FileAt("A.BAS").has_value());
  EXPECT_TRUE(FileAt("C.BAS").has_value());
}

#ifndef _WIN32
// A file its reader may not open: root reads whatever the permission bits say, so root runs the
// tool as "nobody".
TEST_F(TokenizeRun, UnreadableInputAsForPrograms) {
  if (geteuid() == 0 && !RunAs(65534, 65534)) {
    GTEST_SKIP() << "user 65534 cannot run " << tests::ToolPath()
                 << " or enter the test folder: a folder on the way is closed to other users";
  }
  tests::WriteFile(dir() / "SECRET.ASC", kListing);
  std::filesystem::permissions(dir() / "SECRET.ASC", std::filesystem::perms::owner_write);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"SECRET.ASC"}, std::vector<std::string>{"/t", "SECRET.ASC"}}) {
    SCOPED_TRACE(args.front());
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, FailureReport("Path/File access error", Step::kOpenInput));
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"SECRET.ASC"});
}
#else
TOKTXT_POSIX_ONLY_TEST(TokenizeRun, UnreadableInputAsForPrograms,
                       "a file its reader may not open, by permission bits")
#endif

// A text larger than any program it could give: the tokenizer stops at the line that the program
// would not hold, and no file is made.
TEST_F(TokenizeRun, TextOverTheSizeLimit) {
  std::string text;
  // The loop passes 262140 bytes in fewer than 5000 lines, so the line numbers stay well below
  // 65529 and memory runs out before a number could be refused.
  for (int line = 1; text.size() <= 4 * 65535; ++line) {
    text += std::to_string(line) + " PRINT \"" + std::string(40, 'x') + "\"\r\n";
  }
  Input("HUGE.ASC", text);
  const RunResult run = Run({"/t", "HUGE.ASC"});
  EXPECT_EQ(run.status, 1);
  // Stops here with the output shown if there is no complete line to compare.
  ASSERT_NE(run.out.find("\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "Out of memory");
  EXPECT_EQ(Files(), std::vector<std::string>{"HUGE.ASC"});
}

}  // namespace
}  // namespace toktxt
