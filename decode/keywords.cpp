#include "decode/keywords.h"

#include <span>

namespace toktxt {

const std::array<std::string_view, 116> KeywordTable = {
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

const std::array<std::string_view, 6> PrefixTableFD = {"CVI", "CVS", "CVD", "MKI$", "MKS$", "MKD$"};

const std::array<std::string_view, 30> PrefixTableFE = {
    // 0x81
    "FILES", "FIELD", "SYSTEM", "NAME", "LSET", "RSET", "KILL", "PUT", "GET", "RESET", "COMMON",
    "CHAIN", "DATE$", "TIME$", "PAINT",
    // 0x90
    "COM", "CIRCLE", "DRAW", "PLAY", "TIMER", "ERDEV", "IOCTL", "CHDIR", "MKDIR", "RMDIR", "SHELL",
    "ENVIRON", "VIEW", "WINDOW", "PMAP"};

const std::array<std::string_view, 37> PrefixTableFF = {
    // 0x81
    "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR", "RND", "SIN", "LOG", "EXP", "COS", "TAN",
    "ATN", "FRE",
    // 0x90
    "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK", "SPACE$", "OCT$", "HEX$", "LPOS",
    "CINT", "CSNG", "CDBL", "FIX",
    // 0xA0
    "PEN", "STICK", "STRIG", "EOF", "LOC", "LOF"};

namespace {

// Two-byte tokens of later versions of the format, beyond the ends of the tables.
struct LaterKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  std::string_view text;
};
constexpr LaterKeyword kLaterKeywords[] = {
    {0xFD, 0x8B, "EXTERR"}, {0xFE, 0xA0, "LCOPY"}, {0xFE, 0xA1, "CALLS"}, {0xFE, 0xA4, "NOISE"},
    {0xFE, 0xA5, "PCOPY"},  {0xFE, 0xA6, "TERM"},  {0xFE, 0xA7, "LOCK"},  {0xFE, 0xA8, "UNLOCK"},
};

}  // namespace

std::string_view PrefixKeywordText(std::uint8_t prefix, std::uint8_t second) {
  std::span<const std::string_view> table;
  switch (prefix) {
    case 0xFD:
      table = PrefixTableFD;
      break;
    case 0xFE:
      table = PrefixTableFE;
      break;
    default:
      table = PrefixTableFF;
      break;
  }
  const unsigned index = second - 0x81u;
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

}  // namespace toktxt
