#include "i18n/input/engine/storage/status.h"

#include <cerrno>
#include <cstring>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace {

// strerror_r comes in two forms: the GNU one returns the text, the XSI one fills the buffer.
// Only one of these is called, by the form the C library declares.
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

Status Status::FromErrno(const char* call, int error_number) {
  return Status(error_number == ENOENT ? kNotFound : kSystemError, call, error_number);
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  if (error_number_ == 0) return message_;
  char buffer[128] = "";
  return message_ + ": " + ErrorText(strerror_r(error_number_, buffer, sizeof(buffer)), buffer);
}

LoadErrorMessage::~LoadErrorMessage() {
  const std::string text = stream_.str();
  LogMessage(file_, line_, kLogTag, LOG_SEVERITY_ERROR).stream() << text;
  if (cause_ == nullptr) return;
  const size_t end = text.find_last_not_of(" :");
  *cause_ = Status(Status::kInvalidData, text.substr(0, end == std::string::npos ? 0 : end + 1));
}

}  // namespace engine
}  // namespace i18n_input
