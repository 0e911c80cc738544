/*
 * Maps file bytes into memory, either a whole file opened by path or a byte range of a descriptor
 * the caller supplies. Both classes work alike: Create checks its arguments, builds the object and
 * calls Map, which first drops an earlier mapping, then checks the file with fstat before calling
 * mmap. Data pointer and size are set only once mmap has succeeded, so a failed Map leaves nothing
 * mapped. Failures report a status code plus a cause, and Create then returns null. The path
 * variant owns its descriptor and closes it in Unmap; the descriptor variant leaves its descriptor
 * open.
 */
#include "i18n/input/engine/storage/mmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "strings/escaping.h"

namespace i18n_input {
namespace engine {
namespace {

// Read once when the library is loaded.
const long kPageSize = sysconf(_SC_PAGE_SIZE);

// The status output is optional: a null pointer is skipped.
void SetStatus(int32_t* status, int32_t value) {
  if (status != nullptr) *status = value;
}

// Writes the MMapStatus and the cause of a failed step; false.
bool Fail(int32_t* status, int32_t mmap_status, Status* cause, Status why) {
  SetStatus(status, mmap_status);
  SetCause(cause, std::move(why));
  return false;
}

// Modes arrive as plain integers, so this check has to come before the two helpers below. They
// have no error result: an unknown value would come out as a writable, shared mapping.
bool IsValidMode(int32_t mode) {
  return mode == kReadOnly || mode == kReadWrite || mode == kCopyOnWrite;
}

Status InvalidMode(int32_t mode) {
  return Status(Status::kInvalidArgument,
                "mapping mode " + std::to_string(mode) + " is not one of MMapMode");
}

// Copy-on-write pages are writable too; it is the MAP_PRIVATE flag that keeps those writes out of
// the file.
int ProtectionForMode(int32_t mode) {
  return mode == kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
}

int FlagsForMode(int32_t mode) { return mode == kCopyOnWrite ? MAP_PRIVATE : MAP_SHARED; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// FileMMap

FileMMap::FileMMap(const std::string& path) : path_(path), fd_(-1) {}

FileMMap::~FileMMap() { Unmap(); }

// The caller owns the returned object. Until release() the unique_ptr holds it, so each early
// return after its construction deletes it. An existing file is mapped at its own size, and
// initial_size then plays no part.
FileMMap* FileMMap::Create(const std::string& path, int32_t mode, bool create_if_missing,
                           uint32_t initial_size, int32_t* status, Status* cause) {
  if (path.empty()) {
    Fail(status, kMMapEmptyPath, cause, Status(Status::kInvalidArgument, "empty path"));
    return nullptr;
  }
  if (!IsValidMode(mode)) {
    Fail(status, kMMapMapFailed, cause, InvalidMode(mode));
    return nullptr;
  }
  std::unique_ptr<FileMMap> map(new FileMMap(path));
  if (access(path.c_str(), F_OK) == 0) {
    if (!map->Map(mode, status, cause)) return nullptr;
    SetStatus(status, kMMapOpened);
    return map.release();
  }
  if (!create_if_missing) {
    Fail(status, kMMapFileMissing, cause, Status::FromErrno("access", errno));
    return nullptr;
  }
  if (initial_size == 0) {
    Fail(status, kMMapZeroInitialSize, cause,
         Status(Status::kInvalidArgument, "creation with an initial size of 0"));
    return nullptr;
  }
  // The new file holds initial_size zero bytes: seek to the last byte and write it.
  Status why;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd == -1) {
    why = Status::FromErrno("open", errno);
  } else {
    // For an initial size of 4096 this seeks to 4095 and writes one byte; the gap before it reads
    // as zeros. Where off_t has 32 bits, a size above 2 GiB turns negative here and is refused
    // below.
    const off_t last = static_cast<off_t>(initial_size - 1);
    const char zero = 0;
    ssize_t written = 0;
    if (last < 0) {
      why = Status(Status::kInvalidArgument, "initial size past the largest file offset");
    } else if (lseek(fd, last, SEEK_SET) != last) {
      why = Status::FromErrno("lseek", errno);
    } else if ((written = write(fd, &zero, 1)) != 1) {
      why = written == -1 ? Status::FromErrno("write", errno)
                          : Status(Status::kSystemError, "write: nothing written");
    }
    // After an earlier error the result of close is ignored, so the first cause is the one
    // reported. Otherwise close is checked as well, because a delayed write error may only show up
    // there.
    if (!why.ok()) {
      close(fd);
    } else if (close(fd) != 0) {
      why = Status::FromErrno("close", errno);
    }
  }
  if (!why.ok()) {
    Fail(status, kMMapCreateFailed, cause, std::move(why));
    return nullptr;
  }
  if (!map->Map(mode, status, cause)) return nullptr;
  SetStatus(status, kMMapCreated);
  return map.release();
}

// MapFile may fail with the descriptor already open; the second Unmap closes it. On success the
// status is left untouched, and Create fills in whether the file was opened or created.
bool FileMMap::Map(int32_t mode, int32_t* status, Status* cause) {
  Unmap();
  if (MapFile(mode, status, cause)) return true;
  Unmap();
  return false;
}

bool FileMMap::MapFile(int32_t mode, int32_t* status, Status* cause) {
  if (!IsValidMode(mode)) return Fail(status, kMMapMapFailed, cause, InvalidMode(mode));
  mode_ = mode;
  // O_NONBLOCK: opening a FIFO or a device in place of a data file must not wait for a peer;
  // such a file is refused below. A regular file ignores the flag.
  fd_ = open(path_.c_str(), (mode == kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd_ == -1) return Fail(status, kMMapOpenFailed, cause, Status::FromErrno("open", errno));
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    return Fail(status, kMMapStatFailed, cause, Status::FromErrno("fstat", errno));
  }
  if (!S_ISREG(st.st_mode)) {
    LOG(ERROR) << "Not a regular file, not mapped: " << PathForLog(path_);
    return Fail(status, kMMapStatFailed, cause, Status(Status::kInvalidData, "not a regular file"));
  }
  // mmap rejects a length of 0, so an empty file is caught here with a clearer cause.
  if (st.st_size <= 0) {
    return Fail(status, kMMapStatFailed, cause, Status(Status::kInvalidData, "empty file"));
  }
  // Sizes are held in 32 bits. A file of 4294967295 bytes still passes, one byte more is refused;
  // without this test the cast below would cut the size short.
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    LOG(ERROR) << "File too large to map: " << PathForLog(path_) << " has " << st.st_size
               << " bytes, the limit is " << UINT32_MAX;
    return Fail(status, kMMapStatFailed, cause,
                Status(Status::kInvalidData, "file of " + std::to_string(st.st_size) +
                                                 " bytes, more than a mapping holds"));
  }
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  void* data = mmap(nullptr, size, ProtectionForMode(mode), FlagsForMode(mode), fd_, 0);
  if (data == MAP_FAILED) {
    return Fail(status, kMMapMapFailed, cause, Status::FromErrno("mmap", errno));
  }
  data_ = data;
  size_ = size;
  return true;
}

void FileMMap::Unmap() {
  if (data_ != nullptr) {
    munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  // Tested apart from data_, since a failed MapFile can leave an open descriptor with no mapping.
  if (fd_ != -1) {
    close(fd_);
    fd_ = -1;
  }
}

// Detects a file that shrank after it was mapped, where touching pages past the new end raises
// SIGBUS. It relies on fd_ staying open as long as the mapping. A file that has grown passes, and
// so does an object with nothing mapped.
bool FileMMap::FileHoldsMappedBytes() const {
  if (data_ == nullptr) return true;
  struct stat st;
  return fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size_;
}

// ---------------------------------------------------------------------------------------------
// FileMMapByFileDescriptor

FileMMapByFileDescriptor::FileMMapByFileDescriptor(int fd, int32_t offset, int32_t length)
    : fd_(fd), offset_(offset), length_(length), base_(nullptr), mapped_length_(0) {}

FileMMapByFileDescriptor::~FileMMapByFileDescriptor() { Unmap(); }

FileMMapByFileDescriptor* FileMMapByFileDescriptor::Create(int fd, int32_t offset, int32_t length,
                                                           int32_t mode, int32_t* status,
                                                           Status* cause) {
  if (offset < 0) {
    Fail(status, kMMapNegativeOffset, cause,
         Status(Status::kInvalidArgument, "negative offset " + std::to_string(offset)));
    return nullptr;
  }
  if (length < 0) {
    Fail(status, kMMapNegativeLength, cause,
         Status(Status::kInvalidArgument, "negative length " + std::to_string(length)));
    return nullptr;
  }
  std::unique_ptr<FileMMapByFileDescriptor> map(new FileMMapByFileDescriptor(fd, offset, length));
  if (!map->Map(mode, status, cause)) return nullptr;
  SetStatus(status, kMMapOpened);
  return map.release();
}

bool FileMMapByFileDescriptor::Map(int32_t mode, int32_t* status, Status* cause) {
  Unmap();
  if (!IsValidMode(mode)) return Fail(status, kMMapMapFailed, cause, InvalidMode(mode));
  if (offset_ < 0 || length_ < 0) {
    return Fail(status, kMMapMapFailed, cause,
                Status(Status::kInvalidArgument, "negative offset or length"));
  }
  mode_ = mode;
  // A range past the end of a regular file maps, but faults when the missing pages are touched.
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    return Fail(status, kMMapStatFailed, cause, Status::FromErrno("fstat", errno));
  }
  // Added in 64 bits, as the sum of two int32_t values can exceed the int32_t range.
  const uint64_t end = static_cast<uint64_t>(offset_) + static_cast<uint64_t>(length_);
  if (S_ISREG(st.st_mode) && end > static_cast<uint64_t>(st.st_size)) {
    LOG(ERROR) << "Descriptor range [" << offset_ << ", " << end
               << ") lies past the end of the file (" << st.st_size << " bytes)";
    return Fail(status, kMMapStatFailed, cause,
                Status(Status::kInvalidData, "range past the end of the file"));
  }
  const uint32_t page = static_cast<uint32_t>(kPageSize);
  // mmap needs a page-aligned offset, so the mapping starts at the page boundary at or before
  // offset_. With 4096-byte pages, offset 5000 and length 100, remainder is 904, base_offset 4096
  // and mapped_length 1004; data_ then points 904 bytes into the mapping.
  const uint32_t remainder = static_cast<uint32_t>(offset_) % page;
  const off_t base_offset = static_cast<off_t>(offset_ - remainder);
  const uint32_t mapped_length = static_cast<uint32_t>(length_) + remainder;
  void* base =
      mmap(nullptr, mapped_length, ProtectionForMode(mode), FlagsForMode(mode), fd_, base_offset);
  if (base == MAP_FAILED) {
    return Fail(status, kMMapMapFailed, cause, Status::FromErrno("mmap", errno));
  }
  base_ = base;
  mapped_length_ = mapped_length;
  data_ = static_cast<char*>(base) + remainder;
  size_ = static_cast<uint32_t>(length_);
  return true;
}

bool FileMMapByFileDescriptor::FileHoldsMappedBytes() const {
  // Tests base_, the real start of the mapping, as Unmap does; data_ may lie further in.
  if (base_ == nullptr) return true;
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  // Only a regular file has a length that the range must lie inside (as when it was mapped).
  return !S_ISREG(st.st_mode) ||
         static_cast<uint64_t>(st.st_size) >= static_cast<uint64_t>(offset_) + size_;
}

void FileMMapByFileDescriptor::Unmap() {
  if (base_ != nullptr) {
    // munmap has to get the aligned base and the full mapped length, not data_ and size_, which
    // describe only the requested range.
    munmap(base_, mapped_length_);
    base_ = nullptr;
    mapped_length_ = 0;
    data_ = nullptr;
    size_ = 0;
  }
}

}  // namespace engine
}  // namespace i18n_input
