#include "app/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "app/files.h"
#include "app/signal_cleanup.h"

namespace toktxt {

Console::Stream Console::Inspect(int fd) {
  Console::Stream stream;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    stream.regular = true;
    stream.holds_program = HoldsProgram(fd);
    stream.device = status.st_dev;
    stream.inode = status.st_ino;
  }
  return stream;
}

Console::Console() : output_(Inspect(STDOUT_FILENO)), error_(Inspect(STDERR_FILENO)) {
  ChooseStream();
}

void Console::UseStandardError() {
  listing_on_standard_output_ = true;
  ChooseStream();
}

void Console::AvoidFile(dev_t device, ino_t inode) {
  for (Stream* stream : {&output_, &error_}) {
    if (stream->regular && stream->device == device && stream->inode == inode) {
      stream->holds_program = true;
    }
  }
  ChooseStream();
}

bool Console::Avoided(const Stream& stream) const {
  return stream.holds_program;
}

void Console::ChooseStream() {
  if (!listing_on_standard_output_ && !Avoided(output_)) {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = Avoided(error_) ? -1 : STDERR_FILENO;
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

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is `fd`, since those below it are open by now.
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) {
      // No /dev/null (a bare chroot): a descriptor that takes no read and no write holds the place.
      opened = open("/", O_PATH | O_DIRECTORY);
    }
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace toktxt
