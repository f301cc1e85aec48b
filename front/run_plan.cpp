#include "front/run_plan.h"

#include <algorithm>

#include "front/option_words.h"
#include "front/paths.h"
#include "front/report.h"
#include "toktxt/character_map.h"

namespace toktxt {
namespace {

constexpr std::string_view kListingEnding = ".ASC";
constexpr std::string_view kProgramEnding = ".BAS";

// The ending of the outputs' default names.
std::string_view OutputEnding(const CommandLine& line) {
  return line.tokenize ? kProgramEnding : kListingEnding;
}

// A batch run: three names or more, or two of which the second is a program file, which a
// listing must never replace (when tokenizing, a text file, which only a batch run reads: any
// other file named second is the output, which the program never replaces, and the run says
// so). Every name is then an input, its output under its default name.
bool IsBatchRun(const CommandLine& line, const PathFacts& facts) {
  if (line.recursive) {
    return true;
  }
  const std::vector<std::string_view>& names = line.names;
  if (line.output) {
    return names.size() > 1;
  }
  if (names.size() != 2) {
    return names.size() >= 3;
  }
  const std::string second(names[1]);
  if (IsReservedDeviceName(second, SystemPaths())) {
    return false;  // a device's name is an output, which is refused
  }
  return line.tokenize ? facts.is_text(second) : facts.is_program(second);
}

// The output of `input` under its default name: beside it, or with -d in the output folder
// under `below` (its path below the folder named with -r, or the last component of its name,
// so that the listing lands in the folder itself).
InputNames DefaultNames(const CommandLine& line, const std::string& input, std::string_view below) {
  InputNames names{input, DeriveOutputName(input, OutputEnding(line))};
  if (line.output_dir) {
    names.output =
        JoinPath(*line.output_dir, DeriveOutputName(below, OutputEnding(line)), SystemPaths());
    names.make_folders = true;
  }
  return names;
}

// The one input of a run that is no batch run, and its output.
InputNames SingleInput(const CommandLine& line) {
  const std::string input(line.names[0]);
  const bool standard_input = input == "-";
  if (line.output || line.names.size() > 1) {
    return {input, line.output ? *line.output : std::string(line.names[1]), standard_input};
  }
  if (standard_input) {
    return {input, input, true};  // standard output
  }
  return DefaultNames(line, input, LastComponent(input, SystemPaths()));
}

// The checks before any input is touched, in their order: a word in error (an unknown option, a
// value missing or bad), the code page, one output name for one program only (a folder with -r
// stands for many), no "-" with the JSON report on standard output.
std::string Refusal(const CommandLine& line, bool batch, const PathFacts& facts) {
  if (!line.word_refusal.empty()) {
    return line.word_refusal;
  }
  if (line.utf8 && !(line.code_page_number && DosCharacterMap(*line.code_page_number))) {
    return UnknownCodePageRefusal(line.code_page);
  }
  if (line.output && batch &&
      (line.names.size() > 1 || (line.recursive && facts.is_folder(std::string(line.names[0]))))) {
    return "Output name for more than one program";
  }
  if (JsonOnStandardOutput(line) &&
      (line.output == "-" ||
       std::find(line.names.begin(), line.names.end(), "-") != line.names.end())) {
    return std::string(kJsonTakesStandardOutput);
  }
  return {};
}

// The step whose file an empty name would be: the inputs first, in their order, then the
// outputs (the listing's name, the output folder, the JSON report's file). None: no name is
// empty.
std::optional<Step> EmptyName(const CommandLine& line, const RunPlan& plan) {
  const bool empty_input =
      plan.batch ? std::find(line.names.begin(), line.names.end(), "") != line.names.end()
                 : plan.single.input.empty();
  if (empty_input) {
    return Step::kOpenInput;
  }
  if ((!plan.batch && plan.single.output.empty()) || line.output == "" || line.output_dir == "" ||
      line.json == "") {
    return Step::kOpenOutput;
  }
  return std::nullopt;
}

}  // namespace

bool EndsInAnyCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) {
    return false;
  }
  const std::string_view end = name.substr(name.size() - ending.size());
  return std::equal(end.begin(), end.end(), ending.begin(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

RunPlan PlanRun(const CommandLine& line, const PathFacts& facts) {
  RunPlan plan;
  // An unknown option first, whatever else the line holds; where names are given, the check
  // waits until the streams that hold programs are known.
  const bool screen = line.names.empty() || line.help || line.version;
  if (!line.word_refusal.empty() && screen) {
    plan.refusal = line.word_refusal;
    return plan;
  }
  if (line.version) {
    plan.screen = {VersionLine()};
    return plan;
  }
  if (line.help || line.names.empty()) {
    plan.screen = UsageScreen(line.option_help);
    return plan;
  }
  plan.batch = IsBatchRun(line, facts);
  if (plan.batch) {
    plan.input_files = line.names;
  } else {
    plan.single = SingleInput(line);
    plan.messages_to_standard_error = plan.single.output == "-";
    plan.standard_input = plan.single.standard_input;
    if (!plan.standard_input) {
      plan.input_files = {line.names[0]};
    }
  }
  plan.messages_to_standard_error = plan.messages_to_standard_error || JsonOnStandardOutput(line);
  plan.refusal = Refusal(line, plan.batch, facts);
  if (plan.refusal.empty()) {
    plan.bad_name = EmptyName(line, plan);
  }
  return plan;
}

InputNames BatchInput(const CommandLine& line, std::string_view name) {
  const std::string input(name);
  InputNames program = DefaultNames(line, input, LastComponent(input, SystemPaths()));
  if (line.output) {
    program.output = *line.output;
    program.make_folders = false;
  }
  return program;
}

bool WalksFolder(const CommandLine& line, const std::string& name, const PathFacts& facts) {
  return line.recursive && facts.is_folder(name);
}

InputNames FoundInput(const CommandLine& line, const std::string& path, std::string_view relative) {
  InputNames program = DefaultNames(line, path, relative);
  program.found_by_walk = true;
  if (!line.tokenize) {
    program.programs_only = line.all_files && !EndsInAnyCase(relative, kProgramEnding);
    program.text_listing = line.output_dir.has_value() && !program.programs_only;
  }
  return program;
}

bool JsonOnStandardOutput(const CommandLine& line) {
  return line.json == "-";
}

std::string_view WalkedEnding(const CommandLine& line) {
  if (line.tokenize) {
    return kListingEnding;
  }
  return line.all_files ? std::string_view() : kProgramEnding;
}

SummaryWords SummaryWordsOf(const CommandLine& line) {
  const bool walks_programs = line.recursive && !line.tokenize;
  return {.texts = line.tokenize,
          .copies_texts = walks_programs && line.output_dir.has_value(),
          .all_files = walks_programs && line.all_files};
}

}  // namespace toktxt
