#include "decode/statements.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "decode/constants.h"
#include "decode/format.h"
#include "decode/keywords.h"

namespace toktxt {
namespace {

// What a statement byte outside string literals, comments and DATA items stands for.
enum class Action : std::uint8_t {
  kText,       // a fixed text: a keyword, or nothing for an unused token value
  kCarried,    // a plain character, carried over
  kQuote,      // a double quote, opening a string literal
  kColon,      // a colon: the byte after it may start a comment
  kRem,        // the REM token: a comment to the end of the line
  kEndOfLine,  // 0x00
  kData,       // the DATA token: its items follow as typed
  kPrefix,     // the first byte of a two-byte token
  kConstant,   // a numeric constant token
  kDamage,     // 0x07, 0x08 and 0x0A, left behind by a CR LF conversion: dropped and flagged
  kRefused,    // 0x0D, 0x10 and 0x1B: no token
  kWhile,      // in GW-BASIC's listing form: WHILE, whose stored + is not written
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
    } else if (byte <= 0x06 || (byte >= 0x20 && byte <= 0x7F)) {
      rule = carried_as_text ? ByteRule{{static_cast<char>(byte)}, 1, Action::kText}
                             : ActionRule(Action::kCarried);
    } else if (byte <= 0x0A) {
      rule = ActionRule(Action::kDamage);
    } else if (byte == 0x0D || byte == 0x10 || byte == 0x1B) {
      rule = ActionRule(Action::kRefused);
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
  for (unsigned prefix = 0; prefix < 3; ++prefix) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string_view text =
          second < 0x81 ? std::string_view()
                        : PrefixKeywordText(static_cast<std::uint8_t>(format::kPrefixFD + prefix),
                                            static_cast<std::uint8_t>(second));
      table[(prefix + 1) * kBlockSize + second] =
          text.empty() ? ActionRule(Action::kPrefix) : TextRule(text);
    }
  }
  return table;
}

// The block of the byte after each byte value. In blocks 1 to 3 the byte is a second byte (0x81
// to 0xFC while the run goes on), which chooses block 0; in block 4 the operands that would
// choose another block end the run. A table of the byte alone, not of the block before, so that
// no step waits on the one before it; it measured faster than working the block out with
// compares and masks, which takes more instructions per byte.
constexpr std::array<std::uint16_t, 256> MakeNextBlocks() {
  std::array<std::uint16_t, 256> blocks{};
  for (unsigned prefix = 0; prefix < 3; ++prefix) {
    blocks[format::kPrefixFD + prefix] = static_cast<std::uint16_t>((prefix + 1) * kBlockSize);
  }
  blocks[format::kByteToken] = kOperandBlock;
  blocks[format::kColon] = kColonBlock;
  return blocks;
}
constexpr std::array<std::uint16_t, 256> kNextBlocks = MakeNextBlocks();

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

// The text-run rules of a listing with a character map: the rules of the mapped rule set, with
// each plain character's text from the map where it fits a rule.
struct MappedRunTable {
  RunTable rules;
};

void MappedRunTableDeleter::operator()(MappedRunTable* table) const {
  delete table;
}

namespace {

const RunTable& MappedRunRules(DecodingState& state, const RunTable& unmapped) {
  if (!state.mapped_run_table) {
    state.mapped_run_table.reset(new MappedRunTable{unmapped});
    RunTable& rules = state.mapped_run_table->rules;
    const CharacterMap& map = *state.character_map;
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (rules[byte].action == Action::kCarried && map[byte].size() <= sizeof ByteRule::text) {
        rules[byte] = TextRule(map[byte]);
        rules[kColonBlock + byte] = AfterColon(rules[byte]);
      }
    }
  }
  return state.mapped_run_table->rules;
}

