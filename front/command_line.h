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

// Listing options are equal when every flag an option word sets and the character map are;
// tokenizing options likewise, and their flags that the listing's words set (front/run_options.h).
bool operator==(const Options& a, const Options& b);
bool operator==(const TokenizeOptions& a, const TokenizeOptions& b);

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
  bool recursive = false;      // -r, --recursive
  bool all_files = false;      // --all-files: -r takes programs of any name too
  bool quiet = false;          // -q, --quiet
  bool tokenize = false;       // /T, -t, --tokenize: text listings into programs
  bool help = false;           // --help, -h, /?
  bool option_help = false;    // --help, -h: the dash options too
  bool version = false;        // --version
  std::string unknown_option;  // the first word that is no option; empty: none

  bool operator==(const CommandLine&) const = default;
};

// Each argument is one word; empty words are left out. Up to a word "--":
// - a word that begins with "-" and is not "-" alone is a dash option, written in lower case as
//   the table of option_words.h has it; short ones are not combined; "-o", "-d" and "-j" take the
//   word after them as their value, whatever it is (without one they are unknown); the number of
//   jobs is 1 to 4096, and any other value makes the option word unknown;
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

}  // namespace toktxt

#endif  // TOKTXT_FRONT_COMMAND_LINE_H_
