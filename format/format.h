// The GW-BASIC tokenized ("binary") program format: what the decoder (decode/) reads and the
// tokenizer (tokenize/) writes. The other headers of this folder hold the rest of the format:
// the keyword tables (keywords.h), the cipher of protected programs (cipher.h), the reals of
// Microsoft Binary Format (mbf.h) and the ASCII tests both directions use (ascii.h). The
// character maps that carried bytes go through, both ways, are codepages/'s.
//
// File layout (positions count from 1, two-byte fields are little-endian):
//
//   +------+---------------+---------------+-----+----------+-----------+
//   | kind | line record 1 | line record 2 | ... | end mark | (ignored) |
//   +------+---------------+---------------+-----+----------+-----------+
//    1 byte                                        00 00
//
//   kind byte   0xFF  tokenized program
//               0xFE  protected program: the rest is enciphered (cipher.h)
//               other not a tokenized program
//   end mark    a link of 00 00; bytes behind it (a DOS end-of-file mark 0x1A, say) are not read
//
// Line record:
//
//   +-------+-------+------------------+----+
//   | link  | line  | statement bytes  | 00 |
//   | lo hi | lo hi | ...              |    |
//   +-------+-------+------------------+----+
//
//   link        the address of the next line in memory when the program was saved: tested for
//               the end mark (both bytes 0x00), and compared with the record lengths to tell a
//               CR LF transfer (below). Records are read one after the other.
//   line        the line number, unsigned 0..65535 as read; GW-BASIC types 0..65529.
//   statements  plain characters, keyword tokens and constant tokens (below), at most 255.
//   terminator  0x00. A 0x00 that is an operand byte of a constant does not end the line.
//
// Limits:
//
//   largest program        65535 bytes: the 16-bit line links keep a program below 64 KB
//   first line's address   0x126E, the address that most saved programs show: the first link
//                          is 0x126E plus the first record's length
//   record overhead        5 bytes: link, line number, terminator
//   largest line number    65529, the highest GW-BASIC takes as typed
//   statement bytes        255 a line at the most
//   end of a text file     0x1A, the DOS end-of-file mark, not part of a listing
//
// Statement bytes:
//
//   0x00          end of line
//   0x01..0x06    plain characters
//   0x07, 0x08    never stored by GW-BASIC: dropped, and taken for marks of damage
//   0x09          a tab typed between statements: a plain character
//   0x0A          never stored by GW-BASIC: the mark of a CR LF conversion (dropped)
//   0x0B..0x1F    constant tokens, operands follow directly (below)
//   0x20..0x7F    plain characters; 0x22 opens and closes string literals
//   0x80          unused (dropped)
//   0x81..0xF4    one-byte keyword tokens (0x8F REM, 0xD9 the apostrophe, 0x84 DATA)
//   0xF5..0xFC    unused (dropped)
//   0xFD..0xFF    prefix bytes of two-byte tokens; the second byte is 0x81 or above
//
// Constant tokens:
//
//   0B lo hi              octal            &O17
//   0C lo hi              hexadecimal      &HA
//   0D                    (refused)
//   0E lo hi              line number      1000
//   0F b                  one byte         0..255
//   10                    (refused)
//   11..1A                digits 0..9, no operand
//   1B                    (refused)
//   1C lo hi              16-bit integer   -32768..32767
//   1D m m m e            MBF single       1.5!   (mbf.h)
//   1E/1F m m m m m m m e MBF double       1.5#   (mbf.h)
//
// Comments: REM is stored as 8F, REM typed after a colon as 3A 8F, and the apostrophe as
// 3A 8F D9; the comment's bytes follow as typed, up to the line's 0x00. ELSE is stored with a
// colon of its own in front (3A A1), WHILE with a + token behind it (B1 E9).
//
// CR LF damage: a file that went through a text conversion has a 0x0D inserted before every
// 0x0A. It shows in line headers as link bytes 0D 0A, and in the first line's number as
// 0D 0A; in statements, as stray 0x0A bytes behind refused 0x0D tokens. Its surest sign is the
// line chain: each link after the first lies as far beyond the one before as its record is
// long, which an inserted byte in any record after the first breaks. Dropping the 0x0D before
// every 0x0A (0D 0D 0A becomes 0D 0A) undoes the conversion exactly.
#ifndef TOKTXT_FORMAT_FORMAT_H_
#define TOKTXT_FORMAT_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace toktxt::format {

inline constexpr std::uint8_t kTokenizedKind = 0xFF;
inline constexpr std::uint8_t kProtectedKind = 0xFE;
// Whether `first`, a file's first byte, is the kind byte of a tokenized or protected program.
constexpr bool IsProgramKind(std::uint8_t first) {
  return first == kTokenizedKind || first == kProtectedKind;
}

// The first bytes of files that are no GW-BASIC program but are found among them: QuickBASIC's
// own binary form, a BSAVE memory image.
inline constexpr std::uint8_t kQuickBasicKind = 0xFC;
inline constexpr std::uint8_t kBsaveKind = 0xFD;

