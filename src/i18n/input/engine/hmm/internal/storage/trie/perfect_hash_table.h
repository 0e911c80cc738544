// A two-choice minimal perfect hash over a fixed key set: every key of the set gets a distinct id
// in [0, number of keys). The table is built offline; here it is only loaded and queried.
//
// Stored form (little-endian, offsets within the table's own chunk):
//   0   u64 seed of MurmurHash64A
//   8   u32 n, the number of vertices in each half
//   12  4 bytes of zero padding
//   16  selector bits: a stored SuccinctBitVector of 2n bits, padded to 8
//   ..  used vertices: a stored SuccinctBitVector of 2n bits, one bit set per key, padded to 8
//
// Lookup: h = MurmurHash64A(key, seed); i0 = low32(h) mod n; i1 = n + high32(h) mod n. The key's
// vertex v is i1 when the selector bits at i0 and i1 differ, else i0; its id is rank1(used, v).
// Every byte string gets some id; only the owner can tell whether the key belongs to the set.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_PERFECT_HASH_TABLE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_PERFECT_HASH_TABLE_H_

#include <cstdint>
#include <memory>

#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"

namespace i18n_input {
namespace engine {

class MemoryChunk;

namespace hmm {

class PerfectHashTable {
 public:
  PerfectHashTable();
  ~PerfectHashTable();
  PerfectHashTable(const PerfectHashTable&) = delete;
  PerfectHashTable& operator=(const PerfectHashTable&) = delete;

  // Loads the stored form from the start of the chunk; the bit vectors are views into it.
  // Returns the bytes consumed, 0 on failure (the table is then not loaded). Never logs.
  uint32_t Load(const MemoryChunk& chunk);

  // The id of a key; 0 when the table is not loaded or n is 0.
  uint32_t Lookup(const char* key, uint32_t length) const;

  bool loaded() const { return loaded_; }

 private:
  bool loaded_;
  uint64_t seed_;
  uint32_t n_;
  std::unique_ptr<SuccinctBitVector> selector_bits_;
  std::unique_ptr<SuccinctBitVector> used_vertices_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_PERFECT_HASH_TABLE_H_
