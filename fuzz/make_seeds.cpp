// Writes the seed corpus and the token dictionary of convert_fuzzer.
//
//   make_seeds SEED_FOLDER DICTIONARY_FILE
//
// Each seed is one options byte (see convert_fuzzer.cpp) and a program assembled with the
// test program builder: every kind of token, damaged headers, refused tokens, protected and
// truncated files. The dictionary holds every keyword token, constant tokens with operands, and
// the byte pairs that frame lines and comments.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "format/keywords.h"
#include "tests/program_builder.h"
#include "tests/sample_program.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using tests::ByteConstant;
using tests::Bytes;
using tests::Digit;
using tests::Double;
using tests::Hex;
using tests::Integer;
using tests::Keyword;
using tests::LineReference;
using tests::Octal;
using tests::operator+;
using tests::Program;
using tests::Raw;
using tests::Single;
using tests::Text;

// The options header: kOptionBytes bytes, little-endian (fuzz/README.md).
constexpr std::size_t kOptionBytes = 4;
constexpr std::uint32_t kPlain = 0x00;
constexpr std::uint32_t kFixMode = 0x01;
constexpr std::uint32_t kDecipher = 0x02;
constexpr std::uint32_t kDosMap = 0x04;
constexpr std::uint32_t kIdentityMap = 0x0C;
constexpr std::uint32_t kGwBasic = 0x10;
constexpr std::uint32_t kTokenize = 0x20;
constexpr std::uint32_t kLfLineEnds = 0x40;
constexpr std::uint32_t kPreparedMap = 0x80;

class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void Write(const std::string& name, std::uint32_t options, const Bytes& program) {
    std::ofstream file(folder_ / name, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < kOptionBytes; ++i) {
      file.put(static_cast<char>(options >> (8 * i) & 0xFF));
    }
    file.write(reinterpret_cast<const char*>(program.data()),
               static_cast<std::streamsize>(program.size()));
    if (!file) {
      throw std::runtime_error("cannot write seed " + name);
    }
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::filesystem::path folder_;
  int count_ = 0;
};

// The size must not exceed the program's length, because an iterator moved past the end is
// undefined behaviour. Callers count bytes by hand: 1 for the kind byte, 4 for a line header, then
// the statement bytes.
Bytes Truncated(const Bytes& program, std::size_t size) {
  return Bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size));
}

void WriteKeywordSeeds(SeedWriter& seeds) {
  // Every one-byte keyword token, one line each, with a plain character behind it.
  Program one_byte;
  for (unsigned token = 0x81; token <= 0xF4; ++token) {
    one_byte.Line(token, Raw({static_cast<int>(token)}) + Text(" A"));
  }
  seeds.Write("keywords-one-byte", kPlain, one_byte.Build());

  // Every two-byte keyword, one line per prefix byte.
  Program two_byte;
  for (const int prefix : {0xFD, 0xFE, 0xFF}) {
    Bytes line;
    for (unsigned second = 0x81; second <= 0xA5; ++second) {
      if (!format::PrefixKeywordText(static_cast<std::uint8_t>(prefix),
                                     static_cast<std::uint8_t>(second))
               .empty()) {
        line = line + Raw({prefix, static_cast<int>(second)}) + Text(",");
      }
    }
    two_byte.Line(static_cast<unsigned>(prefix), line);
  }
  seeds.Write("keywords-two-byte", kPlain, two_byte.Build());

  // Keywords of later versions of the format, and second bytes without any keyword.
  Bytes later;
  for (const format::LaterKeyword& keyword : format::kLaterKeywords) {
    later = later + Raw({keyword.prefix, keyword.second});
  }
  seeds.Write("keywords-later-and-unknown", kPlain,
              Program()
                  .Line(10, later)
                  .Line(20, Raw({0xFD, 0x87, 0xFE, 0xA2, 0xFF, 0xA6, 0xFF, 0xFF}) + Text("X"))
                  .Build());

  // Unused token values, dropped: 0x80 and 0xF5..0xFC.
  seeds.Write("keywords-unused-values", kPlain,
              Program()
                  .Line(10, Raw({0x80, 0x41, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC}))
                  .Build());
}

