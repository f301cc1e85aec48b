// The rule tables of the four listing forms (unmapped or mapped, as stored or in GW-BASIC's
// form), made at compile time, and the block each byte chooses for the byte after it.
#include "decode/rules.h"

#include "format/keywords.h"

namespace toktxt::decode {
namespace {

// The rules of all bytes, plain characters as `plain` says; with `gwbasic`, GW-BASIC's listing
// form.
constexpr std::array<ByteRule, 256> MakeRules(PlainCharacters plain, bool gwbasic) {
  std::array<ByteRule, 256> rules{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteRule& rule = rules[byte];
    if (byte == format::kEndOfLine) {
      rule = ActionRule(Action::kEndOfLine);
    } else if (byte == format::kTab) {
      rule = ByteRule{{'\t'}, 1, Action::kText};  // typed between statements: kept as it is
    } else if (byte <= format::kLastLowPlain ||
               (byte >= format::kFirstPrintable && byte <= format::kLastPrintable)) {
      rule = plain == PlainCharacters::kAsText
                 ? ByteRule{{static_cast<char>(byte)}, 1, Action::kText}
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

// In blocks 1 to 3 the byte is a second byte (0x81 to 0xFC while the run goes on), which chooses
// block 0; in block 4 the operands that would choose another block end the run.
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

constexpr std::array<std::uint16_t, 256> kBlockOffsets = MakeNextBlockOffsets();

// The vector kernels make the block of the byte after `byte` as the byte less 0xFC, saturated at
// 0 (1 to 3 for the prefixes 0xFD to 0xFF, which are the three highest byte values), or'ed with 4
// for the one-byte constant token and with 5 for a colon.
constexpr bool BlocksAsTheVectorKernelsMakeThem() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned block = (byte > format::kPrefixFD - 1u ? byte - (format::kPrefixFD - 1u) : 0) |
                           (byte == format::kByteToken ? 4u : 0) |
                           (byte == format::kColon ? 5u : 0);
    if (block * kBlockSize * sizeof(ByteRule) != kBlockOffsets[byte]) {
      return false;
    }
  }
  return true;
}
static_assert(format::kPrefixFF == 0xFF && BlocksAsTheVectorKernelsMakeThem());

constexpr RuleSet MakeRuleSet(PlainCharacters plain, bool gwbasic) {
  const std::array<ByteRule, 256> rules = MakeRules(plain, gwbasic);
  return RuleSet{rules, MakeRunTable(rules, gwbasic)};
}

// Indexed by [PlainCharacters][gwbasic].
constexpr RuleSet kRuleSets[2][2] = {
    {MakeRuleSet(PlainCharacters::kAsText, false), MakeRuleSet(PlainCharacters::kAsText, true)},
    {MakeRuleSet(PlainCharacters::kCarried, false), MakeRuleSet(PlainCharacters::kCarried, true)},
};
static_assert(static_cast<int>(PlainCharacters::kAsText) == 0 &&
              static_cast<int>(PlainCharacters::kCarried) == 1);

// The offsets of a run are made from the byte before alone (kNextBlockOffsets), while the byte
// before was itself read in some block. A second byte or the operand of 0x0F is no prefix,
// constant token or colon, so the run must end at a second byte or an operand that would choose
// a block: in blocks 1 to 4 only bytes that choose block 0 continue the run. For the second bytes
// this holds because no two-byte token has a second byte 0xFD..0xFF.
constexpr bool OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(const RunTable& table) {
  for (std::size_t block = 1; block <= 4; ++block) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (table[block * kBlockSize + byte].action == Action::kText && kBlockOffsets[byte] != 0) {
        return false;
      }
    }
  }
  return true;
}
static_assert(OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(kRuleSets[0][0].run_rules) &&
              OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(kRuleSets[0][1].run_rules) &&
              OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(kRuleSets[1][0].run_rules) &&
              OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(kRuleSets[1][1].run_rules));

}  // namespace

constinit const std::array<std::uint16_t, 256> kNextBlockOffsets = kBlockOffsets;

const RuleSet& RulesFor(PlainCharacters plain, bool gwbasic) {
  return kRuleSets[static_cast<std::size_t>(plain)][gwbasic];
}

}  // namespace toktxt::decode
