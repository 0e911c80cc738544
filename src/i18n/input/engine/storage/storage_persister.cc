#include "i18n/input/engine/storage/storage_persister.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "strings/escaping.h"

namespace i18n_input {
namespace engine {
namespace {

// The directory part and the file name of `path`.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename inside `path`'s directory durable. Best effort: some file systems refuse
// fsync on directories.
void SyncParentDirectory(const std::string& path) {
  std::string dir, name;
  SplitPath(path, &dir, &name);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return;
  fsync(fd);
  close(fd);
}

// Saves in progress, by target path: one save of a path at a time in this process. A save of a
// path that another thread is saving waits for it to finish; the thread saving it already is
// refused (it would wait for itself).
class SavesInProgress {
 public:
  static SavesInProgress* Get() {
    static SavesInProgress* const saves = new SavesInProgress();
    return saves;
  }

  bool Begin(const std::string& path) {
    ScopedMutexLock lock(&mutex_);
    for (;;) {
      const auto found = saving_.find(path);
      if (found == saving_.end()) break;
      if (pthread_equal(found->second, pthread_self())) return false;
      finished_.Wait(&mutex_);
    }
    saving_.emplace(path, pthread_self());
    return true;
  }

  void End(const std::string& path) {
    ScopedMutexLock lock(&mutex_);
    saving_.erase(path);
    finished_.SignalAll();
  }

 private:
  Mutex mutex_;
  CondVar finished_;
  std::map<std::string, pthread_t> saving_ GUARDED_BY(mutex_);
};

// The key of a path's saves: its directory resolved (links, "." and "..") and its name, so
// that two spellings of one file share their saves; the path itself when the directory does
// not resolve (the save then fails to open anyway).
std::string SaveKey(const std::string& path) {
  std::string dir, name;
  SplitPath(path, &dir, &name);
  char* resolved = realpath(dir.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string key(resolved);
  free(resolved);
  return key + "/" + name;
}

// The pid of a temporary's name suffix "<pid>.<n>" (both decimal), 0 when it is not one.
pid_t TemporaryOwner(const char* suffix) {
  const char* p = suffix;
  uint64_t pid = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    pid = pid * 10 + static_cast<uint64_t>(*p - '0');
    if (pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return 0;
  }
  if (p == suffix || *p != '.' || p[1] == '\0') return 0;
  for (++p; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
  }
  return static_cast<pid_t>(pid);
}

}  // namespace

int CreateTemporaryFile(const std::string& path, std::string* temp_path) {
  static std::atomic<uint32_t> counter{0};
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = path + ".tmp." + std::to_string(getpid()) + "." +
                 std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    const int fd =
        open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd != -1) return fd;
    error = errno;
    if (error != EEXIST) break;
  }
  LOG(ERROR) << "Unable to open " << PathForLog(*temp_path) << " for writing: " << strerror(error);
  return -1;
}

int RemoveStaleTemporaries(const std::string& path, bool own) {
  std::string dir, name;
  SplitPath(path, &dir, &name);
  if (name.empty()) return 0;
  const std::string prefix = name + ".tmp.";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const pid_t pid = TemporaryOwner(entry->d_name + prefix.size());
    if (pid <= 0) continue;
    // The pid says whose save it is: the file of a live process (EPERM: another user's) may be
    // a save in progress.
    const bool dead = kill(pid, 0) != 0 && errno == ESRCH;
    if (dead || (own && pid == getpid())) stale.push_back(dir + "/" + entry->d_name);
  }
  closedir(listing);
  int removed = 0;
  for (const std::string& file : stale) {
    if (unlink(file.c_str()) == 0) ++removed;
  }
  if (removed > 0) {
    LOG(WARNING) << "Removed " << removed << " temporaries of " << PathForLog(path)
                 << " left by saves that did not finish";
  }
  return removed;
}

// ---------------------------------------------------------------------------------------------
// FileStoragePersister

FileStoragePersister::FileStoragePersister()
    : file_(nullptr), write_failed_(false), bytes_written_(0), mode_(0600) {}

