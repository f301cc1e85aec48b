// toktxt: the command-line tool. Reads the command line, plans the run (front/run_plan.h), and
// hands each input to its run (app/input_run.h), which reports on the console; sets the exit
// status.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/input_queue.h"
#include "app/input_run.h"
#include "app/platform/platform.h"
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

const PathFacts& FileFacts() {
  static const PathFacts facts{PathExists, IsProgramFile, IsFolder, IsTextFile};
  return facts;
}

// Names every existing file that the command line names as an input to the console, and
// standard input when the input is read from it.
void AvoidInputFiles(const RunPlan& plan, Console& console) {
  if (plan.standard_input) {
    if (const std::optional<FileId> id = StreamId(StandardStream::kInput)) {
      console.AvoidFile(*id);
    }
  }
  for (const std::string_view name : plan.input_files) {
    if (const std::optional<FileId> id = RegularFileId(std::string(name))) {
      console.AvoidFile(*id);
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
// folder of their own), and in one folder only files whose names have one output stem may: only
// theirs are checked against and kept in a record of their folder's outputs, held for the folders
// from the named one down to the one at hand (and for the inputs of a folder left that still wait
// for their turn). Memory then grows with the depth of the tree and the size of its folders, not
// with its files. With other names beside it, every output goes into the run's record.
void QueueFolder(const CommandLine& line, const std::string& name, WalkedFolders& walked,
                 const std::shared_ptr<WrittenListings>& written, InputQueue& queue) {
  const bool alone = line.names.size() == 1;
  // The folder's number, its outputs.
  std::vector<std::pair<std::size_t, std::shared_ptr<WrittenListings>>> by_level;
  // A walk that takes every file (--all-files) reads a folder only once the inputs found before
  // it are done, as a run of one input at a time does: their listings may be in it. Any other
  // walk takes none of the names a run gives its listings, nor the folders it makes them in (a
  // folder made holds listings only), so that inputs of several folders are in flight at once.
  const std::string_view ending = WalkedEnding(line);
  TreeWalk walk(name, walked, ending,
                ending.empty() ? std::function<void()>([&queue] { queue.Drain(); }) : nullptr);
  for (FoundEntry found; walk.Next(found);) {
    if (found.error != 0) {
      queue.AddWalkFailure(found.path, found.error);
      continue;
    }
    std::shared_ptr<WrittenListings> record = written;
    if (alone) {
      by_level.resize(found.depth);
      if (!found.shares_stem) {
        record = nullptr;  // no other input of its folder may get its output's name
      } else {
        if (by_level.back().first != found.folder || !by_level.back().second) {
          by_level.back() = {found.folder, std::make_shared<WrittenListings>()};
        }
        record = by_level.back().second;
      }
    }
    // A folder open a level.
    queue.Add(FoundInput(line, found.path, found.relative), std::move(record), found.depth);
  }
}

// A batch run: the inputs in the order of the command line, a folder named with -r walked as its
// inputs run; a failure ends that input's run only. The folders named are known to the walks
// before the first starts, so that one reached by an earlier walk is walked there once.
void RunBatch(const CommandLine& line, InputQueue& queue) {
  const auto written = std::make_shared<WrittenListings>();
  WalkedFolders walked;
  for (const std::string_view word : line.names) {
    const std::string name(word);
    int error = 0;
    if (WalksFolder(line, name, FileFacts())) {
      if (const std::unique_ptr<OpenFolder> folder = OpenFolder::Open(name, error)) {
        walked.Name(folder->id());
      }
    }
  }
  for (const std::string_view word : line.names) {
    const std::string name(word);  // the names are copied one at a time, as they run
    if (WalksFolder(line, name, FileFacts())) {
      QueueFolder(line, name, walked, written, queue);
    } else {
      queue.Add(BatchInput(line, name), written);
    }
  }
  queue.Drain();
}

// Whether `name`, the JSON report's output ("-" for standard output), is a regular file that the
// command line names as an input (or standard input, when that is the input).
bool IsInputFile(const std::string& name, const RunPlan& plan) {
  std::optional<FileId> output;
  if (name == "-") {
    const StreamFacts facts = InspectStream(StandardStream::kOutput);
    if (facts.regular) {
      output = facts.id;
    }
  } else {
    output = RegularFileId(name);
  }
  if (!output) {
    return false;
  }
  if (plan.standard_input && StreamId(StandardStream::kInput) == output) {
    return true;
  }
  return std::any_of(plan.input_files.begin(), plan.input_files.end(), [&](std::string_view input) {
    return RegularFileId(std::string(input)) == output;
  });
}

// Opens the JSON report: standard output (--json), or the file of --json=FILE, which is written
// as a listing is (app/output_file.h) and put in place whole at the end of the run. Never a
// program, nor an input of the run, which it would destroy. Null, with the refusal or failure on
// the console, when it may not be written.
std::unique_ptr<OutputFile> OpenJsonReport(const CommandLine& line, const RunPlan& plan,
                                           Console& console) {
  const std::string name = JsonOnStandardOutput(line) ? std::string("-") : *line.json;
  if (IsInputFile(name, plan)) {
    console.Line(kOutputIsInput);
    return nullptr;
  }
  try {
    auto report = std::make_unique<OutputFile>(name, LoadedInput{}, OutputFile::Kind::kReport);
    if (const std::optional<std::string_view> refusal = report->refusal()) {
      console.Line(*refusal);
      return nullptr;
    }
    return report;
  } catch (const RunTimeFailure& failure) {
    ShowReport(console, "", ReportFailure(failure), {});
    return nullptr;
  }
}

ExitStatus Run(int argc, char** argv) {
  // Settled once, before anything is printed.
  const bool interactive = IsConsole(StandardStream::kInput) && IsConsole(StandardStream::kOutput);
  const std::vector<std::string> command_words = CommandWords(argc, argv);
  const std::vector<std::string_view> words(command_words.begin(), command_words.end());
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
  if (plan.bad_name) {
    ShowReport(console, "", ReportFailure({kBadFileNameText, *plan.bad_name}), {});
    if (interactive && !plan.batch) {
      WaitForKey(console);
    }
    return ExitStatus::kFailure;
  }
  RunMaps maps;
  RunSettings settings = SettingsOf(line, plan.batch, interactive, maps);
  std::unique_ptr<OutputFile> json;
  if (line.json) {
    json = OpenJsonReport(line, plan, console);
    if (!json) {
      return ExitStatus::kFailure;
    }
    settings.json_report = true;
    settings.report_place = json->place();
  }
  RunLog log(json.get(), line.json.value_or(""), SummaryWordsOf(line));
  if (plan.batch) {
    InputQueue queue(line.jobs, settings, console, log, json ? json->checked_file() : std::nullopt);
    RunBatch(line, queue);
  } else {
    Input input{.names = plan.single, .written = std::make_shared<WrittenListings>()};
    PrepareInput(input, settings);
    log.Add(FinishInput(input, settings, console));
  }
  log.Close(console, plan.batch && !line.quiet);
  return log.status();
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  toktxt::PrepareProcess();
  return toktxt::StatusNumber(toktxt::Run(argc, argv));
}
