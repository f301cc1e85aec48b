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

// Keeps the refusal of the first word in error.
void Refuse(CommandLine& line, std::string_view text, std::string_view word) {
  if (line.word_refusal.empty()) {
    line.word_refusal.append(text).append(word);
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
         option.action == OptionAction::kJobs || option.action == OptionAction::kJsonFile ||
         option.action == OptionAction::kCodePageNumber;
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

// An option word that takes a value, as typed (`form`: "-j", "--jobs", "/u:"), and what parts
// it from its value in the messages (" ", "=", nothing).
struct ValueForm {
  std::string_view form;
  std::string_view separator;
};

void RefuseMissing(CommandLine& line, const OptionWord& option, const ValueForm& typed) {
  std::string form(typed.form);
  form.append(typed.separator).append(option.value);
  Refuse(line, kMissingValue, form);
}

// Sets the value of an option that takes one. An empty name is a name (the plan refuses it); a
// number or a code page that is missing or empty refuses the word.
void SetValue(CommandLine& line, const OptionWord& option, const ValueForm& typed,
              std::string_view value) {
  switch (option.action) {
    case OptionAction::kOutput:
      line.output = std::string(value);
      return;
    case OptionAction::kOutputDir:
      line.output_dir = std::string(value);
      return;
    case OptionAction::kJsonFile:
      line.json = std::string(value);
      return;
    case OptionAction::kJobs:
      if (value.empty()) {
        RefuseMissing(line, option, typed);
      } else if (const std::optional<unsigned> jobs = JobsNumber(value)) {
        line.jobs = jobs;
      } else {
        std::string text(typed.form);
        text.append(": ").append(value).append(" (1 to ").append(std::to_string(kMostJobs));
        Refuse(line, kBadValue, text + ")");
      }
      return;
    case OptionAction::kCodePageNumber:
      if (value.empty()) {
        RefuseMissing(line, option, typed);
      } else {
        SetCodePage(line, value);  // a code page unknown is told later, by the plan
      }
      return;
    default:
      return;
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
        SetValue(line, option, {word.substr(0, option.slash.size()), ""},
                 word.substr(option.slash.size()));
        return true;
      }
    } else if (upper == option.slash) {
      Apply(line, option);
      return true;
    }
  }
  return false;
}

// Returns the number of words after `word` that it took as its value.
std::size_t ApplyDashOption(CommandLine& line, std::string_view word,
                            std::span<const std::string_view> rest) {
  // "-o FILE": the word after, whatever it is.
  for (const OptionWord& option : OptionWords()) {
    if (option.dash.empty() || word != option.dash) {
      continue;
    }
    if (!TakesValue(option)) {
      Apply(line, option);
      return 0;
    }
    if (rest.empty()) {
      RefuseMissing(line, option, {word, " "});
      return 0;
    }
    SetValue(line, option, {word, " "}, rest.front());
    return 1;
  }
  // "--name" and "--name=VALUE": a long option may have a form of each kind (--json, --json=).
  if (word.starts_with("--")) {
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const OptionWord* valued = nullptr;
    const OptionWord* plain = nullptr;
    for (const OptionWord& option : OptionWords()) {
      if (option.long_dash == name) {
        (TakesValue(option) ? valued : plain) = &option;
      }
    }
    if (equals == std::string_view::npos) {
      if (plain != nullptr) {
        Apply(line, *plain);
        return 0;
      }
      if (valued != nullptr) {
        RefuseMissing(line, *valued, {name, "="});
        return 0;
      }
    } else if (valued != nullptr) {
      SetValue(line, *valued, {name, "="}, word.substr(equals + 1));
      return 0;
    } else if (plain != nullptr) {
      Refuse(line, kTakesNoValue, word);
      return 0;
    }
  }
  Refuse(line, kUnknownOption, word);
  return 0;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> words,
                             const std::function<bool(const std::string&)>& path_exists) {
  CommandLine line;
  bool names_only = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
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
          Refuse(line, kUnknownOption, word);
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
  std::string output(input_name.substr(0, component));
  output += OutputStem(input_name.substr(component));
  output += extension;
  return output;
}

std::string_view OutputStem(std::string_view file_name) {
  return file_name.empty() ? file_name : file_name.substr(0, file_name.find('.', 1));
}

}  // namespace toktxt
