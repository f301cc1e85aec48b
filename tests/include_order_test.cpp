// The order of the house: which folder may include which. Each folder includes only the folders
// beneath it (a public header counts as the folder that implements it), decode/ and tokenize/
// include nothing of each other, and no files include each other in a circle. The sources are
// read from the tree the tests were built from.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The folders of the library, the tool's words, the tool and the page, from the bottom up: a
// folder may include those of a lower level only (and its own files).
struct Level {
  const char* folder;
  int level;
};
constexpr Level kLevels[] = {
    {"numtext", 0},  {"codepages", 0}, {"format", 1}, {"decode", 2},
    {"tokenize", 2}, {"front", 3},     {"app", 4},    {"web", 4},
};

// The folder that implements each public header, whose level the header has.
struct PublicHeader {
  const char* header;
  const char* folder;
};
constexpr PublicHeader kPublicHeaders[] = {
    {"include/toktxt/character_map.h", "codepages"}, {"include/toktxt/convert.h", "decode"},
    {"include/toktxt/annotate.h", "decode"},         {"include/toktxt/file_kind.h", "decode"},
    {"include/toktxt/tokenize.h", "tokenize"},
};

fs::path SourceRoot() {
  return TOKTXT_SOURCE_PATH;
}

// The folder a source file counts as: its own, or for a public header the one implementing it.
std::optional<std::string> FolderOf(const std::string& file) {
  for (const PublicHeader& header : kPublicHeaders) {
    if (file == header.header) {
      return header.folder;
    }
  }
  const std::string first = file.substr(0, file.find('/'));
  for (const Level& level : kLevels) {
    if (first == level.folder) {
      return first;
    }
  }
  return std::nullopt;
}

int LevelOf(const std::string& folder) {
  for (const Level& level : kLevels) {
    if (folder == level.folder) {
      return level.level;
    }
  }
  return -1;
}

// The file that a line `#include "FILE"` names (blanks allowed around the #), or none. Read by
// hand: <regex> draws a false warning from GCC 12 under the sanitizers.
std::optional<std::string> IncludedFile(std::string_view line) {
  const auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
  };
  skip_blanks();
  if (!line.starts_with('#')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) {
    return std::nullopt;
  }
  line.remove_prefix(7);
  skip_blanks();
  if (!line.starts_with('"')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  const std::size_t end = line.find('"');
  if (end == std::string_view::npos || end == 0) {
    return std::nullopt;
  }
  return std::string(line.substr(0, end));
}

// Every source file of the folders above and of include/, with the project's files it includes
// (as paths from the root: "toktxt/x.h" is include/toktxt/x.h).
std::map<std::string, std::vector<std::string>> IncludeGraph() {
  std::map<std::string, std::vector<std::string>> graph;
  std::vector<std::string> folders = {"include"};
  for (const Level& level : kLevels) {
    folders.push_back(level.folder);
  }
  for (const std::string& folder : folders) {
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(SourceRoot() / folder)) {
      const fs::path& path = entry.path();
      if (path.string().find("node_modules") != std::string::npos ||
          (path.extension() != ".h" && path.extension() != ".cpp")) {
        continue;
      }
      const std::string file = path.lexically_relative(SourceRoot()).generic_string();
      std::vector<std::string>& includes = graph[file];
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line)) {
        if (const std::optional<std::string> included = IncludedFile(line)) {
          std::string target = *included;
          if (target.starts_with("toktxt/")) {
            target = "include/" + target;
          }
          if (fs::exists(SourceRoot() / target)) {
            includes.push_back(target);
          }
        }
      }
    }
  }
  return graph;
}

TEST(IncludeOrder, TheTreeIsRead) {
  const auto graph = IncludeGraph();
  // A tree that could not be read would pass every other test here.
  EXPECT_TRUE(graph.contains("include/toktxt/convert.h"));
  EXPECT_TRUE(graph.contains("decode/convert.cpp"));
  EXPECT_TRUE(graph.contains("codepages/character_map.cpp"));
  EXPECT_GT(graph.size(), 60u);
}

TEST(IncludeOrder, NoFolderIncludesOneAboveIt) {
  std::vector<std::string> upward;
  for (const auto& [file, includes] : IncludeGraph()) {
    const std::optional<std::string> from = FolderOf(file);
    for (const std::string& target : includes) {
      const std::optional<std::string> to = FolderOf(target);
      if (!from || !to || *from == *to) {
        continue;
      }
      if (LevelOf(*to) >= LevelOf(*from)) {
        upward.push_back(file + " (" + *from + ") includes " + target + " (" + *to + ")");
      }
    }
  }
  EXPECT_EQ(upward, std::vector<std::string>{});
}

TEST(IncludeOrder, PublicHeadersIncludeOnlyPublicHeaders) {
  std::vector<std::string> inner;
  for (const auto& [file, includes] : IncludeGraph()) {
    if (!file.starts_with("include/")) {
      continue;
    }
    for (const std::string& target : includes) {
      if (!target.starts_with("include/")) {
        inner.push_back(file + " includes " + target);
      }
    }
  }
  EXPECT_EQ(inner, std::vector<std::string>{});
}

TEST(IncludeOrder, NoFilesIncludeEachOtherInACircle) {
  const auto graph = IncludeGraph();
  std::map<std::string, int> state;  // 1 on the path walked, 2 done
  std::vector<std::string> path;
  std::vector<std::string> circles;
  const auto walk = [&](const auto& self, const std::string& file) -> void {
    state[file] = 1;
    path.push_back(file);
    if (const auto found = graph.find(file); found != graph.end()) {
      for (const std::string& target : found->second) {
        if (state[target] == 1) {
          std::string circle;
          for (auto at = std::find(path.begin(), path.end(), target); at != path.end(); ++at) {
            circle += *at + " -> ";
          }
          circles.push_back(circle + target);
        } else if (state[target] == 0) {
          self(self, target);
        }
      }
    }
    path.pop_back();
    state[file] = 2;
  };
  for (const auto& [file, includes] : graph) {
    if (state[file] == 0) {
      walk(walk, file);
    }
  }
  EXPECT_EQ(circles, std::vector<std::string>{});
}

}  // namespace
