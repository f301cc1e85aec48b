// Batch runs with -j: the console bytes, the JSON report, the exit status and every file left in
// the tree are those of -j 1, over assembled programs of every outcome, over a tree of the real
// programs, over inputs that an earlier program of the run changes (links, names of listings, the
// JSON report), and under a low limit of open files; and an interrupt leaves every listing old or
// whole new, and no temporary file. On Windows the same, but for what needs POSIX: signals,
// symbolic links, another user, the limit of open files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/platform.h"
#include "front/exit_status.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::AsText;
using tests::EndProgram;
using tests::Keyword;
using tests::LineReference;
using tests::operator+;
using tests::Program;
using tests::Raw;
using tests::RunResult;
using tests::Text;

// Path (with "/" between its parts on Windows too): contents; a folder's path ends in "/", a
// symbolic link's contents are "-> " and its target.
using Tree = std::map<std::string, std::string>;

// A program of `lines` lines, each a PRINT of a string and a GOTO.
std::string LongProgram(unsigned lines, unsigned seed) {
  Program program;
  for (unsigned i = 1; i <= lines; ++i) {
    program.Line(i * 10, Keyword("PRINT") + Text(" \"LINE " + std::to_string(i + seed) + "\":") +
                             Keyword("GOTO") + Text(" ") + LineReference((i % lines + 1) * 10));
  }
  return AsText(program.Build());
}

// Inputs of every kind and outcome, in several folders; programs whose default listings collide
// (A.B.BAS and A.D.BAS give A.ASC) in one folder and across the folders of a named batch.
Tree AssembledTree() {
  Tree tree;
  const std::string end = EndProgram(10);
  for (unsigned folder = 0; folder < 6; ++folder) {
    const std::string at = "T/F" + std::to_string(folder) + "/";
    for (unsigned i = 0; i < 25; ++i) {
      tree[at + "P" + std::to_string(i) + ".BAS"] = LongProgram(5 + (i * 7 + folder) % 60, i);
    }
    tree[at + "A.B.BAS"] = EndProgram(100 + folder);
    tree[at + "A.D.BAS"] = EndProgram(200 + folder);
    tree[at + "PROT.BAS"] = AsText(tests::Protect(Program().Line(70, Keyword("END")).Build()));
    tree[at + "TEXT.BAS"] = "10 PRINT \"hi\"\r\n";
    tree[at + "QB.BAS"] = std::string("\xFC\x00\x01", 3);
    tree[at + "DAMAGED.BAS"] = AsText(Program().Record(Raw({0x0D, 0x0A, 10, 0})).Build());
    tree[at + "UNKNOWN.BAS"] = AsText(Program().Line(10, Raw({0xFE, 0xA2})).Build());
    tree[at + "CUT.BAS"] = AsText(Program().Line(10, Keyword("END")).WithoutEndMark());
    tree[at + "REFUSED.BAS"] = AsText(Program().Line(10, Raw({0x0D})).Build());
    tree[at + "EMPTY.BAS"] = "";
    tree[at + "OLD.BAS"] = end;
    tree[at + "OLD.ASC"] = "an old listing\r\n";
    tree[at + "SAME.BAS"] = end;
    tree[at + "SAME.ASC"] = tests::EndListing(10);
    tree[at + "HELD.BAS"] = end;
    tree[at + "HELD.ASC"] = EndProgram(20);  // a program where the listing would go
  }
  return tree;
}

class JobsRun : public tests::ToolTest {
 protected:
  void Make(const Tree& tree) {
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [path, bytes] : tree) {
      std::filesystem::create_directories((dir() / path).parent_path());
      tests::WriteFile(dir() / path, bytes);
    }
  }

  Tree Contents() const {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
      const std::string path = entry.path().lexically_relative(dir()).generic_string();
      if (entry.is_symlink()) {
        tree[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else {
        tree[entry.is_directory() ? path + "/" : path] =
            entry.is_directory() ? "" : tests::ReadFile(entry.path());
      }
    }
    return tree;
  }

  // What a run leaves: its console, its status, every file (the JSON report among them).
  struct Outcome {
    RunResult run;
    Tree files;
  };
  Outcome RunOn(const Tree& tree, std::vector<std::string> words, const std::string& jobs) {
    Make(tree);
    words.insert(words.begin(), {"-j", jobs});
    Outcome outcome{Run(words), Contents()};
    return outcome;
  }

  // The console, the status and every file of `many` are those of `one`.
  static void ExpectSame(const Outcome& many, const Outcome& one) {
    EXPECT_EQ(many.run.out, one.run.out);
    EXPECT_EQ(many.run.err, one.run.err);
    EXPECT_EQ(many.run.status, one.run.status);
    EXPECT_TRUE(many.files == one.files);
  }

  // Runs `words` at -j 1 and at several other counts over `tree`, and compares everything.
  void CompareWithOneJob(const Tree& tree, const std::vector<std::string>& words) {
    const Outcome one = RunOn(tree, words, "1");
    ASSERT_GE(one.run.status, 0);
    for (const std::string jobs : {"2", "3", "8", "64"}) {
      SCOPED_TRACE("-j " + jobs);
      ExpectSame(RunOn(tree, words, jobs), one);
    }
    // And without -j: one job for each processor.
    Make(tree);
    const RunResult all = Run(words);
    EXPECT_EQ(all.out, one.run.out);
    EXPECT_TRUE(Contents() == one.files);
  }
};

