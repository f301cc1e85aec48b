// Conversion throughput of toktxt::Convert, in program bytes per second, beside a bare table
// expander on the same bytes.
//
//   Expander/<input>   256 entries of 16 bytes, one 16-byte copy per input byte and the
//                      entry's length added to the output position: the least work any
//                      byte-to-keyword decoder does. Plain characters expand to themselves,
//                      one-byte keyword tokens to their text, everything else to nothing.
//   Convert/<input>    the library on the same bytes, as the tool calls it (the listing's
//                      allocation included)
//   Tokenize/Corpus    the other direction: the listings of the corpus programs tokenized
//                      back to back, in listing bytes per second
//
// Inputs:
//   KeywordDense          48 KB of one- and two-byte keyword tokens, few plain characters
//   KeywordDense/DosMap   the same, the listing in UTF-8 (code page 437, a PreparedMap made
//                         once, as the tool does); beside the same expander as KeywordDense
//   ConstantDense         48 KB of single- and double-precision constants
//   Corpus                every .BAS program of the corpus folder (TOKTXT_CORPUS_DIR in the
//                         environment, or the configured one), converted one after the other in
//                         one iteration, so that no program is learned by the branch predictor
//   Corpus/DosMap         the same, the listings in UTF-8 (code page 437, prepared once);
//                         beside the same expander as Corpus
//
//   SideBySide/<input>    the library and the expander in turns, one pass over the input each,
//                         for about two seconds: each pair of passes gives a ratio, so that a
//                         change in the machine's load falls on both sides of it
//   Floor/KeywordDense    the text run's own loop beside the expander, in turns as above: one
//   Floor/Corpus          copy of 8 bytes a byte from the rule that an offset made before timing
//                         points to, with no test of any rule. No decoder that finds each byte's
//                         text in a table does less; a ratio that it cannot reach is out of reach
//
// The passes of the expander and of the floor are out of line and aligned, so that their loops
// lie the same way in every build of this file: inlined, the side-by-side ratios moved by a fifth
// from one build to the next with no change of the library.
//
// By default every other benchmark is repeated 9 times, the repetitions of all of them
// interleaved in random order. After the usual table the program prints, for each input, the
// library's throughput as a ratio of the expander's from the side-by-side passes: the median of
// the pairs, with the 10th and 90th percentiles and the smallest and largest; then the same
// ratio from the repetitions, the ratio of their medians with the smallest, median and largest
// ratio of repetitions paired in order. Every program is converted once before timing and must
// reach its end mark.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/assembled_programs.h"
#include "bench/ratio_reporter.h"
#include "decode/rules.h"
#include "format/keywords.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {
namespace {

using namespace decode;  // the decoder's internals under test

constexpr std::size_t kAssembledSize = 48 * 1024;

struct BenchProgram {
  std::string name;
  std::vector<std::uint8_t> bytes;
  Options options;
};

// One input: the programs converted one after the other in each iteration.
struct BenchInput {
  std::string name;
  std::vector<BenchProgram> programs;
  std::size_t bytes = 0;  // all programs together
};

// Stops the run when a program does not convert to its end mark: its figure would be
// meaningless.
void RequireConverted(const BenchProgram& program) {
  const Conversion conversion = Convert(program.bytes, program.options);
  if (conversion.outcome != Outcome::kConverted) {
    std::fprintf(stderr, "convert_bench: %s does not convert (outcome %d, position %zu)\n",
                 program.name.c_str(), static_cast<int>(conversion.outcome), conversion.position);
    std::abort();
  }
}

// One pass of the library over the input; returns the size of the listings.
std::size_t ConvertPass(const BenchInput& input) {
  std::size_t listing_size = 0;
  for (const BenchProgram& program : input.programs) {
    Conversion conversion = Convert(program.bytes, program.options);
    benchmark::DoNotOptimize(conversion.listing.data());
    listing_size += conversion.listing.size();
  }
  return listing_size;
}

void ConvertInput(benchmark::State& state, const BenchInput* input) {
  std::size_t listing_size = 0;
  for (auto _ : state) {
    listing_size = ConvertPass(*input);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->bytes));
  state.SetLabel(std::to_string(input->programs.size()) + " programs, " +
                 std::to_string(input->bytes) + " bytes, listing " + std::to_string(listing_size));
}

// The expander's entries: up to 15 bytes of text and their length in the last byte.
struct ExpanderEntry {
  char text[15];
  std::uint8_t size;
};
static_assert(sizeof(ExpanderEntry) == 16);

