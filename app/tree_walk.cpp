#include "app/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/files.h"
#include "front/command_line.h"
#include "front/paths.h"

namespace toktxt {
namespace {

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The order of output stems in any case of ASCII letters, and their equality.
bool StemBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return AsciiUpper(x) < AsciiUpper(y); });
}
bool SameStem(std::string_view a, std::string_view b) {
  return !StemBefore(a, b) && !StemBefore(b, a);
}

// The longest key a folder's entry may have: a name of 255 characters of up to three UTF-8
// bytes each, and its "/".
constexpr std::size_t kLongestKey = 3 * 255 + 1;

}  // namespace

bool WalkedFolders::Reach(const FileId& folder) {
  const auto named = named_.find(folder);
  if (named == named_.end()) {
    return true;
  }
  return !std::exchange(named->second, true);
}

TreeWalk::TreeWalk(const std::string& folder, WalkedFolders& walked, std::string_view extension,
                   std::function<void()> before_folder)
    : folder_(folder),
      prefix_(FolderPrefix(folder, SystemPaths())),
      extension_(extension),
      walked_(walked),
      before_folder_(std::move(before_folder)) {
  if (before_folder_) {
    before_folder_();
  }
  // The named folder is followed if it is a link.
  int error = 0;
  std::unique_ptr<OpenFolder> opened = OpenFolder::Open(folder, error);
  first_error_ = opened == nullptr ? error : Enter(std::move(opened), "");
}

int TreeWalk::Enter(std::unique_ptr<OpenFolder> folder, std::string relative) {
  const FileId id = folder->id();
  for (const Level& level : levels_) {
    if (level.folder->id() == id) {
      return 0;  // below itself: a loop
    }
  }
  if (!walked_.Reach(id)) {
    return 0;  // a folder named, walked before
  }
  // Only the folders and the names that may be programs are kept, their keys packed in one
  // string, then sorted.
  Level level{std::move(folder), std::move(relative), {}, {}, 0, ++folders_entered_};
  bool too_large = false;  // more names than 4 GB, which no folder holds
  int error = level.folder->ReadEntries([&](std::string_view name, bool is_folder) {
    if (!is_folder && !EndsInAnyCase(name, extension_)) {
      return;
    }
    if (name.size() >= kLongestKey || level.keys.size() > UINT32_MAX - kLongestKey) {
      too_large = true;
      return;
    }
    level.entries.push_back({static_cast<std::uint32_t>(level.keys.size()),
                             static_cast<std::uint16_t>(name.size() + (is_folder ? 1 : 0)),
                             is_folder, false});
    level.keys += name;
    if (is_folder) {
      level.keys += '/';
    }
  });
  if (error == 0 && too_large) {
    error = EOVERFLOW;
  }
  if (error != 0) {
    return error;
  }
  level.keys.shrink_to_fit();
  level.entries.shrink_to_fit();
  // The files whose outputs may get one name: those of equal stems, side by side in stem order.
  {
    std::vector<std::uint32_t> files;
    for (std::uint32_t i = 0; i < level.entries.size(); ++i) {
      if (!level.entries[i].folder) {
        files.push_back(i);
      }
    }
    const auto stem = [&](std::uint32_t i) { return OutputStem(level.Key(level.entries[i])); };
    std::sort(files.begin(), files.end(),
              [&](std::uint32_t a, std::uint32_t b) { return StemBefore(stem(a), stem(b)); });
    for (std::size_t i = 1; i < files.size(); ++i) {
      if (SameStem(stem(files[i - 1]), stem(files[i]))) {
        level.entries[files[i - 1]].shares_stem = level.entries[files[i]].shares_stem = true;
      }
    }
  }
  std::sort(level.entries.begin(), level.entries.end(),
            [&](const Entry& a, const Entry& b) { return level.Key(a) < level.Key(b); });
  levels_.push_back(std::move(level));
  return 0;
}

bool TreeWalk::Next(FoundEntry& found) {
  if (!started_) {
    started_ = true;
    if (first_error_ != 0) {
      found = {folder_, "", first_error_, 0, 0};
      return true;
    }
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.entries.size()) {
      levels_.pop_back();
      continue;
    }
    const Entry& entry = level.entries[level.next++];
    std::string relative = level.relative + std::string(level.Key(entry));
    if (entry.folder) {
      relative.back() = SystemPaths().joiner;  // sorted as "/", joined as the system joins
    }
    if (!entry.folder) {
      found = {prefix_ + relative, std::move(relative), 0,
               levels_.size(),     level.number,        entry.shares_stem};
      return true;
    }
    // A folder: opened without following a link put in its place meanwhile.
    const std::string name =
        relative.substr(level.relative.size(), relative.size() - level.relative.size() - 1);
    if (before_folder_) {
      before_folder_();
    }
    int error = 0;
    std::unique_ptr<OpenFolder> below = level.folder->OpenBelow(name, error);
    if (below != nullptr) {
      error = Enter(std::move(below), relative);
    }
    if (error == ELOOP || error == ENOTDIR || error == ENOENT) {
      continue;  // no longer a folder: passed over as a link or a file would be
    }
    if (error != 0) {
      relative.pop_back();
      found = {prefix_ + relative, std::move(relative), error, levels_.size(), 0};
      return true;
    }
  }
  return false;
}

}  // namespace toktxt
