#include "front/json_report.h"

#include <array>
#include <cstdint>

#include "front/outcome.h"

namespace toktxt {
namespace {

constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string text;
  // The size rounds up to whole groups: 4 bytes need 2 groups, 8 digits.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, four digits of 6 bits; a short last group is padded with "=".
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes enter as zero bits, so the digits keep their places; the cast stops a byte
      // above 0x7F from spreading its sign into the group.
      group = group << 8 | (k < count ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of `count` bytes fills count + 1 digits: the single byte 0x4D makes the group
      // 0x4D0000, which gives "TQ==".
      text += k <= count ? kBase64Digits[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return text;
}

// A JSON string of valid UTF-8 bytes: the quote, the backslash and the control characters
// escaped, everything else as it is.
std::string JsonString(std::string_view bytes) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : bytes) {
    // Unsigned, since as a signed char the bytes of a multibyte character would be negative and
    // pass the control character test below.
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      text += "\\u00";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}

// The object's keys and values, in the order added.
class JsonObject {
 public:
  // Adding the type here puts it first in each object and means the text is never empty when Done
  // closes it.
  explicit JsonObject(std::string_view type) { Raw("type", JsonString(type)); }
  // The value goes in unchanged, so it must already be JSON; only the key is quoted here.
  // Returning the object lets calls be chained, and the chain's order is the order of the keys.
  JsonObject& Raw(std::string_view key, std::string_view value) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(key) + ":" + std::string(value);
    return *this;
  }
  JsonObject& Number(std::string_view key, std::uint64_t value) {
    return Raw(key, std::to_string(value));
  }
  std::string Done() const { return text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length;
    std::uint32_t code;
    // The smallest code that needs this length; a lower result is an overlong form.
    std::uint32_t lowest;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07u, lowest = 0x10000;
    } else {
      return false;  // a continuation byte, an overlong lead C0 or C1, or beyond F4
    }
    // Checked before the loop below, which reads up to `length` bytes from i.
    if (bytes.size() - i < length) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      // Each continuation byte adds 6 bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = code << 6 | (next & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
    // surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string JsonText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    return JsonString(bytes);
  }
  // Base64 digits hold no quote or backslash, so they need no escaping.
  return "{\"bytes\":\"" + Base64(bytes) + "\"}";
}

std::string JsonFileObject(const FileRecord& record) {
  std::string messages;
  for (const std::string& line : record.messages) {
    messages += messages.empty() ? '[' : ',';
    messages += JsonText(line);
  }
  messages += messages.empty() ? "[]" : "]";
  std::string missing;
  for (const std::uint16_t number : record.missing_line_references) {
    missing += missing.empty() ? '[' : ',';
    missing += std::to_string(number);
  }
  missing += missing.empty() ? "[]" : "]";
  std::string_view outcome = "not converted";
  switch (record.result) {
    case InputResult::kConverted:
      outcome = "converted";
      break;
    case InputResult::kPassedOver:
      outcome = "passed over";
      break;
    case InputResult::kCopied:
      outcome = "copied";
      break;
    case InputResult::kNotConverted:
      break;
  }
  return JsonObject("file")
      .Raw("path", JsonText(record.path))
      .Raw("kind", record.kind ? JsonString(KindWord(*record.kind)) : "null")
      .Raw("outcome", JsonString(outcome))
      .Raw("output", record.output ? JsonText(*record.output) : "null")
      .Raw("messages", messages)
      .Raw("damaged", Bool(record.damaged))
      .Raw("repaired", Bool(record.repaired))
      .Raw("deciphered", Bool(record.deciphered))
      .Number("unknown_tokens", record.unknown_tokens)
      .Raw("first_unknown_position", record.first_unknown_position > 0
                                         ? std::to_string(record.first_unknown_position)
                                         : "null")
      .Raw("missing_line_references", missing)
      .Number("lines", record.lines)
      .Number("bytes", record.bytes)
      .Number("bytes_after_end_mark", record.bytes_after_end_mark)
      .Done();
}

std::string JsonSummaryObject(const RunSummary& summary) {
  return JsonObject("summary")
      .Number("converted", summary.converted)
      .Number("repaired", summary.repaired)
      .Number("deciphered", summary.deciphered)
      .Number("damaged", summary.damaged)
      .Number("with_unknown_tokens", summary.with_unknown_tokens)
      .Number("passed_over", summary.passed_over)
      .Number("not_converted", summary.not_converted)
      .Number("copied", summary.copied)
      .Done();
}

}  // namespace toktxt
