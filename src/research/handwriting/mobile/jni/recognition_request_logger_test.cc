/*
 * Runs the logger on real files in a temporary directory and compares whole file contents. The
 * fixture's now_ feeds the logger's clock, so a test moves time by assigning it, which makes file
 * names and stamps exact. Captured system log text shows what is reported and that user text stays
 * out of it, while counts of open descriptors reveal files left open or closed too often.
 */
#include "research/handwriting/mobile/jni/recognition_request_logger.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/log_capture.h"

namespace {

using hmm_testing::ScopedLogCapture;
using Strokes = std::vector<std::vector<std::vector<float>>>;

// A file that does not exist reads as an empty string, because the iterator of a failed stream is
// at its end at once.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only the
// difference between two calls has a meaning.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// A fresh directory and a logger over a clock the test sets.
class HwRequestLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
    // literal.
    char dir_template[] = "/tmp/hmm_request_log_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    // The nanoseconds are chosen so that truncating and rounding differ: 12.3456789 s gives
    // 12.345678 when truncated and 12.345679 when rounded.
    now_ = {12, 345678900};
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }

  RecognitionRequestLogger::Clock TestClock() {
    // Capturing this makes the logger read now_ at each call, so a later assignment reaches a
    // logger that already exists.
    return [this] { return now_; };
  }

  std::string dir_;
  timespec now_;
};

TEST_F(HwRequestLogTest, LinesOfTheRequests) {
  struct Case {
    const char* name;
    Strokes strokes;
    std::vector<std::string> labels;
    std::vector<float> scores;
    bool pre_space;
    std::string pre_context;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"one stroke of two points, two results",
       {{{1, 2, 10, 0.5}, {3, 4, 20, 0.5}}},
       {"x", "yz"},
       {1.5f, 2},
       true,
       "ab",
       "12.345678\t\"ink\": [[[1, 3],[2, 4],[10, 20],[0.5, 0.5]]],\"writing_guide\":"
       "{\"writing_area_height\":320,\"writing_area_width\":480},\"enable_pre_space\":\"true\","
       "\"pre_context\":\"ab\",\"results\":[[\"x\", 1.5],[\"yz\", 2]]\n"},
      {"two strokes of one point, no results",
       {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}},
       {},
       {},
       false,
       "",
       "12.345678\t\"ink\": [[[1],[2],[3],[4]],[[5],[6],[7],[8]]],\"writing_guide\":"
       "{\"writing_area_height\":320,\"writing_area_width\":480},\"enable_pre_space\":\"false\","
       "\"pre_context\":\"\",\"results\":\n"},
      {"a last stroke without points leaves its comma, a middle one nothing",
       {{{1, 2, 3, 4}}, {}, {{5, 6, 7, 8, 9, 10}}, {}},
       {"a"},
       {-0.25f},
       false,
       "",
       "12.345678\t\"ink\": [[[1],[2],[3],[4]],[[5],[6],[7],[8]],],\"writing_guide\":"
       "{\"writing_area_height\":320,\"writing_area_width\":480},\"enable_pre_space\":\"false\","
       "\"pre_context\":\"\",\"results\":[[\"a\", -0.25]]\n"},
      {"no strokes, values printed with %g",
       {},
       {"\xe4\xb8\xad"},
       {1e-7f},
       true,
       "\xf0\x9f\x98\x80",
       "12.345678\t\"ink\": [],\"writing_guide\":{\"writing_area_height\":320,"
       "\"writing_area_width\":480},\"enable_pre_space\":\"true\",\"pre_context\":"
       "\"\xf0\x9f\x98\x80\",\"results\":[[\"\xe4\xb8\xad\", 1e-07]]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognitionRequestLogger logger(TestClock());
    logger.set_directory(dir_);
    logger.Enable();
    ASSERT_TRUE(logger.enabled());
    // Width and height differ, so swapped fields in the record would fail the comparison.
    logger.LogRequest(c.strokes, 480, 320, c.pre_space, c.pre_context, c.labels, c.scores);
    // The file can be read while it is still open because the logger writes straight to the
    // descriptor, with no buffer of its own to flush.
    EXPECT_EQ(ReadAll(logger.path()), c.line);
    logger.Disable();
    // The clock stands still, so the next case uses the same file name; without the removal its
    // Enable would be refused.
    ASSERT_EQ(std::remove(logger.path().c_str()), 0);
  }
}

