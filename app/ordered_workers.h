// Work done by several threads at once, its results taken one at a time in the order the work
// was added: a batch run converts programs side by side and still reports and writes them in the
// order of a run that converts one at a time. The work comes in lanes, each with an order of its
// own (a batch run reads in one and writes in the other), which one set of threads serves: a
// thread takes the oldest work of the last lane first, whose results are awaited first.
//
// The threads start with the interruptions that end a run kept from them (StartQuietThreads), so
// one that ends the run is always handled by the thread that took the results, the one that
// writes the files and registers their removal. They start only as the work asks for them: when
// the taker of the results finds the oldest work not done, one more starts while more than
// kBacklogPerThread works wait untaken for each thread started. The taker does the oldest work
// itself when no thread has taken it, so that a small batch starts few threads or none. A thread
// without work sleeps until kWakeFor works wait (or the taker waits for a result while any
// does), so that each wake pays for more than one work.
#ifndef TOKTXT_APP_ORDERED_WORKERS_H_
#define TOKTXT_APP_ORDERED_WORKERS_H_

#include <array>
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

template <typename Result, std::size_t kLanes = 1>
class OrderedWorkers {
 public:
  // A thread costs about what a few small programs do (its start, and each hand-over of work);
  // it pays when this many works wait for it.
  static constexpr std::size_t kBacklogPerThread = 16;
  static constexpr std::size_t kWakeFor = 4;

  // At most `threads` threads; with 0 every work runs in the caller of TakeOldest, when it is
  // taken. The threads are started by TakeOldest, in the thread that makes the object.
  explicit OrderedWorkers(unsigned threads) : most_threads_(threads) {}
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

  // Adds `work` behind all the work added before to `lane`. Work `at_its_turn` is never done
  // ahead: it runs in the caller of TakeOldest when it is taken (work that must not run ahead of
  // its turn, such as the read of standard input).
  void Add(std::function<Result()> work, bool at_its_turn = false, std::size_t lane = 0) {
    auto slot = std::make_unique<Slot>();
    slot->work = std::move(work);
    slot->at_its_turn = at_its_turn || most_threads_ == 0;
    bool waiting = false;
    {
      const std::lock_guard lock(mutex_);
      if (!slot->at_its_turn) {
        ++untaken_;
        // An idle thread is woken for a few works at once, which it does in turn: each wake costs
        // about as much as a small program.
        waiting = idle_ > 0 && untaken_ >= kWakeFor;
      }
      lanes_[lane].push_back(std::move(slot));
    }
    if (waiting) {
      started_.notify_one();
    }
  }

  // The work added to `lane` and not yet taken.
  std::size_t size(std::size_t lane = 0) const {
    const std::lock_guard lock(mutex_);
    return lanes_[lane].size();
  }

  // Whether the oldest work of `lane` not yet taken runs at its turn. At least one work is
  // waiting there.
  bool OldestAtItsTurn(std::size_t lane = 0) const {
    const std::lock_guard lock(mutex_);
    return lanes_[lane].front()->at_its_turn;
  }

  // The result of the oldest work of `lane` not yet taken, once it is done. At least one work is
  // waiting there.
  Result TakeOldest(std::size_t lane = 0) {
    std::unique_lock lock(mutex_);
    std::deque<std::unique_ptr<Slot>>& slots = lanes_[lane];
    Slot& oldest = *slots.front();
    if (!oldest.at_its_turn && !oldest.taken) {
      --untaken_;  // no thread has taken it: done here, as work at its turn is
      oldest.at_its_turn = true;
    }
    if (!oldest.result && untaken_ > kBacklogPerThread * (threads_.size() + 1) &&
        threads_.size() < most_threads_) {
      lock.unlock();
      StartThread();  // the threads fall behind: one more takes work while this one waits
      lock.lock();
    }
    if (oldest.at_its_turn) {
      oldest.taken = true;
      lock.unlock();
      Result result = oldest.work();
      lock.lock();
      slots.pop_front();
      return result;
    }
    if (!oldest.result && untaken_ > 0 && idle_ > 0) {
      started_.notify_one();  // the works too few to wake a thread for
    }
    done_.wait(lock, [&] { return oldest.result.has_value(); });
    Result result = std::move(*oldest.result);
    slots.pop_front();
    return result;
  }

 private:
  struct Slot {
    std::function<Result()> work;
    bool at_its_turn = false;
    bool taken = false;  // by a thread, or by TakeOldest
    std::optional<Result> result;
  };

  // The oldest work that no one has taken, of the last lane that has one, or null. The mutex is
  // held.
  Slot* Untaken() {
    if (untaken_ == 0) {
      return nullptr;
    }
    for (std::size_t lane = kLanes; lane-- > 0;) {
      for (const std::unique_ptr<Slot>& slot : lanes_[lane]) {
        if (!slot->taken && !slot->at_its_turn) {
          return slot.get();
        }
      }
    }
    return nullptr;
  }

  // Workers register temporary files: the handler of the interruptions is installed before the
  // first starts.
  void StartThread() {
    if (threads_.empty()) {
      HandleInterruptions();
    }
    std::vector<std::thread> started = StartQuietThreads(1, [this] { Serve(); });
    threads_.push_back(std::move(started.front()));
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping_) {
        return;
      }
      Slot* slot = Untaken();
      if (slot == nullptr) {
        ++idle_;
        started_.wait(lock);
        --idle_;
        continue;
      }
      slot->taken = true;
      --untaken_;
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
  std::array<std::deque<std::unique_ptr<Slot>>, kLanes> lanes_;
  bool stopping_ = false;
  const unsigned most_threads_;
  std::vector<std::thread> threads_;  // touched by the thread that takes the results only
  std::size_t untaken_ = 0;           // work that a thread may take, not yet taken
  std::size_t idle_ = 0;              // threads waiting for work
};

}  // namespace toktxt

#endif  // TOKTXT_APP_ORDERED_WORKERS_H_
