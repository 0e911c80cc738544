/*
 * Checks that racing callers run a function once and that none returns early, that the argument
 * form passes its pointer on, that a waiter marks the word, and that the back-off keeps errno.
 */
#include "base/port/once.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::atomic<int> runs{0};
void SlowInit() {
  runs.fetch_add(1);
  // The sleep holds the word at running long enough for other threads to arrive and wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(CallOnceTest, ThirtyTwoThreadsRunTheFunctionOnce) {
  OnceControl once{kOnceInit};
  runs = 0;
  std::vector<std::thread> threads;
  std::atomic<int> returned_done{0};
  threads.reserve(32);
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&] {
      CallOnce(&once, &SlowInit);
      if (once.load() == kOnceDone) returned_done.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(returned_done.load(), 32);  // nobody returns before the function has finished
  CallOnce(&once, &SlowInit);
  EXPECT_EQ(runs.load(), 1);
}

void Increment(int* x) { ++*x; }

TEST(CallOnceTest, ArgumentForm) {
  OnceControl once{kOnceInit};
  int x = 0;
  CallOnce(&once, &Increment, &x);
  CallOnce(&once, &Increment, &x);
  EXPECT_EQ(x, 1);
}

TEST(SpinWaitTest, WaiterMarksTheWordAndReturnsDone) {
  OnceControl word{kOnceRunning};
  const SpinLockWaitTransition transitions[] = {
      {kOnceInit, kOnceRunning, true},
      {kOnceRunning, kOnceWaiter, false},
      {kOnceDone, kOnceDone, true},
  };
  std::thread finisher([&] {
    while (word.load() != kOnceWaiter) std::this_thread::yield();
    word.store(kOnceDone);
  });
  // The finisher stores done only after it sees the waiter mark, so this returns only if the
  // non-final running entry was applied.
  EXPECT_EQ(SpinWaitForTransition(&word, transitions, 3), kOnceDone);
  finisher.join();

  OnceControl fresh{kOnceInit};
  // The first entry is final: the old value 0 comes back and the caller now owns the run.
  EXPECT_EQ(SpinWaitForTransition(&fresh, transitions, 3), kOnceInit);
  EXPECT_EQ(fresh.load(), kOnceRunning);
}

TEST(SpinBackoffDelayTest, KeepsErrno) {
  for (int loop = 0; loop < 4; ++loop) {
    errno = 1234;
    SpinBackoffDelay(loop);
    EXPECT_EQ(errno, 1234);
  }
}

}  // namespace
