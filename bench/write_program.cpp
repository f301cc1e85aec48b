// Writes an assembled tokenized program to a file, for timing whole runs of the tool.
//
//   write_program PATH [keywords|constants] [BYTES]
//
// The default is the keyword-dense program of about 30,000 bytes (see assembled_programs.h).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "bench/assembled_programs.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: write_program PATH [keywords|constants] [BYTES]\n");
    return 2;
  }
  const std::string_view kind = argc > 2 ? argv[2] : "keywords";
  const long size = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 30000;
  if ((kind != "keywords" && kind != "constants") || size < 3 || size > 65535) {
    std::fprintf(stderr, "write_program: the kind is keywords or constants, the size 3..65535\n");
    return 2;
  }
  const toktxt::tests::Bytes program =
      kind == "keywords" ? toktxt::bench::KeywordDenseProgram(static_cast<std::size_t>(size))
                         : toktxt::bench::ConstantDenseProgram(static_cast<std::size_t>(size));
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(program.data()),
             static_cast<std::streamsize>(program.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "write_program: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
