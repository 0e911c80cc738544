// Status: the cause of a failed step of a data load (a mapping, a reader, a creator), so that the
// caller that knows the data id can log one line with the id, the file and the cause.
//
//   Status cause;
//   if (reader.LoadFromChunk(chunk, &cause) == 0) {
//     LOG(ERROR) << "Unable to load data " << id << " (cause: " << cause.ToString() << ")";
//   }
//
// Loaders take an optional `Status*` beside their usual result, which stays what it was: the
// status only says why.

#ifndef I18N_INPUT_ENGINE_STORAGE_STATUS_H_
#define I18N_INPUT_ENGINE_STORAGE_STATUS_H_

#include <sstream>
#include <string>
#include <utility>

namespace i18n_input {
namespace engine {

class Status {
 public:
  enum Code {
    kOk = 0,
    kInvalidArgument = 1,  // the caller's arguments: an empty path, a negative offset, a mode
    kNotFound = 2,         // no such file (errno ENOENT)
    kSystemError = 3,      // any other failed system call
    kInvalidData = 4,      // bytes that the reader refuses, or a file that cannot be data
  };

  Status() = default;
  // `error_number` is the errno of the failed system call, 0 when none failed.
  Status(Code code, std::string message, int error_number = 0)
      : code_(code), message_(std::move(message)), error_number_(error_number) {}
  // The system call `call` failed with `error_number`: kNotFound for ENOENT, else kSystemError.
  static Status FromErrno(const char* call, int error_number);

  bool ok() const { return code_ == kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  int error_number() const { return error_number_; }

  // "ok"; else the message, followed by ": " and the system's text of the errno when there is
  // one ("open: No such file or directory").
  std::string ToString() const;

 private:
  Code code_ = kOk;
  std::string message_;
  int error_number_ = 0;
};

// Stores `status` through `cause` when `cause` is not null.
inline void SetCause(Status* cause, Status status) {
  if (cause != nullptr) *cause = std::move(status);
}

// An ERROR line whose text also becomes the kInvalidData cause in *cause (which may be null).
// The line is the one LOG(ERROR) at the same place would write; the cause drops the trailing
// blanks and colons a log text may end with.
class LoadErrorMessage {
 public:
  LoadErrorMessage(const char* file, int line, Status* cause)
      : file_(file), line_(line), cause_(cause) {}
  LoadErrorMessage(const LoadErrorMessage&) = delete;
  LoadErrorMessage& operator=(const LoadErrorMessage&) = delete;
  ~LoadErrorMessage();

  std::ostream& stream() { return stream_; }

 private:
  const char* const file_;
  const int line_;
  Status* const cause_;
  std::ostringstream stream_;
};

}  // namespace engine
}  // namespace i18n_input

//   LOG_LOAD_ERROR(cause) << "Can't parse meta data";
#define LOG_LOAD_ERROR(cause) \
  ::i18n_input::engine::LoadErrorMessage(__FILE__, __LINE__, (cause)).stream()

#endif  // I18N_INPUT_ENGINE_STORAGE_STATUS_H_
