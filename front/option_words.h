// The tool's option words, in one table: their slash and dash forms, what each sets, its line on
// the usage screen and in --help, and its switch on the page in the browser (its name and label:
// the page makes its checkboxes from them). The parser (command_line.cpp), the usage screen and
// the page's binding all read this table, so a new listing option is one row here beside its flag
// in the public Options.
#ifndef TOKTXT_FRONT_OPTION_WORDS_H_
#define TOKTXT_FRONT_OPTION_WORDS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {

// What an option word does.
enum class OptionAction {
  kListing,         // sets the flag `listing` of the listing's Options
  kTokenizing,      // sets the flag `tokenizing` of the tokenizer's TokenizeOptions (with /T)
  kTool,            // sets the flag `tool` of the command line
  kCodePage,        // UTF-8 listing, code page 437
  kCodePageNumber,  // UTF-8 listing, the code page written after the word ("/U:850")
  kOutput,          // the output name, the word after "-o" or the value of "--output="
  kOutputDir,       // the output folder, likewise
  kJobs,            // the number of programs converted at a time, "-j N" or "--jobs=N"
  kJson,            // the JSON report on standard output
  kJsonFile,        // the JSON report into the file named by "--json=FILE"
  kHelp,            // the usage screen and the dash options
};

// A listing option's switch on the page in the browser: the checkbox "option-" and its name.
struct PageSwitch {
  std::string_view name;        // the switch's name in toktxt.js ("fix"); empty: no switch
  std::string_view label;       // its label, before the slash form that PageLabel adds
  std::string_view tokenizing;  // what it does to text files, shown with "Tokenize" on; or empty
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
  PageSwitch page = {};               // its switch on the page; none without a name
  bool TokenizeOptions::*tokenizing = nullptr;  // kTokenizing: the flag set
};

// Every option word, in the order of the usage screen and of --help.
std::span<const OptionWord> OptionWords();

// The switches of the page in the browser: the rows of OptionWords with a page name, in order.
// The flag bit of switch i is 1 << i.
std::vector<const OptionWord*> PageSwitches();
// Sets in `options` and `tokenizing` the flags of the page switches whose bits `flags` holds.
void ApplyPageSwitches(int flags, Options& options, TokenizeOptions& tokenizing);
// The label of the word's switch on the page, with the slash form after it:
// "Repair a program damaged by a CR LF text transfer (/F)".
std::string PageLabel(const OptionWord& word);

// "TOKTXT 1.0.0".
std::string VersionLine();
// The usage screen, and with `option_help` (--help) the dash options and the exit statuses after
// it; each line without its line end.
std::vector<std::string> UsageScreen(bool option_help);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_OPTION_WORDS_H_
