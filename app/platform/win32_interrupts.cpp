#include "app/platform/win32_interrupts.h"

#include <windows.h>

#include <cstdint>

namespace toktxt {
namespace {

// Read by the handler under the lock, which needs no setup (a slim lock, statically initialized).
SRWLOCK lock = SRWLOCK_INIT;
std::wstring* removal = nullptr;  // the path of the temporary file, when one is named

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
  // The lock is kept until the process has gone, so the run cannot go on to a step meanwhile.
  AcquireSRWLockExclusive(&lock);
  if (removal != nullptr) {
    DeleteFileW(removal->c_str());
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

DWORD WINAPI SendEvent(void* event) {
  EndRun(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

}  // namespace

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

void RemoveOnInterruption(const std::wstring& path) {
  static std::wstring held;
  held = path;
  removal = &held;
}

void ForgetRemoveOnInterruption() {
  removal = nullptr;
}

}  // namespace toktxt