TEST_F(JobsRun, AssembledProgramsAsWithOneJob) {
  const Tree tree = AssembledTree();
  CompareWithOneJob(tree, {"-r", "T", "--json=report.jsonl"});
  CompareWithOneJob(tree, {"-r", "-p", "-d", "OUT", "T"});
  CompareWithOneJob(tree, {"-r", "-f", "-q", "T/F1", "T/F0", "--json=report.jsonl"});
  // Named, the listing names collide across folders too (both A.B.BAS into OUT/A.ASC), and a
  // name ending in .ASC is read at its turn, after the listing of OLD.BAS replaced it.
  CompareWithOneJob(tree, {"T/F0/A.B.BAS", "T/F1/A.B.BAS", "T/F0/OLD.BAS", "T/F0/OLD.ASC",
                           "T/F2/P3.BAS", "T/F2/CUT.BAS", "-d", "OUT", "--json=report.jsonl"});
  CompareWithOneJob(tree, {"T/F0/OLD.BAS", "T/F0/OLD.ASC", "T/F0/TEXT.BAS", "T/F0/P1.BAS"});
}

TEST_F(JobsRun, RealProgramsAsWithOneJob) {
  const char* from_environment = std::getenv("TOKTXT_CORPUS_DIR");
  const std::filesystem::path corpus =
      from_environment != nullptr ? from_environment : TOKTXT_DEFAULT_CORPUS;
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus of real programs at " << corpus
                 << "; set TOKTXT_CORPUS_DIR to a folder of .BAS files";
  }
  // The corpus three times over, in folders of their own, under names that collide in part.
  Tree tree;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const std::string name = entry.path().filename().string();
    const std::string bytes = tests::ReadFile(entry.path());
    tree["C/" + name] = bytes;
    tree["C/SUB/" + name] = bytes;
    tree["C/" + name + ".V2.BAS"] = bytes;  // its listing is the one of `name`
  }
  CompareWithOneJob(tree, {"-r", "-p", "C", "--json=report.jsonl"});
  CompareWithOneJob(tree, {"-r", "-d", "OUT", "-u", "C"});
}

// Many programs with old listings, in 20 folders.
Tree ProgramsWithOldListings() {
  Tree tree;
  for (unsigned i = 0; i < 2000; ++i) {
    const std::string name = "T/F" + std::to_string(i % 20) + "/P" + std::to_string(i);
    tree[name + ".BAS"] = LongProgram(40 + i % 50, i);
    tree[name + ".ASC"] = "old\r\n";
  }
  return tree;
}

// What an interrupted run over `tree` left in `files`: every listing the old one or the one of
// `whole`, every program as it was, and no temporary file.
void ExpectOldOrWhole(const Tree& files, const Tree& tree, const Tree& whole) {
  for (const auto& [path, bytes] : files) {
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "a temporary file left: " << path;
    if (path.ends_with(".ASC")) {
      const auto listing = whole.find(path);
      EXPECT_TRUE(bytes == "old\r\n" || (listing != whole.end() && bytes == listing->second))
          << path << " is in part";
    } else if (!path.ends_with("/")) {
      const auto program = tree.find(path);
      EXPECT_TRUE(program != tree.end() && bytes == program->second)
          << "a program changed, or a file left: " << path;
    }
  }
}

