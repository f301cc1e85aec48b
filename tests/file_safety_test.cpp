// The program file and the old listing under everything that can happen around a run: links,
// redirections, signals, runs side by side.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/output_file.h"
#include "front/failure.h"
#include "program_builder.h"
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

const char* const kListing = "10 PRINT \"A\"\r\n20 END\r\n";
// Set for the hooked build: the run stops itself just before it renames the listing into place.
const char* const kStopBeforeRename = "TOKTXT_TEST_STOP_BEFORE_RENAME";

Bytes SmallProgram() {
  return Program().Line(10, Keyword("PRINT") + Text(" \"A\"")).Line(20, Keyword("END")).Build();
}

// A program of `lines` lines, each printing a string of `mark`, and its listing.
Bytes LongProgram(unsigned lines, char mark, std::string& listing) {
  Program program;
  const std::string text = " \"" + std::string(40, mark) + "\"";
  for (unsigned line = 1; line <= lines; ++line) {
    program.Line(line, Keyword("PRINT") + Text(text));
    listing += std::to_string(line) + " PRINT" + text + "\r\n";
  }
  return program.Build();
}

mode_t PermissionsOf(const std::filesystem::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class FileSafety : public tests::ToolTest {
 protected:
  // Runs a shell command in the test directory, with `$T` standing for the tool. With a file size
  // limit, the shell and the tool run under it with SIGXFSZ at its default action, as under a
  // shell's `ulimit -f`: the tool itself must turn a write beyond it into a failure. Returns its
  // exit status.
  int Shell(const std::string& command, rlim_t file_size_limit = 0) const {
    const std::string script =
        "cd '" + dir().string() + "' && T='" + tests::ToolPath() + "' && " + command;
    const pid_t pid = fork();
    if (pid == 0) {
      if (file_size_limit != 0) {
        const rlimit limit = {file_size_limit, file_size_limit};
        signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every file in the directory, with the sha1 of its bytes, its permission bits and its link
  // count. Temporary files count too.
  std::map<std::string, std::string> Fingerprints() const {
    std::map<std::string, std::string> fingerprints;
    for (const std::string& name : Files()) {
      struct stat status;
      if (lstat((dir() / name).c_str(), &status) != 0) {
        continue;
      }
      std::string fingerprint = "mode " + std::to_string(status.st_mode) + ", links " +
                                std::to_string(status.st_nlink) + ", sha1 ";
      const std::string command = "sha1sum < '" + (dir() / name).string() + "'";
      if (FILE* sum = popen(command.c_str(), "r")) {
        char digest[41] = {};
        if (std::fread(digest, 1, 40, sum) == 40) {
          fingerprint += digest;
        }
        pclose(sum);
      }
      fingerprints[name] = fingerprint;
    }
    return fingerprints;
  }

  // Starts `tool` in the directory; `prepare` runs in the child just before the tool starts.
  template <typename Prepare>
  pid_t Start(const std::vector<std::string>& args, Prepare prepare,
              const std::string& tool = tests::ToolPath()) const {
    std::vector<char*> argv = Arguments(tool, args);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || chdir(dir().c_str()) != 0) {
        _exit(127);
      }
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      prepare();
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  // Starts `runs` runs of the tool, run i with the arguments `args(i)`, that wait for the end of
  // a pipe and so all begin at once; each must end with exit status 0, or 1 with `may_lose` (a
  // run whose name another run's file took meanwhile). `round` names the round in a failure.
  template <typename Args>
  void RunAllAtOnce(int runs, Args args, int round, bool may_lose = false) const {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> pids;
    for (int run = 0; run < runs; ++run) {
      pids.push_back(Start(args(run), [&start] {
        close(start[1]);
        char byte;
        while (read(start[0], &byte, 1) > 0) {
        }
      }));
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) &&
                  (WEXITSTATUS(status) == 0 || (may_lose && WEXITSTATUS(status) == 1)))
          << "round " << round << ": status " << status;
    }
  }

  // The names in the directory that are temporary listings (".NAME.XXXXXX").
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const std::string& name : Files()) {
      if (name.starts_with(".")) {
        names.push_back(name);
      }
    }
    return names;
  }
};

