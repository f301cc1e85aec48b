// libFuzzer target over toktxt::Convert and toktxt::Tokenize.
//
// Input layout:
//
//   +--------------------+----------------------------------+
//   | options (4 bytes)  | program bytes (kind byte first)  |
//   +--------------------+----------------------------------+
//
//   The options are a 32-bit word, little-endian (an input shorter than 4 bytes has the bits of
//   the bytes it has, and no program); the bits not listed here are free for new options, and
//   ignored until then, so that a new option takes a bit and no input changes:
//
//   options bit 0  fix_mode
//           bit 1  decipher
//           bit 2  a character map: code page 437, or the identity map with bit 3
//           bit 3  with bit 2: the identity map (every byte stands for itself)
//           bit 4  gwbasic
//           bit 5  the other direction: the rest is text for Tokenize, with bit 1 its protect
//                  option, bit 4 its gwbasic option and bits 2 and 3 its character map
//           bit 6  lf_line_ends
//           bit 7  with bit 2: the map also given prepared once (prepared_map), as the tool gives
//                  it for a run
//
// Every conversion is checked against the invariants of the library's results, and against the
// conversions of the byte-at-a-time decoder and of the text run with each offset kernel that the
// processor has (decode/internal_options.h), against the annotated conversion, which decodes one
// byte at a time (its missing line references against those its spans tell, and those of every
// decoder and kernel), and with a character map against the same map prepared once (PreparedMap); a
// violation is reported on standard error and traps, so that libFuzzer keeps the input. Positions
// are 1-based into the program bytes, as the library counts them; when fix mode dropped CR bytes,
// the checks of what was read run on the undone bytes, with the positions taken back to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/internal_options.h"
#include "format/cipher.h"
#include "format/format.h"
#include "format/keywords.h"
#include "front/run_options.h"
#include "toktxt/annotate.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {
namespace {

using namespace decode;  // the decoder's internals under test

constexpr std::size_t kOptionBytes = 4;
constexpr std::uint32_t kFixModeBit = 1 << 0;
constexpr std::uint32_t kDecipherBit = 1 << 1;
constexpr std::uint32_t kCharacterMapBit = 1 << 2;
constexpr std::uint32_t kIdentityMapBit = 1 << 3;
constexpr std::uint32_t kGwBasicBit = 1 << 4;
constexpr std::uint32_t kTokenizeBit = 1 << 5;
constexpr std::uint32_t kLfLineEndsBit = 1 << 6;
constexpr std::uint32_t kPreparedMapBit = 1 << 7;
constexpr std::uint8_t kPrintToken = 0x91;  // PRINT, the token that "?" stands for

void Require(bool holds, const char* invariant) {
  if (!holds) {
    std::fprintf(stderr, "convert_fuzzer: invariant violated: %s\n", invariant);
    __builtin_trap();
  }
}

// The maps may only put a CR into the listing for the byte 0x0D, and never a NUL: the line-end
// and NUL checks below rest on that. Every entry has at least one byte.
void CheckMap(const CharacterMap& map) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    const std::string& text = map[byte];
    Require(!text.empty(), "every map entry has text");
    Require(text.find('\0') == std::string::npos, "no map entry but 0x00's holds a NUL");
    Require(byte == format::kCarriageReturn ? text == "\r" : text.find('\r') == std::string::npos,
            "only the map entry of 0x0D holds a CR, and it is the CR alone");
  }
}

const CharacterMap& DosMap() {
  static const CharacterMap map = [] {
    const std::optional<CharacterMap> dos = DosCharacterMap(437);
    Require(dos.has_value(), "code page 437 is known to iconv");
    CheckMap(*dos);
    return *dos;
  }();
  return map;
}

const CharacterMap& IdentityMap() {
  static const CharacterMap map = [] {
    CharacterMap identity;
    for (unsigned byte = 0; byte < 256; ++byte) {
      identity[byte] = std::string(1, static_cast<char>(byte));
    }
    CheckMap(identity);
    return identity;
  }();
  return map;
}

const PreparedMap& PreparedDosMap() {
  static const PreparedMap prepared(DosMap());
  return prepared;
}

const PreparedMap& PreparedIdentityMap() {
  static const PreparedMap prepared(IdentityMap());
  return prepared;
}

