// toktxt: the command-line tool. Reads the command line and the program file, hands the bytes to
// the library, writes the listing and the console report, and sets the exit status.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/listing_file.h"
#include "app/tokenize_run.h"
#include "app/tree_walk.h"
#include "app/written_listings.h"
#include "front/command_line.h"
#include "front/exit_status.h"
#include "front/failure.h"
#include "front/option_words.h"
#include "front/report.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

// One program of a run: where it is read from and where its listing goes.
struct ProgramNames {
  std::string input;            // as typed, or as found by the walk
  std::string output;           // "-": standard output
  bool standard_input = false;  // read from standard input
  bool found_by_walk = false;   // found below a folder: a text file is passed over
  bool make_folders = false;    // the output's folders are made as needed (-d)
};

// What holds for every program of a run.
struct RunSettings {
  Options options;
  bool quiet = false;  // no closing report
  // With /T: every name is a text listing, tokenized into a program.
  std::optional<TokenizeOptions> tokenize;
};

// The console lines of one program's run. In a batch run each line carries the program's name
// as typed in front, and empty lines are left out; the closing report names the program already.
// The prefix is empty in a run of one program.
class ProgramMessages {
 public:
  ProgramMessages(Console& console, std::string prefix)
      : console_(console), prefix_(std::move(prefix)) {}

  void Line(std::string_view text) {
    if (prefix_.empty()) {
      console_.Line(text);
    } else if (!text.empty()) {
      console_.Line(prefix_ + std::string(text));
    }
  }
  void ClosingReport(std::string_view text) { console_.Line(text); }
  // No message goes into the program file, whatever the console streams are.
  void AvoidFile(const ProgramFile& program) { console_.AvoidFile(program.device, program.inode); }
  void Lines(std::span<const std::string> lines) {
    for (const std::string& line : lines) {
      Line(line);
    }
  }
  // Text made of CR LF lines, such as the failure report.
  void Lines(std::string_view text) {
    constexpr std::string_view kLineEnd = "\r\n";
    for (std::size_t end; (end = text.find(kLineEnd)) != std::string_view::npos;) {
      Line(text.substr(0, end));
      text.remove_prefix(end + kLineEnd.size());
    }
  }

 private:
  Console& console_;
  std::string prefix_;
};

// The closing report and the warnings after it; with -q the warnings only.
void PrintClosingReport(std::span<const std::string> report, bool quiet,
                        ProgramMessages& messages) {
  std::span<const std::string> rest = report.subspan(1);
  if (!quiet) {
    messages.ClosingReport(report.front());
  } else if (!rest.empty()) {
    rest = rest.subspan(1);  // the empty line that parted the warnings from the report
  }
  messages.Lines(rest);
}

// The run of one program, from its settled names to the closing report.
ProgramResult ConvertProgram(const ProgramNames& names, const RunSettings& settings,
                             ProgramMessages& messages, WrittenListings& written) {
  const Options& options = settings.options;
  const ProgramFile program =
      names.standard_input ? LoadStandardInput() : LoadProgramText(names.input);
  messages.AvoidFile(program);
  const Conversion conversion = Convert(program.bytes, options);
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      throw RunTimeFailure{"Illegal function call", Step::kHeaderTest};
    case Outcome::kNotTokenized:
      if (names.found_by_walk) {
        return ProgramResult::kPassedOver;  // a text listing beside the programs of a tree
      }
      [[fallthrough]];
    case Outcome::kProtected:
      messages.Lines(HeaderRefusal(conversion.outcome));
      return ProgramResult::kNotConverted;
    default:
      break;
  }

  if (names.make_folders) {
    MakeFolders(names.output);
  }
  ListingFile listing(names.output, program);
  if (const std::optional<std::string_view> refusal = listing.refusal()) {
    messages.Line(*refusal);
    return ProgramResult::kNotConverted;
  }
  if (written.Holds(listing.place())) {
    messages.Line("Output file is the listing of another program");
    return ProgramResult::kNotConverted;
  }
  if (conversion.outcome == Outcome::kRefusedToken) {
    listing.Delete();
    messages.Lines(RefusedTokenReport(conversion, options.fix_mode));
    return ProgramResult::kNotConverted;
  }
  if (conversion.outcome == Outcome::kEndOfInput) {
    // The lines before the missing byte, where they replace no file.
    if (listing.KeepPart(conversion.listing)) {
      written.Add(listing.place());
    }
    throw RunTimeFailure{"Illegal function call", Step::kDecode};
  }
  listing.WriteWhole(conversion.listing);  // left as it is when it holds this listing already
  written.Add(listing.place());

  PrintClosingReport(ClosingReport(names.input, names.output, conversion, options.fix_mode),
                     settings.quiet, messages);
  return ProgramResult::kConverted;
}