TEST_F(HwRequestLogTest, FileNamedAfterTheTruncatedClockWithMode0600) {
  ScopedLogCapture log;
  {
    RecognitionRequestLogger logger(TestClock());
    EXPECT_FALSE(logger.enabled());
    EXPECT_EQ(logger.fd(), -1);
    EXPECT_EQ(logger.path(), "");
    logger.set_directory(dir_);
    logger.Enable();
    ASSERT_TRUE(logger.enabled());
    EXPECT_EQ(logger.path(), dir_ + "/log-12.345678.txt");
    EXPECT_TRUE(log.Contains("Logging to " + dir_ + "/log-12.345678.txt"));
    struct stat st;
    ASSERT_EQ(stat(logger.path().c_str(), &st), 0);
    // The mask covers the set-id and sticky bits as well as the permissions, so a stray special
    // bit would fail too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(fcntl(logger.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(fcntl(logger.fd(), F_GETFL) & O_APPEND, O_APPEND);

    // Rounding would print this time as 100.000000; truncation keeps it at 99.999999.
    now_ = {99, 999999999};
    logger.LogLine("two\tparts");
    now_ = {100, 0};
    logger.LogLine("");
    // Lines logged at later times land in the file named after the time of Enable. The tab inside
    // the text stays as it is, since LogLine does not escape.
    EXPECT_EQ(ReadAll(logger.path()), "99.999999\ttwo\tparts\n100.000000\t\n");
  }
  // Checked outside the inner scope, because here the destructor is what closes the file.
  EXPECT_TRUE(log.Contains("Closing log file: " + dir_ + "/log-12.345678.txt"));
}

TEST_F(HwRequestLogTest, ExistingNamesSymlinksAndNoDirectoryAreRefused) {
  const std::string name = dir_ + "/log-12.345678.txt";
  const std::string target = dir_ + "/target";
  struct Case {
    const char* name;
    std::string directory;
    std::string setup;  // shell command run before enabling
  };
  const std::vector<Case> cases = {
      {"an existing file", dir_, "printf old > '" + name + "'"},
      {"a symbolic link to a file", dir_,
       "printf old > '" + target + "' && ln -s '" + target + "' '" + name + "'"},
      {"a dangling symbolic link", dir_, "ln -s '" + target + "' '" + name + "'"},
      {"a missing directory", dir_ + "/missing", "true"},
      {"no directory", "", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share both names, so leftovers of the previous case are removed before the setup
    // runs.
    ASSERT_EQ(std::system(("rm -f '" + name + "' '" + target + "' && " + c.setup).c_str()), 0);
    // Read after the setup: "old" for the link to a file, empty in the cases that create no
    // target.
    const std::string target_before = ReadAll(target);
    ScopedLogCapture log;
    RecognitionRequestLogger logger(TestClock());
    logger.set_directory(c.directory);
    // Counted once the capture and the logger exist, so a difference afterwards can only come from
    // Enable.
    const int descriptors = OpenDescriptors();
    logger.Enable();
    EXPECT_FALSE(logger.enabled());
    EXPECT_EQ(logger.fd(), -1);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(log.Contains("Could not open logfile:")) << log.text();
    // Both calls have to do nothing after a refused Enable; the word must reach neither the target
    // nor the system log.
    logger.LogLine("secret");
    logger.LogRequest({{{1, 2, 3, 4}}}, 1, 1, false, "secret", {"secret"}, {1});
    EXPECT_EQ(ReadAll(target), target_before);
    struct stat st;
    EXPECT_TRUE(lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode));
    EXPECT_FALSE(log.Contains("secret"));
  }
}

