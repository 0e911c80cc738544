/*
 * Replaces the Android log writer in test binaries and records entries while a capture is alive.
 * Captures share one list and a depth count, both guarded by one mutex, so threads may log during
 * a test.
 */
#include "testing/log_capture.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace hmm_testing {
namespace {

std::mutex& CaptureMutex() {
  // Never deleted, so code that logs during exit can still lock it.
  static std::mutex* mu = new std::mutex;
  return *mu;
}
int capture_depth = 0;
// Empty between captures, so nothing is left to destroy at exit.
std::unique_ptr<std::vector<LogEntry>> captured;

}  // namespace

ScopedLogCapture::ScopedLogCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  // Only the outermost capture creates the list; nested ones add to it, and Clear() on any of them
  // empties it for all.
  if (capture_depth++ == 0) captured.reset(new std::vector<LogEntry>);
}

ScopedLogCapture::~ScopedLogCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  if (--capture_depth == 0) captured.reset();
}

std::vector<LogEntry> ScopedLogCapture::entries() const {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  return *captured;
}

std::string ScopedLogCapture::text() const {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  std::string all;
  for (const LogEntry& e : *captured) all += e.text;
  return all;
}

void ScopedLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  captured->clear();
}

}  // namespace hmm_testing

// Link-time seam: the definition in the test binary takes the place of the library's.
extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  {
    // The inner scope releases the lock before the real writer is called.
    std::lock_guard<std::mutex> lock(hmm_testing::CaptureMutex());
    if (hmm_testing::captured != nullptr) {
      hmm_testing::captured->push_back({prio, tag ? tag : "", text ? text : ""});
      return 1;
    }
  }
  using WriteFn = int (*)(int, const char*, const char*);
  // RTLD_NEXT searches past this binary, whose own definition would otherwise call itself.
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "__android_log_write"));
  return real != nullptr ? real(prio, tag, text) : 0;
}