// The most listing bytes that one program byte can give: a one-byte keyword token gives its
// text, a carried byte its map entry; everything else gives at most 3 per byte (a comment
// prefix with the line end, "REM " CR LF from 8F 00, is 6 for 2; a double constant 22 for 9).
std::size_t MostTextPerByte(const Options& options) {
  std::size_t most = 3;
  for (const std::string_view keyword : format::KeywordTable) {
    most = std::max(most, keyword.size());
  }
  if (options.character_map != nullptr) {
    for (const std::string& text : *options.character_map) {
      most = std::max(most, text.size());
    }
  }
  return most;
}

// Same decoding: outcome, listing, signs and counters; the damage judgement and the dropped CR
// bytes are left to the caller.
bool SameDecoding(const Conversion& a, const Conversion& b) {
  return a.outcome == b.outcome && a.listing == b.listing && a.corrupt_seen == b.corrupt_seen &&
         a.lines == b.lines && a.position == b.position && a.unknown_tokens == b.unknown_tokens &&
         a.first_unknown_position == b.first_unknown_position;
}

bool SameConversion(const Conversion& a, const Conversion& b) {
  return SameDecoding(a, b) && a.damaged == b.damaged && a.dropped_returns == b.dropped_returns;
}

// Same outcome and counters; the listings may differ (one of them mapped).
bool SameReport(const Conversion& a, const Conversion& b) {
  return a.outcome == b.outcome && a.corrupt_seen == b.corrupt_seen && a.lines == b.lines &&
         a.position == b.position && a.unknown_tokens == b.unknown_tokens &&
         a.first_unknown_position == b.first_unknown_position && a.damaged == b.damaged &&
         a.dropped_returns == b.dropped_returns;
}

// The LF bytes of a file, and whether each stands right behind a CR: what a CR LF transfer
// leaves.
struct LineFeeds {
  std::size_t count = 0;
  bool all_behind_returns = true;
};

LineFeeds LineFeedsOf(std::span<const std::uint8_t> file) {
  LineFeeds feeds;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == format::kLineFeed) {
      ++feeds.count;
      feeds.all_behind_returns &= i > 0 && file[i - 1] == format::kCarriageReturn;
    }
  }
  return feeds;
}

// The file with the CR before every LF dropped, and for each of its bytes the 1-based position
// it has in the file.
struct Undone {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> stored_position;
};

Undone UndoTransfer(std::span<const std::uint8_t> file) {
  Undone undone;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i + 1 < file.size() && file[i + 1] == format::kLineFeed) {
      continue;
    }
    undone.bytes.push_back(file[i]);
    undone.stored_position.push_back(i + 1);
  }
  return undone;
}

// The 1-based position in the undone bytes of the byte at stored `position`; 0 if it has none.
std::size_t UndonePosition(const Undone& undone, std::size_t position) {
  const auto at =
      std::lower_bound(undone.stored_position.begin(), undone.stored_position.end(), position);
  if (at == undone.stored_position.end() || *at != position) {
    return 0;
  }
  return static_cast<std::size_t>(at - undone.stored_position.begin()) + 1;
}

std::size_t CountOf(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), value));
}

// The line end of a listing: CR LF, or LF alone with `lf_line_ends`.
std::string_view LineEnd(const Options& options) {
  return options.lf_line_ends ? "\n" : "\r\n";
}

std::size_t LineEnds(std::string_view listing, std::string_view line_end) {
  std::size_t count = 0;
  for (std::size_t at = listing.find(line_end); at != std::string_view::npos;
       at = listing.find(line_end, at + line_end.size())) {
    ++count;
  }
  return count;
}

// A listing line, complete or cut short by the end of the input, starts with the line number
// (1 to 5 digits, at most 65535) and one blank.
bool StartsWithLineNumber(std::string_view line) {
  std::size_t digits = 0;
  unsigned long number = 0;
  while (digits < line.size() && digits < 6 && line[digits] >= '0' && line[digits] <= '9') {
    number = number * 10 + static_cast<unsigned long>(line[digits] - '0');
    ++digits;
  }
  return digits >= 1 && digits <= 5 && number <= 65535 && digits < line.size() &&
         line[digits] == ' ';
}

