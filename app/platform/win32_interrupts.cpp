#include "app/platform/win32_interrupts.h"

#include <windows.h>

#include <cstdint>

#include "front/exit_status.h"

namespace toktxt {
namespace {

// Read by the handler under the lock, which needs no setup (a slim lock, statically initialized).
SRWLOCK lock = SRWLOCK_INIT;
struct Removal {
  bool armed = false;
  std::wstring path;
};
Removal removals[kTemporaryFilesAtOnce];

BOOL WINAPI EndRun(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EndAsInterrupted(kInterrupted);
}

DWORD WINAPI SendEvent(void* event) {
  EndRun(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

}  // namespace

void EndAsInterrupted(unsigned status) {
  // The lock is kept until the process has gone, so the run cannot go on to a step meanwhile.
  AcquireSRWLockExclusive(&lock);
  for (const Removal& removal : removals) {
    if (removal.armed) {
      DeleteFileW(removal.path.c_str());
    }
  }
  ExitProcess(status);
}

void InterruptAsTheConsoleWould(unsigned long event) {
  const HANDLE thread =
      CreateThread(nullptr, 0, SendEvent,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
  }
}

InterruptionsHeld::InterruptionsHeld() {
  AcquireSRWLockExclusive(&lock);
}

InterruptionsHeld::~InterruptionsHeld() {
  ReleaseSRWLockExclusive(&lock);
}

void HandleInterruptions() {
  SetConsoleCtrlHandler(EndRun, TRUE);
}

int RemoveOnInterruption(const std::wstring& path) {
  for (int slot = 0; slot < static_cast<int>(kTemporaryFilesAtOnce); ++slot) {
    if (!removals[slot].armed) {
      removals[slot].path = path;
      removals[slot].armed = true;
      return slot;
    }
  }
  return -1;
}

void ForgetRemoveOnInterruption(int slot) {
  if (slot >= 0) {
    removals[slot].armed = false;
  }
}

}  // namespace toktxt