void WriteConstantSeeds(SeedWriter& seeds) {
  // A comma between constants keeps the end of one operand apart from the start of the next. Other
  // seeds leave it out on purpose.
  const Bytes comma = Text(",");
  Bytes digits;
  for (int digit = 0; digit <= 9; ++digit) {
    // Ten digit tokens in a row with nothing between them.
    digits = digits + Digit(digit);
  }
  // The values sit at the edges of their operands. Line reference 256 has a zero low byte that
  // must not pass for the line's end, 40000 and 65535 would turn negative if read as signed 16-bit
  // numbers, and 32767 and -32768 are the ends of the signed range.
  seeds.Write(
      "constants-whole-numbers", kPlain,
      Program()
          .Line(10, Keyword("PRINT") + Octal(0) + comma + Octal(017) + comma + Octal(0xFFFF) +
                        comma + Hex(0xA) + comma + Hex(0x100) + comma + Hex(0xFFFF))
          .Line(20, Keyword("GOTO") + LineReference(10) + comma + LineReference(256) + comma +
                        LineReference(40000) + comma + LineReference(65535))
          .Line(30, Keyword("PRINT") + ByteConstant(0) + comma + ByteConstant(255) + comma + digits)
          .Line(40, Keyword("PRINT") + Integer(10) + comma + Integer(32767) + comma + Integer(-1) +
                        comma + Integer(-32768))
          .Build());

  // In the raw line the last operand byte is the exponent, and the top bit of the byte before it
  // is the sign. 00 00 80 81 is -1, 12 34 56 00 counts as zero despite its mantissa, and 00 00 00
  // 01 is 2^-128, below the smallest normal IEEE single of 2^-126.
  seeds.Write("constants-singles", kPlain,
              Program()
                  .Line(10, Keyword("PRINT") + Single(1.0f) + comma + Single(0.5f) + comma +
                                Single(10.0f) + comma + Single(3.14159265f) + comma +
                                Single(1e-30f) + comma + Single(1.7e38f) + comma + Single(0.0f))
                  // The sign bit, exponent byte 0 with mantissa bytes, subnormals, the largest.
                  .Line(20, Raw({0x1D, 0x00, 0x00, 0x80, 0x81, 0x1D, 0x12, 0x34, 0x56,
                                 0x00, 0x1D, 0x00, 0x00, 0x00, 0x01, 0x1D, 0xFF, 0xFF,
                                 0xFF, 0x02, 0x1D, 0xFF, 0xFF, 0x7F, 0xFF}))
                  .Build());

  // These doubles carry 56 significant bits while an IEEE double holds 53, so a conversion has to
  // round. The first 0x1F constant also has 0x1F among its operand bytes, where it must not be
  // taken for a new token.
  seeds.Write(
      "constants-doubles", kPlain,
      Program()
          .Line(10, Keyword("PRINT") + Double(1.0) + comma + Double(3.141592653589793) + comma +
                        Double(1e-35) + comma + Double(1.5e38) + comma + Double(0.1) + comma +
                        Double(0.0))
          // Both double tokens; rounding at mantissa bits 52 and 53; the largest.
          .Line(20, Raw({0x1E, 0,    0,    0,    0,    0,    0,    0,    0x81, 0x1F, 0xD6, 0x43,
                         0x1F, 0xB5, 0xEA, 0xD7, 0x42, 0x89, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0x7F, 0xFF, 0x1F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x00}))
          .Build());

  // Operand bytes 0x00 that do not end the line, constants and keywords side by side.
  seeds.Write("constants-adjacent", kPlain,
              Program()
                  .Line(10, LineReference(256) + Single(1.0f) + Keyword("TO") + Integer(0) +
                                Double(1.0) + Hex(0) + Octal(0x100) + ByteConstant(0))
                  .Build());
}