// The run of one text listing tokenized into a program.
ProgramResult TokenizeProgram(const ProgramNames& names, const RunSettings& settings,
                              ProgramMessages& messages) {
  if (names.make_folders) {
    MakeFolders(names.output);
  }
  const TokenizeReport report =
      TokenizeFile({names.input, names.output, names.standard_input}, *settings.tokenize);
  messages.AvoidFile({{}, report.device, report.inode});
  if (!report.tokenized) {
    messages.Lines(report.lines);
    return ProgramResult::kNotConverted;
  }
  PrintClosingReport(report.lines, settings.quiet, messages);
  return ProgramResult::kConverted;
}

// ConvertProgram or TokenizeProgram, with a failure ending this program's run through the
// failure report.
ProgramResult RunProgram(const ProgramNames& names, const RunSettings& settings,
                         ProgramMessages& messages, WrittenListings& written, Console& console,
                         bool key_wait) {
  try {
    if (settings.tokenize) {
      return TokenizeProgram(names, settings, messages);
    }
    return ConvertProgram(names, settings, messages, written);
  } catch (const RunTimeFailure& failure) {
    messages.Lines(FailureReport(failure.text, failure.step));
    if (key_wait) {
      WaitForKey(console);
    }
    return ProgramResult::kNotConverted;
  }
}

// A batch run: three names or more, or two of which the second is a program file, which a
// listing must never replace (when tokenizing, any existing file, which a program never
// replaces). Every name is then a program, listed under its default name, or a text.
bool IsBatchRun(const std::vector<std::string_view>& names, bool tokenize) {
  struct stat status;
  const std::string second = names.size() == 2 ? std::string(names[1]) : std::string();
  return names.size() >= 3 || (names.size() == 2 && (tokenize ? lstat(second.c_str(), &status) == 0
                                                              : IsProgramFile(second)));
}

