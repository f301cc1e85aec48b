// The walk over a folder named with -r: its program files, one at a time, in byte order of
// their paths, depth first.
#ifndef TOKTXT_APP_TREE_WALK_H_
#define TOKTXT_APP_TREE_WALK_H_

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/platform.h"

namespace toktxt {

// The folders a run has walked, by identity: a folder reached twice (a bind mount, a loop) is
// walked once.
using WalkedFolders = std::set<FileId>;

// What the walk found next.
struct FoundEntry {
  std::string path;        // the folder's name as given, then the path below it
  std::string relative;    // the path below the folder
  int error = 0;           // 0: a file; else a folder below that could not be read, and why
  std::size_t depth = 0;   // of the file's folder: 1 for the named folder, 2 for one below it
  std::size_t folder = 0;  // the file's folder, numbered in the order the walk entered them
};

// The regular files below a folder whose names end in ".BAS" (or another extension) in any case.
// Symbolic links below the folder are not followed (the folder itself may be one). The walk holds
// one open folder and the sorted entries of each folder from the named one down to the one at hand,
// never the names of the whole tree: memory stays flat however many files there are.
//
// Byte order of paths: within a folder, a subfolder sorts as its name followed by "/", so that
// "A.BAS" comes before everything in "A/", and that before "A0.BAS".
class TreeWalk {
 public:
  // `walked` outlives the walk; a folder in it already is not walked again. `extension` is
  // upper case: ".BAS" for programs, ".ASC" for the text listings that /T tokenizes.
  TreeWalk(const std::string& folder, WalkedFolders& walked, std::string_view extension = ".BAS");
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next file, or a folder that failed; false when the walk is over.
  bool Next(FoundEntry& found);

 private:
  struct Entry {
    std::string key;  // the name, with "/" behind it for a folder
    bool folder;
  };
  struct Level {
    std::unique_ptr<OpenFolder> folder;
    std::string relative;  // the path of this folder below the named one, "" or ending in the
                           // system's joiner ("/"; "\" on Windows)
    std::vector<Entry> entries;
    std::size_t next = 0;
    std::size_t number;  // in the order the walk entered the folders, from 1
  };

  // Reads the open folder (taken over) and pushes its level, unless it was walked before.
  // Returns the error number of a failure, or 0.
  int Enter(std::unique_ptr<OpenFolder> folder, std::string relative);

  std::string folder_;  // the folder's name as given
  std::string prefix_;  // the same, ready for a name below it (FolderPrefix)
  std::string extension_;
  WalkedFolders& walked_;
  std::vector<Level> levels_;
  int first_error_ = 0;  // the named folder could not be read
  bool started_ = false;
  std::size_t folders_entered_ = 0;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_TREE_WALK_H_
