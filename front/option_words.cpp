#include "front/option_words.h"

#include <array>

#include "front/exit_status.h"

namespace toktxt {
namespace {

using enum OptionAction;

// clang-format off
constexpr std::array kOptionWords = {
    OptionWord{"/F", "-f", "--fix", "", kListing, &Options::fix_mode, nullptr,
               "Try to fix corrupted files", "Try to fix corrupted files",
               {"fix", "Repair a program damaged by a CR LF text transfer", ""}},
    OptionWord{"/P", "-p", "--protected", "", kListing, &Options::decipher, nullptr,
               "Decode a protected program", "Decode a protected program",
               {"decipher", "Decipher protected programs",
                "; text files: write the protected form"}},
    OptionWord{"/U", "-u", "--utf8", "", kCodePage, nullptr, nullptr,
               "Write the listing in UTF-8 (/u:850 for code page 850)",
               "Write the listing in UTF-8, code page 437", {}},
    OptionWord{"/U:", "", "--utf8", "nnn", kCodePageNumber, nullptr, nullptr,
               "", "The same for code page nnn", {}},
    OptionWord{"/L", "-l", "--gwbasic", "", kListing, &Options::gwbasic, nullptr,
               "List keywords and numbers as GW-BASIC itself does",
               "List as GW-BASIC itself does",
               {"gwbasic", "List keywords and numbers as GW-BASIC itself does",
                "; text files: read as GW-BASIC reads typed text"}},
    OptionWord{"/T", "-t", "--tokenize", "", kTool, nullptr, &CommandLine::tokenize,
               "Tokenize a text listing into a program", "Tokenize text listings into programs",
               {}},
    OptionWord{"", "-o", "--output", "FILE", kOutput, nullptr, nullptr,
               "", "Write the listing of the one program to FILE", {}},
    OptionWord{"", "-d", "--output-dir", "DIR", kOutputDir, nullptr, nullptr,
               "", "Write the listings into DIR, making its folders", {}},
    OptionWord{"", "-r", "--recursive", "", kTool, nullptr, &CommandLine::recursive,
               "", "A folder stands for every .BAS file below it", {}},
    OptionWord{"", "", "--all-files", "", kTool, nullptr, &CommandLine::all_files,
               "", "With -r, programs of any name too", {}},
    OptionWord{"", "-q", "--quiet", "", kTool, nullptr, &CommandLine::quiet,
               "", "No closing report for a converted program", {}},
    OptionWord{"", "-j", "--jobs", "N", kJobs, nullptr, nullptr,
               "", "Convert N programs at a time (default: one a processor)", {}},
    OptionWord{"", "", "--json", "", kJson, nullptr, nullptr,
               "", "Report every file in JSON Lines on standard output", {}},
    OptionWord{"", "", "--json", "FILE", kJsonFile, nullptr, nullptr,
               "", "The same into FILE", {}},
    OptionWord{"", "", "--lf", "", kListing, &Options::lf_line_ends, nullptr,
               "", "End listing and message lines in LF alone", {}},
    OptionWord{"/?", "", "", "", kTool, nullptr, &CommandLine::help, "", "", {}},
    OptionWord{"", "-h", "--help", "", kHelp, nullptr, nullptr, "", "This screen", {}},
    OptionWord{"", "", "--version", "", kTool, nullptr, &CommandLine::version,
               "", "The version", {}},
};
// clang-format on

constexpr std::string_view kUsageHead[] = {
    "TOKTXT " TOKTXT_VERSION " - GW-BASIC program listings",
    "Turns a GW-BASIC program saved in tokenized (binary) form",
    "into a plain-text listing, one text line per program line.",
    "Free software, provided as is, without any warranty.",
    "Run with --help for this screen, --version for the version.",
    "",
    "   Usage: TOKTXT basfile [outfile] [options]",
    "Examples: TOKTXT test.bas, TOKTXT test.bas fixed.bas",
};

// What --help prints after the lines of the option words, before the exit statuses.
constexpr std::string_view kHelpTail[] = {
    "  -                          As basfile: standard input; as outfile: standard output",
    "",
};

std::string LowerCase(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

// Pads `text` with blanks to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

// The slash form as the screens write it: "/f", "/u:nnn".
std::string SlashText(const OptionWord& word) {
  return LowerCase(word.slash) + (word.action == kCodePageNumber ? std::string(word.value) : "");
}

// "  -o FILE, --output=FILE     Write the listing ..." and "(/f)" after the text of a word with
// a slash form.
std::string HelpLine(const OptionWord& word) {
  std::string forms = "  ";
  if (!word.dash.empty()) {
    forms += word.dash;
    if (!word.value.empty()) {
      forms += ' ';
      forms += word.value;
    }
    if (!word.long_dash.empty()) {
      forms += ", ";
    }
  } else {
    forms += "    ";
  }
  if (!word.long_dash.empty()) {
    forms += word.long_dash;
    if (!word.value.empty()) {
      forms += '=';
      forms += word.value;
    }
  }
  std::string line = Padded(forms, 29) + std::string(word.help);
  if (!word.slash.empty()) {
    line += " (";
    line += SlashText(word);
    line += ')';
  }
  return line;
}

}  // namespace

std::span<const OptionWord> OptionWords() {
  return kOptionWords;
}

std::vector<const OptionWord*> PageSwitches() {
  std::vector<const OptionWord*> switches;
  for (const OptionWord& word : kOptionWords) {
    if (!word.page.name.empty()) {
      switches.push_back(&word);
    }
  }
  return switches;
}

void ApplyPageSwitches(int flags, Options& options, TokenizeOptions& tokenizing) {
  const std::vector<const OptionWord*> switches = PageSwitches();
  for (std::size_t i = 0; i < switches.size(); ++i) {
    if ((flags & (1 << i)) == 0) {
      continue;
    }
    if (switches[i]->listing != nullptr) {
      options.*switches[i]->listing = true;
    }
    if (switches[i]->tokenizing != nullptr) {
      tokenizing.*switches[i]->tokenizing = true;
    }
  }
}

std::string PageLabel(const OptionWord& word) {
  std::string label(word.page.label);
  if (!word.slash.empty()) {
    label += " (";
    label += word.slash;
    label += ')';
  }
  return label;
}

std::string VersionLine() {
  return "TOKTXT " TOKTXT_VERSION;
}

std::vector<std::string> UsageScreen(bool option_help) {
  std::vector<std::string> lines(std::begin(kUsageHead), std::end(kUsageHead));
  std::string_view lead = " Options: ";
  for (const OptionWord& word : kOptionWords) {
    if (!word.usage.empty()) {
      lines.push_back(std::string(lead) + Padded(SlashText(word), 5) + std::string(word.usage));
      lead = "          ";
    }
  }
  if (option_help) {
    lines.emplace_back("");
    for (const OptionWord& word : kOptionWords) {
      if (!word.help.empty()) {
        lines.push_back(HelpLine(word));
      }
    }
    lines.insert(lines.end(), std::begin(kHelpTail), std::end(kHelpTail));
    const std::vector<std::string> statuses = ExitStatusLines();
    lines.insert(lines.end(), statuses.begin(), statuses.end());
  }
  return lines;
}

}  // namespace toktxt
