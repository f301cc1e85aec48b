#include "app/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/files.h"

namespace toktxt {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

TreeWalk::TreeWalk(const std::string& folder, WalkedFolders& walked, std::string_view extension)
    : folder_(folder),
      prefix_(folder.ends_with('/') ? folder : folder + '/'),
      extension_(extension),
      walked_(walked) {
  // The named folder is followed if it is a link.
  const int fd = open(folder.c_str(), kFolderFlags);
  first_error_ = fd < 0 ? errno : Enter(fd, "");
}

TreeWalk::~TreeWalk() {
  for (Level& level : levels_) {
    closedir(level.folder);
  }
}

int TreeWalk::Enter(int fd, std::string relative) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!walked_.insert({status.st_dev, status.st_ino}).second) {
    close(fd);
    return 0;  // reached before: walked once
  }
  DIR* const folder = fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  // Only the folders and the names that may be programs are kept, then sorted.
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {  // a file system that does not tell the type in the folder
      struct stat entry_status;
      if (fstatat(dirfd(folder), entry->d_name, &entry_status, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // gone meanwhile
      }
      type = S_ISDIR(entry_status.st_mode)   ? DT_DIR
             : S_ISREG(entry_status.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      entries.push_back({std::string(name) + '/', true});
    } else if (type == DT_REG && EndsInAnyCase(name, extension_)) {
      entries.push_back({std::string(name), false});
    }
  }
  const int error = errno;
  if (error != 0) {
    closedir(folder);
    return error;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  levels_.push_back({folder, std::move(relative), std::move(entries), 0, ++folders_entered_});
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
      closedir(level.folder);
      levels_.pop_back();
      continue;
    }
    Entry& entry = level.entries[level.next++];
    std::string relative = level.relative + entry.key;
    std::string().swap(entry.key);  // taken: its memory goes back
    if (!entry.folder) {
      found = {prefix_ + relative, std::move(relative), 0, levels_.size(), level.number};
      return true;
    }
    // A folder: opened without following a link put in its place meanwhile.
    const std::string name =
        relative.substr(level.relative.size(), relative.size() - level.relative.size() - 1);
    const int fd = openat(dirfd(level.folder), name.c_str(), kFolderFlags | O_NOFOLLOW);
    const int error = fd < 0 ? errno : Enter(fd, relative);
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
