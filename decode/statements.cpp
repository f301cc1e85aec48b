#include "decode/statements.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
// The rule offsets are made with vector instructions on x86-64, with the GCC and clang builtins.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOKTXT_X86_VECTORS 1
#include <immintrin.h>
#else
#define TOKTXT_X86_VECTORS 0
#endif

#include "decode/constants.h"
#include "decode/format.h"
#include "decode/keywords.h"
#include "decode/lines.h"
#include "numtext/number_text.h"

namespace toktxt {
namespace {

// What a statement byte outside string literals, comments and DATA items stands for.
enum class Action : std::uint8_t {
  kText,          // a fixed text: a keyword, or nothing for an unused token value
  kCarried,       // a plain character, carried over
  kQuote,         // a double quote, opening a string literal
  kColon,         // a colon: the byte after it may start a comment
  kRem,           // the REM token: a comment to the end of the line
  kEndOfLine,     // 0x00
  kData,          // the DATA token: its items follow as typed
  kPrefix,        // the first byte of a two-byte token
  kConstant,      // a numeric constant token
  kDamage,        // 0x07, 0x08 and 0x0A, left behind by a CR LF conversion: dropped and flagged
  kRefusedToken,  // 0x0D, 0x10 and 0x1B: no token
  kWhile,         // in GW-BASIC's listing form: WHILE, whose stored + is not written
};

// 16 bytes, so that a keyword's text is written by one fixed-size copy of the rule.
struct ByteRule {
  char text[14];  // kText: the text, `size` bytes of it
  std::uint8_t size;
  Action action;
};
static_assert(sizeof(ByteRule) == 16);

constexpr ByteRule TextRule(std::string_view text) {
  if (text.size() > sizeof ByteRule::text) {
    throw "keyword text too long for a rule";  // stops the compile-time table
  }
  ByteRule rule{{}, static_cast<std::uint8_t>(text.size()), Action::kText};
  for (std::size_t i = 0; i < text.size(); ++i) {
    rule.text[i] = text[i];
  }
  return rule;
}

constexpr ByteRule ActionRule(Action action) {
  return ByteRule{{}, 0, action};
}

// The rules of all bytes. With `carried_as_text`, plain characters are texts of their own byte:
// the table for listings without a character map. With `gwbasic`, GW-BASIC's listing form.
constexpr std::array<ByteRule, 256> MakeRules(bool carried_as_text, bool gwbasic) {
  std::array<ByteRule, 256> rules{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteRule& rule = rules[byte];
    if (byte == format::kEndOfLine) {
      rule = ActionRule(Action::kEndOfLine);
    } else if (byte == format::kTab) {
      rule = ByteRule{{'\t'}, 1, Action::kText};  // typed between statements: kept as it is
    } else if (byte <= format::kLastLowPlain ||
               (byte >= format::kFirstPrintable && byte <= format::kLastPrintable)) {
      rule = carried_as_text ? ByteRule{{static_cast<char>(byte)}, 1, Action::kText}
                             : ActionRule(Action::kCarried);
    } else if (byte <= 0x0A) {
      rule = ActionRule(Action::kDamage);
    } else if (format::IsRefusedToken(static_cast<std::uint8_t>(byte))) {
      rule = ActionRule(Action::kRefusedToken);
    } else if (byte <= 0x1F) {
      rule = ActionRule(Action::kConstant);
    } else if (byte >= format::kFirstKeywordToken && byte <= format::kLastKeywordToken) {
      rule = TextRule(KeywordTable[byte - format::kFirstKeywordToken]);
    } else if (byte >= format::kPrefixFD) {
      rule = ActionRule(Action::kPrefix);
    } else {
      rule = TextRule("");  // 0x80 and 0xF5..0xFC: unused token values, dropped
    }
  }
  rules[format::kQuote] = ActionRule(Action::kQuote);
  rules[format::kColon] = ActionRule(Action::kColon);
  rules[format::kRemToken] = ActionRule(Action::kRem);
  rules[format::kDataToken] = ActionRule(Action::kData);
  if (gwbasic) {
    rules[format::kWhileToken] = ActionRule(Action::kWhile);
  }
  return rules;
}

// The rules that the copy of text runs reads, in six blocks of 256 chosen by the byte before:
//
//   0  after an ordinary byte
//   1  after the prefix 0xFD, 0xFE or 0xFF: the second byte of a two-byte token, which writes
//   2  the token's text (the prefix wrote nothing). A two-byte token without a keyword ends the
//   3  run and is left to WritePrefixKeyword.
//   4  after the one-byte constant token 0x0F (which wrote nothing): its operand, written as
//      its decimal value; the few operands that would choose a block end the run
//   5  after a colon (which wrote nothing): the byte's text from block 0 behind a colon. A byte
//      that may make the colon part of something else (REM, ELSE) or that has no text of its
//      own ends the run, and the colon is taken again outside it.
//
// Digit tokens 0x11..0x1A are their digit in every block 0 and 5. Whenever the run ends in a
// block other than 0, the byte that chose the block is taken again outside the run.
inline constexpr std::size_t kBlockSize = 256;
// The prefix bytes, blocks 1 to 3 in their order.
inline constexpr unsigned kPrefixCount = format::kPrefixFF - format::kPrefixFD + 1;
static_assert(kPrefixCount == 3);
inline constexpr std::size_t kOperandBlock = 4 * kBlockSize;
inline constexpr std::size_t kColonBlock = 5 * kBlockSize;
using RunTable = std::array<ByteRule, 6 * kBlockSize>;

// The decimal text of a byte, 0 to 255.
constexpr ByteRule ByteValueRule(unsigned value) {
  char digits[3] = {};
  std::uint8_t size = 0;
  if (value >= 100) {
    digits[size++] = static_cast<char>('0' + value / 100);
  }
  if (value >= 10) {
    digits[size++] = static_cast<char>('0' + value / 10 % 10);
  }
  digits[size++] = static_cast<char>('0' + value % 10);
  return ByteRule{{digits[0], digits[1], digits[2]}, size, Action::kText};
}

// The rule `rule` behind a colon, or the end of the run when it has no room for the colon.
constexpr ByteRule AfterColon(const ByteRule& rule) {
  if (rule.action != Action::kText || rule.size >= sizeof ByteRule::text) {
    return ActionRule(Action::kColon);
  }
  ByteRule behind{{':'}, static_cast<std::uint8_t>(rule.size + 1), Action::kText};
  for (std::size_t i = 0; i < rule.size; ++i) {
    behind.text[i + 1] = rule.text[i];
  }
  return behind;
}

// In the run table the eighth byte of a rule is its size mark: the size of a text shorter than
// 8 bytes, so that the run finds a short text and its size in one load (CopyTexts), and above 7
// for every other rule: a longer text, whose eighth character it is, or an action.
inline constexpr std::size_t kSizeMark = 7;

// False for a text of 8 bytes or more whose eighth byte would read as a size mark.
constexpr bool TakesSizeMark(const ByteRule& rule) {
  return rule.action != Action::kText || rule.size <= kSizeMark ||
         static_cast<std::uint8_t>(rule.text[kSizeMark]) > kSizeMark;
}

constexpr ByteRule WithSizeMark(ByteRule rule) {
  if (rule.action != Action::kText) {
    rule.text[kSizeMark] = static_cast<char>(0xFF);
  } else if (rule.size <= kSizeMark) {
    rule.text[kSizeMark] = static_cast<char>(rule.size);
  }
  return rule;
}

constexpr RunTable MakeRunTable(const std::array<ByteRule, 256>& one_byte, bool gwbasic) {
  RunTable table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteRule rule = one_byte[byte];
    if (byte >= format::kPrefixFD || byte == format::kByteToken || byte == format::kColon) {
      rule = TextRule("");  // written with the byte after it
    } else if (byte >= format::kFirstDigitToken && byte <= format::kLastDigitToken) {
      rule =
          ByteRule{{static_cast<char>('0' + (byte - format::kFirstDigitToken))}, 1, Action::kText};
    }
    table[byte] = rule;
    // An operand that would choose a block of its own is left to DecodeByteConstant.
    table[kOperandBlock + byte] =
        byte >= format::kPrefixFD || byte == format::kByteToken || byte == format::kColon
            ? ActionRule(Action::kConstant)
            : ByteValueRule(byte);
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[kColonBlock + byte] = AfterColon(table[byte]);
  }
  table[kColonBlock + format::kRemToken] = ActionRule(Action::kColon);
  if (gwbasic) {
    table[kColonBlock + format::kElseToken] = ActionRule(Action::kColon);
  }
  for (unsigned prefix = 0; prefix < kPrefixCount; ++prefix) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string_view text =
          second < format::kLowestSecondByte
              ? std::string_view()
              : PrefixKeywordText(static_cast<std::uint8_t>(format::kPrefixFD + prefix),
                                  static_cast<std::uint8_t>(second));
      table[(prefix + 1) * kBlockSize + second] =
          text.empty() ? ActionRule(Action::kPrefix) : TextRule(text);
    }
  }
  for (ByteRule& rule : table) {
    if (!TakesSizeMark(rule)) {
      throw "a keyword text whose eighth byte reads as a size mark";  // stops the compile
    }
    rule = WithSizeMark(rule);
  }
  return table;
}