#ifndef _WIN32
// SIGINT at some moment of a run over many programs with old listings: the run ends as the
// signal ends it, every listing is the old one or the whole new one, and no temporary file is
// left, whichever worker was busy.
TEST_F(JobsRun, AnInterruptLeavesEveryListingOldOrWholeNew) {
  const Tree tree = ProgramsWithOldListings();
  // The listings as a run that is not interrupted writes them.
  Make(tree);
  ASSERT_EQ(Run({"-r", "-q", "-j", "1", "T"}).status, 0);
  const Tree whole = Contents();
  bool interrupted = false;
  for (const int delay_ms : {5, 20, 60, 150}) {
    SCOPED_TRACE(delay_ms);
    Make(tree);
    const std::string tool = tests::ToolPath();
    const std::vector<std::string> args = {"-r", "-q", "-j", "8", "T"};
    std::vector<char*> argv = Arguments(tool, args);  // views of `tool` and `args`
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir().c_str()) != 0) {
        _exit(127);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGINT);
      interrupted = true;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)  // done before the signal
          << "status " << status;
    }
    ExpectOldOrWhole(Contents(), tree, whole);
  }
  EXPECT_TRUE(interrupted) << "every run ended before its signal";
}
#else
// Ctrl-Break in a run of eight jobs over many programs with old listings, just before the first
// listing is put in place (the build made for the tests ends the run there as the console's
// event would, which wine cannot send without a terminal), with other workers amid theirs:
// the run ends as interrupted, every listing is the old one, and no temporary file is left.
TEST_F(JobsRun, ACtrlBreakLeavesEveryListingOld) {
  const Tree tree = ProgramsWithOldListings();
  Make(tree);
  SetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", L"1");
  PROCESS_INFORMATION process = tests::StartProcess(
      tests::HookedToolPath(), {"-r", "-q", "-j", "8", "T"}, dir(), "/dev/null", {}, {});
  const int status = tests::WaitForProcess(process);
  SetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", nullptr);
  EXPECT_EQ(status, kInterrupted);
  ExpectOldOrWhole(Contents(), tree, {});
}
#endif

// Inputs that an earlier program of the run changes, or that are the run's JSON report: what -j
// reads ahead of their turn must give way to what -j 1 reads at their turn. Each case makes its
// files and links, and its run at -j 8 (three times, as workers race differently) must leave the
// console bytes, the status and the files of -j 1; the line named is -j 1's report of the input.
struct Link {
  std::string path;
  std::string target;  // relative to the link's folder for a symbolic link, to the test's else
  bool hard = false;
};

struct ChangedInput {
  const char* name;
  Tree files;
  std::vector<Link> links;
  std::vector<std::string> words;
  std::string line;  // a line of -j 1's console
  // Run as another user (nobody), with F/ closed to new files and F/A.ASC open to writes, so
  // that the listing of F/A.BAS is written into F/A.ASC in place.
  bool written_in_place = false;
};

void PrintTo(const ChangedInput& c, std::ostream* out) {
  *out << c.name;
}

// Programs P0.BAS to P{count - 1}.BAS, and their names on the command line.
Tree Programs(unsigned count) {
  Tree tree;
  for (unsigned i = 0; i < count; ++i) {
    tree["P" + std::to_string(i) + ".BAS"] = LongProgram(3 + i % 7, i);
  }
  return tree;
}
std::vector<std::string> ProgramNames(unsigned count) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < count; ++i) {
    names.push_back("P" + std::to_string(i) + ".BAS");
  }
  return names;
}

