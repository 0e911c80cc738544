// Test helpers of the lexicon dictionaries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace dictionary_testing {

// CRC-16, reflected, polynomial and start 0x9F18, no final XOR, one bit at a time: the value
// fingerprint, computed independently of the table-driven CRC.
inline int16_t ReferenceCrc16(const std::string& bytes) {
  const uint32_t kPolynomial = 0x9F18;
  uint32_t v = kPolynomial;
  for (unsigned char byte : bytes) {
    v ^= byte;
    for (int bit = 0; bit < 8; ++bit) v = (v >> 1) ^ ((v & 1) ? kPolynomial : 0);
  }
  return static_cast<int16_t>(v & 0xFFFF);
}

// The bytes Save writes (empty when it fails).
inline std::string Saved(const DictionaryInterface& dictionary) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!dictionary.Save(&persister)) return std::string();
  return storage_testing::ChunkToString(chunk);
}

}  // namespace dictionary_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_