void WriteStatementSeeds(SeedWriter& seeds) {
  seeds.Write("comments", kPlain,
              Program()
                  .Line(10, Raw({0x3A, 0x8F, 0x20, 0x41}))
                  .Line(20, Raw({0x8F, 0x20, 0x41}))
                  .Line(30, Raw({0x3A, 0x8F, 0xD9, 0x41}))
                  .Line(40, Raw({0x3A, 0x8F, 0xD9, 0x20, 0x41}))
                  .Line(50, Raw({0x8F}))
                  .Line(60, Raw({0x3A, 0x8F}))
                  .Line(70, Raw({0x8F, 0x41, 0x42}))
                  .Line(80, Raw({0x3A, 0x3A, 0x8F, 0x20, 0x41}))
                  .Build());

  // A comment copies every byte raw up to the line's 0x00: a CR LF, tokens, quotes.
  seeds.Write("comment-raw-bytes", kPlain,
              Program()
                  .Line(10, Raw({0x8F, 0x20, 0x01, 0x09, 0x0D, 0x0A, 0x0B, 0x1D, 0x22, 0x8F, 0x91,
                                 0xFF, 0x80, 0xFD, 0x0D}))
                  .Line(20, Keyword("END"))
                  .Build());
  seeds.Write("comment-raw-bytes-mapped", kDosMap,
              Program()
                  .Line(10, Raw({0x8F, 0x20, 0x01, 0x07, 0x0D, 0x0A, 0x7F, 0x80, 0xB0, 0xFF}))
                  .Build());
  seeds.Write("comment-raw-bytes-prepared", kDosMap | kPreparedMap,
              Program()
                  .Line(10, Raw({0x8F, 0x20, 0x01, 0x07, 0x0D, 0x0A, 0x7F, 0x80, 0xB0, 0xFF}))
                  .Build());

  seeds.Write("string-literals", kPlain,
              Program()
                  .Line(10, Raw({0x22, 0x91, 0x22}))
                  .Line(20, Raw({0x22, 0x22, 0x91}))
                  // Prefix bytes, constants and control bytes inside a literal.
                  .Line(30, Keyword("PRINT") + Raw({0x22, 0xFF, 0x80, 0x1D, 0x0F, 0x09, 0x80, 0xF5,
                                                    0x3A, 0x8F, 0x22, 0x91}))
                  // An unclosed literal runs to the line end.
                  .Line(40, Keyword("PRINT") + Raw({0x22, 0x41, 0x91, 0xFD, 0x81}))
                  .Build());
  seeds.Write("string-literals-mapped", kIdentityMap,
              Program()
                  .Line(10, Keyword("PRINT") + Raw({0x22, 0x01, 0x0D, 0x0A, 0xB3, 0xDB, 0x22}))
                  .Build());

  seeds.Write("data-items", kPlain,
              Program()
                  .Line(10, Keyword("DATA") + Text(" 1,\"two:2\",3.5:") + Keyword("PRINT"))
                  .Line(20, Keyword("DATA") + Raw({0x20, 0x91, 0x0D, 0x1C, 0x22, 0x3A}))
                  .Line(30, Keyword("DATA"))
                  .Build());

  seeds.Write("colons", kPlain,
              Program()
                  .Line(10, Keyword("IF") + Text(" A ") + Keyword("THEN") + Text(" 1") +
                                Raw({0x3A, 0xA1}) + Text(" 2"))
                  .Line(20, Raw({0x3A}))
                  .Line(30, Raw({0x3A, 0x3A, 0x3A, 0x22, 0x3A, 0x8F, 0x22}))
                  .Build());

  seeds.Write("control-bytes", kPlain,
              Program()
                  .Line(10, Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}))
                  .Line(20, Raw({0x07, 0x08, 0x09, 0x0A}) + Keyword("END"))
                  .Build());

  seeds.Write("line-numbers", kPlain,
              Program()
                  .Line(0, Keyword("END"))
                  .Line(65529, Keyword("END"))
                  .Line(65535, Keyword("END"))
                  .Line(10, Keyword("END"))
                  .Line(10, Keyword("END"))
                  .Line(0x0A0D, Keyword("END"))
                  .Build());

  // The whole sample program, with each kind of listing.
  seeds.Write("sample", kPlain, tests::DemoProgram());
  seeds.Write("sample-dos-map", kDosMap, tests::DemoProgram());
  seeds.Write("sample-identity-map", kIdentityMap, tests::DemoProgram());
  seeds.Write("sample-trailing-bytes", kPlain, tests::DemoProgram() + Raw({0x1A, 0x1A, 0x00}));
  seeds.Write("sample-lf-line-ends", kLfLineEnds, tests::DemoProgram());
  seeds.Write("sample-lf-line-ends-dos-map", kLfLineEnds | kDosMap, tests::DemoProgram());
}

