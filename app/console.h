// The console: where messages go, and the key wait after a failure report.
#ifndef TOKTXT_APP_CONSOLE_H_
#define TOKTXT_APP_CONSOLE_H_

#include <sys/types.h>
#include <unistd.h>

#include <string_view>

namespace toktxt {

// Where messages go: standard output, or standard error when the listing goes to standard output.
// A stream that is the program file itself (standard output appended to it, say) is never
// written: the messages then take the other stream, or none when that one is the program too.
class Console {
 public:
  void UseStandardError();
  // The program file of the run, identified by device and inode; replaces an earlier one.
  void AvoidFile(dev_t device, ino_t inode);
  // Lines end in LF alone from now on.
  void UseLineFeed() { line_end_ = "\n"; }
  std::string_view line_end() const { return line_end_; }
  // A whole message line; the line end is CR LF, or LF after UseLineFeed.
  void Line(std::string_view text);
  void Raw(std::string_view bytes);

 private:
  void ChooseStream();

  bool listing_on_standard_output_ = false;
  bool avoid_file_ = false;
  dev_t avoided_device_ = 0;
  ino_t avoided_inode_ = 0;
  int fd_ = STDOUT_FILENO;  // -1: nowhere
  std::string_view line_end_ = "\r\n";
};

// On an interactive console: the prompt, a short pause, typed-ahead keys thrown away, one key
// read without echo; the terminal settings are restored afterwards, and also when a signal
// (SIGINT, SIGQUIT, SIGTERM, SIGHUP) ends the wait, which then ends the run as that signal does.
void WaitForKey(Console& console);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONSOLE_H_