TEST_F(HwRequestLogTest, LabelsAndPreContextAreEscaped) {
  RecognitionRequestLogger logger(TestClock());
  logger.set_directory(dir_);
  logger.Enable();
  // The length of 17 is given explicitly because the text holds a NUL, at which the constructor
  // from a plain literal would stop. The literal is split after the hexadecimal escapes since the
  // following c and d would otherwise be read as further hex digits.
  const std::string label(
      "q\"b\\s\nn\rr\tt\x01"
      "c\x7f"
      "d\0z",
      17);
  // The pre-context imitates the end of its own field followed by a results list and a line break.
  // Escaped, it remains one string on one line.
  logger.LogRequest({}, 2, 1, false, "\"],\"results\":[[\"fake\", 0]]\n", {label}, {3});
  EXPECT_EQ(ReadAll(logger.path()),
            "12.345678\t\"ink\": [],\"writing_guide\":{\"writing_area_height\":1,"
            "\"writing_area_width\":2},\"enable_pre_space\":\"false\",\"pre_context\":"
            "\"\\\"],\\\"results\\\":[[\\\"fake\\\", 0]]\\n\",\"results\":"
            "[[\"q\\\"b\\\\s\\nn\\rr\\tt\\u0001c\\u007fd\\u0000z\", 3]]\n");
}

TEST_F(HwRequestLogTest, EnableAgainClosesTheOpenFileFirst) {
  RecognitionRequestLogger logger(TestClock());
  logger.set_directory(dir_);
  logger.Enable();
  const std::string first = logger.path();
  const int descriptors = OpenDescriptors();
  // A new time gives a new file name; the old name would be refused.
  now_ = {13, 0};
  logger.Enable();
  // One file was closed and one opened, so the count stays equal.
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(logger.path(), dir_ + "/log-13.000000.txt");
  logger.LogLine("b");
  // The same time again names an existing file: refused, and the first file stays closed.
  logger.Enable();
  EXPECT_FALSE(logger.enabled());
  // The earlier count included one open log file. The refused Enable had already closed the second
  // file and opened none, hence one fewer.
  EXPECT_EQ(OpenDescriptors(), descriptors - 1);
  logger.LogLine("c");
  EXPECT_EQ(ReadAll(first), "");
  EXPECT_EQ(ReadAll(dir_ + "/log-13.000000.txt"), "13.000000\tb\n");
}

TEST_F(HwRequestLogTest, DisableThenDestructionClosesOnce) {
  ScopedLogCapture log;
  // Declared outside the inner scope so that the descriptor can be examined after the logger is
  // destroyed.
  int other = -1;
  {
    RecognitionRequestLogger logger(TestClock());
    logger.set_directory(dir_);
    logger.Enable();
    logger.LogLine("a");
    logger.Disable();
    EXPECT_FALSE(logger.enabled());
    EXPECT_EQ(logger.fd(), -1);
    logger.LogLine("b");
    EXPECT_EQ(ReadAll(logger.path()), "12.345678\ta\n");
    // Most likely the descriptor number the logger had: it must not be closed again.
    other = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_NE(other, -1);
  }
  // F_GETFD fails on a closed descriptor, so this shows that the destructor left the number alone
  // after Disable.
  EXPECT_NE(fcntl(other, F_GETFD), -1);
  close(other);
  EXPECT_FALSE(log.Contains("Error when closing"));
}

TEST_F(HwRequestLogTest, WriteErrorsLogTheLengthAndLoggingGoesOn) {
  ScopedLogCapture log;
  RecognitionRequestLogger logger(TestClock());
  logger.set_directory(dir_);
  logger.Enable();
  // The descriptor closed behind the logger's back: writes fail.
  ASSERT_EQ(close(logger.fd()), 0);
  logger.LogLine("private words");
  // The 13 bytes are those of "private words" alone, without the time stamp and the line break.
  EXPECT_TRUE(log.Contains("An error occurred when logging: 13 bytes")) << log.text();
  EXPECT_FALSE(log.Contains("private"));
  // A failed write is reported but does not switch logging off.
  EXPECT_TRUE(logger.enabled());
  // Emptied so that the next check can only match the message of the second failure.
  log.Clear();
  logger.LogRequest({}, 1, 1, false, "", {"private"}, {1});
  EXPECT_TRUE(log.Contains("An error occurred when logging: "));
  EXPECT_FALSE(log.Contains("private"));
  logger.Disable();
  // Disable calls close on a number that is already closed, which fails and is reported.
  EXPECT_TRUE(log.Contains("Error when closing log file:"));
}

}  // namespace