std::array<ExpanderEntry, 256> MakeExpanderTable() {
  std::array<ExpanderEntry, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::string_view text;
    const char plain = static_cast<char>(byte);
    if (byte >= 0x20 && byte < 0x80) {
      text = std::string_view(&plain, 1);
    } else if (byte >= 0x81 && byte <= 0xF4) {
      text = format::KeywordText(static_cast<std::uint8_t>(byte));
    }
    std::memcpy(table[byte].text, text.data(), std::min<std::size_t>(text.size(), 15));
    table[byte].size = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 15));
  }
  return table;
}

// The expander and its output buffer, large enough for every program of the input.
class Expander {
 public:
  explicit Expander(const BenchInput& input) : input_(input) {
    std::size_t largest = 0;
    for (const BenchProgram& program : input.programs) {
      largest = std::max(largest, program.bytes.size());
    }
    output_.resize(largest * sizeof(ExpanderEntry) + sizeof(ExpanderEntry));
  }

  // Out of line and aligned, as Floor::Pass (see the top of the file).
  [[gnu::noinline, gnu::aligned(64)]] void Pass() {
    static const std::array<ExpanderEntry, 256> table = MakeExpanderTable();
    for (const BenchProgram& program : input_.programs) {
      char* out = output_.data();
      for (const std::uint8_t byte : program.bytes) {
        std::memcpy(out, &table[byte], sizeof(ExpanderEntry));
        out += table[byte].size;
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }

 private:
  const BenchInput& input_;
  std::vector<char> output_;
};

void ExpandInput(benchmark::State& state, const BenchInput* input) {
  Expander expander(*input);
  for (auto _ : state) {
    expander.Pass();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->bytes));
}

// The text run's loop alone over the programs of an input: each byte's offset in the run table,
// made before timing from the byte and the one before it as the kernels make them, and one copy
// of 8 bytes a byte from the table's rules cut to their short texts (any other rule writes
// nothing), the position moved on by the size in the eighth byte, four a round as in the run.
class Floor {
 public:
  explicit Floor(const BenchInput& input) {
    const RunTable& rules = RulesFor(ListingForm{}).run_rules;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      std::memcpy(&texts_[i * 2], &rules[i], sizeof(std::uint64_t));
      if (static_cast<std::uint8_t>(rules[i].text[kSizeMark]) > kSizeMark) {
        texts_[i * 2] = 0;  // size mark 0
      }
    }
    std::size_t largest = 0;
    for (const BenchProgram& program : input.programs) {
      std::vector<std::uint16_t>& offsets = offsets_.emplace_back(program.bytes.size());
      for (std::size_t i = 1; i < program.bytes.size(); ++i) {
        offsets[i] = static_cast<std::uint16_t>(kNextBlockOffsets[program.bytes[i - 1]] +
                                                program.bytes[i] * sizeof(ByteRule));
      }
      largest = std::max(largest, program.bytes.size());
    }
    output_.resize(largest * 8 + 8);
  }

