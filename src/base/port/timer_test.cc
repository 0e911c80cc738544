#include "base/port/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/log_capture.h"

namespace {

// A fake monotonic clock that reads the next of a list of times.
struct timespec fake_times[2];
int fake_reads = 0;

int FakeClock(clockid_t clock, struct timespec* now) {
  EXPECT_EQ(clock, CLOCK_MONOTONIC);
  *now = fake_times[fake_reads++ % 2];
  return 0;
}

class ScopedTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_reads = 0;
    timer_internal::SetClockForTesting(&FakeClock);
  }
  void TearDown() override { timer_internal::SetClockForTesting(nullptr); }

  // The log text of a timer named `name` between the two fake times.
  std::string TimedLog(const char* name, struct timespec start, struct timespec end) {
    fake_times[0] = start;
    fake_times[1] = end;
    fake_reads = 0;
    hmm_testing::ScopedLogCapture log;
    { ScopedTimer timer(name); }
    EXPECT_EQ(fake_reads, 2);
    EXPECT_EQ(log.entries().size(), 1u);
    return log.text();
  }
};

TEST_F(ScopedTimerTest, LogsTheElapsedMilliseconds) {
  const struct {
    struct timespec start, end;
    const char* text;
  } kCases[] = {
      {{100, 0}, {100, 2500000}, "NumberStates: 2.5 ms (elapsed)"},
      // Within one microsecond: nothing elapsed.
      {{7, 1000}, {7, 1999}, "NumberStates: 0 ms (elapsed)"},
      // Truncation to whole microseconds on both readings.
      {{1, 999}, {1, 3001}, "NumberStates: 0.003 ms (elapsed)"},
      {{5, 999999999}, {6, 1000}, "NumberStates: 0.002 ms (elapsed)"},
      // Six significant digits.
      {{0, 0}, {1, 234567000}, "NumberStates: 1234.57 ms (elapsed)"},
  };
  for (const auto& c : kCases) {
    const std::string text = TimedLog("NumberStates", c.start, c.end);
    EXPECT_NE(text.find(std::string("timer.cc:")), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(" ") + c.text), std::string::npos) << text;
  }
}

TEST_F(ScopedTimerTest, NullNameLogsOnlyThePrefix) {
  const std::string text = TimedLog(nullptr, {1, 0}, {2, 0});
  EXPECT_EQ(text.find("ms (elapsed)"), std::string::npos) << text;
  EXPECT_NE(text.find("timer.cc:"), std::string::npos) << text;
}

TEST(ScopedTimerClockTest, RealClockIsMonotonicAndInMicroseconds) {
  const double a = timer_internal::NowSeconds();
  const double b = timer_internal::NowSeconds();
  EXPECT_LE(a, b);
  // Whole microseconds.
  EXPECT_NEAR(a * 1e6, static_cast<double>(std::llround(a * 1e6)), 1e-3);
}

}  // namespace
