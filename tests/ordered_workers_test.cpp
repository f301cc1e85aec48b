// Work done side by side, its results taken in the order it was added.
#include "app/ordered_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace toktxt {
namespace {

TEST(OrderedWorkers, ResultsInTheOrderOfTheWorkWhateverItsLength) {
  for (const unsigned threads : {0u, 1u, 3u, 8u}) {
    OrderedWorkers<int> workers(threads);
    // The earlier work takes longer, so that later work is done first where threads run it.
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
      workers.Add([i] {
        std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 50));
        return i;
      });
    }
    EXPECT_EQ(workers.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(workers.TakeOldest(), i) << threads << " threads";
    }
    EXPECT_EQ(workers.size(), 0u);
  }
}

// Each lane keeps the order of its own work, whichever lane the threads take from and however
// the takes of the two lanes interleave.
TEST(OrderedWorkers, EachLaneInItsOwnOrder) {
  for (const unsigned threads : {0u, 3u}) {
    OrderedWorkers<int, 2> workers(threads);
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
      workers.Add(
          [i] {
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 20));
            return i;
          },
          false, 0);
    }
    int next = 0;
    for (int i = 0; i < kCount; ++i) {
      const int taken = workers.TakeOldest(0);
      EXPECT_EQ(taken, i) << threads << " threads";
      workers.Add([taken] { return -taken; }, false, 1);
      if (i % 3 == 2) {
        EXPECT_EQ(workers.TakeOldest(1), -next) << threads << " threads";
        ++next;
      }
    }
    while (workers.size(1) > 0) {
      EXPECT_EQ(workers.TakeOldest(1), -next) << threads << " threads";
      ++next;
    }
    EXPECT_EQ(next, kCount);
  }
}

TEST(OrderedWorkers, WorkAtItsTurnRunsInTheTakerWhenTaken) {
  OrderedWorkers<std::thread::id> workers(4);
  std::atomic<int> taken = 0;
  std::atomic<int> seen_at_turn = -1;
  for (int i = 0; i < 6; ++i) {
    if (i == 3) {
      workers.Add(
          [&] {
            seen_at_turn = taken.load();
            return std::this_thread::get_id();
          },
          true);
    } else {
      workers.Add([] { return std::this_thread::get_id(); });
    }
  }
  for (int i = 0; i < 6; ++i) {
    const std::thread::id ran_in = workers.TakeOldest();
    if (i == 3) {
      EXPECT_EQ(ran_in, std::this_thread::get_id());
    }
    ++taken;
  }
  EXPECT_EQ(seen_at_turn, 3);  // after the three results before it were taken, not ahead
}

// Threads start as work waits for them: a few works are done by the taker itself, many by
// threads ahead of it as well.
TEST(OrderedWorkers, ThreadsStartAsTheWorkAsksForThem) {
  for (const std::size_t works :
       {OrderedWorkers<int>::kBacklogPerThread, 10 * OrderedWorkers<int>::kBacklogPerThread}) {
    OrderedWorkers<std::thread::id> workers(4);
    for (std::size_t i = 0; i < works; ++i) {
      workers.Add([] {
        // Long enough that a started thread takes work while the taker does the oldest.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return std::this_thread::get_id();
      });
    }
    std::size_t elsewhere = 0;
    for (std::size_t i = 0; i < works; ++i) {
      elsewhere += workers.TakeOldest() != std::this_thread::get_id() ? 1u : 0u;
    }
    if (works <= OrderedWorkers<int>::kBacklogPerThread) {
      EXPECT_EQ(elsewhere, 0u) << works << " works";
    } else {
      EXPECT_GT(elsewhere, 0u) << works << " works";
    }
  }
}

TEST(OrderedWorkers, WithoutThreadsEveryWorkRunsWhenTaken) {
  OrderedWorkers<int> workers(0);
  int runs = 0;
  workers.Add([&] { return ++runs; });
  workers.Add([&] { return ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(workers.TakeOldest(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(workers.TakeOldest(), 2);
}

TEST(OrderedWorkers, DroppedWithWorkLeftStopsItsThreads) {
  std::atomic<int> runs = 0;
  {
    OrderedWorkers<int> workers(2);
    for (int i = 0; i < 100; ++i) {
      workers.Add([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ++runs;
      });
    }
    workers.TakeOldest();
  }
  EXPECT_LT(runs.load(), 100);
}

}  // namespace
}  // namespace toktxt
