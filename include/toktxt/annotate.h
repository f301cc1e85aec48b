// TOKTXT library: what each part of a listing is, for readers that show a listing with its parts
// told apart (colours, links from line-number references to their lines).
//
// Annotate decodes the program as Convert does with the same options and tells, for the listing
// that Convert writes, which bytes are line numbers, keywords, constants and so on. The spans
// cover the listing exactly: in order, with no gap and no overlap, from its first byte to its
// last. A listing that Convert leaves empty (a refused program or token) has no spans.
#ifndef TOKTXT_ANNOTATE_H_
#define TOKTXT_ANNOTATE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt {

enum class SpanKind : std::uint8_t {
  kLineNumber,     // the number at the start of a listing line
  kKeyword,        // a keyword, operator or function name spelled out from its token, or a
                   // keyword stored as letters where its statement reads it (OPEN ... FOR
                   // OUTPUT AS, FIELD ... AS, NAME ... AS, DEF SEG, OPTION BASE, CHAIN ... ALL)
  kLineReference,  // a line number in a statement (GOTO 100, GOSUB, THEN, RESTORE, ...)
  kConstant,       // any other numeric constant: decimal, octal, hexadecimal
  kString,         // a string literal, both double quotes included
  kComment,        // a comment with its REM, :REM or ' in front, to the end of its line
  kData,           // the items of a DATA statement, as typed
  kText,           // everything else: names, blanks, punctuation, line ends
};

// A part of the listing: `length` bytes from byte `offset` (0-based) on. Two neighbouring spans
// have the same kind only when both are line numbers or line-number references.
struct Span {
  std::size_t offset = 0;
  std::size_t length = 0;
  SpanKind kind = SpanKind::kText;

  friend bool operator==(const Span&, const Span&) = default;
};

// The spans of the listing that Convert(program, options) writes.
std::vector<Span> Annotate(std::span<const std::uint8_t> program, const Options& options);

// Convert and Annotate in one decoding: the conversion, and with `spans` the spans of its
// listing into *spans (null: none are made, and the conversion is Convert's, with its speed).
// With spans every statement byte is decoded one at a time: the listing is the same, byte for
// byte.
Conversion ConvertAnnotated(std::span<const std::uint8_t> program, const Options& options,
                            std::vector<Span>* spans);

// The line numbers that the statements of the program refer to (GOTO 100, GOSUB, THEN, RESTORE,
// ...) and that no line of it has, in ascending order, each once. Line 0 is never among them:
// ON ERROR GOTO 0 and RESUME 0 name no line. A program that Convert refuses has none.
std::vector<std::uint16_t> MissingLineReferences(std::span<const std::uint8_t> program,
                                                 const Options& options);

}  // namespace toktxt

#endif  // TOKTXT_ANNOTATE_H_
