// MutableDictionary: the editable lexicon with a key trie and a value trie linked many to many.
// Every entry is one key record in its key node's run and one value record in its value node's
// run; a node links at most 511 entries.
//
// Node values: u32 header (bits 9-31 the run's first slot in the side's PTable, bits 0-8 the link
// count), then the node string's 16-bit fingerprint when the side keeps one, then (value side) the
// value data. Key records: u32 value node id, then the payload; value records: u32 key node id.
// Records are only appended: removing an entry frees its slots.
//
// File form (little-endian, every part padded with zeros to a multiple of 8): the metadata as a
// u32 length and a serialized MutableDictionaryMetaData (major version 2 or lower: six u32, words
// 1-5 the first five fields), the key and value tries as typed blobs, the key and value slot
// tables, the key and value record tables as typed blobs.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/ptable.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MutableDictionary : public MutableDictionaryInterface {
 public:
  class EditorImpl;
  class Side;

  // The most entries one node links.
  static constexpr uint32_t kMaxLinks = 511;

  MutableDictionary();
  // Loaded over the parts, taking ownership of them.
  MutableDictionary(const proto::MutableDictionaryMetaData& meta_data, TrieInterface* key_trie,
                    TrieInterface* value_trie, PTable* key_slots, PTable* value_slots,
                    PhraseTableInterface* key_records, PhraseTableInterface* value_records);
  ~MutableDictionary() override;
  MutableDictionary(const MutableDictionary&) = delete;
  MutableDictionary& operator=(const MutableDictionary&) = delete;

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
  bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override;
  Editor* CreateEditor() override;
  int32_t GetDictionaryType() const override;
  int32_t GetEntryAttribute(uint32_t id, uint32_t flags) const override;
  bool GetPayloadByKeyAndValue(const char* key, int32_t key_length, const char* value,
                               int32_t value_length, MemoryChunk* out) const override;

  const proto::MutableDictionaryMetaData& meta_data() const { return meta_data_; }

  // A node's run of slots.
  struct Run {
    uint32_t offset = 0;
    uint32_t count = 0;
  };

  // Read access to one side: its trie, slots and records. Every index read from data is checked.
  class Table {
   public:
    Table() {}
    Table(TrieInterface* trie, PTable* slots, PhraseTableInterface* records, uint32_t record_length,
          uint32_t prefix_length)
        : trie_(trie),
          slots_(slots),
          records_(records),
          record_length_(record_length),
          prefix_length_(prefix_length) {}
    TrieInterface* trie() const { return trie_; }
    PTable* slots() const { return slots_; }
    PhraseTableInterface* records() const { return records_; }
    uint32_t record_length() const { return record_length_; }
    // Header bytes (4) and fingerprint bytes (0 or 2) of a node value.
    uint32_t prefix_length() const { return prefix_length_; }
    // The node value and its run.
    bool ReadNode(uint32_t node, MemoryChunk* value, Run* run) const;
    // The record id at `position` of the run.
    bool RecordIdAt(const Run& run, uint32_t position, uint32_t* record_id) const;
    // The record at `position` of the run (record_length bytes).
    bool RecordAt(const Run& run, uint32_t position, const char** record) const;
    // The position in the run of the first record whose first word is `linked`.
    bool FindLink(const Run& run, uint32_t linked, uint32_t* position) const;

   private:
    TrieInterface* trie_ = nullptr;
    PTable* slots_ = nullptr;
    PhraseTableInterface* records_ = nullptr;
    uint32_t record_length_ = 0;
    uint32_t prefix_length_ = 4;
  };

  const Table& key_table() const { return key_table_; }
  const Table& value_table() const { return value_table_; }

 private:
  friend class EditorImpl;

  void SetTables();
  // Key node, value node and (when `key_record` is not null) the key record of an EntryId.
  bool Resolve(uint32_t id, uint32_t flags, uint32_t* key_node, uint32_t* value_node,
               const char** key_record) const;
  bool ValueDataOf(uint32_t value_node, MemoryChunk* out) const;
  bool FingerprintOf(uint32_t value_node, int16_t* out) const;

  bool loaded_ = false;
  proto::MutableDictionaryMetaData meta_data_;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<TrieInterface> value_trie_;
  std::unique_ptr<PTable> key_slots_;
  std::unique_ptr<PTable> value_slots_;
  std::unique_ptr<PhraseTableInterface> key_records_;
  std::unique_ptr<PhraseTableInterface> value_records_;
  Table key_table_;
  Table value_table_;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryInterface, MutableDictionary, "MutableDictionary",
                         "i18n/input/engine/hmm/internal/storage/mutable_dictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_H_
