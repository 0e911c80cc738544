// The engine's rank/select bit vector: marisa-trie's bit vector together with a cached copy of
// its serialized image. Stored in engine files as a sized chunk (u64 image size, the image, zero
// padding to 8) and loaded without copying: the vector's arrays stay views into the data.
//
// The image and the queries are those of MarisaBitVector. Vectors built here always carry both
// select tables; a loaded one may lack either (has_select0/has_select1), and a structure that
// needs the missing select refuses to load over it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SUCCINCT_BIT_VECTOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SUCCINCT_BIT_VECTOR_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class SuccinctBitVector {
 public:
  SuccinctBitVector() = default;
  SuccinctBitVector(const SuccinctBitVector&) = delete;
  SuccinctBitVector& operator=(const SuccinctBitVector&) = delete;

  // Building: append bits, then build the rank index and both select tables.
  void push_back(bool bit) { bits_.PushBack(bit); }
  void build() { bits_.Build(true, true); }

  // Writes the image of a built or loaded vector into the cached image chunk. False when there
  // is no image or the chunk cannot be sized.
  bool SerializeToChunk();
  // Writes the stored form (sized chunk, alignment 8); serializes first when needed.
  bool Save(StoragePersisterInterface* persister);
  // 8 + the image size rounded up to 8; serializes first when needed.
  uint32_t GetSerializedSize();
  // Reads the stored form at the start of the chunk and maps the vector over it (a view, nothing
  // copied). Returns the bytes consumed, 0 when the chunk holds no well-formed vector; the vector
  // is unchanged then.
  uint32_t Load(const MemoryChunk& chunk);

  uint32_t size() const { return bits_.size(); }
  uint32_t num_1s() const { return bits_.num_ones(); }
  uint32_t num_0s() const { return bits_.num_zeros(); }
  bool operator[](uint32_t i) const { return bits_.Get(i); }
  uint32_t rank0(uint32_t i) const { return bits_.Rank0(i); }
  uint32_t rank1(uint32_t i) const { return bits_.Rank1(i); }
  uint32_t select0(uint32_t i) const { return bits_.Select0(i); }
  uint32_t select1(uint32_t i) const { return bits_.Select1(i); }
  bool has_rank_index() const { return bits_.has_rank_index(); }
  bool has_select0() const { return bits_.has_select0(); }
  bool has_select1() const { return bits_.has_select1(); }

  const MarisaBitVector& bit_vector() const { return bits_; }
  const MemoryChunk& image() const { return image_; }

 private:
  MarisaBitVector bits_;
  MemoryChunk image_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_SUCCINCT_BIT_VECTOR_H_