// Names every existing file that the command line names as a program to the console, and
// standard input when the program is read from it.
void AvoidProgramFiles(std::span<const std::string_view> names, bool standard_input,
                       Console& console) {
  struct stat status;
  if (standard_input) {
    if (fstat(STDIN_FILENO, &status) == 0) {
      console.AvoidFile(status.st_dev, status.st_ino);
    }
    return;
  }
  for (const std::string_view name : names) {
    if (stat(std::string(name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      console.AvoidFile(status.st_dev, status.st_ino);
    }
  }
}

bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The output of `input` under its default name (`extension` ".ASC" for a listing, ".BAS" for a
// tokenized program): beside it, or with -d in the output folder under `below` (its path below
// the folder named with -r, or its file name).
ProgramNames DefaultNames(const std::string& input, std::string_view below,
                          const std::optional<std::string>& output_dir,
                          std::string_view extension) {
  ProgramNames names{input, DeriveOutputName(input, extension)};
  if (output_dir) {
    names.output = *output_dir;
    if (!names.output.ends_with('/')) {
      names.output += '/';
    }
    names.output += DeriveOutputName(below, extension);
    names.make_folders = true;
  }
  return names;
}

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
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

  // Step 1: an unknown option, whatever else the line holds; then the version and the usage
  // screen. Where names are given, the check waits until the streams that hold programs are known.
  if (!line.unknown_option.empty() && (line.names.empty() || line.help || line.version)) {
    console.Line("Unknown option: " + line.unknown_option);
    return ExitStatus::kFailure;
  }
  if (line.version) {
    console.Line(VersionLine());
    return ExitStatus::kSuccess;
  }
  if (line.help || line.names.empty()) {
    for (const std::string& text : UsageScreen(line.option_help)) {
      console.Line(text);
    }
    return ExitStatus::kSuccess;
  }

  // Step 2: the programs and their listings. In a run of one program, "-" stands for standard
  // input and standard output, and the messages leave standard output to the listing. With -o
  // every name is a program; with -r the run is a batch run. With /T the names are texts, and
  // their outputs programs.
  const std::string_view extension = line.tokenize ? ".BAS" : ".ASC";
  const bool batch = line.recursive ||
                     (line.output ? line.names.size() > 1 : IsBatchRun(line.names, line.tokenize));
  ProgramNames single;
  if (!batch) {
    single.input = line.names[0];
    single.standard_input = single.input == "-";
    if (line.output || line.names.size() > 1) {
      single.output = line.output ? *line.output : std::string(line.names[1]);
    } else if (single.standard_input) {
      single.output = "-";
    } else {
      single = DefaultNames(single.input, FileName(single.input), line.output_dir, extension);
    }
    if (single.output == "-") {
      console.UseStandardError();
    }
  }

  // Every program file of the run is known before the first message, so that none is written.
  if (batch) {
    AvoidProgramFiles(line.names, false, console);
  } else {
    const std::string_view input = single.input;
    AvoidProgramFiles({&input, 1}, single.standard_input, console);
  }

  // Step 3: an unknown option, then the code page, before any program is touched.
  if (!line.unknown_option.empty()) {
    console.Line("Unknown option: " + line.unknown_option);
    return ExitStatus::kFailure;
  }
  RunSettings settings;
  settings.quiet = line.quiet;
  settings.options = line.listing;
  Options& options = settings.options;
  std::optional<CharacterMap> character_map;
  std::optional<PreparedMap> prepared_map;  // made once for every program of the run
  if (line.utf8) {
    if (line.code_page_number) {
      character_map = DosCharacterMap(*line.code_page_number);
    }
    if (!character_map) {
      console.Line("Unknown code page: " + line.code_page);
      return ExitStatus::kFailure;
    }
    options.character_map = &*character_map;
    options.prepared_map = &prepared_map.emplace(*character_map);
  }
  if (line.tokenize) {
    settings.tokenize = TokenizeOptions{options.decipher, options.gwbasic, options.character_map};
  }

  // Step 4: one output name for one program only; a folder with -r stands for many.
  if (line.output && batch &&
      (line.names.size() > 1 || (line.recursive && IsFolder(std::string(line.names[0]))))) {
    console.Line("Output name for more than one program");
    return ExitStatus::kFailure;
  }

  // Step 5: the programs, one after the other; a failure ends that program's run only. The
  // folders named with -r are walked as their programs are converted.
  WrittenListings written;
  RunStatus status;
  const auto run = [&](const ProgramNames& program, WrittenListings& listings) {
    ProgramMessages messages(console, batch ? program.input + ": " : std::string());
    status.Add(RunProgram(program, settings, messages, listings, console, interactive && !batch));
  };
  if (!batch) {
    run(single, written);
    return status.status();
  }
  WalkedFolders walked;
  for (const std::string_view word : line.names) {
    const std::string name(word);  // the names are copied one at a time, as they are converted
    if (!line.recursive || !IsFolder(name)) {
      ProgramNames program = DefaultNames(name, FileName(name), line.output_dir, extension);
      if (line.output) {
        program.output = *line.output;
        program.make_folders = false;
      }
      run(program, written);
      continue;
    }
    // In the walk of a folder named alone, programs of two folders never share a listing name
    // (each folder's listings go to a folder of their own), so the listings written are kept for
    // the folders from the named one down to the one at hand only: memory stays flat.
    const bool alone = line.names.size() == 1;
    std::vector<std::pair<std::size_t, WrittenListings>>
        by_level;  // the folder's number, its listings
    TreeWalk walk(name, walked, line.tokenize ? ".ASC" : ".BAS");
    for (FoundEntry found; walk.Next(found);) {
      if (found.error != 0) {
        ProgramMessages(console, found.path + ": ")
            .Lines(FailureReport(FailureText(found.error, FileAction::kOpening), Step::kOpenInput));
        status.Add(ProgramResult::kNotConverted);
        continue;
      }
      ProgramNames program = DefaultNames(found.path, found.relative, line.output_dir, extension);
      program.found_by_walk = true;
      by_level.resize(found.depth);
      if (by_level.back().first != found.folder) {
        by_level.back() = {found.folder, WrittenListings()};
      }
      run(program, alone ? by_level.back().second : written);
    }
  }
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
