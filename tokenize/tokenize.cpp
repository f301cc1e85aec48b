// Tokenize: a text listing into a program, line by line.
//
// Text lines end in CR LF, LF or CR; the text ends at the DOS end-of-file mark (an 0x1A where a
// line would begin, blanks or tabs before it, or where its line cannot hold one: outside a string,
// a comment or DATA; the same in a UTF-8 text), 0x1A bytes at its very end are dropped, and a
// UTF-8 byte order mark in front of it is skipped. A line is blanks, a line number (0 to
// 65529), one blank if there is one (the separator the listing writes) and the statement text;
// empty lines and lines of blanks and tabs are skipped. As when typed into GW-BASIC, a later line
// replaces an earlier one of the same number and a number with nothing but blanks behind it deletes
// that line; the program holds its lines in rising order of their numbers.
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

#include "codepages/code_page_reader.h"
#include "format/cipher.h"
#include "format/format.h"
#include "tokenize/statements.h"
#include "toktxt/character_map.h"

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

// The lines of one text as they are typed in, and the program they make.
class Tokenizer {
 public:
  explicit Tokenizer(const TokenizeOptions& options) : options_(options) {
    if (options.character_map != nullptr) {
      reader_.emplace(*options.character_map);
    }
  }

  // Takes one text line, without its line end. False when it stops the run. The end-of-file mark
  // is a 0x1A where the line would begin (blanks and tabs may stand before it) or where the line
  // cannot hold one: outside a string, a comment or DATA, where the tokenizer refuses it. The line
  // up to the mark is then the line, `mark` its position in `line`, and the text ends there. In a
  // UTF-8 text (/U, a byte order mark) the rule is the same: a 0x1A byte is read as itself, and
  // what follows the mark need not be UTF-8. With `cut`, `line` is the start of a text line too
  // long for any program, which stops the run unless the mark stands in it.
  bool TakeTextLine(std::string_view line, std::size_t& mark, bool cut = false) {
    ++line_;
    mark = std::string_view::npos;
    std::size_t skipped = 0;
    if (line_ == 1 && line.starts_with(kByteOrderMark)) {
      skipped = kByteOrderMark.size();
      line.remove_prefix(skipped);
      byte_order_mark_ = true;
      if (!reader_) {
        utf8_map_ = DosCharacterMap(kByteOrderMarkCodePage);
        reader_.emplace(*utf8_map_);
      }
    }
    std::size_t at_mark = std::string_view::npos;
    TokenizeOutcome outcome = TakeLine(line, at_mark);
    if (at_mark != std::string_view::npos) {
      std::size_t none = std::string_view::npos;
      outcome = TakeLine(line.substr(0, at_mark), none);
      if (outcome == TokenizeOutcome::kTokenized) {
        mark = skipped + at_mark;
      }
    } else if (cut) {
      outcome = TokenizeOutcome::kLineBufferOverflow;
    }
    if (outcome == TokenizeOutcome::kTokenized && space_ > kLargestProgramSpace) {
      outcome = TokenizeOutcome::kOutOfMemory;
    }
    if (outcome != TokenizeOutcome::kTokenized) {
      Stop(outcome);
      return false;
    }
    CompactIfWasteful();
    return true;
  }

  // A text line too long for any program: the run stops at it.
  void StopAtLongLine() {
    ++line_;
    Stop(TokenizeOutcome::kLineBufferOverflow);
  }

  bool stopped() const { return stopped_.outcome != TokenizeOutcome::kTokenized; }

  Tokenization Finish(std::uint64_t bytes_after_end_mark) {
    Tokenization result;
    if (stopped()) {
      result.outcome = stopped_.outcome;
      result.line = stopped_.line;
    } else {
      result.program = Assemble(result.lines);
    }
    result.bytes_after_end_mark = bytes_after_end_mark;
    result.byte_order_mark = byte_order_mark_;
    return result;
  }

 private:
  // EF BB BF, the UTF-8 form of U+FEFF; a text that starts with it is UTF-8, whose characters
  // then go back to the bytes of the code page that GW-BASIC's screens mostly showed.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  static constexpr int kByteOrderMarkCodePage = 437;

  void Stop(TokenizeOutcome outcome) {
    stopped_.outcome = outcome;
    stopped_.line = line_;
  }

