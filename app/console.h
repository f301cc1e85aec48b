// The console: where messages go, and the key wait after a failure report.
#ifndef TOKTXT_APP_CONSOLE_H_
#define TOKTXT_APP_CONSOLE_H_

#include <string_view>

#include "app/platform/platform.h"

namespace toktxt {

// Where messages go: standard output, or standard error when the listing goes to standard output.
// A stream that holds a program is never written: one that is a program file of the run (standard
// output appended to it, say), any regular file whose first byte is that of a tokenized or
// protected program, or one that holds bytes which cannot be read back (open for writing only,
// where no /proc lets it be read), which may be a program. The messages then take the other stream,
// or none when that one holds a program too. The streams are looked at when the console is made;
// the program files are named to it, all of them, before the first message of a run, and compared
// with the two streams as they are named: the console keeps no list of them, however many a batch
// run has.
class Console {
 public:
  Console();
  void UseStandardError();
  // A program file of the run, by its identity.
  void AvoidFile(const FileId& file);
  // Lines end in LF alone from now on.
  void UseLineFeed() { line_end_ = "\n"; }
  std::string_view line_end() const { return line_end_; }
  // A whole message line; the line end is CR LF, or LF after UseLineFeed.
  void Line(std::string_view text);
  void Raw(std::string_view bytes);

 private:
  void ChooseStream();

  bool listing_on_standard_output_ = false;
  StreamFacts output_;
  StreamFacts error_;
  bool silent_ = false;  // both streams hold programs: nowhere
  StandardStream stream_ = StandardStream::kOutput;
  std::string_view line_end_ = "\r\n";
};

// On an interactive console: the prompt, a short pause, typed-ahead keys thrown away, one key
// read without echo; the console's settings are restored afterwards, and also when an
// interruption (a signal, Ctrl-C) ends the wait, which then ends the run as it does.
void WaitForKey(Console& console);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONSOLE_H_
