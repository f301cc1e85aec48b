#include "toktxt/convert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "decode/carried_bytes.h"
#include "decode/decoding_state.h"
#include "decode/internal_options.h"
#include "decode/lines.h"
#include "format/cipher.h"
#include "format/format.h"

namespace toktxt::decode {
namespace {

// A program undone from a CR LF conversion: the file with the CR right before every LF dropped.
struct UndoneProgram {
  std::vector<std::uint8_t> bytes;
  // The 0-based indexes in `bytes` of the LF bytes whose CR was dropped, in ascending order.
  std::vector<std::size_t> line_feeds;

  // The position in the file as stored of the byte at 1-based `position` of `bytes`.
  std::size_t StoredPosition(std::size_t position) const {
    const auto before = std::lower_bound(line_feeds.begin(), line_feeds.end(), position);
    return position + static_cast<std::size_t>(before - line_feeds.begin());
  }
};

// True when `file` holds at least one LF and every LF stands right behind a CR: the only files
// that a CR LF conversion can have made. Most files fail at their first LF.
bool MayBeConverted(std::span<const std::uint8_t> file) {
  const std::uint8_t* const begin = file.data();
  const std::uint8_t* const end = begin + file.size();
  const void* found = std::memchr(begin, format::kLineFeed, file.size());
  if (found == nullptr) {
    return false;
  }
  do {
    const std::uint8_t* const line_feed = static_cast<const std::uint8_t*>(found);
    if (line_feed == begin || line_feed[-1] != format::kCarriageReturn) {
      return false;
    }
    found = std::memchr(line_feed + 1, format::kLineFeed,
                        static_cast<std::size_t>(end - line_feed - 1));
  } while (found != nullptr);
  return true;
}

// The exact inverse of the conversion: drops the CR right before every LF (0D 0D 0A becomes
// 0D 0A).
UndoneProgram Undo(std::span<const std::uint8_t> file) {
  UndoneProgram undone;
  undone.bytes.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i + 1 < file.size() && file[i + 1] == format::kLineFeed) {
      undone.line_feeds.push_back(undone.bytes.size());
      continue;  // the CR before it
    }
    undone.bytes.push_back(file[i]);
  }
  return undone;
}

// The bytes that the decoder reads: the file, or for a protected program a copy deciphered
// behind its kind byte (so that positions still count in the file).
std::span<const std::uint8_t> Readable(std::span<const std::uint8_t> file,
                                       std::vector<std::uint8_t>& deciphered) {
  if (file[0] != format::kProtectedKind) {
    return file;
  }
  deciphered.assign(file.begin(), file.end());
  format::Decipher(std::span(deciphered).subspan(1));
  return deciphered;
}

struct Decoded {
  Conversion conversion;     // with the parts asked for
  bool chain_holds = false;  // the records decoded to the end mark, every link in its place
};

// Decodes the line records of `text`, whose kind byte has been accepted, with the parts that
// `parts` asks for; with `check_chain`, also follows the line chain.
Decoded Decode(std::span<const std::uint8_t> text, const Options& options,
               const DecoderChoice& choice, bool check_chain, const ConversionParts& parts) {
  DecodingState state;
  state.choice = choice;
  state.vector_scans = KernelThatRuns(choice.kernel) != DecoderKernel::kOneAtATime;
  SpanRecorder recorder;
  if (parts.spans) {
    state.spans = &recorder;
  }
  std::unique_ptr<LineReferences> references;  // 8 KB of line numbers: made only when asked for
  if (parts.missing_line_references) {
    references = std::make_unique<LineReferences>();
    state.references = references.get();
  }
  state.program_text = text;
  state.read_position = 2;
  state.options = options;
  state.character_map = options.character_map;
  if (options.prepared_map != nullptr) {
    state.character_map = &options.prepared_map->map();
    state.mapped_run_table = &TablesOf(*options.prepared_map).TablesFor(FormOf(options));
  }
  LineChain chain;
  if (check_chain) {
    state.chain = &chain;
  }
  // A listing line is rarely more than four times its line record. Reserved memory is not
  // touched until it is written.
  state.listing.Reserve(text.size() * 4 + 64);
  Decoded decoded;
  Conversion& result = decoded.conversion;
  try {
    DecodeLines(state);
    result.outcome = Outcome::kConverted;
  } catch (const EndOfInput&) {
    result.outcome = Outcome::kEndOfInput;
  } catch (const RefusedToken&) {
    result.outcome = Outcome::kRefusedToken;
    state.listing.Clear();
    recorder.Clear();
    if (references) {
      references->Clear();
    }
  }
  if (parts.spans) {
    result.spans = recorder.Spans(state.listing.size());
  }
  if (references) {
    result.missing_line_references = references->Missing();
  }
  decoded.chain_holds = result.outcome == Outcome::kConverted && chain.holds();
  result.position = state.read_position;
  result.listing = state.listing.Take();
  if (parts.spans) {
    MarkLetterKeywords(result.listing, result.spans);
  }
  result.corrupt_seen = state.corrupt_seen;
  result.lines = state.lines;
  result.unknown_tokens = state.unknown_tokens;
  result.first_unknown_position = state.first_unknown_position;
  return decoded;
}

