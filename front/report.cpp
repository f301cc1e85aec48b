#include "front/report.h"

#include "front/failure.h"
#include "numtext/number_text.h"

namespace toktxt {
namespace {

constexpr std::string_view kFixAdvice = "Try again with the /F switch";

}  // namespace

std::string UnknownCodePageRefusal(std::string_view code_page) {
  return "Unknown code page: " + std::string(code_page);
}

std::vector<std::string> HeaderRefusal(Outcome outcome) {
  switch (outcome) {
    case Outcome::kProtected:
      return {"File is protected", "Try again with the /P switch"};
    case Outcome::kNotTokenized:
      return {"no Binary GWBasic file"};
    default:
      return {};
  }
}

std::vector<std::string> RefusedTokenReport(const Conversion& conversion, bool fix_mode) {
  // The position is printed as a number is: a blank in the sign position, and one after it.
  std::vector<std::string> lines = {
      "Error in file", "Position:" + DoubleText(static_cast<double>(conversion.position)) + " "};
  if (conversion.damaged && !fix_mode) {
    lines.emplace_back(kFixAdvice);
  }
  return lines;
}

std::vector<std::string> ClosingReport(std::string_view input_name, std::string_view output_name,
                                       const Conversion& conversion, bool fix_mode) {
  std::vector<std::string> lines = {std::string(input_name) + " converted into " +
                                    std::string(output_name)};
  if ((conversion.corrupt_seen || conversion.damaged) && !fix_mode) {
    lines.insert(lines.end(), {"", "ATTENTION: File is corrupt", std::string(kFixAdvice)});
  }
  if (conversion.unknown_tokens > 0) {
    lines.emplace_back("");
    lines.push_back(
        "ATTENTION: Unknown keyword tokens left out: " + std::to_string(conversion.unknown_tokens) +
        ", first at position: " + std::to_string(conversion.first_unknown_position));
  }
  return lines;
}

std::vector<std::string> TokenizeStopReport(const Tokenization& tokenization) {
  std::string_view text;
  switch (tokenization.outcome) {
    case TokenizeOutcome::kTokenized:
      return {};
    case TokenizeOutcome::kDirectStatement:
      text = "Direct statement in file";
      break;
    case TokenizeOutcome::kSyntaxError:
      text = "Syntax error";
      break;
    case TokenizeOutcome::kLineBufferOverflow:
      text = "Line buffer overflow";
      break;
    case TokenizeOutcome::kOutOfMemory:
      text = "Out of memory";
      break;
    case TokenizeOutcome::kOverflow:
      text = "Overflow";
      break;
    case TokenizeOutcome::kCharacterNotInCodePage:
      text = "Character not in code page";
      break;
    case TokenizeOutcome::kIllegalFunctionCall:
      text = kIllegalFunctionCallText;
      break;
  }
  return {std::string(text), "Line: " + std::to_string(tokenization.line)};
}

std::vector<std::string> CopiedReport(std::string_view input_name, std::string_view output_name) {
  return {std::string(input_name) + " copied into " + std::string(output_name)};
}

std::vector<std::string> TokenizedReport(std::string_view input_name, std::string_view output_name,
                                         const Tokenization& tokenization) {
  std::vector<std::string> lines = {std::string(input_name) + " tokenized into " +
                                    std::string(output_name)};
  if (tokenization.byte_order_mark) {
    lines.emplace_back("");
    lines.emplace_back("Text read as UTF-8: it starts with a byte order mark");
  }
  if (tokenization.bytes_after_end_mark > 0) {
    lines.emplace_back("");
    lines.push_back("Text after the end-of-file mark: " +
                    std::to_string(tokenization.bytes_after_end_mark) + " bytes ignored");
  }
  return lines;
}

std::string FileExistsReport(std::string_view output_name) {
  return "File already exists: " + std::string(output_name);
}

}  // namespace toktxt
