#include "front/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "front/failure.h"

namespace toktxt {
namespace {

TEST(ParseCommandLine, Words) {
  const struct {
    std::vector<std::string_view> words;
    std::vector<std::string_view> names;
    bool fix;
  } cases[] = {
      {{}, {}, false},
      {{"/F"}, {}, true},
      {{"test.bas", "/f"}, {"test.bas"}, true},
      {{"TEST.BAS", "/F"}, {"TEST.BAS"}, true},
      {{"/F", "a.bas"}, {"a.bas"}, true},
      // An empty word is a name, which the run's plan refuses.
      {{"", "a.bas", "", "", "b.txt", ""}, {"", "a.bas", "", "", "b.txt", ""}, false},
      {{"a.bas", "b.txt", "c.txt", "/f", "d.txt"}, {"a.bas", "b.txt", "c.txt", "d.txt"}, true},
      {{"a.bas", "-f"}, {"a.bas"}, true},
      {{"my game.bas", "out put.txt"}, {"my game.bas", "out put.txt"}, false},
      {{"a\tb.bas"}, {"a\tb.bas"}, false},
      // Absolute paths are names, not option words.
      {{"/home/ann/GAME.BAS", "/f"}, {"/home/ann/GAME.BAS"}, true},
      {{"/F/", "x"}, {"/F/", "x"}, false},
      // "-" alone is a name; after "--" every word is.
      {{"-", "-"}, {"-", "-"}, false},
      {{"--", "-f", "/f", "--", ""}, {"-f", "/f", "--", ""}, false},
      {{"a.bas", "--fix", "--", "-game.bas"}, {"a.bas", "-game.bas"}, true},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.names, c.names);
    EXPECT_EQ(line.listing.fix_mode, c.fix);
    EXPECT_EQ(line.word_refusal, "");
  }
}

TEST(ParseCommandLine, Options) {
  const auto with = [](auto change) {
    CommandLine line;
    change(line);
    return line;
  };
  const CommandLine fix = with([](CommandLine& l) { l.listing.fix_mode = true; });
  const CommandLine decipher = with([](CommandLine& l) { l.listing.decipher = true; });
  const CommandLine utf8 = with([](CommandLine& l) { l.utf8 = true; });
  const CommandLine gwbasic = with([](CommandLine& l) { l.listing.gwbasic = true; });
  const CommandLine tokenize = with([](CommandLine& l) { l.tokenize = true; });
  const CommandLine help = with([](CommandLine& l) { l.help = true; });
  const CommandLine option_help = with([](CommandLine& l) {
    l.help = true;
    l.option_help = true;
  });
  const CommandLine recursive = with([](CommandLine& l) { l.recursive = true; });
  const CommandLine quiet = with([](CommandLine& l) { l.quiet = true; });
  const CommandLine lf = with([](CommandLine& l) { l.listing.lf_line_ends = true; });
  const auto output = [&](std::string file) {
    return with([&](CommandLine& l) { l.output = file; });
  };
  const auto output_dir = [&](std::string dir) {
    return with([&](CommandLine& l) { l.output_dir = dir; });
  };
  const CommandLine version = with([](CommandLine& l) { l.version = true; });
  const auto json = [&](std::string file) { return with([&](CommandLine& l) { l.json = file; }); };
  const auto jobs = [&](unsigned count) { return with([&](CommandLine& l) { l.jobs = count; }); };
  const auto code_page = [&](std::string nnn, std::optional<int> number) {
    return with([&](CommandLine& l) {
      l.utf8 = true;
      l.code_page = nnn;
      l.code_page_number = number;
    });
  };
  const auto refused = [&](std::string text) {
    return with([&](CommandLine& l) { l.word_refusal = text; });
  };
  const auto unknown = [&](std::string word) { return refused("Unknown option: " + word); };
  const struct {
    std::vector<std::string_view> words;
    CommandLine line;
  } cases[] = {
      {{"/f"}, fix},
      {{"-f"}, fix},
      {{"--fix"}, fix},
      {{"/P"}, decipher},
      {{"-p"}, decipher},
      {{"--protected"}, decipher},
      {{"/u"}, utf8},
      {{"-u"}, utf8},
      {{"--utf8"}, utf8},
      {{"/U:866"}, code_page("866", 866)},
      {{"--utf8=866"}, code_page("866", 866)},
      {{"/u:00850"}, code_page("00850", 850)},
      {{"--utf8="}, refused("Missing value for --utf8=nnn")},
      {{"/U:85x"}, code_page("85x", std::nullopt)},
      {{"/U:123456"}, code_page("123456", std::nullopt)},
      {{"--utf8=850", "-u"}, utf8},
      {{"/l"}, gwbasic},
      {{"/L"}, gwbasic},
      {{"-l"}, gwbasic},
      {{"--gwbasic"}, gwbasic},
      {{"/t"}, tokenize},
      {{"/T"}, tokenize},
      {{"-t"}, tokenize},
      {{"--tokenize"}, tokenize},
      {{"-h"}, option_help},
      {{"--help"}, option_help},
      {{"/?"}, help},
      {{"-r"}, recursive},
      {{"--recursive"}, recursive},
      {{"-q"}, quiet},
      {{"--quiet"}, quiet},
      {{"--lf"}, lf},
      // -o and -d take the next word, whatever it is; the long forms take what follows "=".
      {{"-o", "OUT.TXT"}, output("OUT.TXT")},
      {{"-o", "-"}, output("-")},
      {{"-o", "--"}, output("--")},
      {{"-o", "/f"}, output("/f")},
      {{"--output=my out.txt"}, output("my out.txt")},
      {{"--output=a=b"}, output("a=b")},
      {{"-d", "OUT"}, output_dir("OUT")},
      {{"-d", "-r"}, output_dir("-r")},
      {{"--output-dir=/mnt/out/"}, output_dir("/mnt/out/")},
      // An empty value is an empty name, which the run's plan refuses.
      {{"-d", ""}, output_dir("")},
      {{"--output="}, output("")},
      {{"--outputs=x"}, unknown("--outputs=x")},
      {{"-rq"}, unknown("-rq")},
      {{"--LF"}, unknown("--LF")},
      {{"--version"}, version},
      // --json alone is standard output; -j and --jobs take 1 to 4096.
      {{"--json"}, json("-")},
      {{"--json=report.jsonl"}, json("report.jsonl")},
      {{"--json=-"}, json("-")},
      {{"--json="}, json("")},
      {{"--JSON"}, unknown("--JSON")},
      {{"-j", "8"}, jobs(8)},
      {{"--jobs=1"}, jobs(1)},
      {{"--jobs=4096"}, jobs(4096)},
      {{"-j", "007"}, jobs(7)},
      {{"-j8"}, unknown("-j8")},
      // Dash options are lower case, whole words, one option each.
      {{"-F"}, unknown("-F")},
      {{"--FIX"}, unknown("--FIX")},
      {{"-V"}, unknown("-V")},
      {{"-fp"}, unknown("-fp")},
      {{"-u:850"}, unknown("-u:850")},
      {{"--utf8:850"}, unknown("--utf8:850")},
      {{"--help=1"}, refused("Option takes no value: --help=1")},
      {{"---"}, unknown("---")},
      {{"--bogus", "-x"}, unknown("--bogus")},
      // After "--" nothing is an option.
      {{"--", "/?"}, with([](CommandLine& l) { l.names = {"/?"}; })},
      {{"--", "--version", "-x"}, with([](CommandLine& l) {
         l.names = {"--version", "-x"};
       })},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ParseCommandLine(c.words) == c.line) << c.words.front();
  }
}

