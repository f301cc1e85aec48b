// The console: where messages go, and the key wait after a failure report.
#ifndef TOKTXT_APP_CONSOLE_H_
#define TOKTXT_APP_CONSOLE_H_

#include <unistd.h>

#include <string_view>

namespace toktxt {

// Where messages go: standard output, or standard error when the listing goes to standard output.
class Console {
 public:
  void UseStandardError() { fd_ = STDERR_FILENO; }
  // A whole message line; the line end is CR LF.
  void Line(std::string_view text);
  void Raw(std::string_view bytes);

 private:
  int fd_ = STDOUT_FILENO;
};

// On an interactive console: the prompt, a short pause, typed-ahead keys thrown away, one key
// read without echo; the terminal settings are restored afterwards.
void WaitForKey(Console& console);

}  // namespace toktxt

#endif  // TOKTXT_APP_CONSOLE_H_
