// The WebAssembly face of the library: one conversion per call, with the console lines the
// command-line tool prints for the same file, through a plain C interface that toktxt.js wraps.
//
// A conversion lives on the heap until toktxt_release: JavaScript reads its outcome, listing,
// report and, when asked for, the spans of the listing through the accessors, copies them out,
// and releases it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/annotate.h"
#include "decode/format.h"
#include "front/command_line.h"
#include "front/failure.h"
#include "front/option_words.h"
#include "front/report.h"
#include "toktxt/annotate.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {
namespace {

struct WebConversion {
  std::string outcome;    // the outcome's name in toktxt.js
  std::string listing;    // what the tool writes into the listing file; empty when it leaves none
  std::string report;     // the console bytes, CR LF lines
  std::size_t lines = 0;  // Conversion::lines
  std::size_t position = 0;  // Conversion::position: for a refused token, one past its last byte
  // With kSpans: three numbers a span of the listing, its offset, length and SpanKind.
  std::vector<std::uint32_t> spans;
  int signs = 0;  // what the conversion met, the bits kSignDamaged, kSignCorrupt, kSignUnknown
  std::size_t dropped_returns = 0;  // Conversion::dropped_returns
  int stop = 0;                     // a tokenization's TokenizeOutcome
  std::size_t stop_line = 0;        // Tokenization::line
};

// The bits of WebConversion::signs.
constexpr int kSignDamaged = 1;  // Conversion::damaged: the file shows CR LF damage
constexpr int kSignCorrupt = 2;  // Conversion::corrupt_seen
constexpr int kSignUnknown = 4;  // Conversion::unknown_tokens is not 0

// The flags word of toktxt_convert and toktxt_tokenize: bit i the page switch i of the option
// words (toktxt_switch_name), and kSpans.
constexpr int kSpans = 1 << 30;  // the spans of the listing too

std::string Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += Line(line);
  }
  return text;
}

// The outcome's name and the console lines the tool prints for `conversion` of the file
// `input_name`, run without an output name.
WebConversion Report(const Conversion& conversion, std::string_view input_name, bool fix_mode) {
  WebConversion web;
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      web.outcome = "empty";
      web.report = FailureReport("Illegal function call", Step::kHeaderTest);
      return web;
    case Outcome::kProtected:
      web.outcome = "protected";
      web.report = Lines(HeaderRefusal(conversion.outcome));
      return web;
    case Outcome::kNotTokenized:
      web.outcome = "not-tokenized";
      web.report = Lines(HeaderRefusal(conversion.outcome));
      return web;
    case Outcome::kRefusedToken:
      web.outcome = "refused-token";
      web.report = Lines(RefusedTokenReport(conversion, fix_mode));
      return web;
    case Outcome::kEndOfInput:
      web.outcome = "end-of-input";
      web.listing = conversion.listing;
      web.report = FailureReport("Illegal function call", Step::kDecode);
      return web;
    case Outcome::kConverted:
      break;
  }
  web.outcome = "converted";
  web.listing = conversion.listing;
  web.report = Lines(ClosingReport(input_name, DeriveOutputName(input_name), conversion, fix_mode));
  return web;
}

// A file longer than a program can be: a tokenized one is refused while it is read, any other is
// no program at all.
WebConversion TooLong(std::uint8_t kind) {
  WebConversion web;
  if (format::IsProgramKind(kind)) {
    web.outcome = "too-long";
    web.report = FailureReport("Illegal function call", Step::kReadInput);
  } else {
    web.outcome = "not-tokenized";
    web.report = Lines(HeaderRefusal(Outcome::kNotTokenized));
  }
  return web;
}

// The outcome's name and the console lines the tool prints for `tokenization` of the text file
// `input_name`, run without an output name; the program goes where the listing would.
WebConversion TokenizeReport(Tokenization tokenization, std::string_view input_name) {
  WebConversion web;
  if (tokenization.outcome != TokenizeOutcome::kTokenized) {
    web.outcome = "stopped";
    web.report = Lines(TokenizeStopReport(tokenization));
    return web;
  }
  web.outcome = "tokenized";
  web.listing.assign(tokenization.program.begin(), tokenization.program.end());
  web.report =
      Line(std::string(input_name) + " tokenized into " + DeriveOutputName(input_name, ".BAS"));
  return web;
}

// The prepared map of DOS code page `code_page`, made the first time the page asks for it and
// kept while the page lives; null when the code page is unknown.
const PreparedMap* PreparedMapOf(int code_page) {
  static std::map<int, PreparedMap> prepared;
  auto found = prepared.find(code_page);
  if (found == prepared.end()) {
    const std::optional<CharacterMap> map = DosCharacterMap(code_page);
    if (!map) {
      return nullptr;
    }
    found = prepared.emplace(code_page, PreparedMap(*map)).first;
  }
  return &found->second;
}

// A text of page switch `index`, kept until the next call for the same kind of text; null past
// the last switch.
const char* SwitchText(int index, std::string (*text)(const OptionWord&), std::string& kept) {
  const std::vector<const OptionWord*> switches = PageSwitches();
  if (index < 0 || static_cast<std::size_t>(index) >= switches.size()) {
    return nullptr;
  }
  kept = text(*switches[static_cast<std::size_t>(index)]);
  return kept.c_str();
}

}  // namespace
}  // namespace toktxt

