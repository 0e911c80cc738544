// SingleTrieMutableDictionary: the editable lexicon whose keys and values share one trie. Each
// entry is one link record {u32 key node, u32 value node, payload} whose id sits in the key
// node's run and, when the value is another node, in the value node's run too. There is no value
// data. Node values: the u32 header of MutableDictionary, then 2 bytes holding the string's
// fingerprint once it is a value (or a key) of an entry in a role that keeps one.
//
// File form (little-endian, parts padded with zeros to a multiple of 8): the metadata (as in
// MutableDictionary, the 24-byte legacy block up to major version 2), the trie as a typed blob,
// the slot table, the record table as a typed blob.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SingleTrieMutableDictionary : public MutableDictionaryInterface {
 public:
  class EditorImpl;
  using Run = MutableDictionary::Run;
  using Table = MutableDictionary::Table;

  SingleTrieMutableDictionary();
  // Loaded over the parts, taking ownership of them.
  SingleTrieMutableDictionary(const proto::MutableDictionaryMetaData& meta_data,
                              TrieInterface* trie, PTable* slots, PhraseTableInterface* records);
  ~SingleTrieMutableDictionary() override;
  SingleTrieMutableDictionary(const SingleTrieMutableDictionary&) = delete;
  SingleTrieMutableDictionary& operator=(const SingleTrieMutableDictionary&) = delete;

  int32_t Load(const MemoryChunk& data) override;
  int32_t LoadByVersion(const MemoryChunk& data, const DictionaryVersion& version) override;
  bool Save(StoragePersisterInterface* out) const override;
  int32_t GetSerializedSize() const override;
  int32_t GetSerializedSizeByVersion(const DictionaryVersion& version) const override;
  int32_t GetEntryCount() const override;
  int32_t GetTokenCategory() const override;
  Iterator* CreateKeyIterator(int32_t type) const override;
  Iterator* CreateValueIterator(int32_t type) const override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueData(uint32_t, uint32_t, MemoryChunk*) const override { return false; }
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override;
  Editor* CreateEditor() override;
  int32_t GetDictionaryType() const override;
  int32_t GetEntryAttribute(uint32_t id, uint32_t flags) const override;
  bool GetPayloadByKeyAndValue(const char* key, int32_t key_length, const char* value,
                               int32_t value_length, MemoryChunk* out) const override;

  const proto::MutableDictionaryMetaData& meta_data() const { return meta_data_; }
  const Table& table() const { return table_; }
  // The value node's fingerprint (with value fingerprints only).
  bool FingerprintOf(uint32_t node, int16_t* out) const;

 private:
  friend class EditorImpl;

  void SetTable();
  // The link record at the EntryId's position of its node's run.
  bool RecordOf(uint32_t id, uint32_t flags, const char** record) const;

  bool loaded_ = false;
  proto::MutableDictionaryMetaData meta_data_;
  std::unique_ptr<TrieInterface> trie_;
  std::unique_ptr<PTable> slots_;
  std::unique_ptr<PhraseTableInterface> records_;
  Table table_;
};

class SingleTrieMutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                             std::vector<Entry>* entries) const override;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryInterface, SingleTrieMutableDictionary,
                         "SingleTrieMutableDictionary",
                         "i18n/input/engine/hmm/internal/storage/single_trie_mutable_dictionary");
REGISTER_CLASS_IN_HEADER(
    DictionaryBuilderInterface, SingleTrieMutableDictionaryBuilder,
    "SingleTrieMutableDictionaryBuilder",
    "i18n/input/engine/hmm/internal/storage/single_trie_mutable_dictionary_builder");
REGISTER_ALIAS_IN_HEADER(
    DictionaryBuilderInterface, "SingleTrieMutableDictionaryBuilder", "SingleTrieMutableDictionary",
    "i18n/input/engine/hmm/internal/storage/single_trie_mutable_dictionary_builder");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