// Copies the run of bytes with a fixed text (keywords, digits, one-byte constants and plain
// characters) that starts at the read position: the common case, and the one that sets the
// speed. The bytes are taken straight from the program, as NextByte would take them.
void CopyTextRun(DecodingState& state, const RunTable& rules) {
  // Room is asked for in batches: 64 bytes of input write at most 64 rules of 16 bytes.
  constexpr std::size_t kBatch = 64;
  static_assert(kBatch * sizeof(ByteRule) <= ListingText::kLargestRoom);
  const std::uint8_t* const data = state.program_text.data();
  const std::size_t size = state.program_text.size();
  std::size_t next = state.read_position - 1;  // index of the next byte
  // The block of the byte at `next`; the run starts with a token, read in block 0.
  std::size_t block = 0;
  bool run_ends = false;
  while (!run_ends && next < size) {
    char* const start = state.listing.Room(kBatch * sizeof(ByteRule));
    char* out = start;
    const std::size_t stop = std::min(size, next + kBatch);
    for (; next < stop; ++next) {
      const std::uint8_t byte = data[next];
      const ByteRule& rule = rules[block + byte];
      if (rule.action != Action::kText) {
        run_ends = true;
        break;
      }
      std::memcpy(out, &rule, sizeof rule);
      out += rule.size;
      block = kNextBlocks[byte];
    }
    state.listing.Advance(static_cast<std::size_t>(out - start));
  }
  // The prefix, one-byte constant token or colon that chose the block is taken again elsewhere.
  state.read_position = next + 1 - (block != 0);
}

void WriteText(DecodingState& state, const ByteRule& rule) {
  std::memcpy(state.listing.Room(sizeof rule), &rule, sizeof rule);
  state.listing.Advance(rule.size);
}

void DecodeConstant(DecodingState& state, std::uint8_t token) {
  switch (token) {
    case format::kOctalToken:
      DecodeOctalConstant(state);
      break;
    case format::kHexToken:
      DecodeHexConstant(state);
      break;
    case format::kLineNumberToken:
      DecodeLineNumberConstant(state);
      break;
    case format::kByteToken:
      DecodeByteConstant(state);
      break;
    case format::kIntegerToken:
      DecodeIntegerConstant(state);
      break;
    case format::kSingleToken:
      DecodeSingleConstant(state);
      break;
    case format::kDoubleToken:
    case format::kDoubleToken2:
      DecodeDoubleConstant(state);
      break;
    default:  // 0x11..0x1A
      DecodeDigitConstant(state, token);
      break;
  }
}

void WritePrefixKeyword(DecodingState& state, std::uint8_t prefix) {
  const std::uint8_t second = NextByte(state);
  if (second < 0x81) {
    FileError(state);
  }
  const std::string_view text = PrefixKeywordText(prefix, second);
  if (text.empty()) {
    // A token of a later version of the format: left out and counted for the report.
    if (state.unknown_tokens++ == 0) {
      state.first_unknown_position = state.read_position - 2;
    }
    return;
  }
  Write(state, text);
}

// Writes program bytes carried over as they stand, through the character map if there is one.
void WriteCarried(DecodingState& state, std::span<const std::uint8_t> bytes) {
  if (state.character_map == nullptr) {
    state.listing.Append(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    for (const std::uint8_t byte : bytes) {
      WriteCarried(state, byte);
    }
  }
}

// Takes and writes the bytes from the read position up to the first one that `stops` (not
// taken), or to the end of the program.
template <typename Stops>
void CopyCarriedUntil(DecodingState& state, Stops stops) {
  const std::span<const std::uint8_t> rest = state.program_text.subspan(state.read_position - 1);
  std::size_t length = 0;
  while (length < rest.size() && !stops(rest[length])) {
    ++length;
  }
  WriteCarried(state, rest.first(length));
  state.read_position += length;
}

// Copies the rest of a string literal, whose opening quote is written, up to and including its
// closing quote. Returns false when the line's 0x00 came first and ended the line.
bool CopyLiteral(DecodingState& state) {
  CopyCarriedUntil(state, [](std::uint8_t byte) {
    return byte == format::kQuote || byte == format::kEndOfLine;
  });
  const std::uint8_t byte = NextByte(state);
  if (byte == format::kEndOfLine) {
    WriteLineEnd(state);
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
    if (state.read_position <= state.program_text.size() &&
        state.program_text[state.read_position - 1] == format::kColon) {
      return true;  // the colon rule takes it
    }
    const std::uint8_t byte = NextByte(state);
    if (byte == format::kEndOfLine) {
      WriteLineEnd(state);
      return false;
    }
    WriteCarried(state, byte);  // a double quote
    ++state.quote_count;
    if (!CopyLiteral(state)) {
      return false;
    }
  }
}

}  // namespace

