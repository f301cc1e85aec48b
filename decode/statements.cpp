#include "decode/statements.h"

#include <cstdint>

#include "decode/constants.h"
#include "decode/format.h"
#include "decode/keywords.h"

namespace toktxt {
namespace {

bool InsideLiteral(const DecodingState& state) {
  return (state.quote_count & 1u) != 0;
}

// A plain character outside a comment: copied, and counted when it is a double quote.
void WritePlain(DecodingState& state, std::uint8_t byte) {
  if (byte == format::kQuote) {
    ++state.quote_count;
  }
  WriteCarried(state, byte);
}

void WritePrefixKeyword(DecodingState& state, std::uint8_t prefix) {
  const std::uint8_t second = NextByte(state);
  if (second < 0x81) {
    FileError(state);
  }
  const std::string_view text = PrefixKeywordText(prefix, second);
  if (text.empty()) {
    // A token of a later version of the format: left out and counted for the report.
    if (state.unknown_tokens++ == 0) {
      state.first_unknown_position = state.read_position - 2;
    }
    return;
  }
  Write(state, text);
}

// The bytes outside string literals, comments and DATA items that are not a colon or REM.
// Returns true when the byte ended the line.
bool DecodeToken(DecodingState& state, std::uint8_t byte, bool& in_data) {
  switch (byte) {
    case format::kEndOfLine:
      WriteLineEnd(state);
      return true;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
      WriteCarried(state, byte);
      return false;
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
      // Never stored by GW-BASIC: left behind by a CR LF conversion.
      state.corrupt_seen = true;
      return false;
    case format::kOctalToken:
      DecodeOctalConstant(state);
      return false;
    case format::kHexToken:
      DecodeHexConstant(state);
      return false;
    case format::kLineNumberToken:
      DecodeLineNumberConstant(state);
      return false;
    case format::kByteToken:
      DecodeByteConstant(state);
      return false;
    case format::kIntegerToken:
      DecodeIntegerConstant(state);
      return false;
    case format::kSingleToken:
      DecodeSingleConstant(state);
      return false;
    case format::kDoubleToken:
    case format::kDoubleToken2:
      DecodeDoubleConstant(state);
      return false;
    case 0x0D:
    case 0x10:
    case 0x1B:
      FileError(state);
    case format::kPrefixFD:
    case format::kPrefixFE:
    case format::kPrefixFF:
      WritePrefixKeyword(state, byte);
      return false;
    default:
      break;
  }
  if (byte >= format::kFirstDigitToken && byte <= format::kLastDigitToken) {
    DecodeDigitConstant(state, byte);
  } else if (byte >= 0x20 && byte <= 0x7F) {
    WritePlain(state, byte);
  } else if (byte >= format::kFirstKeywordToken && byte <= format::kLastKeywordToken) {
    Write(state, KeywordText(byte));
    in_data = byte == format::kDataToken;
  }
  // 0x80 and 0xF5..0xFC are unused token values: dropped.
  return false;
}

}  // namespace

void DecodeStatements(DecodingState& state) {
  bool in_data = false;  // after DATA, up to the next colon outside a literal
  for (;;) {
    std::uint8_t byte = NextByte(state);
    // String literals and DATA items hold the bytes exactly as typed.
    if (InsideLiteral(state) || (in_data && byte != format::kColon)) {
      if (byte == format::kEndOfLine) {
        WriteLineEnd(state);
        return;
      }
      WritePlain(state, byte);
      continue;
    }
    in_data = false;
    if (byte == format::kColon) {
      const std::uint8_t next = NextByte(state);
      if (next == format::kRemToken) {
        WriteComment(state, ":REM ");
        return;
      }
      Write(state, ":");
      // The byte after a colon is never a colon's or REM's start: ELSE is stored as colon, ELSE,
      // and a second colon is a plain character.
      if (next == format::kColon) {
        WritePlain(state, next);
        continue;
      }
      byte = next;
    } else if (byte == format::kRemToken) {
      WriteComment(state, "REM ");
      return;
    }
    if (DecodeToken(state, byte, in_data)) {
      return;
    }
  }
}

void WriteComment(DecodingState& state, std::string_view prefix) {
  // The byte after REM is normally the blank that the prefix stands for; after colon, REM it
  // may be the apostrophe token, the stored form of a ' comment.
  const std::uint8_t first = NextByte(state);
  Write(state, first == format::kApostropheToken ? std::string_view("' ") : prefix);
  if (first != format::kEndOfLine) {
    for (std::uint8_t byte = NextByte(state); byte != format::kEndOfLine; byte = NextByte(state)) {
      WriteCarried(state, byte);
    }
  }
  WriteLineEnd(state);
}

void FileError(DecodingState&) {
  throw RefusedToken{};
}

}  // namespace toktxt
