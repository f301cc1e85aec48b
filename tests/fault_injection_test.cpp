// Every call that a run makes to the C library's file entries, failed in turn: a listing run with
// and without an old listing, a batch with -j into a new folder, /t, a batch with --json over an
// old report, programs cut short or refused, and runs on a file system without RENAME_NOREPLACE.
// After each failed call the run has ended normally; every program is as it was; every old
// listing holds its old bytes (in its own file too: it was not rewritten in place, but where a new
// file could not be made for EACCES or EROFS) or the name holds the whole new listing; a listing
// where none was is absent, whole, or its whole lines so far; no temporary file is left; the
// report is whole or absent or the old one; and a run either did all that the run without a
// failure did (its exit status, the same files) or says what went wrong and exits 1. Then a
// program moved onto a listing's name while the listing waits for its rename.
//
// The tool runs with tests/fault_shim.c preloaded (LD_PRELOAD), set in its environment only: a
// counting run tells how many calls of each entry a run makes, then each call is failed in turn
// with the errors that matter for it. The tool is toktxt_hooked, the dynamically linked build of
// the tool (its test hooks stay off); the released tool is linked statically and takes no
// preloaded library.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "tool_runner.h"

extern char** environ;

namespace toktxt {
namespace {

using tests::AsText;
using tests::Keyword;
using tests::LineReference;
using tests::operator+;
using tests::Program;
using tests::RunResult;
using tests::Text;

using Tree = std::map<std::string, std::string>;  // path: bytes; a folder's path ends in "/"

// A run that takes longer than this is taken for one that hangs.
constexpr unsigned kRunSeconds = 20;

// A program of `lines` lines, each a PRINT of a string and a GOTO, and its listing.
std::string NumberedProgram(unsigned lines, unsigned seed, std::string* listing = nullptr) {
  Program program;
  for (unsigned i = 1; i <= lines; ++i) {
    const std::string text = "\"LINE " + std::to_string(i + seed) + "\":";
    program.Line(i * 10, Keyword("PRINT") + Text(" " + text) + Keyword("GOTO") + Text(" ") +
                             LineReference((i % lines + 1) * 10));
    if (listing != nullptr) {
      *listing += std::to_string(i * 10) + " PRINT " + text + "GOTO " +
                  std::to_string((i % lines + 1) * 10) + "\r\n";
    }
  }
  return AsText(program.Build());
}

std::string ListingOf(unsigned lines, unsigned seed) {
  std::string listing;
  NumberedProgram(lines, seed, &listing);
  return listing;
}

// One run of the tool to break: its words and the files before it.
struct Scenario {
  std::string name;
  std::vector<std::string> words;
  Tree inputs = {};         // programs and texts, never to be changed
  Tree olds = {};           // old listings, an old report, folders
  std::string report = {};  // the JSON report's path, or none
  bool parts = true;  // a listing where none was may keep its whole lines (a /t program never)
  std::string condition = {};  // a fault made in every run: the system the scenario runs on
  std::vector<std::string> settings = {};  // more of the tool's environment
};

// What one failed call is, as the shim's TOKTXT_FAULT takes it.
struct FailurePoint {
  std::string entry;
  unsigned long call = 0;
  std::string form;  // "EIO", "EMFILE from here on", "short, then ENOSPC from here on"
  std::string fault;
  bool spare_streams = false;
};

// The single-call errors that matter for each entry; every entry not named gets EIO.
std::vector<std::string> ErrorsOf(const std::string& entry) {
  static const std::map<std::string, std::vector<std::string>> errors = {
      {"open", {"EACCES", "EMFILE", "ENFILE", "EIO"}},
      {"openat", {"EACCES", "EMFILE", "ENOSPC", "EDQUOT", "EIO"}},
      {"read", {"EIO", "EINTR", "short"}},
      {"pread", {"EIO", "EINTR", "short"}},
      {"write", {"EIO", "ENOSPC", "EINTR", "short"}},
      {"pwrite", {"EIO", "ENOSPC", "EINTR", "short"}},
      {"close", {"EIO", "EINTR"}},
      {"rename", {"EIO", "ENOSPC", "EACCES"}},
      {"renameat", {"EIO", "ENOSPC", "EACCES"}},
      {"renameat2", {"EIO", "ENOSPC", "EACCES", "EINVAL"}},
      {"link", {"EIO", "ENOSPC", "EMLINK"}},
      {"linkat", {"EIO", "ENOSPC", "EMLINK"}},
      {"unlink", {"EIO", "EACCES"}},
      {"unlinkat", {"EIO", "EACCES"}},
      {"mkdir", {"EACCES", "ENOSPC", "EIO"}},
      {"mkdirat", {"EACCES", "ENOSPC", "EIO"}},
      {"stat", {"EIO", "EACCES"}},
      {"lstat", {"EIO", "EACCES"}},
      {"fstatat", {"EIO", "EACCES"}},
      {"fchmod", {"EPERM", "EIO"}},
      {"fchown", {"EPERM", "EIO"}},
      {"fcntl", {"EMFILE"}},
      {"realpath", {"EIO", "EACCES"}},
      {"fdopendir", {"ENOMEM"}},
  };
  const auto found = errors.find(entry);
  return found != errors.end() ? found->second : std::vector<std::string>{"EIO"};
}

// Every failure point of a run that made `counts` calls of each entry.
std::vector<FailurePoint> FailurePoints(const std::map<std::string, unsigned long>& counts) {
  std::vector<FailurePoint> points;
  for (const auto& [entry, count] : counts) {
    for (unsigned long call = 1; call <= count; ++call) {
      const std::string at = entry + ":" + std::to_string(call);
      for (const std::string& error : ErrorsOf(entry)) {
        points.push_back({entry, call, error, at + ":" + error});
      }
      if (entry == "open" || entry == "openat") {
        points.push_back({entry, call, "EMFILE from here on", at + "+:EMFILE"});
      }
      if (entry == "write" || entry == "pwrite") {
        // A disk that fills in the middle of a write: what fits is written, then no more.
        points.push_back({entry, call, "short, then ENOSPC from here on",
                          at + ":short," + entry + ":" + std::to_string(call + 1) + "+:ENOSPC",
                          true});
      }
    }
  }
  return points;
}

// What the shim reported of a run: the calls made, and the faults it made.
struct ShimReport {
  std::map<std::string, unsigned long> calls;
  std::vector<std::string> failed;  // "failed ENTRY CALL ERROR WHAT"
  std::set<std::pair<std::string, unsigned long>> failed_calls;
  bool console_failed = false;        // a write to standard output or error failed
  bool folder_refused = false;        // a file could not be made: EACCES or EROFS
  std::set<std::string> not_removed;  // the names that a failed unlink or unlinkat kept
};

ShimReport ReadShimReport(const std::string& text) {
  ShimReport report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, entry, error;
    unsigned long number = 0;
    words >> kind >> entry >> number;
    if (kind == "calls") {
      report.calls[entry] = number;
      continue;
    }
    report.failed.push_back(line);
    report.failed_calls.insert({entry, number});
    words >> error;
    std::string what;
    std::getline(words, what);
    if ((entry == "write" || entry == "pwrite") && (what == " fd 1" || what == " fd 2")) {
      report.console_failed = true;
    }
    if ((entry == "open" || entry == "openat") && (error == "EACCES" || error == "EROFS")) {
      report.folder_refused = true;
    }
    if ((entry == "unlink" || entry == "unlinkat") && what.size() > 3) {
      report.not_removed.insert(what.substr(2, what.size() - 3));  // between the quotes
    }
  }
  return report;
}

// The lines of `text`, CR LF or LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Shown(const std::string& bytes, std::size_t most = 160) {
  std::string shown;
  for (const char c : bytes.substr(0, most)) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      shown += hex;
    } else {
      shown += c;
    }
  }
  return "\"" + shown + (bytes.size() > most ? "...\"" : "\"") + " (" +
         std::to_string(bytes.size()) + " bytes)";
}

