// Tokenizing statement text, one pass from left to right.
//
// Outside string literals, comments and DATA items:
// - a letter starts the longest keyword text that the listing writes, when the character after
//   it is no letter, digit or "." (texts that end in "$" or "(", and FN, whatever follows);
//   PRINT also against the next word where it starts a statement and that word is not assigned
//   to; any other letter starts a name, [A-Z0-9.]*, copied upper-cased;
// - a digit, or "." and a digit, starts a number: a line number after the keywords that take
//   one, plain characters right after a name, else a constant (numbers.h);
// - the operators are their tokens, "?" is PRINT, "'" is the comment 3A 8F D9.
#include "tokenize/statements.h"

#include <array>
#include <cstddef>

#include "format/ascii.h"
#include "format/format.h"
#include "tokenize/keyword_lookup.h"
#include "tokenize/numbers.h"

namespace toktxt::tokenize {
namespace {

constexpr std::uint8_t kPrintToken = OneByteToken("PRINT");
constexpr std::uint8_t kThenToken = OneByteToken("THEN");
constexpr std::uint8_t kFnToken = OneByteToken("FN");
constexpr std::uint8_t kErlToken = OneByteToken("ERL");
static_assert(OneByteToken("REM") == format::kRemToken);
static_assert(OneByteToken("DATA") == format::kDataToken);
static_assert(OneByteToken("ELSE") == format::kElseToken);
static_assert(OneByteToken("WHILE") == format::kWhileToken);
static_assert(OneByteToken("'") == format::kApostropheToken);

// The keywords after which digits are line numbers.
constexpr std::array<bool, 256> MakeLineNumberKeywords() {
  std::array<bool, 256> takes{};
  for (const std::string_view text :
       {"GOTO", "GOSUB", "THEN", "ELSE", "RESUME", "RETURN", "RESTORE", "RUN", "LIST", "LLIST",
        "EDIT", "DELETE", "RENUM", "AUTO"}) {
    takes[OneByteToken(text)] = true;
  }
  return takes;
}
constexpr std::array<bool, 256> kTakesLineNumbers = MakeLineNumberKeywords();

// The operator tokens by character; 0 for the other characters.
constexpr std::array<std::uint8_t, 128> MakeOperators() {
  std::array<std::uint8_t, 128> tokens{};
  for (const char c : std::string_view("><=+-*/^\\")) {
    tokens[static_cast<std::size_t>(c)] = OneByteToken(std::string_view(&c, 1));
  }
  return tokens;
}
constexpr std::array<std::uint8_t, 128> kOperators = MakeOperators();

bool IsNameCharacter(char c) {
  return format::IsLetter(c) || format::IsDigit(c) || c == '.';
}
int HexDigit(char c) {
  const char upper = format::Upper(c);
  return format::IsDigit(c) ? c - '0' : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// The bytes that the listing writes as themselves between statements.
bool IsPlain(std::uint8_t byte) {
  return (byte >= 0x01 && byte <= format::kLastLowPlain) || byte == format::kTab ||
         (byte >= format::kFirstPrintable && byte <= format::kLastPrintable);
}

class StatementText {
 public:
  StatementText(std::string_view text, bool gwbasic, std::vector<std::uint8_t>& out)
      : text_(text), gwbasic_(gwbasic), out_(out), line_start_(out.size()) {}

  StatementsResult Store() {
    while (at_ < text_.size() && result_ == StatementsResult::kStored) {
      StoreNext();
    }
    return result_;
  }
  // After kIllegalByte: the byte refused, which every path that refuses one leaves at_ on.
  std::size_t at() const { return at_; }

 private:
  char Peek(std::size_t offset = 0) const {
    return at_ + offset < text_.size() ? text_[at_ + offset] : '\0';
  }

  void Push(std::uint8_t byte) { out_.push_back(byte); }

  // What the characters before the read position decide about the next ones.
  void ForgetContext() {
    statement_start_ = false;
    line_numbers_ = false;
    after_name_ = false;
    erl_ = false;
    erl_operators_ = 0;
  }

  // Copies bytes raw up to the end of the line, or up to the first that `stops` (not copied).
  template <typename Stops>
  void CopyRaw(Stops stops) {
    for (; at_ < text_.size() && !stops(text_[at_]); ++at_) {
      if (text_[at_] == '\0') {
        result_ = StatementsResult::kIllegalByte;
        return;
      }
      Push(static_cast<std::uint8_t>(text_[at_]));
    }
  }

  void CopyRestOfLine() {
    CopyRaw([](char) { return false; });
  }

  // A string literal: up to and including the next double quote, or to the end of the line.
  void CopyLiteral() {
    Push(format::kQuote);
    ++at_;
    CopyRaw([](char c) { return c == '"'; });
    if (at_ < text_.size()) {
      Push(format::kQuote);
      ++at_;
    }
  }

  // DATA items: raw up to the first colon outside a literal, which ends the statement.
  void CopyData() {
    bool literal = false;
    CopyRaw([&](char c) {
      literal ^= c == '"';
      return c == ':' && !literal;
    });
  }

  void StoreNext() {
    const char c = text_[at_];
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == ' ' || c == '\t') {
      Push(byte);  // kept as written, and no context changes
      ++at_;
    } else if (c == '"') {
      ForgetContext();
      CopyLiteral();
    } else if (c == '\'') {
      Push(format::kColon);
      Push(format::kRemToken);
      Push(format::kApostropheToken);
      ++at_;
      CopyRestOfLine();
    } else if (c == ':') {
      Push(format::kColon);
      ++at_;
      ForgetContext();
      statement_start_ = true;
    } else if (c == '?') {
      Push(kPrintToken);
      ++at_;
      ForgetContext();
    } else if (format::IsLetter(c)) {
      StoreWord();
    } else if (format::IsDigit(c) || (c == '.' && format::IsDigit(Peek(1)))) {
      StoreNumber();
    } else if (c == '&') {
      StoreRadixConstant();
    } else if (byte < kOperators.size() && kOperators[byte] != 0) {
      StoreOperator(c);
    } else if (IsPlain(byte)) {
      Push(byte);
      ++at_;
      const bool line_numbers = line_numbers_ && c == ',';
      ForgetContext();
      line_numbers_ = line_numbers;  // ON X GOTO 10,20
    } else {
      result_ = StatementsResult::kIllegalByte;
    }
  }

  void StoreOperator(char c) {
    Push(kOperators[static_cast<std::size_t>(c)]);
    ++at_;
    // LIST 420-610; ERL=700, ERL <> 700.
    const bool line_numbers = line_numbers_ && c == '-';
    const bool erl = erl_ && (c == '<' || c == '=' || c == '>') && erl_operators_ < 2;
    const int erl_operators = erl_operators_ + 1;
    ForgetContext();
    line_numbers_ = line_numbers;
    if (erl) {
      erl_ = true;
      erl_operators_ = erl_operators;
    }
  }

  void StoreWord() {
    const KeywordEntry* const keyword = LongestKeyword(text_.substr(at_));
    if (keyword != nullptr) {
      const std::size_t end = at_ + keyword->text.size();
      const char last = keyword->text.back();
      if (last == '$' || last == '(' || (keyword->size == 1 && keyword->bytes[0] == kFnToken) ||
          end == text_.size() || !IsNameCharacter(text_[end])) {
        StoreKeyword(*keyword);
        return;
      }
    }
    // PRINT against the next word (PRINTTAB(15), what the listing shows for ?TAB(15)).
    constexpr std::string_view kPrint = "PRINT";
    if (statement_start_ && StartsWithUpper(kPrint) && !IsAssignmentTarget()) {
      Push(kPrintToken);
      at_ += kPrint.size();
      ForgetContext();
      return;
    }
    ForgetContext();
    CopyName();
    after_name_ = true;
  }

  bool StartsWithUpper(std::string_view word) const {
    if (text_.size() - at_ < word.size()) {
      return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (format::Upper(text_[at_ + i]) != word[i]) {
        return false;
      }
    }
    return true;
  }

  // The word at the read position is assigned to: name[$%!#][(...)] =, blanks allowed before
  // the parenthesis and the equals sign.
  bool IsAssignmentTarget() const {
    std::size_t i = at_;
    const auto skip_blanks = [&] {
      while (i < text_.size() && text_[i] == ' ') {
        ++i;
      }
    };
    while (i < text_.size() && IsNameCharacter(text_[i])) {
      ++i;
    }
    if (i < text_.size() &&
        (text_[i] == '$' || text_[i] == '%' || text_[i] == '!' || text_[i] == '#')) {
      ++i;
    }
    skip_blanks();
    if (i < text_.size() && text_[i] == '(') {
      int depth = 0;
      for (; i < text_.size(); ++i) {
        depth += text_[i] == '(' ? 1 : text_[i] == ')' ? -1 : 0;
        if (depth == 0) {
          ++i;
          break;
        }
      }
      skip_blanks();
    }
    return i < text_.size() && text_[i] == '=';
  }

  void CopyName() {
    while (at_ < text_.size() && IsNameCharacter(text_[at_])) {
      Push(static_cast<std::uint8_t>(format::Upper(text_[at_++])));
    }
  }

  void StoreKeyword(const KeywordEntry& keyword) {
    const std::size_t start = at_;
    at_ += keyword.text.size();
    ForgetContext();
    if (keyword.size == 2) {
      Push(keyword.bytes[0]);
      Push(keyword.bytes[1]);
      return;
    }
    const std::uint8_t token = keyword.bytes[0];
    if (token == format::kElseToken && (gwbasic_ || start == 0 || text_[start - 1] != ':')) {
      Push(format::kColon);  // GW-BASIC stores ELSE behind a colon of its own
    }
    Push(token);
    switch (token) {
      case format::kRemToken:
        // A colon, REM and the apostrophe token is the stored form of "'": no listing shows
        // such a comment as REM.
        if (out_.size() - line_start_ >= 2 && out_[out_.size() - 2] == format::kColon &&
            static_cast<std::uint8_t>(Peek()) == format::kApostropheToken) {
          result_ = StatementsResult::kIllegalByte;
          return;
        }
        CopyRestOfLine();
        return;
      case format::kDataToken:
        CopyData();
        return;
      case format::kWhileToken:
        if (gwbasic_ || Peek() != '+') {
          Push(format::kPlusToken);  // and WHILE with a + token behind it
        }
        return;
      case format::kElseToken:
      case kThenToken:
        statement_start_ = true;
        break;
      case kFnToken:
        CopyName();
        return;
      case kErlToken:
        erl_ = true;
        return;
      default:
        break;
    }
    line_numbers_ = kTakesLineNumbers[token];
  }

  // Whether the digits that end at `end` go on as a real number: a point, an exponent (E or D,
  // a sign, a digit) or a type mark of a real, and no % behind them (an integer mark makes an
  // integer, which lists as the digits of a line number).
  bool GoesOnAsReal(std::size_t end) const {
    const auto at = [&](std::size_t index) { return index < text_.size() ? text_[index] : '\0'; };
    bool real = false;
    if (at(end) == '.') {
      real = true;
      for (++end; format::IsDigit(at(end)); ++end) {
      }
    }
    const char exponent = format::Upper(at(end));
    if (exponent == 'E' || exponent == 'D') {
      std::size_t digit = end + 1;
      if (at(digit) == '+' || at(digit) == '-') {
        ++digit;
      }
      if (format::IsDigit(at(digit))) {
        real = true;
        for (end = digit; format::IsDigit(at(end)); ++end) {
        }
      }
    }
    const char mark = at(end);
    return mark != '%' && (real || mark == '!' || mark == '#');
  }

  void StoreNumber() {
    if (after_name_ && format::IsDigit(text_[at_])) {
      // OPTION BASE 1, AS 1: digits after a name are plain characters.
      while (at_ < text_.size() && format::IsDigit(text_[at_])) {
        Push(static_cast<std::uint8_t>(text_[at_++]));
      }
      return;
    }
    if ((line_numbers_ || (erl_ && erl_operators_ > 0)) && format::IsDigit(text_[at_])) {
      std::size_t end = at_;
      while (end < text_.size() && format::IsDigit(text_[end])) {
        ++end;
      }
      // Digits that go on as a real number (7.5, 1E2, 100!, 10#) are that number: a real
      // constant listed where a line number may stand reads back as the same constant.
      if (!GoesOnAsReal(end) && StoreLineNumber(text_.substr(at_, end - at_), out_)) {
        at_ = end;
        const bool line_numbers = line_numbers_;
        ForgetContext();
        line_numbers_ = line_numbers;
        return;
      }
    }
    std::size_t length = 0;
    if (tokenize::StoreNumber(text_.substr(at_), out_, length) == NumberResult::kOverflow) {
      result_ = StatementsResult::kOverflow;
      return;
    }
    at_ += length;
    ForgetContext();
  }

  // &H and hexadecimal digits, &O or & and octal digits; a lone & is a plain character.
  void StoreRadixConstant() {
    const char kind = format::Upper(Peek(1));
    int base = 0;
    std::size_t digits = at_ + 1;
    if (kind == 'H') {
      base = 16;
      ++digits;
    } else if (kind == 'O') {
      base = 8;
      ++digits;
    } else if (Peek(1) >= '0' && Peek(1) <= '7') {
      base = 8;
    }
    ForgetContext();
    if (base == 0) {
      Push(static_cast<std::uint8_t>('&'));
      ++at_;
      return;
    }
    std::uint32_t value = 0;
    at_ = digits;
    for (; at_ < text_.size(); ++at_) {
      const int digit = HexDigit(text_[at_]);
      if (digit < 0 || digit >= base) {
        break;
      }
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
      if (value > 0xFFFF) {
        result_ = StatementsResult::kOverflow;
        return;
      }
    }
    Push(base == 16 ? format::kHexToken : format::kOctalToken);
    Push(static_cast<std::uint8_t>(value & 0xFF));
    Push(static_cast<std::uint8_t>(value >> 8));
  }

  std::string_view text_;
  bool gwbasic_;
  std::vector<std::uint8_t>& out_;
  std::size_t line_start_;  // where this line's bytes start in `out_`
  std::size_t at_ = 0;
  StatementsResult result_ = StatementsResult::kStored;
  bool statement_start_ = true;  // at the line start, after a colon, THEN or ELSE
  bool line_numbers_ = false;    // after GOTO and the others, across blanks, commas and minus
  bool after_name_ = false;      // after a name, across blanks
  bool erl_ = false;             // after ERL, across blanks and up to two of < = >
  int erl_operators_ = 0;
};

}  // namespace

StatementsResult StoreStatements(std::string_view text, bool gwbasic,
                                 std::vector<std::uint8_t>& out, std::size_t& refused) {
  StatementText statements(text, gwbasic, out);
  const StatementsResult result = statements.Store();
  refused = statements.at();
  return result;
}

}  // namespace toktxt::tokenize