  // Tokenizes the line `line` as it stands in the text and keeps it. A line that fails at an 0x1A
  // byte of the text that may be the end-of-file mark (where the line would begin, or refused by
  // the tokenizer) sets `mark` to its position in `line`; so does one with a character that the
  // code page lacks behind such a byte. Nothing is kept of a line that fails.
  TokenizeOutcome TakeLine(std::string_view line, std::size_t& mark) {
    const std::size_t kept = statement_bytes_.size();
    const TokenizeOutcome outcome = TakeMappedLine(line, mark);
    if (outcome != TokenizeOutcome::kTokenized) {
      statement_bytes_.resize(kept);
    }
    return outcome;
  }

  TokenizeOutcome TakeMappedLine(std::string_view line, std::size_t& mark) {
    mark = std::string_view::npos;
    if (!reader_) {
      marks_in_text_ = true;
      return TakeBytes(line, mark);
    }
    // The characters back into the code page's bytes, a part at a time between the 0x1A bytes of
    // the text, which stay 0x1A: positions in the text are kept for them, so that a refused one
    // is told from a 0x1A that a character stands for (U+2192 in code page 437).
    marks_in_text_ = false;
    raw_marks_.clear();
    mapped_.clear();
    for (std::size_t from = 0;;) {
      const std::size_t to =
          std::min(line.find(static_cast<char>(kEndOfFileMark), from), line.size());
      if (!reader_->Read(line.substr(from, to - from), mapped_part_)) {
        // A character the code page lacks: the line fails, unless it ends at a mark before it.
        if (!raw_marks_.empty()) {
          TakeBytes(mapped_, mark, true);
          if (mark != std::string_view::npos) {
            return TokenizeOutcome::kIllegalFunctionCall;
          }
        }
        mark = std::string_view::npos;
        return TokenizeOutcome::kCharacterNotInCodePage;
      }
      mapped_ += mapped_part_;
      if (to == line.size()) {
        break;
      }
      raw_marks_.push_back({mapped_.size(), to});
      mapped_ += static_cast<char>(kEndOfFileMark);
      from = to + 1;
    }
    return TakeBytes(mapped_, mark);
  }

  // The position in the text line of the 0x1A at `at` in the line's bytes, or npos when it is
  // none of the text's (a character that the code page reads as 0x1A).
  std::size_t MarkInText(std::string_view bytes, std::size_t at) const {
    if (at >= bytes.size() || static_cast<std::uint8_t>(bytes[at]) != kEndOfFileMark) {
      return std::string_view::npos;
    }
    if (marks_in_text_) {
      return at;
    }
    const auto found = std::lower_bound(raw_marks_.begin(), raw_marks_.end(), at,
                                        [](const std::pair<std::size_t, std::size_t>& mark,
                                           std::size_t offset) { return mark.first < offset; });
    return found != raw_marks_.end() && found->first == at ? found->second : std::string_view::npos;
  }

  // Tokenizes the line's bytes (in the code page), and keeps the line unless it is only `probed`.
  TokenizeOutcome TakeBytes(std::string_view line, std::size_t& mark, bool probed = false) {
    // Step 1: blanks before the number; a line of blanks and tabs only is no line.
    std::size_t at = line.find_first_not_of(' ');
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
      return TokenizeOutcome::kTokenized;
    }
    // Step 2: the line number, and the one blank that separates it from the statements.
    if (line[at] < '0' || line[at] > '9') {
      mark = MarkInText(line, first);  // the mark where the line would begin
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
      std::size_t refused = 0;
      switch (tokenize::StoreStatements(statements, options_.gwbasic, statement_bytes_, refused)) {
        case tokenize::StatementsResult::kStored:
          break;
        case tokenize::StatementsResult::kOverflow:
          return TokenizeOutcome::kOverflow;
        case tokenize::StatementsResult::kIllegalByte:
          mark = MarkInText(line, at + refused);
          return TokenizeOutcome::kIllegalFunctionCall;
      }
      typed.length = statement_bytes_.size() - typed.offset;
      typed.deletes = false;
      if (typed.length > kLargestStatementBytes) {
        return TokenizeOutcome::kLineBufferOverflow;
      }
    }
    if (probed) {
      statement_bytes_.resize(typed.offset);
      return TokenizeOutcome::kTokenized;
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

  // Lines replaced or deleted leave their bytes behind; once those are the larger part, only the
  // lines that each number holds now are kept, in the order of their numbers. Memory then stays
  // within a few times the program, however many lines the text replaces.
  void CompactIfWasteful() {
    constexpr std::size_t kSlack = 1 << 16;
    if (current_.empty() || (statement_bytes_.size() <= 2 * space_ + kSlack &&
                             lines_.size() <= 2 * (space_ / kRecordOverhead) + kSlack)) {
      return;
    }
    std::vector<TypedLine> kept;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(space_);
    for (unsigned number = 0; number <= kLargestLineNumber; ++number) {
      std::size_t& held = current_[number];
      if (held == kNoLine) {
        continue;
      }
      TypedLine line = lines_[held];
      const auto from = statement_bytes_.begin() + static_cast<std::ptrdiff_t>(line.offset);
      line.offset = bytes.size();
      bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(line.length));
      held = kept.size();
      kept.push_back(line);
    }
    lines_ = std::move(kept);
    statement_bytes_ = std::move(bytes);
  }