void WriteDamageSeeds(SeedWriter& seeds) {
  const Bytes end = Keyword("END");
  // A link that merely happens to be 0x0A0D, and a link low byte 0x0A behind an inserted CR.
  const Bytes link_0a0d =
      Program().Record(Raw({0x0D, 0x0A, 0x0A, 0x00}) + end + Raw({0})).Line(20, end).Build();
  seeds.Write("damaged-link", kPlain, link_0a0d);
  seeds.Write("damaged-link-fixed", kFixMode, link_0a0d);
  const Bytes link_low_0a =
      Program().Line(10, end).Record(Raw({0x0D, 0x0A, 0x12, 0x14, 0x00}) + end + Raw({0})).Build();
  seeds.Write("damaged-link-low-byte", kPlain, link_low_0a);
  seeds.Write("damaged-link-low-byte-fixed", kFixMode, link_low_0a);

  // A first line numbered 10, stored as 0D 0A 00.
  const Bytes first_number =
      Program().Record(Raw({0x20, 0x12, 0x0D, 0x0A, 0x00}) + end + Raw({0})).Line(20, end).Build();
  seeds.Write("damaged-first-line-number", kPlain, first_number);
  seeds.Write("damaged-first-line-number-fixed", kFixMode, first_number);

  // A line number's high byte 0x0A behind an inserted CR (line 2600 stored as 28 0D 0A), in a
  // file whose other LF (line 10's 0A 00) stands behind no CR: fix mode leaves it as stored, and
  // the 0A is met as a statement byte.
  seeds.Write(
      "damaged-number-high-byte", kFixMode,
      Program().Line(10, end).Record(Raw({0x1E, 0x12, 0x28, 0x0D, 0x0A}) + end + Raw({0})).Build());

  // The whole sample program after a text conversion.
  seeds.Write("damaged-sample", kPlain, tests::Damage(tests::DemoProgram()));
  seeds.Write("damaged-sample-fixed", kFixMode, tests::Damage(tests::DemoProgram()));
  seeds.Write("damaged-protected-sample-fixed", kFixMode | kDecipher,
              tests::Damage(tests::Protect(tests::DemoProgram())));

  // The integer 0x100A stored 1C 0A 10: damaged, the 0x10 is refused unless fix mode undoes it.
  const Bytes integer = tests::Damage(
      Program().Line(20, Text("X") + Keyword("=") + Integer(0x100A)).Line(30, end).Build());
  seeds.Write("damaged-integer", kPlain, integer);
  seeds.Write("damaged-integer-fixed", kFixMode, integer);
}

