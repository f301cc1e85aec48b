// The text run: the statement decoder's fast path. It copies the run of bytes with a fixed text
// (keywords, digits, one-byte constants, plain characters, two-byte tokens with a keyword) that
// starts at the read position, writes the common bytes without one (string literals, the items
// of DATA statements, comments, constants of two bytes, line ends with the headers behind them,
// the operands of 0x0F that would choose a block, a colon before a byte that has no text behind
// one) itself, and leaves every other byte to the byte-at-a-time decoder (statements.cpp) at the
// byte where it stopped.
//
// The claim it keeps: it writes exactly what the byte-at-a-time decoder writes for the bytes it
// takes, and leaves the read position, the line count and the signs where that decoder would
// have them. It holds because the run table (rules.h) is made from the same one-byte rules and
// keyword tables, each of its texts being the text the decoder writes for that byte in that
// place, and because the run ends, the read position put back on the byte that chose the block,
// at every byte whose text depends on more than the byte and the one before it. ConvertWith
// (internal_options.h) turns the run off, and the tests and the fuzz target compare the two.
#include "decode/text_run.h"

#include <algorithm>
#include <cstring>

#include "decode/carried_bytes.h"
#include "decode/constants.h"
#include "decode/lines.h"
#include "format/format.h"
#include "numtext/number_text.h"

