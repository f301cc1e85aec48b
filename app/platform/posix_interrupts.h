// What a signal that ends the run must undo before the process goes: a temporary listing file
// not yet renamed onto its name, and the terminal settings changed by the key wait.
//
// The signals are SIGINT, SIGQUIT, SIGTERM and SIGHUP. On one of them the handler undoes what is
// registered, puts back the signal's default action and raises it again, so the run ends the way
// it would have ended without the handler (the exit status shows the signal). A signal ignored
// when the process started stays ignored. This is the only process-wide state of the tool: up to
// kRemovalSlots temporary files at a time (the outputs that the workers of a batch run write side
// by side) and one terminal. The signals are handled by the main thread, which blocks them only
// for the moment of a step (EndingSignalsHeld); the workers keep them blocked, and create and
// register their files inside a CreationUnderWay.
#ifndef TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_
#define TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_

#include <signal.h>
#include <termios.h>

#include "app/platform/platform.h"

namespace toktxt {

// The ending signals blocked in the calling thread for the life of the object: a step and its
// registration (creating a file and naming it for removal, renaming it and forgetting it) then
// happen as one.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  sigset_t before_;
};

// Installs the handler now, before threads that register files start.
void HandleEndingSignals();

// Held by a thread from before it creates a temporary file until it is registered: the handler
// waits for every creation under way to be registered before it removes the files, and a thread
// that starts a creation once the run is ending waits for the end instead.
class CreationUnderWay {
 public:
  CreationUnderWay();
  CreationUnderWay(const CreationUnderWay&) = delete;
  CreationUnderWay& operator=(const CreationUnderWay&) = delete;
  ~CreationUnderWay();
};

// The file `name` in the folder open as `folder` is removed if a signal ends the run. `name` must
// be shorter than kLongestRemovedName. Returns the registration, for ForgetRemoveOnSignal, or -1
// when all kRemovalSlots are taken (the file is then not removed).
inline constexpr unsigned kLongestRemovedName = 256;
inline constexpr unsigned kRemovalSlots = kTemporaryFilesAtOnce;
int RemoveOnSignal(int folder, const char* name);
// The file of registration `slot` (-1: none) is no longer removed.
void ForgetRemoveOnSignal(int slot);

// The terminal on standard input gets `settings` back if a signal ends the run.
void RestoreTerminalOnSignal(const termios& settings);
void ForgetRestoreTerminalOnSignal();

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_POSIX_INTERRUPTS_H_
