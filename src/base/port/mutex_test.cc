#include "base/port/mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(MutexTest, LockUnlockRelock) {
  Mutex mu;
  mu.Lock();
  mu.Unlock();
  mu.Lock();
  mu.Unlock();
}

TEST(MutexTest, ScopedLockReleasesOnException) {
  Mutex mu;
  try {
    ScopedMutexLock lock(&mu);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  mu.Lock();  // would deadlock if the scoped lock had not released
  mu.Unlock();
}

TEST(MutexTest, CondVarHandsOffUnderTheMutex) {
  Mutex mu;
  CondVar cv;
  cv.SignalAll();  // no waiters: no effect
  int stage = 0;
  std::thread waiter([&] {
    ScopedMutexLock lock(&mu);
    while (stage != 1) cv.Wait(&mu);
    stage = 2;
    cv.SignalAll();
  });
  {
    ScopedMutexLock lock(&mu);
    stage = 1;
    cv.SignalAll();
    while (stage != 2) cv.Wait(&mu);
  }
  waiter.join();
  EXPECT_EQ(stage, 2);
}

TEST(MutexTest, CountsAreExactUnderContention) {
  Mutex mu;
  long total = 0;
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        ScopedMutexLock lock(&mu);
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 80000);
}

// Destroys a locked mutex, which glibc reports as EBUSY (the lock analysis refuses it, rightly).
void DestroyLocked() NO_THREAD_SAFETY_ANALYSIS {
  Mutex* mu = new Mutex;
  mu->Lock();
  delete mu;
}

TEST(MutexDeathTest, FailedPosixCallIsFatalWithItsText) {
  // Unlocking a mutex that is not held is an error for an error-checking mutex only, so the
  // failure is provoked by destroying a locked mutex.
  EXPECT_DEATH(DestroyLocked(), "Check failed: pthread_mutex_destroy\\(&mutex_\\) == kNoError \n");
}

}  // namespace
