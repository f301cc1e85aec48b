// Paths in both systems' terms, from the rules as data: the root, the last component, the folder,
// a name joined below a folder, and the names Windows keeps for devices. Windows' forms are
// checked on every system, as the rules are data.
#include "front/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace toktxt {
namespace {

// One row of the path tables: a path and what the four functions under test must make of it.
// CheckPaths runs each row against one rule set, so a path that both systems read differently gets
// a row in each table. The views point at string literals, so they stay valid for the whole run.
struct PathCase {
  std::string_view path;
  // Holds the text of the root, while RootLength gives its length; "" means a relative path.
  std::string_view root;
  std::string_view last;    // LastComponent
  // "." when the path names no folder. A separator that belongs to the root stays, any other goes:
  // "Z:\A.BAS" gives "Z:\", but "Z:\tmp\t1\A.BAS" gives "Z:\tmp\t1".
  std::string_view folder;  // FolderPart
  std::string_view joined;  // JoinPath(path, "X.ASC")
};

void CheckPaths(const PathRules& rules, std::initializer_list<PathCase> cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    // Cutting the path at the length lets a failure show the root itself and not just a number.
    EXPECT_EQ(c.path.substr(0, RootLength(c.path, rules)), c.root);
    EXPECT_EQ(LastComponent(c.path, rules), c.last);
    EXPECT_EQ(FolderPart(c.path, rules), c.folder);
    EXPECT_EQ(JoinPath(c.path, "X.ASC", rules), c.joined);
  }
}

// A bare drive takes no separator: "D:" joined with "X.ASC" is "D:X.ASC", in the drive's current
// folder, where "D:\X.ASC" would be in its root. Both slashes separate, but a join that has to add
// one adds "\", even after "games/A.BAS"; "OUT/" already ends in one and keeps it. A share's name
// belongs to the root, so "\\server\share" has no last component.
TEST(Paths, Windows) {
  CheckPaths(
      kWindowsPaths,
      {
          {"A.BAS", "", "A.BAS", ".", "A.BAS\\X.ASC"},
          {"games\\A.BAS", "", "A.BAS", "games", "games\\A.BAS\\X.ASC"},
          {"games/A.BAS", "", "A.BAS", "games", "games/A.BAS\\X.ASC"},
          {"..\\src\\A.BAS", "", "A.BAS", "..\\src", "..\\src\\A.BAS\\X.ASC"},
          {"OUT\\", "", "", "OUT", "OUT\\X.ASC"},
          {"OUT/", "", "", "OUT", "OUT/X.ASC"},
          {"\\A.BAS", "\\", "A.BAS", "\\", "\\A.BAS\\X.ASC"},
          {"D:", "D:", "", "D:", "D:X.ASC"},
          {"D:G3.BAS", "D:", "G3.BAS", "D:", "D:G3.BAS\\X.ASC"},
          {"d:sub\\A.BAS", "d:", "A.BAS", "d:sub", "d:sub\\A.BAS\\X.ASC"},
          {"D:.", "D:", ".", "D:", "D:.\\X.ASC"},
          {"Z:\\", "Z:\\", "", "Z:\\", "Z:\\X.ASC"},
          {"Z:\\tmp\\t1\\A.BAS", "Z:\\", "A.BAS", "Z:\\tmp\\t1", "Z:\\tmp\\t1\\A.BAS\\X.ASC"},
          {"Z:/A.BAS", "Z:/", "A.BAS", "Z:/", "Z:/A.BAS\\X.ASC"},
          {"\\\\server\\share", "\\\\server\\share", "", "\\\\server\\share",
           "\\\\server\\share\\X.ASC"},
          {"\\\\server\\share\\A.BAS", "\\\\server\\share\\", "A.BAS", "\\\\server\\share\\",
           "\\\\server\\share\\A.BAS\\X.ASC"},
          {"//server/share/d/A.BAS", "//server/share/", "A.BAS", "//server/share/d",
           "//server/share/d/A.BAS\\X.ASC"},
          {"\\\\?\\C:\\A.BAS", "\\\\?\\C:\\", "A.BAS", "\\\\?\\C:\\", "\\\\?\\C:\\A.BAS\\X.ASC"},
          {"\\\\?\\C:\\d\\A.BAS", "\\\\?\\C:\\", "A.BAS", "\\\\?\\C:\\d",
           "\\\\?\\C:\\d\\A.BAS\\X.ASC"},
          {"\\\\?\\UNC\\server\\share\\A.BAS", "\\\\?\\UNC\\server\\share\\", "A.BAS",
           "\\\\?\\UNC\\server\\share\\", "\\\\?\\UNC\\server\\share\\A.BAS\\X.ASC"},
          {"\\\\?\\Volume{1}\\A.BAS", "\\\\?\\Volume{1}\\", "A.BAS", "\\\\?\\Volume{1}\\",
           "\\\\?\\Volume{1}\\A.BAS\\X.ASC"},
          {"\\\\.\\C:\\A.BAS", "\\\\.\\C:\\", "A.BAS", "\\\\.\\C:\\", "\\\\.\\C:\\A.BAS\\X.ASC"},
          {"\\\\.\\COM1", "\\\\.\\COM1", "", "\\\\.\\COM1", "\\\\.\\COM1\\X.ASC"},
      });
}

