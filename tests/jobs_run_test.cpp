// Batch runs with -j: the console bytes, the JSON report, the exit status and every file left in
// the tree are those of -j 1, over assembled programs of every outcome and over a tree of the
// real programs; and an interrupt leaves every listing old or whole new, and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using testing::AsText;
using testing::EndProgram;
using testing::Keyword;
using testing::LineReference;
using testing::operator+;
using testing::Program;
using testing::Raw;
using testing::RunResult;
using testing::Text;

using Tree = std::map<std::string, std::string>;  // path: contents; a folder's ends in "/"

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
    tree[at + "PROT.BAS"] = AsText(testing::Protect(Program().Line(70, Keyword("END")).Build()));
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
    tree[at + "SAME.ASC"] = testing::EndListing(10);
    tree[at + "HELD.BAS"] = end;
    tree[at + "HELD.ASC"] = EndProgram(20);  // a program where the listing would go
  }
  return tree;
}

class JobsRun : public testing::ToolTest {
 protected:
  void Make(const Tree& tree) {
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [path, bytes] : tree) {
      std::filesystem::create_directories((dir() / path).parent_path());
      testing::WriteFile(dir() / path, bytes);
    }
  }

  Tree Contents() const {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
      const std::string path = entry.path().lexically_relative(dir()).string();
      tree[entry.is_directory() ? path + "/" : path] =
          entry.is_directory() ? "" : testing::ReadFile(entry.path());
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

  // Runs `words` at -j 1 and at several other counts over `tree`, and compares everything.
  void CompareWithOneJob(const Tree& tree, const std::vector<std::string>& words) {
    const Outcome one = RunOn(tree, words, "1");
    ASSERT_GE(one.run.status, 0);
    for (const std::string jobs : {"2", "3", "8", "64"}) {
      SCOPED_TRACE("-j " + jobs);
      const Outcome many = RunOn(tree, words, jobs);
      EXPECT_EQ(many.run.out, one.run.out);
      EXPECT_EQ(many.run.err, one.run.err);
      EXPECT_EQ(many.run.status, one.run.status);
      EXPECT_TRUE(many.files == one.files);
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
    const std::string bytes = testing::ReadFile(entry.path());
    tree["C/" + name] = bytes;
    tree["C/SUB/" + name] = bytes;
    tree["C/" + name + ".V2.BAS"] = bytes;  // its listing is the one of `name`
  }
  CompareWithOneJob(tree, {"-r", "-p", "C", "--json=report.jsonl"});
  CompareWithOneJob(tree, {"-r", "-d", "OUT", "-u", "C"});
}

// SIGINT at some moment of a run over many programs with old listings: the run ends as the
// signal ends it, every listing is the old one or the whole new one, and no temporary file is
// left, whichever worker was busy.
TEST_F(JobsRun, AnInterruptLeavesEveryListingOldOrWholeNew) {
  Tree tree;
  for (unsigned i = 0; i < 2000; ++i) {
    const std::string name = "T/F" + std::to_string(i % 20) + "/P" + std::to_string(i);
    tree[name + ".BAS"] = LongProgram(40 + i % 50, i);
    tree[name + ".ASC"] = "old\r\n";
  }
  // The listings as a run that is not interrupted writes them.
  Make(tree);
  ASSERT_EQ(Run({"-r", "-q", "-j", "1", "T"}).status, 0);
  const Tree whole = Contents();
  bool interrupted = false;
  for (const int delay_ms : {5, 20, 60, 150}) {
    SCOPED_TRACE(delay_ms);
    Make(tree);
    const std::string tool = testing::ToolPath();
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
    for (const auto& [path, bytes] : Contents()) {
      const std::string name = std::filesystem::path(path).filename().string();
      EXPECT_FALSE(name.starts_with(".")) << "a temporary file left: " << path;
      if (path.ends_with(".ASC")) {
        EXPECT_TRUE(bytes == "old\r\n" || bytes == whole.at(path)) << path << " is in part";
      } else if (!path.ends_with("/")) {
        EXPECT_EQ(bytes, tree.at(path)) << "a program changed: " << path;
      }
    }
  }
  EXPECT_TRUE(interrupted) << "every run ended before its signal";
}

}  // namespace
}  // namespace toktxt
