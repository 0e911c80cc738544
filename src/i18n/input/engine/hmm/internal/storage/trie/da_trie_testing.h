// Helpers shared by the double-array trie tests.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_TESTING_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/port/callback.h"

#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace da_trie_testing {

inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline MemoryChunk ValueChunk(int32_t value) {
  return ChunkOf(std::string(reinterpret_cast<const char*>(&value), 4));
}

// The saved form of a trie, or "" when the save fails.
inline std::string Serialize(const TrieInterface& trie) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!trie.Save(&persister)) return "";
  return std::string(out.data() == nullptr ? "" : out.data(), out.size());
}

inline int32_t ImageWord(const std::string& image, size_t offset) {
  int32_t word;
  std::memcpy(&word, image.data() + offset, 4);
  return word;
}

inline void SetImageWord(std::string* image, size_t offset, int32_t word) {
  std::memcpy(&(*image)[offset], &word, 4);
}

// Unit fields of a DA-TRIE image.
inline size_t BaseOffset(uint32_t unit) { return DATrie::kFileUnitsOffset + unit * 8; }
inline size_t CheckOffset(uint32_t unit) { return BaseOffset(unit) + 4; }

// Rewrites the checksum of an edited image, so that only the structure is wrong.
inline void Reseal(std::string* image) {
  const uint64_t checksum =
      storage_testing::ReferenceCrc64(image->substr(DATrie::kFileHeaderOffset));
  std::memcpy(&(*image)[DATrie::kChecksumOffset], &checksum, 8);
}

// Follows key ids through the leaf moves that an editor reports.
class KeyIdTracker : public Callback2<unsigned int, unsigned int> {
 public:
  bool IsRepeatable() const override { return true; }
  void Run(unsigned int old_id, unsigned int new_id) override {
    moves.emplace_back(old_id, new_id);
    auto it = keys.find(old_id);
    if (it == keys.end()) {
      unknown_moves++;
      return;
    }
    const std::string key = it->second;
    keys.erase(it);
    keys[new_id] = key;
    ids[key] = new_id;
  }
  void Set(const std::string& key, uint32_t id) {
    auto it = ids.find(key);
    if (it != ids.end()) keys.erase(it->second);
    ids[key] = id;
    keys[id] = key;
  }
  void Erase(const std::string& key) {
    auto it = ids.find(key);
    if (it == ids.end()) return;
    keys.erase(it->second);
    ids.erase(it);
  }

  std::map<std::string, uint32_t> ids;
  std::unordered_map<uint32_t, std::string> keys;
  std::vector<std::pair<uint32_t, uint32_t>> moves;
  int unknown_moves = 0;
};

}  // namespace da_trie_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_TESTING_H_