void WriteRefusalSeeds(SeedWriter& seeds) {
  const Bytes print = Keyword("PRINT");
  seeds.Write("refused-0d", kPlain,
              Program().Line(10, print).Line(20, print + Raw({0x0D, 0x0A})).Build());
  // This 0x0D has the line's 0x00 behind it, not a 0x0A, so it is no CR LF pair that fix mode
  // could undo.
  seeds.Write("refused-0d-fixed", kFixMode, Program().Line(10, Raw({0x0D})).Build());
  seeds.Write("refused-10", kPlain, Program().Line(10, print + Raw({0x10})).Build());
  seeds.Write("refused-1b", kPlain, Program().Line(10, print + Raw({0x1B})).Build());
  seeds.Write("refused-prefix", kPlain, Program().Line(10, Raw({0xFF, 0x80})).Build());
  // The 0x00 stands where the second byte of the keyword belongs, ahead of the line's own
  // terminator.
  seeds.Write("refused-prefix-fd", kPlain, Program().Line(10, print + Raw({0xFD, 0x00})).Build());

  // Program text starts with a digit, not with the kind byte 0xFF.
  seeds.Write("not-tokenized", kPlain, Text("10 PRINT \"HI\"\r\n"));
  seeds.Write("empty", kPlain, Bytes());
  seeds.Write("kind-byte-only", kPlain, Raw({0xFF}));
  seeds.Write("end-mark-only", kPlain, Raw({0xFF, 0x00, 0x00}));
  // Spelled out by hand: kind byte, link 0x0E1E, line number 10, three statement bytes, the line's
  // 0x00 and the two-byte end mark.
  seeds.Write("one-line", kPlain,
              Raw({0xFF, 0x1E, 0x0E, 0x0A, 0x00, 0x91, 0x20, 0x11, 0x00, 0x00, 0x00}));
}

void WriteTruncatedSeeds(SeedWriter& seeds) {
  const Bytes sample = tests::DemoProgram();
  seeds.Write("truncated-no-end-mark", kPlain, Truncated(sample, sample.size() - 2));
  seeds.Write("truncated-half-end-mark", kPlain, Truncated(sample, sample.size() - 1));
  seeds.Write("truncated-in-header", kPlain,
              Truncated(Program().Line(10, Keyword("END")).Build(), 4));
  seeds.Write("truncated-in-constant", kPlain,
              Program().Line(10, Keyword("PRINT") + Raw({0x1D, 0x00, 0x00})).WithoutEndMark());
  seeds.Write("truncated-in-comment", kPlain,
              Truncated(Program().Line(10, Raw({0x8F, 0x20, 0x41, 0x42})).Build(), 9));
  seeds.Write("truncated-in-literal", kPlain,
              Truncated(Program().Line(10, Raw({0x22, 0x41, 0x42})).Build(), 8));
  seeds.Write("truncated-after-prefix", kPlain,
              Truncated(Program().Line(10, Raw({0xFF, 0x81})).Build(), 6));
}

void WriteProtectedSeeds(SeedWriter& seeds) {
  const Bytes protected_sample = tests::Protect(tests::DemoProgram());
  seeds.Write("protected", kDecipher, protected_sample);
  seeds.Write("protected-refused", kPlain, protected_sample);
  seeds.Write("protected-dos-map", kDecipher | kDosMap, protected_sample);
  seeds.Write("protected-truncated", kDecipher, Truncated(protected_sample, 40));
  seeds.Write("protected-keywords", kDecipher | kFixMode,
              tests::Protect(Program()
                                 .Line(10, Raw({0xFE, 0x81, 0xFD, 0x86, 0xFF, 0xA5}))
                                 .Line(20, Raw({0x0D, 0x0A}))
                                 .Build()));
}

