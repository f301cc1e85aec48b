// Work done by several threads at once, its results taken one at a time in the order the work
// was added: a batch run converts programs side by side and still reports and writes them in the
// order of a run that converts one at a time.
//
// The threads start with the interruptions that end a run kept from them (StartQuietThreads), so
// one that ends the run is always handled by the thread that took the results, the one that
// writes the files and registers their removal. They start as the work asks for them: one more
// only while more than kBacklogPerThread works wait untaken for each thread free to take them,
// and the caller of TakeOldest does the oldest work itself when no thread has taken it, so that
// a small batch starts few threads or none.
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
  // A thread costs about what a few small programs do (its start, and each hand-over of work);
  // it pays when this many works wait for it.
  static constexpr std::size_t kBacklogPerThread = 16;

  // At most `threads` threads; with 0 every work runs in the caller of TakeOldest, when it is
  // taken. The threads are started by Add, in the thread that makes the object.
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

  // Adds `work` behind all the work added before. Work `at_its_turn` is never done ahead: it runs
  // in the caller of TakeOldest when it is taken (work that must not run ahead of its turn, such
  // as the read of standard input).
  void Add(std::function<Result()> work, bool at_its_turn = false) {
    auto slot = std::make_unique<Slot>();
    slot->work = std::move(work);
    slot->at_its_turn = at_its_turn || most_threads_ == 0;
    bool another_thread = false;
    {
      const std::lock_guard lock(mutex_);
      if (!slot->at_its_turn) {
        ++untaken_;
        another_thread =
            untaken_ > (free_ + 1) * kBacklogPerThread && threads_.size() < most_threads_;
        if (another_thread) {
          ++free_;  // the thread about to start
        }
      }
      slots_.push_back(std::move(slot));
    }
    if (another_thread) {
      std::vector<std::thread> started = StartQuietThreads(1, [this] { Serve(); });
      threads_.insert(threads_.end(), std::make_move_iterator(started.begin()),
                      std::make_move_iterator(started.end()));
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
    if (!oldest.at_its_turn && !oldest.taken) {
      --untaken_;  // no thread has taken it: done here, as work at its turn is
      oldest.at_its_turn = true;
    }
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
      --untaken_;
      --free_;
      lock.unlock();
      Result result = slot->work();
      lock.lock();
      slot->result = std::move(result);
      ++free_;
      done_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable started_;  // work added, or stopping
  std::condition_variable done_;     // a result stored
  // Unique pointers: a slot stays where it is while a thread works on it and others are added.
  std::deque<std::unique_ptr<Slot>> slots_;
  bool stopping_ = false;
  const unsigned most_threads_;
  std::vector<std::thread> threads_;  // touched by the thread that adds the work only
  std::size_t untaken_ = 0;           // work that a thread may take, not yet taken
  std::size_t free_ = 0;              // threads started and not at work
};

}  // namespace toktxt

#endif  // TOKTXT_APP_ORDERED_WORKERS_H_
