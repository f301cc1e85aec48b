#include "app/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "app/files.h"
#include "front/paths.h"

namespace toktxt {
TreeWalk::TreeWalk(const std::string& folder, WalkedFolders& walked, std::string_view extension)
    : folder_(folder),
      prefix_(FolderPrefix(folder, SystemPaths())),
      extension_(extension),
      walked_(walked) {
  // The named folder is followed if it is a link.
  int error = 0;
  std::unique_ptr<OpenFolder> opened = OpenFolder::Open(folder, error);
  first_error_ = opened == nullptr ? error : Enter(std::move(opened), "");
}

int TreeWalk::Enter(std::unique_ptr<OpenFolder> folder, std::string relative) {
  if (!walked_.insert(folder->id()).second) {
    return 0;  // reached before: walked once
  }
  // Only the folders and the names that may be programs are kept, then sorted.
  std::vector<FolderEntry> found;
  if (const int error = folder->ReadEntries(found); error != 0) {
    return error;
  }
  std::vector<Entry> entries;
  for (FolderEntry& entry : found) {
    if (entry.folder) {
      entries.push_back({std::move(entry.name) + '/', true});
    } else if (EndsInAnyCase(entry.name, extension_)) {
      entries.push_back({std::move(entry.name), false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  levels_.push_back(
      {std::move(folder), std::move(relative), std::move(entries), 0, ++folders_entered_});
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
    Entry& entry = level.entries[level.next++];
    std::string relative = level.relative + entry.key;
    std::string().swap(entry.key);  // taken: its memory goes back
    if (entry.folder) {
      relative.back() = SystemPaths().joiner;  // sorted as "/", joined as the system joins
    }
    if (!entry.folder) {
      found = {prefix_ + relative, std::move(relative), 0, levels_.size(), level.number};
      return true;
    }
    // A folder: opened without following a link put in its place meanwhile.
    const std::string name =
        relative.substr(level.relative.size(), relative.size() - level.relative.size() - 1);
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
