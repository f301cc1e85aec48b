#include "app/console.h"

#include <termios.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

namespace toktxt {

void Console::Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Raw(line);
}

void Console::Raw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // nowhere left to report to
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

namespace {

// The terminal settings to restore when the key wait is cut short by a signal.
termios saved_terminal;

extern "C" void RestoreTerminalAndExit(int) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  _exit(1);
}

}  // namespace

void WaitForKey(Console& console) {
  console.Raw("\r\nHit any key to return to system");
  const timespec pause = {0, 250'000'000};
  nanosleep(&pause, nullptr);
  if (tcgetattr(STDIN_FILENO, &saved_terminal) == 0) {
    struct sigaction restore = {};
    restore.sa_handler = RestoreTerminalAndExit;
    sigaction(SIGTERM, &restore, nullptr);
    sigaction(SIGHUP, &restore, nullptr);
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);  // keys typed ahead do not count
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  }
  console.Raw("\r\n");
}

}  // namespace toktxt
