/*
 * Reads and writes length-checked, padded records in memory, and brings whole files or ranges of
 * them into chunks. The record readers share one pattern: check the bytes left, work out the next
 * offset in 64 bits, take the data, and move the caller's offset last, so a failed read can be
 * retried or reported from where it began. The aligned writers emit the layout the aligned readers
 * expect, data first and then zero padding. File functions report failure through a Status cause,
 * except the mapping one, which returns only false.
 */
#include "i18n/input/engine/storage/chunk_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/mmap.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace {

constexpr uint32_t kMaxTypeNameLength = 128;

// Bytes left after the offset; false when the offset lies past the end.
bool BytesLeft(uint32_t size, const uint32_t* offset, uint32_t* left) {
  // An offset equal to the size is valid and leaves 0 bytes, so an empty record at the very end
  // can still be read. Refusing larger offsets keeps the subtraction below from wrapping.
  if (offset == nullptr || *offset > size) return false;
  *left = size - *offset;
  return true;
}

// Moves the offset by `delta`; false (offset unchanged) when that would leave the 32-bit range.
bool Advance(uint64_t delta, uint32_t* offset) {
  // The sum is taken in 64 bits: offset 4294967290 plus 8 gives 4294967298, which is refused
  // instead of wrapping to 2.
  const uint64_t next = *offset + delta;
  if (next > UINT32_MAX) return false;
  *offset = static_cast<uint32_t>(next);
  return true;
}

}  // namespace

bool WriteZeros(uint64_t count, StoragePersisterInterface* persister) {
  static const char kZeros[64] = {};
  // The body runs at least once, so a count of 0 still makes one Write of length 0 and returns its
  // result. A count of 150 goes out as 64, 64 and 22.
  do {
    const uint32_t piece = count < sizeof(kZeros) ? static_cast<uint32_t>(count) : sizeof(kZeros);
    if (!persister->Write(kZeros, piece)) return false;
    count -= piece;
  } while (count > 0);
  return true;
}

bool ReadBytes(const char* data, uint32_t size, uint32_t length, uint32_t* offset, void* out) {
  return ReadAlignedBytes(data, size, length, 1, offset, out);
}

// Only the data bytes must be present, not the padding after them. With size 10, offset 8, length
// 2 and alignment 4 the read succeeds and the offset becomes 12, past the end, where BytesLeft
// refuses every further read, even an empty one.
bool ReadAlignedBytes(const char* data, uint32_t size, uint32_t length, uint32_t alignment,
                      uint32_t* offset, void* out) {
  uint32_t left;
  if (!BytesLeft(size, offset, &left) || left < length) return false;
  if (length > 0 && (data == nullptr || out == nullptr)) return false;
  // Advancing a copy first means that an overflow leaves both the caller's offset and the output
  // untouched.
  uint32_t next = *offset;
  if (!Advance(PaddedSize(length, alignment), &next)) return false;
  if (length > 0) memcpy(out, data + *offset, length);
  *offset = next;
  return true;
}

bool ReadLengthPrefixedString(const char* data, uint32_t size, uint32_t* offset, std::string* out) {
  return ReadAlignedLengthPrefixedString(data, size, 1, offset, out);
}

// The padding covers prefix and text together: 5 characters with alignment 4 take 4 + 5 = 9 bytes,
// and the offset moves by 12.
bool ReadAlignedLengthPrefixedString(const char* data, uint32_t size, uint32_t alignment,
                                     uint32_t* offset, std::string* out) {
  uint32_t left;
  if (out == nullptr || !BytesLeft(size, offset, &left) || left <= 3) return false;
  const uint32_t n = DecodeFixed32(data + *offset);
  // Comparing with left - 4 avoids computing 4 + n in 32 bits, where a huge n from the data would
  // wrap to a small number. The check above guarantees that left is at least 4.
  if (n > left - 4) return false;
  uint32_t next = *offset;
  if (!Advance(PaddedSize(4 + static_cast<uint64_t>(n), alignment), &next)) return false;
  out->assign(data + *offset + 4, n);
  *offset = next;
  return true;
}