// Every program and every old listing under the commands that once wrote into them or lost them:
// the sha1, permission bits and link count of every file there before a command are the same
// after it, and the files it made are exactly these.
TEST_F(FileSafety, NoProgramOrOldListingIsChanged) {
  std::string long_listing;
  const Bytes long_program = LongProgram(1000, 'L', long_listing);
  const Bytes big = Raw({0xFF}) + Bytes(69999, 'x');
  const std::string a_listing = "10 PRINT \"A\"\r\n20 END\r\n";
  const Bytes small_program = SmallProgram();
  const std::string a_program(small_program.begin(), small_program.end());
  const std::string b_listing = "10 END\r\n";
  const std::string c_listing = "30 STOP\r\n";
  const std::string cut_listing = "10 END\r\n20 STOP\r\n";
  const std::string old_listing(85 * 1024, 'o');
  const std::string cut_short = FailureReport("Illegal function call", Step::kDecode);
  const std::string size_limit = FailureReport("Disk full", Step::kWriteOutput);
  constexpr rlim_t kLimit = 40 * 1024;
  // A listing cut by a failed write ends at its last whole line.
  const std::string fitted = long_listing.substr(0, long_listing.rfind('\n', kLimit - 1) + 1);
  const struct {
    std::string command;     // run by the shell, $T the tool
    rlim_t file_size_limit;  // 0: none
    int status;
    std::map<std::string, std::string> made;  // every file the command made, and its bytes
  } cases[] = {
      {"$T A.BAS --bogus >> A.BAS 2>err", 0, 1, {{"err", Lines({"Unknown option: --bogus"})}}},
      {"$T A.BAS /u:99999 >> A.BAS 2>err", 0, 1, {{"err", Lines({"Unknown code page: 99999"})}}},
      {"$T A.BAS B.BAS C.BAS >> B.BAS 2>err",
       0,
       0,
       {{"A.ASC", a_listing},
        {"B.ASC", b_listing},
        {"C.ASC", c_listing},
        {"err", Lines({"A.BAS converted into A.ASC", "B.BAS converted into B.ASC",
                       "C.BAS converted into C.ASC",
                       "3 programs converted, 0 text files passed over, 0 files not converted"})}}},
      {"$T BIG.BAS >> BIG.BAS 2>err",
       0,
       1,
       {{"err", FailureReport("Illegal function call", Step::kReadInput)}}},
      {"$T A.TXT B.BAS >> B.BAS 2>err",
       0,
       1,
       {{"B.ASC", b_listing},
        {"err", Lines({"A.TXT: no Binary GWBasic file", "B.BAS converted into B.ASC",
                       "1 program converted, 0 text files passed over, 1 file not converted"})}}},
      {"$T - < A.BAS >> A.BAS 2>err", 0, 1, {{"err", Lines({"Output file is the input file"})}}},
      {"$T A.BAS - 2>> A.BAS >out", 0, 0, {{"out", a_listing}}},
      {"$T A.BAS - >> A.BAS 2>> B.BAS", 0, 1, {}},
      // A stream that is another tokenized program, open for writing only.
      {"$T A.BAS >> B.BAS 2>err",
       0,
       0,
       {{"A.ASC", a_listing}, {"err", Lines({"A.BAS converted into A.ASC"})}}},
      {"$T A.BAS - >> B.BAS 2>err", 0, 1, {{"err", Lines({"Output file is a tokenized program"})}}},
      // Closed streams: the messages are lost, never written into a listing.
      {"$T game.bas game.v2.bas >&-", 0, 1, {{"game.ASC", a_listing}}},
      {"$T A.BAS <&- >&- 2>&-", 0, 0, {{"A.ASC", a_listing}}},
      {"$T A.BAS - >&- 2>err", 0, 0, {{"err", Lines({"A.BAS converted into -"})}}},
      // A refused token, a cut-short program, a file size limit: the old listing stays; where
      // there was none, the lines that could be read or that fitted are kept.
      {"$T BAD.BAS OLD.ASC >out", 0, 1, {{"out", Lines({"Error in file", "Position: 13 "})}}},
      {"$T BAD.BAS >out", 0, 1, {{"out", Lines({"Error in file", "Position: 13 "})}}},
      {"$T CUT.BAS OLD.ASC >out", 0, 1, {{"out", cut_short}}},
      {"$T CUT.BAS >out", 0, 1, {{"CUT.ASC", cut_listing}, {"out", cut_short}}},
      {"$T LONG.BAS OLD.ASC >out", kLimit, 1, {{"out", size_limit}}},
      {"$T LONG.BAS NEW.ASC >out", kLimit, 1, {{"NEW.ASC", fitted}, {"out", size_limit}}},
      // A batch run goes on after a listing over the limit.
      {"$T -q LONG.BAS A.BAS >out",
       kLimit,
       1,
       {{"LONG.ASC", fitted}, {"A.ASC", a_listing}, {"out", "LONG.BAS: " + size_limit.substr(2)}}},
      // A program written by /t is whole or absent: under the limit, nothing is left.
      {"$T -t LONGTEXT.ASC >out", kLimit, 1, {{"out", size_limit}}},
      {"$T -t LONGTEXT.ASC NEW.BAS >out", kLimit, 1, {{"out", size_limit}}},
      {"$T -q -t LONGTEXT.ASC SMALL.ASC >out",
       kLimit,
       1,
       {{"SMALL.BAS", a_program}, {"out", "LONGTEXT.ASC: " + size_limit.substr(2)}}},
      {"$T LONG.BAS NEW.ASC >out",
       0,
       0,
       {{"NEW.ASC", long_listing}, {"out", Lines({"LONG.BAS converted into NEW.ASC"})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    for (const std::string& name : Files()) {
      std::filesystem::remove(dir() / name);
    }
    Input("A.BAS", SmallProgram());
    Input("B.BAS", Program().Line(10, Keyword("END")).Build());
    Input("C.BAS", Program().Line(30, Keyword("STOP")).Build());
    Input("game.bas", SmallProgram());
    Input("game.v2.bas", Program().Line(10, Keyword("END")).Build());
    Input("BIG.BAS", big);
    Input("A.TXT", std::string("10 PRINT \"A\"\r\n"));
    Input("BAD.BAS", Program().Line(10, Keyword("END")).Line(20, Raw({0x1B})).Build());
    Input("CUT.BAS", Program().Line(10, Keyword("END")).Line(20, Keyword("STOP")).WithoutEndMark());
    Input("LONG.BAS", long_program);
    Input("LONGTEXT.ASC", long_listing);
    Input("SMALL.ASC", a_listing);
    tests::WriteFile(dir() / "OLD.ASC", old_listing);
    ASSERT_EQ(chmod((dir() / "OLD.ASC").c_str(), 0640), 0);
    std::filesystem::create_hard_link(dir() / "OLD.ASC", dir() / "OLD.LNK");
    const std::map<std::string, std::string> before = Fingerprints();

    EXPECT_EQ(Shell(c.command, c.file_size_limit), c.status);

    std::map<std::string, std::string> after = Fingerprints();
    for (const auto& [name, fingerprint] : before) {
      EXPECT_EQ(after[name], fingerprint) << name << " was changed";
      after.erase(name);
    }
    std::map<std::string, std::string> made;
    for (const auto& [name, fingerprint] : after) {
      made[name] = tests::ReadFile(dir() / name);
    }
    EXPECT_EQ(made, c.made);
  }
}

// A small file system that fills while the listing is written: a tmpfs mounted in a mount namespace
// of its own, which goes with the shell that made it. Where none can be had, the test is skipped.
TEST_F(FileSafety, AFullFileSystemLeavesTheOldListing) {
  std::string listing;
  Input("LONG.BAS", LongProgram(1000, 'L', listing));
  const std::string old(85 * 1024, 'o');
  tests::WriteFile(dir() / "OLD.ASC", old);
  std::filesystem::create_directory(dir() / "fs");
  std::filesystem::create_directory(dir() / "after");
  // 160 KB: the program and the old listing leave about 24 KB, less than the listing needs.
  // The same disk for /t: a program too large for it, and a -r run whose programs fill it.
  Input("LONGTEXT.ASC", listing);
  std::filesystem::create_directory(dir() / "texts");
  std::string short_listing;
  LongProgram(200, 'S', short_listing);
  for (int i = 0; i < 6; ++i) {
    tests::WriteFile(dir() / "texts" / ("T" + std::to_string(i) + ".ASC"), short_listing);
  }
  const std::string script =
      "mount -t tmpfs -o size=160k toktxt-test fs || exit 77; cp LONG.BAS OLD.ASC fs/ && "
      "{ $T fs/LONG.BAS fs/OLD.ASC > out-old; echo $? > status-old; "
      "$T fs/LONG.BAS fs/NEW.ASC > out-new; echo $? > status-new; cp -a fs/. after/; "
      "rm fs/NEW.ASC; $T -t LONGTEXT.ASC fs/BIG.BAS > out-tokenize; echo $? > status-tokenize; "
      "$T -q -t -r -d fs/programs texts > out-batch; echo $? > status-batch; "
      "ls -A fs > fs-files; cp -a fs/programs after/; }";
  const int status = Shell(
      "if unshare -rm true 2> /dev/null; then U='unshare -rm'; elif unshare -m true 2> /dev/null; "
      "then U='unshare -m'; else exit 77; fi; export T; $U sh -c '" +
      script + "' 2> /dev/null");
  if (status == 77) {
    GTEST_SKIP() << "no tmpfs could be mounted in a mount namespace (unshare -rm or -m)";
  }
  ASSERT_EQ(status, 0);
  const std::string disk_full = FailureReport("Disk full", Step::kWriteOutput);
  EXPECT_EQ(FileAt("status-old"), "1\n");
  EXPECT_EQ(FileAt("out-old"), disk_full);
  EXPECT_TRUE(FileAt("after/OLD.ASC") == old) << "the old listing was changed";
  // Where there was no listing, the whole lines that fitted are kept.
  EXPECT_EQ(FileAt("status-new"), "1\n");
  EXPECT_EQ(FileAt("out-new"), disk_full);
  const std::optional<std::string> part = FileAt("after/NEW.ASC");
  ASSERT_TRUE(part.has_value());
  EXPECT_GT(part->size(), 0u);
  EXPECT_LT(part->size(), listing.size());
  EXPECT_TRUE(*part == listing.substr(0, part->size())) << "not the start of the listing";
  EXPECT_TRUE(part->ends_with("\r\n")) << "cut inside a line";
  // A program is whole or absent.
  EXPECT_EQ(FileAt("status-tokenize"), "1\n");
  EXPECT_EQ(FileAt("out-tokenize"), disk_full);
  EXPECT_EQ(FileAt("fs-files"), "LONG.BAS\nOLD.ASC\nprograms\n");
  EXPECT_EQ(FileAt("status-batch"), "1\n");
  std::string one_program;
  std::size_t whole = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir() / "after" / "programs")) {
    const std::string program = tests::ReadFile(entry.path());
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    if (one_program.empty()) {
      one_program = program;
    }
    EXPECT_TRUE(program == one_program && !program.empty()) << entry.path() << " is not whole";
    ++whole;
  }
  EXPECT_LT(whole, 6u) << "the disk did not fill";
  const std::optional<std::string> batch = FileAt("out-batch");
  ASSERT_TRUE(batch.has_value());
  EXPECT_NE(batch->find(".ASC: Disk full in module TOKTXT"), std::string::npos) << *batch;
  EXPECT_GT(whole, 0u);
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(dir() / "after")) {
    after.push_back(entry.path().filename().string());
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{"LONG.BAS", "NEW.ASC", "OLD.ASC", "programs"}));
}

