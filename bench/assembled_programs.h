// Large tokenized programs assembled for the benchmarks, from a fixed random seed so that every
// run converts the same bytes.
//
//   KeywordDenseProgram   lines of one- and two-byte keyword tokens with few plain characters:
//                         the decoder's busiest path, a table look-up and a copy per byte
//   ConstantDenseProgram  lines of single- and double-precision constants of varied values:
//                         the MBF decoders and the number text forms
#ifndef TOKTXT_BENCH_ASSEMBLED_PROGRAMS_H_
#define TOKTXT_BENCH_ASSEMBLED_PROGRAMS_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "format/keywords.h"
#include "tests/program_builder.h"

namespace toktxt::bench {

using tests::Bytes;
using tests::operator+;

// Adds lines of `line_size` statement bytes or so, numbered 10, 20, ..., made by `make_line`
// until the program holds about `target_size` bytes.
template <typename MakeLine>
Bytes AssembleProgram(std::size_t target_size, MakeLine make_line) {
  tests::Program program;
  std::size_t size = 3;  // kind byte and end mark
  for (unsigned number = 10; size < target_size; number += 10) {
    const Bytes statements = make_line();
    program.Line(number % 65530, statements);  // numbers wrap only in programs over 64 KB
    size += statements.size() + 5;
  }
  return program.Build();
}

inline Bytes KeywordDenseProgram(std::size_t target_size) {
  std::mt19937 random(20240611);
  // Every one-byte keyword but REM and DATA, which turn the rest of their line or statement
  // into carried text.
  std::vector<std::uint8_t> one_byte;
  for (unsigned token = 0x81; token <= 0xF4; ++token) {
    if (token != 0x84 && token != 0x8F) {
      one_byte.push_back(static_cast<std::uint8_t>(token));
    }
  }
  std::vector<Bytes> two_byte;
  for (const int prefix : {0xFD, 0xFE, 0xFF}) {
    for (unsigned second = 0x81; second <= 0xA5; ++second) {
      if (!format::PrefixKeywordText(static_cast<std::uint8_t>(prefix),
                                     static_cast<std::uint8_t>(second))
               .empty()) {
        two_byte.push_back(tests::Raw({prefix, static_cast<int>(second)}));
      }
    }
  }
  constexpr std::string_view kPlain = "ABXYZ (),;:";
  return AssembleProgram(target_size, [&] {
    Bytes line;
    const std::size_t tokens = 30 + random() % 30;
    for (std::size_t i = 0; i < tokens; ++i) {
      const auto pick = random() % 10;  // 7 in 10 one-byte, 2 two-byte, 1 plain character
      if (pick < 7) {
        line.push_back(one_byte[random() % one_byte.size()]);
      } else if (pick < 9) {
        line = line + two_byte[random() % two_byte.size()];
      } else {
        line.push_back(static_cast<std::uint8_t>(kPlain[random() % kPlain.size()]));
      }
    }
    return line;
  });
}

inline Bytes ConstantDenseProgram(std::size_t target_size) {
  std::mt19937 random(19830101);
  // Significands from 1 to 10 with every digit count, decimal exponents within the range of both
  // MBF forms (about 1E-38 to 1.7E+38), and whole numbers as programs mostly hold them.
  std::uniform_real_distribution<double> significand(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  auto value = [&] {
    switch (random() % 4) {
      case 0:
        return static_cast<double>(random() % 100000);
      case 1:
        return std::round(significand(random) * 1000.0) / 100.0;
      default:
        return significand(random) * std::pow(10.0, exponent(random));
    }
  };
  return AssembleProgram(target_size, [&] {
    Bytes line = tests::Keyword("PRINT");
    for (int i = 0; i < 8; ++i) {
      line = line +
             (random() % 2 == 0 ? tests::Single(static_cast<float>(value()))
                                : tests::Double(value())) +
             tests::Text(",");
    }
    return line;
  });
}

}  // namespace toktxt::bench

#endif  // TOKTXT_BENCH_ASSEMBLED_PROGRAMS_H_
