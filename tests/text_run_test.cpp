// The text run and its offset kernels against the byte-at-a-time decoder: every kind of token at
// the seams of the run's batches and of its window of rule offsets, in whole programs and in
// programs cut short at every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decode/carried_bytes.h"
#include "decode/internal_options.h"
#include "program_builder.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

using namespace decode;  // the decoder's internals under test

using tests::Bytes;
using tests::operator+;
using tests::ByteConstant;
using tests::Digit;
using tests::Double;
using tests::Hex;
using tests::Integer;
using tests::Keyword;
using tests::LineReference;
using tests::Octal;
using tests::Program;
using tests::Raw;
using tests::Single;
using tests::Text;

// The text run takes the bytes of a line in batches of 240 from the start of the run, with rule
// offsets made in windows of 1024 bytes; a run that starts at the first statement byte (index 5 of
// the file) meets a batch seam at index 245 and its window's end at 1029.
constexpr std::size_t kFirstStatement = 5;
constexpr std::size_t kOffsetWindow = 1024;
constexpr std::pair<std::size_t, std::size_t> kSeams[] = {{230, 250}, {1015, 1030}};

struct TokenCase {
  const char* what;
  Bytes bytes;
};

const std::vector<TokenCase>& Tokens() {
  static const std::vector<TokenCase> tokens = {
      {"keyword", Keyword("PRINT")},
      {"keyword of 9 letters", Keyword("RANDOMIZE")},
      {"prefix pair FD", Keyword("CVI")},
      {"prefix pair FE", Keyword("DATE$")},
      {"prefix pair FF", Keyword("LEFT$")},
      {"later prefix pair", Keyword("PCOPY")},
      {"unknown prefix pair", Raw({0xFD, 0xF0})},
      {"refused prefix pair", Raw({0xFF, 0x22})},
      {"octal", Octal(0x3A0F)},
      {"hexadecimal", Hex(0xFF3A)},
      {"line number", LineReference(0x0A00)},
      {"line number of colons", LineReference(0x3A3A)},
      {"one-byte constant", ByteConstant(200)},
      {"one-byte constant of a colon", ByteConstant(0x3A)},
      {"one-byte constant of 0x0F", ByteConstant(0x0F)},
      {"one-byte constant of a prefix", ByteConstant(0xFE)},
      {"one-byte constants of 0x0F", ByteConstant(0x0F) + ByteConstant(0x0F)},
      {"one-byte constant of a colon at the line end",
       ByteConstant(0x3A) + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"digit", Digit(7)},
      {"integer", Integer(-12345)},
      {"single", Single(1.5f)},
      {"double 1F", Double(389.6868502047215)},
      {"double 1E", Raw({0x1E, 0xD6, 0x43, 0x1F, 0xB5, 0xEA, 0xD7, 0x42, 0x89})},
      {"closed string literal", Text("\"A:B\"")},
      {"long closed string literal", Text("\"" + std::string(40, 'x') + "\"")},
      {"open string literal", Text("\"AB")},
      {"string literal of 14 characters", Text("\"" + std::string(14, 'x') + "\"")},
      {"string literal of 30 characters", Text("\"" + std::string(30, 'x') + "\"")},
      {"string literal of 31 characters", Text("\"" + std::string(31, 'x') + "\"")},
      {"string literal of 20 characters to the line end",
       Text("\"" + std::string(20, 'x')) + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"colon and keyword", Raw({0x3A}) + Keyword("PRINT")},
      {"colons and plain characters", Text(":M:N:O:Z")},
      {"colon and long keyword", Raw({0x3A}) + Keyword("RANDOMIZE")},
      {"colon and prefix pair", Raw({0x3A}) + Keyword("LEFT$")},
      {"colon and constant", Raw({0x3A}) + ByteConstant(9)},
      {"two colons", Raw({0x3A, 0x3A})},
      {"colon and string literal", Raw({0x3A}) + Text("\"A\"")},
      {"two colons and string literal", Raw({0x3A, 0x3A}) + Text("\"A\"")},
      {"colon and DATA", Raw({0x3A}) + Keyword("DATA") + Text(" 1:")},
      {"colon and single", Raw({0x3A}) + Single(1.5f)},
      {"colon and damage mark", Raw({0x3A, 0x0A})},
      {"colon at the line end", Raw({0x3A, 0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"colon and ELSE", Raw({0x3A}) + Keyword("ELSE")},
      {"colon and REM", Raw({0x3A}) + Keyword("REM") + Text(" NOTE")},
      {"apostrophe", Raw({0x3A}) + Keyword("REM") + Keyword("'") + Text(" NOTE")},
      {"REM", Keyword("REM") + Text(" NOTE")},
      {"REM of upper-half bytes and a long letter", Keyword("REM") + Raw({0xC4, 0x5A, 0xB3})},
      {"REM to the line end", Keyword("REM") + Text(" A") + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"colons and apostrophe", Raw({0x3A, 0x3A}) + Keyword("REM") + Keyword("'") + Text("X")},
      {"DATA", Keyword("DATA") + Text(" 1,\"A:B\",2:")},
      {"DATA of plain items", Keyword("DATA") + Text(" 1,2,ABC:")},
      {"DATA with a token byte among its items", Keyword("DATA") + Text(" 1,") + Keyword("PRINT")},
      {"DATA and its colon", Keyword("DATA") + Text(":")},
      {"DATA of literals past 32 bytes",
       Keyword("DATA") +
           Text(" \"" + std::string(20, 'x') + "\",\"" + std::string(20, 'y') + "\":")},
      {"DATA of a literal and items", Keyword("DATA") + Text(" \"A\"B,C:")},
      {"DATA whose literal runs to the line end",
       Keyword("DATA") + Text(" 1,\"AB") + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"DATA of 32 characters", Keyword("DATA") + Text(" " + std::string(31, '1') + ":")},
      {"DATA of 33 characters", Keyword("DATA") + Text(" " + std::string(32, '1') + ":")},
      {"DATA to the line end",
       Keyword("DATA") + Text(" 1,2") + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"string literal of upper-half bytes and a long letter", Raw({0x22, 0xC4, 0x5A, 0xB3, 0x22})},
      {"string literal of the printable range's ends", Raw({0x22, 0x20, 0x7E, 0x22})},
      {"string literal of DEL", Raw({0x22, 0x41, 0x7F, 0x22})},
      {"string literal of a control character", Raw({0x22, 0x41, 0x1F, 0x22})},
      {"string literal to the line end", Text("\"AB") + Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"WHILE", Keyword("WHILE") + Keyword("+")},
      {"tab", Raw({0x09})},
      {"damage mark", Raw({0x0A})},
      {"refused token", Raw({0x10})},
      {"line end", Raw({0x00, 0x34, 0x12, 0x3A, 0x0F})},
      {"line end and line chain link 0D 0A", Raw({0x00, 0x0D, 0x0A, 0x14, 0x00})},
  };
  return tokens;
}

// Plain characters and keywords, so that the run goes on to the token.
Bytes Filler(std::size_t size) {
  const Bytes pattern = Text("A") + Keyword("PRINT") + Text("B ") + Keyword("GOTO");
  Bytes filler;
  while (filler.size() < size) {
    filler.push_back(pattern[filler.size() % pattern.size()]);
  }
  return filler;
}

// A program whose line 10 holds `token` at file index `at`, with more of the line behind it and
// a line 20 behind that.
Bytes ProgramWith(const Bytes& token, std::size_t at) {
  return Program()
      .Line(10, Filler(at - kFirstStatement) + token + Filler(24))
      .Line(20, Keyword("END"))
      .Build();
}

const CharacterMap& Dos437() {
  static const CharacterMap map = *DosCharacterMap(437);
  return map;
}

// Every byte as itself, but the letters: A once, B twice, and so on, so that the texts of a
// character map reach every length a rule holds, and beyond, behind a colon too.
const CharacterMap& LettersOfEveryLength() {
  static const CharacterMap map = [] {
    CharacterMap letters = tests::IdentityMap();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      letters[static_cast<unsigned char>(letter)] =
          std::string(static_cast<std::size_t>(letter - 'A' + 1), letter);
    }
    return letters;
  }();
  return map;
}

struct OptionCase {
  const char* what;
  Options options;
};

const PreparedMap& PreparedLetters() {
  static const PreparedMap map(LettersOfEveryLength());
  return map;
}

// A prepared map is held against the byte-at-a-time decoder with its map given as it is.
std::vector<OptionCase> OptionSets() {
  return {{"as stored", {}},
          {"GW-BASIC's listing form", {.gwbasic = true}},
          {"code page 437", {.character_map = &Dos437()}},
          {"letters of every length", {.character_map = &LettersOfEveryLength()}},
          {"letters of every length prepared", {.prepared_map = &PreparedLetters()}},
          {"letters of every length prepared, GW-BASIC's listing form",
           {.gwbasic = true, .prepared_map = &PreparedLetters()}},
          {"fix mode", {.fix_mode = true}},
          {"LF line ends", {.lf_line_ends = true}}};
}

::testing::AssertionResult SameAsByteAtATime(const Bytes& program, const Options& options,
                                             const DecoderChoice& choice) {
  Options given = options;
  if (given.prepared_map != nullptr) {
    given.character_map = &given.prepared_map->map();
    given.prepared_map = nullptr;
  }
  const Conversion plain = ConvertWith(program, given, {.text_run = false});
  const Conversion run = ConvertWith(program, options, choice);
  std::ostringstream differences;
  if (run.outcome != plain.outcome) {
    differences << " outcome " << static_cast<int>(run.outcome) << " for "
                << static_cast<int>(plain.outcome) << ";";
  }
  if (run.listing != plain.listing) {
    const auto [in_run, in_plain] = std::mismatch(run.listing.begin(), run.listing.end(),
                                                  plain.listing.begin(), plain.listing.end());
    differences << " listing differs from byte " << (in_run - run.listing.begin()) << ": \""
                << std::string(in_run, std::min(in_run + 20, run.listing.end())) << "\" for \""
                << std::string(in_plain, std::min(in_plain + 20, plain.listing.end())) << "\";";
  }
  if (run.position != plain.position) {
    differences << " position " << run.position << " for " << plain.position << ";";
  }
  if (run.lines != plain.lines || run.corrupt_seen != plain.corrupt_seen ||
      run.unknown_tokens != plain.unknown_tokens ||
      run.first_unknown_position != plain.first_unknown_position || run.damaged != plain.damaged ||
      run.dropped_returns != plain.dropped_returns) {
    differences << " counts or signs differ;";
  }
  if (differences.str().empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << differences.str();
}

std::string KernelName(DecoderKernel kernel) {
  switch (kernel) {
    case DecoderKernel::kAvx2:
      return "Avx2";
    case DecoderKernel::kSse2:
      return "Sse2";
    case DecoderKernel::kOneAtATime:
      return "OneAtATime";
    case DecoderKernel::kFastest:
      break;
  }
  return "Fastest";
}

class TextRunKernel : public ::testing::TestWithParam<DecoderKernel> {
 protected:
  void SetUp() override {
    if (!KernelAvailable(GetParam())) {
      GTEST_SKIP() << "this processor does not run the " << KernelName(GetParam())
                   << " kernel: not tested here";
    }
  }
  DecoderChoice choice() const { return {.text_run = true, .kernel = GetParam()}; }
};

// Every kind of token at every index across both seams, in the whole program and in the program
// cut at every byte from a few before the token to a few behind it.
TEST_P(TextRunKernel, WritesWhatTheByteAtATimeDecoderWritesAcrossTheSeams) {
  for (const OptionCase& option : OptionSets()) {
    for (const TokenCase& token : Tokens()) {
      for (const auto& [first, last] : kSeams) {
        for (std::size_t at = first; at <= last; ++at) {
          const Bytes program = ProgramWith(token.bytes, at);
          const std::size_t cut_last = std::min(program.size(), at + token.bytes.size() + 8);
          for (std::size_t cut = at - 8; cut <= cut_last; ++cut) {
            const Bytes cut_program(program.begin(), program.begin() + static_cast<long>(cut));
            ASSERT_TRUE(SameAsByteAtATime(cut_program, option.options, choice()))
                << token.what << " at " << at << ", the program cut to " << cut << " of "
                << program.size() << " bytes, " << option.what;
          }
          ASSERT_TRUE(SameAsByteAtATime(program, option.options, choice()))
              << token.what << " at " << at << ", " << option.what;
        }
      }
    }
  }
}

// One program with every kind of token, each on a line of its own behind more or less of the
// filler, long enough for two windows of offsets, cut at every byte.
TEST_P(TextRunKernel, WritesWhatTheByteAtATimeDecoderWritesForEveryCut) {
  Program builder;
  unsigned number = 10;
  for (std::size_t round = 0; round < 3; ++round) {
    for (const TokenCase& token : Tokens()) {
      builder.Line(number, Filler(round * 7 + 1) + token.bytes + Filler(3));
      number += 10;
    }
  }
  const Bytes program = builder.Build();
  ASSERT_GT(program.size(), kOffsetWindow + 100);
  for (const OptionCase& option : OptionSets()) {
    for (std::size_t cut = 0; cut <= program.size(); ++cut) {
      const Bytes cut_program(program.begin(), program.begin() + static_cast<long>(cut));
      ASSERT_TRUE(SameAsByteAtATime(cut_program, option.options, choice()))
          << "the program cut to " << cut << " of " << program.size() << " bytes, " << option.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, TextRunKernel,
                         ::testing::Values(DecoderKernel::kAvx2, DecoderKernel::kSse2,
                                           DecoderKernel::kOneAtATime),
                         [](const ::testing::TestParamInfo<DecoderKernel>& kernel) {
                           return KernelName(kernel.param);
                         });

// The scans of carried bytes, in their SSE2 form and their plain one, against stops and bytes
// placed at every index of a buffer longer than two rounds of the SSE2 form's widest test.
TEST(CarriedScans, FirstCarriedStopFindsThePlacedStopInBothForms) {
  constexpr std::size_t kSize = 80;
  for (const bool vectors : {true, false}) {
    for (const std::uint8_t stop : {std::uint8_t{'"'}, std::uint8_t{0x00}, std::uint8_t{':'}}) {
      for (std::size_t at = 0; at < kSize; ++at) {
        std::vector<std::uint8_t> data(kSize, 'A');
        data[at] = stop;
        for (const bool colon : {true, false}) {
          for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
            for (const std::size_t end : {kSize, at, at + 1, std::size_t{40}}) {
              const bool found = (stop != ':' || colon) && at >= from && at < end;
              EXPECT_EQ(found ? at : end,
                        FirstCarriedStop(data.data(), from, end, kSize, colon, vectors))
                  << "stop " << int{stop} << " at " << at << " from " << from << " to " << end
                  << (colon ? ", colons stop" : "") << (vectors ? ", SSE2" : ", plain");
            }
          }
        }
      }
    }
  }
}

TEST(CarriedScans, PrintableMask16MarksEveryPrintableByteInBothForms) {
  for (const bool vectors : {true, false}) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned at = 0; at < 16; ++at) {
        std::uint8_t bytes[16];
        std::fill(std::begin(bytes), std::end(bytes), static_cast<std::uint8_t>(0x20 + at));
        bytes[at] = static_cast<std::uint8_t>(byte);
        const std::uint32_t others = 0xFFFFu & ~(1u << at);
        const std::uint32_t expected = others | (byte >= 0x20 && byte <= 0x7E ? 1u << at : 0u);
        ASSERT_EQ(expected, PrintableMask16(bytes, vectors))
            << "byte " << byte << " at " << at << (vectors ? ", SSE2" : ", plain");
      }
    }
  }
}

}  // namespace
}  // namespace toktxt
