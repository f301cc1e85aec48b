// Runs of toktxt.exe on what only Windows has: drive letters and backslashes, "\\?\" paths and
// paths past 260 characters, UTF-16 names, the device names Windows reserves, the read-only
// attribute, a file another program holds open, the tool's own expansion of *.BAS, Ctrl-Break
// during a batch run, and standard streams the process was started without. Built for Windows
// only, and run there or under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "front/exit_status.h"
#include "front/failure.h"
#include "front/paths.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::EndListing;
using tests::EndProgram;
using tests::Lines;
using tests::RunResult;
using tests::operator+;

using FileSet = std::vector<std::pair<std::string, std::string>>;  // name (UTF-8), bytes

class WindowsRun : public tests::ToolTest {
 protected:
  // The folder's path in Windows' own form ("C:\users\...\toktxt-test-1-1").
  std::string WindowsDir() const { return dir().string(); }

  // The names in the folder, as UTF-8, sorted.
  std::vector<std::string> Utf8Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The "\\?\" form of the name `utf8` below the folder, which takes any length.
  std::wstring PathOf(const std::string& utf8) const {
    std::wstring path = L"\\\\?\\" + dir().wstring() + L"\\" + tests::WideText(utf8);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
  }

  // Makes the file `utf8` below the folder, and the folders it needs.
  void Put(const std::string& utf8, const std::string& bytes) const {
    const std::wstring path = PathOf(utf8);
    for (std::size_t at = path.find(L'\\', dir().wstring().size() + 5); at != std::wstring::npos;
         at = path.find(L'\\', at + 1)) {
      CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << utf8;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  std::optional<std::string> At(const std::string& utf8) const {
    const HANDLE file = CreateFileW(PathOf(utf8).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    std::string bytes;
    char part[4096];
    DWORD got = 0;
    while (ReadFile(file, part, sizeof part, &got, nullptr) != 0 && got > 0) {
      bytes.append(part, got);
    }
    CloseHandle(file);
    return bytes;
  }
};

// A folder chain below the test folder long enough to take every path in it past 260
// characters, made through the "\\?\" form that lifts the limit; its path below the folder.
std::string MakeLongFolder(const std::filesystem::path& dir) {
  std::string relative;
  std::wstring path = L"\\\\?\\" + dir.wstring();
  for (int level = 0; level < 6; ++level) {
    const std::string part(50, static_cast<char>('a' + level));
    relative += (relative.empty() ? "" : "\\") + part;
    path += L"\\" + std::wstring(part.begin(), part.end());
    CreateDirectoryW(path.c_str(), nullptr);
  }
  return relative;
}

// The names of a run, each as it is typed and as it lands: the same program read and listed
// under every form of name Windows takes.
TEST_F(WindowsRun, NamesAndPaths) {
  const std::string dir_path = WindowsDir();
  const std::string long_folder = MakeLongFolder(dir());
  ASSERT_GT(dir_path.size() + long_folder.size(), 300u);
  const struct {
    std::string what;
    std::string program;  // made before the run, with the program's bytes
    std::vector<std::string> words;
    std::string out;
    std::string listing;  // the listing's name below the folder
  } cases[] = {
      {"backslashes",
       "sub\\GAME.BAS",
       {"sub\\GAME.BAS"},
       "sub\\GAME.BAS converted into sub\\GAME.ASC",
       "sub/GAME.ASC"},
      {"slashes",
       "sub/GAME.BAS",
       {"sub/GAME.BAS"},
       "sub/GAME.BAS converted into sub/GAME.ASC",
       "sub/GAME.ASC"},
      {"a drive letter and a full path",
       "GAME.BAS",
       {dir_path + "\\GAME.BAS"},
       dir_path + "\\GAME.BAS converted into " + dir_path + "\\GAME.ASC",
       "GAME.ASC"},
      {"the drive letter alone, for the folder at hand on that drive",
       "GAME.BAS",
       {dir_path.substr(0, 2) + "GAME.BAS"},
       dir_path.substr(0, 2) + "GAME.BAS converted into " + dir_path.substr(0, 2) + "GAME.ASC",
       "GAME.ASC"},
      {"the \\\\?\\ form of a path",
       "GAME.BAS",
       {"\\\\?\\" + dir_path + "\\GAME.BAS", "\\\\?\\" + dir_path + "\\OUT.ASC"},
       "\\\\?\\" + dir_path + "\\GAME.BAS converted into \\\\?\\" + dir_path + "\\OUT.ASC",
       "OUT.ASC"},
      {"a path past 260 characters",
       long_folder + "\\GAME.BAS",
       {long_folder + "\\GAME.BAS"},
       long_folder + "\\GAME.BAS converted into " + long_folder + "\\GAME.ASC",
       long_folder + "\\GAME.ASC"},
      {"an umlaut",
       "ümlaut.bas",
       {"ümlaut.bas"},
       "ümlaut.bas converted into ümlaut.ASC",
       "ümlaut.ASC"},
      {"CJK characters", "日本.bas", {"日本.bas"}, "日本.bas converted into 日本.ASC", "日本.ASC"},
      {"a name in another case is the same file: no listing over it",
       "GAME.BAS",
       {"GAME.BAS", "-o", "game.bas"},
       "Output file is the input file",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir() / "sub");
    Put(c.program, EndProgram(10));
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.out, Lines({c.out}));
    EXPECT_EQ(run.status, c.listing.empty() ? 1 : 0);
    EXPECT_EQ(At(c.program), EndProgram(10)) << "the program was changed";
    if (!c.listing.empty()) {
      EXPECT_EQ(At(c.listing), EndListing(10)) << c.listing;
      DeleteFileW(PathOf(c.listing).c_str());
    }
  }
}

// The names Windows keeps for devices, in any case and with any extension, are refused as
// outputs and as inputs, and nothing is written.
TEST_F(WindowsRun, ReservedNames) {
  Put("GAME.BAS", EndProgram(10));
  for (const std::string name : {"CON", "nul", "NUL.ASC", "aux.txt", "COM1", "lpt1.asc", "PRN"}) {
    SCOPED_TRACE(name);
    const RunResult as_output = Run({"GAME.BAS", name});
    EXPECT_EQ(as_output.status, 1);
    EXPECT_EQ(as_output.out, Lines({std::string(kReservedNameText)}));
    const RunResult as_input = Run({name});
    EXPECT_EQ(as_input.status, 1);
    EXPECT_EQ(as_input.out, FailureReport(kReservedNameText, Step::kOpenInput));
  }
  // A name that only begins like one is a file like any other.
  EXPECT_EQ(Run({"GAME.BAS", "CONSOLE.ASC"}).status, 0);
  EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"CONSOLE.ASC", "GAME.BAS"}));
}