Tree With(Tree tree, const Tree& more) {
  tree.insert(more.begin(), more.end());
  return tree;
}
std::vector<std::string> With(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

const std::string kTextRefusal = "no Binary GWBasic file";
const std::string kEmptyFailure = "Illegal function call";

std::vector<ChangedInput> ChangedInputs() {
  const std::string program = EndProgram(10);
  std::vector<ChangedInput> cases = {
      // An empty A.ASC, replaced by the listing of A.BAS before L.BAS, a link to it, is read.
      {"SymbolicLinkToAnEarlierListing",
       {{"A.BAS", program}, {"A.ASC", ""}, {"B.BAS", EndProgram(20)}},
       {{"L.BAS", "A.ASC"}},
       {"A.BAS", "L.BAS", "B.BAS"},
       "L.BAS: " + kTextRefusal},
      {"SymbolicLinkBehindOtherPrograms",
       With(Programs(10), {{"A.BAS", program}, {"A.ASC", ""}}),
       {{"L.BAS", "A.ASC"}},
       With(With({"A.BAS"}, ProgramNames(10)), {"L.BAS"}),
       "L.BAS: " + kTextRefusal},
      // The link leads nowhere until the listing of A.BAS is made.
      {"DanglingLinkToAnEarlierListing",
       With(Programs(20), {{"A.BAS", program}}),
       {{"L.BAS", "A.ASC"}},
       With(ProgramNames(20), {"A.BAS", "L.BAS"}),
       "L.BAS: " + kTextRefusal},
      {"LinkIntoTheFolderThatAnEarlierProgramMakes",
       With(Programs(10), {{"A.BAS", program}, {"IN/", ""}}),
       {{"IN/L.BAS", "../OUT/A.ASC"}},
       With(With({"-d", "OUT", "A.BAS"}, ProgramNames(10)), {"IN/L.BAS"}),
       "IN/L.BAS: " + kTextRefusal},
      // The listing replaces A.ASC by a new file: the hard link keeps the old, empty one.
      {"HardLinkToAReplacedListing",
       With(Programs(10), {{"A.BAS", program}, {"A.ASC", ""}}),
       {{"L.BAS", "A.ASC", true}},
       With(With({"A.BAS"}, ProgramNames(10)), {"L.BAS"}),
       "L.BAS: " + kEmptyFailure},
      // The listing goes into the file that L.BAS is a name of.
      {"HardLinkToAListingWrittenInPlace",
       With(Programs(10), {{"F/A.BAS", program}, {"F/A.ASC", ""}}),
       {{"L.BAS", "F/A.ASC", true}},
       With(With({"F/A.BAS"}, ProgramNames(10)), {"L.BAS"}),
       "L.BAS: " + kTextRefusal,
       true},
      // Inputs named as the listings of earlier programs, there before the run or not.
      {"NameOfAnEarlierListing",
       With(Programs(10), {{"A.BAS", program}, {"A.ASC", ""}}),
       {},
       With(With({"A.BAS"}, ProgramNames(10)), {"A.ASC"}),
       "A.ASC: " + kTextRefusal},
      {"NameOfAnEarlierNewListing",
       With(Programs(10), {{"A.BAS", program}}),
       {},
       With(With({"-d", "OUT", "A.BAS"}, ProgramNames(10)), {"OUT/A.ASC"}),
       "OUT/A.ASC: " + kTextRefusal},
      // The JSON report is an output of the run: never read as an input.
      {"ReportFoundByTheWalk",
       {{"T/A.BAS", program}, {"T/B.BAS", EndProgram(20)}, {"T/R.BAS", "an old report\n"}},
       {},
       {"-r", "T", "--json=T/R.BAS"},
       tests::Joined("T|R.BAS: Input file is the JSON report")},
      {"HardLinkToTheReportFoundByTheWalk",
       {{"T/A.BAS", program}, {"T/Z.BAS", EndProgram(20)}, {"R.JSONL", "an old report\n"}},
       {{"T/H.BAS", "R.JSONL", true}},
       {"-r", "T", "--json=R.JSONL"},
       tests::Joined("T|H.BAS: Input file is the JSON report")},
      {"SymbolicLinkToTheReportNamed",
       With(Programs(3), {{"R.JSONL", ""}}),
       {{"L.BAS", "R.JSONL"}},
       With(ProgramNames(3), {"L.BAS", "--json=R.JSONL"}),
       "Output file is the input file"},
  };
#ifdef _WIN32
  // Symbolic links and another user are POSIX's here: wine makes no symbolic link (its
  // CreateSymbolicLinkW does nothing), and gives a test no other user. Hard links it makes.
  std::erase_if(cases, [](const ChangedInput& c) {
    return c.written_in_place ||
           std::any_of(c.links.begin(), c.links.end(), [](const Link& link) { return !link.hard; });
  });
  // A name in another case is the same file on Windows: the names of earlier listings and of the
  // report so.
  cases.push_back({"NameOfAnEarlierListingInAnotherCase",
                   With(Programs(10), {{"A.BAS", program}, {"A.ASC", ""}}),
                   {},
                   With(With({"A.BAS"}, ProgramNames(10)), {"a.asc"}),
                   "a.asc: " + kTextRefusal});
  cases.push_back({"NameOfAnEarlierNewListingInAnotherCase",
                   With(Programs(10), {{"A.BAS", program}}),
                   {},
                   With(With({"-d", "OUT", "A.BAS"}, ProgramNames(10)), {"out/a.asc"}),
                   "out/a.asc: " + kTextRefusal});
  cases.push_back({"ReportFoundByTheWalkNamedInAnotherCase",
                   {{"T/A.BAS", program}, {"T/B.BAS", EndProgram(20)}, {"T/R.BAS", "old\n"}},
                   {},
                   {"-r", "T", "--json=t/r.bas"},
                   tests::Joined("T|R.BAS: Input file is the JSON report")});
#endif
  return cases;
}

class InputsChangedByTheRun : public JobsRun, public ::testing::WithParamInterface<ChangedInput> {
 protected:
  Outcome RunCase(const std::string& jobs) {
    const ChangedInput& c = GetParam();
    Make(c.files);
    for (const Link& link : c.links) {
      if (link.hard) {
        std::filesystem::create_hard_link(dir() / link.target, dir() / link.path);
      } else {
        std::filesystem::create_symlink(link.target, dir() / link.path);
      }
    }
    if (c.written_in_place) {
      std::filesystem::permissions(dir() / "F", std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
      std::filesystem::permissions(
          dir() / "F/A.ASC",
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
              std::filesystem::perms::group_read | std::filesystem::perms::group_write |
              std::filesystem::perms::others_read | std::filesystem::perms::others_write);
    }
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), {"-j", jobs});
    Outcome outcome{Run(words), Contents()};
    return outcome;
  }
};