// Stricter than the string reader above: the length is capped, the padding must lie inside the
// data, and bytes outside ASCII are refused.
bool ReadAlignedTypeName(const char* data, uint32_t size, uint32_t alignment, uint32_t* offset,
                         std::string* out) {
  uint32_t left;
  if (out == nullptr || !BytesLeft(size, offset, &left) || left <= 3) return false;
  const uint32_t n = DecodeFixed32(data + *offset);
  // A length of exactly 128 passes. The cap also keeps 4 + n small enough for 32-bit arithmetic.
  if (n > kMaxTypeNameLength) return false;
  const uint64_t padded = PaddedSize(4 + n, alignment);
  // Since padded is at most left, the addition to the offset at the end cannot overflow and needs
  // no Advance.
  if (padded > left) return false;
  const char* name = data + *offset + 4;
  for (uint32_t i = 0; i < n; ++i) {
    // Plain char may be signed, in which case a comparison with 0x80 would never hold without the
    // cast. This is the one failure that empties the output; the others leave it as it was.
    if (static_cast<unsigned char>(name[i]) >= 0x80) {
      out->clear();
      return false;
    }
  }
  out->assign(name, n);
  *offset += static_cast<uint32_t>(padded);
  return true;
}

bool ReadChunkU32(const MemoryChunk& chunk, uint32_t* offset, uint32_t* value) {
  char bytes[4];
  if (!ReadBytes(chunk.data(), chunk.size(), 4, offset, bytes)) return false;
  *value = DecodeFixed32(bytes);
  return true;
}

bool ReadSubChunk(const MemoryChunk& chunk, uint32_t length, uint32_t* offset, MemoryChunk* out) {
  return ReadAlignedSubChunk(chunk, length, 1, offset, out);
}

bool ReadAlignedSubChunk(const MemoryChunk& chunk, uint32_t length, uint32_t alignment,
                         uint32_t* offset, MemoryChunk* out) {
  uint32_t left;
  if (out == nullptr || !BytesLeft(chunk.size(), offset, &left) || left < length) return false;
  uint32_t next = *offset;
  if (!Advance(PaddedSize(length, alignment), &next)) return false;
  // An empty record resets the output and does not involve GetSubChunk; the offset still advances.
  if (length == 0) {
    out->Reset();
  } else if (!chunk.GetSubChunk(*offset, length, out)) {
    return false;
  }
  *offset = next;
  return true;
}

bool PaddingIsZero(const MemoryChunk& chunk, uint64_t from, uint64_t to) {
  // The range is clipped to the chunk, so padding that is absent at the end counts as zero, and a
  // range wholly past the end gives true.
  for (uint64_t i = from; i < to && i < chunk.size(); ++i) {
    if (chunk.data()[i] != 0) return false;
  }
  return true;
}

// The count and the payload are padded separately. With alignment 16 and a count of 5 at offset 0,
// the payload starts at 16 and the next record at 32.
bool ReadAlignedSizedChunk(const MemoryChunk& chunk, uint32_t alignment, uint32_t* offset,
                           MemoryChunk* out) {
  uint32_t left;
  if (out == nullptr || !BytesLeft(chunk.size(), offset, &left) || left < 8) return false;
  const uint64_t count = DecodeFixed64(chunk.data() + *offset);
  // Tested while still 64 bits wide, because the cast below would drop the high bits and turn an
  // oversized count into a small one.
  if (count > kMaxChunkSize) return false;
  uint32_t next = *offset;
  if (!Advance(PaddedSize(8, alignment), &next)) return false;
  // Moves the local offset past the payload, so the caller's offset changes only when both count
  // and payload were read.
  if (!ReadAlignedSubChunk(chunk, static_cast<uint32_t>(count), alignment, &next, out)) {
    return false;
  }
  *offset = next;
  return true;
}

bool WriteBytesAt(const void* source, uint32_t length, uint32_t capacity, uint32_t* offset,
                  void* destination) {
  uint32_t left;
  if (!BytesLeft(capacity, offset, &left) || left < length) return false;
  // Null pointers are accepted for an empty write, and memcpy is then skipped, as it must not be
  // given null even for 0 bytes.
  if (length > 0) {
    if (source == nullptr || destination == nullptr) return false;
    memcpy(static_cast<char*>(destination) + *offset, source, length);
  }
  *offset += length;
  return true;
}