void CheckKindOutcome(std::span<const std::uint8_t> program, const Options& options,
                      const Conversion& conversion) {
  // Step 1: the outcome is one of the enumerators, and the kind byte alone decides the refusals.
  switch (conversion.outcome) {
    case Outcome::kConverted:
    case Outcome::kEmpty:
    case Outcome::kProtected:
    case Outcome::kNotTokenized:
    case Outcome::kRefusedToken:
    case Outcome::kEndOfInput:
      break;
    default:
      Require(false, "the outcome is a defined enumerator");
  }
  Require((conversion.outcome == Outcome::kEmpty) == program.empty(),
          "kEmpty exactly for an empty program");
  if (program.empty()) {
    return;
  }
  const std::uint8_t kind = program[0];
  Require((conversion.outcome == Outcome::kProtected) ==
              (kind == format::kProtectedKind && !options.decipher),
          "kProtected exactly for kind byte 0xFE without deciphering");
  Require((conversion.outcome == Outcome::kNotTokenized) ==
              (kind != format::kTokenizedKind && kind != format::kProtectedKind),
          "kNotTokenized exactly for a kind byte other than 0xFF and 0xFE");
}

// Checks a conversion that went past the kind byte. `text` is what the decoder read: the
// program, deciphered behind its kind byte when it is protected.
void CheckDecodedOutcome(std::span<const std::uint8_t> text, const Options& options,
                         const Conversion& conversion) {
  const std::size_t size = text.size();
  const std::size_t position = conversion.position;
  const std::string_view listing = conversion.listing;

  // Step 2: the read position, and the bytes just behind it.
  switch (conversion.outcome) {
    case Outcome::kConverted:
      // Kind byte and end mark at least; the end mark is the last two bytes taken.
      Require(position >= 4 && position <= size + 1, "kConverted: 4 <= position <= size + 1");
      Require(text[position - 3] == 0 && text[position - 2] == 0,
              "kConverted: the two bytes before the position are the end mark");
      break;
    case Outcome::kRefusedToken: {
      // The earliest statement byte is at 6, behind the kind byte and a line header.
      Require(position >= 7 && position <= size + 1, "kRefusedToken: 7 <= position <= size + 1");
      const std::uint8_t last = text[position - 2];
      const std::uint8_t before = text[position - 3];
      const bool refused_constant = last == 0x0D || last == 0x10 || last == 0x1B;
      const bool refused_prefix = before >= format::kPrefixFD && last < 0x81;
      Require(refused_constant || refused_prefix,
              "kRefusedToken: the last byte taken is 0D, 10 or 1B, or a byte below 0x81 behind "
              "a prefix byte");
      Require(listing.empty(), "kRefusedToken: the listing is empty");
      break;
    }
    case Outcome::kEndOfInput:
      Require(position == size + 1, "kEndOfInput: the position is one past the end");
      break;
    default:
      Require(false, "a decoded program ends in kConverted, kRefusedToken or kEndOfInput");
  }
  const std::span<const std::uint8_t> taken = text.subspan(1, position - 2);

  // Step 3: a complete line record takes at least 5 bytes (header and terminator).
  const std::size_t end_mark = conversion.outcome == Outcome::kConverted ? 2 : 0;
  Require(5 * conversion.lines + end_mark <= taken.size(),
          "every line counted took at least 5 bytes");

  // Step 4: damage is flagged only for bytes that show it (0x07..0x0A in statements, the 0A of
  // a 0D 0A header).
  if (conversion.corrupt_seen) {
    Require(std::any_of(taken.begin(), taken.end(),
                        [](std::uint8_t byte) { return byte >= 0x07 && byte <= 0x0A; }),
            "corrupt_seen only when a byte 0x07..0x0A was taken");
  }

  // Step 5: the first unknown two-byte token is a prefix byte and a second byte without a
  // keyword, both taken.
  Require((conversion.unknown_tokens == 0) == (conversion.first_unknown_position == 0),
          "first_unknown_position is set exactly when unknown tokens were counted");
  if (conversion.unknown_tokens > 0) {
    const std::size_t first = conversion.first_unknown_position;
    Require(first >= 6 && first + 1 < position, "the first unknown token lies in the bytes taken");
    Require(text[first - 1] >= format::kPrefixFD && text[first] >= 0x81 &&
                format::PrefixKeywordText(text[first - 1], text[first]).empty(),
            "the first unknown token is a prefix byte and a second byte without a keyword");
    Require(conversion.unknown_tokens <= taken.size() / 2, "an unknown token takes two bytes");
  }

  // Step 6: the listing. Each line end is one CR LF (one LF with `lf_line_ends`); beyond them a
  // CR LF can only come from a carried 0x0D (an LF from a carried 0x0A), so the count is exact
  // for programs without one. (A refused token leaves no listing, whatever lines came before it.)
  if (conversion.outcome == Outcome::kRefusedToken) {
    return;
  }
  Require(listing.find('\0') == std::string_view::npos, "the listing holds no NUL");
  Require(listing.size() <= MostTextPerByte(options) * size,
          "the listing is no longer than its bytes can give");
  const std::string_view line_end = LineEnd(options);
  const std::size_t line_ends = LineEnds(listing, line_end);
  const std::size_t carried_returns = CountOf(taken, format::kCarriageReturn);
  const std::size_t carried_feeds = CountOf(taken, format::kLineFeed);
  Require(line_ends >= conversion.lines, "at least one line end per line");
  Require(line_ends <= conversion.lines + (options.lf_line_ends ? carried_feeds : carried_returns),
          "no line end but the line ends and those of carried 0x0D or 0x0A bytes");
  if (conversion.outcome == Outcome::kConverted) {
    Require(listing.empty() == (conversion.lines == 0), "the listing is empty iff it has no lines");
    Require(conversion.lines == 0 || listing.ends_with(line_end),
            "the listing ends with a line end");
  }
  if (carried_returns == 0 && carried_feeds == 0) {
    // No CR or LF is carried over: the line ends split the listing into its lines exactly.
    std::size_t start = 0;
    for (std::size_t line = 0; line < conversion.lines; ++line) {
      const std::size_t end = listing.find(line_end, start);
      Require(StartsWithLineNumber(listing.substr(start, end - start)),
              "every listing line starts with its line number and a blank");
      start = end + line_end.size();
    }
    Require(start == listing.size() || (conversion.outcome == Outcome::kEndOfInput &&
                                        StartsWithLineNumber(listing.substr(start))),
            "only an input cut short leaves a line without its line end, and it has a line number");
  }
}

