/*
 * Sorts the argument words into a CommandLine in one pass, and derives a listing name from an
 * input name. Each word is tried as a dashed option, then as a slash option, then as a name, so
 * order matters among names, while a repeated option overwrites the earlier one.
 */
#include "app/command_line.h"

#include <algorithm>

namespace toktxt {
namespace {

std::string UpperCase(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

bool IsOptionWord(std::string_view word) {
  // "/U:437" passes, while "/home/a.bas" is a name, since the search from index 1 finds its second
  // slash.
  return word.starts_with('/') && word.find('/', 1) == std::string_view::npos;
}

void ApplyOption(CommandLine& line, std::string_view word) {
  const std::string option = UpperCase(word);
  if (option == "/F") {
    line.fix_mode = true;
  } else if (option == "/P") {
    line.decipher = true;
  } else if (option == "/L") {
    line.gwbasic = true;
  } else if (option == "/U") {
    line.utf8 = true;
    // Set again here, so that "/U" after "/U:850" returns to 437.
    line.code_page = "437";
  } else if (option.starts_with("/U:")) {
    line.utf8 = true;
    // Cut from the word as typed, not the upper-cased copy; "/U:" alone leaves the page empty.
    line.code_page = word.substr(3);
  }
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> words) {
  CommandLine line;
  for (const std::string_view word : words) {
    if (word.empty()) {
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--version") {
      line.version = true;
    } else if (IsOptionWord(word)) {
      ApplyOption(line, word);
    } else if (line.input_name.empty()) {
      line.input_name = word;
    } else if (line.given_output_name.empty()) {
      line.given_output_name = word;
    }
  }
  return line;
}

std::string DeriveOutputName(std::string_view input_name) {
  const std::size_t separator = input_name.find_last_of("/\\");
  const std::size_t component = separator == std::string_view::npos ? 0 : separator + 1;
  // Starting one past the component's first character keeps a leading dot: "dir/.a.bas" has its
  // component at 4 and its dot at 6, giving "dir/.a.ASC".
  const std::size_t dot =
      component < input_name.size() ? input_name.find('.', component + 1) : std::string_view::npos;
  std::string output(input_name.substr(0, dot));
  output += ".ASC";
  return output;
}

}  // namespace toktxt