// The block of the byte after each byte value, as the byte offset of the block in the run table.
// In blocks 1 to 3 the byte is a second byte (0x81 to 0xFC while the run goes on), which chooses
// block 0; in block 4 the operands that would choose another block end the run. The block depends
// on the byte alone, not on the block the byte was read in, so that the rule of every byte of a
// run is known from the byte and the one before it, ahead of the run (RuleOffsets).
constexpr std::array<std::uint16_t, 256> MakeNextBlockOffsets() {
  std::array<std::uint16_t, 256> blocks{};
  for (unsigned prefix = 0; prefix < kPrefixCount; ++prefix) {
    blocks[format::kPrefixFD + prefix] =
        static_cast<std::uint16_t>((prefix + 1) * kBlockSize * sizeof(ByteRule));
  }
  blocks[format::kByteToken] = kOperandBlock * sizeof(ByteRule);
  blocks[format::kColon] = kColonBlock * sizeof(ByteRule);
  return blocks;
}
constexpr std::array<std::uint16_t, 256> kNextBlockOffsets = MakeNextBlockOffsets();
static_assert(sizeof(RunTable) <= 0x10000, "rule offsets are 16 bits");

#if TOKTXT_X86_VECTORS
// The rule offsets of `bytes[index]` on, up to `bytes[end]` or a little before it, into `out`
// at the same indices, in vectors; returns the index of the first byte left. `bytes[-1]` is
// read too. Each lane: the block that the byte before chooses (1 to 3 for the prefixes FD to FF,
// 4 for the one-byte constant token, 5 for a colon) in its high byte, the byte in its low one,
// multiplied by the size of a rule. SSE2 is in every x86-64.
static_assert(kOperandBlock == 4 * kBlockSize && kColonBlock == 5 * kBlockSize);
static_assert(format::kPrefixFD == 0xFD && format::kPrefixFF == 0xFF);
static_assert(sizeof(ByteRule) == 16);

