// A read-only trie whose keys carry any number of 32-bit values. It wraps a key trie of any kind,
// named by type name, in which each key has one 4-byte value word:
//   - bit 30 clear: the word itself is the key's only value;
//   - bit 30 set: a run in a separate array of u32 values. The low `pointer_bits` bits hold the
//     index of the run's first value, the next `count_bits` bits its length.
//
// File form (little-endian, 8-byte aligned): value count, pointer_bits, count_bits (u32 each), the
// key trie's type name as a u32 length and its bytes, padded to 8; the key trie in its own form,
// padded to 8; the value array, padded to 8.
//
// The iterator yields one result per (key, value) pair, with value indexes 0, 1, 2, ... for each
// key. There is no editor and no breadth-first iterator.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MULTI_VALUE_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MULTI_VALUE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MultiValueTrie : public TrieInterface {
 public:
  // Marks a value word that points to a run.
  static constexpr uint32_t kRunFlag = 0x40000000u;
  // pointer_bits + count_bits never reach the run flag.
  static constexpr uint32_t kMaxRunBits = 30;

  struct Header {
    // Number of u32 values in the value array.
    uint32_t value_count = 0;
    uint32_t pointer_bits = 0;
    uint32_t count_bits = 0;
    std::string key_trie_type;
  };

  class KeyIterator;

  // An empty, unloaded trie.
  MultiValueTrie();
  // A loaded trie over the given parts; takes ownership of the key trie. `values` holds
  // header.value_count u32 values.
  MultiValueTrie(const Header& header, TrieInterface* key_trie, const MemoryChunk& values);
  ~MultiValueTrie() override;
  MultiValueTrie(const MultiValueTrie&) = delete;
  MultiValueTrie& operator=(const MultiValueTrie&) = delete;

  std::string GetTypeName() const override { return "MultiValueTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  std::string GetLoadError() const override { return load_error_; }
  bool Save(StoragePersisterInterface* persister) const override;
  uint32_t GetSerializedSize() const override;
  uint32_t GetKeyCount() const override;
  Iterator* CreateIterator(int32_t match_type) const override;
  using TrieInterface::CreateIterator;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(uint32_t key_id, std::string* key) const override;
  bool GetValue(uint32_t key_id, int32_t value_index, MemoryChunk* value) const override;
  bool Find(const char* key, int length, uint32_t* key_id) const override;
  bool IsValidKey(const char* key, int length) const override;
  bool IsValidWildcardKey(const char* key, int length) const override;
  Editor* CreateEditor() override { return nullptr; }

  // The header at the start of the chunk; returns its size (16 + name length), 0 on failure.
  static uint32_t ReadHeader(const MemoryChunk& chunk, Header* header);
  // The three u32, the name length and the name (no padding).
  static bool WriteHeader(const Header& header, StoragePersisterInterface* persister);

  // Reads header, key trie and value array from the chunk; returns the bytes consumed, 0 on
  // failure (outputs then untouched, `error` given the cause when it is not null). On success the
  // caller owns *key_trie.
  static uint32_t LoadParts(const MemoryChunk& chunk, Header* header, TrieInterface** key_trie,
                            MemoryChunk* values, std::string* error = nullptr);

  // The run that a value word points to; false for a single-value word or a run that leaves the
  // value array.
  bool DecodeRun(uint32_t word, uint32_t* start, uint32_t* count) const;
  // The first of the value array's u32 values; null when there are none.
  const char* values_data() const { return values_data_; }

  bool loaded() const { return loaded_; }
  const Header& header() const { return header_; }
  const TrieInterface* key_trie() const { return key_trie_.get(); }

 private:
  void Adopt(const Header& header, TrieInterface* key_trie, const MemoryChunk& values);

  bool loaded_ = false;
  Header header_;
  std::unique_ptr<TrieInterface> key_trie_;
  MemoryChunk values_;
  const char* values_data_ = nullptr;
  std::string load_error_;
};

// Walks the key trie's iterator and expands each key into its values.
class MultiValueTrie::KeyIterator : public TrieInterface::Iterator {
 public:
  // Takes ownership of `inner`.
  KeyIterator(const MultiValueTrie* trie, TrieInterface::Iterator* inner);
  ~KeyIterator() override;
  KeyIterator(const KeyIterator&) = delete;
  KeyIterator& operator=(const KeyIterator&) = delete;

  bool Push(const char* text, int length) override;
  bool Pop() override;
  int GetDepth() const override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) const override;
  bool GetValueIndex(int32_t* value_index) const override;
  bool GetKeyId(uint32_t* key_id) const override { return inner_->GetKeyId(key_id); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  void Next() override;
  void Reset() override;

  // Finds the values of the inner iterator's current key, skipping keys whose value word cannot
  // be read or points outside the value array.
  void LoadValues();

 private:
  void ClearValues();

  const MultiValueTrie* trie_;
  IteratorPtr inner_;
  // The current key's values (u32 each): into the trie's value array, or the slot below.
  const char* values_ = nullptr;
  uint32_t value_count_ = 0;
  uint32_t value_index_ = 0;
  // Holds the word of a single-value key.
  uint32_t slot_ = 0;
  // Receives the inner iterator's value word.
  MemoryChunk scratch_;
};

class MultiValueTrieBuilder : public TrieBuilderInterface {
 public:
  // Values of an entry with two or more values become a run (their first 4 bytes each); a single
  // value is the key's word, so it must be 4 bytes; with bit 30 set it becomes a run of one.
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) const override;

  // The key trie's entries, the header and the value array for the given entries; false (with a
  // logged error) when they cannot be stored.
  static bool PrepareEntries(const Options& options, const std::vector<Entry>& entries,
                             std::vector<Entry>* key_entries, MultiValueTrie::Header* header,
                             MemoryChunk* values);
};

// Sets `chunk` to the 4 bytes of `word`.
bool SetChunkToWord(uint32_t word, MemoryChunk* chunk);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MULTI_VALUE_TRIE_H_
