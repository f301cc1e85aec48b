// The line records of a program, walked in one place: DecodeLines takes each header and hands
// the statements of its line to the statement decoder, up to the end mark. The header of a record
// is read here alone: by TakeLineHeader, and, inside a text run, by RunLineEnds for a header
// that needs none of TakeLineHeader's checks; both write the line's start with WriteLineStart.
#ifndef TOKTXT_DECODE_LINES_H_
#define TOKTXT_DECODE_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decode/decoding_state.h"
#include "format/format.h"
#include "numtext/number_text.h"

namespace toktxt::decode {

// Decodes the line records from the read position (the byte after the kind byte) to the end
// mark: takes each header, then the statements of its line (statements.h), which in a text run
// may take the lines behind it whose headers need no checks. Each line is written as its number,
// one blank and its statements; with a LineChain in the state, every record start and the end
// mark are reported to it (by TakeLineHeader). Throws EndOfInput or RefusedToken as the statement
// decoder does.
void DecodeLines(DecodingState& state);

// Writes the start of a listing line at `out`, the line number and one blank (at most 6 bytes,
// written with stores of up to 8: `out` needs room for 8),
// and returns the end of it.
inline char* WriteLineStart(char* out, std::uint8_t number_low, std::uint8_t number_high) {
  char* const end =
      WriteLineNumberText(out, static_cast<std::uint16_t>(number_high << 8 | number_low));
  *end = ' ';
  return end + 1;
}

// Ends the listing line of a record whose statements were all taken.
inline void EndLine(DecodingState& state) {
  MarkSpan(state, SpanKind::kText);
  WriteLineEnd(state);
  ++state.lines;
}

// Takes the header of the record at the read position (link and line number) and writes the
// start of its listing line, the number and one blank. Returns false, having taken the link
// alone, when it is the end mark. Throws EndOfInput when the header is cut short.
bool TakeLineHeader(DecodingState& state);

// The line ends and the headers behind them that a text run takes itself, which keeps the read
// position and the listing's room on its own: those TakeLineHeader would take without a check
// (the header there in full, not the end mark, no link 0D 0A, no line chain followed). Made once
// a conversion and handed to each run by value: what it holds of the state is then not read
// again for every line, nor its line end made again for every run.
class RunLineEnds {
 public:
  explicit RunLineEnds(const DecodingState& state)
      : follows_chain_(state.chain != nullptr), end_size_(LineEnd(state).size() == 1 ? 1 : 2) {
    std::memcpy(end_bytes_, LineEnd(state).data(), end_size_);
  }

  // `data[0]` is a line's 0x00, and `left` bytes are there from it on. Writes the line end and
  // the start of the next listing line at `out` (at most 8 bytes, with stores of up to 10) and
  // returns the end of them; the caller takes the 5 bytes and counts the line. Returns null for
  // any other header, which is left to EndLine and TakeLineHeader.
  char* Write(const std::uint8_t* data, std::size_t left, char* out) const {
    if (left < 5 || follows_chain_ || format::IsEndMark(data[1], data[2]) ||
        format::IsCrLf(data[1], data[2])) {
      return nullptr;
    }
    // Two bytes whatever the line end: the line's start overwrites the second one of LF alone.
    std::memcpy(out, end_bytes_, 2);
    return WriteLineStart(out + end_size_, data[3], data[4]);
  }

 private:
  // Eight bytes in all, so that the run takes it by value, in a register.
  bool follows_chain_;
  std::uint8_t end_size_;
  char end_bytes_[2] = {};
};
static_assert(sizeof(RunLineEnds) <= 8);

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_LINES_H_
