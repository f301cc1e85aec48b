#include "app/platform/posix_interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace toktxt {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Read by the handler, so only plain data: each `armed` flag is set after its data is complete
// and cleared before the data changes.
volatile sig_atomic_t removal_armed = 0;
int removal_folder = -1;
char removal_name[kLongestRemovedName] = {};

volatile sig_atomic_t terminal_armed = 0;
termios terminal_settings = {};

// Only async-signal-safe calls: unlinkat, tcsetattr, sigaction, raise.
extern "C" void EndRun(int signal_number) {
  if (removal_armed) {
    unlinkat(removal_folder, removal_name, 0);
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
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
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
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&ending, signal_number);
  }
  sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void RemoveOnSignal(int folder, const char* name) {
  InstallHandlerOnce();
  removal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removal_folder = folder;
  std::strncpy(removal_name, name, sizeof removal_name - 1);
  removal_name[sizeof removal_name - 1] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removal_armed = 1;
}

void ForgetRemoveOnSignal() {
  removal_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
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