class FaultInjection : public tests::ToolTest {
 protected:
  struct Outcome {
    int status = -1;  // the exit status, or -1 when the tool was ended by a signal
    int signal = 0;
    std::string console;  // standard output, then standard error
    ShimReport shim;
    Tree files;
  };

  void TearDown() override {
    std::error_code ignored;
    for (const char* suffix : {".fault-out", ".fault-err", ".fault-shim"}) {
      std::filesystem::remove(dir().string() + suffix, ignored);
    }
    tests::ToolTest::TearDown();
  }

  // The folder as `scenario` starts: every file of the folder before goes.
  void Lay(const Scenario& scenario) {
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const Tree* tree : {&scenario.inputs, &scenario.olds}) {
      for (const auto& [path, bytes] : *tree) {
        if (path.back() == '/') {
          std::filesystem::create_directories(dir() / path);
          continue;
        }
        std::filesystem::create_directories((dir() / path).parent_path());
        tests::WriteFile(dir() / path, bytes);
      }
    }
  }

  Tree Contents() const {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
      const std::string path = entry.path().lexically_relative(dir()).string();
      if (entry.is_directory()) {
        tree[path + "/"] = "";
      } else {
        tree[path] = tests::ReadFile(entry.path());
      }
    }
    return tree;
  }

  // Starts the tool in the folder with the shim preloaded and `settings` ("NAME=VALUE") added to
  // the environment; the shim reports into a file beside the folder.
  pid_t Start(const std::vector<std::string>& words, const std::vector<std::string>& settings) {
    std::filesystem::remove(dir().string() + ".fault-shim");
    std::vector<std::string> environment;
    std::string sanitizer_options = "verify_asan_link_order=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string setting = *variable;
      if (setting.starts_with("ASAN_OPTIONS=")) {
        sanitizer_options = setting.substr(13) + ":" + sanitizer_options;
      } else if (!setting.starts_with("LD_PRELOAD=") && !setting.starts_with("TOKTXT_")) {
        environment.push_back(setting);
      }
    }
    // ASan wants to come first among the libraries; the shim stands in front of it instead.
    environment.push_back("ASAN_OPTIONS=" + sanitizer_options);
    environment.push_back(std::string("LD_PRELOAD=") + TOKTXT_FAULT_SHIM_PATH);
    environment.push_back("TOKTXT_FAULT_REPORT=" + dir().string() + ".fault-shim");
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& setting : environment) {
      envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    const std::string tool = tests::HookedToolPath();
    std::vector<char*> argv = Arguments(tool, words);
    const std::string out = dir().string() + ".fault-out";
    const std::string err = dir().string() + ".fault-err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out_fd < 0 || err_fd < 0 || chdir(dir().c_str()) != 0) {
        _exit(127);
      }
      dup2(in, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      close(in);
      close(out_fd);
      close(err_fd);
      alarm(kRunSeconds);  // a run that hangs is ended by SIGALRM
      execve(tool.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  Outcome Finish(pid_t pid) {
    Outcome outcome;
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid) {
      if (WIFEXITED(wait_status)) {
        outcome.status = WEXITSTATUS(wait_status);
      } else if (WIFSIGNALED(wait_status)) {
        outcome.signal = WTERMSIG(wait_status);
      }
    }
    outcome.console = tests::ReadFile(dir().string() + ".fault-out") +
                      tests::ReadFile(dir().string() + ".fault-err");
    outcome.shim = ReadShimReport(tests::ReadFile(dir().string() + ".fault-shim"));
    outcome.files = Contents();
    return outcome;
  }

  Outcome RunWith(const Scenario& scenario, const std::string& fault, bool spare_streams) {
    Lay(scenario);
    std::vector<std::string> settings = scenario.settings;
    std::string faults = scenario.condition;
    if (!fault.empty()) {
      faults += (faults.empty() ? "" : ",") + fault;
    }
    if (!faults.empty()) {
      settings.push_back("TOKTXT_FAULT=" + faults);
    }
    if (spare_streams) {
      settings.push_back("TOKTXT_FAULT_SPARE_STREAMS=1");
    }
    // The old listings as files, to tell whether one was rewritten in place.
    std::map<std::string, int> held;
    for (const auto& [path, bytes] : scenario.olds) {
      if (path.back() != '/' && path != scenario.report) {
        held[path] = open((dir() / path).c_str(), O_RDONLY | O_CLOEXEC);
      }
    }
    Outcome outcome = Finish(Start(scenario.words, settings));
    for (const auto& [path, fd] : held) {
      std::string bytes;
      char part[4096];
      for (ssize_t got;
           (got = pread(fd, part, sizeof part, static_cast<off_t>(bytes.size()))) > 0;) {
        bytes.append(part, static_cast<std::size_t>(got));
      }
      close(fd);
      held_after_[path] = bytes;
    }
    return outcome;
  }

  // What `run` broke of the promises, each a sentence; none when it kept them all.
  std::vector<std::string> Broken(const Scenario& scenario, const Outcome& clean,
                                  const Outcome& run) const {
    std::vector<std::string> broken;
    if (run.status < 0) {
      broken.push_back(run.signal == SIGALRM
                           ? "the run did not end within " + std::to_string(kRunSeconds) + " s"
                           : "the run was ended by signal " + std::to_string(run.signal) + " (" +
                                 strsignal(run.signal) + ")");
    }
    for (const auto& [path, bytes] : scenario.inputs) {
      const auto now = run.files.find(path);
      if (now == run.files.end()) {
        broken.push_back("the program " + path + " is gone");
      } else if (now->second != bytes) {
        broken.push_back("the program " + path + " was changed: now " + Shown(now->second));
      }
    }
    for (const auto& [path, bytes] : run.files) {
      if (scenario.inputs.contains(path) || scenario.olds.contains(path) ||
          clean.files.contains(path)) {
        continue;
      }
      const std::string name = std::filesystem::path(path).filename().string();
      if (name.starts_with(".") && !run.shim.not_removed.contains(name)) {
        broken.push_back("a temporary file is left: " + path + ", " + Shown(bytes));
      } else if (!name.starts_with(".")) {
        broken.push_back("a file the clean run does not make: " + path + ", " + Shown(bytes));
      }
    }
    std::set<std::string> outputs;
    for (const Tree* tree : {&scenario.olds, &clean.files}) {
      for (const auto& [path, bytes] : *tree) {
        if (path.back() != '/' && !scenario.inputs.contains(path)) {
          outputs.insert(path);
        }
      }
    }
    for (const std::string& path : outputs) {
      const auto old = scenario.olds.find(path);
      const auto whole = clean.files.find(path);
      const auto now = run.files.find(path);
      const bool had_old = old != scenario.olds.end();
      if (path == scenario.report) {
        if (now == run.files.end() || (had_old && now->second == old->second)) {
          continue;
        }
        if (const std::string why = WhyNotWhole(now->second, whole->second); !why.empty()) {
          broken.push_back("the report " + path + " is neither whole nor the old one: " + why +
                           "; it holds " + Shown(now->second, 400));
        }
        continue;
      }
      if (had_old) {
        const auto held = held_after_.find(path);
        if (held != held_after_.end() && held->second != old->second && !run.shim.folder_refused) {
          broken.push_back("the old listing " + path +
                           " was rewritten in place: its file now holds " + Shown(held->second));
        }
      }
      if (now == run.files.end()) {
        if (had_old) {
          broken.push_back("the old listing " + path + " is gone");
        }
        continue;
      }
      if ((had_old && now->second == old->second) ||
          (whole != clean.files.end() && now->second == whole->second)) {
        continue;
      }
      const bool whole_lines = scenario.parts && !had_old && whole != clean.files.end() &&
                               whole->second.starts_with(now->second) &&
                               (now->second.empty() || now->second.back() == '\n');
      if (whole_lines) {
        continue;
      }
      broken.push_back((had_old ? "the old listing " : "the output ") + path + " is neither " +
                       (had_old ? "old" : "absent") + " nor the whole new one" +
                       (scenario.parts && !had_old ? " nor its whole lines so far" : "") +
                       ": it holds " + Shown(now->second));
    }
    // Done as the clean run did it, or told.
    if (run.status == clean.status && run.files == clean.files) {
      // A run that fails in any case may fail in another way.
      if (run.status == 0 && !run.shim.console_failed && run.console != clean.console) {
        broken.push_back("the clean run's files and exit status, but another console: " +
                         Shown(run.console, 400));
      }
    } else if (run.status == 0) {
      broken.push_back(clean.status == 0 ? "exit 0, but the files are not those of the clean run"
                                         : "exit 0, where the clean run exits 1");
    } else if (run.status == 1) {
      const std::vector<std::string> clean_lines = LinesOf(clean.console);
      const std::set<std::string> known(clean_lines.begin(), clean_lines.end());
      bool told = false;
      for (const std::string& line : LinesOf(run.console)) {
        told = told || (!line.empty() && !known.contains(line));
      }
      if (!told && !run.shim.console_failed) {
        broken.push_back("exit 1 without a message of what failed");
      }
    } else if (run.status > 1) {
      broken.push_back("exit status " + std::to_string(run.status));
    }
    return broken;
  }

  // Why `report` is not a whole JSON report with as many objects as `clean`; empty when it is.
  static std::string WhyNotWhole(const std::string& report, const std::string& clean) {
    if (report.empty()) {
      return "it is empty";
    }
    if (report.back() != '\n') {
      return "its last line is cut short";
    }
    const std::vector<std::string> lines = LinesOf(report);
    for (const std::string& line : lines) {
      if (!line.starts_with("{\"type\":") || !line.ends_with("}")) {
        return "a line is no whole object: " + Shown(line);
      }
    }
    if (!lines.back().starts_with("{\"type\":\"summary\"")) {
      return "its last line is no summary";
    }
    if (lines.size() != LinesOf(clean).size()) {
      return std::to_string(lines.size()) + " objects where the clean run wrote " +
             std::to_string(LinesOf(clean).size());
    }
    return "";
  }

  // The clean run, the counting run, then one run for each failure point; the broken promises
  // are told in groups of one entry, form and promise, each with the calls it happened at.
  void Break(const Scenario& scenario) {
    Lay(scenario);
    const RunResult plain = Run(scenario.words);
    Outcome clean;
    clean.status = plain.status;
    clean.console = plain.out + plain.err;
    clean.files = Contents();
    ASSERT_TRUE(clean.status == 0 || clean.status == 1)
        << scenario.name << ": the clean run ended so: " << clean.status << " " << clean.console;

    const Outcome counting = RunWith(scenario, "", false);
    ASSERT_EQ(counting.status, clean.status)
        << scenario.name << ": the counting run ended so: " << counting.console;
    ASSERT_FALSE(counting.shim.calls.empty()) << scenario.name << ": the shim counted no call";
    // The shim alone changes nothing, nor does the condition, which the tool works around.
    EXPECT_TRUE(counting.files == clean.files)
        << scenario.name << ": the counting run's files differ";
    EXPECT_EQ(counting.console, clean.console) << scenario.name;
    clean.files = counting.files;
    clean.console = counting.console;

    struct Group {
      std::vector<unsigned long> calls;
      std::string example;
    };
    std::map<std::string, Group> groups;
    const std::vector<FailurePoint> points = FailurePoints(counting.shim.calls);
    std::size_t made = 0;  // the points whose call came, and failed
    for (const FailurePoint& point : points) {
      const Outcome run = RunWith(scenario, point.fault, point.spare_streams);
      made += run.shim.failed_calls.contains({point.entry, point.call}) ? 1u : 0u;
      for (const std::string& broken : Broken(scenario, clean, run)) {
        Group& group = groups[point.entry + ", " + point.form + ": " + broken];
        group.calls.push_back(point.call);
        if (group.example.empty()) {
          std::ostringstream example;
          example << "    first at TOKTXT_FAULT=" << point.fault << " (exit " << run.status
                  << ")\n";
          for (const std::string& failed : run.shim.failed) {
            example << "    shim: " << failed << "\n";
          }
          example << "    console: " << Shown(run.console, 600) << "\n";
          group.example = example.str();
        }
      }
    }
    for (const auto& [what, group] : groups) {
      std::string calls;
      for (const unsigned long call : group.calls) {
        calls += (calls.empty() ? "" : " ") + std::to_string(call);
      }
      ADD_FAILURE() << scenario.name << ": " << what << "\n    at calls: " << calls << "\n"
                    << group.example;
    }
    RecordProperty("failure_points", static_cast<int>(points.size()));
    // A call that never came (a run of -j 4 may make a call fewer) fails nothing.
    EXPECT_GE(made * 10, points.size() * 9) << scenario.name << ": most calls were never failed";
    std::string calls;
    for (const auto& [entry, count] : counting.shim.calls) {
      calls += (calls.empty() ? "" : ", ") + entry + " " + std::to_string(count);
    }
    std::printf("%s: %zu failure points tried (%zu calls failed), %zu broke a promise; calls: %s\n",
                scenario.name.c_str(), points.size(), made, groups.size(), calls.c_str());
  }

  std::map<std::string, std::string> held_after_;  // the old listings' files after a run
};