// The line numbers that the spans of kind kLineReference of `listing` name and no span of kind
// kLineNumber does, but 0, ascending, each once: the missing line references read off the
// annotated listing, as a reader of the spans would find them.
std::vector<std::uint16_t> MissingFromSpans(std::string_view listing,
                                            const std::vector<Span>& spans) {
  std::set<std::uint16_t> present;
  std::set<std::uint16_t> referred;
  for (const Span& span : spans) {
    if (span.kind != SpanKind::kLineNumber && span.kind != SpanKind::kLineReference) {
      continue;
    }
    unsigned number = 0;
    for (const char digit : listing.substr(span.offset, span.length)) {
      if (digit >= '0' && digit <= '9') {
        number = number * 10 + static_cast<unsigned>(digit - '0');
      }
    }
    (span.kind == SpanKind::kLineNumber ? present : referred)
        .insert(static_cast<std::uint16_t>(number));
  }
  std::vector<std::uint16_t> missing;
  for (const std::uint16_t number : referred) {
    if (number != 0 && !present.contains(number)) {
      missing.push_back(number);
    }
  }
  return missing;
}

// The annotated conversion writes the same listing, decoded one byte at a time, and its spans
// cover it exactly, in order; a line-number reference is the digits of a line number. The missing
// line references, made by the text run beside the listing, are those the spans tell, and asking
// for them changes nothing else.
void CheckSpans(std::span<const std::uint8_t> program, const Options& options,
                const Conversion& conversion) {
  const Conversion annotated =
      Convert(program, options, {.spans = true, .missing_line_references = true});
  const std::vector<Span>& spans = annotated.spans;
  Require(SameConversion(annotated, conversion),
          "the annotated conversion is the conversion, listing and all");
  Require(annotated.missing_line_references == MissingFromSpans(annotated.listing, spans),
          "the missing line references are those the spans tell");
  const Conversion with_references = Convert(program, options, {.missing_line_references = true});
  Require(SameConversion(with_references, conversion) && with_references.spans.empty() &&
              with_references.missing_line_references == annotated.missing_line_references,
          "the missing line references, asked for alone, come with the conversion");
  Require(conversion.spans.empty() && conversion.missing_line_references.empty(),
          "a conversion makes no part that was not asked for");
  static const std::vector<DecoderChoice> choices = EveryDecoderChoice();
  for (const DecoderChoice& choice : choices) {
    Require(ConvertWith(program, options, choice, {.missing_line_references = true})
                    .missing_line_references == annotated.missing_line_references,
            "every decoder and kernel finds the same missing line references");
  }
  const std::string_view listing = conversion.listing;
  std::size_t end = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    Require(span.offset == end && span.length > 0 && span.length <= listing.size() - end,
            "the spans cover the listing in order, each one byte at least");
    end += span.length;
    Require(i == 0 || spans[i - 1].kind != span.kind || span.kind == SpanKind::kLineNumber ||
                span.kind == SpanKind::kLineReference,
            "neighbouring spans of one kind are joined, but line numbers and references");
    if (span.kind == SpanKind::kLineReference) {
      const std::string_view text = listing.substr(span.offset, span.length);
      Require(text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos,
              "a line-number reference is the digits of a line number");
    }
  }
  Require(end == listing.size(), "the spans end where the listing ends");
}