// Here "\" and ":" are plain characters of a name: "games\A.BAS" is one component in the folder
// ".", and "D:" is a name that gets a "/" before the joined one.
TEST(Paths, Posix) {
  CheckPaths(kPosixPaths, {
                              {"A.BAS", "", "A.BAS", ".", "A.BAS/X.ASC"},
                              {"games/A.BAS", "", "A.BAS", "games", "games/A.BAS/X.ASC"},
                              {"games\\A.BAS", "", "games\\A.BAS", ".", "games\\A.BAS/X.ASC"},
                              {"OUT/", "", "", "OUT", "OUT/X.ASC"},
                              {"/A.BAS", "/", "A.BAS", "/", "/A.BAS/X.ASC"},
                              {"/", "/", "", "/", "/X.ASC"},
                              {"D:", "", "D:", ".", "D:/X.ASC"},
                              {"../src/A.BAS", "", "A.BAS", "../src", "../src/A.BAS/X.ASC"},
                          });
  // An empty folder must add no separator, or the relative name would turn into one below the
  // root.
  EXPECT_EQ(JoinPath("", "X.ASC", kPosixPaths), "X.ASC");
  EXPECT_EQ(JoinPath("", "X.ASC", kWindowsPaths), "X.ASC");
}

// Case doesn't count, nor does what follows the first dot, so "nul.tar.gz" is reserved and "A.NUL"
// is not. Every component counts, not just the last, as in "OUT/con/X.ASC". Behind "\\.\" or
// "\\?\" a device name is reserved, but a path that goes on through a drive or a UNC share is
// judged by its components: "\\.\C:\A.BAS" is free, "\\.\C:\NUL" is not.
TEST(Paths, DeviceNamesReservedByWindows) {
  const struct {
    std::string_view path;
    bool reserved;
  } cases[] = {
      {"CON", true},
      {"nul", true},
      {"NUL:", true},
      {"NUL.ASC", true},
      {"nul.tar.gz", true},
      {"aux.txt", true},
      {"PRN", true},
      {"CON.", true},
      {"con...", true},
      {"NUL ", true},
      {"NUL .txt", true},
      {"COM0", true},
      {"COM1", true},
      {"com9.bas", true},
      {"LPT0", true},
      {"lpt5:", true},
      {"COM\xC2\xB9", true},      // COM and the superscript 1
      {"LPT\xC2\xB2.ASC", true},  // the superscript 2
      {"COM\xC2\xB3", true},      // the superscript 3
      {"COM\xC2\xB4", false},     // no superscript 4 in the list
      {"CONIN$", true},
      {"conout$", true},
      {"sub\\NUL", true},
      {"C:\\dir\\aux.bas", true},
      {"C:NUL", true},
      {"NUL\\X.ASC", true},  // a folder on the way
      {"OUT/con/X.ASC", true},
      {"\\\\.\\COM1", true},
      {"\\\\.\\PhysicalDrive0", true},
      {"\\\\.\\pipe\\x", true},
      {"\\\\?\\NUL", true},
      {"\\\\.\\C:\\A.BAS", false},
      {"\\\\.\\C:\\NUL", true},
      {"\\\\?\\C:\\A.BAS", false},
      {"\\\\?\\UNC\\server\\share\\A.BAS", false},
      {"\\\\server\\share\\CON", true},
      {"CONSOLE.ASC", false},
      {"COM10", false},
      {"LPT", false},
      {"NULL", false},
      {"AUX1.BAS", false},
      {"A.NUL", false},
      {"GAME.BAS", false},
      {"..", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(IsReservedDeviceName(c.path, kWindowsPaths), c.reserved);
    // The POSIX rules reserve nothing, so the table needs no second column for them.
    EXPECT_FALSE(IsReservedDeviceName(c.path, kPosixPaths));
  }
}

// Compares addresses, not contents: SystemPaths must return a reference to the shared rule set
// itself, and an equal copy would fail.
TEST(Paths, TheBuildsOwnRules) {
#ifdef _WIN32
  EXPECT_EQ(&SystemPaths(), &kWindowsPaths);
#else
  EXPECT_EQ(&SystemPaths(), &kPosixPaths);
#endif
}

}  // namespace
}  // namespace toktxt
