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
// By default every benchmark is repeated 9 times, the repetitions of all benchmarks interleaved
// in random order, so that a change in the machine's load falls on both sides of a ratio. After
// the usual table the program prints, for each input, the library's throughput as a ratio of the
// expander's: the median, and the minimum and maximum of the ratios of repetitions paired in
// order. Every program is converted once before timing and must reach its end mark.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/assembled_programs.h"
#include "bench/ratio_reporter.h"
#include "decode/keywords.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"
#include "toktxt/tokenize.h"

namespace toktxt {
namespace {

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

void ConvertInput(benchmark::State& state, const BenchInput* input) {
  std::size_t listing_size = 0;
  for (auto _ : state) {
    listing_size = 0;
    for (const BenchProgram& program : input->programs) {
      Conversion conversion = Convert(program.bytes, program.options);
      benchmark::DoNotOptimize(conversion.listing.data());
      listing_size += conversion.listing.size();
    }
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
      text = KeywordText(static_cast<std::uint8_t>(byte));
    }
    std::memcpy(table[byte].text, text.data(), std::min<std::size_t>(text.size(), 15));
    table[byte].size = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 15));
  }
  return table;
}

void ExpandInput(benchmark::State& state, const BenchInput* input) {
  static const std::array<ExpanderEntry, 256> table = MakeExpanderTable();
  std::size_t largest = 0;
  for (const BenchProgram& program : input->programs) {
    largest = std::max(largest, program.bytes.size());
  }
  std::vector<char> output(largest * sizeof(ExpanderEntry) + sizeof(ExpanderEntry));
  for (auto _ : state) {
    for (const BenchProgram& program : input->programs) {
      char* out = output.data();
      for (const std::uint8_t byte : program.bytes) {
        std::memcpy(out, &table[byte], sizeof(ExpanderEntry));
        out += table[byte].size;
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->bytes));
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
  for (const BenchInput& input : inputs) {
    for (const BenchProgram& program : input.programs) {
      RequireConverted(program);
    }
    benchmark::RegisterBenchmark(("Convert/" + input.name).c_str(), ConvertInput, &input);
    if (!IsMapped(input)) {
      benchmark::RegisterBenchmark(("Expander/" + input.name).c_str(), ExpandInput, &input);
    }
  }
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThe library's throughput as a ratio of the bare table expander's:\n");
  for (const BenchInput& input : inputs) {
    // A mapped input is held against the expander of the same bytes unmapped.
    const std::string expander = input.name.substr(0, input.name.find('/'));
    const std::string library = "Convert/" + input.name;
    if (reporter.PrintRatio(library, library, "Expander/" + expander, true)) {
      std::printf("%34s %.1f MB/s\n", "",
                  static_cast<double>(input.bytes) / reporter.MedianTime(library) * 1e3);
    }
  }
  if (corpus_listings) {
    std::printf(
        "%34s Tokenize/Corpus: %.1f MB/s of listing\n", "",
        static_cast<double>(corpus_listings->bytes) / reporter.MedianTime("Tokenize/Corpus") * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