void CheckConversion(std::span<const std::uint8_t> program, const Options& options) {
  const Conversion conversion = Convert(program, options);
  // The byte-at-a-time decoder and the text run with each offset kernel this processor has write
  // the same conversion as Convert.
  static const std::vector<DecoderChoice> choices = EveryDecoderChoice();
  for (const DecoderChoice& choice : choices) {
    Require(SameConversion(conversion, ConvertWith(program, options, choice)),
            "every decoder and kernel gives the conversion of Convert");
  }
  CheckKindOutcome(program, options, conversion);
  CheckSpans(program, options, conversion);
  const bool decoded = conversion.outcome == Outcome::kConverted ||
                       conversion.outcome == Outcome::kRefusedToken ||
                       conversion.outcome == Outcome::kEndOfInput;
  if (!decoded) {
    Require(conversion.listing.empty() && conversion.lines == 0 && !conversion.corrupt_seen &&
                conversion.unknown_tokens == 0 && conversion.first_unknown_position == 0 &&
                !conversion.damaged && conversion.dropped_returns == 0,
            "a refused program leaves no listing and no counts");
    return;
  }

  // Damage is judged, and CR bytes dropped, only where every LF of the file stands behind a CR;
  // fix mode drops all of those CR bytes or none.
  const LineFeeds feeds = LineFeedsOf(program);
  const bool may_be_transferred = feeds.count > 0 && feeds.all_behind_returns;
  Require(!conversion.damaged || may_be_transferred,
          "damaged only when every LF of the file stands behind a CR");
  Require(conversion.dropped_returns == 0 ||
              (options.fix_mode && may_be_transferred && conversion.dropped_returns == feeds.count),
          "fix mode drops the CR before every LF, or none");

  Options plain = options;
  plain.fix_mode = false;
  if (options.fix_mode && conversion.dropped_returns == 0) {
    Require(SameConversion(conversion, Convert(program, plain)),
            "fix mode that drops nothing converts as without it");
  }
  if (!options.fix_mode && conversion.damaged) {
    Options fixed = options;
    fixed.fix_mode = true;
    Require(Convert(program, fixed).dropped_returns == feeds.count,
            "fix mode undoes a damaged program");
  }

  // What the decoder read: the file, or the undone file when CR bytes were dropped, and a
  // protected program deciphered behind its kind byte. The conversion's positions are taken
  // back to those bytes.
  Conversion as_read = conversion;
  std::vector<std::uint8_t> text(program.begin(), program.end());
  if (conversion.dropped_returns > 0) {
    const Undone undone = UndoTransfer(program);
    text = undone.bytes;
    const std::size_t last_taken = UndonePosition(undone, conversion.position - 1);
    Require(last_taken > 0, "the position lies just behind a byte of the undone program");
    as_read.position = last_taken + 1;
    if (conversion.first_unknown_position > 0) {
      as_read.first_unknown_position = UndonePosition(undone, conversion.first_unknown_position);
      Require(as_read.first_unknown_position > 0,
              "the first unknown token lies in the undone program");
    }
    // The undone bytes converted as stored give the same decoding.
    const Conversion undone_conversion = Convert(text, plain);
    Require(SameDecoding(as_read, undone_conversion),
            "a conversion with CR bytes dropped is that of the undone bytes, positions mapped");
  }
  if (text[0] == format::kProtectedKind) {
    format::Decipher(std::span(text).subspan(1));
    if (conversion.dropped_returns == 0 && !options.fix_mode) {
      // Deciphered in the library or here first, the decoding is the same. Damage is judged on
      // the bytes as stored, so it may differ.
      std::vector<std::uint8_t> tokenized = text;
      tokenized[0] = format::kTokenizedKind;
      plain.decipher = false;
      Require(SameDecoding(conversion, Convert(tokenized, plain)),
              "a protected program converts as its deciphered tokenized form");
    }
  }
  CheckDecodedOutcome(text, options, as_read);

  // GW-BASIC's listing form only leaves out stored colons, plus tokens and type marks.
  if (options.gwbasic) {
    Options stored = options;
    stored.gwbasic = false;
    const Conversion as_stored = Convert(program, stored);
    Require(SameReport(conversion, as_stored), "the listing form changes no outcome or count");
    Require(conversion.listing.size() <= as_stored.listing.size(),
            "GW-BASIC's listing form is no longer than the stored form");
  }

  // LF line ends change the line ends only: without a 0x0D or 0x0A byte in what was read, the
  // listing is the CR LF one with each CR LF an LF, and every outcome and count is the same.
  if (options.lf_line_ends) {
    Options cr_lf = options;
    cr_lf.lf_line_ends = false;
    const Conversion with_cr_lf = Convert(program, cr_lf);
    Require(SameReport(conversion, with_cr_lf), "LF line ends change no outcome or count");
    if (CountOf(text, format::kCarriageReturn) == 0 && CountOf(text, format::kLineFeed) == 0) {
      std::string expected;
      for (std::size_t at = 0; at < with_cr_lf.listing.size(); ++at) {
        if (with_cr_lf.listing.compare(at, 2, "\r\n") != 0) {
          expected += with_cr_lf.listing[at];
        }
      }
      Require(conversion.listing == expected, "LF line ends are the CR LF ones less their CR");
    }
  }

  // A character map changes the carried bytes' text only; the identity map changes nothing.
  if (options.character_map != nullptr) {
    Options unmapped = options;
    unmapped.character_map = nullptr;
    unmapped.prepared_map = nullptr;
    const Conversion unmapped_conversion = Convert(program, unmapped);
    Require(SameReport(conversion, unmapped_conversion),
            "a character map changes no outcome or count");
    Require(conversion.listing.size() >= unmapped_conversion.listing.size(),
            "a mapped listing is at least as long as the unmapped one");
    if (options.character_map == &IdentityMap()) {
      Require(conversion.listing == unmapped_conversion.listing,
              "the identity map gives the unmapped listing");
    }
    // The map prepared once writes what the map given as it is writes.
    Options as_given = options;
    as_given.prepared_map = nullptr;
    Options prepared = options;
    prepared.character_map = nullptr;
    prepared.prepared_map =
        options.character_map == &IdentityMap() ? &PreparedIdentityMap() : &PreparedDosMap();
    Require(SameConversion(Convert(program, as_given), Convert(program, prepared)),
            "a prepared map gives the conversion of its map");
  }
}

