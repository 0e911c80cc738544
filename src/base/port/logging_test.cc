/*
 * Checks the text, priority and destination of log records, and when a record ends the process.
 * Tests that survive their logging read the entries gathered by a ScopedLogCapture, which is
 * created before the first record. Tests of fatal records and of standard error run their
 * statements in a child process and match what it prints there. Most records are temporaries,
 * flushed by their destructor at the end of the statement.
 */
#include "base/port/logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "testing/log_capture.h"

namespace {

using hmm_testing::ScopedLogCapture;

TEST(LoggingTest, BaseNameAndPrefix) {
  struct Case {
    const char* path;
    const char* expected_line;
  };
  // The last path ends in a slash, so its base name is empty and the line starts at the colon.
  const Case cases[] = {
      {"mutex.cc", "mutex.cc:142 hello\n"},
      {"base/port/mutex.cc", "mutex.cc:142 hello\n"},
      {"/abs/dir/", ":142 hello\n"},
  };
  for (const Case& c : cases) {
    ScopedLogCapture capture;
    LogMessage(c.path, 142, LOG_SEVERITY_INFO).stream() << "hello";
    ASSERT_EQ(capture.entries().size(), 1u) << c.path;
    EXPECT_EQ(capture.entries()[0].text, c.expected_line);
    EXPECT_EQ(capture.entries()[0].tag, "native");
  }
}

TEST(LoggingTest, SeverityToPriority) {
  // Both ends are clamped: -3 is treated as -2 and gives 2, while 4 counts as FATAL and gives 7.
  const int expected[][2] = {{-3, 2}, {-2, 2}, {-1, 3}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 7}};
  for (const auto& e : expected) EXPECT_EQ(LogPriorityForSeverity(e[0]), e[1]) << e[0];
}

TEST(LoggingTest, StatementsReachTheLogAtTheirPriority) {
  ScopedLogCapture capture;
  LOG(INFO) << "i " << 1;
  LOG(WARNING) << "w " << 2u;
  LOG(ERROR) << "e " << 2.5;
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].priority, 4);
  EXPECT_EQ(entries[1].priority, 5);
  EXPECT_EQ(entries[2].priority, 6);
  EXPECT_NE(entries[2].text.find("logging_test.cc:"), std::string::npos);
  // The line number in the prefix shifts with edits, so only the last 7 characters, newline
  // included, are compared.
  EXPECT_EQ(entries[2].text.substr(entries[2].text.size() - 7), " e 2.5\n");
}

TEST(LoggingTest, VerboseRecordsAreSilentUnlessFlushed) {
  ScopedLogCapture capture;
  VLOG(1) << "dropped";
  LogMessage("f.cc", 1, kLogTag, -2).stream() << "dropped";
  EXPECT_TRUE(capture.entries().empty());
  {
    LogMessage verbose("f.cc", 1, kLogTag, -1);
    verbose.stream() << "kept";
    // The destructor skips negative severities, so this explicit call yields the only entry for
    // the record.
    verbose.Flush();
  }
  {
    LogMessage verbose("f.cc", 2, kLogTag, -5);
    verbose.Flush();
  }
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].priority, 3);
  EXPECT_EQ(entries[0].text, "f.cc:1 kept\n");
  EXPECT_EQ(entries[1].priority, 2);
}

TEST(LoggingDeathTest, FatalRecordWritesTwoEntriesThenAborts) {
  // The child records the Android log, prints what it got, and ends as a FATAL record would.
  EXPECT_DEATH(
      {
        ScopedLogCapture capture;
        LogMessage fatal("a/b.cc", 7, kLogTag, LOG_SEVERITY_FATAL);
        fatal.stream() << "boom";
        fatal.Flush();  // Flush alone does not abort
        for (const auto& e : capture.entries()) {
          // Each entry already ends in a newline. The abort after the loop ends the child before
          // the destructor of fatal can flush the record a second time.
          std::fprintf(stderr, "[%d]%s", e.priority, e.text.c_str());
        }
        std::abort();
      },
      "native : b.cc:7 boom\n\\[7\\]b.cc:7 boom\n\\[7\\]terminating.\n");
  // Destroying a FATAL record flushes it and aborts.
  EXPECT_DEATH({ LogMessage m("x.cc", 1, kLogTag, LOG_SEVERITY_FATAL); }, "native : x.cc:1 \n");
}

// A call rather than a literal shows that a failed check prints the expression as written,
// "Three() == 4", and not the value 3.
int Three() { return 3; }

TEST(LoggingDeathTest, FailedCheckTextAndContext) {
  EXPECT_DEATH(CHECK(Three() == 4),
               "native : logging_test.cc:[0-9]+ Check failed: Three\\(\\) == 4 \n");
  EXPECT_DEATH(CHECK_EQ(Three(), 5) << ": context " << 9,
               "Check failed: Three\\(\\) == 5 : context 9\n");
  EXPECT_DEATH(LOG(FATAL) << "Not supported on Android: "
                          << "external_features",
               "native : logging_test.cc:[0-9]+ Not supported on Android: external_features\n");
}

TEST(LoggingTest, ChecksThatHoldHaveNoEffect) {
  ScopedLogCapture capture;
  int evaluated = 0;
  // The side effect counts evaluations: a macro that evaluated its condition twice would leave
  // evaluated at 2.
  CHECK(++evaluated == 1);
  CHECK_LT(evaluated, 2) << "never streamed";
  EXPECT_EQ(evaluated, 1);
  EXPECT_TRUE(capture.entries().empty());
}

}  // namespace

// Each line reaches standard error once (liblog's own host print is off), and HMM_LOG_LEVEL
// keeps the lines below it off standard error. The child starts afresh, so the level is read
// from the environment the statement sets.
TEST(LoggingDeathTest, StandardErrorGetsEachLineOnceFromTheLeastSeverity) {
  // The minimum severity is kept in a function-local static after its first use. A child merely
  // forked from a process that had already logged would inherit the old value, whereas this style
  // runs the test program again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* level;
    const char* expected;
  };
  // The anchors make a duplicated or extra line fail the match. "2" selects ERROR by number, and
  // "loud", being unknown, lets every line through as if the variable were unset.
  const Case cases[] = {
      {nullptr,
       "^native : logging_test.cc:[0-9]+ info\nnative : logging_test.cc:[0-9]+ warning\n"
       "native : logging_test.cc:[0-9]+ error\n$"},
      {"WARNING",
       "^native : logging_test.cc:[0-9]+ warning\nnative : logging_test.cc:[0-9]+ error\n$"},
      {"2", "^native : logging_test.cc:[0-9]+ error\n$"},
      {"loud",
       "^native : logging_test.cc:[0-9]+ info\nnative : logging_test.cc:[0-9]+ warning\n"
       "native : logging_test.cc:[0-9]+ error\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level == nullptr ? "unset" : c.level);
    EXPECT_EXIT(
        {
          if (c.level == nullptr) {
            // Clears any level inherited from the environment the tests were started in.
            unsetenv("HMM_LOG_LEVEL");
          } else {
            setenv("HMM_LOG_LEVEL", c.level, 1);
          }
          LOG(INFO) << "info";
          LOG(WARNING) << "warning";
          LOG(ERROR) << "error";
          std::fflush(stderr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), c.expected);
  }
}