// A libFuzzer dictionary entry: name="\xNN...".
// Text for the other direction: the listings of the sample in both forms, and lines that
// reach each rule of the tokenizer.
void WriteTokenizeSeeds(SeedWriter& seeds) {
  for (const bool gwbasic : {false, true}) {
    const Conversion listing = Convert(tests::DemoProgram(), {.gwbasic = gwbasic});
    const Bytes text(listing.listing.begin(), listing.listing.end());
    const std::uint8_t form = gwbasic ? kGwBasic : kPlain;
    seeds.Write(gwbasic ? "tokenize-sample-gwbasic" : "tokenize-sample", kTokenize | form, text);
    seeds.Write(gwbasic ? "tokenize-sample-gwbasic-protected" : "tokenize-sample-protected",
                kTokenize | kDecipher | form, text);
  }
  seeds.Write("tokenize-rules", kTokenize,
              Text("10 PRINTTAB(5);\"A\":X=.005#+1.5!+32768+&H1F+&17:'C\r\n"
                   "20 IF ERL=700 THEN 10 ELSE GOTO 20\n30 WHILE X:WEND:DATA a,\"b:c\":REM x\r"
                   "40 OPTION BASE 1:PRINTED=0:FNA(X)=1E-3:Y#=1D+10\r\n30\r\n\x1A"));
  seeds.Write("tokenize-code-page", kTokenize | kDosMap,
              Text("10 PRINT \"\xC3\xA9\xE2\x98\xBA\xE2\x95\x90\"\r\n"));
  seeds.Write("tokenize-errors", kTokenize, Text("10 A\r\nPRINT\r\n"));
}

// Every byte is escaped, printable or not, so a quote or backslash among the bytes cannot end the
// entry early. The bytes 3A 8F under the name colon_rem give colon_rem="\x3A\x8F".
std::string Entry(std::string name, const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line = std::move(name) + "=\"";
  for (const std::uint8_t byte : bytes) {
    line += "\\x";
    // The high half comes first: 0x8F gives index 8, then 15, hence 8F.
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  return line + "\"\n";
}

// The keyword's letters and digits, for the name of its entry.
std::string EntryName(std::string_view prefix, const Bytes& bytes, std::string_view keyword) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(prefix);
  // The hex digits keep names distinct even when two keywords reduce to the same letters. Token
  // 0x91 with the text PRINT becomes kw_91_PRINT.
  for (const std::uint8_t byte : bytes) {
    name += kHex[byte >> 4];
    name += kHex[byte & 0x0F];
  }
  std::string letters;
  for (const char c : keyword) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      letters += c;
    } else if (c == '$') {
      // A dollar sign turns into S, so CHR$ is named CHRS. Other signs are dropped.
      letters += 'S';
    }
  }
  // A keyword made of signs alone, such as an operator, leaves no letters and keeps the plain hex
  // name without a trailing underscore.
  return letters.empty() ? name : name + "_" + letters;
}