std::string Game() {
  return NumberedProgram(30, 0);
}
std::string GameListing() {
  return ListingOf(30, 0);
}

// The shim itself: it passes every call on as it is, fails the call it is told to with the
// error it is told, cuts a read short, and refuses a rule it cannot read.
TEST_F(FaultInjection, TheShimFailsWhatItIsTold) {
  const struct {
    std::string fault;
    int status;
    std::string console;
    std::string failed;  // the first line of the shim's faults, or none
  } cases[] = {
      {"", 0, "GAME.BAS converted into GAME.ASC\r\n", ""},
      {"read:1:EIO", 1, FailureReport("Device I/O error", Step::kReadInput),
       "failed read 1 EIO fd "},
      {"read:1:EACCES", 1, FailureReport("Path/File access error", Step::kReadInput),
       "failed read 1 EACCES fd "},
      {"read:1:short", 0, "GAME.BAS converted into GAME.ASC\r\n", "failed read 1 short fd "},
      {"open:1+:EMFILE", 1, FailureReport("Too many files", Step::kOpenInput),
       "failed open 1 EMFILE \"GAME.BAS\""},
      {"nothing:1:EIO", 126, "fault_shim: TOKTXT_FAULT: cannot read \"nothing:1:EIO\"\n", ""},
      {"read:0:EIO", 126, "fault_shim: TOKTXT_FAULT: cannot read \"read:0:EIO\"\n", ""},
  };
  const Scenario scenario{.name = "shim", .words = {"GAME.BAS"}, .inputs = {{"GAME.BAS", Game()}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("TOKTXT_FAULT=" + c.fault);
    const Outcome run = RunWith(scenario, c.fault, false);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.files.at("GAME.BAS"), Game());
    if (c.status == 0) {
      EXPECT_EQ(run.files.at("GAME.ASC"), GameListing());
      EXPECT_GE(run.shim.calls.at("read"), 1u);
    }
    if (c.failed.empty()) {
      EXPECT_TRUE(run.shim.failed.empty()) << run.shim.failed.front();
    } else {
      ASSERT_FALSE(run.shim.failed.empty());
      EXPECT_TRUE(run.shim.failed.front().starts_with(c.failed)) << run.shim.failed.front();
    }
  }
}

