// The standard streams, the key wait and the process on POSIX.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <limits>

#include "app/platform/platform.h"
#include "app/platform/posix_descriptor.h"
#include "app/platform/posix_interrupts.h"

namespace toktxt {
namespace {

int DescriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
  }
  return STDERR_FILENO;
}

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the run
// opens later is taken for a console stream.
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

// Raises the soft limit of open files to the hard limit, as far as the system takes it: a batch
// run holds files for each input in flight and a folder for each level of the walk, and the soft
// limit (often 1,024 beside a hard limit of many thousands) is meant to be raised by a process
// that needs more. The tool uses no select(), whose sets stop at 1,024 descriptors. A limit that
// cannot be raised stays as it is, and the run takes what it allows (OpenFilesLimit).
void RaiseOpenFilesLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) {
    return;
  }
  // No system takes an infinite soft limit of open files: Linux takes up to fs.nr_open, 2^20
  // unless changed.
  constexpr rlim_t kMostWanted = rlim_t{1} << 20;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kMostWanted : limit.rlim_max;
  if (wanted > limit.rlim_cur) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);  // refused: the soft limit stays
  }
}

}  // namespace

StreamFacts InspectStream(StandardStream stream) {
  const int fd = DescriptorOf(stream);
  StreamFacts facts;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    facts.regular = true;
    facts.first = FirstByteOf(fd);
    facts.id = IdOf(status);
  }
  return facts;
}

std::optional<FileId> StreamId(StandardStream stream) {
  struct stat status;
  if (fstat(DescriptorOf(stream), &status) != 0) {
    return std::nullopt;
  }
  return IdOf(status);
}

bool IsConsole(StandardStream stream) {
  return isatty(DescriptorOf(stream)) != 0;
}

int WriteStream(StandardStream stream, std::string_view bytes) {
  const int fd = DescriptorOf(stream);
  std::size_t done = 0;
  return WriteAll(fd, bytes, done);
}

void ReadOneKey() {
  const timespec pause = {0, 250'000'000};
  nanosleep(&pause, nullptr);
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    return;
  }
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

void PrepareProcess() {
  // A file size limit (ulimit -f) then fails the write with EFBIG, reported as "Disk full" and
  // undone as any failed write is, instead of ending the run with the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  OpenClosedStandardStreams();
  RaiseOpenFilesLimit();
}

void HandleInterruptions() {
  HandleEndingSignals();
}

std::vector<std::thread> StartQuietThreads(unsigned count, const std::function<void()>& serve) {
  const EndingSignalsHeld held;  // the threads inherit the blocked signals
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back(serve);
  }
  return threads;
}

std::size_t OpenFilesLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

std::vector<std::string> CommandWords(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
}

}  // namespace toktxt
