// The keyword texts of the one-byte tokens 0x81..0xF4 and of the two-byte tokens after the
// prefix bytes 0xFD, 0xFE and 0xFF.
#ifndef TOKTXT_FORMAT_KEYWORDS_H_
#define TOKTXT_FORMAT_KEYWORDS_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/format.h"

namespace toktxt::format {

// Each table starts at token 0x81. "NU" stands for a token value that GW-BASIC does not use;
// it is written like any other keyword.
inline constexpr std::array<std::string_view, 116> KeywordTable = {
    // 0x81
    "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ", "LET", "GOTO", "RUN", "IF", "RESTORE",
    "GOSUB", "RETURN", "REM",
    // 0x90
    "STOP", "PRINT", "CLEAR", "LIST", "NEW", "ON", "WAIT", "DEF", "POKE", "CONT", "NU", "NU", "OUT",
    "LPRINT", "LLIST", "NU",
    // 0xA0
    "WIDTH", "ELSE", "TRON", "TROFF", "SWAP", "ERASE", "EDIT", "ERROR", "RESUME", "DELETE", "AUTO",
    "RENUM", "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL",
    // 0xB0
    "LINE", "WHILE", "WEND", "CALL", "NU", "NU", "NU", "WRITE", "OPTION", "RANDOMIZE", "OPEN",
    "CLOSE", "LOAD", "MERGE", "SAVE", "COLOR",
    // 0xC0
    "CLS", "MOTOR", "BSAVE", "BLOAD", "SOUND", "BEEP", "PSET", "PRESET", "SCREEN", "KEY", "LOCATE",
    "NU", "TO", "THEN", "TAB(", "STEP",
    // 0xD0
    "USR", "FN", "SPC(", "NOT", "ERL", "ERR", "STRING$", "USING", "INSTR", "'", "VARPTR", "CSRLIN",
    "POINT", "OFF", "INKEY$", "NU",
    // 0xE0
    "NU", "NU", "NU", "NU", "NU", "NU", ">", "=", "<", "+", "-", "*", "/", "^", "AND", "OR",
    // 0xF0
    "XOR", "EQV", "IMP", "MOD", "\\"};

inline constexpr std::array<std::string_view, 6> PrefixTableFD = {"CVI",  "CVS",  "CVD",
                                                                  "MKI$", "MKS$", "MKD$"};

inline constexpr std::array<std::string_view, 30> PrefixTableFE = {
    // 0x81
    "FILES", "FIELD", "SYSTEM", "NAME", "LSET", "RSET", "KILL", "PUT", "GET", "RESET", "COMMON",
    "CHAIN", "DATE$", "TIME$", "PAINT",
    // 0x90
    "COM", "CIRCLE", "DRAW", "PLAY", "TIMER", "ERDEV", "IOCTL", "CHDIR", "MKDIR", "RMDIR", "SHELL",
    "ENVIRON", "VIEW", "WINDOW", "PMAP"};

inline constexpr std::array<std::string_view, 37> PrefixTableFF = {
    // 0x81
    "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR", "RND", "SIN", "LOG", "EXP", "COS", "TAN",
    "ATN", "FRE",
    // 0x90
    "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK", "SPACE$", "OCT$", "HEX$", "LPOS",
    "CINT", "CSNG", "CDBL", "FIX",
    // 0xA0
    "PEN", "STICK", "STRIG", "EOF", "LOC", "LOF"};

// The text of a one-byte token from 0x81 to 0xF4.
inline std::string_view KeywordText(std::uint8_t token) {
  return KeywordTable[token - format::kFirstKeywordToken];
}

// Two-byte tokens of later versions of the format, beyond the ends of the tables.
struct LaterKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  std::string_view text;
};
inline constexpr LaterKeyword kLaterKeywords[] = {
    {format::kPrefixFD, 0x8B, "EXTERR"}, {format::kPrefixFE, 0x9F, "PALETTE"},
    {format::kPrefixFE, 0xA0, "LCOPY"},  {format::kPrefixFE, 0xA1, "CALLS"},
    {format::kPrefixFE, 0xA4, "NOISE"},  {format::kPrefixFE, 0xA5, "PCOPY"},
    {format::kPrefixFE, 0xA6, "TERM"},   {format::kPrefixFE, 0xA7, "LOCK"},
    {format::kPrefixFE, 0xA8, "UNLOCK"},
};

// The text of the two-byte token `prefix` (0xFD..0xFF) `second` (0x81 or above); empty when
// the token has no keyword.
constexpr std::string_view PrefixKeywordText(std::uint8_t prefix, std::uint8_t second) {
  std::span<const std::string_view> table;
  switch (prefix) {
    case format::kPrefixFD:
      table = PrefixTableFD;
      break;
    case format::kPrefixFE:
      table = PrefixTableFE;
      break;
    case format::kPrefixFF:
    default:  // the callers pass prefix bytes only
      table = PrefixTableFF;
      break;
  }
  const unsigned index = second - unsigned{format::kLowestSecondByte};
  if (index < table.size()) {
    return table[index];
  }
  for (const LaterKeyword& later : kLaterKeywords) {
    if (later.prefix == prefix && later.second == second) {
      return later.text;
    }
  }
  return {};
}

}  // namespace toktxt::format

#endif  // TOKTXT_FORMAT_KEYWORDS_H_
