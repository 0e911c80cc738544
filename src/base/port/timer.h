// ScopedTimer: logs at INFO how long the enclosing block took, when it ends.
//
//   { ScopedTimer timer("NumberStates"); ... }   // "NumberStates: 2.5 ms (elapsed)"
//
// Times come from the monotonic clock at microsecond resolution.

#ifndef BASE_PORT_TIMER_H_
#define BASE_PORT_TIMER_H_

#include <time.h>

class ScopedTimer {
 public:
  // `name` is not copied and must outlive the timer; a null name logs the line prefix only.
  explicit ScopedTimer(const char* name);
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

 private:
  const char* name_;
  double start_;
};

namespace timer_internal {

typedef int (*ClockGetTime)(clockid_t clock, struct timespec* now);
// Replaces clock_gettime for the timers of this process (null restores it). Tests only.
void SetClockForTesting(ClockGetTime clock);
// The monotonic time in seconds, truncated to whole microseconds.
double NowSeconds();

}  // namespace timer_internal

#endif  // BASE_PORT_TIMER_H_
