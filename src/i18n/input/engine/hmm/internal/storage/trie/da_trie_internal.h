// Helpers shared by the double-array trie's files (the trie, its iterators and its editor).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_INTERNAL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_INTERNAL_H_

#include <cstdint>
#include <cstring>

#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace da_trie_internal {

// Writes a 4-byte little-endian value into `out`.
inline bool WriteValueChunk(int32_t value, MemoryChunk* out) {
  if (out == nullptr) return true;
  if (!out->Resize(4)) return false;
  char* data = out->mutable_data();
  if (data == nullptr) return false;
  std::memcpy(data, &value, 4);
  return true;
}

inline bool ValidLength(const char* key, int length) {
  return length == 0 || (length > 0 && key != nullptr);
}

}  // namespace da_trie_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_INTERNAL_H_
