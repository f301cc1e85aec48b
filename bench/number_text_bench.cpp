// DoubleText and SingleText against std::to_chars (shortest form) on the same values.
//
// Two sets of 4096 values: random finite bit patterns (mostly 16 or 17 significant digits and
// exponent notation), and short decimals such as a program's constants (up to 6 digits, fixed
// notation). Each benchmark formats the whole set per iteration and reports items per second,
// one item being one value; the std::string results of DoubleText and SingleText are part of
// the cost, as they are for a caller.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
               std::string (*text)(Real)) {
  for (auto _ : state) {
    for (const Real value : values) {
      std::string result = text(value);
      benchmark::DoNotOptimize(result);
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

// std::to_chars and a std::string of its text, the same kind of result as DoubleText's.
template <typename Real>
void BenchToCharsString(benchmark::State& state, const std::vector<Real>& values) {
  char buffer[64];
  for (auto _ : state) {
    for (const Real value : values) {
      const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
      std::string text(buffer, result.ptr);
      benchmark::DoNotOptimize(text);
    }
  }
  CountValues(state, values.size());
}

void BM_DoubleText_BitPatterns(benchmark::State& state) {
  BenchText<double>(state, DoubleBitPatterns(), toktxt::DoubleText);
}
void BM_ToCharsDouble_BitPatterns(benchmark::State& state) {
  BenchToChars(state, DoubleBitPatterns());
}
void BM_ToCharsDoubleString_BitPatterns(benchmark::State& state) {
  BenchToCharsString(state, DoubleBitPatterns());
}
void BM_SingleText_BitPatterns(benchmark::State& state) {
  BenchText<float>(state, SingleBitPatterns(), toktxt::SingleText);
}
void BM_ToCharsFloat_BitPatterns(benchmark::State& state) {
  BenchToChars(state, SingleBitPatterns());
}
void BM_DoubleText_ShortDecimals(benchmark::State& state) {
  BenchText<double>(state, DoubleShortDecimals(), toktxt::DoubleText);
}
void BM_ToCharsDouble_ShortDecimals(benchmark::State& state) {
  BenchToChars(state, DoubleShortDecimals());
}
void BM_SingleText_ShortDecimals(benchmark::State& state) {
  BenchText<float>(state, SingleShortDecimals(), toktxt::SingleText);
}
void BM_ToCharsFloat_ShortDecimals(benchmark::State& state) {
  BenchToChars(state, SingleShortDecimals());
}

BENCHMARK(BM_DoubleText_BitPatterns);
BENCHMARK(BM_ToCharsDouble_BitPatterns);
BENCHMARK(BM_ToCharsDoubleString_BitPatterns);
BENCHMARK(BM_SingleText_BitPatterns);
BENCHMARK(BM_ToCharsFloat_BitPatterns);
BENCHMARK(BM_DoubleText_ShortDecimals);
BENCHMARK(BM_ToCharsDouble_ShortDecimals);
BENCHMARK(BM_SingleText_ShortDecimals);
BENCHMARK(BM_ToCharsFloat_ShortDecimals);

}  // namespace
