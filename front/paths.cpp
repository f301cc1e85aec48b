#include "front/paths.h"

#include <algorithm>
#include <array>

namespace toktxt {
namespace {

bool IsSeparator(char c, const PathRules& rules) {
  return rules.separators.find(c) != std::string_view::npos;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether `path` begins with a drive, "D:".
bool BeginsWithDrive(std::string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

// The root "\\server\share\" whose server's name begins at `from`: up to the separator after
// the share's name, or the whole path.
std::size_t ServerShareEnd(std::string_view path, std::size_t from, const PathRules& rules) {
  std::size_t at = from;
  for (int part = 0; part < 2; ++part) {
    while (at < path.size() && !IsSeparator(path[at], rules)) {
      ++at;
    }
    if (at == path.size()) {
      return at;
    }
    ++at;
  }
  return at;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

// Whether the component `name` is a device's name: up to its first dot or colon, without the
// blanks before it (and without trailing dots and blanks of the whole).
bool IsDeviceComponent(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    name.remove_suffix(1);
  }
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') {
    name.remove_suffix(1);
  }
  const std::string upper = AsciiUpper(name);
  constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                        "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kDevices.begin(), kDevices.end(), upper) != kDevices.end()) {
    return true;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  // A digit, or the superscript 1, 2 or 3 in UTF-8.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

const PathRules& SystemPaths() {
#ifdef _WIN32
  return kWindowsPaths;
#else
  return kPosixPaths;
#endif
}

std::size_t RootLength(std::string_view path, const PathRules& rules) {
  const auto separator_at = [&](std::size_t at) {
    return at < path.size() && IsSeparator(path[at], rules);
  };
  if (!rules.windows) {
    std::size_t at = 0;
    while (separator_at(at)) {
      ++at;
    }
    return at;
  }
  if (BeginsWithDrive(path)) {
    return separator_at(2) ? 3 : 2;
  }
  if (!separator_at(0)) {
    return 0;
  }
  if (!separator_at(1)) {
    return 1;  // the root of the drive at hand
  }
  if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separator_at(3)) {
    const std::string_view rest = path.substr(4);
    if (BeginsWithDrive(rest)) {
      return separator_at(6) ? 7 : 6;
    }
    if (path[2] == '?' && rest.size() >= 4 && AsciiUpper(rest.substr(0, 3)) == "UNC" &&
        separator_at(7)) {
      return ServerShareEnd(path, 8, rules);
    }
    // A device or a volume: its name, and the separator after it.
    std::size_t at = 4;
    while (at < path.size() && !separator_at(at)) {
      ++at;
    }
    return at < path.size() ? at + 1 : at;
  }
  return ServerShareEnd(path, 2, rules);
}

std::string_view LastComponent(std::string_view path, const PathRules& rules) {
  const std::size_t root = RootLength(path, rules);
  const std::size_t last = path.find_last_of(rules.separators);
  const std::size_t start = last == std::string_view::npos ? root : std::max(root, last + 1);
  return path.substr(start);
}

std::string FolderPart(std::string_view path, const PathRules& rules) {
  const std::size_t root = RootLength(path, rules);
  const std::size_t last = path.find_last_of(rules.separators);
  if (last == std::string_view::npos || last < root) {
    return root > 0 ? std::string(path.substr(0, root)) : std::string(".");
  }
  return std::string(path.substr(0, last));
}

std::string FolderPrefix(std::string_view folder, const PathRules& rules) {
  std::string prefix(folder);
  if (folder.empty() || IsSeparator(folder.back(), rules) ||
      (rules.windows && folder.size() == 2 && BeginsWithDrive(folder))) {
    return prefix;
  }
  prefix += rules.joiner;
  return prefix;
}

std::string JoinPath(std::string_view folder, std::string_view name, const PathRules& rules) {
  std::string path = FolderPrefix(folder, rules);
  path += name;
  return path;
}

bool IsReservedDeviceName(std::string_view path, const PathRules& rules) {
  if (!rules.windows) {
    return false;
  }
  const std::size_t root = RootLength(path, rules);
  // "\\.\NAME" names a device, unless NAME is a drive; so does "\\?\NAME" for a device's name.
  if (path.size() >= 4 && IsSeparator(path[0], rules) && IsSeparator(path[1], rules) &&
      (path[2] == '.' || path[2] == '?') && IsSeparator(path[3], rules)) {
    const std::string_view named = path.substr(4, root - 4);
    if (path[2] == '.' ? !BeginsWithDrive(named) : IsDeviceComponent(named)) {
      return true;
    }
  }
  for (std::size_t start = root; start <= path.size();) {
    std::size_t end = path.find_first_of(rules.separators, start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (IsDeviceComponent(path.substr(start, end - start))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace toktxt
