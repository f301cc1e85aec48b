// Runs of the built tool: console bytes, exit status and the files left on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "sample_program.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::Bytes;
using tests::Keyword;
using tests::Lines;
using tests::Program;
using tests::Raw;
using tests::RunResult;
using tests::Text;
using tests::operator+;

// A program that uses every kind of token, and its listing.
Bytes SampleProgram() {
  return Program()
      .Line(10, Raw({0x3A, 0x8F, 0xD9}) + Text(" Sample"))
      .Line(20, Keyword("PRINT") + Text(" \"Hello\";") + Keyword("TAB(") + tests::Digit(5) +
                    Text(");A$"))
      .Line(30, Keyword("IF") + Text(" X") + Keyword(">") + tests::Integer(1000) + Text(" ") +
                    Keyword("THEN") + Text(" ") + tests::LineReference(10) + Raw({0x3A}) +
                    Keyword("ELSE") + Text(" ") + tests::LineReference(40000))
      .Line(40, Text("Y") + Keyword("=") + tests::Single(3.5f) + Keyword("*") + tests::Double(0.1) +
                    Keyword("+") + Keyword("SQR") + Text("(") + tests::Hex(0xFF) + Keyword("-") +
                    tests::Octal(8) + Text(")"))
      .Line(50, Keyword("DATA") + Text(" 1,\"a:b\",c:") + Keyword("REM") + Text(" end"))
      .Build();
}

const char* const kSampleListing =
    "10 ' Sample\r\n"
    "20 PRINT \"Hello\";TAB(5);A$\r\n"
    "30 IF X>1000 THEN 10:ELSE 40000\r\n"
    "40 Y=3.5!*.1#+SQR(&HFF-&O10)\r\n"
    "50 DATA 1,\"a:b\",c:REM end\r\n";

const std::vector<std::string> kUsage = {
    "",
    "   Usage: TOKTXT basfile [outfile] [options]",
    "Examples: TOKTXT test.bas, TOKTXT test.bas fixed.bas",
    " Options: /f   Try to fix corrupted files",
    "          /p   Decode a protected program",
    "          /u   Write the listing in UTF-8 (/u:850 for code page 850)",
    "          /l   List keywords and numbers as GW-BASIC itself does",
    "          /t   Tokenize a text listing into a program"};

class EndToEnd : public tests::ToolTest {};

TEST_F(EndToEnd, UsageScreen) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/F"}, {"/?"}, {"a.bas", "/?"}}) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.ends_with(Lines(kUsage))) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 13);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(Files().empty());
}

// An unknown option is an error before the usage rule, whatever else is missing: a script sees
// the typo, not a usage screen that ends with success.
TEST_F(EndToEnd, UnknownOptionBeforeTheUsageScreen) {
  const struct {
    std::vector<std::string> args;
    std::string word;
  } cases[] = {
      {{"/X", "/no-such-path-for-toktxt"}, "/X"},
      {{"-r", "-d", "OUT", "-weird"}, "-weird"},
      {{"--help", "--bogus"}, "--bogus"},
      {{"--version", "-z"}, "-z"},
  };
  for (const auto& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.word;
    EXPECT_EQ(run.out, "Unknown option: " + c.word + "\r\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(Files().empty());
}

// An empty name, of an input or of an output, is a bad file name: its failure report ends the run
// before any file is touched (a script whose variable came out empty sees that, not a usage
// screen, nor a run that leaves the word out). A known option without a good value is told as
// such, before the usage screen too.
TEST_F(EndToEnd, EmptyNamesAndBadOptionValues) {
  Input("A.BAS", SampleProgram());
  const std::string input = FailureReport("Bad file name", Step::kOpenInput);
  const std::string output = FailureReport("Bad file name", Step::kOpenOutput);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{""}, input},
      {{"--", ""}, input},
      {{"", "A.ASC"}, input},
      {{"A.BAS", "", "A.BAS"}, input},
      {{"A.BAS", ""}, output},
      {{"A.BAS", "-o", ""}, output},
      {{"/t", "A.BAS", "--output="}, output},
      {{"-r", "-d", "", "A.BAS"}, output},
      {{"A.BAS", "--json="}, output},
      {{"-j", "0", "A.BAS"}, Lines({"Bad value for -j: 0 (1 to 4096)"})},
      {{"--jobs=", "A.BAS"}, Lines({"Missing value for --jobs=N"})},
      {{"A.BAS", "-o"}, Lines({"Missing value for -o FILE"})},
      {{"--help", "-d"}, Lines({"Missing value for -d DIR"})},
      {{"/u:"}, Lines({"Missing value for /u:nnn"})},
      {{"--version", "--lf=1"}, Lines({"Option takes no value: --lf=1"})},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.args) {
      line += "'" + word + "' ";
    }
    SCOPED_TRACE(line);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Files(), std::vector<std::string>{"A.BAS"});
  }
}

