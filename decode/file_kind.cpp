#include "toktxt/file_kind.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/cipher.h"
#include "format/format.h"
#include "toktxt/character_map.h"

namespace toktxt {
namespace {

using detail::TextState;

// ---- The program test (file_kind.h tells the rule).

// Of a file that ends its records with the end mark, the bytes that may follow it: a copy
// rounded up to a disk's 512-byte sector leaves fewer than that of whatever the disk held.
constexpr std::size_t kMostBytesAfterEndMark = 511;
// The first bytes kept of a file whose first byte is a program's: one more than a program has.
constexpr std::size_t kProgramStartKept = format::kLargestProgram + 1;

// What the scan for a line's end makes of a byte of code: the operand bytes of a constant (0 to
// 8) that it passes over, or a byte that changes the scan.
enum CodeByte : std::uint8_t {
  kEndsLine = 9,
  kOpensString,
  kOpensComment,
  kOpensData,
  kTwoByteToken,
};
constexpr std::array<std::uint8_t, 256> kCodeBytes = [] {
  std::array<std::uint8_t, 256> codes{};
  for (unsigned byte = 0; byte < codes.size(); ++byte) {
    codes[byte] = static_cast<std::uint8_t>(format::OperandBytes(static_cast<std::uint8_t>(byte)));
  }
  codes[format::kEndOfLine] = kEndsLine;
  codes[format::kQuote] = kOpensString;
  codes[format::kRemToken] = kOpensComment;
  codes[format::kDataToken] = kOpensData;
  for (unsigned prefix = format::kPrefixFD; prefix <= 0xFF; ++prefix) {
    codes[prefix] = kTwoByteToken;
  }
  return codes;
}();

// The first index from `at` on whose byte of code has a code in kCodeBytes (every byte below
// 0x20, a quote, DATA, REM and the prefixes of two-byte tokens are looked at; the others only
// stand for themselves), or at least text.size().
std::size_t NextCodeStop(std::span<const std::uint8_t> text, std::size_t at) {
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below_0x20 = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
  const __m128i above_0xfc = _mm_set1_epi8(static_cast<char>(0xFC ^ 0x80));
  const __m128i quote = _mm_set1_epi8(static_cast<char>(format::kQuote));
  const __m128i data = _mm_set1_epi8(static_cast<char>(format::kDataToken));
  const __m128i rem = _mm_set1_epi8(static_cast<char>(format::kRemToken));
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i flipped = _mm_xor_si128(bytes, flip);  // unsigned order in signed compares
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(flipped, below_0x20), _mm_cmpgt_epi8(flipped, above_0xfc)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, data), _mm_cmpeq_epi8(bytes, rem))));
    if (const int mask = _mm_movemask_epi8(stops); mask != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (at < text.size() && kCodeBytes[text[at]] == 0) {
    ++at;
  }
  return at;
}

// The first index from `at` on of a 0x00, `a` or `b`, or text.size().
std::size_t NextOf(std::span<const std::uint8_t> text, std::size_t at, std::uint8_t a,
                   std::uint8_t b) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_set1_epi8(static_cast<char>(a));
  const __m128i second = _mm_set1_epi8(static_cast<char>(b));
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i found =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, zero),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)));
    if (const int mask = _mm_movemask_epi8(found); mask != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (at < text.size() && text[at] != format::kEndOfLine && text[at] != a && text[at] != b) {
    ++at;
  }
  return at;
}

