#include "front/command_line.h"

#include "front/option_words.h"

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

// What an option word without a value of its own sets.
void Apply(CommandLine& line, const OptionWord& option) {
  switch (option.action) {
    case OptionAction::kListing:
      line.listing.*option.listing = true;
      break;
    case OptionAction::kTokenizing:
      line.tokenizing.*option.tokenizing = true;
      break;
    case OptionAction::kTool:
      line.*option.tool = true;
      break;
    case OptionAction::kCodePage:
      SetCodePage(line, "437");
      break;
    case OptionAction::kHelp:
      line.help = true;
      line.option_help = true;
      break;
    case OptionAction::kJson:
      line.json.emplace(1, '-');  // standard output
      break;
    case OptionAction::kCodePageNumber:
    case OptionAction::kOutput:
    case OptionAction::kOutputDir:
    case OptionAction::kJobs:
    case OptionAction::kJsonFile:
      break;
  }
}

bool TakesValue(const OptionWord& option) {
  return option.action == OptionAction::kOutput || option.action == OptionAction::kOutputDir ||
         option.action == OptionAction::kJobs || option.action == OptionAction::kJsonFile;
}

// The most programs a run converts at a time.
constexpr unsigned kMostJobs = 4096;

// A number of jobs: decimal digits, 1 to kMostJobs.
std::optional<unsigned> JobsNumber(std::string_view text) {
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || number > kMostJobs) {
      return std::nullopt;
    }
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (text.empty() || number == 0 || number > kMostJobs) {
    return std::nullopt;
  }
  return number;
}

// Returns false when the value is not one the option takes.
bool SetValue(CommandLine& line, const OptionWord& option, std::string_view value) {
  switch (option.action) {
    case OptionAction::kOutput:
      line.output = std::string(value);
      return true;
    case OptionAction::kOutputDir:
      line.output_dir = std::string(value);
      return true;
    case OptionAction::kJsonFile:
      line.json = std::string(value);
      return true;
    case OptionAction::kJobs:
      line.jobs = JobsNumber(value);
      return line.jobs.has_value();
    default:
      return false;
  }
}

// Returns false when the word is no slash option.
bool ApplyOption(CommandLine& line, std::string_view word) {
  const std::string upper = UpperCase(word);
  for (const OptionWord& option : OptionWords()) {
    if (option.slash.empty()) {
      continue;
    }
    if (option.action == OptionAction::kCodePageNumber) {
      if (upper.starts_with(option.slash)) {
        SetCodePage(line, word.substr(option.slash.size()));
        return true;
      }
    } else if (upper == option.slash) {
      Apply(line, option);
      return true;
    }
  }
  return false;
}

// The value of "--name=VALUE" when `word` has that form with a value that is not empty.
std::optional<std::string_view> LongValue(std::string_view word, std::string_view name) {
  if (word.size() > name.size() + 1 && word.starts_with(name) && word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  return std::nullopt;
}

// Returns the number of words after `word` that it took as its value.
std::size_t ApplyDashOption(CommandLine& line, std::string_view word,
                            std::span<const std::string_view> rest) {
  // "-o FILE": the word after, whatever it is.
  for (const OptionWord& option : OptionWords()) {
    if (TakesValue(option) && word == option.dash && !rest.empty() && !rest.front().empty()) {
      if (!SetValue(line, option, rest.front())) {
        std::string both(word);
        both.append(" ").append(rest.front());
        NoteUnknown(line, both);
      }
      return 1;
    }
  }
  for (const OptionWord& option : OptionWords()) {
    if (option.long_dash.empty() && option.dash.empty()) {
      continue;
    }
    if (TakesValue(option)) {
      if (const std::optional<std::string_view> value = LongValue(word, option.long_dash)) {
        if (!SetValue(line, option, *value)) {
          NoteUnknown(line, word);
        }
        return 0;
      }
    } else if (option.action == OptionAction::kCodePageNumber) {
      // "--utf8=" with any code page after it, none too.
      if (word.size() > option.long_dash.size() && word.starts_with(option.long_dash) &&
          word[option.long_dash.size()] == '=') {
        SetCodePage(line, word.substr(option.long_dash.size() + 1));
        return 0;
      }
    } else if (word == option.dash || word == option.long_dash) {
      Apply(line, option);
      return 0;
    }
  }
  NoteUnknown(line, word);
  return 0;
}

}  // namespace

bool operator==(const Options& a, const Options& b) {
  for (const OptionWord& option : OptionWords()) {
    if (option.listing != nullptr && a.*option.listing != b.*option.listing) {
      return false;
    }
  }
  return a.character_map == b.character_map;
}

bool operator==(const TokenizeOptions& a, const TokenizeOptions& b) {
  for (const OptionWord& option : OptionWords()) {
    if (option.tokenizing != nullptr && a.*option.tokenizing != b.*option.tokenizing) {
      return false;
    }
  }
  return a.protect == b.protect && a.gwbasic == b.gwbasic && a.character_map == b.character_map;
}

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
