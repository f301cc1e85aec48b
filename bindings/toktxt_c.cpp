// The C interface (toktxt_c.h) over the library and front/: what an outcome comes to and the
// tool's words for it are decided in front/outcome.h, as for the tool and the page; this file only
// lays them out as a toktxt_result.
#include "bindings/toktxt_c.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "front/file_report.h"
#include "front/outcome.h"
#include "front/report.h"
#include "front/run_options.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/file_kind.h"
#include "toktxt/tokenize.h"

struct toktxt_map {
  int code_page;
  toktxt::PreparedMap prepared;
};

namespace toktxt {
namespace {

// A result with the storage its pointers point into.
struct HeldResult : toktxt_result {
  std::string outcome_text;
  std::string kind_text;
  std::string hint_text;
  std::string output;
  std::string messages_text;
  std::string sentence_text;
  std::vector<std::uint16_t> references;
  std::vector<std::uint32_t> span_numbers;

  HeldResult() : toktxt_result{} {}

  // Points the fields of the C struct at the storage; called once it is filled.
  toktxt_result* Published() {
    outcome = outcome_text.c_str();
    kind = kind_text.c_str();
    hint = hint_text.c_str();
    bytes = reinterpret_cast<const std::uint8_t*>(output.data());
    size = output.size();
    messages = messages_text.c_str();
    sentence = sentence_text.c_str();
    missing_line_references = references.data();
    missing_line_reference_count = references.size();
    spans = span_numbers.data();
    span_count = span_numbers.size() / 3;
    return this;
  }
};

// The report's words and counts, and the output it keeps of `made`.
void TakeReport(HeldResult& held, const InputReport& report, std::string_view made) {
  held.outcome_text = CodeName(report.code);
  // The closing report names the input and the output, which a caller of this interface has not
  // given: its lines behind it are the ones of interest.
  const std::size_t first = report.closing_report ? 1 : 0;
  for (std::size_t i = first; i < report.lines.size(); ++i) {
    if (!report.lines[i].empty()) {
      held.messages_text += report.lines[i];
      held.messages_text += '\n';
    }
  }
  held.sentence_text = report.sentence;
  held.warnings = static_cast<std::int32_t>(report.warnings);
  held.lines = report.lines_decoded;
  held.position = report.position;
  held.unknown_tokens = report.unknown_tokens;
  held.text_line = report.text_line;
  if (report.output == OutputFate::kWhole) {
    held.output = made;
  } else if (report.output == OutputFate::kPart) {
    held.output = KeptPart(made);
  }
}

void TakeKind(HeldResult& held, FileKind kind, FileLook look) {
  held.kind_text = KindWord(kind);
  if (const std::optional<std::string_view> hint = HintLine(kind, look)) {
    held.hint_text = *hint;
  }
}

// The spans as offsets and lengths in characters of the UTF-8 `listing`: bytes that start a
// character are counted, continuation bytes (10xxxxxx) are not.
void CountCharacters(std::vector<std::uint32_t>& numbers, std::string_view listing) {
  std::size_t byte = 0;
  std::uint32_t characters = 0;
  const auto characters_to = [&](std::size_t end) {
    for (; byte < end; ++byte) {
      characters += (static_cast<unsigned char>(listing[byte]) & 0xC0) != 0x80 ? 1u : 0u;
    }
    return characters;
  };
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
    const std::size_t start = numbers[i];
    const std::size_t end = start + numbers[i + 1];
    const std::uint32_t start_character = characters_to(start);
    numbers[i] = start_character;
    numbers[i + 1] = characters_to(end) - start_character;
  }
}

Options ListingOptions(unsigned flags, const toktxt_map* map) {
  Options words;
  words.fix_mode = (flags & TOKTXT_FIX) != 0;
  words.decipher = (flags & TOKTXT_PROTECTED) != 0;
  words.gwbasic = (flags & TOKTXT_GWBASIC) != 0;
  words.lf_line_ends = (flags & TOKTXT_LF) != 0;
  return OptionsOf(words, {}, nullptr, map != nullptr ? &map->prepared : nullptr).listing;
}

toktxt_result* ConvertFile(std::span<const std::uint8_t> file, unsigned flags,
                           const toktxt_map* map) {
  auto held = std::make_unique<HeldResult>();
  KindTest kind;
  kind.Add(file);
  TakeKind(*held, kind.kind(), kind.look());
  // A file longer than a program can be: a tokenized one is refused as the tool refuses it while
  // reading it, any other is no program at all, which its first byte tells the header test.
  if (file.size() > format::kLargestProgram && format::IsProgramKind(file[0]) &&
      kind.kind() == FileKind::kOther) {
    TakeReport(*held, ReportTooLong(), {});
    return held.release()->Published();
  }
  const Options options = ListingOptions(flags, map);
  const std::span<const std::uint8_t> kept =
      file.size() > format::kLargestProgram ? file.first(1) : file;
  // One decoding gives the listing and the parts asked for.
  const Conversion conversion =
      ConvertInput(kept, options, kind.kind(),
                   {.spans = (flags & TOKTXT_SPANS) != 0,
                    .missing_line_references = (flags & TOKTXT_REFERENCES) != 0});
  const InputReport report =
      ReportConversion(conversion, {.kind = kind.kind(), .look = kind.look()}, options);
  TakeReport(*held, report, conversion.listing);
  FileRecord record;
  record.kind = kind.kind();
  TakeConversion(record, conversion, options);
  held->damaged = record.damaged ? 1 : 0;
  held->repaired = record.repaired ? 1 : 0;
  held->deciphered = record.deciphered ? 1 : 0;
  held->first_unknown_position = record.first_unknown_position;
  if (conversion.outcome == Outcome::kConverted) {
    held->references = conversion.missing_line_references;
    for (const Span& span : conversion.spans) {
      held->span_numbers.insert(held->span_numbers.end(), {static_cast<std::uint32_t>(span.offset),
                                                           static_cast<std::uint32_t>(span.length),
                                                           static_cast<std::uint32_t>(span.kind)});
    }
    if (map != nullptr && (flags & TOKTXT_CHARACTER_OFFSETS) != 0) {
      CountCharacters(held->span_numbers, held->output);
    }
  }
  return held.release()->Published();
}

toktxt_result* TokenizeText(std::span<const std::uint8_t> text, unsigned flags,
                            const toktxt_map* map) {
  auto held = std::make_unique<HeldResult>();
  const TokenizeOptions options = OptionsOf(ListingOptions(flags, nullptr), {}, nullptr,
                                            map != nullptr ? &map->prepared : nullptr)
                                      .tokenize;
  const Tokenization tokenization = Tokenize(text, options);
  const std::string code_page = map != nullptr ? std::to_string(map->code_page) : std::string();
  TakeReport(*held, ReportTokenization(tokenization, {.code_page = code_page}, options.protect),
             std::string_view(reinterpret_cast<const char*>(tokenization.program.data()),
                              tokenization.program.size()));
  held->bytes_after_end_mark = static_cast<std::size_t>(tokenization.bytes_after_end_mark);
  held->byte_order_mark = tokenization.byte_order_mark ? 1 : 0;
  return held.release()->Published();
}

// What a call that fails to allocate gives: a null result, which the callers take as an
// allocation failure of their own language.
template <typename Call>
toktxt_result* Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace
}  // namespace toktxt