// The index of the 0x00 that ends the statements starting at `from`, as the decoder finds it (a
// 0x00 among a constant's operands ends nothing; strings, comments and DATA hold any byte but
// 0x00), or text.size() when the text ends first.
std::size_t EndOfLine(std::span<const std::uint8_t> text, std::size_t from) {
  const std::size_t size = text.size();
  const auto ends = [&](std::size_t at) { return at == size || text[at] == format::kEndOfLine; };
  std::size_t i = from;
  for (;;) {
    i = NextCodeStop(text, i);
    if (i >= size) {
      return size;
    }
    const std::uint8_t code = kCodeBytes[text[i]];
    if (code < kEndsLine) {
      i += 1 + std::size_t{code};
      continue;
    }
    switch (code) {
      case kEndsLine:
        return i;
      case kTwoByteToken:
        // A 0x00 behind the prefix (refused by the decoder) ends the line.
        i += i + 1 < size && text[i + 1] != format::kEndOfLine ? std::size_t{2} : std::size_t{1};
        break;
      case kOpensString:
        i = NextOf(text, i + 1, format::kQuote, format::kQuote);
        if (ends(i)) {
          return i;
        }
        ++i;  // behind the closing quote
        break;
      case kOpensComment:
        return NextOf(text, i + 1, format::kEndOfLine, format::kEndOfLine);
      default:  // kOpensData: items, and strings among them, up to a colon outside them
        for (;;) {
          i = NextOf(text, i + 1, format::kQuote, format::kColon);
          if (ends(i)) {
            return i;
          }
          if (text[i] == format::kColon) {
            break;
          }
          i = NextOf(text, i + 1, format::kQuote, format::kQuote);
          if (ends(i)) {
            return i;
          }
        }
        ++i;  // behind the colon
        break;
    }
  }
}

// Whether `text` (the kind byte, then the records, deciphered) holds line records as GW-BASIC
// saves them, by the rule of file_kind.h.
bool HoldsLineRecords(std::span<const std::uint8_t> text) {
  bool saved_so_far = true;  // the records walked keep every rule of a saved program
  bool first = true;
  unsigned previous_link = 0;
  unsigned previous_line = 0;
  for (std::size_t at = 1;;) {
    if (text.size() - at < 2) {
      return saved_so_far;  // cut short in a link
    }
    const unsigned link = text[at] | static_cast<unsigned>(text[at + 1]) << 8;
    if (format::IsEndMark(text[at], text[at + 1])) {
      const std::span<const std::uint8_t> rest = text.subspan(at + 2);
      return rest.size() <= kMostBytesAfterEndMark ||
             std::all_of(rest.begin(), rest.end(), [](std::uint8_t byte) {
               return byte == 0x00 || byte == format::kEndOfFileMark;
             });
    }
    const std::size_t statements = std::min(at + 4, text.size());
    unsigned line = previous_line;
    if (text.size() - at >= 4) {
      line = text[at + 2] | static_cast<unsigned>(text[at + 3]) << 8;
      saved_so_far =
          saved_so_far && line <= format::kLargestLineNumber && (first || line > previous_line);
    }
    const std::size_t end = EndOfLine(text, statements);
    saved_so_far = saved_so_far && end - statements <= format::kLargestStatementBytes;
    if (end >= text.size()) {
      return saved_so_far;  // cut short in a record
    }
    // Each link lies as far beyond the one before as its record is long.
    const std::size_t length = end + 1 - at;
    saved_so_far = saved_so_far && (first || link - previous_link == length);
    first = false;
    previous_link = link;
    previous_line = line;
    at = end + 1;
  }
}

// Whether every LF byte of `file` stands right behind a CR, and there is one: the only files that
// a CR LF transfer can have made.
bool MayBeTransferred(std::span<const std::uint8_t> file) {
  bool line_feed = false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == format::kLineFeed) {
      if (i == 0 || file[i - 1] != format::kCarriageReturn) {
        return false;
      }
      line_feed = true;
    }
  }
  return line_feed;
}

// The program test of a whole file whose first byte is 0xFF or 0xFE, at most a program long.
bool HoldsProgram(std::span<const std::uint8_t> file) {
  // A protected program's records are tested deciphered, in a copy; a plain one's where they lie.
  const auto records_hold = [](std::span<const std::uint8_t> bytes) {
    if (bytes[0] != format::kProtectedKind) {
      return HoldsLineRecords(bytes);
    }
    std::vector<std::uint8_t> deciphered(bytes.begin(), bytes.end());
    format::Decipher(std::span(deciphered).subspan(1));
    return HoldsLineRecords(deciphered);
  };
  if (records_hold(file)) {
    return true;
  }
  if (!MayBeTransferred(file)) {
    return false;
  }
  // The transfer undone: the CR before every LF dropped, then deciphered.
  std::vector<std::uint8_t> undone;
  undone.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i + 1 < file.size() && file[i + 1] == format::kLineFeed) {
      continue;
    }
    undone.push_back(file[i]);
  }
  return records_hold(undone);
}

