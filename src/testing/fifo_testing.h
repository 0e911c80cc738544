// A FIFO in place of a file, for tests of readers that must not wait for a peer: opening a FIFO
// for reading without O_NONBLOCK blocks until a writer comes.

#ifndef TESTING_FIFO_TESTING_H_
#define TESTING_FIFO_TESTING_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace hmm_testing {

// Makes a FIFO at `path` (which must not exist) and removes it at the end of the scope.
class ScopedFifo {
 public:
  explicit ScopedFifo(const std::string& path)
      : path_(path), made_(mkfifo(path.c_str(), 0600) == 0) {}
  ~ScopedFifo() {
    if (made_) unlink(path_.c_str());
  }
  ScopedFifo(const ScopedFifo&) = delete;
  ScopedFifo& operator=(const ScopedFifo&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }

  // Runs `reader` on another thread and waits up to `seconds` for it. When it is still blocked
  // then, a writer opens and closes the FIFO to let it go on (it reads an empty file), and the
  // answer is false.
  bool RunsWithoutAPeer(const std::function<void()>& reader, int seconds = 10) const {
    std::future<void> done = std::async(std::launch::async, reader);
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return true;
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer != -1) close(writer);
    done.wait();
    return false;
  }

 private:
  const std::string path_;
  const bool made_;
};

}  // namespace hmm_testing

#endif  // TESTING_FIFO_TESTING_H_
