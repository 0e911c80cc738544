// Test helpers for code that loads from MemoryChunks and saves through persisters.

#ifndef I18N_INPUT_ENGINE_STORAGE_STORAGE_TESTING_H_
#define I18N_INPUT_ENGINE_STORAGE_STORAGE_TESTING_H_

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace storage_testing {

// A heap chunk holding a copy of `bytes`.
inline MemoryChunk ChunkFromString(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline std::string ChunkToString(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

inline std::string ReadFileOrDie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// CRC-64 with the default reflected polynomial, one bit at a time, starting from the polynomial
// and without final XOR: the checksum of the engine's files, computed independently of the
// table-driven CRC engines.
inline uint64_t ReferenceCrc64(const std::string& bytes) {
  const uint64_t kPolynomial = 0xab0547580daac74eull;
  uint64_t v = kPolynomial;
  for (unsigned char byte : bytes) {
    v ^= byte;
    for (int bit = 0; bit < 8; ++bit) v = (v >> 1) ^ ((v & 1) ? kPolynomial : 0);
  }
  return v;
}

// Fails the write numbered `fail_at` (0-based) and every later one; a negative `fail_at` never
// fails. Counts the writes asked for.
class FailingPersister : public StoragePersisterInterface {
 public:
  explicit FailingPersister(int fail_at) : fail_at_(fail_at) {}
  bool Write(const void*, uint32_t) override {
    const int call = calls_++;
    return fail_at_ < 0 || call < fail_at_;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }
  int calls() const { return calls_; }

 private:
  int fail_at_;
  int calls_ = 0;
};

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A fresh directory under $TMPDIR (or /tmp), removed with its files at destruction.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/hmm_XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScopedTempDir() {
    if (!path_.empty()) RemoveTree(path_);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  // Removes `path` and everything below it (symbolic links themselves, never their targets).
  static void RemoveTree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          RemoveTree(child);
        } else {
          unlink(child.c_str());
        }
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  }
  std::string path_;
};

}  // namespace storage_testing
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_STORAGE_TESTING_H_
