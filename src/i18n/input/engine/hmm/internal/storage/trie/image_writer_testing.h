// Test support: writes engine data images straight from their byte layouts, never through the
// readers or writers under test, so a test can compare what the code writes with bytes made
// independently, and can craft malformed images.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_IMAGE_WRITER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_IMAGE_WRITER_TESTING_H_

#include <marisa.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace image_testing {

// Appends little-endian fields to a byte string.
class ImageWriter {
 public:
  ImageWriter& U8(uint8_t v) { return Int(v, 1); }
  ImageWriter& U16(uint16_t v) { return Int(v, 2); }
  ImageWriter& U32(uint32_t v) { return Int(v, 4); }
  ImageWriter& U64(uint64_t v) { return Int(v, 8); }
  ImageWriter& I32(int32_t v) { return Int(static_cast<uint32_t>(v), 4); }
  ImageWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Int(bits, 4);
  }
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

// The smallest width that holds every value (0 for none or all zero).
inline uint32_t MinimalWidth(const std::vector<uint32_t>& values) {
  uint32_t width = 0;
  for (uint32_t v : values) {
    while (width < 32 && (static_cast<uint64_t>(v) >> width) != 0) ++width;
  }
  return width;
}

// The stored form of a packed vector of `word_bits`-bit words (32 or 64): u32 count, u32 width,
// the packed words set bit by bit (bit b of the sequence is bit b mod word_bits of little-endian
// word b / word_bits), padding to 8.
inline std::string FlatVectorImage(const std::vector<uint32_t>& values, uint32_t width,
                                   int word_bits) {
  const uint64_t total_bits = static_cast<uint64_t>(values.size()) * width;
  const uint64_t words = (total_bits + word_bits - 1) / word_bits;
  std::vector<uint64_t> word_values(words, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    for (uint32_t b = 0; b < width; ++b) {
      if (((values[i] >> b) & 1) == 0) continue;
      const uint64_t bit = i * width + b;
      word_values[bit / word_bits] |= uint64_t{1} << (bit % word_bits);
    }
  }
  ImageWriter out;
  out.U32(static_cast<uint32_t>(values.size())).U32(width);
  for (uint64_t w : word_values) word_bits == 32 ? out.U32(static_cast<uint32_t>(w)) : out.U64(w);
  return out.Pad8().str();
}

inline std::string FlatVector32Image(const std::vector<uint32_t>& values) {
  return FlatVectorImage(values, MinimalWidth(values), 32);
}
inline std::string FlatVector64Image(const std::vector<uint32_t>& values) {
  return FlatVectorImage(values, MinimalWidth(values), 64);
}

// A MarisaTrie block built by libmarisa: u64 image size, u64 value size, the image, padding to 8,
// then the values (value_size bytes each, values[i] belonging to keys[i]) in libmarisa's key-id
// order, padding to 8. `key_ids`, when given, receives libmarisa's key id of every key.
inline std::string MarisaTrieBlock(const std::vector<std::string>& keys,
                                   const std::vector<std::string>& values, uint64_t value_size,
                                   int flags = MARISA_LABEL_ORDER,
                                   std::vector<uint32_t>* key_ids = nullptr) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  trie.build(keyset, flags);
  std::ostringstream stream;
  marisa::write(stream, trie);
  // libmarisa's 32-bit build leaves the unused link-extras bits uninitialised: zero them, so the
  // block is the same on every ABI and run.
  std::string image = stream.str();
  MarisaTrieImage::ZeroUnusedExtrasBits(&image[0], image.size());
  std::string table(trie.num_keys() * value_size, '\0');
  if (key_ids != nullptr) key_ids->clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    marisa::Agent agent;
    agent.set_query(keys[i].data(), keys[i].size());
    trie.lookup(agent);
    const size_t id = agent.key().id();
    if (key_ids != nullptr) key_ids->push_back(static_cast<uint32_t>(id));
    if (value_size != 0) table.replace(id * value_size, value_size, values[i], 0, value_size);
  }
  ImageWriter out;
  out.U64(image.size()).U64(value_size).Bytes(image).Pad8();
  return out.Bytes(table).Pad8().str();
}

}  // namespace image_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_IMAGE_WRITER_TESTING_H_