// Tokenize never fails unsafely; a program it makes converts completely, with no sign of damage
// and no unknown token, its listing tokenizes, and tokenizing that listing gives the program
// again (with GW-BASIC's listing form on both sides or on neither, and the same character map).
//
// The exceptions are a constant that the text wrote against characters which the listing then
// reads as part of the constant's own text: the listing writes no % on integers (nor, in
// GW-BASIC's form, the ! or # that the text shows anyway), so 1%2 lists as 12 and .5!E5 as
// .5E5. The same holds for PRINT, stored for "?", against a word: ??X lists as PRINTPRINTX, read
// back as PRINT and a name, and A?B as APRINTB, one name; and a name before a constant: X .0 lists
// as X 0!, whose digit is plain after a name, GOTO .0 as GOTO 0!, a line number, and &.0 as &0!, an
// octal constant. Programs with a constant token directly before a digit, ".", a type mark, an
// exponent letter or another constant, or a PRINT token directly after a name or before a letter, a
// digit, a keyword or a decimal constant, may tokenize otherwise (or not at all, the line grown).
Tokenization TokenizeListing(const std::string& listing, const TokenizeOptions& options) {
  return Tokenize(std::span(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()),
                  options);
}

Conversion ConvertMade(const Tokenization& made, const TokenizeOptions& options) {
  Require(made.line == 0 && made.program.size() >= 3,
          "a made program has its kind byte and end mark");
  Require(made.program[0] == (options.protect ? format::kProtectedKind : format::kTokenizedKind),
          "a made program has the kind byte asked for");
  Options convert;
  convert.decipher = true;
  convert.gwbasic = options.gwbasic;
  convert.character_map = options.character_map;
  Conversion conversion = Convert(made.program, convert);
  Require(conversion.outcome == Outcome::kConverted, "a made program converts");
  Require(conversion.position == made.program.size() + 1, "a made program ends at its end mark");
  Require(conversion.lines == made.lines, "a made program has the line records it counts");
  Require(!conversion.corrupt_seen && !conversion.damaged, "a made program shows no damage");
  Require(conversion.unknown_tokens == 0, "a made program holds no unknown token");
  return conversion;
}

