#include "decode/lines.h"

#include "decode/statements.h"
#include "format/format.h"

namespace toktxt::decode {

bool TakeLineHeader(DecodingState& state) {
  const std::size_t record_start = ReadPosition(state);
  // Step 1: the link field, tested for the end mark (and followed by the chain check).
  const std::uint8_t link_low = NextByte(state);
  const std::uint8_t link_high = NextByte(state);
  // Step 2: a link stored as 0D 0A may be a link low byte 0A behind an inserted CR.
  if (format::IsCrLf(link_low, link_high)) {
    state.corrupt_seen = true;
  }
  // Step 3: the end mark.
  const bool end_mark = format::IsEndMark(link_low, link_high);
  if (state.chain != nullptr) {
    state.chain->Meet(record_start, end_mark, static_cast<unsigned>(link_high << 8 | link_low));
  }
  if (end_mark) {
    return false;
  }
  // Step 4: the line number.
  const std::uint8_t number_low = NextByte(state);
  const std::uint8_t number_high = NextByte(state);
  // Step 5: in the first record only (it starts right behind the kind byte), a number stored as
  // 0D 0A may be a low byte 0A behind an inserted CR.
  if (record_start == 2 && format::IsCrLf(number_low, number_high)) {
    state.corrupt_seen = true;
  }
  // Steps 6 and 7: the unsigned number and one blank.
  MeetLine(state, static_cast<std::uint16_t>(number_high << 8 | number_low));
  char* const out = state.listing.Room(8);
  const std::size_t written =
      static_cast<std::size_t>(WriteLineStart(out, number_low, number_high) - out);
  if (state.spans != nullptr) {
    const std::size_t start = state.listing.size();
    state.spans->Mark(start, SpanKind::kLineNumber);
    state.spans->Mark(start + written - 1, SpanKind::kText);
  }
  state.listing.Advance(written);
  return true;
}

void DecodeLines(DecodingState& state) {
  // The statement decoder, and a character map's run table with it, is made for the first line.
  if (!TakeLineHeader(state)) {
    return;
  }
  StatementDecoder statements(state);
  do {
    statements.DecodeLine();
  } while (TakeLineHeader(state));
}

}  // namespace toktxt::decode
