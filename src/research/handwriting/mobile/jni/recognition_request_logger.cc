/*
 * Formats each request as one record in memory and appends it to a file with a single write.
 * Seconds supplies both the time in the file name and the stamp of each line. LogRequest builds
 * the record and passes it to LogLine; both return at once while enabled_ is false, so Enable has
 * to come first. Opening either leaves a valid fd_ or clears enabled_, and closing resets fd_ but
 * keeps path_ readable.
 */
#include "research/handwriting/mobile/jni/recognition_request_logger.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/port/logging.h"
#include "strings/stringprintf.h"

namespace {

timespec MonotonicNow() {
  // Zeroed first, so a failed clock_gettime yields time 0 instead of indeterminate values.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The values of one coordinate of a stroke: "%g", then ", %g" for each further point.
void AppendValues(const std::vector<std::vector<float>>& points, size_t coordinate,
                  std::string* out) {
  bool first = true;
  for (const std::vector<float>& point : points) {
    // The same limit of four values decides in LogRequest whether a stroke is written. All four
    // coordinate lists skip the same points, so entry i of each list belongs to the same point.
    if (point.size() < 4) continue;
    // The separator depends on what was already written, not on the index, so a skipped first
    // point leaves no leading comma.
    AppendFormat(out, first ? "%g" : ", %g", static_cast<double>(point[coordinate]));
    first = false;
  }
}

}  // namespace

RecognitionRequestLogger::RecognitionRequestLogger() : clock_(MonotonicNow) {}

RecognitionRequestLogger::RecognitionRequestLogger(Clock clock) : clock_(std::move(clock)) {}

RecognitionRequestLogger::~RecognitionRequestLogger() { CloseLogFile(); }

double RecognitionRequestLogger::Seconds() const {
  const timespec now = clock_();
  const double microseconds = now.tv_nsec * 0.001 + now.tv_sec * 1000000.0;
  // The integer cast drops the fraction of a microsecond: 12 s and 345678900 ns are 12345678.9
  // microseconds, which become 12.345678. Without it "%f" would round to 12.345679.
  return static_cast<double>(static_cast<int64_t>(microseconds)) * 0.000001;
}

void RecognitionRequestLogger::Enable() {
  // A file left open by an earlier enable is closed, not leaked.
  if (fd_ != -1) CloseLogFile();
  // Set before the open because OpenLogFile only ever clears the flag; in the other order a failed
  // open would end up enabled without a file.
  enabled_ = true;
  OpenLogFile();
}

void RecognitionRequestLogger::Disable() {
  CloseLogFile();
  enabled_ = false;
}

void RecognitionRequestLogger::OpenLogFile() {
  if (directory_.empty()) {
    // Without a directory the file would land at the file-system root.
    LOG(ERROR) << "Could not open logfile: no log directory given";
    enabled_ = false;
    return;
  }
  path_ = directory_ + "/" + FormatString("log-%f.txt", Seconds());
  // O_EXCL makes an existing name fail, so a second Enable within the same microsecond is refused.
  // O_APPEND puts each write at the current end of the file.
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
  if (fd_ == -1) {
    // Saved at once, since the logging calls below may change errno.
    const int error = errno;
    LOG(ERROR) << "Could not open logfile:" << path_ << "errno: " << error << " "
               << std::strerror(error);
    enabled_ = false;
    return;
  }
  LOG(INFO) << "Logging to " << path_;
}

void RecognitionRequestLogger::CloseLogFile() {
  // The path is empty until an open is first attempted, so a logger that was never enabled closes
  // silently.
  if (path_.empty()) return;
  LOG(INFO) << "Closing log file: " << path_;
  if (fd_ != -1 && close(fd_) != 0) LOG(ERROR) << "Error when closing log file:" << path_;
  // Reset even when close fails, so a later call cannot close a number the system has since given
  // to another file.
  fd_ = -1;
}

void RecognitionRequestLogger::LogLine(const std::string& text) {
  if (!enabled_) return;
  std::string line = FormatString("%f\t", Seconds());
  line += text;
  line += '\n';
  const ssize_t written = write(fd_, line.data(), line.size());
  if (written == -1) {
    LOG(ERROR) << "An error occurred when logging: " << text.size() << " bytes, errno " << errno;
  } else if (static_cast<size_t>(written) != line.size()) {
    LOG(ERROR) << "Logging incomplete, only wrote " << written << "/" << line.size() << " bytes.";
  }
}

void RecognitionRequestLogger::LogRequest(
    const std::vector<std::vector<std::vector<float>>>& strokes, int width, int height,
    bool enable_pre_space, const std::string& pre_context, const std::vector<std::string>& labels,
    const std::vector<float>& scores) {
  if (!enabled_) return;
  std::string ink = "[";
  for (size_t s = 0; s < strokes.size(); ++s) {
    const std::vector<std::vector<float>>& points = strokes[s];
    if (std::none_of(points.begin(), points.end(),
                     [](const std::vector<float>& p) { return p.size() >= 4; })) {
      continue;
    }
    ink += "[[";
    AppendValues(points, 0, &ink);
    ink += "],[";
    AppendValues(points, 1, &ink);
    ink += "],[";
    AppendValues(points, 2, &ink);
    ink += "],[";
    AppendValues(points, 3, &ink);
    ink += "]]";
    if (s + 1 != strokes.size()) ink += ",";
  }
  ink += "]";

  std::string results;
  // Lists of unequal length are cut to the shorter one.
  const size_t count = std::min(labels.size(), scores.size());
  for (size_t i = 0; i < count; ++i) {
    results += i == 0 ? "[[\"" : ",[\"";
    results += Escape(labels[i]);
    AppendFormat(&results, "\", %g]", static_cast<double>(scores[i]));
  }
  if (count > 0) results += "]";

  std::string record = "\"ink\": " + ink;
  // The format names height before width, the reverse of the parameter order.
  AppendFormat(&record,
               ",\"writing_guide\":{\"writing_area_height\":%i,\"writing_area_width\":%i},"
               "\"enable_pre_space\":\"%s\",\"pre_context\":\"",
               height, width, enable_pre_space ? "true" : "false");
  record += Escape(pre_context);
  record += "\",\"results\":";
  record += results;
  LogLine(record);
}

std::string RecognitionRequestLogger::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without this conversion the bytes of multi-byte UTF-8 would be
    // negative and pass the test for values below 0x20. As unsigned values they are 0x80 or more
    // and are copied unchanged.
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          AppendFormat(&out, "\\u%04x", byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}