void DecodeStatements(DecodingState& state) {
  const RuleSet& rule_set = kRuleSets[state.character_map != nullptr][state.gwbasic];
  const std::array<ByteRule, 256>& rules = rule_set.rules;
  const RunTable& run_rules = state.character_map != nullptr
                                  ? MappedRunRules(state, rule_set.run_rules)
                                  : rule_set.run_rules;
  for (;;) {
    CopyTextRun(state, run_rules);
    std::uint8_t byte = NextByte(state);
    const ByteRule* rule = &rules[byte];
    // A colon: the byte after it may be the REM token of a comment, or another colon, which is
    // looked at the same way.
    while (rule->action == Action::kColon) {
      const std::uint8_t next = NextByte(state);
      if (next == format::kRemToken) {
        WriteCommentAfterColon(state);
        return;
      }
      // GW-BASIC stores ELSE behind a colon of its own, which its LIST does not show.
      const bool stored_colon = next == format::kElseToken && state.quote_count % 2 == 0;
      if (!(stored_colon && state.gwbasic)) {
        Write(state, ":");
      }
      byte = next;
      rule = &rules[byte];
    }
    switch (rule->action) {
      case Action::kText:
        WriteText(state, *rule);
        break;
      case Action::kCarried:
        WriteCarried(state, byte);
        break;
      case Action::kQuote:
        // String literals hold the bytes exactly as typed.
        WriteCarried(state, byte);
        ++state.quote_count;
        if (!CopyLiteral(state)) {
          return;
        }
        break;
      case Action::kRem:
        WriteComment(state, "REM");
        return;
      case Action::kEndOfLine:
        WriteLineEnd(state);
        return;
      case Action::kData:
        // So do DATA items, up to a colon outside a literal.
        Write(state, KeywordText(byte));
        if (!CopyData(state)) {
          return;
        }
        break;
      case Action::kPrefix:
        WritePrefixKeyword(state, byte);
        break;
      case Action::kConstant:
        DecodeConstant(state, byte);
        break;
      case Action::kDamage:
        state.corrupt_seen = true;
        break;
      case Action::kRefused:
        FileError(state);
      case Action::kWhile:
        // GW-BASIC stores WHILE with a + token behind it, which its LIST does not show.
        Write(state, KeywordText(byte));
        TakeByteIf(state, format::kPlusToken);
        break;
      case Action::kColon:
        break;  // taken by the colon loop above
    }
  }
}

void WriteCommentAfterColon(DecodingState& state) {
  // The apostrophe is stored as colon, REM, apostrophe token; REM typed after a colon as colon,
  // REM.
  if (TakeByteIf(state, format::kApostropheToken)) {
    WriteComment(state, "'");
  } else {
    WriteComment(state, ":REM");
  }
}

void WriteComment(DecodingState& state, std::string_view prefix) {
  Write(state, prefix);
  // The rest of the line is copied as it stands, up to its 0x00: the blank typed after REM or
  // the apostrophe is stored, and is copied like any other byte.
  CopyCarriedUntil(state, [](std::uint8_t byte) { return byte == format::kEndOfLine; });
  NextByte(state);  // the 0x00, or the end of the input
  WriteLineEnd(state);
}

void FileError(DecodingState&) {
  throw RefusedToken{};
}

}  // namespace toktxt