// The keywords after which the tokenizer reads digits as line numbers.
bool TakesLineNumbers(std::string_view keyword) {
  for (const std::string_view taker :
       {"GOTO", "GOSUB", "THEN", "ELSE", "RESUME", "RETURN", "RESTORE", "RUN", "LIST", "LLIST",
        "EDIT", "DELETE", "RENUM", "AUTO"}) {
    if (keyword == taker) {
      return true;
    }
  }
  return false;
}

// Whether the listed text of `byte` (a statement byte outside literals and comments) starts with
// a character that cannot go on a word: the listing of PRINT then stays apart from it.
bool EndsAWord(std::uint8_t byte) {
  const bool name_character =
      (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.';
  const bool operator_token = (byte >= 0xE6 && byte <= 0xED) || byte == 0xF4;
  return byte == format::kEndOfLine || byte == format::kTab || byte == format::kOctalToken ||
         byte == format::kHexToken || operator_token ||
         (byte >= format::kFirstPrintable && byte <= format::kLastPrintable && !name_character);
}

// Whether the PRINT at `program[i]` stands against a byte whose listed text runs into its own.
// In GW-BASIC's listing form (`gwbasic`) the + stored behind WHILE and the colon stored before
// ELSE are not listed, so PRINT there stands against WHILE or ELSE itself.
bool PrintRunsOn(const std::vector<std::uint8_t>& program, std::size_t i, bool gwbasic) {
  const bool behind_while =
      program[i - 1] == format::kPlusToken && program[i - 2] == format::kWhileToken;
  const bool before_else = program[i + 1] == format::kColon && program[i + 2] == format::kElseToken;
  return !EndsAWord(program[i + 1]) || !EndsAWord(program[i - 1]) ||
         (gwbasic && (behind_while || before_else));
}

// Whether a constant token or PRINT of the (deciphered) program stands directly before a byte
// that its listed text would run into, in the listing form `gwbasic` or the stored one.
bool HasRunOnText(std::vector<std::uint8_t> program, bool gwbasic) {
  if (program[0] == format::kProtectedKind) {
    format::Decipher(std::span(program).subspan(1));
  }
  std::size_t i = 1;
  while (i + 1 < program.size() && !format::IsEndMark(program[i], program[i + 1])) {
    i += 4;
    bool literal = false;
    bool data = false;
    bool after_name = false;    // a name before, across blanks
    bool line_numbers = false;  // after GOTO and the others, across blanks, tabs, commas, minus
    bool erl = false;           // after ERL, across blanks and tabs and up to two of < = >
    int erl_operators = 0;
    for (; program[i] != format::kEndOfLine; ++i) {
      const std::uint8_t byte = program[i];
      const bool was_after_name = after_name;
      const bool was_line_numbers = line_numbers || (erl && erl_operators > 0);
      const bool keyword = byte >= format::kFirstKeywordToken && byte <= format::kLastKeywordToken;
      if (keyword && format::KeywordText(byte) == "ERL") {
        erl = true;
        erl_operators = 0;
      } else if (erl && keyword && erl_operators < 2 &&
                 std::string_view("<=>").find(format::KeywordText(byte)) !=
                     std::string_view::npos) {
        ++erl_operators;
      } else if (byte != ' ' && byte != format::kTab) {
        erl = false;
      }
      if (byte != ' ' && byte != format::kTab && byte != ',' && byte != 0xEA) {
        line_numbers = (byte >= format::kFirstKeywordToken && byte <= format::kLastKeywordToken &&
                        TakesLineNumbers(format::KeywordText(byte))) ||
                       byte == format::kLineNumberToken;
      }
      if (byte != ' ' && byte != format::kTab) {
        after_name = (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.';
      }
      if (byte == format::kQuote) {
        literal = !literal;
      } else if (literal) {
      } else if (data) {
        data = byte != format::kColon;  // a DATA item holds any byte, a REM token's too
      } else if (byte == format::kRemToken) {
        while (program[i + 1] != format::kEndOfLine) {
          ++i;
        }
      } else if (byte == format::kDataToken) {
        data = true;
      } else if (byte == kPrintToken && PrintRunsOn(program, i, gwbasic)) {
        return true;
      } else if (byte >= format::kPrefixFD) {
        ++i;
      } else if (byte >= format::kOctalToken && byte <= 0x1F) {
        if (((was_after_name || (was_line_numbers && byte != format::kLineNumberToken)) &&
             byte != format::kOctalToken && byte != format::kHexToken) ||
            program[i - 1] == '&') {
          return true;  // X .5 lists as X .5!, GOTO .0 as GOTO 0!, ERL=.1D1% as ERL=1, &.0 as &0!
        }
        i += format::OperandBytes(byte);
        const std::uint8_t next = program[i + 1];
        if (std::string_view("0123456789.!#%ED").find(static_cast<char>(next)) !=
                std::string_view::npos ||
            (next >= format::kOctalToken && next <= 0x1F)) {
          return true;
        }
      }
    }
    ++i;
  }
  return false;
}

void CheckTokenization(std::span<const std::uint8_t> text, const TokenizeOptions& options) {
  const Tokenization made = Tokenize(text, options);
  if (made.outcome != TokenizeOutcome::kTokenized) {
    Require(made.program.empty() && made.line >= 1, "a stopped run names its text line");
    return;
  }
  const Conversion listing = ConvertMade(made, options);
  const Tokenization again = TokenizeListing(listing.listing, options);
  // Text that runs on into a constant may make a longer line (1.%! lists as 1!, a single).
  const bool run_on = HasRunOnText(made.program, options.gwbasic);
  Require(again.outcome == TokenizeOutcome::kTokenized || run_on,
          "the listing of a made program tokenizes");
  if (again.outcome == TokenizeOutcome::kTokenized) {
    ConvertMade(again, options);
  }
  Require(again.program == made.program || run_on,
          "the listing of a made program tokenizes into that program");
}

}  // namespace
}  // namespace toktxt

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace toktxt;
  const std::size_t header = std::min(size, kOptionBytes);
  std::uint32_t flags = 0;
  for (std::size_t i = 0; i < header; ++i) {
    flags |= std::uint32_t{data[i]} << (8 * i);
  }
  const std::span<const std::uint8_t> program(data + header, size - header);
  // The options made as the tool and the page make them, from the flags their words set.
  Options words;
  words.fix_mode = (flags & kFixModeBit) != 0;
  words.decipher = (flags & kDecipherBit) != 0;
  words.gwbasic = (flags & kGwBasicBit) != 0;
  words.lf_line_ends = (flags & kLfLineEndsBit) != 0;
  const CharacterMap* map = nullptr;
  const PreparedMap* prepared = nullptr;
  if ((flags & kCharacterMapBit) != 0) {
    const bool identity = (flags & kIdentityMapBit) != 0;
    map = identity ? &IdentityMap() : &DosMap();
    if ((flags & kPreparedMapBit) != 0) {
      prepared = identity ? &PreparedIdentityMap() : &PreparedDosMap();
    }
  }
  const TokenizeOptions tokenizing;  // no tokenizing option of its own yet
  const RunOptions options = OptionsOf(words, tokenizing, map, prepared);
  if ((flags & kTokenizeBit) != 0) {
    CheckTokenization(program, options.tokenize);
    return 0;
  }
  CheckConversion(program, options.listing);
  return 0;
}
