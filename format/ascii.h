// The ASCII tests of both directions: the listing is ASCII outside carried bytes, and keywords,
// names and number texts are read in either case.
#ifndef TOKTXT_FORMAT_ASCII_H_
#define TOKTXT_FORMAT_ASCII_H_

namespace toktxt::format {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The ASCII letter `c` in upper case; any other character as it is.
constexpr char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace toktxt::format

#endif  // TOKTXT_FORMAT_ASCII_H_
