// The stored form shared by the trie token dictionary and the Korean token dictionary: a
// MarisaTrie of the token keys (value size 4: each key's token id), zero padding to 8, the
// ascending token indexes (id bits 0-20) as a FlatVector, the trie key id of each of them as a
// FlatVector, then three u32 words: category, language and a last word each dictionary reads in
// its own way (the case flag, the flags).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_TABLES_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_TABLES_H_

#include <cstdint>
#include <memory>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

// The key id beside the first element of the ascending `indexes` that is not less than `index`,
// when that element equals it (the reverse lookup of token dictionaries).
bool FindKeyIdOfTokenIndex(const FlatVector<32>& indexes, const FlatVector<32>& key_ids,
                           uint32_t index, uint32_t* key_id);

struct TrieTokenTables {
  std::unique_ptr<MarisaTrie> trie;
  std::unique_ptr<FlatVector<32>> token_indexes;
  std::unique_ptr<FlatVector<32>> key_ids;
  int32_t category = 0;
  int32_t language = proto::UNKNOWN_LANGUAGE;
  uint32_t last_word = 1;

  // Reads the stored form at the start of the chunk; the bytes consumed, 0 when a part does not
  // fit, the vectors' lengths differ from the trie's key count or the values are not 4 bytes
  // (*this is then unchanged).
  uint32_t Load(const MemoryChunk& chunk);
  bool Save(StoragePersisterInterface* out) const;
  uint32_t GetSerializedSize() const;
  // The three parts are present and agree in their counts.
  bool Consistent() const;
  // The trie key id of the token with `index`: the key id beside the first token index not
  // less than it, when that index equals it.
  bool FindKeyId(uint32_t index, uint32_t* key_id) const;
  // The token id stored for a trie key id (0 for none).
  uint32_t TokenIdOfKey(uint32_t key_id) const;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_TABLES_H_
