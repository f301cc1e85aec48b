// The key wait after a failure report, on a pseudo-terminal standing in for the console.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "front/failure.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

class KeyWait : public tests::ToolTest {
 protected:
  // Starts the tool on a pseudo-terminal, in the directory, on a missing program: its failure
  // report ends in the key wait. Gives the child's pid and the terminal's controlling side.
  pid_t StartOnTerminal(int& terminal) const {
    const std::string tool = tests::ToolPath();
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // the signals that end a run leave no core file
      if (chdir(dir().c_str()) != 0) {
        _exit(127);
      }
      execl(tool.c_str(), tool.c_str(), "MISSING.BAS", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  // Reads from the terminal until `text` has arrived, for at most five seconds.
  bool ReadUntil(int terminal, std::string& seen, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd ready = {terminal, POLLIN, 0};
      if (poll(&ready, 1, 100) == 1) {
        char buffer[256];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
          return seen.find(text) != std::string::npos;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return true;
  }

  // A run of the tool on the terminal that has shown the key wait's prompt.
  struct Prompted {
    pid_t pid = -1;
    int terminal = -1;
    termios before{};  // the terminal's settings before the tool changed them
    std::string seen;  // what the terminal has shown
  };
  // Starts the run and reads the terminal up to the prompt; fails the test if that goes wrong.
  void StartAtThePrompt(Prompted& run) {
    run.pid = StartOnTerminal(run.terminal);
    ASSERT_GE(run.pid, 0);
    ASSERT_EQ(tcgetattr(run.terminal, &run.before), 0);
    EXPECT_TRUE(ReadUntil(run.terminal, run.seen, "Hit any key to return to system")) << run.seen;
  }
};

TEST_F(KeyWait, WaitsForOneKeyAndRestoresTheTerminal) {
  Prompted run;
  ASSERT_NO_FATAL_FAILURE(StartAtThePrompt(run));
  const pid_t pid = run.pid;
  const int terminal = run.terminal;
  const termios& before = run.before;
  std::string& seen = run.seen;
  // Still waiting after the pause in which typed-ahead keys are thrown away.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the tool did not wait for a key";
  termios waiting;
  ASSERT_EQ(tcgetattr(terminal, &waiting), 0);
  EXPECT_EQ(waiting.c_lflag & ECHO, 0u) << "the key is echoed";

  ASSERT_EQ(write(terminal, "x", 1), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the tool did not end after the key";
    }
    ReadUntil(terminal, seen, "\x01");  // drains output meanwhile
  }
  // The line end that the tool wrote just before it ended may still wait in the terminal.
  ReadUntil(terminal, seen, "Hit any key to return to system\r\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  termios after;
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(terminal);

  // The terminal shows the report, the prompt and the line end after the key; the key itself is
  // not echoed. (The terminal turns each LF into CR LF on output.)
  std::string shown;
  for (const char c : seen) {
    if (c != '\r') {
      shown += c;
    }
  }
  std::string expected;
  for (const char c : FailureReport("File not found", Step::kOpenInput) +
                          "\r\nHit any key to return to system\r\n") {
    if (c != '\r') {
      expected += c;
    }
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(KeyWait, ASignalRestoresTheTerminalAndEndsTheRun) {
  for (const int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    Prompted run;
    ASSERT_NO_FATAL_FAILURE(StartAtThePrompt(run));
    const pid_t pid = run.pid;
    const int terminal = run.terminal;
    const termios& before = run.before;
    // Signalled once the terminal is set for the key.
    termios waiting = before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((waiting.c_lflag & ECHO) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(tcgetattr(terminal, &waiting), 0);
    }
    EXPECT_EQ(waiting.c_lflag & (ECHO | ICANON), 0u) << "signal " << signal_number;

    ASSERT_EQ(kill(pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", status " << status;
    termios after;
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "signal " << signal_number;
    close(terminal);
  }
}

}  // namespace
}  // namespace toktxt
