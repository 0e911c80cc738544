#include "i18n/input/engine/hmm/internal/storage/trie/perfect_hash_table.h"

#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "util/hash/murmur.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {
constexpr uint32_t kAlignment = 8;
}  // namespace

PerfectHashTable::PerfectHashTable()
    : loaded_(false),
      seed_(0),
      n_(0),
      selector_bits_(new SuccinctBitVector()),
      used_vertices_(new SuccinctBitVector()) {}

PerfectHashTable::~PerfectHashTable() {}

uint32_t PerfectHashTable::Load(const MemoryChunk& chunk) {
  loaded_ = false;
  uint32_t offset = 0;
  uint64_t seed;
  uint32_t n;
  if (!ReadAlignedBytes(chunk.data(), chunk.size(), sizeof(seed), kAlignment, &offset, &seed) ||
      !ReadAlignedBytes(chunk.data(), chunk.size(), sizeof(n), kAlignment, &offset, &n) ||
      LoadPaddedObject(chunk, kAlignment, &offset, selector_bits_.get()) == 0 ||
      LoadPaddedObject(chunk, kAlignment, &offset, used_vertices_.get()) == 0) {
    return 0;
  }
  // The id is a rank: a vector without a rank index could only answer it by scanning.
  if (!used_vertices_->has_rank_index()) return 0;
  seed_ = seed;
  n_ = n;
  loaded_ = true;
  return offset;
}

uint32_t PerfectHashTable::Lookup(const char* key, uint32_t length) const {
  if (!loaded_ || n_ == 0) return 0;
  const uint64_t h = MurmurHash64A(key, length, seed_);
  const uint32_t i0 = static_cast<uint32_t>(h) % n_;
  // In 32-bit arithmetic. A position past the bit vectors (possible
  // only in a malformed table) reads as bit 0 and ranks as the whole vector.
  const uint32_t i1 = n_ + static_cast<uint32_t>(h >> 32) % n_;
  const uint32_t vertex = (*selector_bits_)[i0] != (*selector_bits_)[i1] ? i1 : i0;
  return used_vertices_->rank1(vertex);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
