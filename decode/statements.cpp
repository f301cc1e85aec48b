// The statement decoder: the byte-at-a-time decoder, which takes each token and what belongs to
// it (string literals, DATA items, comments, two-byte tokens, constants) by the one-byte rules,
// and the loop of a line that hands the common runs of fixed texts to the text run (text_run.cpp)
// between them.
#include "decode/statements.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decode/carried_bytes.h"
#include "decode/constants.h"
#include "decode/lines.h"
#include "decode/rules.h"
#include "decode/text_run.h"
#include "format/format.h"

namespace toktxt::decode {
namespace {

void WriteText(DecodingState& state, const ByteRule& rule) {
  std::memcpy(state.listing.Room(sizeof rule), &rule, sizeof rule);
  state.listing.Advance(rule.size);
}

// The keyword of the two-byte token of `prefix`, from the run table's block of the prefix.
void WritePrefixKeyword(DecodingState& state, const RuleSet& rules, std::uint8_t prefix) {
  const std::uint8_t second = NextByte(state);
  if (second < format::kLowestSecondByte) {
    throw RefusedToken{};
  }
  const ByteRule& rule = rules.run_rules[(prefix - format::kPrefixFD + 1u) * kBlockSize + second];
  if (rule.action != Action::kText) {
    // A token of a later version of the format: left out and counted for the report, at the
    // position of its prefix byte.
    if (state.unknown_tokens++ == 0) {
      state.first_unknown_position = ReadPosition(state) - 2;
    }
    return;
  }
  Write(state, TextOf(rule));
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
// apostrophe token) as the apostrophe's text, any other as ":REM" (the REM token's rule behind a
// colon). Starts at the byte after the REM token.
void WriteCommentAfterColon(DecodingState& state, const RuleSet& rules) {
  if (TakeByteIf(state, format::kApostropheToken)) {
    WriteComment(state, TextOf(rules.rules[format::kApostropheToken]));
  } else {
    WriteComment(state, TextOf(rules.run_rules[kColonBlock + format::kRemToken]));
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
bool TakeToken(DecodingState& state, const RuleSet& rule_set) {
  const std::array<ByteRule, 256>& rules = rule_set.rules;
  std::uint8_t byte = NextByte(state);
  const ByteRule* rule = &rules[byte];
  // A colon: the byte after it may be the REM token of a comment, or another colon, which is
  // looked at the same way.
  while (rule->action == Action::kColon) {
    const std::uint8_t next = NextByte(state);
    if (next == format::kRemToken) {
      MarkSpan(state, SpanKind::kComment);
      WriteCommentAfterColon(state, rule_set);
      return false;
    }
    // GW-BASIC stores ELSE behind a colon of its own, which its LIST does not show.
    if (!(next == format::kElseToken && state.options.gwbasic)) {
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
      return CopyLiteral(state);
    case Action::kRem:
      WriteComment(state, TextOf(*rule));
      return false;
    case Action::kEndOfLine:
      EndLine(state);
      return false;
    case Action::kData:
      // So do DATA items, up to a colon outside a literal.
      Write(state, TextOf(*rule));
      MarkSpan(state, SpanKind::kData);
      return CopyData(state);
    case Action::kPrefix:
      WritePrefixKeyword(state, rule_set, byte);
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
      Write(state, TextOf(*rule));
      TakeByteIf(state, format::kPlusToken);
      return true;
    case Action::kColon:
      break;  // taken by the colon loop above
  }
  return true;
}

// The rules of the listing form of `state`: without a map those made at compile time, with one
// its tables, which also write the carried bytes one byte at a time.
const RuleSet& RulesOf(DecodingState& state) {
  const RuleSet& unmapped = RulesFor(FormOf(state.options));
  return state.character_map != nullptr ? MappedRules(state, unmapped) : unmapped;
}

}  // namespace

StatementDecoder::StatementDecoder(DecodingState& state)
    : state_(state), rule_set_(RulesOf(state)), line_ends_(state) {
  if (state.spans == nullptr && state.choice.text_run) {
    run_rules_ = &rule_set_.run_rules;
    offsets_.emplace(state.choice.kernel);
  }
}

void StatementDecoder::DecodeLine() {
  if (run_rules_ == nullptr) {
    while (TakeToken(state_, rule_set_)) {
    }
    return;
  }
  do {
    CopyTextRun(state_, *run_rules_, *offsets_, line_ends_);
  } while (TakeToken(state_, rule_set_));
}

}  // namespace toktxt::decode
