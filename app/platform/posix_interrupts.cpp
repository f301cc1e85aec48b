#include "app/platform/posix_interrupts.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace toktxt {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The temporary files to remove, each in a slot of its own. Read by the handler, so only plain
// data and lock-free atomics: a slot is taken (kFilling) before its data is written, armed
// (kArmed) once the data is complete, and freed (kFree) before it may be taken again. A thread
// fills a slot only inside a CreationUnderWay, which the handler waits for, so the handler never
// meets a slot half filled; any thread may free one.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };
struct Removal {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[kLongestRemovedName] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
Removal removals[kRemovalSlots];

// A thread that creates a temporary file counts itself in `creations` until the file is
// registered; the handler sets `ending` and waits for `creations` to fall to 0 before it removes
// the registered files. Both sides write their own flag before they read the other's (sequential
// consistency), so either the handler sees the creation and waits for its registration, or the
// creating thread sees the end and creates nothing.
std::atomic<int> creations{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

volatile sig_atomic_t terminal_armed = 0;
termios terminal_settings = {};

// Only async-signal-safe calls: unlinkat, tcsetattr, sigaction, raise.
extern "C" void EndRun(int signal_number) {
  ending.store(true);
  while (creations.load() > 0) {
    // A worker between creating its temporary file and registering it: a few instructions.
  }
  for (Removal& removal : removals) {
    if (removal.state.load() == kArmed) {
      unlinkat(removal.folder, removal.name, 0);
    }
  }
  if (terminal_armed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_settings);
  }
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Delivered with the default action as soon as the handler returns and unblocks the signal.
  raise(signal_number);
}

void InstallHandlerOnce() {
  static std::atomic<bool> installed = false;
  if (installed.exchange(true)) {
    return;
  }
  for (const int signal_number : kEndingSignals) {
    struct sigaction handler = {};
    handler.sa_handler = EndRun;
    sigemptyset(&handler.sa_mask);
    for (const int other : kEndingSignals) {
      sigaddset(&handler.sa_mask, other);  // one cleanup at a time
    }
    struct sigaction before;
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      sigaction(signal_number, &handler, nullptr);
    }
  }
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&held, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void HandleEndingSignals() {
  InstallHandlerOnce();
}

CreationUnderWay::CreationUnderWay() {
  creations.fetch_add(1);
  if (ending.load()) {
    creations.fetch_sub(1);
    for (;;) {
      pause();  // the run is ending: the handler ends the process
    }
  }
}

CreationUnderWay::~CreationUnderWay() {
  creations.fetch_sub(1);
}

int RemoveOnSignal(int folder, const char* name) {
  InstallHandlerOnce();
  for (int slot = 0; slot < static_cast<int>(kRemovalSlots); ++slot) {
    Removal& removal = removals[slot];
    int expected = kFree;
    if (removal.state.compare_exchange_strong(expected, kFilling)) {
      removal.folder = folder;
      std::strncpy(removal.name, name, sizeof removal.name - 1);
      removal.name[sizeof removal.name - 1] = '\0';
      removal.state.store(kArmed);
      return slot;
    }
  }
  return -1;
}

void ForgetRemoveOnSignal(int slot) {
  if (slot >= 0) {
    removals[slot].state.store(kFree);
  }
}

void RestoreTerminalOnSignal(const termios& settings) {
  InstallHandlerOnce();
  terminal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_settings = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_armed = 1;
}

void ForgetRestoreTerminalOnSignal() {
  terminal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace toktxt