// Whether `byte` is one of a plain text: a printable character (0x20 to 0x7E, or any byte of
// 0x80 and above, which a code page or UTF-8 prints), a tab, a CR, an LF, or the end-of-file mark
// 0x1A behind which DOS text files are often padded. A file of such bytes only is a text file;
// the rule of toktxt/file_kind.h takes more (control bytes in strings, padding behind the mark).
constexpr bool IsTextByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte != 0x7F) || byte == 0x09 || byte == 0x0A || byte == 0x0D ||
         byte == 0x1A;
}

// The limits (see the table above). Saved programs reach 58 KB; the 16-bit line links of the
// format keep them below 64 KB.
inline constexpr std::size_t kLargestProgram = 65535;
inline constexpr std::size_t kFirstLineAddress = 0x126E;
inline constexpr std::size_t kRecordOverhead = 5;  // link, line number, terminator
// Every link is a 16-bit address: the records end below 64 KB, counted from the first one's
// address.
inline constexpr std::size_t kLargestProgramSpace = 0xFFFF - kFirstLineAddress;
inline constexpr unsigned kLargestLineNumber = 65529;
inline constexpr std::size_t kLargestStatementBytes = 255;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

inline constexpr std::uint8_t kEndOfLine = 0x00;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kQuote = 0x22;
inline constexpr std::uint8_t kColon = 0x3A;

inline constexpr std::uint8_t kDataToken = 0x84;
inline constexpr std::uint8_t kRemToken = 0x8F;
inline constexpr std::uint8_t kElseToken = 0xA1;
inline constexpr std::uint8_t kWhileToken = 0xB1;
inline constexpr std::uint8_t kPlusToken = 0xE9;
inline constexpr std::uint8_t kApostropheToken = 0xD9;

inline constexpr std::uint8_t kFirstKeywordToken = 0x81;
inline constexpr std::uint8_t kLastKeywordToken = 0xF4;
inline constexpr std::uint8_t kPrefixFD = 0xFD;
inline constexpr std::uint8_t kPrefixFE = 0xFE;
inline constexpr std::uint8_t kPrefixFF = 0xFF;
// The lowest second byte of a two-byte token; a lower one is refused.
inline constexpr std::uint8_t kLowestSecondByte = 0x81;

// Plain characters below the constant tokens, and the printable ones.
inline constexpr std::uint8_t kLastLowPlain = 0x06;
inline constexpr std::uint8_t kFirstPrintable = 0x20;
inline constexpr std::uint8_t kLastPrintable = 0x7F;

// The token values that no program holds: refused.
inline constexpr std::uint8_t kRefusedToken0D = 0x0D;
inline constexpr std::uint8_t kRefusedToken10 = 0x10;
inline constexpr std::uint8_t kRefusedToken1B = 0x1B;
constexpr bool IsRefusedToken(std::uint8_t byte) {
  return byte == kRefusedToken0D || byte == kRefusedToken10 || byte == kRefusedToken1B;
}

// The link of the end mark, and a link stored as 0D 0A: a low byte 0A behind an inserted CR, or
// a link that merely is 0x0A0D.
constexpr bool IsEndMark(std::uint8_t link_low, std::uint8_t link_high) {
  return link_low == 0 && link_high == 0;
}
constexpr bool IsCrLf(std::uint8_t low, std::uint8_t high) {
  return low == kCarriageReturn && high == kLineFeed;
}

// Constant tokens.
inline constexpr std::uint8_t kOctalToken = 0x0B;
inline constexpr std::uint8_t kHexToken = 0x0C;
inline constexpr std::uint8_t kLineNumberToken = 0x0E;
inline constexpr std::uint8_t kByteToken = 0x0F;
inline constexpr std::uint8_t kFirstDigitToken = 0x11;
inline constexpr std::uint8_t kLastDigitToken = 0x1A;
inline constexpr std::uint8_t kIntegerToken = 0x1C;
inline constexpr std::uint8_t kSingleToken = 0x1D;
inline constexpr std::uint8_t kDoubleToken = 0x1E;
inline constexpr std::uint8_t kDoubleToken2 = 0x1F;
// The constants of two operand bytes, low byte first.
constexpr bool IsWordConstant(std::uint8_t token) {
  return token == kOctalToken || token == kHexToken || token == kLineNumberToken ||
         token == kIntegerToken;
}
// The operand bytes that follow constant token `token` (0 for any other byte).
constexpr std::size_t OperandBytes(std::uint8_t token) {
  if (IsWordConstant(token)) {
    return 2;
  }
  switch (token) {
    case kByteToken:
      return 1;
    case kSingleToken:
      return 4;
    case kDoubleToken:
    case kDoubleToken2:
      return 8;
    default:
      return 0;
  }
}

}  // namespace toktxt::format

#endif  // TOKTXT_FORMAT_FORMAT_H_
