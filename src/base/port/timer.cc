/*
 * Times a block by reading a clock at construction and at destruction, then logs the difference in
 * milliseconds. A process-wide atomic pointer lets tests swap the clock.
 */
#include "base/port/timer.h"

#include <atomic>
#include <cstdint>

#include "base/port/logging.h"

namespace timer_internal {
namespace {

std::atomic<ClockGetTime> clock_for_testing{nullptr};

}  // namespace

void SetClockForTesting(ClockGetTime clock) { clock_for_testing.store(clock); }

double NowSeconds() {
  struct timespec now = {0, 0};
  ClockGetTime clock = clock_for_testing.load();
  (clock != nullptr ? clock : &clock_gettime)(CLOCK_MONOTONIC, &now);
  const double micros =
      static_cast<double>(now.tv_sec) * 1000000.0 + static_cast<double>(now.tv_nsec) * 0.001;
  // The cast drops fractions of a microsecond: 1 s and 999 ns make 1000000.999, kept as 1000000.
  return static_cast<double>(static_cast<int64_t>(micros)) * 1e-06;
}

}  // namespace timer_internal

ScopedTimer::ScopedTimer(const char* name) : name_(name), start_(timer_internal::NowSeconds()) {}

ScopedTimer::~ScopedTimer() {
  // Taken before the log message is built, so logging does not count as elapsed time.
  const double elapsed_ms = (timer_internal::NowSeconds() - start_) * 1000.0;
  LogMessage message(__FILE__, __LINE__, kLogTag, LOG_SEVERITY_INFO);
  // A null name leaves the line at its prefix, as a failed stream would.
  if (name_ != nullptr) message.stream() << name_ << ": " << elapsed_ms << " ms (elapsed)";
}
