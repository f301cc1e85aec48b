// The tool's option words, in one table: their slash and dash forms, what each sets, its line on
// the usage screen and in --help, and its switch on the page in the browser. The parser
// (command_line.cpp), the usage screen and the page's binding all read this table, so a new
// listing option is one row here beside its flag in the public Options.
#ifndef TOKTXT_FRONT_OPTION_WORDS_H_
#define TOKTXT_FRONT_OPTION_WORDS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "toktxt/convert.h"

namespace toktxt {

// What an option word does.
enum class OptionAction {
  kListing,         // sets the flag `listing` of the listing's Options
  kTool,            // sets the flag `tool` of the command line
  kCodePage,        // UTF-8 listing, code page 437
  kCodePageNumber,  // UTF-8 listing, the code page written after the word ("/U:850")
  kOutput,          // the output name, the word after "-o" or the value of "--output="
  kOutputDir,       // the output folder, likewise
  kHelp,            // the usage screen and the dash options
};

struct OptionWord {
  std::string_view slash;      // upper case ("/F"); empty: no slash form
  std::string_view dash;       // the short dash form ("-f"); empty: none
  std::string_view long_dash;  // the long dash form ("--fix"); empty: none
  std::string_view value;      // the value's name in --help ("FILE"); empty: no value
  OptionAction action;
  bool Options::*listing = nullptr;   // kListing: the flag set
  bool CommandLine::*tool = nullptr;  // kTool: the flag set
  std::string_view usage;             // the text of its line on the usage screen; empty: none
  std::string_view help;              // the text of its line in --help; empty: none
  std::string_view page;              // its switch on the page (toktxt.js); empty: none
};

// Every option word, in the order of the usage screen and of --help.
std::span<const OptionWord> OptionWords();

// The switches of the page in the browser: the rows of OptionWords with a page name, in order.
// The flag bit of switch i is 1 << i.
std::vector<const OptionWord*> PageSwitches();
// Sets in `options` the flags of the page switches whose bits `flags` holds.
void ApplyPageSwitches(int flags, Options& options);

// "TOKTXT 1.0.0".
std::string VersionLine();
// The usage screen, and with `option_help` (--help) the dash options and the exit statuses after
// it; each line without its line end.
std::vector<std::string> UsageScreen(bool option_help);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_OPTION_WORDS_H_