// Programs written by /t side by side under one name: one run writes it, the other is told that
// the file exists, in every round; no temporary file is left and the program is one of the two.
TEST_F(FileSafety, TokenizeRunsSideBySideWriteOneProgram) {
  std::string one;
  std::string two;
  LongProgram(300, 'O', one);
  LongProgram(200, 'T', two);
  Input("ONE.ASC", one);
  Input("TWO.ASC", two);
  ASSERT_EQ(Shell("$T -q -t ONE.ASC REF1.BAS && $T -q -t TWO.ASC REF2.BAS"), 0);
  constexpr int kRounds = 300;
  const int status = Shell(
      "i=0; while [ $i -lt " + std::to_string(kRounds) +
      " ]; do rm -f X.BAS; $T -q -t ONE.ASC -o X.BAS >> out & $T -q -t TWO.ASC -o X.BAS >> out & "
      "wait; { cmp -s X.BAS REF1.BAS || cmp -s X.BAS REF2.BAS; } || echo 'not whole' >> out; "
      "ls -A | grep -c '^[.]X[.]BAS[.]' >> out; i=$((i + 1)); done");
  ASSERT_EQ(status, 0);
  std::string expected;
  for (int round = 0; round < kRounds; ++round) {
    expected += "File already exists: X.BAS\r\n0\n";
  }
  const std::optional<std::string> out = FileAt("out");
  ASSERT_TRUE(out.has_value());
  std::size_t differs = 0;
  while (differs < std::min(out->size(), expected.size()) && (*out)[differs] == expected[differs]) {
    ++differs;
  }
  EXPECT_TRUE(*out == expected) << "from byte " << differs << ": "
                                << out->substr(differs > 40 ? differs - 40 : 0, 200);
}

