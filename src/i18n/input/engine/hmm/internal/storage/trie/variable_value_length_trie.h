// A trie whose values are byte records of a length chosen when it is built. It joins two parts:
//   - a key trie of any kind, named in the data by its type name, mapping each key to a 4-byte
//     record offset;
//   - a value table (a phrase table) holding the records, each addressed by its byte offset.
// Every value read goes through the value table; every other query goes straight to the key
// trie. The trie is editable when its key trie is; records are never removed, so removing a key
// leaves its record behind and every new key appends one.
//
// Serialized form: the key trie as a typed blob, then the value table as a typed blob, each with
// alignment 8 (the final padding included).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VARIABLE_VALUE_LENGTH_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VARIABLE_VALUE_LENGTH_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class PhraseTableInterface;

namespace hmm {

class VariableValueLengthTrie : public TrieInterface {
 public:
  class KeyIterator;
  class BFSKeyIterator;
  class EditorImpl;

  // Empty and not initialized.
  VariableValueLengthTrie();
  // Initialized over the parts, taking ownership of both.
  VariableValueLengthTrie(TrieInterface* key_trie, PhraseTableInterface* value_table);
  ~VariableValueLengthTrie() override;
  VariableValueLengthTrie(const VariableValueLengthTrie&) = delete;
  VariableValueLengthTrie& operator=(const VariableValueLengthTrie&) = delete;

  std::string GetTypeName() const override { return "VariableValueLengthTrie"; }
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
  // Null when not initialized or when the key trie is read-only.
  Editor* CreateEditor() override;

  // The record that a 4-byte offset chunk names, copied into `value`.
  bool ResolveValue(const MemoryChunk& offset, MemoryChunk* value) const;
  // Appends the value as a new record; `offset` becomes a 4-byte chunk holding its offset.
  bool AddValue(const MemoryChunk& value, MemoryChunk* offset);
  // Replaces the record in place; only a value of the record's own length is taken.
  bool OverwriteValue(const MemoryChunk& offset, const MemoryChunk& value);

  bool initialized() const { return initialized_; }
  const TrieInterface* key_trie() const { return key_trie_.get(); }
  const PhraseTableInterface* value_table() const { return value_table_.get(); }

 private:
  bool initialized_ = false;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<PhraseTableInterface> value_table_;
  std::string load_error_;
};

// The key trie's depth-first iterator, with values resolved through the value table.
class VariableValueLengthTrie::KeyIterator : public TrieInterface::Iterator {
 public:
  // Takes ownership of `inner`.
  KeyIterator(const VariableValueLengthTrie* trie, TrieInterface::Iterator* inner)
      : trie_(trie), inner_(inner) {}
  KeyIterator(const KeyIterator&) = delete;
  KeyIterator& operator=(const KeyIterator&) = delete;

  bool Push(const char* text, int length) override { return inner_->Push(text, length); }
  bool Pop() override { return inner_->Pop(); }
  int GetDepth() const override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) const override {
    // An inner iterator may answer true without writing (at its end): no stale offset then.
    offset_.Reset();
    return inner_->GetValue(&offset_) && trie_->ResolveValue(offset_, value);
  }
  bool GetValueIndex(int32_t* value_index) const override {
    return inner_->GetValueIndex(value_index);
  }
  bool GetKeyId(uint32_t* key_id) const override { return inner_->GetKeyId(key_id); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  const VariableValueLengthTrie* trie_;
  IteratorPtr inner_;
  // Receives the record offset of the current key.
  mutable MemoryChunk offset_;
};

// The key trie's breadth-first iterator, with values resolved through the value table.
class VariableValueLengthTrie::BFSKeyIterator : public TrieInterface::BFSIterator {
 public:
  // Takes ownership of `inner`.
  BFSKeyIterator(const VariableValueLengthTrie* trie, TrieInterface::BFSIterator* inner)
      : trie_(trie), inner_(inner) {}
  BFSKeyIterator(const BFSKeyIterator&) = delete;
  BFSKeyIterator& operator=(const BFSKeyIterator&) = delete;

  void AddColumn(const BFSColumnInput& input) override { inner_->AddColumn(input); }
  void CloseColumn(int32_t column) override { inner_->CloseColumn(column); }
  void TruncateColumns(int32_t count) override { inner_->TruncateColumns(count); }
  void SelectColumn(int32_t column) override { inner_->SelectColumn(column); }
  void Next() override { inner_->Next(); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  bool GetStatePath(uint32_t state_id,
                    std::vector<std::pair<int32_t, int32_t>>* path) const override {
    return inner_->GetStatePath(state_id, path);
  }
  bool GetStateBackPointer(uint32_t state_id, int32_t* start_column,
                           int32_t* column) const override {
    return inner_->GetStateBackPointer(state_id, start_column, column);
  }
  bool GetStateScore(uint32_t state_id, float* score) const override {
    return inner_->GetStateScore(state_id, score);
  }
  bool GetCurrentStateId(uint32_t* state_id) const override {
    return inner_->GetCurrentStateId(state_id);
  }
  bool GetKeyId(uint32_t* key_id) const override { return inner_->GetKeyId(key_id); }
  bool GetValue(MemoryChunk* value) const override {
    // An inner iterator may answer true without writing (at its end): no stale offset then.
    offset_.Reset();
    return inner_->GetValue(&offset_) && trie_->ResolveValue(offset_, value);
  }
  bool GetValueIndex(int32_t* value_index) const override {
    return inner_->GetValueIndex(value_index);
  }
  bool GetKey(std::string* key) const override { return inner_->GetKey(key); }
  bool IsExactMatch() const override { return inner_->IsExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }

 private:
  const VariableValueLengthTrie* trie_;
  BFSIteratorPtr inner_;
  mutable MemoryChunk offset_;
};

// Edits the key trie through its editor and the records in place.
class VariableValueLengthTrie::EditorImpl : public TrieInterface::Editor {
 public:
  // Takes ownership of the key trie's editor and exact-match iterator.
  EditorImpl(VariableValueLengthTrie* trie, TrieInterface::Editor* key_editor,
             TrieInterface::Iterator* exact_iterator)
      : trie_(trie), key_editor_(key_editor), exact_iterator_(exact_iterator) {}
  ~EditorImpl() override {}
  EditorImpl(const EditorImpl&) = delete;
  EditorImpl& operator=(const EditorImpl&) = delete;

  // A present key has its record overwritten (the key id is then not written); otherwise the
  // value is appended as a new record and the key inserted with its offset.
  bool Insert(const char* key, int length, const MemoryChunk& value, uint32_t* key_id,
              Callback2<unsigned int, unsigned int>* leaf_mover) override;
  // Overwrites the record of a present key with a value of the same length.
  bool Update(const char* key, int length, const MemoryChunk& value) override;
  // Removes the key; its record stays in the value table.
  bool Remove(const char* key, int length) override;

 private:
  VariableValueLengthTrie* trie_;
  EditorPtr key_editor_;
  IteratorPtr exact_iterator_;
  MemoryChunk offset_;
};

class VariableValueLengthTrieBuilder : public TrieBuilderInterface {
 public:
  // Each entry must hold exactly one value of `value_length` bytes; the key trie is built by
  // `key_trie_type` with the options' alphabet and wildcard.
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) const override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VARIABLE_VALUE_LENGTH_TRIE_H_
