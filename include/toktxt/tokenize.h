// TOKTXT library: the other direction, a text listing tokenized into a GW-BASIC program as
// GW-BASIC stores it.
//
// Text and options go in; the program bytes and an outcome come out. No file or console I/O, no
// state kept between calls.
#ifndef TOKTXT_TOKENIZE_H_
#define TOKTXT_TOKENIZE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toktxt/character_map.h"

namespace toktxt {

struct TokenizeOptions {
  bool protect = false;  // write the protected form (kind byte 0xFE, enciphered)
  // Read the text as GW-BASIC reads typed text: ELSE always gets a colon of its own stored in
  // front of it, WHILE always a + token behind it, whatever the text shows.
  bool gwbasic = false;
  // The text is UTF-8: each character goes back to the byte that this map gives it (see
  // DosCharacterMap). Null: the text's bytes are the program's bytes.
  const CharacterMap* character_map = nullptr;

  // Options are equal when every field is (the map by its address).
  friend bool operator==(const TokenizeOptions&, const TokenizeOptions&) = default;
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
  std::size_t lines = 0;              // the line records of the program; 0 unless kTokenized
  std::size_t line = 0;               // the text line (from 1) that stopped the run; else 0
  // The text ends at an 0x1A byte where a line would begin (blanks or tabs before it) or where
  // its line cannot hold one (the end-of-file mark; in a string, a comment or DATA 0x1A is a
  // character), with a character map or a byte order mark too: the bytes that followed it, not
  // counting the run of 0x1A bytes that ends the text (padding).
  std::uint64_t bytes_after_end_mark = 0;
  // The text began with a UTF-8 byte order mark, which is no part of it: it was skipped, and the
  // text read as UTF-8 (through code page 437 when no character map was given).
  bool byte_order_mark = false;
};

// A text listing tokenized as it comes, piece by piece, in memory bounded by the size of the
// program rather than of the text: a line is tokenized as soon as its end is seen, and the run
// stops at the first line that cannot be tokenized or at the end-of-file mark. A text line
// longer than the largest program (65,535 bytes up to its line end, an end-of-file mark in it
// too) stops the run as "Line buffer overflow". However the text is cut into pieces, the
// Tokenization is the same.
class TextTokenizer {
 public:
  // The options are copied; a character map they point to must outlive the tokenizer.
  explicit TextTokenizer(const TokenizeOptions& options);
  TextTokenizer(const TextTokenizer&) = delete;
  TextTokenizer& operator=(const TextTokenizer&) = delete;
  ~TextTokenizer();

  // Takes the next piece of the text. Returns false once the outcome is settled (a line that
  // stops the run: nothing later can change it); after the end-of-file mark it returns true and
  // only counts the bytes, for bytes_after_end_mark.
  bool Take(std::span<const std::uint8_t> piece);
  // The text has ended: the last line, then the program. Call once.
  Tokenization Finish();

 private:
  class Lines;
  std::unique_ptr<Lines> lines_;
};

// The whole text at once: Take, then Finish; the same Tokenization as the text in any pieces.
Tokenization Tokenize(std::span<const std::uint8_t> text, const TokenizeOptions& options);

}  // namespace toktxt

#endif  // TOKTXT_TOKENIZE_H_