std::size_t MakeOffsets16(const std::uint8_t* bytes, std::size_t index, std::size_t end,
                          std::uint16_t* out) {
  const __m128i below_prefixes = _mm_set1_epi8(static_cast<char>(format::kPrefixFD - 1));
  const __m128i byte_token = _mm_set1_epi8(static_cast<char>(format::kByteToken));
  const __m128i colon = _mm_set1_epi8(static_cast<char>(format::kColon));
  for (; index + 16 <= end; index += 16) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index - 1));
    __m128i block = _mm_subs_epu8(before, below_prefixes);
    block =
        _mm_or_si128(block, _mm_and_si128(_mm_cmpeq_epi8(before, byte_token), _mm_set1_epi8(4)));
    block = _mm_or_si128(block, _mm_and_si128(_mm_cmpeq_epi8(before, colon), _mm_set1_epi8(5)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index),
                     _mm_slli_epi16(_mm_unpacklo_epi8(current, block), 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index + 8),
                     _mm_slli_epi16(_mm_unpackhi_epi8(current, block), 4));
  }
  return index;
}

// The same with AVX2, 32 bytes at a time, where the processor has it.
__attribute__((target("avx2"))) std::size_t MakeOffsets32(const std::uint8_t* bytes,
                                                          std::size_t end, std::uint16_t* out) {
  std::size_t index = 0;
  const __m256i below_prefixes = _mm256_set1_epi8(static_cast<char>(format::kPrefixFD - 1));
  const __m256i byte_token = _mm256_set1_epi8(static_cast<char>(format::kByteToken));
  const __m256i colon = _mm256_set1_epi8(static_cast<char>(format::kColon));
  for (; index + 32 <= end; index += 32) {
    const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + index));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + index - 1));
    __m256i block = _mm256_subs_epu8(before, below_prefixes);
    block = _mm256_or_si256(
        block, _mm256_and_si256(_mm256_cmpeq_epi8(before, byte_token), _mm256_set1_epi8(4)));
    block = _mm256_or_si256(
        block, _mm256_and_si256(_mm256_cmpeq_epi8(before, colon), _mm256_set1_epi8(5)));
    // The unpacks work within the 128-bit halves: the quarters are put in the order 0, 2, 1, 3
    // first, so that the low unpack takes bytes 0 to 15 and the high one 16 to 31.
    const __m256i bytes_ordered = _mm256_permute4x64_epi64(current, 0xD8);
    const __m256i blocks_ordered = _mm256_permute4x64_epi64(block, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index),
                        _mm256_slli_epi16(_mm256_unpacklo_epi8(bytes_ordered, blocks_ordered), 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index + 16),
                        _mm256_slli_epi16(_mm256_unpackhi_epi8(bytes_ordered, blocks_ordered), 4));
  }
  return MakeOffsets16(bytes, index, end, out);
}
#endif

