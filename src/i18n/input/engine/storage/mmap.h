// Memory mappings behind a MemoryChunk: a whole file (FileMMap), a byte range of a descriptor the
// caller owns (FileMMapByFileDescriptor), or memory someone else owns (PointerWrapperMMap).
//
// The factories report their outcome through an optional MMapStatus pointer and a null result,
// and the cause of a failure (with the errno of the failed call) through an optional Status
// pointer; they do not log, except to refuse a file or range that cannot be mapped safely.

#ifndef I18N_INPUT_ENGINE_STORAGE_MMAP_H_
#define I18N_INPUT_ENGINE_STORAGE_MMAP_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/storage/status.h"

namespace i18n_input {
namespace engine {

// Access mode of a mapping. Chunk writes to a kReadOnly mapping go to a heap copy; kReadWrite
// writes reach the file; kCopyOnWrite writes stay private to the process.
enum MMapMode {
  kReadOnly = 0,
  kReadWrite = 1,
  kCopyOnWrite = 2,
};

// Outcome written through the factories' status pointer. Callers may preset a value no factory
// writes (the data layer presets 17).
enum MMapStatus {
  kMMapCreated = 0,       // file created with the initial size and mapped
  kMMapOpened = 1,        // existing file (or descriptor range) mapped
  kMMapCreateFailed = 3,  // creat, lseek, the one-byte write or close failed
  kMMapStatFailed = 7,    // fstat failed, the file is empty, too large, or the range
                          // lies past its end
  kMMapFileMissing = 9,   // no such file, and creation was not asked for
  kMMapEmptyPath = 10,
  kMMapZeroInitialSize = 11,  // creation asked for with an initial size of 0
  kMMapMapFailed = 12,        // mmap failed (or the mode is not one of MMapMode)
  kMMapOpenFailed = 13,
  kMMapNegativeOffset = 15,
  kMMapNegativeLength = 16,
};

class MMap {
 public:
  virtual ~MMap() {}
  // The MMapMode, as an integer.
  virtual int32_t GetMode() const = 0;
  virtual void* GetData() const = 0;
  virtual uint32_t GetSize() const = 0;
  // Whether the file behind the mapping still holds every mapped byte. A file truncated in place
  // while mapped makes the bytes it lost fault (SIGBUS) when read; data files are replaced by
  // rename, never rewritten in place. True for memory that no file backs.
  virtual bool FileHoldsMappedBytes() const { return true; }
};

class MMapBase : public MMap {
 public:
  MMapBase() : mode_(kReadOnly), data_(nullptr), size_(0) {}
  ~MMapBase() override {}
  int32_t GetMode() const override { return mode_; }
  void* GetData() const override { return data_; }
  uint32_t GetSize() const override { return size_; }

 protected:
  int32_t mode_;
  void* data_;
  uint32_t size_;
};

// Wraps memory that stays owned (and kept alive) by someone else, for example a built-in data
// blob. Never frees it. Its mode is kReadOnly, so chunk writes go to a copy.
class PointerWrapperMMap : public MMap {
 public:
  PointerWrapperMMap(const void* data, uint32_t size)
      : mode_(kReadOnly), data_(const_cast<void*>(data)), size_(size) {}
  int32_t GetMode() const override { return mode_; }
  void* GetData() const override { return data_; }
  uint32_t GetSize() const override { return size_; }

 private:
  int32_t mode_;
  void* data_;
  uint32_t size_;
};

// Maps a whole file. Keeps its descriptor open while mapped.
class FileMMap : public MMapBase {
 public:
  // Maps `path`. When it does not exist and `create_if_missing` is set, first creates it (mode
  // 0600) holding `initial_size` zero bytes. Null on failure; `status` (may be null) gets the
  // MMapStatus of the outcome, and `cause` (may be null) the cause of a failure.
  static FileMMap* Create(const std::string& path, int32_t mode, bool create_if_missing,
                          uint32_t initial_size, int32_t* status, Status* cause = nullptr);

  explicit FileMMap(const std::string& path);
  ~FileMMap() override;

  // Maps the file with the mode, after unmapping any earlier mapping. Files of 4 GiB or more are
  // refused (status kMMapStatFailed).
  bool Map(int32_t mode, int32_t* status, Status* cause = nullptr);
  void Unmap();
  // fstat of the mapped file: false when it is now shorter than the mapping.
  bool FileHoldsMappedBytes() const override;

 private:
  // Map once the earlier mapping is gone; on failure the caller unmaps.
  bool MapFile(int32_t mode, int32_t* status, Status* cause);

  std::string path_;
  int fd_;
};

// Maps the byte range [offset, offset + length) of a descriptor that the caller owns and keeps
// open; the descriptor is never closed here. The offset need not be page-aligned. The range must
// lie inside the file as fstat reports it.
class FileMMapByFileDescriptor : public MMapBase {
 public:
  static FileMMapByFileDescriptor* Create(int fd, int32_t offset, int32_t length, int32_t mode,
                                          int32_t* status, Status* cause = nullptr);

  FileMMapByFileDescriptor(int fd, int32_t offset, int32_t length);
  ~FileMMapByFileDescriptor() override;

  bool Map(int32_t mode, int32_t* status, Status* cause = nullptr);
  void Unmap();
  // fstat of the descriptor (which must still be open): false when its file now ends before the
  // mapped range does.
  bool FileHoldsMappedBytes() const override;

 private:
  int fd_;
  int32_t offset_;
  int32_t length_;
  void* base_;
  uint32_t mapped_length_;
};

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_MMAP_H_
