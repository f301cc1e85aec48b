// Decoders of the numeric constant tokens 0x0B..0x1F: each takes its operand bytes through
// NextByte, all of them before it writes, then appends the constant's text to the listing.
#ifndef TOKTXT_DECODE_CONSTANTS_H_
#define TOKTXT_DECODE_CONSTANTS_H_

#include <array>
#include <cstdint>

#include "decode/decoding_state.h"

namespace toktxt::decode {

// The decoder of `token`, taken: one of the constant tokens 0x0B, 0x0C, 0x0E, 0x0F, 0x11..0x1A,
// 0x1C..0x1F (see format.h).
void DecodeConstant(DecodingState& state, std::uint8_t token);

// The text of the two-byte constant `token` (format::IsWordConstant) whose operand is `value`, at
// `out`, which has room for kNumberTextRoom bytes; returns its end. At most 8 bytes:
// 0B -> &O17, 0C -> &HA, 0E -> 1000, 1C -> -32768..32767.
char* WriteWordConstant(char* out, std::uint8_t token, std::uint16_t value);
void DecodeWordConstant(DecodingState& state, std::uint8_t token);   // lo hi, the token taken
void DecodeByteConstant(DecodingState& state);                       // 0F b -> 0..255
void DecodeDigitConstant(DecodingState& state, std::uint8_t token);  // 11..1A -> 0..9
void DecodeSingleConstant(DecodingState& state);                     // 1D + 4 bytes -> 1.5!
void DecodeDoubleConstant(DecodingState& state);                     // 1E/1F + 8 bytes -> 1.5#

}  // namespace toktxt::decode

#endif  // TOKTXT_DECODE_CONSTANTS_H_