// The offsets in the run table of the rules of a window of program bytes, made ahead of the text
// runs that read them: the offset of the byte at index i is that of its rule in the block that
// the byte at i - 1 chooses. Offsets depend on the two bytes alone, so a window serves every run
// that passes through it. The first byte of a run is read in block 0 whatever stands before it:
// the run sets its offset with ReadInFirstBlock.
class RuleOffsets {
 public:
  static constexpr std::size_t kSize = 1024;

  // The offset of the byte at `index` of `program` (index >= 1); the window is made anew when
  // `index` lies outside it. The offsets of the window are those up to index `end()`.
  std::uint16_t* At(std::span<const std::uint8_t> program, std::size_t index) {
    if (index < start_ || index >= end_) {
      Make(program, index);
    }
    return offsets_ + (index - start_);
  }
  std::size_t end() const { return end_; }

  // Sets the offset at `offset` to that of its byte `byte` in block 0.
  static void ReadInFirstBlock(std::uint16_t* offset, std::uint8_t byte) {
    *offset = static_cast<std::uint16_t>(byte * sizeof(ByteRule));
  }

 private:
  void Make(std::span<const std::uint8_t> program, std::size_t start) {
    start_ = start;
    end_ = std::min(program.size(), start + kSize);
    // The window's bytes, indexed from 0; the one before the first is there (start >= 1).
    const std::uint8_t* const bytes = program.data() + start;
    const std::size_t count = end_ - start;
    std::size_t index = 0;
#if TOKTXT_X86_VECTORS
    index = wide_vectors_ ? MakeOffsets32(bytes, count, offsets_)
                          : MakeOffsets16(bytes, 0, count, offsets_);
#endif
    for (; index < count; ++index) {
      offsets_[index] = static_cast<std::uint16_t>(kNextBlockOffsets[*(bytes + index - 1)] +
                                                   bytes[index] * sizeof(ByteRule));
    }
  }

#if TOKTXT_X86_VECTORS
  const bool wide_vectors_ = __builtin_cpu_supports("avx2");
#endif
  std::size_t start_ = 0;
  std::size_t end_ = 0;  // empty until the first window is made
  std::uint16_t offsets_[kSize];
};

// The rules of one listing form: the bytes one at a time, and in text runs.
struct RuleSet {
  std::array<ByteRule, 256> rules;
  RunTable run_rules;
};

constexpr RuleSet MakeRuleSet(bool carried_as_text, bool gwbasic) {
  const std::array<ByteRule, 256> rules = MakeRules(carried_as_text, gwbasic);
  return RuleSet{rules, MakeRunTable(rules, gwbasic)};
}

// Indexed by [mapped][gwbasic].
constexpr RuleSet kRuleSets[2][2] = {
    {MakeRuleSet(true, false), MakeRuleSet(true, true)},
    {MakeRuleSet(false, false), MakeRuleSet(false, true)},
};

}  // namespace

// The tables of a listing with a character map, made once per conversion: the text-run rules of
// the mapped rule set with each plain character's text from the map where it fits a rule, and
// the rules of carried bytes (string literals, DATA items, comments): kText with the byte's
// text from the map where it fits a rule, kCarried where it is longer.
struct MappedRunTable {
  RunTable rules;
  std::array<ByteRule, 256> carried;
};

void MappedRunTableDeleter::operator()(MappedRunTable* table) const {
  delete table;
}

namespace {

const RunTable& MappedRunRules(DecodingState& state, const RunTable& unmapped) {
  if (!state.mapped_run_table) {
    state.mapped_run_table.reset(new MappedRunTable{unmapped, {}});
    RunTable& rules = state.mapped_run_table->rules;
    std::array<ByteRule, 256>& carried = state.mapped_run_table->carried;
    const CharacterMap& map = *state.character_map;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const bool fits = map[byte].size() <= sizeof ByteRule::text;
      carried[byte] = fits ? TextRule(map[byte]) : ActionRule(Action::kCarried);
      if (rules[byte].action == Action::kCarried && fits && TakesSizeMark(carried[byte])) {
        rules[byte] = WithSizeMark(carried[byte]);
        const ByteRule behind_colon = AfterColon(rules[byte]);
        rules[kColonBlock + byte] =
            WithSizeMark(TakesSizeMark(behind_colon) ? behind_colon : ActionRule(Action::kColon));
      }
    }
  }
  return state.mapped_run_table->rules;
}

