#include "decode/decipher.h"

#include <array>

namespace toktxt {
namespace {

// Constants of the file format, not secrets: every protected program is enciphered with them.
constexpr std::array<std::uint8_t, 11> kKey11 = {0x1E, 0x1D, 0xC4, 0x77, 0x26, 0x97,
                                                 0xE0, 0x74, 0x59, 0x88, 0x7C};
constexpr std::array<std::uint8_t, 13> kKey13 = {0xA9, 0x84, 0x8D, 0xCD, 0x75, 0x83, 0x43,
                                                 0x63, 0x24, 0x83, 0x19, 0xF7, 0x9A};

}  // namespace

void Decipher(std::span<std::uint8_t> bytes) {
  // The two keys turn together; the pattern repeats after 11 × 13 = 143 bytes.
  std::size_t a = 0;
  std::size_t c = 0;
  for (std::uint8_t& byte : bytes) {
    std::size_t value = byte;
    value -= 11 - a;
    value ^= kKey11[a];
    value ^= kKey13[c];
    value += 13 - c;
    byte = static_cast<std::uint8_t>(value);
    a = a == 10 ? 0 : a + 1;
    c = c == 12 ? 0 : c + 1;
  }
}

std::uint8_t EncipherByte(std::uint8_t value, std::size_t index) {
  const std::size_t a = index % 11;
  const std::size_t c = index % 13;
  std::size_t byte = value;
  byte -= 13 - c;
  byte ^= kKey13[c];
  byte ^= kKey11[a];
  byte += 11 - a;
  return static_cast<std::uint8_t>(byte);
}

}  // namespace toktxt
