// The WebAssembly face of the library: one conversion per call, with the console lines the
// command-line tool prints for the same file, through a plain C interface that toktxt.js wraps.
//
// A conversion lives on the heap until toktxt_release: JavaScript reads its outcome code, listing,
// report, sentence, warnings and, when asked for, the spans of the listing through the accessors,
// copies them out, and releases it. What the outcome means is decided in front/outcome.h, for
// the tool and the page alike.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "front/command_line.h"
#include "front/file_report.h"
#include "front/json_report.h"
#include "front/option_words.h"
#include "front/outcome.h"
#include "front/run_options.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/file_kind.h"
#include "toktxt/tokenize.h"

namespace toktxt {
namespace {

struct WebConversion {
  std::string outcome;       // the report's code, by its name in toktxt.js (CodeName)
  std::string listing;       // what the tool writes into the output file; empty when it leaves none
  std::string report;        // the console bytes, CR LF lines
  std::string sentence;      // the page's plain sentence on it
  unsigned warnings = 0;     // the ReportWarning bits of the report
  std::size_t lines = 0;     // Conversion::lines
  std::size_t position = 0;  // Conversion::position: for a refused token, one past its last byte
  // With kSpans: three numbers a span of the listing, its offset, length and SpanKind.
  std::vector<std::uint32_t> spans;
  bool damaged = false;             // Conversion::damaged: the file shows CR LF damage
  std::size_t dropped_returns = 0;  // Conversion::dropped_returns
  std::size_t text_line = 0;        // InputReport::text_line
  std::string json;                 // the file's object of the tool's JSON report (--json)
};

// The flags word of toktxt_convert, toktxt_tokenize and toktxt_text_listing: bit i the page
// switch i of the option words (toktxt_switch_name), kSpans and kSummary.
constexpr int kSpans = 1 << 30;    // the spans of the listing too
constexpr int kSummary = 1 << 29;  // the file counts in the summary (toktxt_summary_json)

// The counts of the files given with kSummary since the summary was last taken.
RunSummary& Summary() {
  static RunSummary summary;
  return summary;
}

// The page's view of `report`, with `output` where the report keeps some of it.
WebConversion FromReport(const InputReport& report, std::string_view output) {
  WebConversion web;
  web.outcome = CodeName(report.code);
  for (const std::string& line : report.lines) {
    web.report += line;
    web.report += "\r\n";
  }
  web.sentence = report.sentence;
  web.warnings = report.warnings;
  web.lines = report.lines_decoded;
  web.position = report.position;
  web.text_line = report.text_line;
  if (report.output == OutputFate::kWhole) {
    web.listing = output;
  } else if (report.output == OutputFate::kPart) {
    web.listing = KeptPart(output);
  }
  return web;
}

// The names a call speaks of: the file's name in the report, its path in the JSON report, and
// its output's name (derived as the tool derives it when none is given).
struct WebNames {
  std::string input;
  std::string path;
  std::string output;
};

WebNames NamesOf(const char* input_name, const char* path, const char* output_name,
                 std::string_view extension) {
  WebNames names{input_name, path, output_name};
  if (names.path.empty()) {
    names.path = names.input;
  }
  if (names.output.empty()) {
    names.output = extension.empty() ? DeriveOutputName(names.input)
                                     : DeriveOutputName(names.input, extension);
  }
  return names;
}

// The JSON report's object of a file whose run ended in `report`, with what `record` holds of
// it already: the result, the messages without the empty lines, and the output where one is
// left (a part kept counts); with kSummary in `flags` the file counts in the summary.
std::string JsonOf(FileRecord record, const InputReport& report, const WebNames& names, int flags) {
  record.path = names.path;
  TakeReport(record, report);
  if (report.output == OutputFate::kWhole || report.output == OutputFate::kPart) {
    record.output = names.output;
  }
  if ((flags & kSummary) != 0) {
    Summary().Add(record);
  }
  return JsonFileObject(record);
}

// Whether DOS code page `code_page` is known (0: bytes as stored, no map); `map` its prepared
// map, made the first time the page asks for it and kept while the page lives (null for 0).
bool FindPreparedMap(int code_page, const PreparedMap*& map) {
  map = nullptr;
  if (code_page == 0) {
    return true;
  }
  static std::map<int, PreparedMap> prepared;
  auto found = prepared.find(code_page);
  if (found == prepared.end()) {
    const std::optional<CharacterMap> character_map = DosCharacterMap(code_page);
    if (!character_map) {
      return false;
    }
    found = prepared.emplace(code_page, PreparedMap(*character_map)).first;
  }
  map = &found->second;
  return true;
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
// report shows; `path` the one of the JSON report, empty: the same), with the options of `flags`
// and the UTF-8 listing of DOS code page `code_page` (0: bytes as stored); `output_name` is the
// listing's name the report gives (empty: the one the tool derives). Null when the code page is
// unknown.
EMSCRIPTEN_KEEPALIVE toktxt::WebConversion* toktxt_convert(const std::uint8_t* bytes,
                                                           std::size_t size, int flags,
                                                           int code_page, const char* input_name,
                                                           const char* path,
                                                           const char* output_name) {
  using namespace toktxt;
  const PreparedMap* prepared_map = nullptr;
  if (!FindPreparedMap(code_page, prepared_map)) {
    return nullptr;
  }
  const WebNames names = NamesOf(input_name, path, output_name, {});
  // What the file is (toktxt/file_kind.h): the hint of a file that is no program (a BSAVE image,
  // a ZIP), and whether one that starts as a program does holds one.
  KindTest kind;
  kind.Add(std::span(bytes, size));
  FileRecord record;
  record.kind = kind.kind();
  record.bytes = size;
  // A file longer than a program can be: a tokenized one is refused while it is read, any other
  // is no program at all, as its first bytes tell.
  if (size > format::kLargestProgram && format::IsProgramKind(bytes[0]) &&
      kind.kind() == FileKind::kOther) {
    const InputReport report = ReportTooLong();
    auto* web = new WebConversion(FromReport(report, {}));
    web->json = JsonOf(record, report, names, flags);
    return web;
  }
  Options flags_set;
  TokenizeOptions tokenizing;
  ApplyPageSwitches(flags, flags_set, tokenizing);
  const Options options = OptionsOf(flags_set, tokenizing, nullptr, prepared_map).listing;
  // A longer file that is no program keeps its first byte only, which the header test refuses.
  const std::size_t kept = size > format::kLargestProgram ? 1 : size;
  // One decoding gives the listing, its spans and the missing line references of the report.
  const Conversion conversion =
      ConvertInput(std::span(bytes, kept), options, kind.kind(),
                   {.spans = (flags & kSpans) != 0, .missing_line_references = true});
  const InputReport report = ReportConversion(
      conversion,
      {.input = names.input, .output = names.output, .kind = kind.kind(), .look = kind.look()},
      options);
  auto* web = new WebConversion(FromReport(report, conversion.listing));
  web->damaged = conversion.damaged;
  web->dropped_returns = conversion.dropped_returns;
  if (!web->listing.empty()) {
    for (const Span& span : conversion.spans) {
      web->spans.insert(web->spans.end(), {static_cast<std::uint32_t>(span.offset),
                                           static_cast<std::uint32_t>(span.length),
                                           static_cast<std::uint32_t>(span.kind)});
    }
  }
  TakeConversion(record, conversion, options);
  if (conversion.outcome == Outcome::kConverted) {
    record.missing_line_references = conversion.missing_line_references;
  }
  web->json = JsonOf(record, report, names, flags);
  return web;
}

// Tokenizes the `size` bytes of text at `bytes` as the tool does with /T for a file named
// `input_name` (`path` and `output_name` as for toktxt_convert, the program's name derived with
// .BAS): /P and /L from `flags`, UTF-8 text in DOS code page `code_page` (0: the text's bytes as
// they are). Null when the code page is unknown. The program is the conversion's listing.
EMSCRIPTEN_KEEPALIVE toktxt::WebConversion* toktxt_tokenize(const std::uint8_t* bytes,
                                                            std::size_t size, int flags,
                                                            int code_page, const char* input_name,
                                                            const char* path,
                                                            const char* output_name) {
  using namespace toktxt;
  std::optional<CharacterMap> character_map;
  if (code_page != 0) {
    character_map = DosCharacterMap(code_page);
    if (!character_map) {
      return nullptr;
    }
  }
  const WebNames names = NamesOf(input_name, path, output_name, ".BAS");
  Options flags_set;
  TokenizeOptions tokenizing;
  ApplyPageSwitches(flags, flags_set, tokenizing);
  const TokenizeOptions options =
      OptionsOf(flags_set, tokenizing, character_map ? &*character_map : nullptr, nullptr).tokenize;
  const Tokenization tokenization = Tokenize(std::span(bytes, size), options);
  const std::string code_page_name = std::to_string(code_page);
  const InputReport report = ReportTokenization(
      tokenization, {names.input, names.output, false, code_page_name}, options.protect);
  auto* web = new WebConversion(FromReport(
      report, std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                               tokenization.program.size())));
  FileRecord record;
  record.kind = KindOf(std::span(bytes, size));
  record.bytes = size;
  record.bytes_after_end_mark = tokenization.bytes_after_end_mark;
  if (tokenization.outcome == TokenizeOutcome::kTokenized) {
    record.lines = Convert(tokenization.program, {}).lines;  // the program's line records
  }
  web->json = JsonOf(record, report, names, flags);
  return web;
}

// The listing of a text file as the tool copies it into the -d folder (TextListing: its lines up
// to the end-of-file mark in CR LF lines, each byte through the map of DOS code page `code_page`
// unless it is 0), with the tool's report of the copy; names as for toktxt_convert. Null when
// the code page is unknown.
EMSCRIPTEN_KEEPALIVE toktxt::WebConversion* toktxt_text_listing(
    const std::uint8_t* bytes, std::size_t size, int flags, int code_page, const char* input_name,
    const char* path, const char* output_name) {
  using namespace toktxt;
  const PreparedMap* prepared_map = nullptr;
  if (!FindPreparedMap(code_page, prepared_map)) {
    return nullptr;
  }
  const WebNames names = NamesOf(input_name, path, output_name, {});
  Options flags_set;
  TokenizeOptions tokenizing;
  ApplyPageSwitches(flags, flags_set, tokenizing);
  const Options options = OptionsOf(flags_set, tokenizing, nullptr, prepared_map).listing;
  const InputReport report = ReportTextCopied(names.input, names.output);
  auto* web = new WebConversion(FromReport(report, TextListing(std::span(bytes, size), options)));
  FileRecord record;
  record.kind = KindOf(std::span(bytes, size));
  record.bytes = size;
  web->json = JsonOf(record, report, names, flags);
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
EMSCRIPTEN_KEEPALIVE const char* toktxt_sentence(const toktxt::WebConversion* conversion) {
  return conversion->sentence.c_str();
}
EMSCRIPTEN_KEEPALIVE unsigned toktxt_warnings(const toktxt::WebConversion* conversion) {
  return conversion->warnings;
}
EMSCRIPTEN_KEEPALIVE int toktxt_damaged(const toktxt::WebConversion* conversion) {
  return conversion->damaged ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_dropped_returns(const toktxt::WebConversion* conversion) {
  return conversion->dropped_returns;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_text_line(const toktxt::WebConversion* conversion) {
  return conversion->text_line;
}
EMSCRIPTEN_KEEPALIVE std::size_t toktxt_lines(const toktxt::WebConversion* conversion) {
  return conversion->lines;
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_json(const toktxt::WebConversion* conversion) {
  return conversion->json.c_str();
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

// The JSON report's object of a file at `path` that could not be read, `why` its message; kept
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* toktxt_unread_json(const char* path, const char* why, int flags) {
  static std::string json;
  toktxt::FileRecord record;
  record.path = path;
  record.messages.emplace_back(why);
  if ((flags & toktxt::kSummary) != 0) {
    toktxt::Summary().Add(record);
  }
  json = toktxt::JsonFileObject(record);
  return json.c_str();
}

// The closing object of the JSON report: the counts of the files given with the summary flag
// since the last call, which starts the counts anew; kept until the next call.
EMSCRIPTEN_KEEPALIVE const char* toktxt_summary_json() {
  static std::string json;
  json = toktxt::JsonSummaryObject(toktxt::Summary());
  toktxt::Summary() = toktxt::RunSummary();
  return json.c_str();
}
EMSCRIPTEN_KEEPALIVE int toktxt_summary_flag() {
  return toktxt::kSummary;
}

// What a file is by its bytes (toktxt/file_kind.h): its FileKind, and its FileLook times 256.
EMSCRIPTEN_KEEPALIVE int toktxt_kind(const std::uint8_t* bytes, std::size_t size) {
  toktxt::KindTest kind;
  kind.Add(std::span(bytes, size));
  return static_cast<int>(kind.kind()) + 256 * static_cast<int>(kind.look());
}

// The JSON report's word for FileKind `kind` ("program", "text", "jpeg", ...), and the hint line
// the tool prints for a file of that kind and FileLook `look` (empty when it prints none).
EMSCRIPTEN_KEEPALIVE const char* toktxt_kind_word(int kind) {
  static std::string word;
  word = toktxt::KindWord(static_cast<toktxt::FileKind>(kind));
  return word.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* toktxt_hint_line(int kind, int look) {
  static std::string hint;
  hint = toktxt::HintLine(static_cast<toktxt::FileKind>(kind), static_cast<toktxt::FileLook>(look))
             .value_or("");
  return hint.c_str();
}

// The `size` bytes at `bytes` as UTF-8 through the character map of DOS code page `code_page`
// (a file name of a ZIP made on DOS), kept until the next call; null when the code page is
// unknown.
EMSCRIPTEN_KEEPALIVE const char* toktxt_dos_text(const std::uint8_t* bytes, std::size_t size,
                                                 int code_page) {
  static std::string text;
  const std::optional<toktxt::CharacterMap> map = toktxt::DosCharacterMap(code_page);
  if (!map) {
    return nullptr;
  }
  text.clear();
  for (std::size_t i = 0; i < size; ++i) {
    text += (*map)[bytes[i]];
  }
  return text.c_str();
}

// The words of one of the lists the page takes from the library, joined by blanks, kept until
// the next call: `list` 0 the names of the SpanKind values in their order ("line-number keyword
// ..."), 1 those of the FileLook values ("unknown zip ..."), 2 the DOS code pages built in
// (BuiltInCodePages: "437 737 ..."); empty for another.
EMSCRIPTEN_KEEPALIVE const char* toktxt_list(int list) {
  static std::string words;
  words.clear();
  const auto add = [](std::string_view word) {
    if (!words.empty()) {
      words += ' ';
    }
    words += word;
  };
  if (list == 0) {
    for (int kind = 0; kind <= static_cast<int>(toktxt::SpanKind::kText); ++kind) {
      add(toktxt::SpanWord(static_cast<toktxt::SpanKind>(kind)));
    }
  } else if (list == 1) {
    for (int look = 0; look <= static_cast<int>(toktxt::FileLook::kProgramKindByte); ++look) {
      add(toktxt::LookWord(static_cast<toktxt::FileLook>(look)));
    }
  } else if (list == 2) {
    for (const int code_page : toktxt::BuiltInCodePages()) {
      add(std::to_string(code_page));
    }
  }
  return words.c_str();
}

// The output's name the tool derives from `input_name`, kept until the next call: the listing's
// (GAME.BAS -> GAME.ASC), or with `program` the program's that /T makes (GAME.ASC -> GAME.BAS).
EMSCRIPTEN_KEEPALIVE const char* toktxt_listing_name(const char* input_name, int program) {
  static std::string name;
  name = program != 0 ? toktxt::DeriveOutputName(input_name, ".BAS")
                      : toktxt::DeriveOutputName(input_name);
  return name.c_str();
}

}  // extern "C"