// An old listing that cannot be replaced whole is refused before anything is written, and left
// as it was: one with the read-only attribute, one that another program holds open.
TEST_F(WindowsRun, ListingsThatCannotBeReplaced) {
  Put("GAME.BAS", EndProgram(10));
  const std::wstring listing = (dir() / "GAME.ASC").wstring();
  const struct {
    std::string what;
    DWORD share;  // -1: the read-only attribute instead of an open handle
    std::string text;
    bool may_be_replaced = false;  // replaced whole, or refused with `text`
  } cases[] = {
      {"the read-only attribute", static_cast<DWORD>(-1), "Path/File access error"},
      {"held open, shared with no one", 0, "File already open"},
      {"held open, shared for reading and writing but not deletion",
       FILE_SHARE_READ | FILE_SHARE_WRITE, "File already open"},
      {"held open, shared for deletion only", FILE_SHARE_DELETE, "File already open"},
      {"held open, shared for writing and deletion", FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       "File already open"},
      // Windows may rename a file held open so; where it refuses, the refusal is the same.
      {"held open, shared for reading and deletion", FILE_SHARE_READ | FILE_SHARE_DELETE,
       "File already open", true},
      {"held open, shared for everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       "File already open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("GAME.ASC", "old listing\r\n");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.share == static_cast<DWORD>(-1)) {
      SetFileAttributesW(listing.c_str(), FILE_ATTRIBUTE_READONLY);
    } else {
      held = CreateFileW(listing.c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    const RunResult run = Run({"GAME.BAS"});
    if (held != INVALID_HANDLE_VALUE) {
      CloseHandle(held);
    }
    SetFileAttributesW(listing.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (c.may_be_replaced && run.status == 0) {
      EXPECT_EQ(run.out, Lines({"GAME.BAS converted into GAME.ASC"}));
      EXPECT_EQ(At("GAME.ASC"), EndListing(10));
      EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, FailureReport(c.text, Step::kOpenOutput));
    EXPECT_EQ(At("GAME.ASC"), "old listing\r\n");
    EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
  }
  // Without either, the old listing is replaced whole, and no temporary file is left.
  EXPECT_EQ(Run({"GAME.BAS"}).status, 0);
  EXPECT_EQ(At("GAME.ASC"), EndListing(10));
  EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
}

// cmd.exe and PowerShell hand a pattern to the program as typed: the tool expands it, in byte
// order of the names, with Windows' matching (any case); a word that looks like an option stays
// one, and a pattern that matches nothing stays as typed, and names no file, as on Linux.
TEST_F(WindowsRun, WildcardsAndSlashWords) {
  const struct {
    std::string what;
    std::vector<std::string> words;
    std::string out;
    int status;
  } cases[] = {
      {"*.BAS",
       {"*.BAS"},
       Lines({"B.BAS converted into B.ASC", "a.bas converted into a.ASC",
              "2 programs converted, 0 text files passed over, 0 files not converted"}),
       0},
      {"a pattern in a folder", {"sub\\?.BAS"}, Lines({"sub\\C.BAS converted into sub\\C.ASC"}), 0},
      {"/? is the usage screen, not a pattern", {"/?"}, "", 0},
      {"an unknown slash word", {"/Z"}, Lines({"Unknown option: /Z"}), 1},
      {"a pattern that matches nothing, as a POSIX shell leaves it",
       {"*.XYZ"},
       FailureReport("File not found", Step::kOpenInput),
       1},
      {"a pattern in a folder that matches nothing",
       {"sub\\nomatch*.BAS"},
       FailureReport("File not found", Step::kOpenInput),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    Put("a.bas", EndProgram(10));
    Put("B.BAS", EndProgram(20));
    Put("NOTES.TXT", "notes");
    Put("sub/C.BAS", EndProgram(30));
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.status, c.status);
    if (c.words[0] == "/?") {
      EXPECT_TRUE(run.out.starts_with("TOKTXT ")) << run.out;
      EXPECT_NE(run.out.find("\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(run.out, c.out);
    }
  }
  EXPECT_EQ(At("a.ASC"), std::nullopt);  // the last case made nothing
}

// Standard streams that the tool was started without take everything, as the null device does:
// the listing still goes to its file, and a listing for standard output goes nowhere.
TEST_F(WindowsRun, ClosedStandardStreams) {
  Put("GAME.BAS", EndProgram(10));
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"GAME.BAS"}, std::vector<std::string>{"GAME.BAS", "-"}}) {
    SCOPED_TRACE(words.back());
    PROCESS_INFORMATION process =
        tests::StartProcess(tests::ToolPath(), words, dir(), "/dev/null", {}, {});
    EXPECT_EQ(tests::WaitForProcess(process), 0);
  }
  EXPECT_EQ(At("GAME.ASC"), EndListing(10));
  EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
}

// Standard output and standard error appended to the program itself, or to another program
// (cmd.exe's "toktxt GAME.BAS >> GAME.BAS"), are never written: the messages go nowhere, a
// listing for standard output is refused, and the programs stay as they were.
TEST_F(WindowsRun, StreamsThatHoldAProgramAreNotWritten) {
  const std::string program = EndProgram(10);
  const std::string other = EndProgram(20);
  for (const std::string stream : {"GAME.BAS", "OTHER.BAS"}) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"GAME.BAS"}, std::vector<std::string>{"GAME.BAS", "-"}}) {
      SCOPED_TRACE(stream + " " + words.back());
      Put("GAME.BAS", program);
      Put("OTHER.BAS", other);
      DeleteFileW(PathOf("GAME.ASC").c_str());
      PROCESS_INFORMATION process = tests::StartProcess(
          tests::ToolPath(), words, dir(), "/dev/null", dir() / stream, dir() / stream, 0, true);
      const int status = tests::WaitForProcess(process);
      EXPECT_EQ(At("GAME.BAS"), program);
      EXPECT_EQ(At("OTHER.BAS"), other);
      if (words.back() == "-") {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(At("GAME.ASC"), std::nullopt);
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(At("GAME.ASC"), EndListing(10));
      }
    }
  }
}