// What the first bytes of a file that starts with a program's kind byte but holds no program
// tell of it.
FileKind NoProgramKind(std::span<const std::uint8_t> start) {
  const auto starts_with = [&](std::initializer_list<std::uint8_t> bytes) {
    return start.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), start.begin());
  };
  if (starts_with({0xFF, 0xD8, 0xFF})) {
    return FileKind::kJpegImage;
  }
  if (starts_with({0xFF, 'W', 'P', 'C'})) {
    return FileKind::kWordPerfect;
  }
  if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) {
    return FileKind::kUtf16Text;
  }
  return FileKind::kOther;
}

// ---- The text rule (file_kind.h tells it), a byte at a time.

enum Part : std::uint8_t {
  kLineStart,   // blanks and tabs only so far
  kLineNumber,  // the digits that start the line
  kCode,        // outside strings, comments and DATA
  kString,
  kComment,
  kData,
  kDataString,  // a string among DATA items
};

enum Verdict : std::uint8_t {
  kUndecided,
  kIsText,            // the mark starts a line behind a CR LF: a text, whatever follows
  kIfPaddingFollows,  // any other mark: a text if only padding follows it
  kNoText,
};

// How far `word` spells REM or DATA: none, R, RE, D, DA, DAT, and a word that spells neither.
enum Word : std::uint8_t { kNoWord, kR, kRe, kD, kDa, kDat, kOtherWord };

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t kOrderMarkDone = 3;

// What a byte is to the listing that the text stands for.
enum class Step {
  kByte,     // a byte of the line at hand
  kLineEnd,  // a CR or an LF
  kMark,     // the end-of-file mark
  kSkipped,  // a byte of the byte order mark, or one behind the mark
};

bool IsControl(std::uint8_t byte) {
  return (byte < 0x20 && byte != format::kTab && byte != format::kLineFeed &&
          byte != format::kCarriageReturn) ||
         byte == 0x7F;
}

bool IsPadding(std::uint8_t byte) {
  return byte == 0x00 || byte == format::kEndOfFileMark || byte == ' ' || byte == format::kTab ||
         byte == format::kLineFeed || byte == format::kCarriageReturn;
}

char UpperLetter(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') {
    return static_cast<char>(byte - 'a' + 'A');
  }
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte) : '\0';
}

void NoText(TextState& state) {
  state.verdict = kNoText;
}

// The end-of-file mark met, at the start of a line behind a CR LF, or anywhere else.
Step Mark(TextState& state, bool behind_crlf) {
  state.marked = true;
  if (state.verdict == kUndecided) {
    state.verdict = !state.content ? kNoText : behind_crlf ? kIsText : kIfPaddingFollows;
  }
  return Step::kMark;
}

// A letter of a word outside strings: REM starts a comment, DATA its items.
void TakeLetter(TextState& state, char letter) {
  if (!state.name_before) {
    state.word = letter == 'R' ? kR : letter == 'D' ? kD : kOtherWord;
    return;
  }
  switch (state.word) {
    case kR:
      state.word = letter == 'E' ? kRe : kOtherWord;
      break;
    case kRe:
      state.word = kOtherWord;
      if (letter == 'M') {
        state.part = kComment;
      }
      break;
    case kD:
      state.word = letter == 'A' ? kDa : kOtherWord;
      break;
    case kDa:
      state.word = letter == 'T' ? kDat : kOtherWord;
      break;
    case kDat:
      state.word = kOtherWord;
      if (letter == 'A') {
        state.part = kData;
      }
      break;
    default:
      state.word = kOtherWord;
      break;
  }
}