  [[gnu::noinline, gnu::aligned(64)]] void Pass() {
    const char* const table = reinterpret_cast<const char*>(texts_.data());
    for (const std::vector<std::uint16_t>& offsets : offsets_) {
      char* out = output_.data();
      const auto copy = [&](std::uint16_t offset) {
        std::memcpy(out, table + offset, sizeof(std::uint64_t));
        out += static_cast<std::uint8_t>(table[offset + kSizeMark]);
      };
      // Four a round, as the text run copies them.
      std::size_t i = 0;
      for (; i + 4 <= offsets.size(); i += 4) {
        copy(offsets[i]);
        copy(offsets[i + 1]);
        copy(offsets[i + 2]);
        copy(offsets[i + 3]);
      }
      for (; i < offsets.size(); ++i) {
        copy(offsets[i]);
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }

 private:
  std::array<std::uint64_t, 2 * std::tuple_size_v<RunTable>> texts_{};  // 16 bytes a rule
  std::vector<std::vector<std::uint16_t>> offsets_;
  std::vector<char> output_;
};

// The ratios of a side-by-side benchmark: the time of a pass of `b` over that of a pass of `a`,
// pair by pair.
struct SideBySideRatios {
  std::string label;
  std::vector<double> ratios;
};

// Passes of `a` and `b` in turns, the one that goes first changing from pair to pair.
template <typename PassA, typename PassB>
void SideBySide(benchmark::State& state, PassA a, PassB b, SideBySideRatios* result) {
  using Clock = std::chrono::steady_clock;
  std::vector<double>& ratios = result->ratios;
  ratios.clear();
  for (auto _ : state) {
    Clock::duration time_a{};
    Clock::duration time_b{};
    for (int turn = 0; turn < 2; ++turn) {
      const bool run_a = (turn == 0) == (ratios.size() % 2 == 0);
      const Clock::time_point start = Clock::now();
      if (run_a) {
        a();
      } else {
        b();
      }
      (run_a ? time_a : time_b) = Clock::now() - start;
    }
    ratios.push_back(std::chrono::duration<double>(time_b).count() /
                     std::chrono::duration<double>(time_a).count());
  }
}

// Prints the median of the ratios with their 10th and 90th percentiles, smallest and largest.
void PrintRatios(const SideBySideRatios& result) {
  std::vector<double> ratios = result.ratios;
  if (ratios.empty()) {
    return;
  }
  std::sort(ratios.begin(), ratios.end());
  const auto at = [&](double fraction) {
    return ratios[static_cast<std::size_t>(fraction * static_cast<double>(ratios.size() - 1))];
  };
  std::printf("%-34s %.2f (p10 %.2f, p90 %.2f; min %.2f, max %.2f; %zu pairs)\n",
              result.label.c_str(), at(0.5), at(0.1), at(0.9), ratios.front(), ratios.back(),
              ratios.size());
}

// The listings of an input's programs, as the tokenizer reads them.
struct TokenizeInput {
  std::vector<std::string> listings;
  std::size_t bytes = 0;
};

TokenizeInput ListingsOf(const BenchInput& input) {
  TokenizeInput listings;
  for (const BenchProgram& program : input.programs) {
    std::string listing = Convert(program.bytes, program.options).listing;
    const Tokenization check = Tokenize(
        std::span(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()), {});
    if (check.outcome != TokenizeOutcome::kTokenized) {
      std::fprintf(stderr, "convert_bench: the listing of %s does not tokenize (line %zu)\n",
                   program.name.c_str(), check.line);
      std::abort();
    }
    listings.bytes += listing.size();
    listings.listings.push_back(std::move(listing));
  }
  return listings;
}

void TokenizeListings(benchmark::State& state, const TokenizeInput* input) {
  std::size_t program_size = 0;
  for (auto _ : state) {
    program_size = 0;
    for (const std::string& listing : input->listings) {
      Tokenization made = Tokenize(
          std::span(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()), {});
      benchmark::DoNotOptimize(made.program.data());
      program_size += made.program.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->bytes));
  state.SetLabel(std::to_string(input->listings.size()) + " listings, " +
                 std::to_string(input->bytes) + " bytes, programs " + std::to_string(program_size));
}

std::filesystem::path CorpusFolder() {
  const char* from_environment = std::getenv("TOKTXT_CORPUS_DIR");
  return from_environment != nullptr ? from_environment : TOKTXT_DEFAULT_CORPUS;
}

// The .BAS files of the corpus folder, by name; protected ones are deciphered.
std::vector<BenchProgram> CorpusPrograms(const std::filesystem::path& folder) {
  std::vector<BenchProgram> programs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!entry.is_regular_file() || extension != ".BAS") {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    programs.push_back({entry.path().filename().string(),
                        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}),
                        Options{.decipher = true}});
  }
  std::sort(programs.begin(), programs.end(),
            [](const BenchProgram& a, const BenchProgram& b) { return a.name < b.name; });
  return programs;
}

BenchInput MakeInput(std::string name, std::vector<BenchProgram> programs) {
  BenchInput input{std::move(name), std::move(programs)};
  for (const BenchProgram& program : input.programs) {
    input.bytes += program.bytes.size();
  }
  return input;
}

