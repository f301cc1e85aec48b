#include "decode/lines.h"

#include "decode/format.h"
#include "decode/statements.h"
#include "numtext/number_text.h"

namespace toktxt {

bool TakeLineHeader(DecodingState& state) {
  const std::size_t record_start = ReadPosition(state);
  // Step 1: the link field, tested for the end mark (and followed by the chain check).
  const std::uint8_t link_low = NextByte(state);
  const std::uint8_t link_high = NextByte(state);
  // Step 2: a link stored as 0D 0A may be a link low byte 0A behind an inserted CR.
  if (link_low == format::kCarriageReturn && link_high == format::kLineFeed) {
    state.corrupt_seen = true;
  }
  // Step 3: the end mark.
  const bool end_mark = link_low == 0 && link_high == 0;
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
  if (record_start == 2 && number_low == format::kCarriageReturn &&
      number_high == format::kLineFeed) {
    state.corrupt_seen = true;
  }
  // Steps 6 and 7: the unsigned number and one blank.
  char* const out = state.listing.Room(8);
  char* const end =
      WriteLineNumberText(out, static_cast<std::uint16_t>(number_high << 8 | number_low));
  *end = ' ';
  state.listing.Advance(static_cast<std::size_t>(end + 1 - out));
  // Step 8: the statements start outside any string literal.
  state.quote_count = 0;
  return true;
}

void DecodeLines(DecodingState& state) {
  // The statement decoder goes on from each line end to the next header itself.
  if (TakeLineHeader(state)) {
    DecodeStatements(state);
  }
}

}  // namespace toktxt