TEST_F(FaultInjection, OneProgram) {
  Break({.name = "one program, no old listing",
         .words = {"GAME.BAS"},
         .inputs = {{"GAME.BAS", Game()}}});
}

TEST_F(FaultInjection, OneProgramOverAnOldListing) {
  Break({.name = "one program over an old listing",
         .words = {"GAME.BAS"},
         .inputs = {{"GAME.BAS", Game()}},
         .olds = {{"GAME.ASC", "10 PRINT \"OLD\"\r\n20 END\r\n"}}});
}

// -j 4 over a folder into a folder that has some listings (one the new listing already) and
// lacks the folder of the programs below (made by mkdir).
TEST_F(FaultInjection, BatchWithJobs) {
  Tree inputs;
  Tree olds = {{"OUT/", ""}};
  for (unsigned i = 0; i < 6; ++i) {
    const std::string name = "P" + std::to_string(i);
    const std::string at = i < 3 ? "" : "SUB/";
    inputs["SRC/" + at + name + ".BAS"] = NumberedProgram(8 + i * 3, i);
    if (i == 0 || i == 3) {
      olds["OUT/" + at + name + ".ASC"] = "old " + name + "\r\n";
    }
  }
  olds["OUT/P1.ASC"] = ListingOf(11, 1);  // holds the new bytes already
  olds.erase("OUT/SUB/P3.ASC");           // OUT/SUB is made by the run
  Break({.name = "batch -j 4 -r -d OUT",
         .words = {"-j", "4", "-r", "-d", "OUT", "SRC"},
         .inputs = inputs,
         .olds = olds});
}

