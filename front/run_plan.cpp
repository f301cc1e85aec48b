#include "front/run_plan.h"

#include <algorithm>

#include "front/option_words.h"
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
// listing must never replace (when tokenizing, any existing file, which a program never
// replaces). Every name is then an input, its output under its default name.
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
  return line.tokenize ? facts.exists(second) : facts.is_program(second);
}

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The output of `input` under its default name: beside it, or with -d in the output folder
// under `below` (its path below the folder named with -r, or its file name).
ProgramNames DefaultNames(const CommandLine& line, const std::string& input,
                          std::string_view below) {
  ProgramNames names{input, DeriveOutputName(input, OutputEnding(line))};
  if (line.output_dir) {
    names.output = *line.output_dir;
    if (!names.output.ends_with('/')) {
      names.output += '/';
    }
    names.output += DeriveOutputName(below, OutputEnding(line));
    names.make_folders = true;
  }
  return names;
}

// The one input of a run that is no batch run, and its output.
ProgramNames SingleProgram(const CommandLine& line) {
  const std::string input(line.names[0]);
  const bool standard_input = input == "-";
  if (line.output || line.names.size() > 1) {
    return {input, line.output ? *line.output : std::string(line.names[1]), standard_input};
  }
  if (standard_input) {
    return {input, input, true};  // standard output
  }
  return DefaultNames(line, input, FileName(input));
}

std::string UnknownOption(const CommandLine& line) {
  return "Unknown option: " + line.unknown_option;
}

// The checks before any input is touched, in their order: an unknown option, the code page, one
// output name for one program only (a folder with -r stands for many), no "-" with the JSON
// report on standard output.
std::string Refusal(const CommandLine& line, bool batch, const PathFacts& facts) {
  if (!line.unknown_option.empty()) {
    return UnknownOption(line);
  }
  if (line.utf8 && !(line.code_page_number && DosCharacterMap(*line.code_page_number))) {
    return "Unknown code page: " + line.code_page;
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
  if (!line.unknown_option.empty() && screen) {
    plan.refusal = UnknownOption(line);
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
    plan.single = SingleProgram(line);
    plan.messages_to_standard_error = plan.single.output == "-";
    plan.standard_input = plan.single.standard_input;
    if (!plan.standard_input) {
      plan.input_files = {line.names[0]};
    }
  }
  plan.messages_to_standard_error = plan.messages_to_standard_error || JsonOnStandardOutput(line);
  plan.refusal = Refusal(line, plan.batch, facts);
  return plan;
}

ProgramNames BatchProgram(const CommandLine& line, std::string_view name) {
  const std::string input(name);
  ProgramNames program = DefaultNames(line, input, FileName(input));
  if (line.output) {
    program.output = *line.output;
    program.make_folders = false;
  }
  return program;
}

bool WalksFolder(const CommandLine& line, const std::string& name, const PathFacts& facts) {
  return line.recursive && facts.is_folder(name);
}

ProgramNames FoundProgram(const CommandLine& line, const std::string& path,
                          std::string_view relative) {
  ProgramNames program = DefaultNames(line, path, relative);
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
