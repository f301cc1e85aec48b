// Runs the built toktxt in a temporary directory and collects what it printed and left on disk.
#ifndef TOKTXT_TESTS_TOOL_RUNNER_H_
#define TOKTXT_TESTS_TOOL_RUNNER_H_

#ifdef _WIN32
#include "tests/win32_process.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace toktxt::tests {

struct RunResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ToolPath() {
  const char* path = std::getenv("TOKTXT_BINARY");
  return path != nullptr ? path : TOKTXT_BINARY_PATH;
}

// The tool built with the hooks that only the tests use (a run that stops before its rename).
inline std::string HookedToolPath() {
  return TOKTXT_HOOKED_BINARY_PATH;
}

inline std::filesystem::path SourcePath() {
  return TOKTXT_SOURCE_PATH;
}

// A fresh directory per test; every program file put there through Input is checked to be
// unchanged at the end of the test.
class ToolTest : public ::testing::Test {
 protected:
  // The argument vector of execv for `tool` with `args`; the strings must outlive it.
  static std::vector<char*> Arguments(const std::string& tool,
                                      const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
  }

  void SetUp() override {
#ifdef _WIN32
    // A folder of its own: the process number and a count, made only where no folder is.
    static unsigned count = 0;
    do {
      dir_ =
          std::filesystem::temp_directory_path() /
          ("toktxt-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
    } while (!std::filesystem::create_directory(dir_));
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "toktxt-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
#endif
  }

  void TearDown() override {
    for (const auto& [name, bytes] : inputs_) {
      EXPECT_EQ(ReadFile(Below(name)), bytes) << "the program file " << name << " was changed";
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    std::filesystem::remove_all(dir_.string() + ".tool", ignored);
  }

  const std::filesystem::path& dir() const {
    return dir_;
  }

  // The path of `name` below the directory. On Windows the name is UTF-8, as the tool's names are
  // (std::filesystem takes a narrow string there in the ANSI code page).
  std::filesystem::path Below(const std::string& name) const {
#ifdef _WIN32
    return dir_ / std::u8string(name.begin(), name.end());
#else
    return dir_ / name;
#endif
  }

  // A program file that no run may change.
  void Input(const std::string& name, const std::string& bytes) {
    WriteFile(Below(name), bytes);
    inputs_[name] = bytes;
  }
  template <typename Bytes>
  void Input(const std::string& name, const Bytes& bytes) {
    Input(name, std::string(bytes.begin(), bytes.end()));
  }

  std::optional<std::string> FileAt(const std::string& name) const {
    if (!std::filesystem::exists(Below(name))) {
      return std::nullopt;
    }
    return ReadFile(Below(name));
  }

  // The names in the directory, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

#ifndef _WIN32
  // Runs the tool as this user and group from now on (root only): permission bits then count.
  // The directory is opened to every user, and the tool runs from a copy beside it, so that the
  // user reaches it wherever the build lies (a folder made by mktemp -d is closed to others).
  // Returns false, and the tool runs as before, when that user still cannot run the copy or
  // enter the directory.
  bool RunAs(uid_t user, gid_t group) {
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    const std::filesystem::path copy_dir = dir_.string() + ".tool";
    const std::filesystem::path copy = copy_dir / "toktxt";
    std::error_code error;
    std::filesystem::create_directory(copy_dir, error);
    std::filesystem::copy_file(ToolPath(), copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
      return false;
    }
    const auto open_to_all =
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
        std::filesystem::perms::others_exec;
    std::filesystem::permissions(copy_dir, open_to_all);
    std::filesystem::permissions(copy, open_to_all);
    const pid_t pid = fork();
    if (pid == 0) {
      const bool reached = setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0 &&
                           access(copy.c_str(), X_OK) == 0 &&
                           access(dir_.c_str(), X_OK | W_OK) == 0;
      _exit(reached ? 0 : 1);
    }
    int wait_status = 0;
    if (pid < 0 || waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status) ||
        WEXITSTATUS(wait_status) != 0) {
      return false;
    }
    run_as_user_ = {user, group};
    tool_ = copy.string();
    return true;
  }

#endif

  // Runs toktxt with `args` in the directory, standard input from /dev/null, or from `stdin_path`.
  RunResult Run(const std::vector<std::string>& args, const char* stdin_path = "/dev/null") const {
    const std::filesystem::path out_path = dir_.string() + ".out";
    const std::filesystem::path err_path = dir_.string() + ".err";
    const std::string tool = tool_.empty() ? ToolPath() : tool_;
    RunResult result;
#ifdef _WIN32
    PROCESS_INFORMATION process = StartProcess(tool, args, dir_, stdin_path, out_path, err_path);
    result.status = WaitForProcess(process);
#else
    std::vector<char*> argv = Arguments(tool, args);
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(stdin_path, O_RDONLY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir_.c_str()) != 0) {
        _exit(127);
      }
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (run_as_user_ && (setgroups(0, nullptr) != 0 || setgid(run_as_user_->second) != 0 ||
                           setuid(run_as_user_->first) != 0)) {
        _exit(127);
      }
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
      result.status = WEXITSTATUS(wait_status);
    }
#endif
    result.out = ReadFile(out_path);
    result.err = ReadFile(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
  }

 private:
  std::filesystem::path dir_;
  std::map<std::string, std::string> inputs_;
#ifndef _WIN32
  std::optional<std::pair<uid_t, gid_t>> run_as_user_;
#endif
  std::string tool_;  // the tool that Run runs, when not ToolPath(): the copy that RunAs made
};

// A test that needs POSIX machinery (permission bits for another user, the umask, signals,
// symbolic links, namespaces, pseudo-terminals) is left out of the Windows build by #ifndef
// _WIN32, and this test, which skips with the reason, stands in its place there.
#define TOKTXT_POSIX_ONLY_TEST(suite, name, reason) \
  TEST_F(suite, name) {                             \
    GTEST_SKIP() << "POSIX only: " << reason;       \
  }

// The separator the tool puts between a folder and a name it joins (a name found by -r below
// the folder named, a listing put in the folder of -d): "\" on Windows, as its users write
// paths, "/" elsewhere. The parts of a path that the command line gave keep their own.
#ifdef _WIN32
inline constexpr char kJoin = '\\';
#else
inline constexpr char kJoin = '/';
#endif

// The expected text `text` with each "|" as kJoin: "CD/A|X.BAS" for the file X.BAS that the walk
// of "CD/" found in its folder A.
inline std::string Joined(std::string text) {
  std::replace(text.begin(), text.end(), '|', kJoin);
  return text;
}

// The console lines of a report, each ended by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

}  // namespace toktxt::tests

#endif  // TOKTXT_TESTS_TOOL_RUNNER_H_
