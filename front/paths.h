// What a path is, in the terms of the system the tool runs on: the characters that part its
// folders, the root it may begin with, its last component, a name joined below a folder, and the
// names that stand for devices. The rules are data (PathRules), so that both systems' forms are
// one piece of code, which the run's plan, the walk and the Windows side all use. No file is
// touched.
#ifndef TOKTXT_FRONT_PATHS_H_
#define TOKTXT_FRONT_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace toktxt {

struct PathRules {
  std::string_view separators;  // the characters that part folders
  char joiner;                  // the one put between a folder and a name
  // Windows' forms: drive letters ("D:", a drive's folder at hand; "D:\", its root), the roots
  // "\\server\share\", "\\?\" and "\\.\", and the device names reserved in every folder.
  bool windows;
};

inline constexpr PathRules kPosixPaths{"/", '/', false};
inline constexpr PathRules kWindowsPaths{"\\/", '\\', true};

// The rules of the system the build is for: Windows' in the Windows build, else POSIX's.
const PathRules& SystemPaths();

// How many bytes of `path` its root takes: "" for a relative path, "/" (one or more), and on
// Windows "\", "D:" (the folder at hand on drive D), "D:\", "\\server\share\", "\\?\D:\",
// "\\?\UNC\server\share\", "\\.\D:\", and "\\.\NAME" or "\\?\NAME\" for a device or a volume.
std::size_t RootLength(std::string_view path, const PathRules& rules);

// The last component of `path`: what follows its root and its last separator ("" when it ends
// in a separator or is a root alone). On Windows "games\A.BAS", "..\src\A.BAS", "Z:\t\A.BAS" and
// "D:A.BAS" all end in "A.BAS".
std::string_view LastComponent(std::string_view path, const PathRules& rules);

// The folder that holds the last component of `path`, for a missing file's message and for the
// temporary file beside an output: "." for a bare name, the root when the name is just below it
// ("/", "C:\", "C:", "\\server\share\"), else the path up to its last separator.
std::string FolderPart(std::string_view path, const PathRules& rules);

// `folder` with what a name joined below it needs: the joiner, unless it is empty, ends in a
// separator or is a drive alone ("D:", whose names are "D:NAME").
std::string FolderPrefix(std::string_view folder, const PathRules& rules);
// The name `name` below the folder `folder`: FolderPrefix, then the name.
std::string JoinPath(std::string_view folder, std::string_view name, const PathRules& rules);

// Whether a component of `path` (below its root) is a name that Windows keeps for a device in
// every folder: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (with the
// superscript digits 1, 2 and 3 too), in any case, with an extension, a colon, or trailing dots
// and blanks ("nul.txt", "NUL:", "COM1 .ASC", "con..."); and any "\\.\" path but a drive's
// ("\\.\COM1", "\\.\PhysicalDrive0"). Never with POSIX's rules.
bool IsReservedDeviceName(std::string_view path, const PathRules& rules);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_PATHS_H_