// A file that takes the program's name while the text is tokenized is never replaced: the run
// stops just before the program is put under its name, a file appears there, and the run ends
// with "File already exists", the file as it was and no temporary file.
TEST_F(FileSafety, AFileThatAppearsDuringTokenizingIsKept) {
  std::string listing;
  LongProgram(100, 'A', listing);
  Input("GAME.ASC", listing);
  const std::string out = (dir() / "out").string();
  const pid_t pid = Start(
      {"-t", "GAME.ASC"},
      [&out] {
        setenv(kStopBeforeRename, "1", 1);
        setenv("TOKTXT_TEST_NAMED_TEMPORARY", "1", 1);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(file, 1);
      },
      tests::HookedToolPath());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not stop before putting the program in place";
  ASSERT_EQ(Temporaries().size(), 1u);
  tests::WriteFile(dir() / "GAME.BAS", "written meanwhile");
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(FileAt("out"), Lines({"File already exists: GAME.BAS"}));
  EXPECT_EQ(FileAt("GAME.BAS"), "written meanwhile");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// The checks of the opened output, made directly: from the command line, a name that already
// stands for a program makes a batch run, so these checks are what keeps the program safe when
// the name changes between the two looks.
TEST_F(FileSafety, TheOpenFileIsChecked) {
  Input("A.BAS", SmallProgram());
  Input("B.BAS", SmallProgram());
  Input("WRITEONLY.BAS", SmallProgram());
  ASSERT_EQ(chmod((dir() / "WRITEONLY.BAS").c_str(), 0222), 0);
  std::filesystem::create_symlink("A.BAS", dir() / "LINK.ASC");
  std::filesystem::create_symlink("LINK.ASC", dir() / "CHAIN.ASC");
  std::filesystem::create_hard_link(dir() / "A.BAS", dir() / "HARD.ASC");
  std::filesystem::create_symlink("B.BAS", dir() / "OTHER.ASC");
  tests::WriteFile(dir() / "OLD.ASC", "old listing");
  InputNames names;
  names.input = (dir() / "A.BAS").string();
  const LoadedInput program = LoadInput(names);
  const std::string_view input_file = "Output file is the input file";
  const std::string_view tokenized = "Output file is a tokenized program";
  const struct {
    std::string output;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"LINK.ASC", input_file},  {"CHAIN.ASC", input_file}, {"HARD.ASC", input_file},
      {"A.BAS", input_file},     {"OTHER.ASC", tokenized},  {"B.BAS", tokenized},
      {"OLD.ASC", std::nullopt}, {"NEW.ASC", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    OutputFile listing((dir() / c.output).string(), program);
    EXPECT_EQ(listing.refusal(), c.refusal);
  }
  // Root reads a write-only file through the descriptor opened for writing; any other user
  // cannot read it at all, and such a file is refused as unreadable rather than replaced.
  if (geteuid() == 0) {
    OutputFile listing((dir() / "WRITEONLY.BAS").string(), program);
    EXPECT_EQ(listing.refusal(), tokenized);
  } else {
    EXPECT_THROW(OutputFile((dir() / "WRITEONLY.BAS").string(), program), RunTimeFailure);
  }
  // A listing neither kept nor deleted leaves every file as it was, and creates none.
  EXPECT_EQ(FileAt("OLD.ASC"), "old listing");
  EXPECT_EQ(PermissionsOf(dir() / "WRITEONLY.BAS"), 0222u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "LINK.ASC"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "OTHER.ASC"));
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"A.BAS", "B.BAS", "CHAIN.ASC", "HARD.ASC", "LINK.ASC",
                                      "OLD.ASC", "OTHER.ASC", "WRITEONLY.BAS"}));
  chmod((dir() / "WRITEONLY.BAS").c_str(), 0644);  // for the final check of the programs
}

// From the command line, a second name that stands for a program makes a batch run: the program
// is then an input, never an output.
TEST_F(FileSafety, ANameThatIsAProgramIsNeverAnOutput) {
  Input("A.BAS", SmallProgram());
  std::filesystem::create_symlink("A.BAS", dir() / "LINK.ASC");
  std::filesystem::create_hard_link(dir() / "A.BAS", dir() / "HARD.ASC");
  for (const std::string output : {"LINK.ASC", "HARD.ASC"}) {
    const RunResult run = Run({"A.BAS", output});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.out,
              Lines({"A.BAS converted into A.ASC", output + ": Output file is the input file",
                     "1 program converted, 0 text files passed over, 1 file not converted"}));
  }
  EXPECT_EQ(FileAt("A.ASC"), kListing);
}

// What a user other than root meets; as root, through setpriv, with the directory handed over.
TEST_F(FileSafety, FilesAnotherUserCannotWriteOrRead) {
  if (geteuid() != 0 || Shell("command -v setpriv > /dev/null") != 0) {
    GTEST_SKIP() << "needs root and setpriv to run the tool as another user";
  }
  Input("A.BAS", SmallProgram());
  Input("WRITEONLY.PRG", SmallProgram());
  tests::WriteFile(dir() / "WRITEONLY.ASC", "listing");
  ASSERT_EQ(chmod((dir() / "WRITEONLY.PRG").c_str(), 0222), 0);
  ASSERT_EQ(chmod((dir() / "WRITEONLY.ASC").c_str(), 0222), 0);
  Input("READONLY.BAS", SmallProgram());
  tests::WriteFile(dir() / "READONLY.ASC", "listing");
  ASSERT_EQ(chmod((dir() / "READONLY.BAS").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir() / "READONLY.ASC").c_str(), 0444), 0);
  ASSERT_EQ(Shell("chown -R 65534:65534 ."), 0);
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups $T ";
  const std::string access_error = FailureReport("Path/File access error", Step::kOpenOutput);
  const std::string batch_access_error =
      "READONLY.BAS: Path/File access error in module TOKTXT   at address 1000:0208\r\n";
  const struct {
    std::string args;
    std::string console;
  } cases[] = {
      // An unreadable file may be a program: refused, whatever it holds.
      {"A.BAS WRITEONLY.PRG", access_error},
      {"A.BAS WRITEONLY.ASC", access_error},
      {"A.BAS READONLY.ASC", access_error},
      // A readable program named second is an input of a batch run; its listing cannot be written.
      {"A.BAS READONLY.BAS",
       Lines({"A.BAS converted into A.ASC"}) + batch_access_error +
           Lines({"1 program converted, 0 text files passed over, 1 file not converted"})},
      {"READONLY.BAS READONLY.BAS",
       batch_access_error + batch_access_error +
           Lines({"0 programs converted, 0 text files passed over, 2 files not converted"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shell(as_nobody + c.args + " > out"), 1) << c.args;
    EXPECT_EQ(FileAt("out"), c.console) << c.args;
  }
  EXPECT_EQ(FileAt("WRITEONLY.ASC"), "listing");
  EXPECT_EQ(FileAt("READONLY.ASC"), "listing");
  // The same user replaces an old listing and makes a new one.
  tests::WriteFile(dir() / "OLD.ASC", "old");
  ASSERT_EQ(Shell("chown 65534:65534 OLD.ASC"), 0);
  for (const std::string output : {"OLD.ASC", "NEW.ASC"}) {
    EXPECT_EQ(Shell(as_nobody + "A.BAS " + output + " > out"), 0) << output;
    EXPECT_EQ(FileAt(output), kListing);
  }
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"A.ASC", "A.BAS", "NEW.ASC", "OLD.ASC", "READONLY.ASC",
                                      "READONLY.BAS", "WRITEONLY.ASC", "WRITEONLY.PRG", "out"}));
}

