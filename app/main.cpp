// toktxt: the command-line tool. Reads the command line, plans the run (front/run_plan.h), and
// hands each input to its run (app/program_run.h), which reports on the console; sets the exit
// status.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/input_queue.h"
#include "app/program_run.h"
#include "app/run_log.h"
#include "app/tree_walk.h"
#include "app/written_listings.h"
#include "front/command_line.h"
#include "front/exit_status.h"
#include "front/failure.h"
#include "front/outcome.h"
#include "front/report.h"
#include "front/run_options.h"
#include "front/run_plan.h"
#include "toktxt/character_map.h"

namespace toktxt {
namespace {

bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

const PathFacts& FileFacts() {
  static const PathFacts facts{PathExists, IsProgramFile, IsFolder};
  return facts;
}

// Names every existing file that the command line names as an input to the console, and
// standard input when the input is read from it.
void AvoidInputFiles(const RunPlan& plan, Console& console) {
  struct stat status;
  if (plan.standard_input && fstat(STDIN_FILENO, &status) == 0) {
    console.AvoidFile(status.st_dev, status.st_ino);
  }
  for (const std::string_view name : plan.input_files) {
    if (stat(std::string(name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      console.AvoidFile(status.st_dev, status.st_ino);
    }
  }
}

// The character map of /U, made once for every input of the run.
struct RunMaps {
  std::optional<CharacterMap> map;
  std::optional<PreparedMap> prepared;
};

RunSettings SettingsOf(const CommandLine& line, bool batch, bool interactive, RunMaps& maps) {
  if (line.utf8) {
    maps.map = DosCharacterMap(*line.code_page_number);  // known: the plan checked it
    maps.prepared.emplace(*maps.map);
  }
  const RunOptions options =
      OptionsOf(line.listing, line.tokenizing, maps.map ? &*maps.map : nullptr,
                maps.prepared ? &*maps.prepared : nullptr);
  RunSettings settings;
  settings.options = options.listing;
  if (line.tokenize) {
    settings.tokenize = options.tokenize;
  }
  settings.quiet = line.quiet;
  settings.code_page = line.code_page;
  settings.batch = batch;
  settings.key_wait = interactive && !batch;
  return settings;
}

// The walk of the folder `name` (-r): its inputs queued as they are found. In the walk of a folder
// named alone, inputs of two folders never share an output name (each folder's outputs go to a
// folder of their own), so the outputs written are kept for the folders from the named one down
// to the one at hand only (and for the inputs of a folder left that still wait for their turn):
// memory stays flat.
void QueueFolder(const CommandLine& line, const std::string& name, WalkedFolders& walked,
                 const std::shared_ptr<WrittenListings>& written, InputQueue& queue) {
  const bool alone = line.names.size() == 1;
  // The folder's number, its outputs.
  std::vector<std::pair<std::size_t, std::shared_ptr<WrittenListings>>> by_level;
  TreeWalk walk(name, walked, WalkedEnding(line));
  for (FoundEntry found; walk.Next(found);) {
    if (found.error != 0) {
      queue.AddWalkFailure(found.path, found.error);
      continue;
    }
    by_level.resize(found.depth);
    if (by_level.back().first != found.folder || !by_level.back().second) {
      by_level.back() = {found.folder, std::make_shared<WrittenListings>()};
    }
    queue.Add(FoundProgram(line, found.path, found.relative),
              alone ? by_level.back().second : written);
  }
}

// A batch run: the inputs in the order of the command line, a folder named with -r walked as its
// inputs run; a failure ends that input's run only.
void RunBatch(const CommandLine& line, InputQueue& queue) {
  const auto written = std::make_shared<WrittenListings>();
  WalkedFolders walked;
  for (const std::string_view word : line.names) {
    const std::string name(word);  // the names are copied one at a time, as they run
    if (WalksFolder(line, name, FileFacts())) {
      QueueFolder(line, name, walked, written, queue);
    } else {
      queue.Add(BatchProgram(line, name), written);
    }
  }
  queue.Drain();
}

// The failure report of a file step that failed with `error`, on the console.
void ShowFailure(Console& console, int error, Step step) {
  ShowReport(console, "", ReportFailure({FailureText(error, FileAction::kCreating), step}), {});
}

// Whether the open `fd` is a regular file that the command line names as an input (or standard
// input, when that is the input).
bool IsInputFile(int fd, const RunPlan& plan) {
  struct stat output;
  struct stat input;
  if (fstat(fd, &output) != 0 || !S_ISREG(output.st_mode)) {
    return false;
  }
  const auto same = [&] { return input.st_dev == output.st_dev && input.st_ino == output.st_ino; };
  if (plan.standard_input && fstat(STDIN_FILENO, &input) == 0 && same()) {
    return true;
  }
  return std::any_of(plan.input_files.begin(), plan.input_files.end(), [&](std::string_view name) {
    return stat(std::string(name).c_str(), &input) == 0 && same();
  });
}

// The descriptor of the JSON report: standard output (--json), or the file of --json=FILE,
// opened and emptied. Never a program, nor an input of the run, which it would destroy. Returns
// -1, with the refusal or failure on the console, when it may not be written.
int OpenJsonReport(const CommandLine& line, const RunPlan& plan, Console& console) {
  const bool standard_output = JsonOnStandardOutput(line);
  const int fd = standard_output
                     ? STDOUT_FILENO
                     : open(line.json->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    ShowFailure(console, errno, Step::kOpenOutput);
    return -1;
  }
  std::optional<std::string_view> refusal;
  if (HoldsProgram(fd)) {
    refusal = kOutputIsProgram;
  } else if (IsInputFile(fd, plan)) {
    refusal = kOutputIsInput;
  }
  struct stat status;
  if (!refusal && !standard_output && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      ftruncate(fd, 0) != 0) {
    ShowFailure(console, errno, Step::kWriteOutput);
    close(fd);
    return -1;
  }
  if (refusal) {
    if (!standard_output) {
      close(fd);
    }
    console.Line(*refusal);
    return -1;
  }
  return fd;
}

ExitStatus Run(int argc, char** argv) {
  // Settled once, before anything is printed.
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : argc), argv + argc);
  const CommandLine line = ParseCommandLine(words, PathExists);
  Console console;
  if (line.listing.lf_line_ends) {
    console.UseLineFeed();
  }
  const RunPlan plan = PlanRun(line, FileFacts());
  if (!plan.screen.empty()) {
    for (const std::string& text : plan.screen) {
      console.Line(text);
    }
    return ExitStatus::kSuccess;
  }
  if (plan.messages_to_standard_error) {
    console.UseStandardError();
  }
  // Every input file of the run is known before the first message, so that none is written.
  AvoidInputFiles(plan, console);
  if (!plan.refusal.empty()) {
    console.Line(plan.refusal);
    return ExitStatus::kFailure;
  }
  RunMaps maps;
  RunSettings settings = SettingsOf(line, plan.batch, interactive, maps);
  int json = -1;
  if (line.json) {
    json = OpenJsonReport(line, plan, console);
    if (json < 0) {
      return ExitStatus::kFailure;
    }
    settings.json_report = true;
  }
  RunLog log(json, line.tokenize);
  if (plan.batch) {
    InputQueue queue(line.jobs.value_or(AvailableProcessors()), settings, console, log);
    RunBatch(line, queue);
  } else {
    WrittenListings written;
    PreparedInput input = PrepareInput(plan.single, settings);
    log.Add(FinishInput(input, settings, written, console));
  }
  log.Close(console, plan.batch && !line.quiet);
  if (json >= 0 && json != STDOUT_FILENO) {
    close(json);
  }
  return log.status();
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) then fails the write with EFBIG, reported as "Disk full" and
  // undone as any failed write is, instead of ending the run with the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  toktxt::OpenClosedStandardStreams();
  return toktxt::StatusNumber(toktxt::Run(argc, argv));
}
