#include "front/command_line.h"

#include <utility>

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

// A code page number is 1 to 5 decimal digits.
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

void SetCodePage(CommandLine& line, std::string_view text) {
  line.utf8 = true;
  line.code_page = text;
  line.code_page_number = CodePageNumber(text);
}

bool IsOptionWord(std::string_view word) {
  return word.starts_with('/') && word.find('/', 1) == std::string_view::npos;
}

bool IsDashWord(std::string_view word) {
  return word.starts_with('-') && word != "-";
}

void NoteUnknown(CommandLine& line, std::string_view word) {
  if (line.unknown_option.empty()) {
    line.unknown_option = word;
  }
}

// Returns false when the word is no slash option.
bool ApplyOption(CommandLine& line, std::string_view word) {
  const std::string option = UpperCase(word);
  if (option == "/F") {
    line.fix_mode = true;
  } else if (option == "/P") {
    line.decipher = true;
  } else if (option == "/L") {
    line.gwbasic = true;
  } else if (option == "/T") {
    line.tokenize = true;
  } else if (option == "/U") {
    SetCodePage(line, "437");
  } else if (option.starts_with("/U:")) {
    SetCodePage(line, word.substr(3));
  } else if (option == "/?") {
    line.help = true;
  } else {
    return false;
  }
  return true;
}

// The value of "--name=VALUE" when `word` has that form with a value that is not empty.
std::optional<std::string> LongValue(std::string_view word, std::string_view name) {
  if (word.size() > name.size() + 1 && word.starts_with(name) && word[name.size()] == '=') {
    return std::string(word.substr(name.size() + 1));
  }
  return std::nullopt;
}

// Returns the number of words after `word` that it took as its value.
std::size_t ApplyDashOption(CommandLine& line, std::string_view word,
                            std::span<const std::string_view> rest) {
  constexpr std::string_view kCodePageOption = "--utf8=";
  if ((word == "-o" || word == "-d") && !rest.empty() && !rest.front().empty()) {
    (word == "-o" ? line.output : line.output_dir) = std::string(rest.front());
    return 1;
  }
  if (std::optional<std::string> value = LongValue(word, "--output")) {
    line.output = std::move(value);
  } else if (std::optional<std::string> dir = LongValue(word, "--output-dir")) {
    line.output_dir = std::move(dir);
  } else if (word == "-r" || word == "--recursive") {
    line.recursive = true;
  } else if (word == "-q" || word == "--quiet") {
    line.quiet = true;
  } else if (word == "--lf") {
    line.lf_line_ends = true;
  } else if (word == "-f" || word == "--fix") {
    line.fix_mode = true;
  } else if (word == "-p" || word == "--protected") {
    line.decipher = true;
  } else if (word == "-u" || word == "--utf8") {
    SetCodePage(line, "437");
  } else if (word.starts_with(kCodePageOption)) {
    SetCodePage(line, word.substr(kCodePageOption.size()));
  } else if (word == "-l" || word == "--gwbasic") {
    line.gwbasic = true;
  } else if (word == "-t" || word == "--tokenize") {
    line.tokenize = true;
  } else if (word == "-h" || word == "--help") {
    line.help = true;
    line.option_help = true;
  } else if (word == "--version") {
    line.version = true;
  } else {
    NoteUnknown(line, word);
  }
  return 0;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> words,
                             const std::function<bool(const std::string&)>& path_exists) {
  CommandLine line;
  bool names_only = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.empty()) {
      continue;
    }
    if (names_only) {
      line.names.emplace_back(word);
    } else if (word == "--") {
      names_only = true;
    } else if (IsDashWord(word)) {
      i += ApplyDashOption(line, word, words.subspan(i + 1));
    } else if (IsOptionWord(word)) {
      if (!ApplyOption(line, word)) {
        if (path_exists && path_exists(std::string(word))) {
          line.names.emplace_back(word);
        } else {
          NoteUnknown(line, word);
        }
      }
    } else {
      line.names.emplace_back(word);
    }
  }
  return line;
}

std::string DeriveOutputName(std::string_view input_name, std::string_view extension) {
  const std::size_t separator = input_name.find_last_of("/\\");
  const std::size_t component = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot =
      component < input_name.size() ? input_name.find('.', component + 1) : std::string_view::npos;
  std::string output(input_name.substr(0, dot));
  output += extension;
  return output;
}

}  // namespace toktxt