// --help: the usage screen, then a line for each dash option with both its forms, one for "-",
// and the exit statuses.
TEST_F(EndToEnd, HelpShowsTheDashOptions) {
  const std::string usage = Run({"/?"}).out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"a.bas", "-h"}, {"-h", "--lf"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (args.back() == "--lf") {
      EXPECT_EQ(run.out.find('\r'), std::string::npos);
      continue;
    }
    ASSERT_TRUE(run.out.starts_with(usage + "\r\n")) << run.out;
    std::vector<std::string> lines;
    for (std::size_t at = usage.size(), end; (end = run.out.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      lines.push_back(run.out.substr(at, end - at));
    }
    const auto line_with = [&](std::vector<std::string> parts) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
          return line.find(part) != std::string::npos;
        });
      });
    };
    const std::vector<std::vector<std::string>> options = {
        {"-f,", "--fix "},
        {"-p,", "--protected "},
        {"-u,", "--utf8 "},
        {"--utf8=nnn "},
        {"-l,", "--gwbasic "},
        {"-o FILE,", "--output=FILE "},
        {"-d DIR,", "--output-dir=DIR "},
        {"-r,", "--recursive "},
        {"-q,", "--quiet "},
        {"--lf "},
        {"-h,", "--help "},
        {"--version "},
        {"  -  ", "standard input", "standard output"},
        {" 0 "},
        {" 1 "},
        {" 141 "},
#ifdef _WIN32  // no signals: the tool ends an interrupted run with the status of SIGINT
        {" 130 ", "Ctrl-C", "Ctrl-Break"},
#else
        {" 128+N "},
#endif
    };
    for (const std::vector<std::string>& parts : options) {
      EXPECT_EQ(line_with(parts), 1) << parts.front();
    }
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(EndToEnd, Version) {
  const RunResult run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("TOKTXT ") && run.out.ends_with("\r\n")) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