TEST_F(FileSafety, AReplacedListingKeepsItsPermissionsAndLinks) {
  Input("A.BAS", SmallProgram());
  tests::WriteFile(dir() / "OLD.ASC", std::string(100, 'x'));
  ASSERT_EQ(chmod((dir() / "OLD.ASC").c_str(), 0604), 0);
  tests::WriteFile(dir() / "TARGET.ASC", "old");
  std::filesystem::create_symlink("TARGET.ASC", dir() / "LINK.ASC");
  std::filesystem::create_symlink("MADE.ASC", dir() / "DANGLING.ASC");

  for (const std::string output : {"OLD.ASC", "NEW.ASC", "LINK.ASC", "DANGLING.ASC"}) {
    EXPECT_EQ(Run({"A.BAS", output}).out, Lines({"A.BAS converted into " + output}));
    EXPECT_EQ(FileAt(output), kListing) << output;
  }
  EXPECT_EQ(PermissionsOf(dir() / "OLD.ASC"), 0604u);
  EXPECT_EQ(PermissionsOf(dir() / "NEW.ASC"), 0666u & ~CurrentUmask());
  // A link keeps leading to its file, which got the listing.
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "LINK.ASC"));
  EXPECT_EQ(FileAt("TARGET.ASC"), kListing);
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "DANGLING.ASC"));
  EXPECT_EQ(FileAt("MADE.ASC"), kListing);
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.BAS", "DANGLING.ASC", "LINK.ASC", "MADE.ASC",
                                               "NEW.ASC", "OLD.ASC", "TARGET.ASC"}));
}

// A listing that holds the very bytes of the run's listing is left as it is: same file, same
// time, hard links and all; any other old listing is replaced.
TEST_F(FileSafety, AListingThatHoldsTheNewBytesIsLeftAsItIs) {
  Input("A.BAS", SmallProgram());
  Input("B.BAS", SmallProgram());
  const std::string listing = kListing;
  std::string changed = listing;
  changed[10] = 'B';
  const struct {
    const char* what;
    std::string old;
    bool left;
  } cases[] = {
      {"the same bytes", listing, true},
      {"one byte changed", changed, false},
      {"one byte more", listing + "\n", false},
      {"one byte fewer", listing.substr(0, listing.size() - 1), false},
      {"empty", "", false},
  };
  const std::vector<std::vector<std::string>> command_lines = {
      {"A.BAS"}, {"A.BAS", "A.ASC"}, {"-q", "A.BAS", "B.BAS"}};
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : command_lines) {
      const std::string title =
          std::string(c.what) + ", run " + args[0] + " " + args[1 % args.size()];
      tests::WriteFile(dir() / "A.ASC", c.old);
      ASSERT_EQ(chmod((dir() / "A.ASC").c_str(), 0604), 0);
      ASSERT_EQ(utimensat(AT_FDCWD, (dir() / "A.ASC").c_str(), long_ago, 0), 0);
      struct stat before;
      ASSERT_EQ(stat((dir() / "A.ASC").c_str(), &before), 0);

      EXPECT_EQ(Run(args).status, 0) << title;
      struct stat after;
      ASSERT_EQ(stat((dir() / "A.ASC").c_str(), &after), 0);
      EXPECT_EQ(FileAt("A.ASC"), listing) << title;
      EXPECT_EQ(after.st_ino == before.st_ino, c.left) << title;
      EXPECT_EQ(after.st_mtim.tv_sec == long_ago[1].tv_sec, c.left) << title;
      EXPECT_EQ(PermissionsOf(dir() / "A.ASC"), 0604u) << title;
      EXPECT_TRUE(Temporaries().empty()) << title;
      std::filesystem::remove(dir() / "B.ASC");
    }
  }

  // Behind a link, the file it leads to is the one compared and left; so are its other names.
  std::filesystem::remove(dir() / "A.ASC");
  tests::WriteFile(dir() / "TARGET.ASC", listing);
  std::filesystem::create_symlink("TARGET.ASC", dir() / "A.ASC");
  std::filesystem::create_hard_link(dir() / "TARGET.ASC", dir() / "SECOND.ASC");
  ASSERT_EQ(utimensat(AT_FDCWD, (dir() / "TARGET.ASC").c_str(), long_ago, 0), 0);
  EXPECT_EQ(Run({"A.BAS"}).out, Lines({"A.BAS converted into A.ASC"}));
  struct stat target;
  ASSERT_EQ(stat((dir() / "TARGET.ASC").c_str(), &target), 0);
  EXPECT_EQ(target.st_nlink, 2u);
  EXPECT_EQ(target.st_mtim.tv_sec, long_ago[1].tv_sec);
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "A.ASC"));
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"A.ASC", "A.BAS", "B.BAS", "SECOND.ASC", "TARGET.ASC"}));
}

