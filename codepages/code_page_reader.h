// The inverse of a character map (toktxt/character_map.h): UTF-8 text back into the bytes of a
// code page, each character to the byte whose text it is in the map.
#ifndef TOKTXT_CODEPAGES_CODE_PAGE_READER_H_
#define TOKTXT_CODEPAGES_CODE_PAGE_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toktxt/character_map.h"

namespace toktxt::codepages {

class CodePageReader {
 public:
  // The reader of `map`. Where two bytes have the same text, a text of one byte is read as the
  // lowest of them, a longer one as the highest (the screen symbols of 0x14 and 0x15, say, which
  // some code pages also show for a byte of their upper half, are read as that byte).
  explicit CodePageReader(const CharacterMap& map);

  // The bytes of `text` into `out`; false at a character that the map lacks.
  bool Read(std::string_view text, std::string& out) const;

 private:
  std::array<int, 256> single_;  // by the byte of a one-byte text; -1 where no byte has it
  std::vector<std::pair<std::string, std::uint8_t>> longer_;  // sorted by text
  std::size_t longest_ = 1;
};

}  // namespace toktxt::codepages

#endif  // TOKTXT_CODEPAGES_CODE_PAGE_READER_H_
