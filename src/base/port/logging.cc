#include "base/port/logging.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char kLogTag[] = "native";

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
    : file_(file), base_name_(LogBaseName(file)), line_(line), tag_(kLogTag),
      severity_(severity) {
  Init();
}

void LogMessage::Init() { stream_ << base_name_ << ":" << line_ << " "; }

void LogMessage::Flush() {
  stream_ << "\n";
  const std::string line = stream_.str();
  __android_log_write(LogPriorityForSeverity(severity_), tag_, line.c_str());
  std::fprintf(stderr, "%s : %s", tag_, line.c_str());
  std::fflush(stderr);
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
