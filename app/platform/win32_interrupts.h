// What an interruption that ends the run must undo before the process goes: a temporary file
// not yet put under its name.
//
// The interruptions are Ctrl-C and Ctrl-Break, the console window closed, the user logging off
// and the system shutting down (SetConsoleCtrlHandler). The handler runs on a thread of its own:
// it takes the lock that the steps of a temporary file hold (creating it and naming it for
// removal, putting it under its name and forgetting it), removes the file named, and ends the
// process with the status a POSIX shell gives a run ended by Ctrl-C (kInterrupted, 130, of
// front/exit_status.h), in place of Windows' STATUS_CONTROL_C_EXIT. This is the only
// process-wide state of the tool: up to kTemporaryFilesAtOnce temporary files at a time (the
// outputs that the workers of a batch run write side by side).
#ifndef TOKTXT_APP_PLATFORM_WIN32_INTERRUPTS_H_
#define TOKTXT_APP_PLATFORM_WIN32_INTERRUPTS_H_

#include <string>

#include "app/platform/platform.h"

namespace toktxt {

// The lock of the handler held for the life of the object: a step and its registration then
// happen as one.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
  ~InterruptionsHeld();
};

// The file `path` (a wide path) is removed if an interruption ends the run. Called with the
// lock held. Returns the registration, for ForgetRemoveOnInterruption, or -1 when all
// kTemporaryFilesAtOnce are taken (the file is then not removed).
int RemoveOnInterruption(const std::wstring& path);
// The file of registration `slot` (-1: none) is no longer removed. Called with the lock held.
void ForgetRemoveOnInterruption(int slot);

// Ends the process now with `status`, as an interruption ends it: every temporary file named for
// removal goes first. For a reader of a standard stream that went away (kReaderGone), as SIGPIPE
// ends the run on POSIX. Called without the lock held.
[[noreturn]] void EndAsInterrupted(unsigned status);

// Runs the handler for `event` on a thread of its own, as Windows does when the console sends
// one; the process ends there. For the build made for the tests, where no console may be at
// hand to send the event (wine started without a terminal). Called without the lock held.
void InterruptAsTheConsoleWould(unsigned long event);

}  // namespace toktxt

#endif  // TOKTXT_APP_PLATFORM_WIN32_INTERRUPTS_H_