// Ctrl-Break in the middle of a batch run ends it as an interrupted program, and leaves no
// temporary file: each listing there is whole, the others are not there.
TEST_F(WindowsRun, CtrlBreakDuringABatchRun) {
  constexpr int kPrograms = 400;
  const std::string program =
      tests::AsText(tests::Program()
                        .Line(10, tests::Keyword("REM") + tests::Text(std::string(200, 'x')))
                        .Build());
  // The listing every program gets, made first.
  Put("FIRST.BAS", program);
  ASSERT_EQ(Run({"FIRST.BAS"}).status, 0);
  const std::optional<std::string> listing = At("FIRST.ASC");
  ASSERT_TRUE(listing.has_value());
  DeleteFileW(PathOf("FIRST.ASC").c_str());
  DeleteFileW(PathOf("FIRST.BAS").c_str());
  std::vector<std::string> words;
  for (int i = 0; i < kPrograms; ++i) {
    std::string name = std::to_string(1000 + i);  // built in steps: GCC 12 warns of "P" + ...
    name.insert(0, 1, 'P');
    name += ".BAS";
    words.push_back(name);
    Put(words.back(), program);
  }
  // The tool in a process group of its own shares this process's console, which the event
  // needs: a console of this process's own, made anew (wine gives a process started without a
  // terminal a console that takes no events).
  FreeConsole();
  AllocConsole();
  PROCESS_INFORMATION process =
      tests::StartProcess(tests::ToolPath(), words, dir(), "/dev/null", dir().string() + ".out",
                          dir().string() + ".err", CREATE_NEW_PROCESS_GROUP);
  ASSERT_NE(process.hProcess, nullptr);
  // Once some listings are there, the break.
  for (int wait = 0; wait < 1000 && !At("P1010.ASC"); ++wait) {
    Sleep(5);
  }
  const DWORD group = process.dwProcessId;
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group) == 0) {
    TerminateProcess(process.hProcess, 1);
    tests::WaitForProcess(process);
    GTEST_SKIP() << "no console to send Ctrl-Break through here (GenerateConsoleCtrlEvent "
                    "failed with error "
                 << GetLastError() << ")";
  }
  const int status = tests::WaitForProcess(process);
  std::filesystem::remove(dir().string() + ".out");
  std::filesystem::remove(dir().string() + ".err");
  EXPECT_EQ(status, kInterrupted) << "the run was not interrupted";
  int listed = 0;
  for (const std::string& name : Utf8Files()) {
    EXPECT_FALSE(name.starts_with(".")) << "a temporary file was left: " << name;
    if (name.ends_with(".ASC")) {
      ++listed;
      EXPECT_EQ(At(name), listing) << name << " is not whole";
    }
  }
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, kPrograms) << "the run ended before the break came";
}

