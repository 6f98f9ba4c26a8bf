// Helper threads: started off their starter's processor, free to run on all
// of the process's processors once running, joined when destroyed.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <deque>

#include "platform/processors.h"

namespace {

cpu_set_t OwnProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return set;
}

TEST(Thread, RunsItsBodyAndIsJoinedWhenDestroyed) {
  std::atomic<int> ran{0};
  {
    std::deque<platform::Thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 3);
}

// The body runs with every processor of its starter allowed, not the ones
// it started on only; and, where there is another, it starts off the
// processor its starter stands on.
TEST(Thread, StartsOffItsStartersProcessorAndMayThenRunAnywhere) {
  const cpu_set_t own = OwnProcessors();
  cpu_set_t allowed;
  int ranOn = -1;
  const int before = sched_getcpu();
  {
    const platform::Thread thread([&] {
      ranOn = sched_getcpu();
      allowed = OwnProcessors();
    });
  }
  const int after = sched_getcpu();
  EXPECT_TRUE(CPU_EQUAL(&allowed, &own));
  if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "one processor only";
  if (before != after) GTEST_SKIP() << "the starting thread moved while it started the other";
  EXPECT_NE(ranOn, before);
}

}  // namespace