TEST_F(FileSafety, RefusedTokenRemovesTheTemporaryFileAndKeepsTheOldListing) {
  Input("E.BAS", Program().Line(10, Keyword("END")).Line(20, tests::Raw({0x1B})).Build());
  tests::WriteFile(dir() / "E.ASC", "old listing");
  EXPECT_EQ(Run({"E.BAS"}).out, Lines({"Error in file", "Position: 13 "}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"E.ASC", "E.BAS"}));
  EXPECT_EQ(FileAt("E.ASC"), "old listing");
  // Behind a link that leads nowhere, the file that the run created goes again.
  std::filesystem::create_symlink("MADE.ASC", dir() / "DANGLING.ASC");
  EXPECT_EQ(Run({"E.BAS", "DANGLING.ASC"}).status, 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"DANGLING.ASC", "E.ASC", "E.BAS"}));
}

TEST_F(FileSafety, StreamsThatAreTheProgramAreNotWritten) {
  Input("IN.BAS", SmallProgram());
  const struct {
    std::string command;
    int status;
    std::string report;  // what standard error got
  } cases[] = {
      {"$T IN.BAS - >> IN.BAS 2>report", 1, Lines({"Output file is the input file"})},
      // A name for standard output that is the program names a program: a batch run reads it.
      {"ln -sf /dev/stdout STDOUT && $T IN.BAS STDOUT >> IN.BAS 2>report", 0,
       Lines({"IN.BAS converted into IN.ASC", "STDOUT converted into STDOUT.ASC",
              "2 programs converted, 0 text files passed over, 0 files not converted"})},
      {"$T IN.BAS - >> IN.BAS 2>> IN.BAS; s=$?; : > report; exit $s", 1, ""},
      // The messages keep off standard output when that is the program.
      {"$T IN.BAS OUT.ASC >> IN.BAS 2>report", 0, Lines({"IN.BAS converted into OUT.ASC"})},
      {"$T IN.BAS NODIR/OUT.ASC >> IN.BAS 2>report", 1,
       FailureReport("Path not found", Step::kOpenOutput)},
      {"$T IN.BAS OUT.ASC >> IN.BAS 2>> IN.BAS; s=$?; : > report; exit $s", 0, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir() / "OUT.ASC");
    EXPECT_EQ(Shell(c.command), c.status) << c.command;
    EXPECT_EQ(FileAt("report"), c.report) << c.command;
    const bool listed = c.status == 0 && c.command.find("OUT.ASC") != std::string::npos;
    EXPECT_EQ(FileAt("OUT.ASC"), listed ? std::optional<std::string>(kListing) : std::nullopt)
        << c.command;
  }
}

// Without /proc (a chroot, a container that mounts none) a stream open for writing only cannot
// show its first byte: a program appended to is never written, whatever the run writes. The run
// is the hooked tool with tests/fault_shim.c preloaded, which makes every path below /proc
// missing (a sanitizer build cannot run without the real one).
TEST_F(FileSafety, AStreamThatCannotBeReadBackIsNeverWritten) {
  Input("A.BAS", SmallProgram());
  Input("B.BAS", SmallProgram());
  Input("X.ASC", std::string(kListing));
  for (const char* name : {"Q.BAS", "R.BAS", "S.BAS", "U.BAS"}) {
    Input(name, SmallProgram());
  }
  const std::string script = "H='" + tests::HookedToolPath() + "'; export LD_PRELOAD='" +
                             TOKTXT_FAULT_SHIM_PATH +
                             "' TOKTXT_FAULT_NO_PROC=1 ASAN_OPTIONS=verify_asan_link_order=0; "
                             "$H A.BAS B.BAS >> Q.BAS 2> report-q; echo $? > status-q; "
                             "$H A.BAS - >> R.BAS 2> report-r; echo $? > status-r; "
                             "$H /t X.ASC - >> S.BAS 2> report-s; echo $? > status-s; "
                             "$H A.BAS B.BAS --json >> U.BAS 2> report-u; echo $? > status-u";
  const int status = Shell(script);
  ASSERT_EQ(status, 0);
  const std::string refused = FailureReport("Path/File access error", Step::kOpenOutput);
  // The messages take standard error; the listing, the program and the report are refused.
  EXPECT_EQ(FileAt("status-q"), "0\n");
  EXPECT_EQ(FileAt("report-q"),
            Lines({"A.BAS converted into A.ASC", "B.BAS converted into B.ASC",
                   "2 programs converted, 0 text files passed over, 0 files not converted"}));
  EXPECT_EQ(FileAt("status-r"), "1\n");
  EXPECT_EQ(FileAt("report-r"), refused);
  EXPECT_EQ(FileAt("status-s"), "1\n");
  EXPECT_EQ(FileAt("report-s"), refused);
  EXPECT_EQ(FileAt("status-u"), "1\n");
  EXPECT_EQ(FileAt("report-u"), refused);
  // The fixture checks that Q.BAS, R.BAS, S.BAS and U.BAS are unchanged.
}

