// The statement text of one line tokenized: keywords, operators and numbers outside string
// literals, comments and DATA items become their tokens; everything else is stored as written.
#ifndef TOKTXT_TOKENIZE_STATEMENTS_H_
#define TOKTXT_TOKENIZE_STATEMENTS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace toktxt::tokenize {

enum class StatementsResult {
  kStored,
  kOverflow,     // a number beyond the range of its type
  kIllegalByte,  // a byte that the listing never writes there: 0x00 anywhere, or outside
                 // string literals, comments and DATA items a byte that would be read as a token
};

// Appends the statement bytes of `text` (the line after its number and separator) to `out`.
// With `gwbasic`, ELSE always gets its colon and WHILE its + token. After kIllegalByte, `refused`
// is the offset in `text` of the byte refused.
StatementsResult StoreStatements(std::string_view text, bool gwbasic,
                                 std::vector<std::uint8_t>& out, std::size_t& refused);

}  // namespace toktxt::tokenize

#endif  // TOKTXT_TOKENIZE_STATEMENTS_H_
