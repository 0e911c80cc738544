/*
 * Loads, saves and searches the tables that link token indexes, trie keys and token ids. FindKeyId
 * turns a token index into a trie key id through two parallel vectors, and TokenIdOfKey turns that
 * key id into the token id kept in the trie's value table. Both dereference the tables without a
 * null check, so they need a successful Load or parts set by hand. Load and Consistent enforce the
 * same count and value-size rules, and Save refuses tables that break them.
 */
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_tables.h"

#include <utility>

#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

uint32_t TrieTokenTables::Load(const MemoryChunk& chunk) {
  std::unique_ptr<MarisaTrie> new_trie(new MarisaTrie());
  const uint32_t trie_size = new_trie->Load(chunk);
  if (trie_size == 0) return 0;
  // A trie of 21 bytes is followed by 3 zeros, so the next part starts at 24. The sum is kept in
  // 64 bits and compared with the chunk size before it is narrowed to an offset.
  const uint64_t padded = PaddedSize(trie_size, 8);
  if (padded > chunk.size()) return 0;
  uint32_t offset = static_cast<uint32_t>(padded);
  std::unique_ptr<FlatVector<32>> new_indexes(new FlatVector<32>());
  std::unique_ptr<FlatVector<32>> new_key_ids(new FlatVector<32>());
  if (LoadPaddedObject(chunk, 8, &offset, new_indexes.get()) == 0) return 0;
  if (LoadPaddedObject(chunk, 8, &offset, new_key_ids.get()) == 0) return 0;
  uint32_t words[3];
  for (uint32_t& word : words) {
    char bytes[4];
    if (!ReadBytes(chunk.data(), chunk.size(), sizeof(bytes), &offset, bytes)) return 0;
    word = DecodeFixed32(bytes);
  }
  const uint32_t keys = new_trie->GetKeyCount();
  // Equal lengths let a position found in token_indexes be used in key_ids without another range
  // check.
  if (new_indexes->size() != keys || new_key_ids->size() != keys) return 0;
  // TokenIdOfKey reads 4 bytes per key, so another value size would take it to the wrong place. A
  // trie without keys has no values to read and is exempt.
  if (keys != 0 && new_trie->value_size() != 4) return 0;
  trie = std::move(new_trie);
  token_indexes = std::move(new_indexes);
  key_ids = std::move(new_key_ids);
  category = static_cast<int32_t>(words[0]);
  language = static_cast<int32_t>(words[1]);
  last_word = words[2];
  return offset;
}

bool TrieTokenTables::Save(StoragePersisterInterface* out) const {
  if (out == nullptr || !Consistent()) return false;
  if (!trie->Save(out)) return false;
  static const char kZeros[8] = {};
  const uint32_t padding = PaddingSize(trie->GetSerializedSize(), 8);
  if (padding != 0 && !out->Write(kZeros, padding)) return false;
  if (!token_indexes->Save(8, out) || !key_ids->Save(8, out)) return false;
  char words[12];
  EncodeFixed32(words, static_cast<uint32_t>(category));
  EncodeFixed32(words + 4, static_cast<uint32_t>(language));
  EncodeFixed32(words + 8, last_word);
  return out->Write(words, sizeof(words));
}

uint32_t TrieTokenTables::GetSerializedSize() const {
  if (!Consistent()) return 0;
  return static_cast<uint32_t>(PaddedSize(trie->GetSerializedSize(), 8) +
                               token_indexes->GetSerializedSize() + key_ids->GetSerializedSize() +
                               12);
}

bool TrieTokenTables::Consistent() const {
  return trie != nullptr && trie->loaded() && token_indexes != nullptr && key_ids != nullptr &&
         token_indexes->size() == trie->GetKeyCount() && key_ids->size() == trie->GetKeyCount() &&
         (trie->GetKeyCount() == 0 || trie->value_size() == 4);
}

// The indexes must ascend, and key_ids must be at least as long. With indexes {1, 2, 4}, index 2
// is found directly at position 1, while index 4 would need position 3, past the end, and falls to
// the search. The look at the element before keeps the direct path on the first of several equal
// indexes.
bool FindKeyIdOfTokenIndex(const FlatVector<32>& indexes, const FlatVector<32>& key_ids,
                           uint32_t index, uint32_t* key_id) {
  const uint32_t size = indexes.size();
  // Indexes are mostly dense from 0 or 1, so the element at index - 1 is tried first; the
  // binary search finds the same element otherwise.
  if (index >= 1 && index - 1 < size && indexes.Get(index - 1) == index &&
      (index == 1 || indexes.Get(index - 2) < index)) {
    *key_id = key_ids.Get(index - 1);
    return true;
  }
  // Elements before low are less than index and those from high on are not, so the loop ends on
  // the first element not less than index. For 3 in {1, 2, 4} that is position 2, whose 4 differs,
  // and the lookup fails.
  uint32_t low = 0;
  uint32_t high = size;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (indexes.Get(middle) < index) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == size || indexes.Get(low) != index) return false;
  *key_id = key_ids.Get(low);
  return true;
}

bool TrieTokenTables::FindKeyId(uint32_t index, uint32_t* key_id) const {
  return FindKeyIdOfTokenIndex(*token_indexes, *key_ids, index, key_id);
}

uint32_t TrieTokenTables::TokenIdOfKey(uint32_t key_id) const {
  if (key_id >= trie->GetKeyCount()) return 0;
  // Key id 3 reads bytes 12 to 15; widening to size_t keeps the product from wrapping at 32 bits.
  return DecodeFixed32(trie->value_table().data() + 4 * size_t{key_id});
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