// Writes program bytes carried over as they stand, through the character map if there is one.
void WriteCarriedBytes(DecodingState& state, std::span<const std::uint8_t> bytes) {
  if (state.character_map == nullptr) {
    state.listing.Append(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  // Each byte's text is one copy of fixed size of its rule; room is asked for in batches.
  constexpr std::size_t kBatch = 64;
  static_assert(kBatch * sizeof(ByteRule) <= ListingText::kLargestRoom);
  const std::array<ByteRule, 256>& carried = state.mapped_run_table->carried;
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kBatch);
    char* start = state.listing.Room(kBatch * sizeof(ByteRule));
    char* out = start;
    for (const std::uint8_t byte : bytes.first(count)) {
      const ByteRule& rule = carried[byte];
      if (rule.action != Action::kText) {  // a text longer than a rule, from the map itself
        state.listing.Advance(static_cast<std::size_t>(out - start));
        state.listing.Append((*state.character_map)[byte]);
        start = out = state.listing.Room(kBatch * sizeof(ByteRule));
        continue;
      }
      std::memcpy(out, &rule, sizeof rule);
      out += rule.size;
    }
    state.listing.Advance(static_cast<std::size_t>(out - start));
    bytes = bytes.subspan(count);
  }
}

// Ends the listing line of a record whose statements were all taken.
void EndLine(DecodingState& state) {
  MarkSpan(state, SpanKind::kText);
  WriteLineEnd(state);
  ++state.lines;
}

// The index of the first double quote or 0x00 among the 32 bytes at `bytes`, of `left` bytes in
// all, or -1 when neither is among them or fewer than 32 are left (most literals are short: one
// test of 32 bytes finds their end).
inline int FirstQuoteOrLineEnd32(const std::uint8_t* bytes, std::size_t left) {
#if TOKTXT_X86_VECTORS
  if (left < 32) {
    return -1;
  }
  const __m128i quote = _mm_set1_epi8(static_cast<char>(format::kQuote));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
  const auto mask_of = [&](__m128i part) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(part, quote), _mm_cmpeq_epi8(part, zero))));
  };
  const std::uint32_t mask = mask_of(low) | mask_of(high) << 16;
  return mask == 0 ? -1 : std::countr_zero(mask);
#else
  (void)bytes;
  (void)left;
  return -1;
#endif
}

// The string literal whose opening quote is `bytes[quote]`, when it closes before the line
// ends: writes it, both quotes included, and returns the index behind its closing quote. Returns
// `quote` when the line or the program ends first, which is left to CopyLiteral.
std::size_t CopyClosedLiteral(DecodingState& state, std::span<const std::uint8_t> bytes,
                              std::size_t quote) {
  const std::uint8_t* const begin = bytes.data() + quote + 1;
  const std::size_t left = bytes.size() - quote - 1;
  std::size_t length = 0;  // of the text between the quotes
  if (const int first = FirstQuoteOrLineEnd32(begin, left); first >= 0) {
    if (begin[first] != format::kQuote) {
      return quote;
    }
    length = static_cast<std::size_t>(first);
  } else {
    const void* const close = std::memchr(begin, format::kQuote, left);
    if (close == nullptr) {
      return quote;
    }
    length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - begin);
    if (std::memchr(begin, format::kEndOfLine, length) != nullptr) {
      return quote;
    }
  }
  constexpr std::size_t kShortCopy = 32;
  if (state.character_map == nullptr && length + 2 <= kShortCopy &&
      bytes.size() - quote >= kShortCopy) {
    // A short literal, with enough bytes of the program behind it: one copy of fixed size.
    std::memcpy(state.listing.Room(kShortCopy), bytes.data() + quote, kShortCopy);
    state.listing.Advance(length + 2);
  } else {
    WriteCarriedBytes(state, bytes.subspan(quote, length + 2));
  }
  state.quote_count += 2;
  return quote + length + 2;
}

const ByteRule& RuleAt(const char* table, std::uint16_t offset) {
  return *reinterpret_cast<const ByteRule*>(table + offset);
}

// Writes the texts of the rules at `offsets` on, up to `stop` or the first rule that is no text
// shorter than 8 bytes, at `out`; returns where it stopped. Each text is one copy of 8 bytes of
// its rule, text and size mark read in one load: that measured faster than copies of 16 bytes
// (the copies overlap, and the listing's stores set the speed). Among the keywords only RANDOMIZE
// and texts behind a colon reach 8 bytes; the caller writes them. Four rules a round while four
// are left: the loop's own test is then made once for four bytes.
inline std::uint16_t* CopyTexts(const char* table, std::uint16_t* offsets,
                                std::uint16_t* const stop, char*& out) {
  static_assert(kSizeMark == 7);
  const auto copy = [&](std::uint16_t offset) {
    std::uint64_t text;
    std::memcpy(&text, table + offset, sizeof text);
    const auto size = static_cast<std::size_t>(
        std::endian::native == std::endian::little ? text >> 56 : text & 0xFF);
    if (size > kSizeMark) [[unlikely]] {
      return false;
    }
    std::memcpy(out, &text, sizeof text);
    out += size;
    return true;
  };
  while (stop - offsets >= 4) {
    if (!copy(offsets[0])) {
      return offsets;
    }
    if (!copy(offsets[1])) {
      return offsets + 1;
    }
    if (!copy(offsets[2])) {
      return offsets + 2;
    }
    if (!copy(offsets[3])) {
      return offsets + 3;
    }
    offsets += 4;
  }
  while (offsets < stop && copy(*offsets)) {
    ++offsets;
  }
  return offsets;
}