namespace toktxt::decode {
namespace {

const ByteRule& RuleAt(const char* table, std::uint16_t offset) {
  return *reinterpret_cast<const ByteRule*>(table + offset);
}

// Writes the texts of the rules at `offsets` on, up to `stop` or the first rule that is no text
// shorter than 8 bytes, at `out`; returns where it stopped. Each text is one copy of 8 bytes of
// its rule, its size read from the rule's size mark: that measured faster than copies of 16 bytes
// (the copies overlap, and the listing's stores set the speed). Among the keywords only RANDOMIZE
// and texts behind a colon reach 8 bytes; the caller writes them. Four rules a round while four
// are left: the loop's own test is then made once for four bytes. Two forms measured slower on
// this loop: the size taken from the text's word (the size then waits on the longer load), and
// four texts written whatever they are with one test of their four size marks (a branch a byte
// that is guessed right costs less than the stores behind a rule that stops the copies).
inline std::uint16_t* CopyTexts(const char* table, std::uint16_t* offsets,
                                std::uint16_t* const stop, char*& out) {
  static_assert(kSizeMark == 7);
  const auto text_at = [table](std::uint16_t offset) {
    std::uint64_t text;
    std::memcpy(&text, table + offset, sizeof text);
    return text;
  };
  const auto size_at = [table](std::uint16_t offset) {
    return static_cast<std::size_t>(static_cast<std::uint8_t>(table[offset + kSizeMark]));
  };
  char* at = out;
  const auto copy = [&](std::uint16_t offset) {
    const std::size_t size = size_at(offset);
    if (size > kSizeMark) [[unlikely]] {
      return false;
    }
    const std::uint64_t text = text_at(offset);
    std::memcpy(at, &text, sizeof text);
    at += size;
    return true;
  };
  while (stop - offsets >= 4) {
    if (!copy(offsets[0])) {
      out = at;
      return offsets;
    }
    if (!copy(offsets[1])) {
      out = at;
      return offsets + 1;
    }
    if (!copy(offsets[2])) {
      out = at;
      return offsets + 2;
    }
    if (!copy(offsets[3])) {
      out = at;
      return offsets + 3;
    }
    offsets += 4;
  }
  while (offsets < stop && copy(*offsets)) {
    ++offsets;
  }
  out = at;
  return offsets;
}

// The string literal whose opening quote is `data[quote]`, of a program of `size` bytes, when
// it closes before the line ends: writes it, both quotes included, and returns the index behind
// its closing quote. Returns `quote` when the line or the program ends first, which is left to
// CopyLiteral.
template <bool kVectors>
std::size_t CopyClosedLiteral(DecodingState& state, const std::uint8_t* data, std::size_t size,
                              std::size_t quote) {
  const std::size_t close = FirstCarriedStop(data, quote + 1, size, size, false, kVectors);
  if (close == size || data[close] != format::kQuote) {
    return quote;
  }
  const std::size_t length = close + 1 - quote;  // both quotes included
  constexpr std::size_t kShortCopy = 32;
  if (state.character_map == nullptr && length <= kShortCopy && size - quote >= kShortCopy) {
    // A short literal, with enough bytes of the program behind it: one copy of fixed size.
    std::memcpy(state.listing.Room(kShortCopy), data + quote, kShortCopy);
    state.listing.Advance(length);
  } else {
    WriteCarriedBytes(state, std::span(data + quote, length));
  }
  return close + 1;
}

// True when the `count` bytes at `bytes` (at most 32, with 32 readable) are all printable ASCII,
// 0x20 to 0x7E.
template <bool kVectors>
bool AllPrintable32(const std::uint8_t* bytes, std::size_t count) {
  const std::uint64_t printable =
      PrintableMask16(bytes, kVectors) | std::uint64_t{PrintableMask16(bytes + 16, kVectors)} << 16;
  const std::uint64_t wanted = (std::uint64_t{1} << count) - 1;
  return (printable & wanted) == wanted;
}

// Writes the `count` carried bytes at `bytes` at `out`, as WriteCarriedBytes would, and returns
// the end of them; null when a byte's text from the character map's tables `mapped` (null: no
// map) does not fit a rule. Without a map, or with one that writes them as they stand and bytes
// that are all printable ASCII, where the program has the bytes that the copies read: up to 32
// bytes in two copies of 16, more (without a map) in copies of 16; they write up to 31 bytes past
// the end. Else through the map's tables, at most 16 bytes a byte (WriteMappedUpTo).
template <bool kVectors>
char* WriteCarriedInRun(const MappedRunTable* mapped, const std::uint8_t* bytes, std::size_t count,
                        std::size_t readable, char* out) {
  const bool short_copy = count <= 32 && readable >= 32;
  if (short_copy &&
      (mapped == nullptr || (mapped->printable_as_is && AllPrintable32<kVectors>(bytes, count)))) {
    // The common short one: two copies, whatever its length.
    std::memcpy(out, bytes, 16);
    std::memcpy(out + 16, bytes + 16, 16);
    return out + count;
  }
  if (mapped == nullptr) {
    if (count + 15 <= readable) {
      for (std::size_t done = 0; done < count; done += 16) {
        std::memcpy(out + done, bytes + done, 16);
      }
    } else {
      std::memcpy(out, bytes, count);
    }
    return out + count;
  }
  std::size_t taken = 0;
  char* const end = WriteMappedUpTo<kVectors>(*mapped, bytes, count, out, taken);
  return taken == count ? end : nullptr;
}

// A string literal or the items of a DATA statement at `data[at]` (the opening quote, or the
// DATA token with `data_items`), when the run can write them itself: they end before `end` (the
// batch's end), a literal at its closing quote or at the line's 0x00, DATA items at the colon
// outside their literals or the 0x00 that ends them, and each carried byte's text fits a rule.
// Writes what the byte-at-a-time decoder writes for them at `out`, sets `taken` to the bytes they
// take (the closing quote, not the colon or the 0x00, which the run takes next) and returns the end
// of what it wrote; returns null for anything else. `rule` is the rule of `data[at]`, whose keyword
// DATA items start with.
template <bool kVectors>
char* WriteLiteralOrData(const MappedRunTable* carried, const ByteRule& rule,
                         const std::uint8_t* data, std::size_t size, std::size_t at,
                         std::size_t end, bool data_items, std::size_t& taken, char* out) {
  std::size_t stop = FirstCarriedStop(data, at + 1, end, size, data_items, kVectors);
  // The literals among DATA items, each to its closing quote or the line's 0x00, and the items
  // behind them up to the next colon, quote or 0x00.
  while (data_items && stop != end && data[stop] == format::kQuote) {
    stop = FirstCarriedStop(data, stop + 1, end, size, false, kVectors);
    if (stop != end && data[stop] == format::kQuote) {
      stop = FirstCarriedStop(data, stop + 1, end, size, true, kVectors);
    }
  }
  if (stop == end) {
    return nullptr;
  }
  taken = stop - at + (!data_items && data[stop] == format::kQuote ? 1 : 0);
  if (data_items) {
    // The keyword is one copy of its whole rule, as the run writes every text.
    std::memcpy(out, &rule, sizeof rule);
    return WriteCarriedInRun<kVectors>(carried, data + at + 1, taken - 1, size - at - 1,
                                       out + rule.size);
  }
  return WriteCarriedInRun<kVectors>(carried, data + at, taken, size - at, out);
}

// A comment whose REM token is `data[at]`, alone or behind a colon (`after_colon`, read in the
// colon's block), when the run can write it: the line's 0x00 ends it before `end` (the batch's
// end), and each carried byte's text fits a rule. Writes the keyword of `rule`, the REM token's
// rule in its block ("REM", or behind the colon ":REM") or, for the colon, REM and apostrophe
// tokens of the short form, the apostrophe's text in `rules`, then every byte of the comment as
// stored, at `out`; sets `taken` to the bytes up to the 0x00, which the run takes next, and returns
// the end of what it wrote. Returns null for anything else.
template <bool kVectors>
char* WriteComment(const MappedRunTable* carried, const RunTable& rules, const ByteRule& rule,
                   const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t end,
                   bool after_colon, std::size_t& taken, char* out) {
  std::size_t first = at + 1;  // the comment's first byte
  const ByteRule* prefix = &rule;
  if (after_colon && first < end && data[first] == format::kApostropheToken) {
    prefix = &rules[format::kApostropheToken];
    ++first;
  }
  if (first >= end) {
    return nullptr;
  }
  const void* const zero = std::memchr(data + first, format::kEndOfLine, end - first);
  if (zero == nullptr) {
    return nullptr;
  }
  const auto stop = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
  taken = stop - at;
  std::memcpy(out, prefix, sizeof *prefix);  // one copy of the whole rule, of which its text stays
  return WriteCarriedInRun<kVectors>(carried, data + first, stop - first, size - first,
                                     out + prefix->size);
}

// What the events of a run read of the conversion, read once a run: the run's stores into the
// listing's room may alias the state.
struct RunEvents {
  const RunTable& rules;
  const std::uint8_t* data;
  std::size_t size;  // of the program
  RunLineEnds line_ends;
  LineReferences* references;
  const MappedRunTable* carried;  // the character map's tables, null without a map
  bool gwbasic;                   // GW-BASIC's listing form: the colon before ELSE is not written
};

// The line end `data[at]` and the header behind it, when RunLineEnds takes them: writes them at
// `out`, sets `taken` to 5, counts the line in `lines` and returns the end of what it wrote; null
// for a header that needs TakeLineHeader, which ends the run.
inline char* WriteLineEnd(const RunEvents& events, std::size_t at, std::size_t& taken,
                          std::size_t& lines, char* out) {
  const std::uint8_t* const data = events.data;
  char* const written = events.line_ends.Write(data + at, events.size - at, out);
  taken = 5;
  if (written != nullptr) {
    ++lines;
    if (events.references != nullptr) [[unlikely]] {
      events.references->Line(static_cast<std::uint16_t>(data[at + 4] << 8 | data[at + 3]));
    }
  }
  return written;
}

// The byte `data[at]`, whose rule `rule` ended the copies, read in block 0 (`first_block_rule`)
// or else in the block that the byte before it chose, when the run writes it and what belongs to
// it itself within the batch that ends at `end`: a string literal, DATA items, a constant of two
// bytes, a comment; an operand of 0x0F that would choose a block (its decimal value); a colon
// before anything else (the colon, the byte behind it left to be read in block 0). Line ends are
// WriteLineEnd's. Writes what the byte-at-a-time decoder writes for them at `out`, sets
// `taken` to the bytes they take and returns the end of what it wrote; returns null for any other
// byte, which ends the run.
template <bool kVectors>
char* WriteEvent(const RunEvents& events, const ByteRule& rule, bool first_block_rule,
                 std::size_t at, std::size_t end, std::size_t& taken, char* out) {
  const std::uint8_t* const data = events.data;
  const std::size_t size = events.size;
  if (!first_block_rule) {
    if (rule.action == Action::kColon) {  // in the colon's block
      if (data[at] == format::kRemToken) {
        return WriteComment<kVectors>(events.carried, events.rules, rule, data, size, at, end, true,
                                      taken, out);
      }
      *out = ':';
      taken = 0;
      return out + (events.gwbasic && data[at] == format::kElseToken ? 0 : 1);
    }
    if (rule.action == Action::kConstant) {  // in the operand's block
      taken = 1;
      return WriteLineNumberText(out, data[at]);
    }
    return nullptr;
  }
  // Tested in the order of their counts in real programs.
  if (rule.action == Action::kQuote || rule.action == Action::kData) {
    return WriteLiteralOrData<kVectors>(events.carried, rule, data, size, at, end,
                                        rule.action == Action::kData, taken, out);
  }
  if (rule.action == Action::kConstant) {
    if (!format::IsWordConstant(data[at]) || size - at < 3) {
      return nullptr;
    }
    const auto value = static_cast<std::uint16_t>(data[at + 2] << 8 | data[at + 1]);
    taken = 3;
    if (events.references != nullptr && data[at] == format::kLineNumberToken) [[unlikely]] {
      events.references->Reference(value);
    }
    return WriteWordConstant(out, data[at], value);
  }
  if (rule.action == Action::kRem) {
    return WriteComment<kVectors>(events.carried, events.rules, rule, data, size, at, end, false,
                                  taken, out);
  }
  return nullptr;
}

// Copies the run of bytes with a fixed text (keywords, digits, one-byte constants and plain
// characters) that starts at the read position: the common case, and the one that sets the
// speed. The bytes are taken straight from the program, in order, each once, their rules found
// by the offsets that `offsets` made ahead. The bytes that end the copies are written by
// WriteEvent where it can, and the copies go on behind them; a string literal that closes past
// the batch's end is written here too (CopyClosedLiteral). Any other byte ends the run: a line
// end whose header needs checks is left to the byte-at-a-time decoder, and its header to
// DecodeLines.
// Inlined into CopyTextRun, both forms: called out of line, a run costs 20 instructions more, which
// programs whose runs are short (a constant of four or eight bytes every few bytes) pay often.
template <bool kVectors>
[[gnu::always_inline]] inline void CopyTextRunIn(DecodingState& state, const RunTable& rules,
                                                 RuleOffsets& offsets,
                                                 const RunLineEnds line_ends) {
  // Room is asked for in batches: each byte of input writes at most one copy of a rule, 16 bytes;
  // a line end with the header behind it takes 5 bytes for at most 8 of text, a constant of two
  // bytes 3 for at most 8, which are written with kNumberTextRoom bytes of room: the batch's room
  // has 4 rules more than it has bytes. A literal or DATA items written in the run end within the
  // batch and write at most 16 bytes a byte taken, but for the copies of unmapped ones, which
  // write up to 31 past their end (and the copy of the DATA token's rule, 16 bytes for the token):
  // they start before the batch's last byte, so at least 5 rules of room are left to them.
  constexpr std::size_t kBatch = 240;
  constexpr std::size_t kBatchRoom = (kBatch + 4) * sizeof(ByteRule);
  static_assert(kBatchRoom <= ListingText::kLargestRoom);
  static_assert(5 * sizeof(ByteRule) >= kNumberTextRoom, "room of a constant at the batch's end");
  const std::span<const std::uint8_t> program = state.program_text;
  const std::uint8_t* const data = program.data();
  const std::size_t size = program.size();
  const char* const table = reinterpret_cast<const char*>(rules.data());
  const RunEvents events{rules,
                         data,
                         size,
                         line_ends,
                         state.references,
                         state.character_map == nullptr ? nullptr : state.mapped_run_table,
                         state.options.gwbasic};
  std::size_t next = ReadPosition(state) - 1;  // index in `program` of the next byte
  bool first_block = true;  // the byte at `next` is read in block 0, not in the one before's
  const ByteRule* stop_rule = nullptr;  // the rule of the byte that ended the run
  bool stop_in_first_block = false;     // it was read in block 0
  std::size_t lines = 0;                // the lines ended, counted in the state at the end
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
    std::size_t resume = 0;  // set when what the run wrote below took it to the batch's end
    while ((offset = CopyTexts(table, offset, offset_stop, out)) < offset_stop) {
      const std::uint16_t rule_offset = *offset;
      const ByteRule* const rule = &RuleAt(table, rule_offset);
      const std::size_t at = next + static_cast<std::size_t>(offset - batch);
      const bool first_block_rule = rule_offset < kBlockSize * sizeof(ByteRule);
      std::size_t taken = 0;
      char* written = nullptr;
      if (rule_offset == format::kEndOfLine * sizeof(ByteRule)) {
        // The most common stop, told by its offset alone: 0x00 read in block 0.
        written = WriteLineEnd(events, at, taken, lines, out);
      } else if (rule->action == Action::kText) {  // a long text
        std::memcpy(out, rule, sizeof *rule);
        out += rule->size;
        ++offset;
        continue;
      } else {
        written = WriteEvent<kVectors>(events, *rule, first_block_rule, at, batch_end, taken, out);
      }
      if (written == nullptr) {
        stop_rule = rule;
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
      const std::size_t behind = CopyClosedLiteral<kVectors>(state, data, size, next);
      if (behind == next) {
        break;
      }
      // The byte behind the closing quote is read in block 0, as its offset has it.
      next = behind;
      stop_rule = nullptr;
    }
  }
  // The prefix, one-byte constant token or colon that chose a block other than 0 for the byte
  // at `next` is taken again elsewhere. When the run met the end of the program, that byte is
  // the last one (`next` is at least the first statement byte of the line, never 0).
  const bool chosen_block = stop_rule != nullptr
                                ? !stop_in_first_block
                                : !first_block && kNextBlockOffsets[data[next - 1]] != 0;
  Skip(state, next - (chosen_block ? 1 : 0) - (ReadPosition(state) - 1));
  state.lines += lines;
}

}  // namespace

void CopyTextRun(DecodingState& state, const RunTable& rules, RuleOffsets& offsets,
                 RunLineEnds line_ends) {
  // The form of the scans is chosen once a run, so that they test nothing of it themselves.
  if (state.vector_scans) {
    CopyTextRunIn<true>(state, rules, offsets, line_ends);
  } else {
    CopyTextRunIn<false>(state, rules, offsets, line_ends);
  }
}

}  // namespace toktxt::decode
