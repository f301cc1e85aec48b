// Prints the listing of a tokenized GW-BASIC program, converted with the TOKTXT library.
//
//   listing PROGRAM [CODE_PAGE]
//
// With a DOS code page (437, 850, ...) the listing is in UTF-8. The listing goes to standard
// output, anything wrong to standard error, and the exit status is 0 only for a complete
// listing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "toktxt/character_map.h"
#include "toktxt/convert.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: listing PROGRAM [CODE_PAGE]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "listing: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> program(std::istreambuf_iterator<char>(file), {});

  toktxt::Options options;
  options.decipher = true;  // protected programs too
  std::optional<toktxt::CharacterMap> map;
  if (argc == 3) {
    map = toktxt::DosCharacterMap(std::atoi(argv[2]));
    if (!map) {
      std::fprintf(stderr, "listing: unknown code page %s\n", argv[2]);
      return 1;
    }
    options.character_map = &*map;
  }

  const toktxt::Conversion conversion = toktxt::Convert(program, options);
  switch (conversion.outcome) {
    case toktxt::Outcome::kConverted:
      break;
    case toktxt::Outcome::kEndOfInput:  // the listing holds the lines before the cut
      std::fprintf(stderr, "listing: the program ends before its end mark\n");
      break;
    case toktxt::Outcome::kRefusedToken:
      std::fprintf(stderr, "listing: a token that cannot stand in a program, ending at byte %zu\n",
                   conversion.position - 1);
      return 1;
    case toktxt::Outcome::kEmpty:
    case toktxt::Outcome::kProtected:  // not met here: decipher is on
    case toktxt::Outcome::kNotTokenized:
      std::fprintf(stderr, "listing: %s is not a tokenized GW-BASIC program\n", argv[1]);
      return 1;
  }
  if (conversion.corrupt_seen || conversion.damaged) {
    std::fprintf(stderr, "listing: signs of CR LF damage (try Options::fix_mode)\n");
  }
  std::fwrite(conversion.listing.data(), 1, conversion.listing.size(), stdout);
  return conversion.outcome == toktxt::Outcome::kConverted ? 0 : 1;
}
