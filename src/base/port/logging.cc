#include "base/port/logging.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char kLogTag[] = "native";

namespace {

#ifndef __ANDROID__
// On a host, liblog's default logger prints every entry to standard error itself; the copy
// below already puts each line there, so liblog's printing is turned off.
void DiscardHostLogEntry(const struct __android_logger_data*, const char*) {}
#endif

// The least severity copied to standard error: HMM_LOG_LEVEL names it (INFO, WARNING, ERROR,
// FATAL, or 0 to 3); unset or unknown, every line is copied. The Android log gets every line.
int StderrMinimumSeverity() {
  static const int minimum = [] {
#ifndef __ANDROID__
    __android_log_set_logger(&DiscardHostLogEntry);
#endif
    const char* level = std::getenv("HMM_LOG_LEVEL");
    if (level == nullptr) return -1000;
    static const char* const kNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};
    for (int i = 0; i < 4; ++i) {
      if (std::strcmp(level, kNames[i]) == 0) return i;
    }
    if (level[0] >= '0' && level[0] <= '3' && level[1] == '\0') return level[0] - '0';
    return -1000;
  }();
  return minimum;
}

}  // namespace

int LogPriorityForSeverity(int severity) {
  static const int kPriorities[6] = {7, 6, 5, 4, 3, 2};
  if (severity >= LOG_SEVERITY_FATAL) return kPriorities[0];
  return kPriorities[3 - (severity < -2 ? -2 : severity)];
}

const char* LogBaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

LogMessage::LogMessage(const char* file, int line, const char* tag, int severity)
    : file_(file), base_name_(LogBaseName(file)), line_(line), tag_(tag), severity_(severity) {
  Init();
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : file_(file), base_name_(LogBaseName(file)), line_(line), tag_(kLogTag), severity_(severity) {
  Init();
}

void LogMessage::Init() { stream_ << base_name_ << ":" << line_ << " "; }

void LogMessage::Flush() {
  stream_ << "\n";
  const std::string line = stream_.str();
  const int stderr_minimum = StderrMinimumSeverity();
  __android_log_write(LogPriorityForSeverity(severity_), tag_, line.c_str());
  if (severity_ >= stderr_minimum) {
    std::fprintf(stderr, "%s : %s", tag_, line.c_str());
    std::fflush(stderr);
  }
  if (severity_ == LOG_SEVERITY_FATAL) {
    __android_log_write(LogPriorityForSeverity(LOG_SEVERITY_FATAL), tag_, "terminating.\n");
  }
}

LogMessage::~LogMessage() {
  if (severity_ < 0) return;
  Flush();
  if (severity_ == LOG_SEVERITY_FATAL) std::abort();
}

LogMessageFatal::~LogMessageFatal() {
  message_.Flush();
  std::abort();
}
