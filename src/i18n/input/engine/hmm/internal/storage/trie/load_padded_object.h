// Loads an object that sits at a running offset of a parent chunk and is padded to an alignment.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LOAD_PADDED_OBJECT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LOAD_PADDED_OBJECT_H_

#include <cstdint>

#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Loads `object` (anything with a Load(const MemoryChunk&) that answers the bytes it consumed)
// from the view [*offset, end) of `parent`. The consumed size, rounded up to `alignment`, must
// lie inside the parent; then *offset advances by the rounded size and the consumed size is
// returned. On failure 0 is returned and *offset does not move.
template <typename T>
uint32_t LoadPaddedObject(const MemoryChunk& parent, uint32_t alignment, uint32_t* offset,
                          T* object) {
  if (offset == nullptr || object == nullptr || *offset > parent.size()) return 0;
  const MemoryChunk view = parent.SubChunk(*offset, parent.size() - *offset);
  const uint64_t consumed = object->Load(view);
  if (consumed == 0) return 0;
  const uint64_t rounded = PaddedSize(consumed, alignment);
  if (*offset + rounded > parent.size()) return 0;
  *offset += static_cast<uint32_t>(rounded);
  return static_cast<uint32_t>(consumed);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LOAD_PADDED_OBJECT_H_
