// The image-writer kit: engine data images written straight from their byte layouts, never
// through the readers they are checked against, so a test can compare what the library writes
// with bytes made independently, can craft malformed images, and the engine data kit writes its
// files. Little-endian fields, packed vectors and MarisaTrie blocks (the trie by libmarisa).

#ifndef KIT_WRITERS_IMAGE_WRITER_H_
#define KIT_WRITERS_IMAGE_WRITER_H_

#include <marisa.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace image_writer {

// Appends little-endian fields to a byte string.
class ImageWriter {
 public:
  ImageWriter& U8(uint8_t v) { return Int(v, 1); }
  ImageWriter& U16(uint16_t v) { return Int(v, 2); }
  ImageWriter& U32(uint32_t v) { return Int(v, 4); }
  ImageWriter& U64(uint64_t v) { return Int(v, 8); }
  ImageWriter& I32(int32_t v) { return Int(static_cast<uint32_t>(v), 4); }
  ImageWriter& F32(float v);
  ImageWriter& Bytes(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  ImageWriter& Zeros(size_t n) {
    bytes_.append(n, '\0');
    return *this;
  }
  // Zero bytes up to a multiple of 8 from the start of the image.
  ImageWriter& Pad8() { return Zeros((8 - bytes_.size() % 8) % 8); }
  // u32 length, the bytes.
  ImageWriter& LengthPrefixed(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    return Bytes(s);
  }
  // u32 length, the bytes, padding to 8.
  ImageWriter& AlignedLengthPrefixed(const std::string& s) { return LengthPrefixed(s).Pad8(); }
  // A typed blob: u32 name length, the name, padding to 8, the body, padding to 8.
  ImageWriter& TypedBlob(const std::string& name, const std::string& body) {
    return AlignedLengthPrefixed(name).Bytes(body).Pad8();
  }
  // A sized chunk: u64 byte count, the bytes, padding to 8.
  ImageWriter& SizedChunk(const std::string& bytes) {
    return U64(bytes.size()).Bytes(bytes).Pad8();
  }

  const std::string& str() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  ImageWriter& Int(uint64_t v, int n) {
    for (int b = 0; b < n; ++b) bytes_.push_back(static_cast<char>(v >> (8 * b)));
    return *this;
  }

  std::string bytes_;
};

// A heap chunk holding a copy of `bytes`, the form the library's loaders and builders take.
MemoryChunk ChunkOf(const std::string& bytes);
// The bytes of a chunk.
std::string BytesOf(const MemoryChunk& chunk);

// The bytes an object of the library saves (its Save(StoragePersisterInterface*)); empty when
// the save fails or writes nothing.
template <class Object>
std::string SavedBytes(const Object& object) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!object.Save(&persister) || chunk.size() == 0) return std::string();
  return std::string(chunk.data(), chunk.size());
}

// The smallest width that holds every value (0 for none or all zero).
uint32_t MinimalWidth(const std::vector<uint32_t>& values);

// The stored form of a packed vector of `word_bits`-bit words (32 or 64): u32 count, u32 width,
// the packed words set bit by bit (bit b of the sequence is bit b mod word_bits of little-endian
// word b / word_bits), padding to 8.
std::string FlatVectorImage(const std::vector<uint32_t>& values, uint32_t width, int word_bits);

std::string FlatVector32Image(const std::vector<uint32_t>& values);
std::string FlatVector64Image(const std::vector<uint32_t>& values);

// The stored form of a bit vector with these bits, by SuccinctBitVector's builder (both select
// tables built).
std::string BitVectorImage(const std::vector<bool>& bits);

// Zeroes, in a libmarisa image, the bits of every trie's link extras past the last packed value
// (the rest of the last unit word; the whole array when every value is 0). Nothing reads them;
// libmarisa's 64-bit build writes zeros there but its 32-bit build leaves them uninitialised, so
// its images would differ from run to run and carry heap bytes. The image is walked by its
// arrays' byte counts alone (each array a u64 byte count, its bytes, zero padding to 8), not
// through the trie reader. False, with nothing changed, when the bytes hold no complete image of
// that layout.
bool ZeroUnusedLinkExtrasBits(std::string* image);

// A MarisaTrie block built by libmarisa: u64 image size, u64 value size, the image, padding to 8,
// then the values (value_size bytes each, values[i] belonging to keys[i]) in libmarisa's key-id
// order, padding to 8. `key_ids`, when given, receives libmarisa's key id of every key.
std::string MarisaTrieBlock(const std::vector<std::string>& keys,
                            const std::vector<std::string>& values, uint64_t value_size,
                            int flags = MARISA_LABEL_ORDER,
                            std::vector<uint32_t>* key_ids = nullptr);

}  // namespace image_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_IMAGE_WRITER_H_