TEST_F(FaultInjection, TokenizeIntoANewProgram) {
  Break({.name = "/t into a new program",
         .words = {"/t", "GAME.ASC"},
         .inputs = {{"GAME.ASC", GameListing()}},
         .parts = false});
}

TEST_F(FaultInjection, BatchWithAReportOverAnOldReport) {
  Break({.name = "batch --json over an old report",
         .words = {"-j", "1", "--json=REPORT.JSON", "A.BAS", "B.BAS", "C.BAS"},
         .inputs = {{"A.BAS", NumberedProgram(5, 10)},
                    {"B.BAS", NumberedProgram(7, 20)},
                    {"C.BAS", NumberedProgram(9, 30)}},
         .olds = {{"A.ASC", "an old listing\r\n"},
                  {"REPORT.JSON", "{\"type\":\"summary\",\"old\":true}\n"}},
         .report = "REPORT.JSON"});
}

// A program that ends before its end mark, where no listing was (its whole lines are kept), and
// one with a byte that cannot stand in a program, over an old listing (which stays): the run
// fails in the clean run too.
TEST_F(FaultInjection, ProgramsCutShortOrRefused) {
  Program cut;
  for (unsigned i = 1; i <= 12; ++i) {
    cut.Line(i * 10, Keyword("PRINT") + Text(" \"PART " + std::to_string(i) + "\""));
  }
  Break(
      {.name = "programs cut short or refused",
       .words = {"-j", "1", "CUT.BAS", "BAD.BAS", "GOOD.BAS"},
       .inputs = {{"CUT.BAS", AsText(cut.WithoutEndMark())},
                  {"BAD.BAS",
                   AsText(Program().Line(10, Keyword("END")).Line(20, tests::Raw({0x1B})).Build())},
                  {"GOOD.BAS", NumberedProgram(6, 40)}},
       .olds = {{"BAD.ASC", "an old listing\r\n"}}});
}

