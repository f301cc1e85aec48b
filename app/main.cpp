// toktxt: the command-line tool. Reads the command line and the program file, hands the bytes to
// the library, writes the listing and the console report, and sets the exit status.
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/failure.h"
#include "app/files.h"
#include "numtext/number_text.h"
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
};

std::optional<int> CodePageNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

// The run from the settled names to the closing report. Returns the exit status.
int ConvertProgram(const CommandLine& line, Console& console) {
  const std::string output_name =
      line.given_output_name.empty() ? DeriveOutputName(line.input_name) : line.given_output_name;
  if (output_name == "-") {
    console.UseStandardError();
  }

  Options options;
  options.fix_mode = line.fix_mode;
  options.decipher = line.decipher;
  options.gwbasic = line.gwbasic;
  std::optional<CharacterMap> character_map;
  if (line.utf8) {
    if (const std::optional<int> code_page = CodePageNumber(line.code_page)) {
      character_map = DosCharacterMap(*code_page);
    }
    if (!character_map) {
      console.Line("Unknown code page: " + line.code_page);
      return 1;
    }
    options.character_map = &*character_map;
  }

  const ProgramFile program = LoadProgramText(line.input_name);
  const Conversion conversion = Convert(program.bytes, options);
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      throw RunTimeFailure{"Illegal function call", Step::kHeaderTest};
    case Outcome::kProtected:
      console.Line("File is protected");
      console.Line("Try again with the /P switch");
      return 1;
    case Outcome::kNotTokenized:
      console.Line("no Binary GWBasic file");
      return 1;
    default:
      break;
  }

  if (output_name != "-") {
    if (const std::optional<std::string_view> refusal = OutputRefusal(output_name, program)) {
      console.Line(*refusal);
      return 1;
    }
  }
  ListingFile listing(output_name);
  if (conversion.outcome == Outcome::kRefusedToken) {
    listing.Delete();
    console.Line("Error in file");
    console.Line("Position:" + DoubleText(static_cast<double>(conversion.position)) + " ");
    return 1;
  }
  listing.Write(conversion.listing);
  listing.Close();
  if (conversion.outcome == Outcome::kEndOfInput) {
    throw RunTimeFailure{"Illegal function call", Step::kDecode};
  }

  console.Line(line.input_name + " converted into " + output_name);
  if (conversion.corrupt_seen && !line.fix_mode) {
    console.Line("");
    console.Line("ATTENTION: File is corrupt");
    console.Line("Try again with the /F switch");
  }
  if (conversion.unknown_tokens > 0) {
    console.Line("");
    console.Line(
        "ATTENTION: Unknown keyword tokens left out: " + std::to_string(conversion.unknown_tokens) +
        ", first at position: " + std::to_string(conversion.first_unknown_position));
  }
  return 0;
}

int Run(int argc, char** argv) {
  // Settled once, before anything is printed.
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : argc), argv + argc);
  const CommandLine line = ParseCommandLine(words);
  Console console;

  if (line.version && !line.help) {
    console.Line("TOKTXT " TOKTXT_VERSION);
    return 0;
  }
  if (line.help || line.input_name.empty()) {
    for (const std::string_view text : kUsage) {
      console.Line(text);
    }
    return 0;
  }
  try {
    return ConvertProgram(line, console);
  } catch (const RunTimeFailure& failure) {
    console.Raw(FailureReport(failure.text, failure.step));
    if (interactive) {
      WaitForKey(console);
    }
    return 1;
  }
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  return toktxt::Run(argc, argv);
}