extern "C" {

const char* toktxt_result_fields(void) {
  return "outcome:text kind:text hint:text bytes:pointer size:size messages:text sentence:text "
         "warnings:int32 lines:size position:size unknown_tokens:size first_unknown_position:size "
         "damaged:int32 "
         "repaired:int32 deciphered:int32 missing_line_references:pointer "
         "missing_line_reference_count:size spans:pointer span_count:size text_line:size "
         "bytes_after_end_mark:size byte_order_mark:int32";
}

toktxt_map* toktxt_map_new(int code_page) {
  try {
    const std::optional<toktxt::CharacterMap> map = toktxt::DosCharacterMap(code_page);
    if (!map) {
      return nullptr;
    }
    return new toktxt_map{code_page, toktxt::PreparedMap(*map)};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void toktxt_map_free(toktxt_map* map) {
  delete map;
}

toktxt_result* toktxt_unknown_code_page(const char* code_page) {
  return toktxt::Guarded([&] {
    auto held = std::make_unique<toktxt::HeldResult>();
    held->outcome_text = "unknown-code-page";
    held->messages_text = toktxt::UnknownCodePageRefusal(code_page) + "\n";
    return held.release()->Published();
  });
}

toktxt_result* toktxt_convert(const std::uint8_t* bytes, std::size_t size, unsigned flags,
                              const toktxt_map* map) {
  return toktxt::Guarded([&] { return toktxt::ConvertFile(std::span(bytes, size), flags, map); });
}

toktxt_result* toktxt_tokenize(const std::uint8_t* bytes, std::size_t size, unsigned flags,
                               const toktxt_map* map) {
  return toktxt::Guarded([&] { return toktxt::TokenizeText(std::span(bytes, size), flags, map); });
}

toktxt_result* toktxt_kind(const std::uint8_t* bytes, std::size_t size) {
  return toktxt::Guarded([&] {
    auto held = std::make_unique<toktxt::HeldResult>();
    toktxt::KindTest kind;
    kind.Add(std::span(bytes, size));
    held->outcome_text = "kind";
    toktxt::TakeKind(*held, kind.kind(), kind.look());
    return held.release()->Published();
  });
}

void toktxt_release(toktxt_result* result) {
  delete static_cast<toktxt::HeldResult*>(result);
}

const char* toktxt_span_kind_name(int kind) {
  if (kind < 0 || kind > static_cast<int>(toktxt::SpanKind::kText)) {
    return nullptr;
  }
  // The words are literals, so each ends with a NUL.
  return toktxt::SpanWord(static_cast<toktxt::SpanKind>(kind)).data();
}

}  // extern "C"
