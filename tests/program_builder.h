// Readable helpers that assemble tokenized programs for the tests.
//
//   Program()
//       .Line(10, Keyword("PRINT") + Text(" \"HI\""))
//       .Line(20, Keyword("GOTO") + Text(" ") + LineReference(10))
//       .Build();
#ifndef TOKTXT_TESTS_PROGRAM_BUILDER_H_
#define TOKTXT_TESTS_PROGRAM_BUILDER_H_

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/cipher.h"
#include "format/keywords.h"
#include "toktxt/convert.h"

namespace toktxt::tests {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

inline Bytes Raw(std::initializer_list<int> values) {
  Bytes bytes;
  for (const int value : values) {
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// Plain characters, stored as typed.
inline Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The token of a keyword, found by its text in the keyword tables.
inline Bytes Keyword(std::string_view keyword) {
  for (unsigned token = 0x81; token <= 0xF4; ++token) {
    if (format::KeywordText(static_cast<std::uint8_t>(token)) == keyword) {
      return Raw({static_cast<int>(token)});
    }
  }
  for (const int prefix : {0xFD, 0xFE, 0xFF}) {
    for (unsigned second = 0x81; second <= 0xFF; ++second) {
      if (format::PrefixKeywordText(static_cast<std::uint8_t>(prefix),
                                    static_cast<std::uint8_t>(second)) == keyword) {
        return Raw({prefix, static_cast<int>(second)});
      }
    }
  }
  throw std::invalid_argument("no token for keyword " + std::string(keyword));
}

inline Bytes Word(int token, unsigned value) {
  return Raw({token, static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF)});
}

// Constants as GW-BASIC stores them.
inline Bytes Digit(int digit) {
  return Raw({0x11 + digit});
}
inline Bytes ByteConstant(int value) {
  return Raw({0x0F, value});
}
inline Bytes Integer(int value) {
  return Word(0x1C, static_cast<unsigned>(value));
}
inline Bytes LineReference(unsigned line) {
  return Word(0x0E, line);
}
inline Bytes Hex(unsigned value) {
  return Word(0x0C, value);
}
inline Bytes Octal(unsigned value) {
  return Word(0x0B, value);
}

// A single-precision constant in Microsoft Binary Format (normal binary32 values and zero).
inline Bytes Single(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const unsigned exponent = bits >> 23 & 0xFF;
  if (exponent == 0) {
    return Raw({0x1D, 0, 0, 0, 0});
  }
  const std::uint32_t mantissa = bits & 0x7FFFFF;
  return Raw({0x1D, static_cast<int>(mantissa & 0xFF), static_cast<int>(mantissa >> 8 & 0xFF),
              static_cast<int>((mantissa >> 16) | (bits >> 24 & 0x80)),
              static_cast<int>(exponent + 2)});
}

// A double-precision constant in Microsoft Binary Format (values from 2^-128 to below 2^127).
inline Bytes Double(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
  if (exponent == 0) {
    return Raw({0x1F, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) << 3;  // 55 bits
  Bytes bytes = {0x1F};
  for (int i = 0; i < 7; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(mantissa >> (8 * i)));
  }
  bytes[7] |= static_cast<std::uint8_t>(bits >> 56 & 0x80);
  bytes.push_back(static_cast<std::uint8_t>(exponent - 1023 + 129));
  return bytes;
}

// A whole program: kind byte, line records with GW-BASIC's links, end mark.
class Program {
 public:
  // `start`: the memory address of the first line, 0x126E in a plain GW-BASIC session. Only the
  // differences of the links matter to a reader.
  explicit Program(std::uint8_t kind = 0xFF, unsigned start = 0x126E)
      : bytes_{kind}, start_(start) {}

  Program& Line(unsigned number, const Bytes& statements) {
    // The link is the memory address of the next line.
    const unsigned link = start_ + static_cast<unsigned>(bytes_.size() - 1) + 5 +
                          static_cast<unsigned>(statements.size());
    bytes_ = bytes_ +
             Raw({static_cast<int>(link & 0xFF), static_cast<int>(link >> 8 & 0xFF),
                  static_cast<int>(number & 0xFF), static_cast<int>(number >> 8)}) +
             statements + Raw({0});
    return *this;
  }

  // A line record written out byte by byte, its link as given (for damaged headers).
  Program& Record(const Bytes& bytes) {
    bytes_ = bytes_ + bytes;
    return *this;
  }

  Bytes Build() const { return bytes_ + Raw({0, 0}); }
  Bytes WithoutEndMark() const { return bytes_; }

 private:
  Bytes bytes_;
  unsigned start_;
};

// What a text-mode transfer does to a file: a CR (0x0D) put before every LF (0x0A).
inline Bytes Damage(const Bytes& file) {
  Bytes damaged;
  for (const std::uint8_t byte : file) {
    if (byte == 0x0A) {
      damaged.push_back(0x0D);
    }
    damaged.push_back(byte);
  }
  return damaged;
}

// The protected form of a tokenized program: kind byte 0xFE, the rest enciphered.
inline Bytes Protect(const Bytes& program) {
  Bytes protected_form = {0xFE};
  for (std::size_t i = 1; i < program.size(); ++i) {
    protected_form.push_back(format::EncipherByte(program[i], i - 1));
  }
  return protected_form;
}

// Files that start with a program's kind byte but hold none, as archives of programs hold them.
// The first bytes of a JPEG photo (its start, JFIF header and the start of a table), then
// `size` bytes of picture in all.
inline Bytes JpegPhoto(std::size_t size = 625) {
  Bytes photo = Raw({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x01,
                     0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00});
  for (std::size_t i = photo.size(); i < size; ++i) {
    photo.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  }
  return photo;
}
// A WordPerfect document: "WPC" behind 0xFF, its header, its text behind.
inline Bytes WordPerfectDocument() {
  Bytes document = Raw({0xFF, 'W', 'P', 'C', 0x4A, 0x02, 0x00, 0x00, 0x01, 0x0A, 0x00});
  document.resize(2755, ' ');
  return document;
}
// `text` in UTF-16, little-endian behind its byte order mark FF FE.
inline Bytes Utf16Text(std::string_view text) {
  Bytes utf16 = Raw({0xFF, 0xFE});
  for (const char c : text) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0x00);
  }
  return utf16;
}

// A program's bytes as a string, as a file holds them.
inline std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A one-line program "N END", as a file holds it, and its listing.
inline std::string EndProgram(unsigned line) {
  return AsText(Program().Line(line, Keyword("END")).Build());
}
inline std::string EndListing(unsigned line) {
  return std::to_string(line) + " END\r\n";
}

// A character map that writes every byte as itself.
inline CharacterMap IdentityMap() {
  CharacterMap identity;
  for (unsigned byte = 0; byte < 256; ++byte) {
    identity[byte] = std::string(1, static_cast<char>(byte));
  }
  return identity;
}

// How many line ends of `crlf` (a listing with CR LF line ends) `lf` has as LF alone, if `lf` is
// `crlf` with only CR bytes right before an LF left out; -1 when it differs in any other way.
// A CR LF carried over from a comment stays in both, so any CR left out counts.
inline long LineEndsMadeLf(const std::string& crlf, const std::string& lf) {
  long dropped = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (j < lf.size() && crlf[i] == lf[j]) {
      ++j;
    } else if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
      ++dropped;
    } else {
      return -1;
    }
  }
  return j == lf.size() ? dropped : -1;
}

}  // namespace toktxt::tests

#endif  // TOKTXT_TESTS_PROGRAM_BUILDER_H_
