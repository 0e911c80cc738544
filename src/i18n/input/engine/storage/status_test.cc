/*
 * Checks how Status turns codes, messages and errno values into text, and how LOG_LOAD_ERROR both
 * logs a line and fills a cause. The second test runs each text through plain LOG(ERROR) and the
 * macro, then compares the captured entries.
 */
#include "i18n/input/engine/storage/status.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/port/logging.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace {

TEST(StatusTest, TextsAndCodes) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status().ToString(), "ok");
  const Status missing = Status::FromErrno("open", ENOENT);
  EXPECT_EQ(missing.code(), Status::kNotFound);
  EXPECT_EQ(missing.error_number(), ENOENT);
  // The expected text comes from strerror at run time, so the test does not depend on the C
  // library's wording.
  EXPECT_EQ(missing.ToString(), std::string("open: ") + std::strerror(ENOENT));
  const Status denied = Status::FromErrno("mmap", EACCES);
  EXPECT_EQ(denied.code(), Status::kSystemError);
  EXPECT_EQ(denied.ToString(), std::string("mmap: ") + std::strerror(EACCES));
  // No errno is given, so ToString() returns the message alone, without a colon.
  const Status refused(Status::kInvalidData, "bad header");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.ToString(), "bad header");
}

// LOG_LOAD_ERROR writes the line LOG(ERROR) writes from the same place, and its text, without
// the blanks and colons it ends with, becomes the cause.
TEST(StatusTest, LoadErrorLogsTheLineAndKeepsItsText) {
  // The cases cover an end that is trimmed, a full stop that is kept, and a text of nothing but
  // trimmed characters, which leaves an empty message.
  const struct {
    const char* text;
    const char* cause;
  } cases[] = {
      {"Chunk doesn't have enough data: ", "Chunk doesn't have enough data"},
      {"Unexpected bigram model magic string.", "Unexpected bigram model magic string."},
      {": ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    hmm_testing::ScopedLogCapture log;
    Status cause;
    // The three log statements must stay on consecutive lines right after this one, since entry i
    // is expected to carry line + i.
    const int line = __LINE__ + 1;
    LOG(ERROR) << c.text;
    LOG_LOAD_ERROR(&cause) << c.text;
    LOG_LOAD_ERROR(nullptr) << c.text;
    const std::vector<hmm_testing::LogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    const std::string tail = std::string(" ") + c.text + "\n";
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].text, "status_test.cc:" + std::to_string(line + i) + tail);
    }
    for (const hmm_testing::LogEntry& entry : entries) EXPECT_EQ(entry.priority, 6);
    // The temporary's destructor set the cause when its statement ended; the call with nullptr
    // only logged.
    EXPECT_EQ(cause.code(), Status::kInvalidData);
    EXPECT_EQ(cause.message(), c.cause);
    EXPECT_EQ(cause.error_number(), 0);
  }
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
