// The plan of a run, made from its command line before any file is opened: which words are inputs
// and which outputs, a batch run or one program, the console's streams, and the checks that can
// end the run before it starts, in their order. It asks what it must know of the files named
// through PathFacts, so that it touches no file itself.
#ifndef TOKTXT_FRONT_RUN_PLAN_H_
#define TOKTXT_FRONT_RUN_PLAN_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "front/failure.h"
#include "front/file_report.h"

namespace toktxt {

// One input of a run: where it is read from and where its output goes.
struct InputNames {
  std::string input;            // as typed, or as found by the walk
  std::string output;           // "-": standard output
  bool standard_input = false;  // read from standard input (a copy of its descriptor)
  bool found_by_walk = false;   // found below a folder: a text file is passed over
  bool make_folders = false;    // the output's folders are made as needed (-d)
  // Found below a folder with -d: a text file is copied there as its listing.
  bool text_listing = false;
  // Found below a folder by --all-files, under a name that is no .BAS: passed over, without a
  // word, unless it is a program.
  bool programs_only = false;

  bool operator==(const InputNames&) const = default;
};

// What the plan asks of the files the command line names.
struct PathFacts {
  std::function<bool(const std::string&)> exists;      // any file, also a dangling link
  std::function<bool(const std::string&)> is_program;  // a regular file that is a BASIC program
  std::function<bool(const std::string&)> is_folder;   // a folder, or a link to one
  // A regular file whose bytes are all text by the kind test (toktxt/file_kind.h): a text
  // listing, and so no program, no empty file and no other binary.
  std::function<bool(const std::string&)> is_text;
};

struct RunPlan {
  // The version or the usage screen: shown at once, before the console's streams are settled,
  // and the run ends with success. Empty: the run goes on.
  std::vector<std::string> screen;
  // The messages go to standard error: the output of the one program, or the JSON report, goes
  // to standard output.
  bool messages_to_standard_error = false;
  // The words the command line names as inputs, whose files no message may go into; and
  // whether standard input is the input.
  std::vector<std::string_view> input_files;
  bool standard_input = false;
  // Why the run ends before any input is touched (an unknown option, an unknown code page, one
  // output name for many programs): the line shown once the streams are settled, and the run
  // fails. Empty: none. An unknown option on a line that would show a screen ends the run
  // before anything else: the plan then holds nothing but this.
  std::string refusal;
  // An empty name, of an input or an output, when nothing else refuses the run: the failure
  // report "Bad file name" at this step (the opening of an input, or of an output) ends the run
  // before any file is touched, as a name that the system refuses ends its own. None: no name
  // is empty.
  std::optional<Step> bad_name;
  bool batch = false;
  InputNames single;  // the one input of a run that is no batch run

  bool operator==(const RunPlan&) const = default;
};

// The plan of the run of `line`. In a run of one program "-" stands for standard input and
// standard output. With -o every name is a program, with -r the run is a batch run, with /T the
// names are texts and their outputs programs.
RunPlan PlanRun(const CommandLine& line, const PathFacts& facts);

// The input `name` of a batch run and its output: under its default name, or the -o name.
InputNames BatchInput(const CommandLine& line, std::string_view name);
// Whether the batch run walks the folder `name` (-r).
bool WalksFolder(const CommandLine& line, const std::string& name, const PathFacts& facts);
// The input found by the walk at `path`, `relative` its path below the folder named.
InputNames FoundInput(const CommandLine& line, const std::string& path, std::string_view relative);
// Whether the JSON report goes to standard output (--json): the messages then go to standard
// error, and no input or output may be "-".
bool JsonOnStandardOutput(const CommandLine& line);
inline constexpr std::string_view kJsonTakesStandardOutput =
    "Standard output holds the JSON report";

// The ending of the files the walk takes: ".BAS" for programs, ".ASC" for texts (/T); none (every
// file) with --all-files, when not tokenizing.
std::string_view WalkedEnding(const CommandLine& line);

// Whether `name` ends in `ending` (upper case) in any case of ASCII letters.
bool EndsInAnyCase(std::string_view name, std::string_view ending);

// What the summary line of the run counts.
SummaryWords SummaryWordsOf(const CommandLine& line);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_RUN_PLAN_H_
