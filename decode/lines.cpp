#include "decode/lines.h"

#include <cstring>

#include "decode/format.h"
#include "decode/statements.h"

namespace toktxt {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

void AppendLineNumber(ListingText& text, std::uint16_t number) {
  // Written in place, from the last digit back, two digits at a time: 65535 has five.
  unsigned rest = number;
  const std::size_t count = rest < 10 ? 1 : rest < 100 ? 2 : rest < 1000 ? 3 : rest < 10000 ? 4 : 5;
  char* const out = text.Room(count);
  char* digit = out + count;
  while (rest >= 100) {
    digit -= 2;
    std::memcpy(digit, kDigitPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (rest >= 10) {
    std::memcpy(digit - 2, kDigitPairs + 2 * rest, 2);
  } else {
    digit[-1] = static_cast<char>('0' + rest);
  }
  text.Advance(count);
}

void DecodeLines(DecodingState& state) {
  for (;;) {
    const std::size_t record_start = state.read_position;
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
      return;
    }
    // Step 4: the line number.
    const std::uint8_t number_low = NextByte(state);
    const std::uint8_t number_high = NextByte(state);
    // Step 5: in the first line only (the read position is then 6), a number stored as 0D 0A
    // may be a low byte 0A behind an inserted CR.
    if (state.read_position < 7 && number_low == format::kCarriageReturn &&
        number_high == format::kLineFeed) {
      state.corrupt_seen = true;
    }
    // Steps 6 and 7: the unsigned number and one blank.
    AppendLineNumber(state.listing, static_cast<std::uint16_t>(number_high << 8 | number_low));
    state.listing.Append(' ');
    // Steps 8 and 9: the statements, outside any string literal at first.
    state.quote_count = 0;
    DecodeStatements(state);
    ++state.lines;
  }
}

}  // namespace toktxt
