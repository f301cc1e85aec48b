// The rules of statement bytes: what each byte outside string literals, comments and DATA items
// stands for, one byte at a time (`RuleSet::rules`) and in the text run (`RuleSet::run_rules`),
// and the layout of the run table that the offset kernels (rule_offsets.h) index. The rules hold
// every text of a keyword that the decoders write, the DATA, REM and WHILE of their actions and
// the ":REM" of a comment behind a colon too, so that a listing form is its tables alone. The
// tables of every listing form (listing_form.h) are made at compile time in rules.cpp; a
// character map's are made from them at run time (carried_bytes.cpp).
#ifndef TOKTXT_DECODE_RULES_H_
#define TOKTXT_DECODE_RULES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/listing_form.h"
#include "format/format.h"

namespace toktxt::decode {

// What a statement byte outside string literals, comments and DATA items stands for.
enum class Action : std::uint8_t {
  kText,  // a fixed text: a keyword, or nothing for an unused token value
  // The actions below write no text of the rule's, but kData, kRem, kWhile and, behind a colon,
  // kColon for the REM token: the keyword they start with (TextOf).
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

// 16 bytes, so that a text is written by one copy of fixed size: the whole rule, or in the text
// run the first 8 bytes, text and size mark (kSizeMark), for a text shorter than 8 bytes. The
// copies write past the text's end, into room the listing keeps ahead (ListingText::Room).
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

// An action's rule, with the keyword it starts with (up to 7 bytes, which the run table's size
// mark leaves to it).
constexpr ByteRule ActionRule(Action action, std::string_view keyword = {}) {
  if (keyword.size() > 7) {
    throw "an action's keyword too long for a rule";  // stops the compile-time table
  }
  ByteRule rule{{}, static_cast<std::uint8_t>(keyword.size()), action};
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    rule.text[i] = keyword[i];
  }
  return rule;
}

// The text of a rule: a keyword's, or the keyword of an action.
constexpr std::string_view TextOf(const ByteRule& rule) {
  return std::string_view(rule.text, rule.size);
}

// The rules that the text run reads, in six blocks of 256 chosen by the byte before:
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
static_assert(sizeof(RunTable) <= 0x10000, "rule offsets are 16 bits");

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

// The block of the byte after each byte value, as the byte offset of the block in the run table:
// 0 for every byte but the prefixes, the one-byte constant token and the colon. The block depends
// on the byte alone, not on the block the byte was read in, so that the rule of every byte of a
// run is known from the byte and the one before it, ahead of the run (rule_offsets.h).
extern const std::array<std::uint16_t, 256> kNextBlockOffsets;

// The rules of one listing form: the bytes one at a time, and in text runs.
struct RuleSet {
  std::array<ByteRule, 256> rules;
  RunTable run_rules;
};

// The plain characters, carried over from the program: the text of their own byte without a
// character map, the map's text with one.
constexpr bool IsPlainCharacter(unsigned byte) {
  return (byte >= 0x01 && byte <= format::kLastLowPlain) ||
         (byte >= format::kFirstPrintable && byte <= format::kLastPrintable &&
          byte != format::kQuote && byte != format::kColon);
}

// The rules of listing form `form` without a character map.
const RuleSet& RulesFor(ListingForm form);

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_RULES_H_
