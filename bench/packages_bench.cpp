// The C++ side of bench/packages_run.py: the programs of a folder converted by the library
// (toktxt::Convert, as a C++ program calls it) and through the C interface that the Python module
// and the npm package call (toktxt_convert: the kind test, the conversion, the missing line
// references and the tool's words), timed the way the other sides time themselves.
//
//   packages_bench FOLDER PASSES OPTIONS
//
// OPTIONS is "/p" (the listing's bytes) or "/p/u" (UTF-8 through code page 437). Prints one JSON
// line for each: {"name", "pass_ns": [a pass over every program, PASSES of them],
// "program_ns": [for each program in name order, the median of PASSES conversions]}.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bindings/toktxt_c.h"
#include "toktxt/character_map.h"
#include "toktxt/convert.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> Programs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    if (entry.is_regular_file() && extension == ".BAS") {
      names.push_back(entry.path());
    }
  }
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  std::vector<Bytes> programs;
  for (const auto& name : names) {
    std::ifstream file(name, std::ios::binary);
    programs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return programs;
}

std::int64_t Nanoseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

std::int64_t Median(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times `convert` over the programs as packages_run.py's other sides do: a warm-up pass, PASSES
// passes over all of them, then PASSES conversions of each program in turn.
void Measure(const char* name, const std::vector<Bytes>& programs, int passes,
             const std::function<std::size_t(const Bytes&)>& convert) {
  std::size_t made = 0;
  for (const Bytes& program : programs) {
    made += convert(program);
  }
  std::vector<std::int64_t> pass_ns;
  for (int pass = 0; pass < passes; ++pass) {
    pass_ns.push_back(Nanoseconds([&] {
      for (const Bytes& program : programs) {
        made += convert(program);
      }
    }));
  }
  std::vector<std::int64_t> program_ns;
  for (const Bytes& program : programs) {
    std::vector<std::int64_t> times;
    for (int pass = 0; pass < passes; ++pass) {
      times.push_back(Nanoseconds([&] { made += convert(program); }));
    }
    program_ns.push_back(Median(times));
  }
  std::printf("{\"name\": \"%s\", \"bytes_made\": %zu, \"pass_ns\": [", name, made);
  for (std::size_t i = 0; i < pass_ns.size(); ++i) {
    std::printf("%s%lld", i == 0 ? "" : ", ", static_cast<long long>(pass_ns[i]));
  }
  std::printf("], \"program_ns\": [");
  for (std::size_t i = 0; i < program_ns.size(); ++i) {
    std::printf("%s%lld", i == 0 ? "" : ", ", static_cast<long long>(program_ns[i]));
  }
  std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: packages_bench FOLDER PASSES /p|/p/u\n");
    return 2;
  }
  const std::vector<Bytes> programs = Programs(argv[1]);
  const int passes = std::stoi(argv[2]);
  const bool utf8 = std::string(argv[3]) == "/p/u";
  const std::optional<toktxt::PreparedMap> prepared =
      utf8 ? std::optional<toktxt::PreparedMap>(*toktxt::DosCharacterMap(437)) : std::nullopt;
  toktxt::Options options;
  options.decipher = true;
  options.prepared_map = prepared ? &*prepared : nullptr;
  Measure("C++ library (toktxt::Convert)", programs, passes,
          [&](const Bytes& program) { return toktxt::Convert(program, options).listing.size(); });
  toktxt_map* map = utf8 ? toktxt_map_new(437) : nullptr;
  Measure("C interface (toktxt_convert)", programs, passes, [&](const Bytes& program) {
    toktxt_result* result = toktxt_convert(program.data(), program.size(), TOKTXT_PROTECTED, map);
    const std::size_t size = result->size;
    toktxt_release(result);
    return size;
  });
  toktxt_map_free(map);
  return 0;
}