// A file system that cannot rename without replacing, nor exchange (renameat2 refuses its flags):
// a new file takes its name through a second link, and an old listing is checked just before a
// plain rename replaces it.
TEST_F(FaultInjection, WithoutRenameNoReplace) {
  Break({.name = "over an old listing, no RENAME_EXCHANGE",
         .words = {"GAME.BAS"},
         .inputs = {{"GAME.BAS", Game()}},
         .olds = {{"GAME.ASC", "10 PRINT \"OLD\"\r\n20 END\r\n"}},
         .condition = "renameat2:1+:EINVAL"});
  Break({.name = "one program, no RENAME_NOREPLACE",
         .words = {"GAME.BAS"},
         .inputs = {{"GAME.BAS", Game()}},
         .condition = "renameat2:1+:EINVAL"});
  Break({.name = "/t, no RENAME_NOREPLACE",
         .words = {"/t", "GAME.ASC"},
         .inputs = {{"GAME.ASC", GameListing()}},
         .parts = false,
         .condition = "renameat2:1+:EINVAL"});
}

// A file system that makes no unnamed file (or no /proc to link one by): the new files go
// through named temporary files, as the hooked tool's TOKTXT_TEST_NAMED_TEMPORARY makes them.
TEST_F(FaultInjection, WithNamedTemporaryFiles) {
  const std::vector<std::string> named = {"TOKTXT_TEST_NAMED_TEMPORARY=1"};
  Break({.name = "one program, named temporary file",
         .words = {"GAME.BAS"},
         .inputs = {{"GAME.BAS", Game()}},
         .settings = named});
  Break({.name = "/t, named temporary file",
         .words = {"/t", "GAME.ASC"},
         .inputs = {{"GAME.ASC", GameListing()}},
         .parts = false,
         .settings = named});
}