TEST_P(InputsChangedByTheRun, AreReadAsWithOneJob) {
  const ChangedInput& c = GetParam();
#ifndef _WIN32
  if (c.written_in_place && (geteuid() != 0 || !RunAs(65534, 65534))) {
    GTEST_SKIP() << "needs root, to run the tool as a user whom a folder takes no new file from";
  }
#endif
  const Outcome one = RunCase("1");
  ASSERT_GE(one.run.status, 0);
  EXPECT_NE(one.run.out.find(c.line), std::string::npos) << one.run.out;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Outcome many = RunCase("8");
    EXPECT_EQ(many.run.out, one.run.out);
    EXPECT_EQ(many.run.err, one.run.err);
    EXPECT_EQ(many.run.status, one.run.status);
    EXPECT_EQ(many.files, one.files);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputsChangedByTheRun, ::testing::ValuesIn(ChangedInputs()),
                         [](const ::testing::TestParamInfo<ChangedInput>& param) {
                           return std::string(param.param.name);
                         });

// The inputs in flight never take more files than the limit of open files leaves: under a low
// limit (the shell's ulimit -n, soft and hard), -j 64 over 1,000 programs with old listings, in
// folders two levels deep and with the JSON report open, gives every line and file of -j 1. On
// Windows, which has no such limit to lower (a process may hold millions of handles), -j 64 as it
// is.
TEST_F(JobsRun, ManyJobsUnderALowLimitOfOpenFiles) {
  Tree tree;
  for (unsigned i = 0; i < 1000; ++i) {
    const std::string name = "T/F" + std::to_string(i % 10) + "/S/P" + std::to_string(i);
    tree[name + ".BAS"] = LongProgram(1 + i % 5, i);
    tree[name + ".ASC"] = "old\r\n";
  }
  const std::vector<std::string> words = {"-r", "T", "--json=report.jsonl"};
  const Outcome one = RunOn(tree, words, "1");
  ASSERT_EQ(one.run.status, 0) << one.run.out;
  for (const auto& [path, bytes] : one.files) {
    EXPECT_NE(bytes, "old\r\n") << path << " kept its old listing";
  }
#ifdef _WIN32
  ExpectSame(RunOn(tree, words, "64"), one);
#else
  for (const int limit : {64, 256}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    Make(tree);
    const std::string out = dir().string() + ".limited.out";
    const std::string err = dir().string() + ".limited.err";
    std::string command = "cd '" + dir().string() + "' && ulimit -n " + std::to_string(limit) +
                          " && exec '" + tests::ToolPath() + "' -j 64";
    for (const std::string& word : words) {
      command += " '" + word + "'";
    }
    command += " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), one.run.status);
    EXPECT_EQ(tests::ReadFile(out), one.run.out);
    EXPECT_EQ(tests::ReadFile(err), one.run.err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    EXPECT_TRUE(Contents() == one.files);
  }
#endif
}

#ifndef _WIN32
// PrepareProcess raises the soft limit of open files to the hard limit, which OpenFilesLimit
// then tells; a limit already at its hard limit stays.
TEST(OpenFilesLimit, IsRaisedToTheHardLimit) {
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max == RLIM_INFINITY || before.rlim_max < 64) {
    GTEST_SKIP() << "a hard limit of open files of " << before.rlim_max;
  }
  const rlimit low = {32, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  ASSERT_EQ(OpenFilesLimit(), 32u);
  PrepareProcess();
  EXPECT_EQ(OpenFilesLimit(), before.rlim_max);
  rlimit after;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  setrlimit(RLIMIT_NOFILE, &before);
}
#endif

}  // namespace
}  // namespace toktxt