// Every option that takes a value, without one, with an empty one and with one it does not take:
// each told as such (the first word in error), or, for a name, an empty name.
TEST(ParseCommandLine, OptionValuesMissingEmptyOrBad) {
  const struct {
    std::vector<std::string_view> words;
    std::string refusal;
  } cases[] = {
      // No value at all.
      {{"a.bas", "-o"}, "Missing value for -o FILE"},
      {{"--output"}, "Missing value for --output=FILE"},
      {{"-d"}, "Missing value for -d DIR"},
      {{"--output-dir", "a.bas"}, "Missing value for --output-dir=DIR"},
      {{"-j"}, "Missing value for -j N"},
      {{"--jobs"}, "Missing value for --jobs=N"},
      // An empty value of a number or a code page.
      {{"-j", ""}, "Missing value for -j N"},
      {{"--jobs="}, "Missing value for --jobs=N"},
      {{"/u:"}, "Missing value for /u:nnn"},
      {{"/U:", "a.bas"}, "Missing value for /U:nnn"},
      {{"--utf8="}, "Missing value for --utf8=nnn"},
      // A number of jobs out of its range, or no number.
      {{"-j", "0"}, "Bad value for -j: 0 (1 to 4096)"},
      {{"-j", "4097"}, "Bad value for -j: 4097 (1 to 4096)"},
      {{"-j", "99999999999999999999"}, "Bad value for -j: 99999999999999999999 (1 to 4096)"},
      {{"-j", "all"}, "Bad value for -j: all (1 to 4096)"},
      {{"-j", "-1"}, "Bad value for -j: -1 (1 to 4096)"},
      {{"--jobs=-1"}, "Bad value for --jobs: -1 (1 to 4096)"},
      {{"--jobs=8x"}, "Bad value for --jobs: 8x (1 to 4096)"},
      // A value given to an option that takes none.
      {{"--fix=1"}, "Option takes no value: --fix=1"},
      {{"--recursive="}, "Option takes no value: --recursive="},
      {{"--version=2"}, "Option takes no value: --version=2"},
      // The first word in error is told, whatever follows.
      {{"-j", "0", "--bogus", "-o"}, "Bad value for -j: 0 (1 to 4096)"},
      {{"--bogus", "-j", "0"}, "Unknown option: --bogus"},
      {{"/u:", "/x"}, "Missing value for /u:nnn"},
      // An empty name is no error of the words: the plan refuses it.
      {{"-o", ""}, ""},
      {{"--output-dir="}, ""},
      {{"--json=", "-j", "2"}, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.word_refusal, c.refusal) << c.words.front();
    if (c.refusal.empty()) {
      EXPECT_TRUE(line.output == "" || line.output_dir == "" || line.json == "") << c.words.front();
    }
  }
}

