// The walk of a tree (app/tree_walk.h) over folders made in a temporary folder: the files it
// takes, in order, which of them share an output stem with another file of their folder, and the
// folders named that it walks once.
#include "app/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace toktxt {
namespace {

struct Found {
  std::string relative;
  std::size_t depth;
  bool shares_stem;

  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << found.relative << " depth " << found.depth << (found.shares_stem ? " shares" : "");
}

class TreeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("toktxt-walk-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Makes the files (and their folders) below the root; a name ending in "/" is a folder.
  void Make(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      if (name.ends_with('/')) {
        std::filesystem::create_directories(root_ / name);
      } else {
        std::filesystem::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << "x";
      }
    }
  }

  std::string Path(const std::string& below = "") const { return (root_ / below).generic_string(); }

  static std::vector<Found> Walk(const std::string& folder, WalkedFolders& walked,
                                 std::string_view extension = ".BAS") {
    std::vector<Found> found;
    TreeWalk walk(folder, walked, extension);
    for (FoundEntry entry; walk.Next(entry);) {
      EXPECT_EQ(entry.error, 0) << entry.path;
      std::string relative = entry.relative;
#ifdef _WIN32
      // Joined as Windows joins: "\" between the folders, which the cases write "/".
      EXPECT_EQ(relative.find('/'), std::string::npos) << relative;
      std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
      found.push_back({relative, entry.depth, entry.shares_stem});
    }
    return found;
  }

  std::filesystem::path root_;
};

// Files whose default outputs may have one name, in any case of ASCII letters, are marked, and
// only they: the stem is the name up to its first dot but one that starts it, and a folder or a
// file that the walk does not take shares nothing.
TEST_F(TreeWalkTest, FilesOfOneOutputStemAreMarked) {
  Make({"GAME.BAS", "GAME.A/", "GAME.A/X.BAS", "GAME.A/X.V2.BAS", "game.v2.bas", "GAMES.BAS",
        "GAME-2.BAS", "Pac.bas", "PAC.X.Y.BAS", "pac.txt", ".BAS", ".BAS.BAS", ".bas.x.bas",
        "ONE.BAS", "ONE.TXT", "ONE/", "ONE/ONE.BAS", "Z.BAS/", "Z.BAS/Z.BAS"});
  WalkedFolders walked;
  const std::vector<Found> expected = {
      {".BAS", 1, true},         {".BAS.BAS", 1, true},     {".bas.x.bas", 1, true},
      {"GAME-2.BAS", 1, false},  {"GAME.A/X.BAS", 2, true}, {"GAME.A/X.V2.BAS", 2, true},
      {"GAME.BAS", 1, true},     {"GAMES.BAS", 1, false},   {"ONE.BAS", 1, false},
      {"ONE/ONE.BAS", 2, false}, {"PAC.X.Y.BAS", 1, true},  {"Pac.bas", 1, true},
      {"Z.BAS/Z.BAS", 2, false}, {"game.v2.bas", 1, true},
  };
  EXPECT_EQ(Walk(Path(), walked), expected);
}

// A folder named is walked once, where a walk first reaches it: named again, or named after a
// folder above it, it is not walked again; a folder not named may be.
TEST_F(TreeWalkTest, FoldersNamedAreWalkedOnce) {
  Make({"A.BAS", "SUB/B.BAS", "SUB/DEEP/C.BAS", "OTHER/D.BAS"});
  const auto id_of = [](const std::string& path) {
    int error = 0;
    const std::unique_ptr<OpenFolder> folder = OpenFolder::Open(path, error);
    EXPECT_NE(folder, nullptr) << path;
    return folder ? folder->id() : FileId{};
  };
  WalkedFolders walked;
  walked.Name(id_of(Path()));
  walked.Name(id_of(Path("SUB")));
  walked.Name(id_of(Path("SUB/DEEP")));
  EXPECT_EQ(Walk(Path("SUB/DEEP"), walked), (std::vector<Found>{{"C.BAS", 1, false}}));
  EXPECT_EQ(Walk(Path(), walked),
            (std::vector<Found>{
                {"A.BAS", 1, false}, {"OTHER/D.BAS", 2, false}, {"SUB/B.BAS", 2, false}}));
  EXPECT_EQ(Walk(Path("SUB"), walked), std::vector<Found>{});
  EXPECT_EQ(Walk(Path(), walked), std::vector<Found>{});
  // OTHER was not named: a walk of it takes its files again.
  EXPECT_EQ(Walk(Path("OTHER"), walked), (std::vector<Found>{{"D.BAS", 1, false}}));
}

// The texts that /T tokenizes: ".ASC" in any case.
TEST_F(TreeWalkTest, AnotherExtension) {
  Make({"A.ASC", "a.v2.asc", "B.BAS", "C.asc/", "C.asc/D.Asc"});
  WalkedFolders walked;
  EXPECT_EQ(
      Walk(Path(), walked, ".ASC"),
      (std::vector<Found>{{"A.ASC", 1, true}, {"C.asc/D.Asc", 2, false}, {"a.v2.asc", 1, true}}));
}

}  // namespace
}  // namespace toktxt
