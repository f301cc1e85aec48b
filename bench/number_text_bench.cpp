// DoubleText and SingleText against std::to_chars (shortest form) on the same values.
//
// Two sets of 4096 values: random finite bit patterns (mostly 16 or 17 significant digits and
// exponent notation), and short decimals such as a program's constants (up to 6 digits, fixed
// notation). Each benchmark formats the whole set per iteration into a buffer, as the constant
// decoder does (WriteDoubleText, WriteSingleText), and reports ns per value. By default each runs
// 9 times, all repetitions interleaved in random order; at the end the program prints the time
// of each form as a ratio of std::to_chars's on the same values.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "numtext/number_text.h"

namespace {

constexpr int kValueCount = 4096;

template <typename Real, typename Bits>
std::vector<Real> RandomBitPatterns(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Real> values;
  while (values.size() < kValueCount) {
    const Real value = std::bit_cast<Real>(static_cast<Bits>(random()));
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  return values;
}

// Whole numbers and decimals with up to 6 digits: 123, 4.5, .25, 1000.
template <typename Real>
std::vector<Real> ShortDecimals(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Real> values;
  while (values.size() < kValueCount) {
    const auto digits = static_cast<Real>(random() % 1000000);
    const auto places = static_cast<int>(random() % 5);
    values.push_back(digits / static_cast<Real>(std::pow(10.0, places)));
  }
  return values;
}

const std::vector<double>& DoubleBitPatterns() {
  static const std::vector<double> values = RandomBitPatterns<double, std::uint64_t>(1);
  return values;
}
const std::vector<float>& SingleBitPatterns() {
  static const std::vector<float> values = RandomBitPatterns<float, std::uint32_t>(2);
  return values;
}
const std::vector<double>& DoubleShortDecimals() {
  static const std::vector<double> values = ShortDecimals<double>(3);
  return values;
}
const std::vector<float>& SingleShortDecimals() {
  static const std::vector<float> values = ShortDecimals<float>(4);
  return values;
}

// Items per second, and nanoseconds per value as the counter ns_per_value.
void CountValues(benchmark::State& state, std::size_t count) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

template <typename Real>
void BenchText(benchmark::State& state, const std::vector<Real>& values,
               char* (*text)(char*, Real)) {
  char buffer[toktxt::kNumberTextRoom];
  for (auto _ : state) {
    for (const Real value : values) {
      char* const end = text(buffer, value);
      benchmark::DoNotOptimize(end);
      benchmark::DoNotOptimize(buffer);
    }
  }
  CountValues(state, values.size());
}

template <typename Real>
void BenchToChars(benchmark::State& state, const std::vector<Real>& values) {
  char buffer[64];
  for (auto _ : state) {
    for (const Real value : values) {
      const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
      benchmark::DoNotOptimize(result.ptr);
      benchmark::DoNotOptimize(buffer);
    }
  }
  CountValues(state, values.size());
}

void BM_DoubleText_BitPatterns(benchmark::State& state) {
  BenchText<double>(state, DoubleBitPatterns(), toktxt::WriteDoubleText);
}
void BM_ToCharsDouble_BitPatterns(benchmark::State& state) {
  BenchToChars(state, DoubleBitPatterns());
}
void BM_SingleText_BitPatterns(benchmark::State& state) {
  BenchText<float>(state, SingleBitPatterns(), toktxt::WriteSingleText);
}
void BM_ToCharsFloat_BitPatterns(benchmark::State& state) {
  BenchToChars(state, SingleBitPatterns());
}
void BM_DoubleText_ShortDecimals(benchmark::State& state) {
  BenchText<double>(state, DoubleShortDecimals(), toktxt::WriteDoubleText);
}
void BM_ToCharsDouble_ShortDecimals(benchmark::State& state) {
  BenchToChars(state, DoubleShortDecimals());
}
void BM_SingleText_ShortDecimals(benchmark::State& state) {
  BenchText<float>(state, SingleShortDecimals(), toktxt::WriteSingleText);
}
void BM_ToCharsFloat_ShortDecimals(benchmark::State& state) {
  BenchToChars(state, SingleShortDecimals());
}

BENCHMARK(BM_DoubleText_BitPatterns);
BENCHMARK(BM_ToCharsDouble_BitPatterns);
BENCHMARK(BM_SingleText_BitPatterns);
BENCHMARK(BM_ToCharsFloat_BitPatterns);
BENCHMARK(BM_DoubleText_ShortDecimals);
BENCHMARK(BM_ToCharsDouble_ShortDecimals);
BENCHMARK(BM_SingleText_ShortDecimals);
BENCHMARK(BM_ToCharsFloat_ShortDecimals);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments = toktxt::bench::WithSideBySideDefaults(argc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }
  toktxt::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime per value as a ratio of std::to_chars's:\n");
  for (const char* set : {"BitPatterns", "ShortDecimals"}) {
    for (const auto& [form, to_chars] :
         {std::pair{"DoubleText", "ToCharsDouble"}, std::pair{"SingleText", "ToCharsFloat"}}) {
      const std::string a = std::string("BM_") + form + "_" + set;
      const std::string b = std::string("BM_") + to_chars + "_" + set;
      if (reporter.PrintRatio(std::string(form) + " " + set, a, b, false)) {
        std::printf("%34s %.1f ns against %.1f ns a value\n", "",
                    reporter.MedianTime(a) / kValueCount, reporter.MedianTime(b) / kValueCount);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