// The promises about the files that hold on Windows as on POSIX, one command each: the program is
// never written, whatever name leads to it; no other program becomes a listing; an old listing
// is left as it was after any failure, and left untouched (its time kept) when it holds the new
// listing already; nothing of a temporary file is left.
TEST_F(WindowsRun, FilesAreSafe) {
  const std::string program = EndProgram(10);
  const std::string other_program = EndProgram(20);
  const std::string refused = tests::AsText(
      tests::Program().Line(10, tests::Keyword("END")).Line(20, tests::Raw({0x1B})).Build());
  const struct {
    std::string what;
    FileSet before;
    std::vector<std::string> words;
    std::string out;
    int status;
    FileSet after;  // every file in the folder
  } cases[] = {
      {"the program under its own name with .\\",
       {{"GAME.BAS", program}},
       {"GAME.BAS", "-o", ".\\GAME.BAS"},
       Lines({"Output file is the input file"}),
       1,
       {{"GAME.BAS", program}}},
      {"the program under its full path",
       {{"GAME.BAS", program}},
       {"GAME.BAS", "-o", WindowsDir() + "\\game.BAS"},
       Lines({"Output file is the input file"}),
       1,
       {{"GAME.BAS", program}}},
      {"another program as the output",
       {{"GAME.BAS", program}, {"OTHER.ASC", other_program}},
       {"GAME.BAS", "-o", "OTHER.ASC"},
       Lines({"Output file is a tokenized program"}),
       1,
       {{"GAME.BAS", program}, {"OTHER.ASC", other_program}}},
      {"a refused token keeps the old listing",
       {{"E.BAS", refused}, {"E.ASC", "old listing"}},
       {"E.BAS"},
       Lines({"Error in file", "Position: 13 "}),
       1,
       {{"E.ASC", "old listing"}, {"E.BAS", refused}}},
      {"a text is never written by /t: the program exists",
       {{"GAME.ASC", "10 END\r\n"}, {"GAME.BAS", program}},
       {"/t", "GAME.ASC"},
       Lines({"File already exists: GAME.BAS"}),
       1,
       {{"GAME.ASC", "10 END\r\n"}, {"GAME.BAS", program}}},
      {"/t makes a new program",
       {{"GAME.ASC", "10 END\r\n"}},
       {"/t", "GAME.ASC"},
       Lines({"GAME.ASC tokenized into GAME.BAS"}),
       0,
       {{"GAME.ASC", "10 END\r\n"}, {"GAME.BAS", program}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : c.before) {
      Put(name, bytes);
    }
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(At(name), bytes) << name;
    }
    EXPECT_EQ(Utf8Files(), names);
  }

  // A listing that holds the new bytes already keeps its time.
  Put("GAME.BAS", program);
  Put("GAME.ASC", EndListing(10));
  const auto before = std::filesystem::last_write_time(dir() / "GAME.ASC");
  Sleep(50);
  EXPECT_EQ(Run({"GAME.BAS"}).status, 0);
  EXPECT_EQ(std::filesystem::last_write_time(dir() / "GAME.ASC"), before);
}

// Runs side by side on one listing name leave one whole listing, either program's, and no
// temporary file. A run that finds the name taken when it puts its new listing there fails
// ("File already exists"): on Windows a new listing never replaces a file that appeared meanwhile.
TEST_F(WindowsRun, RunsSideBySideLeaveOneWholeListing) {
  Put("A.BAS", EndProgram(10));
  Put("B.BAS", EndProgram(20));
  for (int round = 0; round < 3; ++round) {
    std::vector<PROCESS_INFORMATION> runs;
    for (int run = 0; run < 8; ++run) {
      runs.push_back(tests::StartProcess(tests::ToolPath(),
                                         {run % 2 == 0 ? "A.BAS" : "B.BAS", "OUT.ASC"}, dir(),
                                         "/dev/null", {}, {}));
    }
    for (PROCESS_INFORMATION& run : runs) {
      const int status = tests::WaitForProcess(run);
      EXPECT_TRUE(status == 0 || status == 1) << "round " << round << ": status " << status;
    }
    const std::optional<std::string> listing = At("OUT.ASC");
    EXPECT_TRUE(listing == EndListing(10) || listing == EndListing(20)) << "round " << round;
    EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"A.BAS", "B.BAS", "OUT.ASC"}));
  }
}