// A file put under a listing's name while the listing waits to be put in place (a program moved
// there) is never replaced: the run says so for that listing, and fails. The hooked tool stops
// itself before each listing is put in place; the test then moves a program onto the name that
// the temporary file is for (a new listing's temporary file is unnamed, unless the test asks for
// named ones: then onto the first listing's name that is still free), with an old listing there,
// with none, and at -j 8.
TEST_F(FileSafety, AFileThatTakesTheNameBeforeThePutInPlaceStays) {
  const Bytes program = SmallProgram();
  const std::string moved(program.begin(), program.end());
  const struct {
    std::vector<std::string> args;
    bool old_listings;
  } cases[] = {
      {{"GAME.BAS"}, true},
      {{"GAME.BAS"}, false},
      {{"-j", "8", "-r", "-d", "OUT", "SRC"}, true},
      {{"-j", "8", "-r", "-d", "OUT", "SRC"}, false},
  };
  for (const bool named : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args.size() > 1 ? "a batch run" : "one program");
      SCOPED_TRACE(c.old_listings ? "old listings" : "new listings");
      SCOPED_TRACE(named ? "named temporary files" : "unnamed ones where they can be");
      std::filesystem::remove_all(dir() / "SRC");
      std::filesystem::remove_all(dir() / "OUT");
      std::filesystem::remove(dir() / "GAME.ASC");
      const bool batch = c.args.size() > 1;
      std::filesystem::path folder = dir();
      std::vector<std::string> listings = {"GAME.ASC"};
      if (batch) {
        std::filesystem::create_directories(dir() / "SRC");
        std::filesystem::create_directories(dir() / "OUT");
        folder = dir() / "OUT";
        listings.clear();
        for (int i = 0; i < 12; ++i) {
          const std::string stem = "P" + std::to_string(10 + i);
          tests::WriteFile(dir() / "SRC" / (stem + ".BAS"), moved);
          listings.push_back(stem + ".ASC");
        }
      } else {
        Input("GAME.BAS", program);
      }
      if (c.old_listings) {
        for (const std::string& name : listings) {
          tests::WriteFile(folder / name, "old listing");
        }
      }
      const pid_t pid = Start(
          c.args,
          [named] {
            setenv(kStopBeforeRename, "1", 1);
            if (named) {
              setenv("TOKTXT_TEST_NAMED_TEMPORARY", "1", 1);
            }
          },
          tests::HookedToolPath());
      ASSERT_GT(pid, 0);
      // At every second stop, a program of its own onto each name that a temporary file is for,
      // or, where none shows, onto the first listing's name that is still free.
      std::map<std::string, std::string> placed;  // name: the program put there
      int status = 0;
      for (int stop = 0;; ++stop) {
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        if (!WIFSTOPPED(status)) {
          break;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
          const std::string temporary = entry.path().filename().string();
          if (temporary.starts_with(".")) {
            names.push_back(temporary.substr(1, temporary.rfind('.') - 1));
          }
        }
        if (names.empty()) {
          for (const std::string& name : listings) {
            if (!std::filesystem::exists(folder / name)) {
              names.push_back(name);
              break;
            }
          }
        }
        for (const std::string& name : names) {
          if (stop % 2 != 0 || placed.contains(name)) {
            continue;
          }
          const std::string mine = moved + std::to_string(stop);
          tests::WriteFile(folder / "moving", mine);
          std::filesystem::rename(folder / "moving", folder / name);
          placed[name] = mine;
        }
        kill(pid, SIGCONT);
      }
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), placed.empty() ? 0 : 1);
      EXPECT_FALSE(placed.empty());
      for (const std::string& name : listings) {
        const std::optional<std::string> now = FileAt((batch ? "OUT/" : "") + name);
        if (placed.contains(name)) {
          EXPECT_EQ(now, placed[name]) << name << ": the program moved there is gone";
        } else {
          EXPECT_EQ(now, kListing) << name;
        }
      }
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
      }
    }
  }
}

// A new listing is an unnamed file until it is whole: a run killed before it is linked under its
// name (SIGKILL, which no handler sees) leaves nothing at all; with a named temporary file (a file
// system that makes no unnamed one), the hidden temporary file is what a SIGKILL leaves.
TEST_F(FileSafety, AKilledRunLeavesNoUnnamedListing) {
  Input("GAME.BAS", SmallProgram());
  for (const bool named : {false, true}) {
    const pid_t pid = Start(
        {"GAME.BAS"},
        [named] {
          setenv(kStopBeforeRename, "1", 1);
          if (named) {
            setenv("TOKTXT_TEST_NAMED_TEMPORARY", "1", 1);
          }
        },
        tests::HookedToolPath());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(FileAt("GAME.ASC"), std::nullopt);
    EXPECT_EQ(Temporaries().size(), named ? 1u : 0u);
    for (const std::string& temporary : Temporaries()) {
      std::filesystem::remove(dir() / temporary);
    }
  }
}

// The messages of the runs above: the refusal names the listing.
TEST_F(FileSafety, AFileThatTakesTheNameIsReported) {
  Input("GAME.BAS", SmallProgram());
  tests::WriteFile(dir() / "GAME.ASC", "old listing");
  const std::string out = (dir() / "out").string();
  const pid_t pid = Start(
      {"GAME.BAS"},
      [&out] {
        setenv(kStopBeforeRename, "1", 1);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
      },
      tests::HookedToolPath());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  tests::WriteFile(dir() / "moving", "another file");
  std::filesystem::rename(dir() / "moving", dir() / "GAME.ASC");
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(FileAt("out"), Lines({"File already exists: GAME.ASC"}));
  EXPECT_EQ(FileAt("GAME.ASC"), "another file");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A temporary file that cannot be made for a reason other than a folder that takes no new file
// (no descriptor left, no inode left) is a failure: the old listing stays byte for byte.
TEST_F(FileSafety, NoTemporaryFileIsNoReasonToWriteInPlace) {
  std::string listing;
  Input("G.BAS", LongProgram(300, 'G', listing));
  const std::string old = "old listing\r\n";
  tests::WriteFile(dir() / "G.ASC", old);
  // No descriptor left for the temporary file (the first openat of the run, the one that makes
  // it beside the output): the hooked tool with tests/fault_shim.c preloaded, which a sanitizer
  // build runs as well, where a limit of open files would starve the sanitizers themselves.
  const int status =
      Shell("LD_PRELOAD='" + std::string(TOKTXT_FAULT_SHIM_PATH) +
            "' TOKTXT_FAULT=openat:1:EMFILE ASAN_OPTIONS=verify_asan_link_order=0 '" +
            tests::HookedToolPath() + "' G.BAS > out");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(FileAt("out"), FailureReport("Too many files", Step::kOpenOutput));
  EXPECT_EQ(FileAt("G.ASC"), old);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});

  // A file system out of inodes.
  std::filesystem::create_directory(dir() / "fs");
  const std::string script =
      "mount -t tmpfs -o nr_inodes=16 toktxt-test fs || exit 77; cp G.BAS G.ASC fs/ && "
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do touch fs/f$i 2>/dev/null; done; "
      "$T fs/G.BAS > out-inodes; echo $? > status-inodes; cp fs/G.ASC after-inodes";
  const int shell = Shell(
      "if unshare -rm true 2> /dev/null; then U='unshare -rm'; elif unshare -m true 2> /dev/null; "
      "then U='unshare -m'; else exit 77; fi; export T; $U sh -c '" +
      script + "' 2> /dev/null");
  if (shell == 77) {
    GTEST_SKIP() << "no tmpfs could be mounted in a mount namespace (unshare -rm or -m)";
  }
  EXPECT_EQ(FileAt("status-inodes"), "1\n");
  EXPECT_EQ(FileAt("out-inodes"), FailureReport("Too many files", Step::kOpenOutput));
  EXPECT_EQ(FileAt("after-inodes"), old);
}

