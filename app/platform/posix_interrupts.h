// What a signal that ends the run must undo before the process goes: a temporary listing file
// not yet renamed onto its name, and the terminal settings changed by the key wait.
//
// The signals are SIGINT, SIGQUIT, SIGTERM and SIGHUP. On one of them the handler undoes what is
// registered, puts back the signal's default action and raises it again, so the run ends the way
// it would have ended without the handler (the exit status shows the signal). A signal ignored
// when the process started stays ignored. This is the only process-wide state of the tool, and it
// holds one temporary file and one terminal at a time.
#ifndef TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_
#define TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_

#include <signal.h>
#include <termios.h>

namespace toktxt {

// The ending signals blocked for the life of the object: a step and its registration (creating
// a file and naming it for removal, renaming it and forgetting it) then happen as one.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  sigset_t before_;
};

// The file `name` in the folder open as `folder` is removed if a signal ends the run. `name` must
// be shorter than kLongestRemovedName. Replaces an earlier registration.
inline constexpr unsigned kLongestRemovedName = 256;
void RemoveOnSignal(int folder, const char* name);
void ForgetRemoveOnSignal();

// The terminal on standard input gets `settings` back if a signal ends the run.
void RestoreTerminalOnSignal(const termios& settings);
void ForgetRestoreTerminalOnSignal();

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_
