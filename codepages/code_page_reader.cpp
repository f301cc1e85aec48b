#include "codepages/code_page_reader.h"

#include <algorithm>

namespace toktxt::codepages {

CodePageReader::CodePageReader(const CharacterMap& map) {
  single_.fill(-1);
  // From the highest byte down: the last one-byte text kept is the lowest byte's, and the sort
  // keeps longer texts of many bytes in that order, the highest first.
  for (unsigned byte = 256; byte-- > 0;) {
    const std::string& text = map[byte];
    if (text.size() == 1) {
      single_[static_cast<std::uint8_t>(text[0])] = static_cast<int>(byte);
    } else if (!text.empty()) {
      longer_.emplace_back(text, static_cast<std::uint8_t>(byte));
    }
    longest_ = std::max(longest_, text.size());
  }
  std::stable_sort(longer_.begin(), longer_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool CodePageReader::Read(std::string_view text, std::string& out) const {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = std::min(longest_, text.size() - i);
    for (; length > 1; --length) {
      const std::string_view character = text.substr(i, length);
      const auto found = std::lower_bound(
          longer_.begin(), longer_.end(), character,
          [](const auto& entry, std::string_view key) { return entry.first < key; });
      if (found != longer_.end() && found->first == character) {
        out += static_cast<char>(found->second);
        break;
      }
    }
    if (length <= 1) {
      const int byte = single_[static_cast<std::uint8_t>(text[i])];
      if (byte < 0) {
        return false;
      }
      out += static_cast<char>(byte);
      length = 1;
    }
    i += length;
  }
  return true;
}

}  // namespace toktxt::codepages
