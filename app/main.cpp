// toktxt: the command-line tool. Reads the command line, plans the run (front/run_plan.h), and
// hands each input to its run (app/program_run.h), which reports on the console; sets the exit
// status.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/program_run.h"
#include "app/tree_walk.h"
#include "app/written_listings.h"
#include "front/command_line.h"
#include "front/exit_status.h"
#include "front/failure.h"
#include "front/outcome.h"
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

// The walk of the folder `name` (-r): its inputs run as they are found. In the walk of a folder
// named alone, inputs of two folders never share an output name (each folder's outputs go to a
// folder of their own), so the outputs written are kept for the folders from the named one down
// to the one at hand only: memory stays flat.
void RunFolder(const CommandLine& line, const std::string& name, const RunSettings& settings,
               WalkedFolders& walked, WrittenListings& written, Console& console,
               RunStatus& status) {
  const bool alone = line.names.size() == 1;
  std::vector<std::pair<std::size_t, WrittenListings>> by_level;  // the folder's number, outputs
  TreeWalk walk(name, walked, WalkedEnding(line));
  for (FoundEntry found; walk.Next(found);) {
    if (found.error != 0) {
      ShowReport(console, found.path,
                 ReportFailure({FailureText(found.error, FileAction::kOpening), Step::kOpenInput}),
                 settings);
      status.Add(ProgramResult::kNotConverted);
      continue;
    }
    by_level.resize(found.depth);
    if (by_level.back().first != found.folder) {
      by_level.back() = {found.folder, WrittenListings()};
    }
    const ProgramNames program = FoundProgram(line, found.path, found.relative);
    status.Add(
        RunProgram(program, settings, alone ? by_level.back().second : written, console).result);
  }
}

// A batch run: the inputs one after the other; a failure ends that input's run only. The
// folders named with -r are walked as their inputs run.
ExitStatus RunBatch(const CommandLine& line, const RunSettings& settings, Console& console) {
  WrittenListings written;
  WalkedFolders walked;
  RunStatus status;
  for (const std::string_view word : line.names) {
    const std::string name(word);  // the names are copied one at a time, as they run
    if (WalksFolder(line, name, FileFacts())) {
      RunFolder(line, name, settings, walked, written, console, status);
    } else {
      status.Add(RunProgram(BatchProgram(line, name), settings, written, console).result);
    }
  }
  return status.status();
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
  const RunSettings settings = SettingsOf(line, plan.batch, interactive, maps);
  if (plan.batch) {
    return RunBatch(line, settings, console);
  }
  WrittenListings written;
  RunStatus status;
  status.Add(RunProgram(plan.single, settings, written, console).result);
  return status.status();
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