TEST_F(EndToEnd, Converts) {
  Input("GAME.BAS", SampleProgram());
  const RunResult run = Run({"GAME.BAS"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Lines({"GAME.BAS converted into GAME.ASC"}));
  EXPECT_EQ(FileAt("GAME.ASC"), kSampleListing);
}

TEST_F(EndToEnd, NamesAsTyped) {
  Input("my game.bas", SampleProgram());
  std::filesystem::create_directory(dir() / "sub.dir");
  EXPECT_EQ(Run({"my game.bas", "/f"}).out, Lines({"my game.bas converted into my game.ASC"}));
  EXPECT_EQ(FileAt("my game.ASC"), kSampleListing);

  Input("sub.dir/prog.bas", SampleProgram());
  EXPECT_EQ(Run({"./sub.dir/prog.bas"}).out,
            Lines({"./sub.dir/prog.bas converted into ./sub.dir/prog.ASC"}));
  EXPECT_EQ(FileAt("sub.dir/prog.ASC"), kSampleListing);

  const std::string absolute = (dir() / "my game.bas").string();
  const RunResult run = Run({absolute, "out put.txt"});
  EXPECT_EQ(run.out, Lines({absolute + " converted into out put.txt"}));
  EXPECT_EQ(FileAt("out put.txt"), kSampleListing);
}

TEST_F(EndToEnd, ReplacesALongerListing) {
  Input("A.BAS", SampleProgram());
  tests::WriteFile(dir() / "A.ASC", std::string(10000, 'x'));
  EXPECT_EQ(Run({"A.BAS"}).status, 0);
  EXPECT_EQ(FileAt("A.ASC"), kSampleListing);
}

TEST_F(EndToEnd, DamageWarningAndRepair) {
  // A link that happens to be 0x0A0D looks like damage: it decodes, with a warning.
  Input("W.BAS", Program().Record(Raw({0x0D, 0x0A, 10, 0}) + Keyword("END") + Raw({0})).Build());
  const RunResult warned = Run({"W.BAS"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, Lines({"W.BAS converted into W.ASC", "", "ATTENTION: File is corrupt",
                               "Try again with the /F switch"}));
  EXPECT_EQ(FileAt("W.ASC"), "10 END\r\n");

  // /F lists it the same.
  EXPECT_EQ(Run({"W.BAS", "/f"}).out, Lines({"W.BAS converted into W.ASC"}));
  EXPECT_EQ(FileAt("W.ASC"), "10 END\r\n");

  // The sample after a CR LF transfer: warned of, and restored by /F, silently.
  Input("D.BAS", tests::Damage(SampleProgram()));
  const RunResult damaged = Run({"D.BAS"});
  EXPECT_EQ(damaged.status, 0);
  EXPECT_EQ(damaged.out, Lines({"D.BAS converted into D.ASC", "", "ATTENTION: File is corrupt",
                                "Try again with the /F switch"}));
  EXPECT_NE(FileAt("D.ASC"), kSampleListing);
  const RunResult fixed = Run({"D.BAS", "/f"});
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out, Lines({"D.BAS converted into D.ASC"}));
  EXPECT_EQ(FileAt("D.ASC"), kSampleListing);
}

TEST_F(EndToEnd, DamageShownOnlyByTheLineChain) {
  // LF bytes only in a string literal and a comment: no byte of the decoding looks damaged, but
  // the links no longer fit the records.
  Input("L.BAS", tests::Damage(Program()
                                   .Line(20, Keyword("PRINT") + Text(" \"A\nB\""))
                                   .Line(30, Keyword("REM") + Text(" C\nD"))
                                   .Line(40, Keyword("END"))
                                   .Build()));
  const RunResult warned = Run({"L.BAS"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, Lines({"L.BAS converted into L.ASC", "", "ATTENTION: File is corrupt",
                               "Try again with the /F switch"}));
  EXPECT_EQ(FileAt("L.ASC"), "20 PRINT \"A\r\nB\"\r\n30 REM C\r\nD\r\n40 END\r\n");
  const RunResult fixed = Run({"L.BAS", "/f"});
  EXPECT_EQ(fixed.out, Lines({"L.BAS converted into L.ASC"}));
  EXPECT_EQ(FileAt("L.ASC"), "20 PRINT \"A\nB\"\r\n30 REM C\nD\r\n40 END\r\n");
}

TEST_F(EndToEnd, DamagedProgramStoppedByARefusedToken) {
  // The integer 0x100A is stored 1C 0A 10, damaged 1C 0D 0A 10: read as stored, the constant
  // takes 0D 0A and the 0x10 at position 11 is refused.
  Input("I.BAS", tests::Damage(Program()
                                   .Line(20, Text("X") + Keyword("=") + tests::Integer(0x100A))
                                   .Line(30, Keyword("END"))
                                   .Build()));
  const RunResult refused = Run({"I.BAS"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, Lines({"Error in file", "Position: 12 ", "Try again with the /F switch"}));
  EXPECT_EQ(FileAt("I.ASC"), std::nullopt);
  const RunResult fixed = Run({"I.BAS", "/f"});
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out, Lines({"I.BAS converted into I.ASC"}));
  EXPECT_EQ(FileAt("I.ASC"), "20 X=4106\r\n30 END\r\n");
}

TEST_F(EndToEnd, PositionUnderFixCountsInTheStoredFile) {
  // Undamaged, line 30's 0x1B stands at 15; the transfer puts a CR before the 0A of line 20,
  // so in the file it stands at 16.
  Input(
      "R.BAS",
      tests::Damage(
          Program().Line(20, Keyword("PRINT") + tests::Integer(10)).Line(30, Raw({0x1B})).Build()));
  const RunResult run = Run({"R.BAS", "/f"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Lines({"Error in file", "Position: 17 "}));
  EXPECT_EQ(FileAt("R.ASC"), std::nullopt);
}

TEST_F(EndToEnd, HeaderRefusals) {
  tests::WriteFile(dir() / "OUT.TXT", "keep");
  const struct {
    Bytes program;
    std::vector<std::string> lines;
  } cases[] = {
      {Raw({0xFE, 1, 2, 3}), {"File is protected", "Try again with the /P switch"}},
      {Raw({0x00, 0, 0}), {"no Binary GWBasic file"}},
      {Text("10 PRINT"), {"no Binary GWBasic file"}},
  };
  for (const auto& c : cases) {
    Input("P.BAS", c.program);
    const RunResult run = Run({"P.BAS", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Lines(c.lines));
    EXPECT_EQ(FileAt("OUT.TXT"), "keep");
    EXPECT_EQ(Run({"P.BAS"}).status, 1);
    EXPECT_EQ(FileAt("P.ASC"), std::nullopt);
  }
}

TEST_F(EndToEnd, RefusedTokenLeavesNoListing) {
  Input("E.BAS", Program().Line(10, Keyword("PRINT")).Line(20, Raw({'A', 0x0D, 0x0A})).Build());
  const RunResult run = Run({"E.BAS"});
  EXPECT_EQ(run.status, 1);
  // Line 20's statements start at 12; the 0x0D token at 13 was the last byte taken.
  EXPECT_EQ(run.out, Lines({"Error in file", "Position: 14 "}));
  EXPECT_EQ(FileAt("E.ASC"), std::nullopt);
  // An old listing is replaced only by a whole one.
  tests::WriteFile(dir() / "E.ASC", "old listing");
  EXPECT_EQ(Run({"E.BAS"}).out, run.out);
  EXPECT_EQ(FileAt("E.ASC"), "old listing");
}

TEST_F(EndToEnd, EndOfInputKeepsTheLinesBefore) {
  // A program that ends after a whole line, and one that ends inside its last line: only whole
  // lines are kept, in a file and on standard output.
  Bytes cut = Program()
                  .Line(10, Keyword("END"))
                  .Line(20, Keyword("PRINT") + Text(" \" ENTER: Panel hei"))
                  .WithoutEndMark();
  cut.pop_back();  // the line's terminator
  const struct {
    Bytes program;
    std::string kept;
  } cases[] = {
      {Program().Line(10, Keyword("END")).Line(20, Keyword("PRINT")).WithoutEndMark(),
       "10 END\r\n20 PRINT\r\n"},
      {cut, "10 END\r\n"},
  };
  for (const auto& c : cases) {
    Input("T.BAS", c.program);
    const RunResult run = Run({"T.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, FailureReport("Illegal function call", Step::kDecode));
    EXPECT_EQ(FileAt("T.ASC"), c.kept);
    const RunResult piped = Run({"T.BAS", "-"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, c.kept);
    std::filesystem::remove(dir() / "T.ASC");
  }
}

// An input that cannot be read, and what /t makes of the same input: a text is opened and read
// as a program is, and each such failure is reported alike, through the failure report.
TEST_F(EndToEnd, InputFailures) {
  Input("EMPTY.BAS", std::string());
  std::filesystem::create_directory(dir() / "DIR.BAS");
  std::filesystem::create_directory(dir() / "FOLDER.ASC");
  const struct {
    std::string name;
    std::string text;
    Step step;
    bool texts_too;  // /t reports the same
  } cases[] = {
      {"EMPTY.BAS", "Illegal function call", Step::kHeaderTest, false},
      {"MISSING.BAS", "File not found", Step::kOpenInput, true},
      {"NODIR/MISSING.BAS", "Path not found", Step::kOpenInput, true},
      {"EMPTY.BAS/X.BAS", "Path not found", Step::kOpenInput, true},
      {"DIR.BAS", "Path/File access error", Step::kOpenInput, false},  // /t: its output exists
      {"FOLDER.ASC", "Path/File access error", Step::kOpenInput, true},
      {std::string(300, 'n') + ".BAS", "Bad file name", Step::kOpenInput, true},
#ifndef _WIN32  // opened, but every read of it fails
      {"/proc/self/mem", "Device I/O error", Step::kReadInput, true},
#endif
  };
  for (const auto& c : cases) {
    for (const bool text : {false, true}) {
      if (text && !c.texts_too) {
        continue;
      }
      SCOPED_TRACE((text ? "/t " : "") + c.name);
      const RunResult run =
          Run(text ? std::vector<std::string>{"/t", c.name} : std::vector<std::string>{c.name});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, FailureReport(c.text, c.step));
      EXPECT_EQ(run.err, "");
    }
  }
  // A missing input is not created, and no output is made.
  EXPECT_EQ(Files(), (std::vector<std::string>{"DIR.BAS", "EMPTY.BAS", "FOLDER.ASC"}));
}

TEST_F(EndToEnd, InputSizeLimit) {
  // The largest program: an empty program padded after its end mark.
  std::string largest = "\xFF";
  largest += std::string(2, '\0');
  largest.resize(65535, '\x1A');
  Input("BIG.BAS", largest);
  EXPECT_EQ(Run({"BIG.BAS"}).status, 0);
  EXPECT_EQ(FileAt("BIG.ASC"), "");

  Input("HUGE.BAS", largest + "\x1A");
  const RunResult run = Run({"HUGE.BAS"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, FailureReport("Illegal function call", Step::kReadInput));
  EXPECT_EQ(FileAt("HUGE.ASC"), std::nullopt);
}

TEST_F(EndToEnd, OutputFailures) {
  Input("A.BAS", SampleProgram());
  std::filesystem::create_directory(dir() / "DIR");
  const struct {
    std::string output;
    std::string text;
    Step step;
  } cases[] = {
#ifndef _WIN32  // a device that is always full
      {"/dev/full", "Disk full", Step::kWriteOutput},
#endif
      {"NODIR/A.ASC", "Path not found", Step::kOpenOutput},
      {"A.BAS/A.ASC", "Path not found", Step::kOpenOutput},
      {"DIR", "Path/File access error", Step::kOpenOutput},
      {std::string(300, 'o'), "Bad file name", Step::kOpenOutput},
  };
  for (const auto& c : cases) {
    const RunResult run = Run({"A.BAS", c.output});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.out, FailureReport(c.text, c.step)) << c.output;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.BAS", "DIR"}));
}

TEST_F(EndToEnd, OutputSafety) {
  // A second name that is a program makes a batch run (see batch_run_test.cpp); here the
  // default listing name stands for a program.
  Input("A.BAS", SampleProgram());
  Input("Q.BAS", SampleProgram());
  Input("Q.ASC", Program().Line(1, Keyword("END")).Build());
  Input("R.BAS", SampleProgram());
  Input("R.ASC", Raw({0xFE, 0x12, 0x34}));
  std::filesystem::create_hard_link(dir() / "A.BAS", dir() / "LINK.ASC");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"LINK.ASC"}, "Output file is the input file"},  // LINK.ASC gives LINK.ASC
      {{"Q.BAS"}, "Output file is a tokenized program"},
      {{"R.BAS"}, "Output file is a tokenized program"},
  };
  for (const auto& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Lines({c.message}));
  }
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"A.BAS", "LINK.ASC", "Q.ASC", "Q.BAS", "R.ASC", "R.BAS"}));
}