void WriteDictionary(const std::filesystem::path& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << "# Tokens of GW-BASIC tokenized programs, for convert_fuzzer (written by make_seeds).\n"
          "\n# One-byte keyword tokens 0x81..0xF4.\n";
  for (unsigned token = 0x81; token <= 0xF4; ++token) {
    const Bytes bytes = Raw({static_cast<int>(token)});
    file << Entry(EntryName("kw_", bytes, format::KeywordText(static_cast<std::uint8_t>(token))),
                  bytes);
  }
  file << "\n# Two-byte keyword tokens: prefix byte 0xFD..0xFF and second byte.\n";
  for (const int prefix : {0xFD, 0xFE, 0xFF}) {
    for (unsigned second = 0x81; second <= 0xFF; ++second) {
      const std::string_view text = format::PrefixKeywordText(static_cast<std::uint8_t>(prefix),
                                                              static_cast<std::uint8_t>(second));
      if (!text.empty()) {
        const Bytes bytes = Raw({prefix, static_cast<int>(second)});
        file << Entry(EntryName("kw_", bytes, text), bytes);
      }
    }
  }
  file << "\n# Constant tokens with operands.\n"
       << Entry("octal_17", Octal(017)) << Entry("octal_177777", Octal(0xFFFF))
       << Entry("hex_A", Hex(0xA)) << Entry("hex_FFFF", Hex(0xFFFF))
       << Entry("line_number_10", LineReference(10))
       << Entry("line_number_65535", LineReference(65535)) << Entry("byte_255", ByteConstant(255))
       << Entry("digit_0", Digit(0)) << Entry("digit_9", Digit(9))
       << Entry("integer_10", Integer(10)) << Entry("integer_minus_1", Integer(-1))
       << Entry("integer_minus_32768", Integer(-32768)) << Entry("single_1", Single(1.0f))
       << Entry("single_pi", Single(3.14159265f))
       << Entry("single_subnormal", Raw({0x1D, 0x00, 0x00, 0x00, 0x01}))
       << Entry("single_largest", Raw({0x1D, 0xFF, 0xFF, 0x7F, 0xFF}))
       << Entry("double_1", Double(1.0)) << Entry("double_pi", Double(3.141592653589793))
       << Entry("double_1E_1", Raw({0x1E, 0, 0, 0, 0, 0, 0, 0, 0x81}))
       << Entry("double_round_bits", Raw({0x1F, 0xD6, 0x43, 0x1F, 0xB5, 0xEA, 0xD7, 0x42, 0x89}))
       << Entry("double_largest", Raw({0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}));
  file << "\n# Comments, ELSE, refusals.\n"
       << Entry("colon_rem", Raw({0x3A, 0x8F})) << Entry("colon_else", Raw({0x3A, 0xA1}))
       << Entry("colon_rem_apostrophe", Raw({0x3A, 0x8F, 0xD9}))
       << Entry("rem_blank", Raw({0x8F, 0x20})) << Entry("quote", Raw({0x22}))
       << Entry("bad_prefix", Raw({0xFF, 0x80}));
  file << "\n# Line framing: headers, terminator and end mark, CR LF damage.\n"
       << Entry("header_10", Raw({0x1E, 0x0E, 0x0A, 0x00}))
       << Entry("header_65535", Raw({0x1E, 0x0E, 0xFF, 0xFF}))
       << Entry("header_damaged_link", Raw({0x0D, 0x0A, 0x0A, 0x00}))
       << Entry("header_damaged_number", Raw({0x1E, 0x0E, 0x0D, 0x0A, 0x00}))
       << Entry("end_mark", Raw({0x00, 0x00}))
       << Entry("terminator_end_mark", Raw({0x00, 0x00, 0x00}))
       << Entry("cr_lf", Raw({0x0D, 0x0A}));
  if (!file) {
    throw std::runtime_error("cannot write dictionary " + path.string());
  }
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds SEED_FOLDER DICTIONARY_FILE\n");
    return 2;
  }
  try {
    // Missing parent folders are created too, and an existing folder is no error. Files already in
    // it stay, so a seed that was renamed or removed here leaves its old file behind. The
    // dictionary's folder is not created.
    std::filesystem::create_directories(argv[1]);
    toktxt::SeedWriter seeds(argv[1]);
    toktxt::WriteKeywordSeeds(seeds);
    toktxt::WriteConstantSeeds(seeds);
    toktxt::WriteStatementSeeds(seeds);
    toktxt::WriteDamageSeeds(seeds);
    toktxt::WriteRefusalSeeds(seeds);
    toktxt::WriteTruncatedSeeds(seeds);
    toktxt::WriteProtectedSeeds(seeds);
    toktxt::WriteTokenizeSeeds(seeds);
    // The dictionary comes last, so if it cannot be written the seeds are already on disk.
    toktxt::WriteDictionary(argv[2]);
    std::printf("%d seeds in %s, dictionary %s\n", seeds.count(), argv[1], argv[2]);
  } catch (const std::exception& error) {
    // File system errors and the writers' own exceptions both arrive here and give exit code 1.
    // Wrong usage gives 2.
    std::fprintf(stderr, "make_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
