/*
 * Makes one caller win the control word, run the function and publish completion while the others
 * poll. The winning compare-exchange takes the word from 0 to running. Callers that lose follow
 * the transition table, which marks the word as waited on, and back off between polls until it
 * reads done.
 */
#include "base/port/once.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

namespace {

// Process-wide state of the back-off generator. Threads share it without a lock; relaxed
// atomics keep that race-free, and a lost update only changes a pause length.
std::atomic<uint64_t> backoff_state{0};

const SpinLockWaitTransition kOnceTransitions[] = {
    {kOnceInit, kOnceRunning, true},
    {kOnceRunning, kOnceWaiter, false},
    {kOnceDone, kOnceDone, true},
};

}  // namespace

void SpinBackoffDelay(int loop) {
  const int saved_errno = errno;
  if (loop == 1) {
    sched_yield();
  } else if (loop >= 2) {
    const uint64_t state = backoff_state.load(std::memory_order_relaxed) * 0x5DEECE66DULL + 0xBULL;
    backoff_state.store(state, std::memory_order_relaxed);
    // A larger loop shifts less and sleeps longer: loop 2 shifts 48 bits by 28, leaving under 2^20
    // ns; loop 32 and beyond shift by 24, leaving under 2^24 ns.
    const int shift = 28 - (loop < 32 ? loop : 32) / 8;
    struct timespec delay;
    delay.tv_sec = 0;
    delay.tv_nsec = static_cast<long>((state & ((1ULL << 48) - 1)) >> shift);
    nanosleep(&delay, nullptr);
  }
  errno = saved_errno;
}

uint32_t SpinWaitForTransition(OnceControl* word, const SpinLockWaitTransition* transitions,
                               int count) {
  for (int loop = 0;; ++loop) {
    uint32_t value = word->load(std::memory_order_acquire);
    int i = 0;
    while (i < count && transitions[i].from != value) ++i;
    if (i == count) {
      SpinBackoffDelay(loop);
      continue;
    }
    if (transitions[i].to != value &&
        !word->compare_exchange_strong(value, transitions[i].to, std::memory_order_acquire)) {
      continue;
    }
    if (transitions[i].done) return value;
  }
}

void CallOnceImpl(OnceControl* control, void (*function)(void*), void* arg) {
  uint32_t expected = kOnceInit;
  if (!control->compare_exchange_strong(expected, kOnceRunning, std::memory_order_acquire)) {
    if (SpinWaitForTransition(control, kOnceTransitions, 3) != kOnceInit) return;
  }
  function(arg);
  // Release pairs with the callers' acquire loads, so a thread that reads done also sees what the
  // function wrote.
  control->store(kOnceDone, std::memory_order_release);
}