// The handler of Ctrl-Break removes the temporary file and ends the run with the status of an
// interrupted program on POSIX (130), whether the listing replaces an old one or takes a new name;
// the old listing stays. The build made for the tests runs the handler itself just before the
// rename, as the console would, so that this holds where no console can send the event (wine
// without a terminal).
TEST_F(WindowsRun, CtrlBreakBeforeTheRenameLeavesTheOldListing) {
  Put("GAME.BAS", EndProgram(10));
  Put("NEW.BAS", EndProgram(20));
  Put("GAME.ASC", "old listing\r\n");
  SetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", L"1");
  PROCESS_INFORMATION replacing =
      tests::StartProcess(tests::HookedToolPath(), {"GAME.BAS"}, dir(), "/dev/null", {}, {});
  const int replacing_status = tests::WaitForProcess(replacing);
  PROCESS_INFORMATION creating =
      tests::StartProcess(tests::HookedToolPath(), {"NEW.BAS"}, dir(), "/dev/null", {}, {});
  const int creating_status = tests::WaitForProcess(creating);
  SetEnvironmentVariableW(L"TOKTXT_TEST_BREAK_BEFORE_RENAME", nullptr);
  EXPECT_EQ(replacing_status, kInterrupted);
  EXPECT_EQ(creating_status, kInterrupted);
  EXPECT_EQ(At("GAME.ASC"), "old listing\r\n");
  EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS", "NEW.BAS"}));
  // The same tool without the break.
  EXPECT_EQ(Run({"GAME.BAS"}).status, 0);
  EXPECT_EQ(At("GAME.ASC"), EndListing(10));
}

// A file put under a listing's name while the listing waits to be put there (a program moved
// there) stays, with an old listing under the name and without one: the run says so and fails.
// The build made for the tests waits before it puts the listing in place while a flag file is
// there.
TEST_F(WindowsRun, AFileThatTakesTheNameBeforeThePutInPlaceStays) {
  Put("GAME.BAS", EndProgram(10));
  for (const bool old : {true, false}) {
    std::filesystem::remove(dir() / "GAME.ASC");
    if (old) {
      Put("GAME.ASC", "old listing\r\n");
    }
    Put("WAIT", "");
    SetEnvironmentVariableW(L"TOKTXT_TEST_WAIT_BEFORE_RENAME", (dir() / "WAIT").wstring().c_str());
    const std::filesystem::path out = dir().parent_path() / (dir().filename().string() + ".out");
    PROCESS_INFORMATION run = tests::StartProcess(tests::HookedToolPath(), {"GAME.BAS"}, dir(),
                                                  "/dev/null", out.string(), {});
    SetEnvironmentVariableW(L"TOKTXT_TEST_WAIT_BEFORE_RENAME", nullptr);
    // Once the temporary file is there, the program moved onto the listing's name.
    bool made = false;
    for (int wait = 0; wait < 1000 && !made; ++wait) {
      for (const std::string& name : Utf8Files()) {
        made = made || name.starts_with(".GAME.ASC.");
      }
      Sleep(10);
    }
    EXPECT_TRUE(made) << "no temporary file";
    const std::string program = EndProgram(20);
    Put("MOVING", program);
    ASSERT_NE(MoveFileExW(PathOf("MOVING").c_str(), PathOf("GAME.ASC").c_str(),
                          MOVEFILE_REPLACE_EXISTING),
              0);
    std::filesystem::remove(dir() / "WAIT");
    EXPECT_EQ(tests::WaitForProcess(run), 1) << (old ? "with" : "without") << " an old listing";
    EXPECT_EQ(tests::ReadFile(out), Lines({"File already exists: GAME.ASC"}));
    std::filesystem::remove(out);
    EXPECT_EQ(At("GAME.ASC"), program);
    EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
  }
}

