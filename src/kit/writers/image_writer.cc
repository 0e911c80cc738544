#include "kit/writers/image_writer.h"

#include <cstring>
#include <sstream>

#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace image_writer {

ImageWriter& ImageWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return Int(bits, 4);
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

std::string BytesOf(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

uint32_t MinimalWidth(const std::vector<uint32_t>& values) {
  uint32_t width = 0;
  for (uint32_t v : values) {
    while (width < 32 && (static_cast<uint64_t>(v) >> width) != 0) ++width;
  }
  return width;
}

std::string FlatVectorImage(const std::vector<uint32_t>& values, uint32_t width, int word_bits) {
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

std::string FlatVector32Image(const std::vector<uint32_t>& values) {
  return FlatVectorImage(values, MinimalWidth(values), 32);
}

std::string FlatVector64Image(const std::vector<uint32_t>& values) {
  return FlatVectorImage(values, MinimalWidth(values), 64);
}

std::string BitVectorImage(const std::vector<bool>& bits) {
  SuccinctBitVector vector;
  for (bool bit : bits) vector.push_back(bit);
  vector.build();
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  vector.Save(&persister);
  return BytesOf(out);
}

namespace {

// Steps through a libmarisa image by the byte counts of its arrays, looking at no contents but
// the counts a trie's layout depends on.
class MarisaLayoutWalker {
 public:
  MarisaLayoutWalker(const std::string& image, size_t offset) : image_(image), offset_(offset) {}

  bool U32(uint32_t* v) {
    uint64_t wide;
    if (!Int(4, &wide)) return false;
    if (v != nullptr) *v = static_cast<uint32_t>(wide);
    return true;
  }
  bool U64(uint64_t* v) { return Int(8, v); }
  // An array: u64 byte count, the bytes, zero padding to 8. Where its bytes begin, and how many.
  bool Array(size_t* begin, uint64_t* length) {
    uint64_t n;
    if (!U64(&n) || n > image_.size() - offset_) return false;
    const uint64_t padded = n + (8 - n % 8) % 8;
    if (padded > image_.size() - offset_) return false;
    if (begin != nullptr) *begin = offset_;
    if (length != nullptr) *length = n;
    offset_ += static_cast<size_t>(padded);
    return true;
  }
  // A bit vector: its units, u32 size, u32 number of ones, rank index, select-0 and select-1
  // tables, in libmarisa's serialised order.
  bool BitVector(uint32_t* num_ones) {
    return Array(nullptr, nullptr) && U32(nullptr) && U32(num_ones) && Array(nullptr, nullptr) &&
           Array(nullptr, nullptr) && Array(nullptr, nullptr);
  }

 private:
  bool Int(int n, uint64_t* v) {
    if (image_.size() - offset_ < static_cast<size_t>(n)) return false;
    uint64_t value = 0;
    for (int b = 0; b < n; ++b) {
      value |= uint64_t{static_cast<unsigned char>(image_[offset_ + b])} << (8 * b);
    }
    offset_ += n;
    if (v != nullptr) *v = value;
    return true;
  }

  const std::string& image_;
  size_t offset_;
};

}  // namespace

bool ZeroUnusedLinkExtrasBits(std::string* image) {
  static const char kHeader[16] = "We love Marisa.";
  // marisa's configuration allows at most 127 tries.
  constexpr int kMaxTries = 127;
  if (image->size() < sizeof(kHeader) ||
      std::memcmp(image->data(), kHeader, sizeof(kHeader)) != 0) {
    return false;
  }
  MarisaLayoutWalker walker(*image, sizeof(kHeader));
  // The extras of each trie, outermost first: where the units begin, their byte count and the
  // number of bits the packed values use.
  struct Extras {
    size_t begin;
    uint64_t length, used_bits;
  };
  std::vector<Extras> extras;
  for (int trie = 0;; ++trie) {
    if (trie == kMaxTries) return false;
    uint32_t num_links = 0;
    Extras e;
    uint32_t width = 0;
    uint64_t count = 0, tail_length = 0;
    // louds, terminal and link flags, bases, extras (units, width, mask, count), tail, tail ends.
    if (!walker.BitVector(nullptr) || !walker.BitVector(nullptr) || !walker.BitVector(&num_links) ||
        !walker.Array(nullptr, nullptr) || !walker.Array(&e.begin, &e.length) ||
        !walker.U32(&width) || !walker.U32(nullptr) || !walker.U64(&count) ||
        !walker.Array(nullptr, &tail_length) || !walker.BitVector(nullptr)) {
      return false;
    }
    if (width > 32) return false;
    e.used_bits = uint64_t{width} * count;
    if (e.used_bits > 8 * e.length) return false;
    extras.push_back(e);
    // A nested trie follows when the trie has link nodes and no tail of its own.
    if (num_links == 0 || tail_length != 0) break;
  }
  // Then each trie's cache and trailer (the number of the root's children, the configuration
  // word), innermost first.
  for (size_t trie = 0; trie < extras.size(); ++trie) {
    if (!walker.Array(nullptr, nullptr) || !walker.U32(nullptr) || !walker.U32(nullptr)) {
      return false;
    }
  }
  for (const Extras& e : extras) {
    unsigned char* units = reinterpret_cast<unsigned char*>(&(*image)[0]) + e.begin;
    uint64_t at = e.used_bits / 8;
    if (e.used_bits % 8 != 0) {
      units[at] &= static_cast<unsigned char>((1u << (e.used_bits % 8)) - 1);
      ++at;
    }
    if (at < e.length) std::memset(units + at, 0, static_cast<size_t>(e.length - at));
  }
  return true;
}

std::string MarisaTrieBlock(const std::vector<std::string>& keys,
                            const std::vector<std::string>& values, uint64_t value_size, int flags,
                            std::vector<uint32_t>* key_ids) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  trie.build(keyset, flags);
  std::ostringstream stream;
  marisa::write(stream, trie);
  // libmarisa's 32-bit build leaves the unused link-extras bits uninitialised: zero them, so the
  // block is the same on every ABI and run.
  std::string image = stream.str();
  ZeroUnusedLinkExtrasBits(&image);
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

}  // namespace image_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