// A program moved onto a listing's name while that listing waits for its rename (every rename
// of the run delayed, -j 8): the program stays, and the run says so. Onto a name that was free,
// and onto the name of an old listing, which the program then is no longer.
TEST_F(FaultInjection, AProgramMovedOntoTheNameMeanwhileIsKept) {
  const std::string moved = NumberedProgram(3, 99);
  for (const bool old_listing : {false, true}) {
    SCOPED_TRACE(old_listing ? "onto an old listing's name" : "onto a free name");
    Scenario scenario{.name = "race", .words = {"-r", "-j", "8", "-d", "OUT", "SRC"}};
    for (unsigned i = 0; i < 16; ++i) {
      scenario.inputs["SRC/P" + std::to_string(i) + ".BAS"] = NumberedProgram(20 + i, i);
    }
    scenario.inputs["KEEP.BAS"] = moved;
    scenario.olds["OUT/"] = "";
    if (old_listing) {
      scenario.olds["OUT/P5.ASC"] = "old\r\n";
    }
    Lay(scenario);
    // Named temporary files, which show which listing waits.
    const pid_t pid = Start(scenario.words, {"TOKTXT_FAULT_DELAY=rename:1+:300,renameat:1+:300,"
                                             "renameat2:1+:300,linkat:1+:300",
                                             "TOKTXT_TEST_NAMED_TEMPORARY=1"});
    // The listing of P5 is on its way once its temporary file is there.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : std::filesystem::directory_iterator(dir() / "OUT")) {
        seen = seen || entry.path().filename().string().starts_with(".P5.ASC.");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(seen) << "no temporary file of OUT/P5.ASC was seen";
    ASSERT_EQ(std::rename((dir() / "KEEP.BAS").c_str(), (dir() / "OUT/P5.ASC").c_str()), 0);
    bool waiting = false;  // the listing still waits for its rename: the move came in time
    for (const auto& entry : std::filesystem::directory_iterator(dir() / "OUT")) {
      waiting = waiting || entry.path().filename().string().starts_with(".P5.ASC.");
    }
    EXPECT_TRUE(waiting) << "the listing of P5 was renamed before the program was moved";
    const Outcome run = Finish(pid);

    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_NE(run.console.find("SRC/P5.BAS: File already exists: OUT/P5.ASC\r\n"),
              std::string::npos);
    const auto kept = run.files.find("OUT/P5.ASC");
    ASSERT_NE(kept, run.files.end()) << "the program moved onto OUT/P5.ASC is gone";
    EXPECT_TRUE(kept->second == moved)
        << "the program moved onto OUT/P5.ASC was replaced: now " << Shown(kept->second);
    for (unsigned i = 0; i < 16; ++i) {
      const std::string path = "OUT/P" + std::to_string(i) + ".ASC";
      const std::string& program = scenario.inputs["SRC/P" + std::to_string(i) + ".BAS"];
      EXPECT_EQ(run.files.at("SRC/P" + std::to_string(i) + ".BAS"), program);
      if (i != 5) {
        EXPECT_EQ(run.files.contains(path) ? run.files.at(path) : "(none)", ListingOf(20 + i, i))
            << path;
      }
    }
    for (const auto& [path, bytes] : run.files) {
      EXPECT_FALSE(std::filesystem::path(path).filename().string().starts_with("."))
          << "a temporary file is left: " << path;
    }
  }
}

}  // namespace
}  // namespace toktxt
