#include "app/console.h"

#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "app/signal_cleanup.h"

namespace toktxt {

void Console::UseStandardError() {
  listing_on_standard_output_ = true;
  ChooseStream();
}

void Console::AvoidFile(dev_t device, ino_t inode) {
  avoid_file_ = true;
  avoided_device_ = device;
  avoided_inode_ = inode;
  ChooseStream();
}

void Console::ChooseStream() {
  const auto is_avoided = [this](int fd) {
    struct stat status;
    return avoid_file_ && fstat(fd, &status) == 0 && status.st_dev == avoided_device_ &&
           status.st_ino == avoided_inode_;
  };
  if (listing_on_standard_output_) {
    fd_ = is_avoided(STDERR_FILENO) ? -1 : STDERR_FILENO;
  } else if (!is_avoided(STDOUT_FILENO)) {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = is_avoided(STDERR_FILENO) ? -1 : STDERR_FILENO;
  }
}

void Console::Line(std::string_view text) {
  std::string line(text);
  line += line_end_;
  Raw(line);
}

void Console::Raw(std::string_view bytes) {
  if (fd_ < 0) {
    return;
  }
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

void WaitForKey(Console& console) {
  console.Raw(std::string(console.line_end()) + "Hit any key to return to system");
  const timespec pause = {0, 250'000'000};
  nanosleep(&pause, nullptr);
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) == 0) {
    RestoreTerminalOnSignal(saved);
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);  // keys typed ahead do not count
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    ForgetRestoreTerminalOnSignal();
  }
  console.Raw(console.line_end());
}

}  // namespace toktxt