// A conversion of the undone program, its positions counted in the file as stored.
Conversion InStoredPositions(Conversion conversion, const UndoneProgram& undone) {
  // The position is one past the last byte taken, and that byte is the one to look up.
  conversion.position = undone.StoredPosition(conversion.position - 1) + 1;
  if (conversion.first_unknown_position != 0) {
    conversion.first_unknown_position = undone.StoredPosition(conversion.first_unknown_position);
  }
  conversion.dropped_returns = undone.line_feeds.size();
  return conversion;
}

// A program refused for its kind byte (or the want of one): no listing, nothing decoded.
Conversion Refused(Outcome outcome, std::size_t position) {
  Conversion result;
  result.outcome = outcome;
  result.position = position;
  return result;
}

// Only the line chain of a decoding that is not the conversion's is asked for.
constexpr ConversionParts kNoParts{};

}  // namespace

Conversion ConvertWith(std::span<const std::uint8_t> program, const Options& options,
                       const DecoderChoice& choice, const ConversionParts& parts) {
  // The kind byte.
  if (program.empty()) {
    return Refused(Outcome::kEmpty, 1);
  }
  const std::uint8_t kind = program[0];
  if (kind == format::kProtectedKind && !options.decipher) {
    return Refused(Outcome::kProtected, 0);
  }
  if (kind != format::kTokenizedKind && kind != format::kProtectedKind) {
    return Refused(Outcome::kNotTokenized, 0);
  }

  std::vector<std::uint8_t> stored_deciphered;
  const std::span<const std::uint8_t> stored = Readable(program, stored_deciphered);
  if (!MayBeConverted(program)) {
    return Decode(stored, options, choice, false, parts).conversion;
  }

  // Every LF stands behind a CR. The conversion damaged the bytes as stored, so a protected
  // program is undone first and deciphered then. The line chains of the two programs decide.
  UndoneProgram undone = Undo(program);
  std::vector<std::uint8_t> undone_deciphered;
  const std::span<const std::uint8_t> undone_text = Readable(undone.bytes, undone_deciphered);
  if (!options.fix_mode) {
    Decoded as_stored = Decode(stored, options, choice, true, parts);
    as_stored.conversion.damaged =
        !as_stored.chain_holds && Decode(undone_text, options, choice, true, kNoParts).chain_holds;
    return std::move(as_stored.conversion);
  }
  Decoded repaired = Decode(undone_text, options, choice, true, parts);
  if (repaired.chain_holds) {
    // Both chains may hold when only the first record held a 0D 0A: the repair asked for wins.
    repaired.conversion.damaged = !Decode(stored, options, choice, true, kNoParts).chain_holds;
    return InStoredPositions(std::move(repaired.conversion), undone);
  }
  Decoded as_stored = Decode(stored, options, choice, true, parts);
  if (as_stored.chain_holds) {
    return std::move(as_stored.conversion);
  }
  return InStoredPositions(std::move(repaired.conversion), undone);
}

}  // namespace toktxt::decode

namespace toktxt {

Conversion Convert(std::span<const std::uint8_t> program, const Options& options,
                   const ConversionParts& parts) {
  return decode::ConvertWith(program, options, decode::DecoderChoice{}, parts);
}

}  // namespace toktxt
