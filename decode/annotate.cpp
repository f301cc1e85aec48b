// The spans of an annotated listing (ConversionParts::spans), made whole from the marks of the
// decoder, and the keywords that GW-BASIC keeps as letters told from names.
#include <string_view>

#include "decode/decoding_state.h"

namespace toktxt::decode {
namespace {

// Kinds whose every span stands for one thing of its own: never joined with a neighbour.
bool StandsAlone(SpanKind kind) {
  return kind == SpanKind::kLineNumber || kind == SpanKind::kLineReference;
}

// Words that GW-BASIC keeps as letters in a saved program, having no token for them, and reads
// as keywords of their statement: OPEN "F" FOR OUTPUT AS 1, FIELD 1, 20 AS A$, DEF SEG, OPTION
// BASE 1, CHAIN "F",10,ALL. Elsewhere the same letters are a name.
struct LetterKeyword {
  std::string_view word;
  std::string_view statement;  // the keyword of the statement that reads it
  bool first = false;          // only as the first word after that keyword
};
constexpr LetterKeyword kLetterKeywords[] = {
    {"AS", "OPEN"},     {"AS", "FIELD"},     {"AS", "NAME"},       {"OUTPUT", "OPEN"},
    {"APPEND", "OPEN"}, {"RANDOM", "OPEN"},  {"ACCESS", "OPEN"},   {"SHARED", "OPEN"},
    {"ALL", "CHAIN"},   {"SEG", "DEF", true}, {"BASE", "OPTION", true},
};

bool IsNameByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '.';
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) {
      return false;
    }
  }
  return true;
}

// Appends a span, joined with the one before when both are of a kind that joins.
void Append(std::vector<Span>& spans, Span span) {
  if (!spans.empty() && spans.back().kind == span.kind && !StandsAlone(span.kind)) {
    spans.back().length += span.length;
  } else {
    spans.push_back(span);
  }
}

// The spans with the letter keywords of kLetterKeywords told as keywords. A statement starts at
// a line's number, a colon, THEN and ELSE; its keyword is the first of kLetterKeywords' statements
// met in it.

}  // namespace

void MarkLetterKeywords(std::string_view listing, std::vector<Span>& spans) {
  std::vector<Span> marked;
  marked.reserve(spans.size());
  std::string_view statement;
  bool right_after = false;  // no word has come since the statement's keyword
  for (const Span& span : spans) {
    const std::string_view text = listing.substr(span.offset, span.length);
    if (span.kind == SpanKind::kLineNumber) {
      statement = {};
      right_after = false;
    }
    if (span.kind == SpanKind::kKeyword) {
      std::string_view word = text;
      while (!word.empty() && word.front() == ':') {
        word.remove_prefix(1);
      }
      if (word == "THEN" || word == "ELSE" || text.front() == ':') {
        statement = {};
      }
      if (statement.empty()) {
        for (const LetterKeyword& keyword : kLetterKeywords) {
          if (word == keyword.statement) {
            statement = keyword.statement;
          }
        }
        right_after = !statement.empty();
        if (!statement.empty()) {
          Append(marked, span);
          continue;
        }
      }
    }
    if (span.kind != SpanKind::kText) {
      right_after = false;
      Append(marked, span);
      continue;
    }
    // The words of a text span, each a keyword where its statement reads it so.
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size();) {
      if (text[at] == ':') {
        statement = {};
      }
      if (!IsNameByte(text[at])) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < text.size() && IsNameByte(text[end])) {
        ++end;
      }
      const std::string_view word = text.substr(at, end - at);
      bool keyword = false;
      for (const LetterKeyword& letters : kLetterKeywords) {
        if (letters.statement == statement && SameLetters(word, letters.word) &&
            (!letters.first || right_after)) {
          keyword = true;
        }
      }
      right_after = false;
      if (keyword) {
        if (at > written) {
          Append(marked, {span.offset + written, at - written, SpanKind::kText});
        }
        Append(marked, {span.offset + at, end - at, SpanKind::kKeyword});
        written = end;
      }
      at = end;
    }
    if (written < text.size()) {
      Append(marked, {span.offset + written, text.size() - written, SpanKind::kText});
    }
  }
  spans = std::move(marked);
}

std::vector<Span> SpanRecorder::Spans(std::size_t size) const {
  std::vector<Span> spans;
  spans.reserve(starts_.size());
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1].offset : size;
    const Span& start = starts_[i];
    if (end == start.offset) {
      continue;  // marked, and nothing written before the next mark
    }
    if (!spans.empty() && spans.back().kind == start.kind && !StandsAlone(start.kind)) {
      spans.back().length += end - start.offset;
    } else {
      spans.push_back(Span{start.offset, end - start.offset, start.kind});
    }
  }
  return spans;
}

}  // namespace toktxt::decode
