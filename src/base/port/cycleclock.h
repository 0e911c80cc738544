// The processor's time-stamp counter, for cache time stamps and timing statistics.

#ifndef BASE_PORT_CYCLECLOCK_H_
#define BASE_PORT_CYCLECLOCK_H_

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#else
#include <time.h>
#endif

inline int64_t CycleClockNow() {
#if defined(__i386__) || defined(__x86_64__)
  return static_cast<int64_t>(__rdtsc());
#else
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
}

#endif  // BASE_PORT_CYCLECLOCK_H_