// The header of the record behind a line end at `data[0]`, when the run can write it itself:
// the record is there in full, it is not the end mark, its link is not 0D 0A, and the caller
// does not `leave_headers` (a line chain is followed, or line ends are LF alone, which EndLine
// writes). Writes the line end CR LF, the number and one blank at `out` and returns the end of
// them; returns null for any other header, which is left to TakeLineHeader.
char* WriteLineEndAndStart(const std::uint8_t* data, std::size_t left, bool leave_headers,
                           char* out) {
  // The 0x00 and the four bytes of the header.
  if (left < 5 || leave_headers || format::IsEndMark(data[1], data[2]) ||
      format::IsCrLf(data[1], data[2])) {
    return nullptr;
  }
  std::memcpy(out, "\r\n", 2);
  return WriteLineStart(out + 2, data[3], data[4]);
}

// Copies the run of bytes with a fixed text (keywords, digits, one-byte constants and plain
// characters) that starts at the read position: the common case, and the one that sets the
// speed. The bytes are taken straight from the program, in order, each once, their rules found
// by the offsets that `offsets` made ahead. String literals that close on their line are copied
// within the run, and so are line ends with the headers of the lines behind them, and the
// constants of two bytes (line numbers, integers, hexadecimal and octal). Returns false when the
// run took the end mark.
bool CopyTextRun(DecodingState& state, const RunTable& rules, RuleOffsets& offsets) {
  // Room is asked for in batches: each byte of input writes at most one copy of a rule, 16 bytes;
  // a line end with the header behind it takes 5 bytes for at most 8 of text, a constant of two
  // bytes 3 for at most 8, which are written with kNumberTextRoom bytes of room: the batch's room
  // has 4 rules more than it has bytes.
  constexpr std::size_t kBatch = 240;
  constexpr std::size_t kBatchRoom = (kBatch + 4) * sizeof(ByteRule);
  static_assert(kBatchRoom <= ListingText::kLargestRoom);
  static_assert(5 * sizeof(ByteRule) >= kNumberTextRoom, "room of a constant at the batch's end");
  // With a line chain to follow or LF line ends, every line end and the header behind it are
  // left to EndLine and TakeLineHeader.
  const bool leave_headers = state.chain != nullptr || state.lf_line_ends;
  const std::span<const std::uint8_t> program = state.program_text;
  const std::uint8_t* const data = program.data();
  const std::size_t size = program.size();
  const char* const table = reinterpret_cast<const char*>(rules.data());
  for (;;) {
    std::size_t next = ReadPosition(state) - 1;  // index in `program` of the next byte
    bool first_block = true;  // the byte at `next` is read in block 0, not in the one before's
    const ByteRule* stop_rule = nullptr;  // the rule of the byte that ended the run
    bool stop_in_first_block = false;     // it was read in block 0
    while (next < size) {
      std::uint16_t* const batch = offsets.At(program, next);
      if (first_block) {
        RuleOffsets::ReadInFirstBlock(batch, data[next]);
        first_block = false;
      }
      char* const start = state.listing.Room(kBatchRoom);
      char* out = start;
      const std::size_t batch_end = std::min(offsets.end(), next + kBatch);
      std::uint16_t* offset = batch;
      std::uint16_t* const offset_stop = batch + (batch_end - next);
      std::size_t resume = 0;  // set when a header or constant took the run to the batch's end
      while ((offset = CopyTexts(table, offset, offset_stop, out)) < offset_stop) {
        const ByteRule& rule = RuleAt(table, *offset);
        if (rule.action == Action::kText) {  // a long text
          std::memcpy(out, &rule, sizeof rule);
          out += rule.size;
          ++offset;
          continue;
        }
        // In block 0: a line end and the header behind it, or a constant of two bytes, when the
        // run can write them. The byte behind them is read in block 0.
        const std::size_t at = next + static_cast<std::size_t>(offset - batch);
        const bool first_block_rule = *offset < kBlockSize * sizeof(ByteRule);
        char* written = nullptr;
        std::size_t taken = 0;
        if (first_block_rule && rule.action == Action::kEndOfLine) {
          written = WriteLineEndAndStart(data + at, size - at, leave_headers, out);
          taken = 5;
          if (written != nullptr) {
            ++state.lines;
            state.quote_count = 0;
          }
        } else if (first_block_rule && rule.action == Action::kConstant &&
                   format::IsWordConstant(data[at]) && size - at >= 3) {
          written = WriteWordConstant(out, data[at],
                                      static_cast<std::uint16_t>(data[at + 2] << 8 | data[at + 1]));
          taken = 3;
        }
        if (written == nullptr) {
          stop_rule = &rule;
          stop_in_first_block = first_block_rule;
          break;
        }
        out = written;
        const std::size_t behind = at + taken;
        if (behind >= batch_end) {
          resume = behind;  // the next batch starts with the byte behind them
          first_block = true;
          break;
        }
        offset = batch + (behind - next);
        RuleOffsets::ReadInFirstBlock(offset, data[behind]);
      }
      next = resume != 0 ? resume : next + static_cast<std::size_t>(offset - batch);
      state.listing.Advance(static_cast<std::size_t>(out - start));
      if (stop_rule != nullptr) {
        if (stop_rule->action != Action::kQuote || !stop_in_first_block) {
          break;
        }
        const std::size_t behind = CopyClosedLiteral(state, program.subspan(next), 0) + next;
        if (behind == next) {
          break;
        }
        // The byte behind the closing quote is read in block 0, as its offset has it.
        next = behind;
        stop_rule = nullptr;
      }
    }
    // The prefix, one-byte constant token or colon that chose a block other than 0 for the byte
    // at `next` is taken again elsewhere.
    const bool chosen_block =
        stop_rule != nullptr ? !stop_in_first_block
                             : !first_block && next != 0 && kNextBlockOffsets[data[next - 1]] != 0;
    Skip(state, next - (chosen_block ? 1 : 0) - (ReadPosition(state) - 1));
    if (stop_rule == nullptr || chosen_block || stop_rule->action != Action::kEndOfLine) {
      return true;
    }
    // A line end, and the header of the record behind it: the run goes on after it.
    Skip(state, 1);
    EndLine(state);
    if (!TakeLineHeader(state)) {
      return false;
    }
  }
}

