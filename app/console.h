// The console: where messages go, and the key wait after a failure report.
#ifndef TOKTXT_APP_CONSOLE_H_
#define TOKTXT_APP_CONSOLE_H_

#include <sys/types.h>
#include <unistd.h>

#include <string_view>

namespace toktxt {

// Where messages go: standard output, or standard error when the listing goes to standard output.
// A stream that holds a program is never written: one that is a program file of the run (standard
// output appended to it, say), or any regular file whose first byte is that of a tokenized or
// protected program. The messages then take the other stream, or none when that one holds a
// program too. The streams are looked at when the console is made; the program files are named
// to it, all of them, before the first message of a run, and compared with the two streams as
// they are named: the console keeps no list of them, however many a batch run has.
class Console {
 public:
  Console();
  void UseStandardError();
  // A program file of the run, identified by device and inode.
  void AvoidFile(dev_t device, ino_t inode);
  // Lines end in LF alone from now on.
  void UseLineFeed() { line_end_ = "\n"; }
  std::string_view line_end() const { return line_end_; }
  // A whole message line; the line end is CR LF, or LF after UseLineFeed.
  void Line(std::string_view text);
  void Raw(std::string_view bytes);

 private:
  // Standard output or standard error as it was when the console was made.
  struct Stream {
    bool regular = false;        // a regular file, which may be a program file of the run
    bool holds_program = false;  // its first byte is a program's kind byte, or it is a program file
    dev_t device = 0;
    ino_t inode = 0;
  };

  static Stream Inspect(int fd);
  bool Avoided(const Stream& stream) const;
  void ChooseStream();

  bool listing_on_standard_output_ = false;
  Stream output_;
  Stream error_;
  int fd_ = STDOUT_FILENO;  // -1: nowhere
  std::string_view line_end_ = "\r\n";
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the run
// opens later is taken for a console stream. Called first, before any file is opened.
void OpenClosedStandardStreams();

// On an interactive console: the prompt, a short pause, typed-ahead keys thrown away, one key
// read without echo; the terminal settings are restored afterwards, and also when a signal
// (SIGINT, SIGQUIT, SIGTERM, SIGHUP) ends the wait, which then ends the run as that signal does.
void WaitForKey(Console& console);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONSOLE_H_
