// Runs inputs once each through the fuzz target's checks, without libFuzzer: the seeds and the
// regression inputs as an ordinary test.
//
//   fuzz_replay PATH...
//
// A PATH is an input file or a folder of them (every regular file in it, in name order). Each
// input's name is printed before it runs, so that the last name shown is that of an input that
// broke an invariant (the check traps). Exits with 1 when a PATH gives no input or an input
// cannot be read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path) {
  if (!std::filesystem::is_directory(path)) {
    return std::filesystem::is_regular_file(path) ? std::vector{path}
                                                  : std::vector<std::filesystem::path>{};
  }
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (entry.is_regular_file()) {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_replay PATH...\n");
    return 1;
  }
  for (int arg = 1; arg < argc; ++arg) {
    const std::vector<std::filesystem::path> inputs = InputsOf(argv[arg]);
    if (inputs.empty()) {
      std::fprintf(stderr, "fuzz_replay: no input in %s\n", argv[arg]);
      return 1;
    }
    for (const std::filesystem::path& input : inputs) {
      std::printf("%s\n", input.filename().string().c_str());
      std::fflush(stdout);
      const std::optional<std::vector<std::uint8_t>> bytes = ReadAll(input);
      if (!bytes) {
        std::fprintf(stderr, "fuzz_replay: cannot read %s\n", input.string().c_str());
        return 1;
      }
      LLVMFuzzerTestOneInput(bytes->data(), bytes->size());
    }
    std::printf("%zu inputs of %s hold every invariant\n", inputs.size(), argv[arg]);
  }
  return 0;
}