  // The program file of the lines kept, and in `records` the number of its line records.
  std::vector<std::uint8_t> Assemble(std::size_t& records) {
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
      ++records;
    }
    program.push_back(0);
    program.push_back(0);
    if (options_.protect) {
      program[0] = format::kProtectedKind;
      for (std::size_t i = 1; i < program.size(); ++i) {
        program[i] = format::EncipherByte(program[i], i - 1);
      }
    }
    return program;
  }

  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  const TokenizeOptions options_;         // a copy: the caller's may go before the text ends
  std::optional<CharacterMap> utf8_map_;  // code page 437, for a text with a byte order mark
  std::optional<codepages::CodePageReader> reader_;
  std::string mapped_;       // the line in the code page's bytes
  std::string mapped_part_;  // a part of it, between two 0x1A bytes of the text
  // Whether the 0x1A bytes of the line's bytes are all the text's (no code page reader); else
  // the text's are these: their offsets in the line's bytes and in the text line, ascending.
  bool marks_in_text_ = true;
  std::vector<std::pair<std::size_t, std::size_t>> raw_marks_;
  std::vector<std::uint8_t> statement_bytes_;
  std::vector<TypedLine> lines_;
  std::vector<std::size_t> current_;  // by line number, once a line came out of order
  bool in_order_ = true;
  std::size_t space_ = 0;  // the bytes of the line records kept so far
  std::size_t line_ = 0;   // the text lines taken so far
  bool byte_order_mark_ = false;
  struct {
    TokenizeOutcome outcome = TokenizeOutcome::kTokenized;
    std::size_t line = 0;
  } stopped_;
};

}  // namespace

// Splits the pieces of the text into lines (ended by CR LF, LF or CR, a CR LF possibly split
// between two pieces) up to the end-of-file mark, and hands each line to the tokenizer whole: a
// line that lies inside one piece is read where it stands, one that spans pieces is gathered.
//
// The mark is a 0x1A where a line would begin, which no line of a program can, or where a line
// cannot hold it (the tokenizer tells, also inside a text line too long for any program): what
// follows it (padding, or whatever a transfer left behind) is only counted. Inside a string, a
// comment or DATA 0x1A is a character like any other, as a listing carries it; 0x1A bytes that
// end the text are dropped.
class TextTokenizer::Lines {
 public:
  explicit Lines(const TokenizeOptions& options) : tokenizer_(options) {}

  bool Take(std::string_view piece) {
    if (ended_) {
      CountAfterEnd(piece);
      return true;
    }
    if (tokenizer_.stopped()) {
      return false;
    }
    if (after_cr_ && !piece.empty()) {
      after_cr_ = false;
      if (piece.front() == '\n') {
        piece.remove_prefix(1);  // the LF of a CR LF
      }
    }
    while (!piece.empty()) {
      if (pending_.empty() && static_cast<std::uint8_t>(piece.front()) == kEndOfFileMark) {
        ended_ = true;
        CountAfterEnd(piece.substr(1));
        return true;
      }
      std::size_t end = 0;
      while (end < piece.size() && piece[end] != '\r' && piece[end] != '\n') {
        ++end;
      }
      if (end == piece.size()) {
        return Gather(piece) != Ending::kStopped;  // the line goes on in the next piece
      }
      switch (EndLine(piece.substr(0, end))) {
        case Ending::kGoOn:
          break;
        case Ending::kStopped:
          return false;
        case Ending::kMarked:
          CountAfterEnd(piece.substr(end));
          return true;
      }
      const char stop = piece[end];
      piece.remove_prefix(end + 1);
      if (stop == '\r') {
        if (piece.empty()) {
          after_cr_ = true;
        } else if (piece.front() == '\n') {
          piece.remove_prefix(1);
        }
      }
    }
    return true;
  }

