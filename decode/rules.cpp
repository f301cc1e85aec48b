// The rule tables of every listing form without a character map (listing_form.h), made at compile
// time, and the block each byte chooses for the byte after it.
#include "decode/rules.h"

#include "format/keywords.h"

namespace toktxt::decode {
namespace {

// The rules of all bytes in listing form `form`, plain characters as the text of their own byte.
constexpr std::array<ByteRule, 256> MakeRules(ListingForm form) {
  std::array<ByteRule, 256> rules{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteRule& rule = rules[byte];
    if (byte == format::kEndOfLine) {
      rule = ActionRule(Action::kEndOfLine);
    } else if (byte == format::kTab) {
      rule = ByteRule{{'\t'}, 1, Action::kText};  // typed between statements: kept as it is
    } else if (byte <= format::kLastLowPlain ||
               (byte >= format::kFirstPrintable && byte <= format::kLastPrintable)) {
      rule = ByteRule{{static_cast<char>(byte)}, 1, Action::kText};
    } else if (byte <= 0x0A) {
      rule = ActionRule(Action::kDamage);
    } else if (format::IsRefusedToken(static_cast<std::uint8_t>(byte))) {
      rule = ActionRule(Action::kRefusedToken);
    } else if (byte <= 0x1F) {
      rule = ActionRule(Action::kConstant);
    } else if (byte >= format::kFirstKeywordToken && byte <= format::kLastKeywordToken) {
      rule = TextRule(format::KeywordTable[byte - format::kFirstKeywordToken]);
    } else if (byte >= format::kPrefixFD) {
      rule = ActionRule(Action::kPrefix);
    } else {
      rule = TextRule("");  // 0x80 and 0xF5..0xFC: unused token values, dropped
    }
  }
  rules[format::kQuote] = ActionRule(Action::kQuote);
  rules[format::kColon] = ActionRule(Action::kColon);
  rules[format::kRemToken] = ActionRule(Action::kRem, TextOf(rules[format::kRemToken]));
  rules[format::kDataToken] = ActionRule(Action::kData, TextOf(rules[format::kDataToken]));
  if (Has(form, kGwbasicForm)) {
    rules[format::kWhileToken] = ActionRule(Action::kWhile, TextOf(rules[format::kWhileToken]));
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (IsPlainCharacter(byte) !=
        (rules[byte].action == Action::kText && rules[byte].size == 1 &&
         static_cast<unsigned char>(rules[byte].text[0]) == byte && byte != format::kTab)) {
      throw "IsPlainCharacter differs from the rules";  // stops the compile-time table
    }
  }
  return rules;
}

// The rule of the REM token behind a colon, which ends the run: its keyword behind the colon.
constexpr ByteRule ColonComment(const ByteRule& rem) {
  ByteRule rule = ActionRule(Action::kColon);
  rule.text[0] = ':';
  for (std::size_t i = 0; i < rem.size; ++i) {
    rule.text[i + 1] = rem.text[i];
  }
  rule.size = static_cast<std::uint8_t>(rem.size + 1);
  return rule;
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

constexpr RunTable MakeRunTable(const std::array<ByteRule, 256>& one_byte, ListingForm form) {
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
  table[kColonBlock + format::kRemToken] = ColonComment(one_byte[format::kRemToken]);
  if (Has(form, kGwbasicForm)) {
    table[kColonBlock + format::kElseToken] = ActionRule(Action::kColon);
  }
  for (unsigned prefix = 0; prefix < kPrefixCount; ++prefix) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string_view text =
          second < format::kLowestSecondByte
              ? std::string_view()
              : format::PrefixKeywordText(static_cast<std::uint8_t>(format::kPrefixFD + prefix),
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

constexpr RuleSet MakeRuleSet(ListingForm form) {
  const std::array<ByteRule, 256> rules = MakeRules(form);
  return RuleSet{rules, MakeRunTable(rules, form)};
}

// Indexed by the form. Each is 28 KB: a form bit more doubles them.
constexpr std::array<RuleSet, kFormCount> kRuleSets = [] {
  std::array<RuleSet, kFormCount> sets{};
  for (std::size_t form = 0; form < kFormCount; ++form) {
    sets[form] = MakeRuleSet(static_cast<ListingForm>(form));
  }
  return sets;
}();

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
static_assert([] {
  for (const RuleSet& set : kRuleSets) {
    if (!OnlyBytesOfBlockZeroGoOnAfterPrefixesAndOperands(set.run_rules)) {
      return false;
    }
  }
  return true;
}());

}  // namespace

constinit const std::array<std::uint16_t, 256> kNextBlockOffsets = kBlockOffsets;

const RuleSet& RulesFor(ListingForm form) {
  return kRuleSets[form];
}

}  // namespace toktxt::decode