void WriteText(DecodingState& state, const ByteRule& rule) {
  std::memcpy(state.listing.Room(sizeof rule), &rule, sizeof rule);
  state.listing.Advance(rule.size);
}

void WritePrefixKeyword(DecodingState& state, std::uint8_t prefix) {
  const std::uint8_t second = NextByte(state);
  if (second < format::kLowestSecondByte) {
    throw RefusedToken{};
  }
  const std::string_view text = PrefixKeywordText(prefix, second);
  if (text.empty()) {
    // A token of a later version of the format: left out and counted for the report, at the
    // position of its prefix byte.
    if (state.unknown_tokens++ == 0) {
      state.first_unknown_position = ReadPosition(state) - 2;
    }
    return;
  }
  Write(state, text);
}

// Takes and writes the bytes from the read position up to the first one that `stops` (not
// taken), or to the end of the program.
template <typename Stops>
void CopyCarriedUntil(DecodingState& state, Stops stops) {
  const std::span<const std::uint8_t> rest = UnreadBytes(state);
  std::size_t length = 0;
  while (length < rest.size() && !stops(rest[length])) {
    ++length;
  }
  WriteCarriedBytes(state, rest.first(length));
  Skip(state, length);
}

// Copies the rest of a string literal, whose opening quote is written, up to and including its
// closing quote. Returns false when the line's 0x00 came first and ended the line.
bool CopyLiteral(DecodingState& state) {
  CopyCarriedUntil(state, [](std::uint8_t byte) {
    return byte == format::kQuote || byte == format::kEndOfLine;
  });
  const std::uint8_t byte = NextByte(state);
  if (byte == format::kEndOfLine) {
    EndLine(state);
    return false;
  }
  WriteCarried(state, byte);
  ++state.quote_count;
  return true;
}

// Copies the items of a DATA statement, string literals included, up to the colon that ends the
// statement (not taken) or the end of the line. Returns false when the line ended.
bool CopyData(DecodingState& state) {
  for (;;) {
    CopyCarriedUntil(state, [](std::uint8_t byte) {
      return byte == format::kColon || byte == format::kQuote || byte == format::kEndOfLine;
    });
    if (NextByteIs(state, format::kColon)) {
      return true;  // the colon rule takes it
    }
    const std::uint8_t byte = NextByte(state);
    if (byte == format::kEndOfLine) {
      EndLine(state);
      return false;
    }
    WriteCarried(state, byte);  // a double quote
    ++state.quote_count;
    if (!CopyLiteral(state)) {
      return false;
    }
  }
}

// Writes `prefix` ("REM", ":REM" or "'") and the comment, every byte of the rest of the line as
// stored, then ends the listing line. Starts at the first byte of the comment.
void WriteComment(DecodingState& state, std::string_view prefix) {
  Write(state, prefix);
  // The rest of the line is copied as it stands, up to its 0x00: the blank typed after REM or
  // the apostrophe is stored, and is copied like any other byte.
  const std::span<const std::uint8_t> rest = UnreadBytes(state);
  const void* const end = std::memchr(rest.data(), format::kEndOfLine, rest.size());
  const std::size_t length =
      end == nullptr
          ? rest.size()
          : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - rest.data());
  WriteCarriedBytes(state, rest.first(length));
  Skip(state, length);
  NextByte(state);  // the 0x00, or the end of the input
  EndLine(state);
}

