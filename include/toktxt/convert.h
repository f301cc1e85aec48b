// TOKTXT library: converts a GW-BASIC program saved in tokenized form into its text listing.
//
// Bytes and options go in; the listing bytes and an outcome come out. The library does no file
// or console I/O and keeps no state between calls, so conversions may run side by side.
#ifndef TOKTXT_CONVERT_H_
#define TOKTXT_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toktxt/character_map.h"

namespace toktxt {

class PreparedMap;

namespace decode {
// The decoder's tables of a prepared map, which only the library reads (decode/carried_bytes.h).
struct PreparedTables;
const PreparedTables& TablesOf(const PreparedMap& prepared);
}  // namespace decode

// A character map and the decoder's tables for it, made for each listing form (the tables depend
// on options such as gwbasic) the first time a conversion asks for that form, then read by any
// number of conversions (Options::prepared_map), also side by side: a conversion with a map given
// as Options::character_map makes the same tables anew each time (a few microseconds, more than
// a small program takes to convert). The map is copied.
// A moved-from PreparedMap may only be assigned to or destroyed.
class PreparedMap {
 public:
  explicit PreparedMap(const CharacterMap& map);
  PreparedMap(PreparedMap&&) noexcept;
  PreparedMap& operator=(PreparedMap&&) noexcept;
  ~PreparedMap();

  const CharacterMap& map() const;

 private:
  friend const decode::PreparedTables& decode::TablesOf(const PreparedMap& prepared);

  std::unique_ptr<decode::PreparedTables> tables_;
};

struct Options {
  // Undo a CR LF conversion where the file allows it: drop the CR right before every LF when
  // every LF stands behind a CR and the line chain holds with them dropped, or does not hold
  // as stored. Positions still count in the file as stored.
  bool fix_mode = false;
  bool decipher = false;  // decipher a protected program and convert it
  // List as GW-BASIC's own LIST does: ELSE without its stored colon, WHILE without its stored +,
  // and a type mark only on the constants whose text does not show their precision.
  bool gwbasic = false;
  bool lf_line_ends = false;  // end every listing line in LF alone instead of CR LF
  const CharacterMap* character_map = nullptr;  // null: carried-over bytes are copied unchanged
  // The character map prepared once, for callers that convert many programs with one map: the
  // listing is the one `character_map` would give with the same map, without the tables being
  // made again for every conversion. When set, `character_map` is not read.
  const PreparedMap* prepared_map = nullptr;

  // Options are equal when every field is (the maps by their address).
  friend bool operator==(const Options&, const Options&) = default;
};

// The parts of a listing besides its text, each made only when asked for (Convert).
struct ConversionParts {
  // Conversion::spans. With spans every statement byte is decoded one at a time: the listing is
  // the same, byte for byte, in about 8 times the time.
  bool spans = false;
  bool missing_line_references = false;  // Conversion::missing_line_references
};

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

enum class Outcome {
  kConverted,     // the end mark was met; the listing is complete
  kEmpty,         // no kind byte: the input is empty
  kProtected,     // a protected program, and deciphering was not asked for
  kNotTokenized,  // the kind byte is not that of a tokenized program
  kRefusedToken,  // a token that cannot stand in a program; the listing is to be discarded
  kEndOfInput,    // the input ended before the end mark; the listing holds what was decoded
};

struct Conversion {
  Outcome outcome = Outcome::kEmpty;
  std::string listing;  // CR LF lines (LF with lf_line_ends); after kEndOfInput, the text up to the
                        // missing byte
  bool corrupt_seen = false;  // signs of CR LF damage were met while decoding
  // The file shows the damage of a CR LF conversion: every LF stands right behind a CR, and the
  // line chain holds with those CR bytes dropped but not as stored. Fix mode converts it undone.
  bool damaged = false;
  std::size_t dropped_returns = 0;  // CR bytes dropped by fix mode before decoding
  std::size_t lines = 0;            // line records decoded completely
  // The 1-based position of the next byte to take when decoding stopped: just past the end mark
  // (kConverted) or the refused token (kRefusedToken, for a two-byte token its second byte), one
  // past the end (kEndOfInput), 1 for an empty input (kEmpty), and 0 when the kind byte stopped
  // it (kNotTokenized, kProtected). Positions count in the file as stored, also when fix mode
  // dropped CR bytes.
  std::size_t position = 0;
  std::size_t unknown_tokens = 0;          // two-byte tokens without a keyword, left out
  std::size_t first_unknown_position = 0;  // 1-based position of the first one's prefix byte
  // With ConversionParts::spans, what each part of the listing is, for readers that show it with
  // its parts told apart (colours, links from line-number references to their lines): the spans
  // cover the listing exactly, in order, with no gap and no overlap, from its first byte to its
  // last. A listing left empty (a refused program or token) has none.
  std::vector<Span> spans;
  // With ConversionParts::missing_line_references, the line numbers that the statements decoded
  // refer to (GOTO 100, GOSUB, THEN, RESTORE, ...) and that no line decoded has, in ascending
  // order, each once. Line 0 is never among them: ON ERROR GOTO 0 and RESUME 0 name no line. A
  // program refused (for its kind byte or a token) has none.
  std::vector<std::uint16_t> missing_line_references;
};

// The one decoding of a program: its listing, and the parts of it that `parts` asks for.
Conversion Convert(std::span<const std::uint8_t> program, const Options& options,
                   const ConversionParts& parts);

// The listing alone.
inline Conversion Convert(std::span<const std::uint8_t> program, const Options& options) {
  return Convert(program, options, ConversionParts{});
}

}  // namespace toktxt

#endif  // TOKTXT_CONVERT_H_