// Every file below the folder, as "sub/NAME" (folders end in "/"), with its bytes.
FileSet TreeOf(const std::filesystem::path& dir) {
  FileSet files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::u8string name = entry.path().lexically_relative(dir).generic_u8string();
    std::string path(name.begin(), name.end());
    if (entry.is_directory()) {
      files.emplace_back(path + "/", "");
    } else {
      files.emplace_back(path, tests::ReadFile(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Paths as Windows users write them: "\" and "/", a drive's folder at hand ("C:", "C:games"),
// "..\", full paths, "\\?\"; -d puts every listing directly in its folder under its default name
// (a walked folder's shape kept), never outside it; the names the tool joins, it joins with "\",
// and the parts typed keep their separators. ("\\server\share" paths cannot be tried: wine has
// no network shares; their roots are checked in paths_test.)
TEST_F(WindowsRun, PathsAsWindowsUsersWriteThem) {
  const std::string full = WindowsDir();
  const std::string drive = full.substr(0, 2);  // "C:": its folder at hand is the test's folder
  const std::string up = "..\\" + dir().filename().string();
  const std::string prefixed = "\\\\?\\" + full;
  const FileSet inputs = {
      {"G.BAS", EndProgram(10)},       {"games/", ""}, {"games/A.BAS", EndProgram(20)},
      {"games/B.BAS", EndProgram(30)}, {"src/", ""},   {"src/A.BAS", EndProgram(40)},
      {"src/T.ASC", "10 END\r\n"}};
  const std::string two = "2 programs converted, 0 text files passed over, 0 files not converted";
  const struct {
    std::string what;
    std::vector<std::string> words;
    std::vector<std::string> out;
    int status;
    FileSet made;  // besides the inputs
  } cases[] = {
      {"-d with a pattern in a folder typed with \\",
       {"-d", "OUT", "games\\*.BAS"},
       {"games\\A.BAS converted into OUT\\A.ASC", "games\\B.BAS converted into OUT\\B.ASC", two},
       0,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(20)}, {"OUT/B.ASC", EndListing(30)}}},
      {"-d with a pattern in a folder typed with /",
       {"-d", "OUT", "games/*.BAS"},
       {"games/A.BAS converted into OUT\\A.ASC", "games/B.BAS converted into OUT\\B.ASC", two},
       0,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(20)}, {"OUT/B.ASC", EndListing(30)}}},
      {"-d with ..\\: the listing still in the folder",
       {"-d", "OUT", up + "\\src\\A.BAS"},
       {up + "\\src\\A.BAS converted into OUT\\A.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(40)}}},
      {"-d with a full path among other names",
       {"-d", "OUT", full + "\\games\\A.BAS", "G.BAS", "src/A.BAS"},
       {full + "\\games\\A.BAS converted into OUT\\A.ASC", "G.BAS converted into OUT\\G.ASC",
        "src/A.BAS: Output file is the listing of another program",
        "2 programs converted, 0 text files passed over, 1 file not converted"},
       1,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(20)}, {"OUT/G.ASC", EndListing(10)}}},
      {"-d with a pattern on the drive's folder at hand",
       {"-d", "OUT", drive + "*.BAS"},
       {drive + "G.BAS converted into OUT\\G.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/G.ASC", EndListing(10)}}},
      {"-d with a folder below the drive's folder at hand",
       {"-d", "OUT", drive + "games\\B.BAS"},
       {drive + "games\\B.BAS converted into OUT\\B.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/B.ASC", EndListing(30)}}},
      {"/t with -d",
       {"/t", "-d", "OUT", "src\\T.ASC"},
       {"src\\T.ASC tokenized into OUT\\T.BAS"},
       0,
       {{"OUT/", ""}, {"OUT/T.BAS", EndProgram(10)}}},
      {"-d typed with a \\ at its end",
       {"-d", "OUT\\", "G.BAS"},
       {"G.BAS converted into OUT\\G.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/G.ASC", EndListing(10)}}},
      {"-d typed with a / at its end",
       {"-d", "OUT/", "G.BAS"},
       {"G.BAS converted into OUT/G.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/G.ASC", EndListing(10)}}},
      {"-d as a \\\\?\\ path, made as needed",
       {"-d", prefixed + "\\OUT\\NEW", "G.BAS"},
       {"G.BAS converted into " + prefixed + "\\OUT\\NEW\\G.ASC"},
       0,
       {{"OUT/", ""}, {"OUT/NEW/", ""}, {"OUT/NEW/G.ASC", EndListing(10)}}},
      {"two programs of one file name in two folders: the second refused",
       {"-d", "OUT", "games\\A.BAS", "src\\A.BAS"},
       {"games\\A.BAS converted into OUT\\A.ASC",
        "src\\A.BAS: Output file is the listing of another program",
        "1 program converted, 0 text files passed over, 1 file not converted"},
       1,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(20)}}},
      {"-r of a folder typed with \\ and with /",
       {"-r", "games", "src/"},
       {"games\\A.BAS converted into games\\A.ASC", "games\\B.BAS converted into games\\B.ASC",
        "src/A.BAS converted into src/A.ASC",
        "3 programs converted, 0 text files passed over, 0 files not converted"},
       0,
       {{"games/A.ASC", EndListing(20)},
        {"games/B.ASC", EndListing(30)},
        {"src/A.ASC", EndListing(40)}}},
      {"-r of a folder below the drive's folder at hand",
       {"-r", drive + "games"},
       {drive + "games\\A.BAS converted into " + drive + "games\\A.ASC",
        drive + "games\\B.BAS converted into " + drive + "games\\B.ASC", two},
       0,
       {{"games/A.ASC", EndListing(20)}, {"games/B.ASC", EndListing(30)}}},
      {"-r of the drive alone: its folder at hand, not its root, with -d",
       {"-r", drive, "-d", "OUT"},
       {drive + "G.BAS converted into OUT\\G.ASC",
        drive + "games\\A.BAS converted into OUT\\games\\A.ASC",
        drive + "games\\B.BAS converted into OUT\\games\\B.ASC",
        drive + "src\\A.BAS converted into OUT\\src\\A.ASC",
        "4 programs converted, 0 text listings copied, 0 files not converted"},
       0,
       {{"OUT/", ""},
        {"OUT/G.ASC", EndListing(10)},
        {"OUT/games/", ""},
        {"OUT/games/A.ASC", EndListing(20)},
        {"OUT/games/B.ASC", EndListing(30)},
        {"OUT/src/", ""},
        {"OUT/src/A.ASC", EndListing(40)}}},
      {"-r of a \\\\?\\ path, with -d",
       {"-r", prefixed + "\\games", "-d", "OUT"},
       {prefixed + "\\games\\A.BAS converted into OUT\\A.ASC",
        prefixed + "\\games\\B.BAS converted into OUT\\B.ASC",
        "2 programs converted, 0 text listings copied, 0 files not converted"},
       0,
       {{"OUT/", ""}, {"OUT/A.ASC", EndListing(20)}, {"OUT/B.ASC", EndListing(30)}}},
      {"-r of a \\\\?\\ path, the listings beside the programs",
       {"-r", prefixed + "\\src"},
       {prefixed + "\\src\\A.BAS converted into " + prefixed + "\\src\\A.ASC",
        "1 program converted, 0 text files passed over, 0 files not converted"},
       0,
       {{"src/A.ASC", EndListing(40)}}},
      {"-r of a folder typed with ..\\",
       {"-r", up + "\\src"},
       {up + "\\src\\A.BAS converted into " + up + "\\src\\A.ASC",
        "1 program converted, 0 text files passed over, 0 files not converted"},
       0,
       {{"src/A.ASC", EndListing(40)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : inputs) {
      if (!name.ends_with('/')) {
        Put(name, bytes);
      }
    }
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.out, Lines(c.out));
    EXPECT_EQ(run.status, c.status);
    FileSet expected = inputs;
    expected.insert(expected.end(), c.made.begin(), c.made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(dir()), expected);
  }
}

