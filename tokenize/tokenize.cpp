// Tokenize: a text listing into a program, line by line.
//
// Text lines end in CR LF, LF or CR; 0x1A bytes at the very end of the text (a DOS end-of-file
// mark) are dropped. A line is blanks, a line number (0 to 65529), one blank if there is one
// (the separator the listing writes) and the statement text; empty lines and lines of blanks
// and tabs are skipped. As when typed into GW-BASIC, a later line replaces an earlier one of the
// same number and a number with nothing but blanks behind it deletes that line; the program
// holds its lines in rising order of their numbers.
//
// The program is laid out as GW-BASIC saves it (format/format.h), with the links of a program
// loaded at 0x126E, the address that most saved programs show.
#include "toktxt/tokenize.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/cipher.h"
#include "format/code_page_reader.h"
#include "format/format.h"
#include "tokenize/statements.h"

namespace toktxt {
namespace {

// The limits of the format.
using format::kEndOfFileMark;
using format::kFirstLineAddress;
using format::kLargestLineNumber;
using format::kLargestProgramSpace;
using format::kLargestStatementBytes;
using format::kRecordOverhead;

// One line as typed: its statement bytes in the shared buffer, or the deletion of its number.
struct TypedLine {
  unsigned number;
  std::size_t offset;
  std::size_t length;
  bool deletes;
};

class Tokenizer {
 public:
  explicit Tokenizer(const TokenizeOptions& options) : options_(options) {
    if (options.character_map != nullptr) {
      reader_.emplace(*options.character_map);
    }
  }

  Tokenization Run(std::string_view text) {
    while (!text.empty() && static_cast<std::uint8_t>(text.back()) == kEndOfFileMark) {
      text.remove_suffix(1);
    }
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size();) {
      ++line;
      std::size_t end = start;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
        ++end;
      }
      if (const TokenizeOutcome outcome = TakeLine(text.substr(start, end - start));
          outcome != TokenizeOutcome::kTokenized) {
        return Stopped(outcome, line);
      }
      if (space_ > kLargestProgramSpace) {
        return Stopped(TokenizeOutcome::kOutOfMemory, line);
      }
      start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    Tokenization result;
    result.program = Assemble();
    return result;
  }

 private:
  static Tokenization Stopped(TokenizeOutcome outcome, std::size_t line) {
    Tokenization result;
    result.outcome = outcome;
    result.line = line;
    return result;
  }

  TokenizeOutcome TakeLine(std::string_view line) {
    if (reader_) {
      if (!reader_->Read(line, mapped_)) {
        return TokenizeOutcome::kCharacterNotInCodePage;
      }
      line = mapped_;
    }
    // Step 1: blanks before the number; a line of blanks and tabs only is no line.
    std::size_t at = line.find_first_not_of(' ');
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      return TokenizeOutcome::kTokenized;
    }
    // Step 2: the line number, and the one blank that separates it from the statements.
    if (line[at] < '0' || line[at] > '9') {
      return TokenizeOutcome::kDirectStatement;
    }
    unsigned number = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
      number = number * 10 + static_cast<unsigned>(line[at] - '0');
      if (number > kLargestLineNumber) {
        return TokenizeOutcome::kSyntaxError;
      }
    }
    if (at < line.size() && line[at] == ' ') {
      ++at;
    }
    const std::string_view statements = line.substr(at);

    // Step 3: a number alone deletes its line; any other line is tokenized.
    TypedLine typed{number, statement_bytes_.size(), 0, true};
    if (statements.find_first_not_of(' ') != std::string_view::npos) {
      switch (tokenize::StoreStatements(statements, options_.gwbasic, statement_bytes_)) {
        case tokenize::StatementsResult::kStored:
          break;
        case tokenize::StatementsResult::kOverflow:
          return TokenizeOutcome::kOverflow;
        case tokenize::StatementsResult::kIllegalByte:
          return TokenizeOutcome::kIllegalFunctionCall;
      }
      typed.length = statement_bytes_.size() - typed.offset;
      typed.deletes = false;
      if (typed.length > kLargestStatementBytes) {
        return TokenizeOutcome::kLineBufferOverflow;
      }
    }
    Add(typed);
    return TokenizeOutcome::kTokenized;
  }

  // Keeps the line and the space that the program takes. Lines in rising order are the rule;
  // the first one out of order starts an index of the line that each number holds.
  void Add(const TypedLine& typed) {
    if (current_.empty() && !lines_.empty() && typed.number <= lines_.back().number) {
      current_.assign(kLargestLineNumber + 1, kNoLine);
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].deletes) {
          current_[lines_[i].number] = i;
        }
      }
    }
    if (!current_.empty()) {
      std::size_t& held = current_[typed.number];
      if (held != kNoLine) {
        space_ -= kRecordOverhead + lines_[held].length;
      }
      held = typed.deletes ? kNoLine : lines_.size();
      in_order_ = false;
    }
    if (!typed.deletes) {
      space_ += kRecordOverhead + typed.length;
    }
    lines_.push_back(typed);
  }

  std::vector<std::uint8_t> Assemble() {
    if (!in_order_) {
      // The last line typed of each number counts.
      std::stable_sort(lines_.begin(), lines_.end(),
                       [](const TypedLine& a, const TypedLine& b) { return a.number < b.number; });
      std::vector<TypedLine> kept;
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i + 1 < lines_.size() && lines_[i + 1].number == lines_[i].number) {
          continue;
        }
        kept.push_back(lines_[i]);
      }
      lines_ = std::move(kept);
    }
    std::vector<std::uint8_t> program;
    program.reserve(space_ + 3);
    program.push_back(format::kTokenizedKind);
    std::size_t address = kFirstLineAddress;
    for (const TypedLine& line : lines_) {
      if (line.deletes) {
        continue;
      }
      address += kRecordOverhead + line.length;
      program.push_back(static_cast<std::uint8_t>(address & 0xFF));
      program.push_back(static_cast<std::uint8_t>(address >> 8));
      program.push_back(static_cast<std::uint8_t>(line.number & 0xFF));
      program.push_back(static_cast<std::uint8_t>(line.number >> 8));
      const auto bytes = statement_bytes_.begin() + static_cast<std::ptrdiff_t>(line.offset);
      program.insert(program.end(), bytes, bytes + static_cast<std::ptrdiff_t>(line.length));
      program.push_back(format::kEndOfLine);
    }
    program.push_back(0);
    program.push_back(0);
    if (options_.protect) {
      program[0] = format::kProtectedKind;
      for (std::size_t i = 1; i < program.size(); ++i) {
        program[i] = EncipherByte(program[i], i - 1);
      }
    }
    return program;
  }

  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  const TokenizeOptions& options_;
  std::optional<CodePageReader> reader_;
  std::string mapped_;
  std::vector<std::uint8_t> statement_bytes_;
  std::vector<TypedLine> lines_;
  std::vector<std::size_t> current_;  // by line number, once a line came out of order
  bool in_order_ = true;
  std::size_t space_ = 0;  // the bytes of the line records kept so far
};

}  // namespace

Tokenization Tokenize(std::span<const std::uint8_t> text, const TokenizeOptions& options) {
  return Tokenizer(options).Run(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace toktxt
