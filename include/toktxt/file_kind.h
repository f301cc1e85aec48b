// TOKTXT library: what kind of file a file is, from its bytes, for a tool that meets files of
// every kind among the programs of an archive (a .BAS name holds a text listing as often as a
// program, and a program may have any name) and must tell its user what each one is.
//
// A program: a file whose first byte is the kind byte 0xFF (0xFE for a protected one) and whose
// bytes behind it (deciphered, for a protected one) are line records as GW-BASIC saves them,
// as they stand or once a CR LF transfer is undone (every CR before an LF dropped): the walk
// over the records reaches the end mark with at most 511 bytes behind it (the slack of a copy
// rounded up to a disk's sector) or with only 0x00 and 0x1A bytes behind it (padding), or the
// file ends inside the records (cut short), which have then kept every rule of a saved program
// so far: rising line numbers up to 65529, at most 255 statement bytes a line, and links as
// far apart as the records are long. Real programs keep these rules, damaged and cut short too;
// a document, an image or a text that happens to start with 0xFF or 0xFE does not.
//
// A text: after a UTF-8 byte order mark, its bytes up to its end-of-file mark are text lines.
// Lines end in CR LF, LF or CR. A line starts with a printable ASCII character, a blank or a tab
// (or is empty); it holds no 0x00 byte, and control bytes (0x01 to 0x1F but tab, CR and LF, and
// 0x7F) only inside a string, a comment (REM or ') or DATA, as GW-BASIC programs hold the codes
// of the bell, the screen and the printer typed with Alt and the keypad. The end-of-file mark is
// the first 0x1A where a line would begin (blanks or tabs before it) or outside a string, a
// comment or DATA; inside one it is a character. Before the mark stands at least one character
// that is no blank, tab or line end. Behind a mark that starts a line behind a CR LF, as DOS
// ends its texts, anything may follow (padding, whatever a copy left there); behind any other
// mark only padding (0x00, 0x1A, blanks, tabs and line ends), since random bytes hold a 0x1A
// behind a CR or an LF now and then, but not behind a CR LF. A file without a mark is text lines
// to its end.
#ifndef TOKTXT_FILE_KIND_H_
#define TOKTXT_FILE_KIND_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toktxt/convert.h"

namespace toktxt {

enum class FileKind : std::uint8_t {
  kProgram,     // a tokenized GW-BASIC program: 0xFF, then line records
  kProtected,   // a protected GW-BASIC program: 0xFE, then enciphered line records
  kText,        // text lines up to the end-of-file mark: a text listing
  kQuickBasic,  // first byte 0xFC: a QuickBASIC program saved in QuickBASIC's own binary form
  kBsave,       // first byte 0xFD: a memory image saved with BSAVE
  kOther,       // anything else, an empty file too
  // Files that start with the kind byte of a program, 0xFF or 0xFE, but hold no program, of a
  // kind their first bytes tell:
  kJpegImage,    // FF D8 FF: a JPEG photo
  kWordPerfect,  // FF "WPC": a WordPerfect document
  kUtf16Text,    // FF FE or FE FF: the byte order mark of a text in UTF-16
};

// What else the first bytes show of a file of kind kOther: a hint only, since any file may start
// with these bytes.
enum class FileLook : std::uint8_t {
  kUnknown,
  kZipArchive,  // "PK": a ZIP archive, as programs are often passed around in
  kExecutable,  // "MZ": an MS-DOS or Windows executable
  // 0xFF or 0xFE first, as a program starts, but no program's line records behind it
  kProgramKindByte,
};

namespace detail {
// The text rule's state between pieces (file_kind.cpp).
struct TextState {
  std::uint8_t order_mark = 0;  // the bytes of a UTF-8 byte order mark met at the start
  std::uint8_t part = 0;        // where the scan stands in its line
  std::uint8_t word = 0;        // how far the word at hand spells REM or DATA
  bool name_before = false;     // the byte before is a letter, a digit or a "."
  bool content = false;         // a byte that is no blank, tab or line end came before the mark
  bool marked = false;          // the end-of-file mark was met
  bool after_cr = false;        // the byte before was a CR
  bool crlf_line = false;       // the line at hand follows a CR LF
  std::uint8_t verdict = 0;     // undecided, a text, a text if only padding follows, no text
};
}  // namespace detail

// The kind of a file seen a piece at a time, in file order. Memory stays the same however long
// the file is: of a file whose first byte is a program's, the first 65,536 bytes are kept (a
// longer one is no program), of any other the first few.
class KindTest {
 public:
  void Add(std::span<const std::uint8_t> piece);
  // The kind of the bytes added so far, taken as the whole file.
  FileKind kind() const;
  FileLook look() const;
  // Whether the bytes added so far may still be a text file (true for none).
  bool text() const;
  // Whether more bytes can no longer change the kind: a file whose first byte tells it, one
  // that is no text (whose first byte is no program's), a text whose end-of-file mark starts a
  // line behind a CR LF, and a file longer than a program whose first byte is a program's.
  bool settled() const;
  // The bytes that a text's listing is made of (TextListing): those up to its end-of-file mark,
  // once the mark is met (what follows it is no part of the text); else every byte added.
  std::uint64_t text_size() const { return text_size_; }

 private:
  std::vector<std::uint8_t> start_;  // the first bytes
  std::uint64_t size_ = 0;
  std::uint64_t text_size_ = 0;
  detail::TextState text_;
  // The program test of the bytes kept, once made: -1 not yet, else 0 or 1.
  mutable std::int8_t holds_program_ = -1;
};

// The kind of a file whose bytes are all given.
FileKind KindOf(std::span<const std::uint8_t> bytes);

// Whether every byte is printable (0x20 to 0x7E, 0x80 to 0xFF), a tab, CR, LF or the
// end-of-file mark 0x1A: the bytes of a plain text. A text file by the rule above (KindOf) may
// also hold control bytes in its strings, comments and DATA, and anything behind its mark.
bool IsText(std::span<const std::uint8_t> bytes);

// The listing that a text file stands for (of kind kText): its lines up to its end-of-file mark
// (blanks and tabs before a mark that starts a line left out, and a UTF-8 byte order mark), each
// ended by CR LF, or LF with `options.lf_line_ends`; with the character map of `options`
// (character_map or prepared_map), every byte of them as the map writes it (a tab stays a tab),
// unless the text starts with a byte order mark: it is UTF-8 already, and stays as it is.
std::string TextListing(std::span<const std::uint8_t> text, const Options& options);

}  // namespace toktxt

#endif  // TOKTXT_FILE_KIND_H_