// Returns false at the first failed Write; whatever reached the persister before that is not taken
// back.
bool WriteAlignedBytes(const void* data, uint32_t length, uint32_t alignment,
                       StoragePersisterInterface* persister) {
  if (persister == nullptr || (data == nullptr && length > 0)) return false;
  // Stands in for null data of length 0, so that the persister is handed a real address.
  static const char kNothing = 0;
  if (!persister->Write(data == nullptr ? &kNothing : data, length)) return false;
  return WriteZeros(PaddingSize(length, alignment), persister);
}

bool WriteAlignedLengthPrefixedString(const char* bytes, uint32_t length, uint32_t alignment,
                                      StoragePersisterInterface* persister) {
  if (persister == nullptr || (bytes == nullptr && length > 0)) return false;
  static const char kNothing = 0;
  // The prefix counts the text alone, without itself or the padding. The padding is worked out
  // from 4 + length, as in ReadAlignedLengthPrefixedString, so 5 characters with alignment 4 are
  // followed by 3 zeros.
  return persister->Write(&length, sizeof(length)) &&
         persister->Write(bytes == nullptr ? &kNothing : bytes, length) &&
         WriteZeros(PaddingSize(4 + static_cast<uint64_t>(length), alignment), persister);
}

bool WriteAlignedChunk(const MemoryChunk& chunk, uint32_t alignment,
                       StoragePersisterInterface* persister) {
  return WriteAlignedBytes(chunk.data(), chunk.size(), alignment, persister);
}

// Writes the layout ReadAlignedSizedChunk reads: a 64-bit count padded on its own, then the padded
// payload.
bool WriteAlignedSizedChunk(const MemoryChunk& chunk, uint32_t alignment,
                            StoragePersisterInterface* persister) {
  const uint64_t count = chunk.size();
  return WriteAlignedBytes(&count, sizeof(count), alignment, persister) &&
         WriteAlignedChunk(chunk, alignment, persister);
}

namespace {

// Reads `length` bytes at `offset` of `fd` into *out (a heap chunk of its own). A read that
// ends early means the file lost bytes while it was read.
bool ReadWhole(int fd, uint64_t offset, uint32_t length, MemoryChunk* out, Status* cause) {
  MemoryChunk bytes;
  // A length of 0 needs no memory and skips the loop too, so the result is an empty chunk.
  if (length != 0 && (!bytes.Resize(length) || bytes.mutable_data() == nullptr)) {
    SetCause(cause,
             Status(Status::kSystemError, "no memory for " + std::to_string(length) + " bytes"));
    return false;
  }
  for (uint32_t done = 0; done < length;) {
    // pread may return fewer bytes than asked, hence the loop. It takes an explicit position and
    // leaves the descriptor's own file position alone.
    const ssize_t n =
        pread(fd, bytes.mutable_data() + done, length - done, static_cast<off_t>(offset + done));
    // A signal that interrupted the call before any data arrived is no failure; the same range is
    // asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetCause(cause, Status::FromErrno("read", errno));
      return false;
    }
    if (n == 0) {
      SetCause(cause, Status(Status::kInvalidData, "the file changed while it was read (" +
                                                       std::to_string(done) + " of " +
                                                       std::to_string(length) + " bytes)"));
      return false;
    }
    done += static_cast<uint32_t>(n);
  }
  *out = std::move(bytes);
  return true;
}

