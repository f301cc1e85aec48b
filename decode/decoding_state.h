// The state shared by the decoding routines of one conversion, and the byte reader.
//
// Every routine takes its input through the readers at the end of this file, in file order,
// each byte once: NextByte and TakeByteIf one byte at a time, UnreadBytes and Skip for the
// runs of bytes that the statement decoder copies in one go (its text run also looks ahead in
// the program text, to find the rules of the bytes before it takes them). They are the only
// code that moves the read position. The listing is only ever appended to, through `listing`:
// Write and WriteLineEnd for text the converter makes (keywords, numbers, line ends),
// WriteCarried and WriteCarriedBytes (carried_bytes.h) for bytes carried over from the program
// (plain characters, string literals, DATA items, comments), which a character map may
// translate; the text run, the constant and line-header writers write into its room
// (ListingText::Room) themselves. While a listing is annotated, the decoder marks with MarkSpan
// where each part of it starts and what it is; while line references are asked for, it tells
// each line number and each line-number reference it writes with MeetLine and MeetReference.
#ifndef TOKTXT_DECODE_DECODING_STATE_H_
#define TOKTXT_DECODE_DECODING_STATE_H_

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/internal_options.h"
#include "toktxt/convert.h"

namespace toktxt::decode {

// Thrown by NextByte when a byte is asked for past the end of the program; caught in Convert.
struct EndOfInput {};

// Thrown for a token the converter refuses; caught in Convert.
struct RefusedToken {};

// The listing being written. Decoders write into a small buffer kept ahead of the text, so that
// they ask for room once per token and then write without further tests, also past the end of
// what they keep (copies of fixed size). The buffer is handed over to the text when it fills: the
// text itself is only ever appended to, so no part of it is filled before it is written.
class ListingText {
 public:
  // The most room that Room gives.
  static constexpr std::size_t kLargestRoom = 4096;

  ListingText() = default;
  ListingText(const ListingText&) = delete;
  ListingText& operator=(const ListingText&) = delete;

  // Room for `count` more bytes (at most kLargestRoom), at the end of the text.
  char* Room(std::size_t count) {
    if (static_cast<std::size_t>(buffer_ + kBufferSize - end_) < count) {
      Flush();
    }
    return end_;
  }
  // Takes `count` bytes written into the room as part of the text.
  void Advance(std::size_t count) { end_ += count; }

  void Append(std::string_view text) {
    if (text.size() > kLargestRoom) {
      Flush();
      text_.append(text);
      return;
    }
    std::memcpy(Room(text.size()), text.data(), text.size());
    end_ += text.size();
  }
  void Append(char c) {
    *Room(1) = c;
    ++end_;
  }

  // The bytes of text written so far.
  std::size_t size() const { return text_.size() + static_cast<std::size_t>(end_ - buffer_); }

  // Room for `count` bytes of text in all, asked for once, so that the text is not moved as it
  // grows. The memory is not filled.
  void Reserve(std::size_t count) { text_.reserve(count); }
  void Clear() {
    text_.clear();
    end_ = buffer_;
  }
  std::string_view view() {
    Flush();
    return text_;
  }
  std::string Take() {
    Flush();
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kBufferSize = 2 * kLargestRoom;

  void Flush() {
    text_.append(buffer_, static_cast<std::size_t>(end_ - buffer_));
    end_ = buffer_;
  }

  std::string text_;
  char buffer_[kBufferSize];  // not filled: only the bytes up to end_ are ever read
  char* end_ = buffer_;
};

// The text-run rules made for a character map (carried_bytes.h).
struct MappedRunTable;
struct MadeRunTableDeleter {
  void operator()(MappedRunTable* table) const;
};

// The line chain of a program saved by GW-BASIC: each link is the address its next line had in
// memory, so every link after the first lies as far beyond the one before as its record is long.
// The walk over the records reports each record start and the end mark here.
class LineChain {
 public:
  // A record, or the end mark (`end_mark`), starts at `position`; `link` is the record's link.
  void Meet(std::size_t position, bool end_mark, unsigned link) {
    // The difference of two links is the length of the record between them, taken as plain
    // numbers; the first record's own address is not stored, so its length is not known.
    if (records_ >= 2 && static_cast<long>(last_link_) - static_cast<long>(link_before_) !=
                             static_cast<long>(position - last_start_)) {
      holds_ = false;
    }
    if (!end_mark) {
      link_before_ = last_link_;
      last_link_ = link;
      last_start_ = position;
      ++records_;
    }
  }
  // True while every record met so far fits the chain. Whether the walk reached the end mark is
  // for the caller to tell.
  bool holds() const { return holds_; }

 private:
  std::size_t records_ = 0;
  std::size_t last_start_ = 0;
  unsigned last_link_ = 0;
  unsigned link_before_ = 0;
  bool holds_ = true;
};

// The keywords that GW-BASIC keeps as letters (OPEN ... FOR OUTPUT AS, FIELD ... AS, DEF SEG,
// OPTION BASE, CHAIN ... ALL), marked as keywords in the spans of `listing` where their statement
// reads them (annotate.cpp).
void MarkLetterKeywords(std::string_view listing, std::vector<Span>& spans);

// The parts of an annotated listing as the decoder marks them: where each starts and what it
// is. A part ends where the next one starts; Spans makes them whole (annotate.cpp).
class SpanRecorder {
 public:
  // A part of kind `kind` starts at listing byte `offset`. A part marked at the same offset
  // before it is empty, and is replaced.
  void Mark(std::size_t offset, SpanKind kind) {
    if (!starts_.empty() && starts_.back().offset == offset) {
      starts_.back().kind = kind;
    } else {
      starts_.push_back(Span{offset, 0, kind});
    }
  }
  void Clear() { starts_.clear(); }
  // The spans of a listing of `size` bytes, neighbours of one kind joined (but line numbers and
  // line-number references, each of which stands for one line).
  std::vector<Span> Spans(std::size_t size) const;

