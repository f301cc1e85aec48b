// toktxt: the command-line tool. Reads the command line and the program file, hands the bytes to
// the library, writes the listing and the console report, and sets the exit status.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/failure.h"
#include "app/files.h"
#include "app/listing_file.h"
#include "app/report.h"
#include "app/tokenize_run.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

constexpr std::string_view kUsage[] = {
    "TOKTXT " TOKTXT_VERSION " - GW-BASIC program listings",
    "Turns a GW-BASIC program saved in tokenized (binary) form",
    "into a plain-text listing, one text line per program line.",
    "Free software, provided as is, without any warranty.",
    "Run with --help for this screen, --version for the version.",
    "",
    "   Usage: TOKTXT basfile [outfile] [options]",
    "Examples: TOKTXT test.bas, TOKTXT test.bas fixed.bas",
    " Options: /f   Try to fix corrupted files",
    "          /p   Decode a protected program",
    "          /u   Write the listing in UTF-8 (/u:850 for code page 850)",
    "          /l   List keywords and numbers as GW-BASIC itself does",
    "          /t   Tokenize a text listing into a program",
};

// One program of a run: where it is read from and where its listing goes.
struct ProgramNames {
  std::string input;            // as typed
  std::string output;           // "-": standard output
  bool standard_input = false;  // read from standard input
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

// The listings a run has written, by file identity: no program's listing replaces another's.
class WrittenListings {
 public:
  bool Holds(const std::string& name) const {
    struct stat status;
    return stat(name.c_str(), &status) == 0 && files_.contains({status.st_dev, status.st_ino});
  }
  void Add(const std::string& name) {
    struct stat status;
    if (stat(name.c_str(), &status) == 0) {
      files_.insert({status.st_dev, status.st_ino});
    }
  }

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

// The run of one program, from its settled names to the closing report. Returns the exit status.
int ConvertProgram(const ProgramNames& names, const Options& options, ProgramMessages& messages,
                   WrittenListings& written) {
  const ProgramFile program =
      names.standard_input ? LoadStandardInput() : LoadProgramText(names.input);
  messages.AvoidFile(program);
  const Conversion conversion = Convert(program.bytes, options);
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      throw RunTimeFailure{"Illegal function call", Step::kHeaderTest};
    case Outcome::kProtected:
    case Outcome::kNotTokenized:
      messages.Lines(HeaderRefusal(conversion.outcome));
      return 1;
    default:
      break;
  }

  ListingFile listing(names.output, program);
  if (const std::optional<std::string_view> refusal = listing.refusal()) {
    messages.Line(*refusal);
    return 1;
  }
  if (names.output != "-" && written.Holds(names.output)) {
    messages.Line("Output file is the listing of another program");
    return 1;
  }
  if (conversion.outcome == Outcome::kRefusedToken) {
    listing.Delete();
    messages.Lines(RefusedTokenReport(conversion, options.fix_mode));
    return 1;
  }
  listing.Write(conversion.listing);
  listing.Close();
  if (names.output != "-") {
    written.Add(names.output);
  }
  if (conversion.outcome == Outcome::kEndOfInput) {
    throw RunTimeFailure{"Illegal function call", Step::kDecode};
  }

  const std::vector<std::string> report =
      ClosingReport(names.input, names.output, conversion, options.fix_mode);
  messages.ClosingReport(report.front());
  messages.Lines(std::span(report).subspan(1));
  return 0;
}

// The run of one text listing tokenized into a program. Returns the exit status.
int TokenizeProgram(const ProgramNames& names, const TokenizeOptions& options,
                    ProgramMessages& messages) {
  const TokenizeReport report =
      TokenizeFile({names.input, names.output, names.standard_input}, options);
  messages.AvoidFile({{}, report.device, report.inode});
  if (report.tokenized) {
    messages.ClosingReport(report.lines.front());
    return 0;
  }
  messages.Lines(report.lines);
  return 1;
}

// ConvertProgram or TokenizeProgram, with a failure ending this program's run through the
// failure report.
int RunProgram(const ProgramNames& names, const Options& options,
               const std::optional<TokenizeOptions>& tokenize, ProgramMessages& messages,
               WrittenListings& written, Console& console, bool key_wait) {
  try {
    if (tokenize) {
      return TokenizeProgram(names, *tokenize, messages);
    }
    return ConvertProgram(names, options, messages, written);
  } catch (const RunTimeFailure& failure) {
    messages.Lines(FailureReport(failure.text, failure.step));
    if (key_wait) {
      WaitForKey(console);
    }
    return 1;
  }
}

// A batch run: three names or more, or two of which the second is a program file, which a
// listing must never replace (when tokenizing, any existing file, which a program never
// replaces). Every name is then a program, listed under its default name, or a text.
bool IsBatchRun(const std::vector<std::string>& names, bool tokenize) {
  struct stat status;
  return names.size() >= 3 ||
         (names.size() == 2 &&
          (tokenize ? lstat(names[1].c_str(), &status) == 0 : IsProgramFile(names[1])));
}

int Run(int argc, char** argv) {
  // Settled once, before anything is printed.
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : argc), argv + argc);
  const CommandLine line = ParseCommandLine(words);
  Console console;

  // Step 1: the version, then the usage screen.
  if (line.version) {
    console.Line("TOKTXT " TOKTXT_VERSION);
    return 0;
  }
  if (line.help || line.names.empty()) {
    for (const std::string_view text : kUsage) {
      console.Line(text);
    }
    return 0;
  }

  // Step 2: the programs and their listings. In a run of one program, "-" stands for standard
  // input and standard output, and the messages leave standard output to the listing.
  std::vector<ProgramNames> programs;
  const bool batch = IsBatchRun(line.names, line.tokenize);
  const std::string_view extension = line.tokenize ? ".BAS" : ".ASC";
  if (batch) {
    for (const std::string& name : line.names) {
      programs.push_back({name, DeriveOutputName(name, extension), false});
    }
  } else {
    ProgramNames& program = programs.emplace_back();
    program.input = line.names[0];
    program.standard_input = program.input == "-";
    program.output = line.names.size() > 1    ? line.names[1]
                     : program.standard_input ? "-"
                                              : DeriveOutputName(program.input, extension);
    if (program.output == "-") {
      console.UseStandardError();
    }
  }

  // Step 3: an unknown option, then the code page, before any program is touched.
  if (!line.unknown_option.empty()) {
    console.Line("Unknown option: " + line.unknown_option);
    return 1;
  }
  Options options;
  options.fix_mode = line.fix_mode;
  options.decipher = line.decipher;
  options.gwbasic = line.gwbasic;
  std::optional<CharacterMap> character_map;
  if (line.utf8) {
    if (line.code_page_number) {
      character_map = DosCharacterMap(*line.code_page_number);
    }
    if (!character_map) {
      console.Line("Unknown code page: " + line.code_page);
      return 1;
    }
    options.character_map = &*character_map;
  }
  std::optional<TokenizeOptions> tokenize;
  if (line.tokenize) {
    tokenize = TokenizeOptions{line.decipher, line.gwbasic, options.character_map};
  }

  // Step 4: the programs, one after the other; a failure ends that program's run only.
  WrittenListings written;
  int status = 0;
  for (const ProgramNames& program : programs) {
    ProgramMessages messages(console, batch ? program.input + ": " : std::string());
    if (RunProgram(program, options, tokenize, messages, written, console, interactive && !batch) !=
        0) {
      status = 1;
    }
  }
  return status;
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  return toktxt::Run(argc, argv);
}
