// The command line: words, option words, the input and output names.
#ifndef TOKTXT_APP_COMMAND_LINE_H_
#define TOKTXT_APP_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

namespace toktxt {

struct CommandLine {
  std::string input_name;         // empty: no name given
  std::string given_output_name;  // empty: derived from the input name
  bool fix_mode = false;          // /F
  bool decipher = false;          // /P
  bool gwbasic = false;           // /L
  bool utf8 = false;              // /U or /U:nnn
  std::string code_page = "437";  // the nnn of /U:nnn
  bool help = false;              // --help or -h
  bool version = false;           // --version
};

// Each argument is one word. A word that begins with "/" and holds no second "/" is an option
// word (compared upper-cased; unknown ones are ignored); the first two other non-empty words are
// the input and output names, further ones are ignored.
CommandLine ParseCommandLine(std::span<const std::string_view> words);

// The output name when none is given: the input name up to the first dot of its last path
// component (a dot that starts the component does not count), followed by ".ASC".
std::string DeriveOutputName(std::string_view input_name);

}  // namespace toktxt

#endif  // TOKTXT_APP_COMMAND_LINE_H_