 private:
  std::vector<Span> starts_;  // lengths not yet known
};

// The line numbers of the lines decoded and those their statements refer to, as the decoder writes
// them (ConversionParts::missing_line_references). Missing makes the list (line_references.cpp).
// Line and Reference are out of line, so that the loops that call them stay as small as without.
class LineReferences {
 public:
  void Line(std::uint16_t number);
  void Reference(std::uint16_t number);
  void Clear() {
    present_.reset();
    referred_.clear();
  }
  // The numbers referred to that no line has, but 0, ascending, each once.
  std::vector<std::uint16_t> Missing() const;

 private:
  std::bitset<65536> present_;  // one bit for each line number, 0 to 65535
  std::vector<std::uint16_t> referred_;
};

struct DecodingState {
  std::span<const std::uint8_t> program_text;
  std::size_t read_position = 1;  // 1-based position of the next byte to take
  // The options the conversion was given, as they were given: gwbasic (GW-BASIC's own listing
  // form) and lf_line_ends (a line end is LF alone) are read here; the map in effect is below.
  Options options;
  bool corrupt_seen = false;
  std::size_t lines = 0;  // line records decoded completely
  std::size_t unknown_tokens = 0;
  std::size_t first_unknown_position = 0;
  const CharacterMap* character_map = nullptr;  // null: bytes are carried over unchanged
  // The text-run rules of the character map: those of the prepared map, or else made when the
  // first line needs them and kept in `made_run_table`.
  const MappedRunTable* mapped_run_table = nullptr;
  std::unique_ptr<MappedRunTable, MadeRunTableDeleter> made_run_table;
  LineChain* chain = nullptr;  // null: the links are not checked
  // Null: no spans are kept, and text runs copy what they can (Convert). Else every byte is
  // decoded one at a time and its part of the listing marked.
  SpanRecorder* spans = nullptr;
  LineReferences* references = nullptr;  // null: line references are not kept
  DecoderChoice choice;  // the text run and its kernel, or the byte-at-a-time decoder alone
  // The scans of carried bytes run in SSE2, as the kernel of `choice` runs: false for kOneAtATime
  // (or a processor without SSE2), whose plain loops then take every byte.
  bool vector_scans = true;
  ListingText listing;
};

inline std::uint8_t NextByte(DecodingState& state) {
  if (state.read_position > state.program_text.size()) {
    throw EndOfInput{};
  }
  return state.program_text[state.read_position++ - 1];
}

// The bytes from the read position to the end of the program, not taken.
inline std::span<const std::uint8_t> UnreadBytes(const DecodingState& state) {
  return state.program_text.subspan(state.read_position - 1);
}

// Takes the first `count` bytes of UnreadBytes.
inline void Skip(DecodingState& state, std::size_t count) {
  state.read_position += count;
}

// True when the byte at the read position is there and is `value`; it is not taken.
inline bool NextByteIs(const DecodingState& state, std::uint8_t value) {
  return state.read_position <= state.program_text.size() &&
         state.program_text[state.read_position - 1] == value;
}

// Takes the byte at the read position if there is one and it is `value`.
inline bool TakeByteIf(DecodingState& state, std::uint8_t value) {
  if (NextByteIs(state, value)) {
    ++state.read_position;
    return true;
  }
  return false;
}

// The 1-based position of the next byte to take.
inline std::size_t ReadPosition(const DecodingState& state) {
  return state.read_position;
}

inline void Write(DecodingState& state, std::string_view text) {
  state.listing.Append(text);
}

// The next text written starts a part of kind `kind`, when the listing is annotated.
inline void MarkSpan(DecodingState& state, SpanKind kind) {
  if (state.spans != nullptr) {
    state.spans->Mark(state.listing.size(), kind);
  }
}

// A line numbered `number` is written, when line references are kept.
inline void MeetLine(DecodingState& state, std::uint16_t number) {
  if (state.references != nullptr) [[unlikely]] {
    state.references->Line(number);
  }
}

// A line-number reference to `number` is written, when line references are kept.
inline void MeetReference(DecodingState& state, std::uint16_t number) {
  if (state.references != nullptr) [[unlikely]] {
    state.references->Reference(number);
  }
}

// The line end of the listing: CR LF, or LF alone.
inline std::string_view LineEnd(const DecodingState& state) {
  return state.options.lf_line_ends ? "\n" : "\r\n";
}

inline void WriteLineEnd(DecodingState& state) {
  state.listing.Append(LineEnd(state));
}

inline void WriteCarried(DecodingState& state, std::uint8_t byte) {
  if (state.character_map == nullptr) {
    state.listing.Append(static_cast<char>(byte));
  } else {
    state.listing.Append((*state.character_map)[byte]);
  }
}

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_DECODING_STATE_H_
