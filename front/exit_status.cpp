#include "front/exit_status.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace toktxt {
namespace {

// One status and what it means, as --help tells it.
struct StatusMeaning {
  std::string status;  // "0", "141", "128+N" ("130" on Windows)
  std::string_view meaning;
};

// The statuses right-aligned under the "Exit status:" of the first line.
constexpr std::size_t kStatusColumnEnd = 14;
constexpr std::string_view kHeading = "Exit status:";

}  // namespace

std::vector<std::string> ExitStatusLines() {
  const StatusMeaning meanings[] = {
      {std::to_string(StatusNumber(ExitStatus::kSuccess)),
       "every program converted, or this screen or the version shown"},
      {std::to_string(StatusNumber(ExitStatus::kFailure)),
       "anything else: a program not converted, an unknown option"},
      {std::to_string(kReaderGone), "the reader of the listing on standard output went away"},
#ifdef _WIN32
      {std::to_string(kInterrupted), "ended by Ctrl-C, Ctrl-Break or the console window closed"},
#else
      {"128+N", "ended by signal N"},
#endif
  };
  std::vector<std::string> lines;
  for (const StatusMeaning& row : meanings) {
    std::string line(lines.empty() ? kHeading : std::string_view());
    line.resize(kStatusColumnEnd - row.status.size(), ' ');
    lines.push_back(line + row.status + "  " + std::string(row.meaning));
  }
  return lines;
}

}  // namespace toktxt
