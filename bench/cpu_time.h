// The calling thread's CPU time, for benchmarks on a shared machine.

#ifndef BENCH_CPU_TIME_H_
#define BENCH_CPU_TIME_H_

#include <time.h>

namespace bench_time {

// Microseconds of CPU time this thread has used.
inline double CpuMicros() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace bench_time

#endif  // BENCH_CPU_TIME_H_
