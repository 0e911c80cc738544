// Request log of a recognizer: while enabled, every one-shot recognition request is written with
// its results as one line of a log file that the host asked for.
//
//   RecognitionRequestLogger logger;
//   logger.set_directory("/data/local/tmp");
//   logger.Enable();   // creates "<directory>/log-<seconds>.txt", mode 0600
//   logger.LogRequest(strokes, width, height, enable_pre_space, pre_context, labels, scores);
//   logger.Disable();  // closes the file
//
// Each line is "<seconds>\t<record>\n", the seconds of the monotonic clock truncated to whole
// microseconds and printed with six decimals. The record reads
//   "ink": [[[x...],[y...],[t...],[p...]],...],"writing_guide":{"writing_area_height":H,
//   "writing_area_width":W},"enable_pre_space":"true","pre_context":"...","results":[["a", 1.5],...]
// (on one line). Labels and the pre-context are escaped ('"', '\' and control characters), so
// a line always holds exactly one record.
//
// A file is only ever created, never opened when it exists or through a symbolic link, and only
// inside a named directory: a failed open logs an ERROR and leaves logging off. Nothing the user
// wrote reaches the system log (errors give byte counts). Not thread-safe: a logger belongs to
// one recognizer storage and is used by that storage's thread.

#ifndef RESEARCH_HANDWRITING_MOBILE_JNI_RECOGNITION_REQUEST_LOGGER_H_
#define RESEARCH_HANDWRITING_MOBILE_JNI_RECOGNITION_REQUEST_LOGGER_H_

#include <time.h>

#include <functional>
#include <string>
#include <vector>

class RecognitionRequestLogger {
 public:
  // The monotonic clock the file names and time stamps are read from.
  using Clock = std::function<timespec()>;

  RecognitionRequestLogger();
  explicit RecognitionRequestLogger(Clock clock);
  ~RecognitionRequestLogger();
  RecognitionRequestLogger(const RecognitionRequestLogger&) = delete;
  RecognitionRequestLogger& operator=(const RecognitionRequestLogger&) = delete;

  // The directory of the next file ("/sdcard" until set).
  void set_directory(const std::string& directory) { directory_ = directory; }

  // Closes an open file, then creates a new one and logs to it. Logging stays off when the
  // file cannot be created.
  void Enable();
  // Closes the file and stops logging.
  void Disable();

  // Writes one record of a request while enabled; builds nothing otherwise. `strokes` holds per
  // stroke its points, each x, y, t and pressure (shorter points are left out).
  void LogRequest(const std::vector<std::vector<std::vector<float>>>& strokes, int width,
                  int height, bool enable_pre_space, const std::string& pre_context,
                  const std::vector<std::string>& labels, const std::vector<float>& scores);
  // Writes "<seconds>\t<text>\n" with one write call while enabled.
  void LogLine(const std::string& text);

  bool enabled() const { return enabled_; }
  // The descriptor of the open file, or -1.
  int fd() const { return fd_; }
  // The path of the current or last file, or empty.
  const std::string& path() const { return path_; }

  // `text` with '"', '\' and the control characters escaped as in JSON strings.
  static std::string Escape(const std::string& text);

 private:
  // Seconds of the clock, truncated to whole microseconds.
  double Seconds() const;
  void OpenLogFile();
  void CloseLogFile();

  Clock clock_;
  bool enabled_ = false;
  int fd_ = -1;
  std::string directory_ = "/sdcard";
  std::string path_;
};

#endif  // RESEARCH_HANDWRITING_MOBILE_JNI_RECOGNITION_REQUEST_LOGGER_H_