TEST_F(FileSafety, ASignalBeforeTheRenameLeavesTheOldListing) {
  std::string listing;
  Input("GAME.BAS", LongProgram(500, 'G', listing));
  const struct {
    int signal_number;
    bool ignored;  // ignored by the caller, as under nohup: the run goes on
  } cases[] = {
      {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true},
  };
  for (const auto& c : cases) {
    const std::string old = "old listing " + std::to_string(c.signal_number);
    tests::WriteFile(dir() / "GAME.ASC", old);
    const pid_t pid = Start(
        {"GAME.BAS"},
        [&c] {
          setenv(kStopBeforeRename, "1", 1);
          const rlimit no_core = {0, 0};
          setrlimit(RLIMIT_CORE, &no_core);
          if (c.ignored) {
            signal(c.signal_number, SIG_IGN);
          }
        },
        tests::HookedToolPath());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not stop before the rename";
    // Stopped with the whole listing in its temporary file.
    const std::vector<std::string> temporaries = Temporaries();
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_TRUE(temporaries[0].starts_with(".GAME.ASC.")) << temporaries[0];
    EXPECT_EQ(FileAt(temporaries[0]), listing);
    EXPECT_EQ(FileAt("GAME.ASC"), old);

    kill(pid, c.signal_number);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(FileAt("GAME.ASC"), listing);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
          << "signal " << c.signal_number << ", status " << status;
      EXPECT_EQ(FileAt("GAME.ASC"), old);
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << "signal " << c.signal_number;
  }
}

// The released tool has no such hook: configuration is the command line alone.
TEST_F(FileSafety, TheReleasedToolReadsNoEnvironmentVariable) {
  std::string listing;
  Input("GAME.BAS", LongProgram(20, 'G', listing));
  const pid_t pid = Start({"GAME.BAS"}, [] { setenv(kStopBeforeRename, "1", 1); });
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  if (WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the released tool stopped before the rename";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FileAt("GAME.ASC"), listing);
}

// Runs side by side on one listing name leave one whole listing, either program's: a run whose
// checked old listing another run replaced meanwhile replaces nothing ("File already exists").
TEST_F(FileSafety, RunsSideBySideLeaveOneWholeListing) {
  std::string first;
  std::string second;
  Input("A.BAS", LongProgram(1300, 'A', first));
  Input("B.BAS", LongProgram(900, 'B', second));
  // Rounds of runs that wait for the end of a pipe, then all start at once.
  constexpr int kRounds = 5;
  constexpr int kRuns = 32;
  for (int round = 0; round < kRounds; ++round) {
    RunAllAtOnce(
        kRuns,
        [](int run) {
          return std::vector<std::string>{run % 2 == 0 ? "A.BAS" : "B.BAS", "OUT.ASC"};
        },
        round, true);
    const std::optional<std::string> listing = FileAt("OUT.ASC");
    ASSERT_TRUE(listing.has_value());
    EXPECT_TRUE(*listing == first || *listing == second)
        << "round " << round << ": a listing of " << listing->size()
        << " bytes, neither A's nor B's";
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.BAS", "B.BAS", "OUT.ASC"}));
  }
}

// Batch runs of one folder side by side: each run refuses only the listings that it wrote itself,
// whatever files the other runs put under those names meanwhile.
TEST_F(FileSafety, BatchRunsSideBySideRefuseNoProgramOfTheirOwn) {
  constexpr unsigned kPrograms = 60;
  constexpr int kRounds = 4;
  constexpr int kRuns = 3;
  std::vector<std::string> names;
  std::map<std::string, std::string> listings;  // by listing name
  for (unsigned i = 0; i < kPrograms; ++i) {
    std::string stem = "P";
    stem += std::to_string(100 + i);
    names.push_back(stem + ".BAS");
    std::string& listing = listings[stem + ".ASC"];
    Input(names.back(), LongProgram(1 + i % 7, static_cast<char>('a' + i % 26), listing));
  }
  for (int round = 0; round < kRounds; ++round) {
    RunAllAtOnce(
        kRuns, [&names](int) { return names; }, round);
    for (const auto& [name, listing] : listings) {
      EXPECT_EQ(FileAt(name), listing) << "round " << round;
    }
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

TEST_F(FileSafety, AReaderThatGoesAwayEndsTheRunBySigpipe) {
  Input("A.BAS", SmallProgram());
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  const int write_end = pipe_ends[1];
  const pid_t pid = Start({"A.BAS", "-"}, [write_end] {
    signal(SIGPIPE, SIG_DFL);
    dup2(write_end, 1);
  });
  close(write_end);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(Files(), std::vector<std::string>{"A.BAS"});
}

}  // namespace
}  // namespace toktxt
