// toktxt: the command-line tool. Reads the command line and the program file, hands the bytes to
// the library, writes the listing and the console report, and sets the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/failure.h"
#include "decode/character_map.h"
#include "decode/convert.h"
#include "numtext/number_text.h"

namespace toktxt {
namespace {

// Saved programs reach 58 KB; the 16-bit line links of the format keep them below 64 KB.
constexpr std::size_t kLargestProgram = 65535;

constexpr std::string_view kUsage[] = {
    "TOKTXT " TOKTXT_VERSION " - GW-BASIC program listings",
    "Turns a GW-BASIC program saved in tokenized (binary) form",
    "into a plain-text listing, one text line per program line.",
    "Free software, provided as is, without any warranty.",
    "Run with --help for this screen, --version for the version.",
    "",
    "   Usage: TOKTXT basfile [outfile] [options]",
    "Examples: TOKTXT test.bas, TOKTXT test.bas fixed.bas",
    " Options: /f   Try to fix corrupted files",
    "          /p   Decode a protected program",
    "          /u   Write the listing in UTF-8 (/u:850 for code page 850)",
};

// A failure of a run-time step; thrown inside the run and reported by main.
struct RunTimeFailure {
  std::string_view text;
  Step step;
};

// Where messages go: standard output, or standard error when the listing goes to standard output.
class Console {
 public:
  void UseStandardError() { fd_ = STDERR_FILENO; }
  void Line(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    Raw(line);
  }
  void Raw(std::string_view bytes) {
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

 private:
  int fd_ = STDOUT_FILENO;
};

// A descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now; returns the error number of a failed close, or 0.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

struct ProgramFile {
  std::vector<std::uint8_t> bytes;
  dev_t device = 0;
  ino_t inode = 0;
};

bool DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
  struct stat status;
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

ProgramFile LoadProgramText(const std::string& name) {
  // Opened for reading only: the program file is never written.
  FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT && DirectoryOf(name)) {
      throw RunTimeFailure{"File not found", Step::kOpenInput};
    }
    throw RunTimeFailure{FailureText(error, FileAction::kOpening), Step::kOpenInput};
  }
  struct stat status;
  if (fstat(file.get(), &status) != 0) {
    throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISDIR(status.st_mode)) {
    throw RunTimeFailure{FailureText(EISDIR, FileAction::kOpening), Step::kOpenInput};
  }
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  ProgramFile program{{}, status.st_dev, status.st_ino};
  // One read of the whole file; a pipe or device may need more, up to one byte past the limit.
  program.bytes.resize(kLargestProgram + 1);
  std::size_t size = 0;
  while (size < program.bytes.size()) {
    const ssize_t got = read(file.get(), program.bytes.data() + size, program.bytes.size() - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kOpening), Step::kReadInput};
    }
    if (got == 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  if (size > kLargestProgram) {
    throw RunTimeFailure{"Illegal function call", Step::kReadInput};
  }
  program.bytes.resize(size);
  return program;
}

// A refusal that needs no failure report: one message line, exit status 1.
std::optional<std::string_view> OutputRefusal(const std::string& name, const ProgramFile& input) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) {
    return std::nullopt;  // a missing output is created; other troubles show when it is opened
  }
  if (status.st_dev == input.device && status.st_ino == input.inode) {
    return "Output file is the input file";
  }
  if (S_ISREG(status.st_mode)) {
    FileDescriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::uint8_t first = 0;
    if (file.get() >= 0 && read(file.get(), &first, 1) == 1 && (first == 0xFF || first == 0xFE)) {
      return "Output file is a tokenized program";
    }
  }
  return std::nullopt;
}

