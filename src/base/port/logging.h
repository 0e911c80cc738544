// Logging and checks. Every diagnostic line of the library goes through LogMessage: it carries the
// source file's base name and line as a prefix, reaches the Android log under the tag "native"
// and is copied to standard error (on a host, where liblog prints to standard error too, the
// copy is the only print; HMM_LOG_LEVEL=WARNING, say, copies only WARNING and above). A failed
// check logs at FATAL and aborts the process.
//
//   LOG(ERROR) << "Unable to create data " << id;
//   CHECK(index < size_) << ": index " << index;
//   CHECK_EQ(pthread_mutex_lock(&mutex_), kNoError);
//
// Checks are always compiled in. They guard invariants inside the library; input that comes from
// outside (data files, messages, Java arguments) is validated and refused, never checked.

#ifndef BASE_PORT_LOGGING_H_
#define BASE_PORT_LOGGING_H_

#include <sstream>
#include <string>

// Severities. Negative values are verbose levels: discarded unless flushed explicitly.
enum LogSeverity : int {
  LOG_SEVERITY_INFO = 0,
  LOG_SEVERITY_WARNING = 1,
  LOG_SEVERITY_ERROR = 2,
  LOG_SEVERITY_FATAL = 3,
};

// The tag every line of the library is logged under.
extern const char kLogTag[];

// Android log priority of a severity: FATAL 7, ERROR 6, WARNING 5, INFO 4, -1 gives 3 and
// anything below -1 gives 2.
int LogPriorityForSeverity(int severity);

// Text after the last '/' of `path`, or `path` itself when it has none.
const char* LogBaseName(const char* path);

class LogMessage {
 public:
  LogMessage(const char* file, int line, const char* tag, int severity);
  LogMessage(const char* file, int line, int severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  // Flushes records of severity 0 or more; aborts after flushing a FATAL record.
  ~LogMessage();

  // Sends the accumulated line (with a trailing newline) to the Android log and to standard
  // error. A FATAL record also writes "terminating.\n" to the Android log. Does not abort.
  void Flush();

  std::ostream& stream() { return stream_; }
  int severity() const { return severity_; }
  const char* file() const { return file_; }
  const char* base_name() const { return base_name_; }

 private:
  void Init();

  const char* file_;
  const char* base_name_;
  int line_;
  const char* tag_;
  std::ostringstream stream_;
  int severity_;
};

// A FATAL record whose destruction never returns; the form behind LOG(FATAL) and every check.
class LogMessageFatal {
 public:
  LogMessageFatal(const char* file, int line) : message_(file, line, LOG_SEVERITY_FATAL) {}
  LogMessageFatal(const LogMessageFatal&) = delete;
  LogMessageFatal& operator=(const LogMessageFatal&) = delete;
  [[noreturn]] ~LogMessageFatal();

  std::ostream& stream() { return message_.stream(); }

 private:
  LogMessage message_;
};

// Lets a conditional statement discard the stream expression: `cond ? (void)0 : Voidify() & s`.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

#define HMM_LOG_STREAM_INFO LogMessage(__FILE__, __LINE__, kLogTag, LOG_SEVERITY_INFO).stream()
#define HMM_LOG_STREAM_WARNING \
  LogMessage(__FILE__, __LINE__, kLogTag, LOG_SEVERITY_WARNING).stream()
#define HMM_LOG_STREAM_ERROR LogMessage(__FILE__, __LINE__, kLogTag, LOG_SEVERITY_ERROR).stream()
#define HMM_LOG_STREAM_FATAL LogMessageFatal(__FILE__, __LINE__).stream()

// The LOG_IF and CHECK forms end in a stream that the caller writes more text to, so their
// replacement lists cannot be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LOG(severity) HMM_LOG_STREAM_##severity
// Verbose logging at level n (severity -n): discarded, as on the product.
#define VLOG(n) LogMessage(__FILE__, __LINE__, kLogTag, -(n)).stream()
#define LOG_IF(severity, condition) !(condition) ? (void)0 : LogMessageVoidify() & LOG(severity)

// CHECK(condition) logs "Check failed: <condition text> " and any streamed context, then aborts.
#define CHECK(condition)                                                   \
  (__builtin_expect(!!(condition), 1))                                     \
      ? (void)0                                                            \
      : LogMessageVoidify() & LogMessageFatal(__FILE__, __LINE__).stream() \
                                  << "Check failed: " #condition " "

// CHECK_EQ(a, b) and its kin log the operands' text as "a == b".
#define HMM_CHECK_OP(a, op, b)                                             \
  (__builtin_expect(!!((a)op(b)), 1))                                      \
      ? (void)0                                                            \
      : LogMessageVoidify() & LogMessageFatal(__FILE__, __LINE__).stream() \
                                  << "Check failed: " #a " " #op " " #b " "
// NOLINTEND(bugprone-macro-parentheses)
#define CHECK_EQ(a, b) HMM_CHECK_OP(a, ==, b)
#define CHECK_NE(a, b) HMM_CHECK_OP(a, !=, b)
#define CHECK_LT(a, b) HMM_CHECK_OP(a, <, b)
#define CHECK_LE(a, b) HMM_CHECK_OP(a, <=, b)
#define CHECK_GT(a, b) HMM_CHECK_OP(a, >, b)
#define CHECK_GE(a, b) HMM_CHECK_OP(a, >=, b)

#endif  // BASE_PORT_LOGGING_H_
