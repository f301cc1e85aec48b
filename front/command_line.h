// The command line: words, option words, the names.
#ifndef TOKTXT_FRONT_COMMAND_LINE_H_
#define TOKTXT_FRONT_COMMAND_LINE_H_

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {

struct CommandLine {
  std::vector<std::string_view> names;  // the name words, in the order given
  // The listing options (/F, /P, /L, --lf, ...: the kListing words of option_words.h); the
  // character map stays null, the code page is the words below.
  Options listing;
  // The flags of the tokenizer that words of their own set (the kTokenizing words); /P and /L,
  // which tell the tokenizer too, are listing flags (OptionsOf).
  TokenizeOptions tokenizing;
  bool utf8 = false;                          // /U, /U:nnn, -u, --utf8, --utf8=nnn
  std::string code_page = "437";              // the nnn of /U:nnn or --utf8=nnn, as typed
  std::optional<int> code_page_number = 437;  // nnn read as a number; none when it is not one
  std::optional<std::string> output;          // -o FILE, --output=FILE
  std::optional<std::string> output_dir;      // -d DIR, --output-dir=DIR
  // --json: "-", standard output; --json=FILE: the file.
  std::optional<std::string> json;
  // -j N, --jobs=N: programs converted at a time; none: one for each processor.
  std::optional<unsigned> jobs;
  bool recursive = false;    // -r, --recursive
  bool all_files = false;    // --all-files: -r takes programs of any name too
  bool quiet = false;        // -q, --quiet
  bool tokenize = false;     // /T, -t, --tokenize: text listings into programs
  bool help = false;         // --help, -h, /?
  bool option_help = false;  // --help, -h: the dash options too
  bool version = false;      // --version
  // Why the line is refused, for its first word in error: no option ("Unknown option: -x"), or
  // a known option without the value it takes ("Missing value for -o FILE") or with one it
  // does not take ("Bad value for -j: 0 (1 to 4096)", "Option takes no value: --fix=1"). Empty:
  // none.
  std::string word_refusal;

  bool operator==(const CommandLine&) const = default;
};

// The refusals of words, each text spelled here once.
inline constexpr std::string_view kUnknownOption = "Unknown option: ";
inline constexpr std::string_view kMissingValue = "Missing value for ";
inline constexpr std::string_view kBadValue = "Bad value for ";
inline constexpr std::string_view kTakesNoValue = "Option takes no value: ";

// Each argument is one word; an empty word is an empty name (which the run's plan refuses as a
// bad file name), and an empty value of -o, -d or --json= an empty file name too. Up to a word
// "--":
// - a word that begins with "-" and is not "-" alone is a dash option, written in lower case as
//   the table of option_words.h has it; short ones are not combined; "-o", "-d" and "-j" take the
//   word after them as their value, whatever it is; the number of jobs is 1 to 4096, and so is
//   that of --jobs=; the code page of /U: and --utf8= is one or more characters;
// - a word that begins with "/" and holds no second "/" is a slash option, compared upper-cased;
//   any other such word is a name when `path_exists` says so (an absolute path such as "/cdrom"),
//   else an unknown option;
// - every other word is a name.
// After "--" every word is a name. Without `path_exists`, no path exists. The names are views of
// the words, which must outlive the CommandLine: a batch run of many names copies none of them.
CommandLine ParseCommandLine(std::span<const std::string_view> words,
                             const std::function<bool(const std::string&)>& path_exists = {});

// The output name when none is given: the input name up to the first dot of its last path
// component (a dot that starts the component does not count), followed by `extension` (".ASC"
// for a listing, ".BAS" for a tokenized program).
std::string DeriveOutputName(std::string_view input_name, std::string_view extension = ".ASC");
// The part of the file name `file_name` (a last path component) that its output's default name
// keeps: up to its first dot but one that starts it. Files whose stems are equal get one output
// name in one folder.
std::string_view OutputStem(std::string_view file_name);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_COMMAND_LINE_H_