// Writes all of `bytes`, or throws with what fitted written.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kWriting), Step::kWriteOutput};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The listing file: created before its text is written, deleted when the program is refused.
class ListingFile {
 public:
  explicit ListingFile(const std::string& name) : name_(name), to_standard_output_(name == "-") {
    if (to_standard_output_) {
      return;
    }
    file_.emplace(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (file_->get() < 0) {
      throw RunTimeFailure{FailureText(errno, FileAction::kCreating), Step::kOpenOutput};
    }
    if (fstat(file_->get(), &status_) != 0) {
      status_ = {};
    }
  }

  void Write(std::string_view bytes) {
    WriteAll(to_standard_output_ ? STDOUT_FILENO : file_->get(), bytes);
  }

  void Close() {
    if (file_) {
      if (const int error = file_->Close(); error != 0) {
        throw RunTimeFailure{FailureText(error, FileAction::kWriting), Step::kWriteOutput};
      }
    }
  }

  // Closes and deletes the file, if the name still stands for the plain file that was created:
  // a device or a file put in its place meanwhile is left alone.
  void Delete() {
    if (!file_) {
      return;
    }
    file_->Close();
    struct stat now;
    if (S_ISREG(status_.st_mode) && stat(name_.c_str(), &now) == 0 &&
        now.st_dev == status_.st_dev && now.st_ino == status_.st_ino) {
      unlink(name_.c_str());
    }
  }

 private:
  std::string name_;
  bool to_standard_output_;
  std::optional<FileDescriptor> file_;
  struct stat status_ = {};
};

// The terminal settings to restore when the key wait is cut short by a signal.
termios saved_terminal;

extern "C" void RestoreTerminalAndExit(int) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  _exit(1);
}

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

std::optional<int> CodePageNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

// The run from the settled names to the closing report. Returns the exit status.
int Convert(const CommandLine& line, Console& console) {
  const std::string output_name =
      line.given_output_name.empty() ? DeriveOutputName(line.input_name) : line.given_output_name;
  if (output_name == "-") {
    console.UseStandardError();
  }

  Options options;
  options.fix_mode = line.fix_mode;
  options.decipher = line.decipher;
  std::optional<CharacterMap> character_map;
  if (line.utf8) {
    if (const std::optional<int> code_page = CodePageNumber(line.code_page)) {
      character_map = DosCharacterMap(*code_page);
    }
    if (!character_map) {
      console.Line("Unknown code page: " + line.code_page);
      return 1;
    }
    options.character_map = &*character_map;
  }

  const ProgramFile program = LoadProgramText(line.input_name);
  const Conversion conversion = toktxt::Convert(program.bytes, options);
  switch (conversion.outcome) {
    case Outcome::kEmpty:
      throw RunTimeFailure{"Illegal function call", Step::kHeaderTest};
    case Outcome::kProtected:
      console.Line("File is protected");
      console.Line("Try again with the /P switch");
      return 1;
    case Outcome::kNotTokenized:
      console.Line("no Binary GWBasic file");
      return 1;
    default:
      break;
  }

  if (output_name != "-") {
    if (const std::optional<std::string_view> refusal = OutputRefusal(output_name, program)) {
      console.Line(*refusal);
      return 1;
    }
  }
  ListingFile listing(output_name);
  if (conversion.outcome == Outcome::kRefusedToken) {
    listing.Delete();
    console.Line("Error in file");
    console.Line("Position:" + DoubleText(static_cast<double>(conversion.position)) + " ");
    return 1;
  }
  listing.Write(conversion.listing);
  listing.Close();
  if (conversion.outcome == Outcome::kEndOfInput) {
    throw RunTimeFailure{"Illegal function call", Step::kDecode};
  }

  console.Line(line.input_name + " converted into " + output_name);
  if (conversion.corrupt_seen && !line.fix_mode) {
    console.Line("");
    console.Line("ATTENTION: File is corrupt");
    console.Line("Try again with the /F switch");
  }
  if (conversion.unknown_tokens > 0) {
    console.Line("");
    console.Line(
        "ATTENTION: Unknown keyword tokens left out: " + std::to_string(conversion.unknown_tokens) +
        ", first at position: " + std::to_string(conversion.first_unknown_position));
  }
  return 0;
}

int Run(int argc, char** argv) {
  // Settled once, before anything is printed.
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : argc), argv + argc);
  const CommandLine line = ParseCommandLine(words);
  Console console;

  if (line.version && !line.help) {
    console.Line("TOKTXT " TOKTXT_VERSION);
    return 0;
  }
  if (line.help || line.input_name.empty()) {
    for (const std::string_view text : kUsage) {
      console.Line(text);
    }
    return 0;
  }
  try {
    return Convert(line, console);
  } catch (const RunTimeFailure& failure) {
    console.Raw(FailureReport(failure.text, failure.step));
    if (interactive) {
      WaitForKey(console);
    }
    return 1;
  }
}

}  // namespace
}  // namespace toktxt

int main(int argc, char** argv) {
  return toktxt::Run(argc, argv);
}