// A byte of a line's statements, outside strings, comments and DATA.
Step TakeCode(TextState& state, std::uint8_t byte) {
  if (byte == format::kEndOfFileMark) {
    return Mark(state, false);
  }
  if (IsControl(byte)) {
    NoText(state);
    return Step::kByte;
  }
  if (const char letter = UpperLetter(byte); letter != '\0') {
    TakeLetter(state, letter);
    state.name_before = true;
    return Step::kByte;
  }
  const bool name_character = (byte >= '0' && byte <= '9') || byte == '.';
  if (name_character && state.name_before) {
    state.word = kOtherWord;
  } else {
    state.word = kNoWord;
  }
  state.name_before = name_character;
  if (byte == format::kQuote) {
    state.part = kString;
  } else if (byte == '\'') {
    state.part = kComment;
  }
  return Step::kByte;
}

Step ScanByte(TextState& state, std::uint8_t byte) {
  if (state.order_mark < kOrderMarkDone) {
    if (byte == kByteOrderMark[state.order_mark]) {
      ++state.order_mark;
      return Step::kSkipped;
    }
    if (state.order_mark > 0) {
      NoText(state);  // a part of a byte order mark starts no line
    }
    state.order_mark = kOrderMarkDone;
  }
  if (state.marked) {
    if (state.verdict == kIfPaddingFollows && !IsPadding(byte)) {
      NoText(state);
    }
    return Step::kSkipped;
  }
  if (byte == format::kLineFeed || byte == format::kCarriageReturn) {
    state.crlf_line = byte == format::kLineFeed && state.after_cr;
    state.after_cr = byte == format::kCarriageReturn;
    state.part = kLineStart;
    state.word = kNoWord;
    state.name_before = false;
    return Step::kLineEnd;
  }
  state.after_cr = false;
  if (byte == 0x00) {
    NoText(state);
    return Step::kByte;
  }
  const bool blank = byte == ' ' || byte == format::kTab;
  switch (state.part) {
    case kLineStart:
      if (blank) {
        return Step::kByte;
      }
      if (byte == format::kEndOfFileMark) {
        return Mark(state, state.crlf_line);
      }
      state.content = true;
      if (byte < 0x21 || byte > 0x7E) {
        NoText(state);  // a line starts with a printable ASCII character
        state.part = kCode;
        return Step::kByte;
      }
      if (byte >= '0' && byte <= '9') {
        state.part = kLineNumber;
        return Step::kByte;
      }
      state.part = kCode;
      return TakeCode(state, byte);
    case kLineNumber:
      if (byte >= '0' && byte <= '9') {
        return Step::kByte;
      }
      state.part = kCode;
      state.name_before = false;
      return TakeCode(state, byte);
    case kCode:
      state.content = state.content || !blank;
      return TakeCode(state, byte);
    case kString:
      state.content = true;
      if (byte == format::kQuote) {
        state.part = kCode;
        state.word = kNoWord;
        state.name_before = false;
      }
      return Step::kByte;
    case kComment:
      state.content = true;
      return Step::kByte;
    case kData:
      state.content = state.content || !blank;
      if (byte == format::kQuote) {
        state.part = kDataString;
      } else if (byte == format::kColon) {
        state.part = kCode;
        state.word = kNoWord;
        state.name_before = false;
      }
      return Step::kByte;
    case kDataString:
      state.content = true;
      if (byte == format::kQuote) {
        state.part = kData;
      }
      return Step::kByte;
  }
  return Step::kByte;
}

// Whether a file whose every byte the scan has seen is a text.
bool IsTextFile(const TextState& state) {
  switch (state.verdict) {
    case kIsText:
    case kIfPaddingFollows:
      return true;
    case kUndecided:
      return state.content;
    default:
      return false;
  }
}

}  // namespace

void KindTest::Add(std::span<const std::uint8_t> piece) {
  if (piece.empty()) {
    return;
  }
  // Of a file that starts as a program does, enough for the program test; of any other, its
  // first bytes, for its look.
  const bool program_start =
      size_ > 0 ? format::IsProgramKind(start_[0]) : format::IsProgramKind(piece[0]);
  const std::size_t kept = program_start ? kProgramStartKept : 4;
  if (start_.size() < kept) {
    const std::size_t more = std::min(kept - start_.size(), piece.size());
    start_.insert(start_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(more));
  }
  const std::uint64_t before = size_;
  size_ += piece.size();
  holds_program_ = -1;
  if (program_start) {
    NoText(text_);  // a line starts with a printable ASCII character
  }
  if (!text_.marked) {
    text_size_ = size_;
  }
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (text_.verdict == kNoText || text_.verdict == kIsText) {
      break;  // settled: the rest cannot change it
    }
    if (ScanByte(text_, piece[i]) == Step::kMark) {
      text_size_ = before + i;
    }
  }
}

