// Test seam over the Android log. Test binaries define __android_log_write themselves; while a
// ScopedLogCapture is alive every entry is recorded (and not printed), otherwise entries go on to
// the real Android log library.

#ifndef TESTING_LOG_CAPTURE_H_
#define TESTING_LOG_CAPTURE_H_

#include <string>
#include <vector>

namespace hmm_testing {

struct LogEntry {
  int priority;
  std::string tag;
  std::string text;
};

class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  // All recorded texts, concatenated.
  std::string text() const;
  bool Contains(const std::string& needle) const {
    return text().find(needle) != std::string::npos;
  }
  void Clear();
};

}  // namespace hmm_testing

#endif  // TESTING_LOG_CAPTURE_H_