extern "C" {

// Converts `size` bytes at `bytes` as the tool does for a file named `input_name` (the name the
// report shows), with the options of `flags` and the UTF-8 listing of DOS code page `code_page`
// (0: bytes as stored). Null when the code page is unknown.
EMSCRIPTEN_KEEPALIVE toktxt::WebConversion* toktxt_convert(const std::uint8_t* bytes,
                                                           std::size_t size, int flags,
                                                           int code_page, const char* input_name) {
  using namespace toktxt;
  const PreparedMap* prepared_map = nullptr;
  if (code_page != 0) {
    prepared_map = PreparedMapOf(code_page);
    if (prepared_map == nullptr) {
      return nullptr;
    }
  }
  if (size > format::kLargestProgram) {
    return new WebConversion(TooLong(bytes[0]));
  }
  Options options;
  ApplyPageSwitches(flags, options);
  options.prepared_map = prepared_map;
  std::vector<Span> spans;
  const Conversion conversion =
      ConvertAnnotated(std::span(bytes, size), options, (flags & kSpans) != 0 ? &spans : nullptr);
  auto* web = new WebConversion(Report(conversion, input_name, options.fix_mode));
  web->lines = conversion.lines;
  web->position = conversion.position;
  web->signs = (conversion.damaged ? kSignDamaged : 0) |
               (conversion.corrupt_seen ? kSignCorrupt : 0) |
               (conversion.unknown_tokens != 0 ? kSignUnknown : 0);
  web->dropped_returns = conversion.dropped_returns;
  if (!web->listing.empty()) {
    for (const Span& span : spans) {
      web->spans.insert(web->spans.end(), {static_cast<std::uint32_t>(span.offset),
                                           static_cast<std::uint32_t>(span.length),
                                           static_cast<std::uint32_t>(span.kind)});
    }
  }
  return web;
}

// Tokenizes the `size` bytes of text at `bytes` as the tool does with /T for a file named
// `input_name`: /P and /L from `flags`, UTF-8 text in DOS code page `code_page` (0: the text's
// bytes as they are). Null when the code page is unknown. The program is the conversion's
// listing.
EMSCRIPTEN_KEEPALIVE toktxt::WebConversion* toktxt_tokenize(const std::uint8_t* bytes,
                                                            std::size_t size, int flags,
                                                            int code_page, const char* input_name) {
  using namespace toktxt;
  std::optional<CharacterMap> character_map;
  if (code_page != 0) {
    character_map = DosCharacterMap(code_page);
    if (!character_map) {
      return nullptr;
    }
  }
  Options listing;
  ApplyPageSwitches(flags, listing);
  TokenizeOptions options;
  options.protect = listing.decipher;
  options.gwbasic = listing.gwbasic;
  options.character_map = character_map ? &*character_map : nullptr;
  const Tokenization tokenization = Tokenize(std::span(bytes, size), options);
  auto* web = new WebConversion(TokenizeReport(tokenization, input_name));
  web->stop = static_cast<int>(tokenization.outcome);
  web->stop_line = tokenization.line;
  return web;
}

EMSCRIPTEN_KEEPALIVE const char* toktxt_outcome(const toktxt::WebConversion* conversion) {
  return conversion->outcome.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_listing(const toktxt::WebConversion* conversion) {
  return conversion->listing.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_listing_size(const toktxt::WebConversion* conversion) {
  return conversion->listing.size();
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_report(const toktxt::WebConversion* conversion) {
  return conversion->report.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_report_size(const toktxt::WebConversion* conversion) {
  return conversion->report.size();
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_lines(const toktxt::WebConversion* conversion) {
  return conversion->lines;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_position(const toktxt::WebConversion* conversion) {
  return conversion->position;
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* toktxt_spans(const toktxt::WebConversion* conversion) {
  return conversion->spans.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_span_count(const toktxt::WebConversion* conversion) {
  return conversion->spans.size() / 3;
}
EMSCRIPTEN_KEEPALIVE int toktxt_signs(const toktxt::WebConversion* conversion) {
  return conversion->signs;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_dropped_returns(const toktxt::WebConversion* conversion) {
  return conversion->dropped_returns;
}
EMSCRIPTEN_KEEPALIVE int toktxt_stop(const toktxt::WebConversion* conversion) {
  return conversion->stop;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_stop_line(const toktxt::WebConversion* conversion) {
  return conversion->stop_line;
}
EMSCRIPTEN_KEEPALIVE void toktxt_release(toktxt::WebConversion* conversion) {
  delete conversion;
}

// The page's switches: their number; the name, the label and what it does to text files of
// switch `index` (null past the last), each kept until the next call for the same text; and the
// bit of the flags word that stands for the spans of the listing.
EMSCRIPTEN_KEEPALIVE int toktxt_switch_count() {
  return static_cast<int>(toktxt::PageSwitches().size());
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_switch_name(int index) {
  static std::string name;
  return toktxt::SwitchText(
      index, [](const toktxt::OptionWord& word) { return std::string(word.page.name); }, name);
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_switch_label(int index) {
  static std::string label;
  return toktxt::SwitchText(index, toktxt::PageLabel, label);
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_switch_tokenizing(int index) {
  static std::string tokenizing;
  return toktxt::SwitchText(
      index, [](const toktxt::OptionWord& word) { return std::string(word.page.tokenizing); },
      tokenizing);
}
EMSCRIPTEN_KEEPALIVE int toktxt_spans_flag() {
  return toktxt::kSpans;
}

// Whether DOS code page `code_page` has a character map in this build.
EMSCRIPTEN_KEEPALIVE int toktxt_knows_code_page(int code_page) {
  return toktxt::DosCharacterMap(code_page).has_value() ? 1 : 0;
}

// The listing name the tool derives from `input_name`, kept until the next call.
EMSCRIPTEN_KEEPALIVE const char* toktxt_listing_name(const char* input_name) {
  static std::string name;
  name = toktxt::DeriveOutputName(input_name);
  return name.c_str();
}

}  // extern "C"