  Tokenization Finish() {
    if (!ended_ && !tokenizer_.stopped() && !pending_.empty()) {
      // The last line, without a line end: the 0x1A bytes that end the text are no part of it.
      const std::size_t last = pending_.find_last_not_of(static_cast<char>(kEndOfFileMark));
      pending_.resize(last == std::string::npos ? 0 : last + 1);
      if (!pending_.empty()) {
        EndLine({});
      }
    }
    return tokenizer_.Finish(after_end_ - trailing_marks_);
  }

 private:
  enum class Ending {
    kGoOn,
    kStopped,  // the line stopped the run
    kMarked,   // the line held the end-of-file mark: the text ends there
  };

  // The rest of a line that goes on in a later piece. A text line longer than any program stops
  // the run there, unless the end-of-file mark stands in it: the text then ends at the mark, and
  // the rest of `part` is counted.
  Ending Gather(std::string_view part) {
    if (pending_.size() + part.size() > format::kLargestProgram) {
      if (pending_.find(static_cast<char>(kEndOfFileMark)) == std::string::npos &&
          part.find(static_cast<char>(kEndOfFileMark)) == std::string_view::npos) {
        tokenizer_.StopAtLongLine();
        return Ending::kStopped;
      }
      pending_.append(part);
      const Ending ending = TakeLine(pending_, true);
      pending_.clear();
      return ending;
    }
    pending_.append(part);
    return Ending::kGoOn;
  }

  // A line ends with `last`, the part of it in the piece at hand. A line longer than any program
  // is taken as Gather takes one, whether it lies in one piece or spans many.
  Ending EndLine(std::string_view last) {
    if (pending_.empty() && last.size() > format::kLargestProgram) {
      return Gather(last);  // stopped, or taken up to its end-of-file mark
    }
    if (!pending_.empty()) {
      switch (Gather(last)) {
        case Ending::kGoOn:
          break;
        case Ending::kStopped:
          return Ending::kStopped;
        case Ending::kMarked:
          return Ending::kMarked;
      }
      last = pending_;
    }
    const Ending ending = TakeLine(last, false);
    pending_.clear();
    return ending;
  }

  // Hands the text line `line` (with `cut`, the start of one too long for any program) to the
  // tokenizer; at its end-of-file mark the text ends, and what follows the mark is counted.
  Ending TakeLine(std::string_view line, bool cut) {
    std::size_t mark = std::string_view::npos;
    if (!tokenizer_.TakeTextLine(line, mark, cut)) {
      return Ending::kStopped;
    }
    if (mark == std::string_view::npos) {
      return Ending::kGoOn;
    }
    ended_ = true;
    CountAfterEnd(line.substr(mark + 1));
    return Ending::kMarked;
  }

  void CountAfterEnd(std::string_view rest) {
    after_end_ += rest.size();
    const std::size_t last = rest.find_last_not_of(static_cast<char>(kEndOfFileMark));
    trailing_marks_ =
        last == std::string_view::npos ? trailing_marks_ + rest.size() : rest.size() - last - 1;
  }

  Tokenizer tokenizer_;
  std::string pending_;    // the start of a line that spans pieces
  bool after_cr_ = false;  // the last piece ended with a CR, whose LF may open the next
  bool ended_ = false;     // the end-of-file mark was met
  std::uint64_t after_end_ = 0;
  std::uint64_t trailing_marks_ = 0;  // the 0x1A bytes that end what followed the mark
};

TextTokenizer::TextTokenizer(const TokenizeOptions& options)
    : lines_(std::make_unique<Lines>(options)) {}

TextTokenizer::~TextTokenizer() = default;

bool TextTokenizer::Take(std::span<const std::uint8_t> piece) {
  return lines_->Take(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
}

Tokenization TextTokenizer::Finish() {
  return lines_->Finish();
}

Tokenization Tokenize(std::span<const std::uint8_t> text, const TokenizeOptions& options) {
  TextTokenizer tokenizer(options);
  tokenizer.Take(text);
  return tokenizer.Finish();
}

}  // namespace toktxt