FileStoragePersister::~FileStoragePersister() {
  if (file_ != nullptr) Finish(/*commit=*/!write_failed_ && bytes_written_ > 0);
}

bool FileStoragePersister::Open(const std::string& path, mode_t mode) {
  Close();
  if (file_ != nullptr) Finish(/*commit=*/false);
  if (path.empty()) return false;
  const std::string key = SaveKey(path);
  if (!SavesInProgress::Get()->Begin(key)) {
    LOG(ERROR) << "Unable to save " << PathForLog(path) << ": this thread is saving it already";
    return false;
  }
  // This thread holds the path's save: no temporary of this process is in use.
  RemoveStaleTemporaries(path, /*own=*/true);
  std::string temp_path;
  const int fd = CreateTemporaryFile(path, &temp_path);
  if (fd == -1) {
    SavesInProgress::Get()->End(key);
    return false;
  }
  // The umask may have narrowed the mode, never widened it; 0600 whatever it is.
  fchmod(fd, 0600);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    LOG(ERROR) << "Unable to open " << PathForLog(temp_path) << " for writing: " << strerror(errno);
    close(fd);
    unlink(temp_path.c_str());
    SavesInProgress::Get()->End(key);
    return false;
  }
  file_ = file;
  path_ = path;
  save_key_ = key;
  temp_path_ = temp_path;
  write_failed_ = false;
  bytes_written_ = 0;
  mode_ = mode;
  return true;
}

bool FileStoragePersister::Write(const void* data, uint32_t length) {
  if (file_ == nullptr) return false;
  if (length == 0) return true;
  if (data == nullptr || fwrite(data, 1, length, file_) != length) {
    write_failed_ = true;
    return false;
  }
  bytes_written_ += length;
  return true;
}

bool FileStoragePersister::Flush() {
  if (file_ == nullptr) return false;
  if (fflush(file_) != 0) {
    write_failed_ = true;
    return false;
  }
  return true;
}

bool FileStoragePersister::Close() {
  if (file_ == nullptr) return false;
  if (!Flush()) return false;
  return Finish(/*commit=*/!write_failed_);
}

void FileStoragePersister::Discard() {
  if (file_ != nullptr) Finish(/*commit=*/false);
}

bool FileStoragePersister::Finish(bool commit) {
  bool ok = commit && fflush(file_) == 0 && (mode_ == 0600 || fchmod(fileno(file_), mode_) == 0) &&
            fsync(fileno(file_)) == 0;
  // The handle is gone once fclose was called, whatever it answers.
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && rename(temp_path_.c_str(), path_.c_str()) != 0) {
    LOG(ERROR) << "Unable to replace " << PathForLog(path_) << ": " << strerror(errno);
    ok = false;
  }
  if (ok) {
    SyncParentDirectory(path_);
  } else {
    if (commit)
      LOG(ERROR) << "Save to " << PathForLog(path_) << " failed; the file is left unchanged";
    unlink(temp_path_.c_str());
  }
  SavesInProgress::Get()->End(save_key_);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// MemoryChunkStoragePersister

MemoryChunkStoragePersister::MemoryChunkStoragePersister(MemoryChunk* target) : target_(target) {
  if (target_ != nullptr) target_->Reset();
}

bool MemoryChunkStoragePersister::Write(const void* data, uint32_t length) {
  if (length == 0) return true;
  if (data == nullptr || target_ == nullptr) return false;
  const uint32_t old_size = target_->size();
  if (length > UINT32_MAX - old_size) return false;
  if (!target_->GrowTo(old_size + length)) return false;
  char* bytes = target_->mutable_data();
  if (bytes == nullptr) return false;
  memcpy(bytes + old_size, data, length);
  return true;
}

bool MemoryChunkStoragePersister::Flush() { return target_ != nullptr; }

bool MemoryChunkStoragePersister::Close() {
  if (target_ == nullptr) return false;
  target_ = nullptr;
  return true;
}

}  // namespace engine
}  // namespace i18n_input
