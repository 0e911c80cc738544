// The chunk layout of every engine data file, and its readers and writers.
//
// Layout: little-endian integers at their natural width; a field of n bytes is followed by zero
// padding up to the alignment A (8 throughout the engine), counted from the start of the
// enclosing structure. A length-prefixed string is a u32 count and that many bytes. A sized chunk
// is a u64 count padded to A, then that many bytes padded to A. A type name is a length-prefixed
// string of at most 128 bytes below 0x80, padded to A.
//
// Readers take an in-out offset that advances only on success; on failure the offset and the
// output are unchanged (unless said otherwise). Every read fails when the offset lies past the
// end. Padding at the very end of the data may be missing: the aligned reads then succeed and
// leave the offset past the end, where every later read fails. The helpers never log.
//
// Writers return false at the first failed StoragePersisterInterface::Write and write nothing
// more.

#ifndef I18N_INPUT_ENGINE_STORAGE_CHUNK_IO_H_
#define I18N_INPUT_ENGINE_STORAGE_CHUNK_IO_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/status.h"

namespace i18n_input {
namespace engine {

class MemoryChunk;
class StoragePersisterInterface;

// ---- Reads from a buffer.

// Copies `length` bytes to `out`; advances by length.
bool ReadBytes(const char* data, uint32_t size, uint32_t length, uint32_t* offset, void* out);
// As ReadBytes; advances by length padded to A.
bool ReadAlignedBytes(const char* data, uint32_t size, uint32_t length, uint32_t alignment,
                      uint32_t* offset, void* out);
// A u32 count n, then n bytes; advances by 4 + n.
bool ReadLengthPrefixedString(const char* data, uint32_t size, uint32_t* offset, std::string* out);
// As ReadLengthPrefixedString; advances by 4 + n padded to A.
bool ReadAlignedLengthPrefixedString(const char* data, uint32_t size, uint32_t alignment,
                                     uint32_t* offset, std::string* out);
// A type name: fails when n > 128, when 4 + n padded to A exceeds the bytes left, or when a byte
// is 0x80 or above (the string is then cleared).
bool ReadAlignedTypeName(const char* data, uint32_t size, uint32_t alignment, uint32_t* offset,
                         std::string* out);

// ---- Reads from a chunk; the result is a view sharing the chunk's memory.

// `out` becomes [offset, offset + length) (empty when length is 0); advances by length.
// A little-endian u32 at *offset of the chunk; advances by 4.
bool ReadChunkU32(const MemoryChunk& chunk, uint32_t* offset, uint32_t* value);
bool ReadSubChunk(const MemoryChunk& chunk, uint32_t length, uint32_t* offset, MemoryChunk* out);
// As ReadSubChunk; advances by length padded to A.
bool ReadAlignedSubChunk(const MemoryChunk& chunk, uint32_t length, uint32_t alignment,
                         uint32_t* offset, MemoryChunk* out);
// A u64 count padded to A, then ReadAlignedSubChunk of that many bytes. A count of 2^32 or more
// is refused.
bool ReadAlignedSizedChunk(const MemoryChunk& chunk, uint32_t alignment, uint32_t* offset,
                           MemoryChunk* out);

// True when every byte of [from, to) that lies inside the chunk is zero: the writers pad with
// zeros, so a loader that keeps only the data refuses other padding, which a save would not give
// back.
bool PaddingIsZero(const MemoryChunk& chunk, uint64_t from, uint64_t to);

// ---- Writes.

// Copies `length` bytes to destination + offset; fails when fewer than length bytes of the
// capacity are left after the offset.
bool WriteBytesAt(const void* source, uint32_t length, uint32_t capacity, uint32_t* offset,
                  void* destination);

// `count` zero bytes; a count of 0 is still one (empty) write.
bool WriteZeros(uint64_t count, StoragePersisterInterface* persister);
// The bytes, then their zero padding to A.
bool WriteAlignedBytes(const void* data, uint32_t length, uint32_t alignment,
                       StoragePersisterInterface* persister);
// A u32 length, the bytes, then zero padding of 4 + length to A (also writes type names).
bool WriteAlignedLengthPrefixedString(const char* bytes, uint32_t length, uint32_t alignment,
                                      StoragePersisterInterface* persister);
// The chunk's bytes, then their zero padding to A.
bool WriteAlignedChunk(const MemoryChunk& chunk, uint32_t alignment,
                       StoragePersisterInterface* persister);
// The chunk's size as a u64 padded to A, then WriteAlignedChunk.
bool WriteAlignedSizedChunk(const MemoryChunk& chunk, uint32_t alignment,
                            StoragePersisterInterface* persister);

// ---- Files.

// Maps an existing file read-only into *out. False, with *out unchanged, when the file cannot be
// mapped (missing, empty, unreadable).
bool LoadMemoryChunkFromFile(const std::string& path, MemoryChunk* out);

// Reads the whole regular file at `path` into a heap chunk of its own in *out, which later
// changes to the file never reach. False, with the cause (kNotFound for a missing file) and
// *out empty, when it cannot be opened or read whole, or when it changes size while read.
bool ReadFileIntoChunk(const std::string& path, MemoryChunk* out, Status* cause);
// The same for the `length` bytes at `offset` of the descriptor `fd`, which must lie inside
// the file when it is a regular one.
bool ReadDescriptorRangeIntoChunk(int fd, int32_t offset, int32_t length, MemoryChunk* out,
                                  Status* cause);

// ---- Base-128 varints: least significant group first, bit 7 set on every byte but the last, at
// most 5 bytes (the fifth contributes its bits from bit 28 up).

// Decodes one varint at *offset. Fails when the offset is not inside the string, when a fifth
// byte has bit 7 set, or when the varint runs past the end.
bool ReadVarint32(const std::string& bytes, uint32_t* offset, int32_t* out);
// Clears *values (may be null) and appends every varint of the string. True when the whole
// string was consumed; on a malformed varint the values before it stay.
bool DecodeVarint32Array(const std::string& bytes, std::vector<int32_t>* values);

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_CHUNK_IO_H_
