// TOKTXT library: what kind of file a file is, from its bytes, for a tool that meets files of
// every kind among the programs of an archive (a .BAS name holds a text listing as often as a
// program) and must tell its user what each one is.
#ifndef TOKTXT_FILE_KIND_H_
#define TOKTXT_FILE_KIND_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace toktxt {

enum class FileKind : std::uint8_t {
  kProgram,     // first byte 0xFF: a tokenized GW-BASIC program
  kProtected,   // first byte 0xFE: a protected GW-BASIC program
  kText,        // every byte a printable character, a tab, CR, LF or 0x1A: a text listing
  kQuickBasic,  // first byte 0xFC: a QuickBASIC program saved in QuickBASIC's own binary form
  kBsave,       // first byte 0xFD: a memory image saved with BSAVE
  kOther,       // anything else, an empty file too
};

// What else the first bytes show of a file of kind kOther, where it is known: a hint only, since
// any file may start with these bytes.
enum class FileLook : std::uint8_t {
  kUnknown,
  kZipArchive,  // "PK": a ZIP archive, as programs are often passed around in
  kExecutable,  // "MZ": an MS-DOS or Windows executable
};

// The kind of a file seen a piece at a time, in file order: the kind byte decides first, then
// the bytes of all the pieces. Memory stays the same however long the file is.
class KindTest {
 public:
  void Add(std::span<const std::uint8_t> piece);
  // The kind of the bytes added so far.
  FileKind kind() const;
  FileLook look() const;
  // Whether every byte added so far may stand in a text file (true for none).
  bool text() const { return text_; }

 private:
  std::uint8_t first_[2] = {0, 0};
  std::size_t size_ = 0;
  bool text_ = true;
};

// The kind of a file whose bytes are all given.
FileKind KindOf(std::span<const std::uint8_t> bytes);

// Whether every byte may stand in a text file: printable (0x20 to 0x7E, 0x80 to 0xFF), a tab, CR,
// LF or the end-of-file mark 0x1A.
bool IsText(std::span<const std::uint8_t> bytes);

}  // namespace toktxt

#endif  // TOKTXT_FILE_KIND_H_
