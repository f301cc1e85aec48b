// Conversion throughput of toktxt::Convert, in program bytes per second.
//
//   Convert/KeywordDense          48 KB of one- and two-byte keyword tokens, few plain characters
//   Convert/KeywordDense/DosMap   the same, listing in UTF-8 (code page 437)
//   Convert/ConstantDense         48 KB of single- and double-precision constants
//   Convert/Corpus/<name>         each program of the corpus folder (TOKTXT_CORPUS_DIR in the
//                                 environment, or the configured one), when it exists
//
// Each iteration is one whole conversion, the listing's allocation included, as the tool does it.
// Every program is converted once before timing and must reach its end mark.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/assembled_programs.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace toktxt {
namespace {

constexpr std::size_t kAssembledSize = 48 * 1024;

struct BenchProgram {
  std::string name;
  std::vector<std::uint8_t> bytes;
  Options options;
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

void ConvertProgram(benchmark::State& state, const BenchProgram* program) {
  std::size_t listing_size = 0;
  for (auto _ : state) {
    Conversion conversion = Convert(program->bytes, program->options);
    benchmark::DoNotOptimize(conversion.listing.data());
    listing_size = conversion.listing.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(program->bytes.size()));
  state.SetLabel(std::to_string(program->bytes.size()) + " bytes, listing " +
                 std::to_string(listing_size));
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
    std::string name = entry.path().filename().string();
    std::replace(name.begin(), name.end(), ' ', '_');  // one word, for --benchmark_filter
    programs.push_back({"Convert/Corpus/" + name,
                        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}),
                        Options{.decipher = true}});
  }
  std::sort(programs.begin(), programs.end(),
            [](const BenchProgram& a, const BenchProgram& b) { return a.name < b.name; });
  return programs;
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  using namespace toktxt;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }

  const std::optional<CharacterMap> dos_map = DosCharacterMap(437);
  if (!dos_map) {
    std::fprintf(stderr, "convert_bench: iconv does not know code page 437\n");
    return 1;
  }
  const std::vector<std::uint8_t> keywords = bench::KeywordDenseProgram(kAssembledSize);
  std::vector<BenchProgram> programs = {
      {"Convert/KeywordDense", keywords, {}},
      {"Convert/KeywordDense/DosMap", keywords, {.character_map = &*dos_map}},
      {"Convert/ConstantDense", bench::ConstantDenseProgram(kAssembledSize), {}},
  };
  const std::filesystem::path corpus = CorpusFolder();
  if (std::filesystem::is_directory(corpus)) {
    std::vector<BenchProgram> real = CorpusPrograms(corpus);
    std::move(real.begin(), real.end(), std::back_inserter(programs));
  } else {
    std::printf(
        "convert_bench: no corpus folder at %s; corpus benchmarks skipped (set "
        "TOKTXT_CORPUS_DIR to a folder of .BAS files)\n",
        corpus.c_str());
  }

  // Registered once the vector holds them all: the benchmarks keep pointers to its elements.
  for (const BenchProgram& program : programs) {
    RequireConverted(program);
    benchmark::RegisterBenchmark(program.name.c_str(), ConvertProgram, &program);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
