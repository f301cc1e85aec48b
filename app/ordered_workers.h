// Work done by several threads at once, its results taken one at a time in the order the work
// was added: a batch run converts programs side by side and still reports and writes them in the
// order of a run that converts one at a time.
//
// The threads start with the interruptions that end a run kept from them (StartQuietThreads), so
// one that ends the run is always handled by the thread that took the results, the one that
// writes the files and registers their removal.
#ifndef TOKTXT_APP_ORDERED_WORKERS_H_
#define TOKTXT_APP_ORDERED_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform/platform.h"

namespace toktxt {

template <typename Result>
class OrderedWorkers {
 public:
  // With `threads` 0 every work runs in the caller of TakeOldest, when it is taken.
  explicit OrderedWorkers(unsigned threads) {
    threads_ = StartQuietThreads(threads, [this] { Serve(); });
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;
  // Waits for the work that is running; work not started is dropped.
  ~OrderedWorkers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  // Adds `work` behind all the work added before. Work `at_its_turn` is never done ahead: it runs
  // in the caller of TakeOldest when it is taken (work that must not run ahead of its turn, such
  // as the read of standard input).
  void Add(std::function<Result()> work, bool at_its_turn = false) {
    auto slot = std::make_unique<Slot>();
    slot->work = std::move(work);
    slot->at_its_turn = at_its_turn || threads_.empty();
    {
      const std::lock_guard lock(mutex_);
      slots_.push_back(std::move(slot));
    }
    started_.notify_one();
  }

  // The work added and not yet taken.
  std::size_t size() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
  }

  // Whether the oldest work not yet taken runs at its turn. At least one work is waiting.
  bool OldestAtItsTurn() const {
    const std::lock_guard lock(mutex_);
    return slots_.front()->at_its_turn;
  }

  // The result of the oldest work not yet taken, once it is done. At least one work is waiting.
  Result TakeOldest() {
    std::unique_lock lock(mutex_);
    Slot& oldest = *slots_.front();
    if (oldest.at_its_turn) {
      oldest.taken = true;
      lock.unlock();
      Result result = oldest.work();
      lock.lock();
      slots_.pop_front();
      return result;
    }
    done_.wait(lock, [&] { return oldest.result.has_value(); });
    Result result = std::move(*oldest.result);
    slots_.pop_front();
    return result;
  }

 private:
  struct Slot {
    std::function<Result()> work;
    bool at_its_turn = false;
    bool taken = false;  // by a thread, or by TakeOldest
    std::optional<Result> result;
  };

  // The oldest work that no one has taken, or null. The mutex is held.
  Slot* Untaken() {
    for (const std::unique_ptr<Slot>& slot : slots_) {
      if (!slot->taken && !slot->at_its_turn) {
        return slot.get();
      }
    }
    return nullptr;
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      started_.wait(lock, [&] { return stopping_ || (slot = Untaken()) != nullptr; });
      if (stopping_) {
        return;
      }
      slot->taken = true;
      lock.unlock();
      Result result = slot->work();
      lock.lock();
      slot->result = std::move(result);
      done_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable started_;  // work added, or stopping
  std::condition_variable done_;     // a result stored
  // Unique pointers: a slot stays where it is while a thread works on it and others are added.
  std::deque<std::unique_ptr<Slot>> slots_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_ORDERED_WORKERS_H_