// Writes the comment that a colon and the REM token start: the apostrophe form (colon, REM,
// apostrophe token) as "'", any other as ":REM". Starts at the byte after the REM token.
void WriteCommentAfterColon(DecodingState& state) {
  if (TakeByteIf(state, format::kApostropheToken)) {
    WriteComment(state, "'");
  } else {
    WriteComment(state, ":REM");
  }
}

// Marks the start of what the byte `byte` of rule action `action` writes, for an annotated
// listing. A DATA statement's items and a line end are marked where they start.
void MarkToken(DecodingState& state, std::uint8_t byte, Action action) {
  SpanKind kind = SpanKind::kText;
  switch (action) {
    case Action::kText:  // a keyword, or a plain character in a listing without a character map
      kind = byte > format::kLastPrintable ? SpanKind::kKeyword : SpanKind::kText;
      break;
    case Action::kQuote:
      kind = SpanKind::kString;
      break;
    case Action::kRem:
      kind = SpanKind::kComment;
      break;
    case Action::kData:
    case Action::kPrefix:
    case Action::kWhile:
      kind = SpanKind::kKeyword;
      break;
    case Action::kConstant:
      kind = byte == format::kLineNumberToken ? SpanKind::kLineReference : SpanKind::kConstant;
      break;
    default:
      break;
  }
  MarkSpan(state, kind);
}

// Takes the token at the read position, which the text run left, and what belongs to it.
// Returns false when it ended the line.
bool TakeToken(DecodingState& state, const std::array<ByteRule, 256>& rules) {
  std::uint8_t byte = NextByte(state);
  const ByteRule* rule = &rules[byte];
  // A colon: the byte after it may be the REM token of a comment, or another colon, which is
  // looked at the same way.
  while (rule->action == Action::kColon) {
    const std::uint8_t next = NextByte(state);
    if (next == format::kRemToken) {
      MarkSpan(state, SpanKind::kComment);
      WriteCommentAfterColon(state);
      return false;
    }
    // GW-BASIC stores ELSE behind a colon of its own, which its LIST does not show.
    const bool stored_colon = next == format::kElseToken && state.quote_count % 2 == 0;
    if (!(stored_colon && state.gwbasic)) {
      MarkSpan(state, SpanKind::kText);
      Write(state, ":");
    }
    byte = next;
    rule = &rules[byte];
  }
  if (state.spans != nullptr) {
    MarkToken(state, byte, rule->action);
  }
  switch (rule->action) {
    case Action::kText:
      WriteText(state, *rule);
      return true;
    case Action::kCarried:
      WriteCarried(state, byte);
      return true;
    case Action::kQuote:
      // String literals hold the bytes exactly as typed.
      WriteCarried(state, byte);
      ++state.quote_count;
      return CopyLiteral(state);
    case Action::kRem:
      WriteComment(state, "REM");
      return false;
    case Action::kEndOfLine:
      EndLine(state);
      return false;
    case Action::kData:
      // So do DATA items, up to a colon outside a literal.
      Write(state, KeywordText(byte));
      MarkSpan(state, SpanKind::kData);
      return CopyData(state);
    case Action::kPrefix:
      WritePrefixKeyword(state, byte);
      return true;
    case Action::kConstant:
      DecodeConstant(state, byte);
      return true;
    case Action::kDamage:
      state.corrupt_seen = true;
      return true;
    case Action::kRefusedToken:
      throw RefusedToken{};
    case Action::kWhile:
      // GW-BASIC stores WHILE with a + token behind it, which its LIST does not show.
      Write(state, KeywordText(byte));
      TakeByteIf(state, format::kPlusToken);
      return true;
    case Action::kColon:
      break;  // taken by the colon loop above
  }
  return true;
}

}  // namespace

void DecodeStatements(DecodingState& state) {
  const RuleSet& rule_set = kRuleSets[state.character_map != nullptr][state.gwbasic];
  const RunTable& run_rules = state.character_map != nullptr
                                  ? MappedRunRules(state, rule_set.run_rules)
                                  : rule_set.run_rules;
  if (state.spans != nullptr) {
    // An annotated listing: every byte one at a time, so that each part can be marked.
    while (TakeToken(state, rule_set.rules) || TakeLineHeader(state)) {
    }
    return;
  }
  RuleOffsets offsets;
  while (CopyTextRun(state, run_rules, offsets)) {
    if (!TakeToken(state, rule_set.rules) && !TakeLineHeader(state)) {
      return;
    }
  }
}

}  // namespace toktxt
