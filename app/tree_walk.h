// The walk over a folder named with -r: its program files, one at a time, in byte order of
// their paths, depth first.
#ifndef TOKTXT_APP_TREE_WALK_H_
#define TOKTXT_APP_TREE_WALK_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/platform.h"

namespace toktxt {

// The folders named to a run's walks, by identity: each is walked once, where a walk first reaches
// it (as a folder named, or below another one named), however often it is named. Only the folders
// named are kept, never the tree's.
class WalkedFolders {
 public:
  // A folder named to the run, before any walk starts.
  void Name(const FileId& folder) { named_.try_emplace(folder, false); }
  // Whether a walk that reaches `folder` walks it: false for a folder named that was walked.
  bool Reach(const FileId& folder);

 private:
  std::map<FileId, bool> named_;  // whether walked
};

// What the walk found next.
struct FoundEntry {
  std::string path;        // the folder's name as given, then the path below it
  std::string relative;    // the path below the folder
  int error = 0;           // 0: a file; else a folder below that could not be read, and why
  std::size_t depth = 0;   // of the file's folder: 1 for the named folder, 2 for one below it
  std::size_t folder = 0;  // the file's folder, numbered in the order the walk entered them
  // Another file that the walk takes in the same folder has a name with the same output stem
  // (front/command_line.h), in any case of ASCII letters: their outputs may get one name.
  bool shares_stem = false;
};

// The regular files below a folder whose names end in ".BAS" (or another extension) in any case.
// Symbolic links below the folder are not followed (the folder itself may be one), and a folder met
// again below itself (a loop through a bind mount) is passed over. The walk holds open the folders
// from the named one down to the one at hand, and the names of the folders and files it takes in
// each of them, sorted, packed in one string a folder; never the names of the whole tree: memory
// grows with the depth of the tree and the size of its folders, not with the number of files.
//
// Byte order of paths: within a folder, a subfolder sorts as its name followed by "/", so that
// "A.BAS" comes before everything in "A/", and that before "A0.BAS".
class TreeWalk {
 public:
  // `walked` outlives the walk; a folder named that a walk took already is not walked again.
  // `extension` is upper case: ".BAS" for programs, ".ASC" for the text listings that /T
  // tokenizes. `before_folder`, when given, is called before each folder is opened and read, the
  // named one first: a batch run finishes there the inputs found so far, whose outputs (the
  // listings, the folders made, the files made behind links) may be in the folder, as they are
  // in a run of one input at a time.
  TreeWalk(const std::string& folder, WalkedFolders& walked, std::string_view extension = ".BAS",
           std::function<void()> before_folder = {});
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next file, or a folder that failed; false when the walk is over.
  bool Next(FoundEntry& found);

 private:
  struct Entry {
    std::uint32_t offset;  // of its key in Level::keys
    std::uint16_t size;    // of its key
    bool folder;
    bool shares_stem;
  };
  struct Level {
    std::unique_ptr<OpenFolder> folder;
    std::string relative;        // the path of this folder below the named one, "" or ending in the
                                 // system's joiner ("/"; "\" on Windows)
    std::string keys;            // the entries' keys: each name, with "/" behind it for a folder
    std::vector<Entry> entries;  // in the order of their keys
    std::size_t next = 0;
    std::size_t number;  // in the order the walk entered the folders, from 1

    std::string_view Key(const Entry& entry) const {
      return {keys.data() + entry.offset, entry.size};
    }
  };

  // Reads the open folder (taken over) and pushes its level, unless it is to be passed over.
  // Returns the error number of a failure, or 0.
  int Enter(std::unique_ptr<OpenFolder> folder, std::string relative);

  std::string folder_;  // the folder's name as given
  std::string prefix_;  // the same, ready for a name below it (FolderPrefix)
  std::string extension_;
  WalkedFolders& walked_;
  std::function<void()> before_folder_;
  std::vector<Level> levels_;
  int first_error_ = 0;  // the named folder could not be read
  bool started_ = false;
  std::size_t folders_entered_ = 0;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_TREE_WALK_H_