// The size of the regular file open as `fd`, or false with the cause.
bool RegularFileSize(int fd, uint64_t* size, Status* cause) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetCause(cause, Status::FromErrno("fstat", errno));
    return false;
  }
  // For pipes, devices and directories st_size does not tell how many bytes can be read, so they
  // are refused.
  if (!S_ISREG(st.st_mode)) {
    SetCause(cause, Status(Status::kInvalidData, "not a regular file"));
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

bool ReadFileIntoChunk(const std::string& path, MemoryChunk* out, Status* cause) {
  *out = MemoryChunk();
  // O_NONBLOCK keeps open from waiting for a writer when the path names a FIFO; RegularFileSize
  // then refuses it. O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd == -1) {
    SetCause(cause, Status::FromErrno("open", errno));
    return false;
  }
  uint64_t size = 0;
  bool read = RegularFileSize(fd, &size, cause);
  // Must come before the cast to 32 bits in the ReadWhole call, which would otherwise read only
  // part of a larger file.
  if (read && size > UINT32_MAX) {
    SetCause(cause, Status(Status::kInvalidData,
                           "file of " + std::to_string(size) + " bytes, more than a chunk holds"));
    read = false;
  }
  read = read && ReadWhole(fd, 0, static_cast<uint32_t>(size), out, cause);
  // ReadWhole notices a file that became shorter; comparing the size again notices one that grew
  // meanwhile.
  uint64_t size_after = 0;
  if (read && RegularFileSize(fd, &size_after, cause) && size_after != size) {
    SetCause(cause, Status(Status::kInvalidData, "the file changed while it was read (" +
                                                     std::to_string(size) + " then " +
                                                     std::to_string(size_after) + " bytes)"));
    read = false;
  }
  close(fd);
  // Drops bytes already read, so that a failure found after ReadWhole also leaves an empty chunk.
  if (!read) *out = MemoryChunk();
  return read;
}

// The descriptor stays open and remains the caller's, on success and on failure alike.
bool ReadDescriptorRangeIntoChunk(int fd, int32_t offset, int32_t length, MemoryChunk* out,
                                  Status* cause) {
  *out = MemoryChunk();
  if (offset < 0 || length < 0) {
    SetCause(cause, Status(Status::kInvalidArgument, "negative offset or length"));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetCause(cause, Status::FromErrno("fstat", errno));
    return false;
  }
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(length);
  // Only a regular file has a size to compare with. For other descriptors the outcome is left to
  // pread.
  if (S_ISREG(st.st_mode) && end > static_cast<uint64_t>(st.st_size)) {
    SetCause(cause, Status(Status::kInvalidData, "range past the end of the file (" +
                                                     std::to_string(st.st_size) + " bytes)"));
    return false;
  }
  return ReadWhole(fd, static_cast<uint64_t>(offset), static_cast<uint32_t>(length), out, cause);
}

// Maps the file instead of copying it into the heap. On failure the output keeps its old content,
// whereas ReadFileIntoChunk empties it first.
bool LoadMemoryChunkFromFile(const std::string& path, MemoryChunk* out) {
  if (out == nullptr) return false;
  FileMMap* map = FileMMap::Create(path, kReadOnly, /*create_if_missing=*/false, 0, nullptr);
  if (map == nullptr) return false;
  *out = MemoryChunk(map);
  return true;
}

// Each byte carries 7 bits, lowest group first, and bit 7 says that another follows. The bytes AC
// 02 give 44 + (2 << 7) = 300 and move the offset by 2. A negative value takes five bytes: FF FF
// FF FF 0F is -1. On failure neither offset nor output changes.
bool ReadVarint32(const std::string& bytes, uint32_t* offset, int32_t* out) {
  if (offset == nullptr || out == nullptr || *offset >= bytes.size()) return false;
  uint32_t value = 0;
  size_t position = *offset;
  for (int i = 0; i < 5; ++i, ++position) {
    if (position >= bytes.size()) return false;
    const uint32_t byte = static_cast<unsigned char>(bytes[position]);
    value |= (byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *out = static_cast<int32_t>(value);
      *offset = static_cast<uint32_t>(position + 1);
      return true;
    }
  }
  return false;  // A fifth byte with bit 7 set.
}

// With null values this only checks that the bytes split into complete varints. Empty input is
// true with no values. On failure the values decoded before the bad one stay in the list.
bool DecodeVarint32Array(const std::string& bytes, std::vector<int32_t>* values) {
  if (values != nullptr) values->clear();
  uint32_t offset = 0;
  while (offset < bytes.size()) {
    int32_t value;
    // Each success consumes at least one byte, so the loop ends.
    if (!ReadVarint32(bytes, &offset, &value)) return false;
    if (values != nullptr) values->push_back(value);
  }
  return true;
}

}  // namespace engine
}  // namespace i18n_input