// A slash word that is no slash option is a name when the path exists, else an unknown option;
// a word with a second slash is a name whether or not it exists.
TEST(ParseCommandLine, SlashWordsThatAreNoOption) {
  const auto exists = [](const std::string& path) {
    return path == "/cdrom" || path == "/GAME.BAS" || path == "/";
  };
  const struct {
    std::vector<std::string_view> words;
    std::vector<std::string_view> names;
    std::string unknown;
  } cases[] = {
      {{"GAME.BAS", "/cdrom"}, {"GAME.BAS", "/cdrom"}, ""},
      {{"/GAME.BAS"}, {"/GAME.BAS"}, ""},
      {{"a.bas", "/"}, {"a.bas", "/"}, ""},
      {{"a.bas", "/FIX"}, {"a.bas"}, "/FIX"},
      {{"a.bas", "/X", "/Y"}, {"a.bas"}, "/X"},
      {{"/game.bas"}, {}, "/game.bas"},  // names are compared as typed
      {{"/CDROM"}, {}, "/CDROM"},
      {{"/cdrom/"}, {"/cdrom/"}, ""},
      {{"/no/such/GAME.BAS"}, {"/no/such/GAME.BAS"}, ""},
      // The slash options stay options, in any case, whatever exists.
      {{"/f", "/U:850", "/?"}, {}, ""},
      {{"--", "/X"}, {"/X"}, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words, exists);
    EXPECT_EQ(line.names, c.names) << c.words.back();
    EXPECT_EQ(line.word_refusal, c.unknown.empty() ? "" : "Unknown option: " + c.unknown)
        << c.words.back();
  }
  // Without a test of paths, none exists.
  const std::string_view root[] = {"/"};
  EXPECT_EQ(ParseCommandLine(root).word_refusal, "Unknown option: /");
}

// The name is cut at the first dot, not the last, so "A.B.BAS" becomes "A.ASC". Both slash and
// backslash end a directory part, whose dots don't count. A dot that begins the last component is
// part of the name: in "dir/.hidden.bas" the cut falls at the second dot, giving
// "dir/.hidden.ASC". The extension is upper case whatever the case of the input.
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

// The second argument replaces the default ".ASC", and the rule for the cut stays the same.
TEST(DeriveOutputName, ProgramNameOfATextListing) {
  EXPECT_EQ(DeriveOutputName("GAME.ASC", ".BAS"), "GAME.BAS");
  // The dot in "dir.v2" is passed over, and "game.txt.bak" loses both of its extensions.
  EXPECT_EQ(DeriveOutputName("dir.v2/game.txt.bak", ".BAS"), "dir.v2/game.BAS");
}

// The message can depend on the action as well as the error number: ENOSPC reads "Too many files"
// when creating a file but "Disk full" when writing to one. A mapping keyed on the number alone
// would fail one of those two rows.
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
#ifdef EDQUOT  // Windows has no quota error number
      {EDQUOT, FileAction::kWriting, "Disk full"},
#endif
      {EBUSY, FileAction::kCreating, "File already open"},
      {EEXIST, FileAction::kWriting, "File already exists"},
      {ENXIO, FileAction::kOpening, "Device unavailable"},
      {ENODEV, FileAction::kCreating, "Device unavailable"},
      {EIO, FileAction::kWriting, "Device I/O error"},
      {EBADF, FileAction::kWriting, "Device I/O error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureText(c.error, c.action), c.text) << c.error;
  }
}

// The fixed parts, including the three spaces after the module name and the CR LF at both ends,
// are compared exactly. The address is taken from LocationOf, so the locations can change without
// breaking this test.
TEST(FailureReport, FixedForm) {
  const std::string report = FailureReport("Disk full", Step::kWriteOutput);
  const FailureLocation location = LocationOf(Step::kWriteOutput);
  // Four hexadecimal digits, a colon, four more digits and the terminating null make exactly 10
  // characters, as long as both numbers fit in 16 bits.
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  EXPECT_EQ(report, std::string("\r\nDisk full in module TOKTXT   at address ") + address + "\r\n");
}

// A location identifies its step, so a reported address can be traced back to where the program
// failed.
TEST(FailureReport, EveryStepHasItsOwnLocation) {
  // The list is kept by hand, so a new step is checked only once it is added here.
  const Step steps[] = {Step::kOpenInput,  Step::kReadInput,   Step::kHeaderTest,
                        Step::kOpenOutput, Step::kWriteOutput, Step::kDecode};
  for (const Step a : steps) {
    for (const Step b : steps) {
      const FailureLocation la = LocationOf(a);
      const FailureLocation lb = LocationOf(b);
      // One expectation covers both directions: a step paired with itself must give the same
      // location twice, and two different steps must differ in segment, offset or both.
      EXPECT_EQ(a == b, la.segment == lb.segment && la.offset == lb.offset);
    }
  }
}

}  // namespace
}  // namespace toktxt