FileKind KindTest::kind() const {
  if (size_ == 0) {
    return FileKind::kOther;  // no kind byte, and nothing to read as text
  }
  switch (start_[0]) {
    case format::kTokenizedKind:
    case format::kProtectedKind:
      if (holds_program_ < 0) {
        holds_program_ = size_ <= format::kLargestProgram && HoldsProgram(start_) ? 1 : 0;
      }
      if (holds_program_ == 1) {
        return start_[0] == format::kTokenizedKind ? FileKind::kProgram : FileKind::kProtected;
      }
      return NoProgramKind(start_);
    case format::kQuickBasicKind:
      return FileKind::kQuickBasic;
    case format::kBsaveKind:
      return FileKind::kBsave;
    default:
      return text() && IsTextFile(text_) ? FileKind::kText : FileKind::kOther;
  }
}

FileLook KindTest::look() const {
  if (size_ == 0 || kind() != FileKind::kOther) {
    return FileLook::kUnknown;
  }
  if (format::IsProgramKind(start_[0])) {
    return FileLook::kProgramKindByte;
  }
  if (size_ < 2) {
    return FileLook::kUnknown;
  }
  if (start_[0] == 'P' && start_[1] == 'K') {
    return FileLook::kZipArchive;
  }
  if (start_[0] == 'M' && start_[1] == 'Z') {
    return FileLook::kExecutable;
  }
  return FileLook::kUnknown;
}

bool KindTest::text() const {
  return text_.verdict != kNoText;
}

bool KindTest::settled() const {
  if (size_ == 0) {
    return false;
  }
  switch (start_[0]) {
    case format::kTokenizedKind:
    case format::kProtectedKind:
      return size_ > format::kLargestProgram;
    case format::kQuickBasicKind:
    case format::kBsaveKind:
      return true;
    default:
      return text_.verdict == kNoText || text_.verdict == kIsText;
  }
}

FileKind KindOf(std::span<const std::uint8_t> bytes) {
  KindTest test;
  test.Add(bytes);
  return test.kind();
}

bool IsText(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), format::IsTextByte);
}

std::string TextListing(std::span<const std::uint8_t> text, const Options& options) {
  // A text behind a UTF-8 byte order mark is UTF-8 already: no map takes its bytes.
  const bool order_mark =
      text.size() >= std::size(kByteOrderMark) &&
      std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), text.begin());
  const CharacterMap* map = order_mark                        ? nullptr
                            : options.prepared_map != nullptr ? &options.prepared_map->map()
                                                              : options.character_map;
  const std::string_view line_end = options.lf_line_ends ? "\n" : "\r\n";
  std::string listing;
  listing.reserve(text.size() + text.size() / 8);
  std::string line;
  const auto end_line = [&] {
    listing += line;
    listing += line_end;
    line.clear();
  };
  TextState state;
  bool after_cr = false;
  for (const std::uint8_t byte : text) {
    switch (ScanByte(state, byte)) {
      case Step::kSkipped:
        break;
      case Step::kByte:
        after_cr = false;
        if (map != nullptr) {
          line += (*map)[byte];
        } else {
          line += static_cast<char>(byte);
        }
        break;
      case Step::kLineEnd:
        if (after_cr && byte == format::kLineFeed) {
          after_cr = false;  // the LF of a CR LF
          break;
        }
        after_cr = byte == format::kCarriageReturn;
        end_line();
        break;
      case Step::kMark:
        // Blanks and tabs before a mark that starts a line are no line.
        if (line.find_first_not_of(" \t") != std::string::npos) {
          end_line();
        }
        return listing;
    }
  }
  if (!line.empty()) {
    end_line();
  }
  return listing;
}

}  // namespace toktxt
