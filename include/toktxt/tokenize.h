// TOKTXT library: the other direction, a text listing tokenized into a GW-BASIC program as
// GW-BASIC stores it.
//
// Text and options go in; the program bytes and an outcome come out. No file or console I/O, no
// state kept between calls.
#ifndef TOKTXT_TOKENIZE_H_
#define TOKTXT_TOKENIZE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt {

struct TokenizeOptions {
  bool protect = false;  // write the protected form (kind byte 0xFE, enciphered)
  // Read the text as GW-BASIC reads typed text: ELSE always gets a colon of its own stored in
  // front of it, WHILE always a + token behind it, whatever the text shows.
  bool gwbasic = false;
  // The text is UTF-8: each character goes back to the byte that this map gives it (see
  // DosCharacterMap). Null: the text's bytes are the program's bytes.
  const CharacterMap* character_map = nullptr;
};

enum class TokenizeOutcome {
  kTokenized,               // the program is complete
  kDirectStatement,         // a line without a line number
  kSyntaxError,             // a line number above 65529
  kLineBufferOverflow,      // a line of more than 255 statement bytes, tokenized
  kOutOfMemory,             // the program does not fit GW-BASIC's 64 KB
  kOverflow,                // a number beyond the range of its type
  kCharacterNotInCodePage,  // a character that the code page lacks (UTF-8 text)
  kIllegalFunctionCall,     // a byte that no listing line holds there (0x00 among statements)
};

struct Tokenization {
  TokenizeOutcome outcome = TokenizeOutcome::kTokenized;
  std::vector<std::uint8_t> program;  // the whole program file; empty unless kTokenized
  std::size_t line = 0;               // the text line (from 1) that stopped the run; else 0
};

Tokenization Tokenize(std::span<const std::uint8_t> text, const TokenizeOptions& options);

}  // namespace toktxt

#endif  // TOKTXT_TOKENIZE_H_