// The names Windows keeps for devices, in every form it keeps them, are refused wherever a run
// would write or read them: a listing, -o, /t's program and text, the JSON report, the folder of
// -d. Nothing is written, and a device named second is an output, never a batch run's input.
TEST_F(WindowsRun, DeviceNamesInEveryForm) {
  const std::string refused = Lines({std::string(kReservedNameText)});
  const std::string input_refused = FailureReport(kReservedNameText, Step::kOpenInput);
  const FileSet inputs = {{"G.BAS", EndProgram(10)}, {"T.ASC", "10 END\r\n"}};
  for (const std::string name :
       {"NUL:",     "nul",         "CON:",        "COM1:",           "com1",
        "COM0",     "LPT0.ASC",    "COM\xC2\xB9", "LPT\xC2\xB2.ASC", "com\xC2\xB3",
        "nul .txt", "con...",      "AUX. . ",     "PRN.bas",         "CONIN$",
        "conout$",  "\\\\.\\COM1", "\\\\.\\NUL",  "sub\\AUX.ASC",    "C:NUL"}) {
    SCOPED_TRACE(name);
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [file, bytes] : inputs) {
      Put(file, bytes);
    }
    const struct {
      std::vector<std::string> words;
      std::string out;
    } runs[] = {
        {{"G.BAS", name}, refused},       {{"G.BAS", "-o", name}, refused},
        {{name}, input_refused},          {{"/t", "T.ASC", name}, refused},
        {{"/t", name}, input_refused},    {{"--json=" + name, "G.BAS"}, refused},
        {{"-d", name, "G.BAS"}, refused}, {{"/t", "-d", name, "T.ASC"}, refused},
    };
    for (const auto& run_case : runs) {
      SCOPED_TRACE(run_case.words.front() + " " + run_case.words.back());
      const RunResult run = Run(run_case.words);
      EXPECT_EQ(run.out, run_case.out);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(TreeOf(dir()), inputs);
    }
  }
}

