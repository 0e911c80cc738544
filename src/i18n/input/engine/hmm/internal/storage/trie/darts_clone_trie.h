// A read-only trie over a darts-clone double array, for data built offline. Key ids do not come
// from the double array: a perfect hash table maps each key to a dense id, and a table of
// fixed-length values is indexed by that id. A path is a key only when its leaf holds value 0
// (the arrays are built with every value 0).
//
// Serialized form (little-endian; P(x) is x rounded up to 8, padding zero):
//   0             u64 N, the number of keys
//   8             u64 V, bytes per value
//   16            u64 U, byte length of the units, then the U / 4 units, padding
//   24 + P(U)     u64 H, byte length of the perfect hash table, then the table, padding
//   32 + P(U) + P(H)  the value table: N * V bytes (key id k at [k * V, (k + 1) * V)), padding
// Only the low 32 bits of N, V, U and H are used.
//
// Loading keeps views into the chunk. Every position stepped to is checked against the units and
// every id from the hash table against N, so a malformed image answers "not found" instead of
// reading outside its data. Wildcard levels hold at most 32768 entries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/bfs_trie_iterator.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_double_array.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class PerfectHashTable;

class DartsCloneTrie : public TrieInterface {
 public:
  class Iterator;
  class WildcardIterator;
  class BFSIterator;

  DartsCloneTrie();
  ~DartsCloneTrie() override;
  DartsCloneTrie(const DartsCloneTrie&) = delete;
  DartsCloneTrie& operator=(const DartsCloneTrie&) = delete;

  std::string GetTypeName() const override { return "DartsCloneTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  std::string GetLoadError() const override { return load_error_; }
  bool Save(StoragePersisterInterface* persister) const override;
  uint32_t GetSerializedSize() const override;
  uint32_t GetKeyCount() const override { return static_cast<uint32_t>(num_keys_); }
  // Exact match (type 0) only.
  TrieInterface::Iterator* CreateIterator(int32_t match_type) const override;
  // Exact match (type 0) or wildcard match (type 2).
  TrieInterface::Iterator* CreateIterator(const IteratorOptions& options) const override;
  // Exact match (type 0) only.
  TrieInterface::BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) const override;
  // Not supported: logs and answers false.
  bool GetKey(uint32_t key_id, std::string* key) const override;
  // The V bytes of the key's value; the value index is ignored.
  bool GetValue(uint32_t key_id, int32_t value_index, MemoryChunk* value) const override;
  bool Find(const char* key, int length, uint32_t* key_id) const override;
  // True when the key holds no zero byte.
  bool IsValidKey(const char* key, int length) const override;
  bool IsValidWildcardKey(const char* key, int length) const override;
  Editor* CreateEditor() override { return nullptr; }

 private:
  // The id of a key that the double array holds; false when the hash table answers an id
  // outside [0, N) (a malformed table).
  bool KeyIdOf(const char* key, uint32_t length, uint32_t* key_id) const;

  bool loaded_;
  uint64_t num_keys_;
  uint64_t value_size_;
  MemoryChunk unit_chunk_;
  MemoryChunk key_id_table_chunk_;
  MemoryChunk value_chunk_;
  std::unique_ptr<DartsCloneDoubleArray> double_array_;
  std::unique_ptr<PerfectHashTable> key_id_table_;
  std::string load_error_;
};

// Exact-match depth-first iterator: each push steps only its own bytes from the position of the
// previous push.
class DartsCloneTrie::Iterator : public TrieInterface::Iterator {
 public:
  explicit Iterator(const DartsCloneTrie* trie) : trie_(trie) {}

  bool Push(const char* text, int length) override;
  bool Pop() override;
  int GetDepth() const override { return static_cast<int>(positions_.size()); }
  bool GetKey(std::string* key) const override;
  bool GetValue(MemoryChunk* value) const override;
  bool GetValueIndex(int32_t* value_index) const override;
  bool GetKeyId(uint32_t* key_id) const override;
  bool IsEnd() const override { return result_ != 0; }
  void Next() override { result_ = -2; }
  void Reset() override;

 private:
  const DartsCloneTrie* trie_;
  std::string query_;
  std::vector<int32_t> query_lengths_;  // query length before each push
  std::vector<uint32_t> positions_;     // position reached by each push
  // Leaf value at the last position, -1 without a leaf, -2 at creation and after a failed push,
  // a next, a pop or a reset.
  int32_t result_ = -2;
  // Key id of the query, computed on first request.
  mutable bool key_id_cached_ = false;
  mutable uint32_t key_id_ = 0;
};

// Depth-first iterator in which a piece equal to the wildcard text stands for each of the
// alternatives. Each push makes one level of entries (position, matched text, entry of the
// previous level that it continues); results are the entries of the last level that end keys,
// reported from the last found.
class DartsCloneTrie::WildcardIterator : public TrieInterface::Iterator {
 public:
  static constexpr size_t kMaxLevelEntries = 32768;

  WildcardIterator(const DartsCloneTrie* trie, const std::string& wildcard_text,
                   const std::vector<std::string>& alternatives)
      : trie_(trie), wildcard_text_(wildcard_text), alternatives_(alternatives) {}

  bool Push(const char* text, int length) override;
  bool Pop() override;
  int GetDepth() const override { return static_cast<int>(levels_.size()); }
  bool GetKey(std::string* key) const override;
  bool GetValue(MemoryChunk* value) const override;
  bool GetValueIndex(int32_t* value_index) const override;
  bool GetKeyId(uint32_t* key_id) const override;
  bool IsEnd() const override { return status_ != 0; }
  void Next() override;
  void Reset() override;

 private:
  struct Entry {
    uint32_t position;
    std::string text;  // the bytes this level matched for the entry
    int16_t back;      // entry of the previous level that it continues
  };

  const DartsCloneTrie* trie_;
  std::string query_;
  std::vector<int32_t> query_lengths_;
  std::vector<std::vector<Entry>> levels_;
  std::vector<int16_t> results_;  // entries of the last level that end keys
  // 0 while results remain, -1 when the last push found no key, -2 at creation and after a
  // failed push, a pop, a reset or when the results are used up.
  int32_t status_ = -2;
  std::string wildcard_text_;
  std::vector<std::string> alternatives_;
};

// Exact-match breadth-first iterator; a state's node is its position in the double array.
class DartsCloneTrie::BFSIterator : public BFSTrieIteratorBase<unsigned int> {
 public:
  BFSIterator(const DartsCloneTrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase<unsigned int>(options), trie_(trie) {}

 protected:
  bool Extend(const char* text, int32_t length, const State& state, int32_t source_column,
              int32_t state_index, unsigned int* node) override;
  bool ExtendFromRoot(const char* text, int32_t length, unsigned int* node) override;
  bool Locate(const State& state, bool prefix_allowed, int32_t column, int32_t index) override;
  void NextMatch() override { match_valid_ = false; }
  bool AtEnd() const override { return !match_valid_; }
  bool MatchKeyId(uint32_t* key_id) const override;
  bool MatchValue(MemoryChunk* value) const override;
  bool MatchValueIndex(int32_t* value_index) const override;
  bool MatchKey(std::string* key) const override;
  bool MatchIsExact() const override { return match_valid_; }

 private:
  const DartsCloneTrie* trie_;
  uint32_t match_key_id_ = 0;
  std::string match_key_;
  bool match_valid_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DARTS_CLONE_TRIE_H_