bool IsMapped(const BenchInput& input) {
  return input.name.find('/') != std::string::npos;
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  using namespace toktxt;
  std::vector<char*> arguments = bench::WithSideBySideDefaults(argc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }

  const std::optional<CharacterMap> dos_map = DosCharacterMap(437);
  if (!dos_map) {
    std::fprintf(stderr, "convert_bench: no character map for code page 437\n");
    return 1;
  }
  const PreparedMap prepared_map(*dos_map);
  const std::vector<std::uint8_t> keywords = bench::KeywordDenseProgram(kAssembledSize);
  std::vector<BenchInput> inputs;
  inputs.push_back(MakeInput("KeywordDense", {{"KeywordDense", keywords, {}}}));
  inputs.push_back(MakeInput("KeywordDense/DosMap",
                             {{"KeywordDense", keywords, {.prepared_map = &prepared_map}}}));
  inputs.push_back(MakeInput("ConstantDense",
                             {{"ConstantDense", bench::ConstantDenseProgram(kAssembledSize), {}}}));
  const std::filesystem::path corpus = CorpusFolder();
  if (std::filesystem::is_directory(corpus) && !CorpusPrograms(corpus).empty()) {
    inputs.push_back(MakeInput("Corpus", CorpusPrograms(corpus)));
    std::vector<BenchProgram> mapped = CorpusPrograms(corpus);
    for (BenchProgram& program : mapped) {
      program.options.prepared_map = &prepared_map;
    }
    inputs.push_back(MakeInput("Corpus/DosMap", std::move(mapped)));
  } else {
    std::printf(
        "convert_bench: no corpus programs at %s; the corpus benchmark is skipped (set "
        "TOKTXT_CORPUS_DIR to a folder of .BAS files)\n",
        corpus.c_str());
  }

  // Registered once the vector holds them all: the benchmarks keep pointers to its elements.
  std::optional<TokenizeInput> corpus_listings;
  if (inputs.back().name == "Corpus") {
    corpus_listings = ListingsOf(inputs.back());
    benchmark::RegisterBenchmark("Tokenize/Corpus", TokenizeListings, &*corpus_listings);
  }
  // The side-by-side benchmarks keep their ratios here; the list does not move once made.
  std::vector<SideBySideRatios> side_by_side(inputs.size());
  std::vector<std::unique_ptr<Expander>> expanders;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const BenchInput& input = inputs[i];
    for (const BenchProgram& program : input.programs) {
      RequireConverted(program);
    }
    benchmark::RegisterBenchmark(("Convert/" + input.name).c_str(), ConvertInput, &input);
    if (!IsMapped(input)) {
      benchmark::RegisterBenchmark(("Expander/" + input.name).c_str(), ExpandInput, &input);
    }
    // A mapped input is held against the expander of the same bytes unmapped.
    Expander& expander = *expanders.emplace_back(std::make_unique<Expander>(input));
    side_by_side[i].label = "Convert/" + input.name;
    benchmark::RegisterBenchmark(
        ("SideBySide/" + input.name).c_str(),
        [&input, &expander](benchmark::State& state, SideBySideRatios* result) {
          SideBySide(
              state, [&input] { ConvertPass(input); }, [&expander] { expander.Pass(); }, result);
        },
        &side_by_side[i])
        ->Repetitions(1)
        ->MinTime(2.0);
  }
  // The floors of the keyword-dense program and of the corpus, each beside its expander.
  std::vector<std::unique_ptr<Floor>> floors;
  std::vector<SideBySideRatios> floor_ratios(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name != "KeywordDense" && inputs[i].name != "Corpus") {
      continue;
    }
    Floor& floor = *floors.emplace_back(std::make_unique<Floor>(inputs[i]));
    floor_ratios[i].label = "Floor/" + inputs[i].name;
    benchmark::RegisterBenchmark(
        floor_ratios[i].label.c_str(),
        [&floor, &expander = *expanders[i]](benchmark::State& state, SideBySideRatios* result) {
          SideBySide(
              state, [&floor] { floor.Pass(); }, [&expander] { expander.Pass(); }, result);
        },
        &floor_ratios[i])
        ->Repetitions(1)
        ->MinTime(2.0);
  }

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\nThe library's throughput as a ratio of the bare table expander's, passes side by side:\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    PrintRatios(side_by_side[i]);
    const std::string library = "Convert/" + inputs[i].name;
    if (reporter.MedianTime(library) > 0) {
      std::printf("%34s %.1f MB/s\n", "",
                  static_cast<double>(inputs[i].bytes) / reporter.MedianTime(library) * 1e3);
    }
  }
  std::printf("The text run's loop alone, nothing ending it, as a ratio of the expander's:\n");
  for (const SideBySideRatios& ratios : floor_ratios) {
    PrintRatios(ratios);
  }
  std::printf(
      "\nThe same ratios from the repetitions (ratio of the medians; smallest, median and largest "
      "ratio of repetitions paired in order):\n");
  for (const BenchInput& input : inputs) {
    const std::string library = "Convert/" + input.name;
    reporter.PrintRatio(library, library, "Expander/" + input.name.substr(0, input.name.find('/')),
                        true);
  }
  if (corpus_listings) {
    std::printf(
        "%34s Tokenize/Corpus: %.1f MB/s of listing\n", "",
        static_cast<double>(corpus_listings->bytes) / reporter.MedianTime("Tokenize/Corpus") * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
