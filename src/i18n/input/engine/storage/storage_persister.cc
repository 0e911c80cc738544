#include "i18n/input/engine/storage/storage_persister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace {

// Makes a rename inside `path`'s directory durable. Best effort: some file systems refuse
// fsync on directories.
void SyncParentDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FileStoragePersister

FileStoragePersister::FileStoragePersister()
    : file_(nullptr), write_failed_(false), bytes_written_(0) {}

FileStoragePersister::~FileStoragePersister() {
  if (file_ != nullptr) Finish(/*commit=*/!write_failed_ && bytes_written_ > 0);
}

bool FileStoragePersister::Open(const std::string& path) {
  Close();
  if (file_ != nullptr) Finish(/*commit=*/false);
  if (path.empty()) return false;
  const std::string temp_path = path + ".tmp";
  const int fd =
      open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd == -1) {
    LOG(ERROR) << "Unable to open " << temp_path << " for writing: " << strerror(errno);
    return false;
  }
  // A temporary file left by an earlier run keeps its old mode under O_CREAT.
  fchmod(fd, 0600);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    LOG(ERROR) << "Unable to open " << temp_path << " for writing: " << strerror(errno);
    close(fd);
    unlink(temp_path.c_str());
    return false;
  }
  file_ = file;
  path_ = path;
  temp_path_ = temp_path;
  write_failed_ = false;
  bytes_written_ = 0;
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
  bool ok = commit && fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  // The handle is gone once fclose was called, whatever it answers.
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && rename(temp_path_.c_str(), path_.c_str()) != 0) {
    LOG(ERROR) << "Unable to replace " << path_ << ": " << strerror(errno);
    ok = false;
  }
  if (ok) {
    SyncParentDirectory(path_);
  } else {
    if (commit) LOG(ERROR) << "Save to " << path_ << " failed; the file is left unchanged";
    unlink(temp_path_.c_str());
  }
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
