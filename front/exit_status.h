// The exit status of a run: which way a run ends gives which status, in one place, with the lines
// of --help that tell them.
#ifndef TOKTXT_FRONT_EXIT_STATUS_H_
#define TOKTXT_FRONT_EXIT_STATUS_H_

#include <string>
#include <string_view>
#include <vector>

namespace toktxt {

// The statuses the tool sets itself. A run ended by a signal gets the shell's 128+N instead
// (141 for SIGPIPE: the reader of the listing on standard output went away). Windows has no
// signals: there the tool ends such a run itself with the same numbers (kReaderGone,
// kInterrupted).
enum class ExitStatus : int {
  kSuccess = 0,  // every program converted, or the usage screen or the version shown
  kFailure = 1,  // anything else: a program not converted, a command line refused
};

// What became of one input of a run, a program or a text (/T).
enum class InputResult {
  kConverted,     // its listing written (with /T: its program)
  kPassedOver,    // a text file found below a folder, beside the programs, left alone (with
                  // --all-files, any other file found that is no program)
  kNotConverted,  // refused, or its run ended by a failure
  kCopied,        // a text file found below a folder, its listing written into the -d folder
};

// The statuses of a run's programs gathered as they run: the run's status is kFailure when any
// program was not converted, else kSuccess (also for a run that found no program).
class RunStatus {
 public:
  void Add(InputResult result) {
    if (result == InputResult::kNotConverted) {
      status_ = ExitStatus::kFailure;
    }
  }
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_ = ExitStatus::kSuccess;
};

// The statuses of a run ended from outside, as a POSIX shell reports them: 128 + SIGPIPE when
// the reader of standard output (or standard error) went away, 128 + SIGINT for Ctrl-C. The
// Windows side ends with them itself: a reader gone, and Ctrl-C, Ctrl-Break, the console window
// closed, the user logging off or the system shutting down.
inline constexpr int kReaderGone = 141;
inline constexpr int kInterrupted = 130;

// The number the process returns.
constexpr int StatusNumber(ExitStatus status) {
  return static_cast<int>(status);
}

// The lines of --help that tell the exit statuses of the system the build is for, "Exit status:
// 0  every program ..." first; each without its line end.
std::vector<std::string> ExitStatusLines();

}  // namespace toktxt

#endif  // TOKTXT_FRONT_EXIT_STATUS_H_
