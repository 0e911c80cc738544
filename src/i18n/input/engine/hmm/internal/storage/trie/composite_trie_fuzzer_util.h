// Helpers shared by the fuzz targets of the composite tries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_FUZZER_UTIL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_FUZZER_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace composite_trie_fuzzing {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline bool SameBytes(const MemoryChunk& a, const MemoryChunk& b) {
  return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}

// An exact-size copy of the input, so that a read past the input is a read past the allocation.
inline MemoryChunk InputChunk(const uint8_t* data, size_t size) {
  MemoryChunk chunk;
  if (size > 0) {
    Require(chunk.Resize(static_cast<uint32_t>(size)));
    memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

// The saved form, which must be exactly the reported size.
inline MemoryChunk Save(const TrieInterface& trie) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  Require(trie.Save(&persister));
  Require(saved.size() == trie.GetSerializedSize());
  return saved;
}

// The saved form must load again, whole, and save to the same bytes.
template <typename Trie>
void RequireReloads(const Trie& trie) {
  const MemoryChunk saved = Save(trie);
  Trie reloaded;
  Require(reloaded.Load(saved) == saved.size());
  Require(SameBytes(saved, Save(reloaded)));
}

}  // namespace composite_trie_fuzzing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_FUZZER_UTIL_H_
