#include "app/input_queue.h"

#include <sched.h>

#include <utility>

#include "app/files.h"

namespace toktxt {
namespace {

// Inputs waiting for their turn, for each worker: enough that no worker idles while an input
// with a long listing is written, few enough that memory stays small (a program is at most
// 64 KB, its listing a few times that).
constexpr std::size_t kWaitingPerWorker = 4;

}  // namespace

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

InputQueue::InputQueue(unsigned jobs, const RunSettings& settings, Console& console, RunLog& log)
    : settings_(settings),
      console_(console),
      log_(log),
      most_waiting_(jobs > 1 && !settings.tokenize ? jobs * kWaitingPerWorker : 1),
      workers_(jobs > 1 && !settings.tokenize ? jobs : 0) {}

void InputQueue::Add(ProgramNames names, std::shared_ptr<WrittenListings> written) {
  const bool at_its_turn = names.standard_input || EndsInAnyCase(names.input, ".ASC");
  workers_.Add(
      [this, names = std::move(names), written = std::move(written)]() mutable {
        return Pending{PrepareInput(std::move(names), settings_), std::move(written)};
      },
      at_its_turn);
  MakeRoom();
}

void InputQueue::AddWalkFailure(std::string path, int error) {
  workers_.Add(
      [path = std::move(path), error]() mutable {
        return Pending{WalkFailure(std::move(path), error), nullptr};
      },
      true);
  MakeRoom();
}

void InputQueue::MakeRoom() {
  while (workers_.size() >= most_waiting_) {
    FinishOldest();
  }
}

void InputQueue::Drain() {
  while (workers_.size() > 0) {
    FinishOldest();
  }
}

void InputQueue::FinishOldest() {
  Pending pending = workers_.TakeOldest();
  WrittenListings none;
  log_.Add(
      FinishInput(pending.input, settings_, pending.written ? *pending.written : none, console_));
}

}  // namespace toktxt