TEST_F(EndToEnd, ProtectedProgram) {
  Input("SECRET.BAS", tests::Protect(SampleProgram()));
  const RunResult refused = Run({"SECRET.BAS"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, Lines({"File is protected", "Try again with the /P switch"}));
  EXPECT_EQ(FileAt("SECRET.ASC"), std::nullopt);

  const RunResult run = Run({"SECRET.BAS", "/p"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Lines({"SECRET.BAS converted into SECRET.ASC"}));
  EXPECT_EQ(FileAt("SECRET.ASC"), kSampleListing);
}

TEST_F(EndToEnd, GwBasicListingForm) {
  Input("LOOP.BAS", Program()
                        .Line(10, Keyword("WHILE") + Keyword("+") + Text(" X") + Keyword("<") +
                                      tests::Single(0.5f) + Raw({0x3A}) + Keyword("ELSE"))
                        .Build());
  for (const std::string option : {"/l", "/L"}) {
    const RunResult run = Run({"LOOP.BAS", option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Lines({"LOOP.BAS converted into LOOP.ASC"}));
    EXPECT_EQ(FileAt("LOOP.ASC"), "10 WHILE X<.5ELSE\r\n");
  }
  EXPECT_EQ(Run({"LOOP.BAS"}).status, 0);
  EXPECT_EQ(FileAt("LOOP.ASC"), "10 WHILE+ X<.5!:ELSE\r\n");
}

TEST_F(EndToEnd, LaterKeywordsAndUnknownTokens) {
  Input(
      "SOUND.BAS",
      Program()
          .Line(10, Keyword("NOISE") + Text(" 1,15,2:") + Keyword("PCOPY") + Text(" 0,1"))
          .Line(20, Keyword("CALLS") + Text(" X:") + Keyword("EXTERR") + Text("(1)"))
          .Line(30, Keyword("PALETTE") + Text(" ") + tests::Digit(1) + Text(",") + tests::Digit(2))
          .Build());
  const RunResult known = Run({"SOUND.BAS"});
  EXPECT_EQ(known.status, 0);
  EXPECT_EQ(known.out, Lines({"SOUND.BAS converted into SOUND.ASC"}));
  EXPECT_EQ(FileAt("SOUND.ASC"),
            "10 NOISE 1,15,2:PCOPY 0,1\r\n20 CALLS X:EXTERR(1)\r\n30 PALETTE 1,2\r\n");

  // FE A2 at position 6 and FF C0 at 19 have no keyword: left out and reported.
  Input("NEW.BAS", Program()
                       .Line(10, Raw({0xFE, 0xA2}) + Text(" 1,2"))
                       .Line(20, Text("A") + Keyword("=") + Raw({0xFF, 0xC0}) + Text("(1)"))
                       .Build());
  const RunResult unknown = Run({"NEW.BAS", "/f"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out,
            Lines({"NEW.BAS converted into NEW.ASC", "",
                   "ATTENTION: Unknown keyword tokens left out: 2, first at position: 6"}));
  EXPECT_EQ(FileAt("NEW.ASC"), "10  1,2\r\n20 A=(1)\r\n");
}

TEST_F(EndToEnd, UnknownTokensAfterTheDamageWarning) {
  Input("W.BAS", Program().Record(Raw({0x0D, 0x0A, 10, 0, 0xFD, 0xFF, 0})).Build());
  EXPECT_EQ(Run({"W.BAS"}).out,
            Lines({"W.BAS converted into W.ASC", "", "ATTENTION: File is corrupt",
                   "Try again with the /F switch", "",
                   "ATTENTION: Unknown keyword tokens left out: 1, first at position: 6"}));
}

// Box-drawing and national characters in a string, a comment and a DATA item, and a screen
// symbol of the lower range.
Bytes CodePageProgram() {
  return Program()
      .Line(10, Keyword("PRINT") + Raw({' ', '"', 0xC9, 0xCD, 0xBB, 0x01, '"'}))
      .Line(20, Keyword("REM") + Raw({' ', 0xBA, 0x81, 0x9B}))
      .Line(30, Keyword("DATA") + Raw({' ', 0xE1, ',', 0x7F}))
      .Build();
}

TEST_F(EndToEnd, ListingInUtf8) {
  Input("CP.BAS", CodePageProgram());
  const struct {
    std::string option;
    std::string listing;
  } cases[] = {
      {"/u", "10 PRINT \"╔═╗☺\"\r\n20 REM ║ü¢\r\n30 DATA ß,⌂\r\n"},
      {"/U:437", "10 PRINT \"╔═╗☺\"\r\n20 REM ║ü¢\r\n30 DATA ß,⌂\r\n"},
      {"/U:850", "10 PRINT \"╔═╗☺\"\r\n20 REM ║üø\r\n30 DATA ß,⌂\r\n"},
      {"/u:866", "10 PRINT \"╔═╗☺\"\r\n20 REM ║БЫ\r\n30 DATA с,⌂\r\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = Run({"CP.BAS", c.option});
    EXPECT_EQ(run.status, 0) << c.option;
    EXPECT_EQ(FileAt("CP.ASC"), c.listing) << c.option;
  }
  // Without the option the bytes are copied.
  EXPECT_EQ(Run({"CP.BAS"}).status, 0);
  EXPECT_EQ(FileAt("CP.ASC"),
            "10 PRINT \"\xC9\xCD\xBB\x01\"\r\n20 REM \xBA\x81\x9B\r\n30 DATA \xE1,\x7F\r\n");
}

TEST_F(EndToEnd, UnknownCodePage) {
  Input("CP.BAS", CodePageProgram());
  for (const std::string code_page : {"12345", "abc"}) {
    const RunResult run = Run({"CP.BAS", "/u:" + code_page});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Lines({"Unknown code page: " + code_page}));
  }
  // No code page at all is a value missing.
  const RunResult none = Run({"CP.BAS", "/u:"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, Lines({"Missing value for /u:nnn"}));
  EXPECT_EQ(Files(), std::vector<std::string>{"CP.BAS"});
}

TEST_F(EndToEnd, ListingToStandardOutput) {
  Input("GAME.BAS", SampleProgram());
  const RunResult run = Run({"GAME.BAS", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSampleListing);
  EXPECT_EQ(run.err, Lines({"GAME.BAS converted into -"}));

  Input("E.BAS", Program().Line(10, Keyword("END")).Line(20, Raw({0x1B})).Build());
  const RunResult refused = Run({"E.BAS", "-"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, Lines({"Error in file", "Position: 13 "}));

  Input("T.BAS", Program().Line(10, Keyword("END")).Line(20, Keyword("STOP")).WithoutEndMark());
  const RunResult truncated = Run({"T.BAS", "-"});
  EXPECT_EQ(truncated.status, 1);
  EXPECT_EQ(truncated.out, "10 END\r\n20 STOP\r\n");
  EXPECT_EQ(truncated.err, FailureReport("Illegal function call", Step::kDecode));

  // After "--" a name may begin with a minus sign.
  EXPECT_EQ(Run({"GAME.BAS", "--", "-o"}).status, 0);
  EXPECT_EQ(FileAt("-o"), kSampleListing);
  EXPECT_EQ(Files(), (std::vector<std::string>{"-o", "E.BAS", "GAME.BAS", "T.BAS"}));
}

#ifndef _WIN32
TEST_F(EndToEnd, ListingThroughAPipe) {
  Input("GAME.BAS", SampleProgram());
  const std::string command = "cd '" + dir().string() + "' && '" + tests::ToolPath() +
                              "' GAME.BAS - 2>report | cat > listing";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(FileAt("listing"), kSampleListing);
  EXPECT_EQ(FileAt("report"), Lines({"GAME.BAS converted into -"}));
}
#else
TOKTXT_POSIX_ONLY_TEST(EndToEnd, ListingThroughAPipe, "a shell pipeline into cat")
#endif

TEST_F(EndToEnd, ReadOnlyFileSystem) {
  // A read-only bind mount of the test directory, in a private mount namespace.
  Input("A.BAS", SampleProgram());
  std::filesystem::create_directory(dir() / "ro");
  const std::string script = "cd '" + dir().string() +
                             "' && mount --bind . ro && mount -o remount,bind,ro ro && '" +
                             tests::ToolPath() + "' ro/A.BAS > out; echo \\$? > status";
  const std::string command =
      "unshare --mount --propagation private sh -c \"" + script + "\" 2>/dev/null";
  if (std::system(command.c_str()) != 0 || !FileAt("status")) {
    GTEST_SKIP() << "no private mount namespace here (needs unshare and mount rights)";
  }
  EXPECT_EQ(FileAt("status"), "1\n");
  EXPECT_EQ(FileAt("out"), FailureReport("Permission denied", Step::kOpenOutput));
  EXPECT_EQ(FileAt("A.ASC"), std::nullopt);
}

TEST_F(EndToEnd, ShippedSample) {
  const std::filesystem::path samples = tests::SourcePath() / "samples";
  const Bytes demo = tests::DemoProgram();
  ASSERT_EQ(tests::ReadFile(samples / "DEMO.BAS"), std::string(demo.begin(), demo.end()));
  Input("DEMO.BAS", demo);
  EXPECT_EQ(Run({"DEMO.BAS"}).status, 0);
  EXPECT_EQ(FileAt("DEMO.ASC"), tests::ReadFile(samples / "DEMO.txt"));
}

}  // namespace
}  // namespace toktxt
