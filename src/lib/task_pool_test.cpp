// Tests of the growing worker pool.
#include "lib/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace mq::lib {
namespace {

TEST(TaskPoolTest, BlockedJobsDoNotStarveNewOnes) {
  TaskPool pool;
  constexpr int blocked = 40;
  std::latch all_running(blocked + 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  for (int i = 0; i < blocked; ++i) {
    ASSERT_TRUE(pool.submit([&all_running, released] {
      all_running.count_down();
      released.wait();
    }));
  }
  // Every blocked job got a thread of its own, so this one runs too.
  ASSERT_TRUE(pool.submit([&all_running] { all_running.count_down(); }));
  all_running.wait();
  release.set_value();
}

TEST(TaskPoolTest, QueuesBeyondItsCapAndRunsEverything) {
  std::atomic<int> ran = 0;
  {
    TaskPool pool(2);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.submit([&ran] { ++ran; }));
    EXPECT_LE(pool.thread_count(), 2u);
  }  // the destructor lets queued jobs finish
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
}  // namespace mq::lib