// A folder named like a program is reported as on Linux: named alone, as the output, and in a
// pattern, which gives the names a shell would give there (two names: a program and its output).
TEST_F(WindowsRun, AFolderNamedLikeAProgram) {
  Put("G.BAS", EndProgram(10));
  CreateDirectoryW(PathOf("X.BAS").c_str(), nullptr);
  const struct {
    std::vector<std::string> words;
    std::string out;
    int status = 1;
  } cases[] = {
      {{"X.BAS"}, FailureReport("Path/File access error", Step::kOpenInput)},
      {{"G.BAS", "X.BAS"}, FailureReport("Path/File access error", Step::kOpenOutput)},
      {{"*.BAS"}, FailureReport("Path/File access error", Step::kOpenOutput)},
      {{"-r", "*.BAS"},  // a folder, walked
       Lines({"G.BAS converted into G.ASC",
              "1 program converted, 0 text files passed over, 0 files not converted"}),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    DeleteFileW(PathOf("G.ASC").c_str());
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }
}

// A reader that goes away ends the run silently with the status SIGPIPE gives it on Linux, 141,
// whichever stream it read, and leaves no temporary file.
TEST_F(WindowsRun, AReaderThatGoesAway) {
  Put("G.BAS", EndProgram(10));
  const struct {
    std::string what;
    bool output_gone;  // standard output is the pipe, else standard error
  } cases[] = {
      {"the listing's reader", true},
      {"the messages' reader", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_NE(CreatePipe(&reader, &writer, &inherit, 0), 0);
    CloseHandle(reader);  // gone before the tool writes
    const HANDLE file =
        tests::InheritedFile((dir() / "STREAM").wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE input = tests::InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = c.output_gone ? writer : file;
    startup.hStdError = c.output_gone ? file : writer;
    std::wstring command = tests::QuotedWord(tests::WideText(tests::ToolPath())) + L" G.BAS -";
    PROCESS_INFORMATION process = {};
    for (int attempt = 0; CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                         nullptr, dir().wstring().c_str(), &startup, &process) == 0;
         ++attempt) {
      const DWORD error = GetLastError();
      ASSERT_TRUE(tests::RetryStartInWine(error, attempt, tests::ToolPath()))
          << "CreateProcessW failed: error " << error;
      SetFilePointer(file, 0, nullptr, FILE_BEGIN);
      SetEndOfFile(file);
    }
    for (const HANDLE handle : {writer, file, input}) {
      CloseHandle(handle);
    }
    EXPECT_EQ(tests::WaitForProcess(process), kReaderGone);
    // The listing went to the file when the messages' reader was the one gone.
    EXPECT_EQ(At("STREAM"), c.output_gone ? std::string() : EndListing(10));
    DeleteFileW(PathOf("STREAM").c_str());
    EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"G.BAS"}));
  }
}

// The temporary file is hidden and temporary while it is written; a new listing comes out with
// none of that; a listing that replaces another takes its attributes (Hidden, System, Archive,
// Not content indexed), as the manual says ReplaceFileW keeps them.
TEST_F(WindowsRun, AttributesOfTheTemporaryFileAndOfAReplacedListing) {
  constexpr DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  Put("GAME.BAS", EndProgram(10));
  // A new listing, looked at while it waits in its temporary file.
  Put("WAIT", "");
  SetEnvironmentVariableW(L"TOKTXT_TEST_WAIT_BEFORE_RENAME", PathOf("WAIT").c_str());
  PROCESS_INFORMATION run =
      tests::StartProcess(tests::HookedToolPath(), {"GAME.BAS"}, dir(), "/dev/null", {}, {});
  SetEnvironmentVariableW(L"TOKTXT_TEST_WAIT_BEFORE_RENAME", nullptr);
  DWORD temporary = INVALID_FILE_ATTRIBUTES;
  for (int wait = 0; wait < 1000 && temporary == INVALID_FILE_ATTRIBUTES; ++wait) {
    for (const std::string& name : Utf8Files()) {
      if (name.starts_with(".GAME.ASC.")) {
        temporary = GetFileAttributesW(PathOf(name).c_str());
      }
    }
    Sleep(10);
  }
  DeleteFileW(PathOf("WAIT").c_str());
  EXPECT_EQ(tests::WaitForProcess(run), 0);
  ASSERT_NE(temporary, INVALID_FILE_ATTRIBUTES) << "no temporary file";
  // Made FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY; wine keeps no Temporary attribute.
  EXPECT_NE(temporary & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(GetFileAttributesW(PathOf("GAME.ASC").c_str()) & kShown, 0u) << "the new listing";
  EXPECT_EQ(At("GAME.ASC"), EndListing(10));

  for (const DWORD old : {static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN),
                          static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                          static_cast<DWORD>(FILE_ATTRIBUTE_NOT_CONTENT_INDEXED),
                          static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)}) {
    SCOPED_TRACE(old);
    SetFileAttributesW(PathOf("GAME.ASC").c_str(), FILE_ATTRIBUTE_NORMAL);
    Put("GAME.ASC", "old listing\r\n");
    SetFileAttributesW(PathOf("GAME.ASC").c_str(), old);
    const DWORD before = GetFileAttributesW(PathOf("GAME.ASC").c_str()) & kShown;
    EXPECT_EQ(Run({"GAME.BAS"}).status, 0);
    EXPECT_EQ(At("GAME.ASC"), EndListing(10));
    EXPECT_EQ(GetFileAttributesW(PathOf("GAME.ASC").c_str()) & kShown, before);
    EXPECT_EQ(Utf8Files(), (std::vector<std::string>{"GAME.ASC", "GAME.BAS"}));
  }
  SetFileAttributesW(PathOf("GAME.ASC").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace toktxt
