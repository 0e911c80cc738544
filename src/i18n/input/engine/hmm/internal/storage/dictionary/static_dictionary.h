// StaticDictionary: the read-only lexicon with a key trie, a value trie and an entry table that
// lists, key by key, the value id of each entry, with one payload byte per entry and an optional
// 16-bit fingerprint per value. Read in place: Load keeps views into the caller's chunk.
//
// Image (little-endian, every block padded with zeros to a multiple of 8 from the image start):
//   header       u32 length + key trie type name, u32 length + value trie type name,
//                u32 entry_count, u32 token_category, u8 has_fingerprints, u8 compact,
//                u8 value_only, u8 reserved_flag, u8 header_flag
//   key trie     the trie's own image                         (not value-only)
//   entry table  u64 length L, L bytes                        (not value-only)
//                basic: u32 value id per entry; compact: FlatVector<64> of value ids
//   payloads     entry_count bytes                            (not value-only)
//   key index    FlatVector<64> A, FlatVector<64> B           (compact, not value-only)
//   value trie   the trie's own image
//   fingerprints i16 per value id                             (has_fingerprints)
//
// Runs: entries are stored key by key. Basic: a key's 4-byte trie value is its entry count in bits
// 0-8 and its first entry in bits 9-31. Compact: entries are in key id order; A lists ascending
// the key ids owning two or more entries then the key count, B their first entries then the
// entry count; every other key owns exactly one entry. A key-id EntryId's position has 9 bits
// in the basic layout and 15 in the compact one, whose keys own at most 32768 entries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

struct StaticDictionaryHeader {
  std::string key_trie_type;
  std::string value_trie_type;
  uint32_t entry_count = 0;
  uint32_t token_category = 0;
  uint8_t has_fingerprints = 0;
  uint8_t compact = 0;
  uint8_t value_only = 0;
  uint8_t reserved_flag = 1;
  uint8_t header_flag = 1;
};

class StaticDictionaryAccess;

class StaticDictionary : public DictionaryInterface {
 public:
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;

  // Everything a loaded dictionary holds; the builder hands its results over in one.
  struct Parts {
    StaticDictionaryHeader header;
    std::unique_ptr<TrieInterface> key_trie;
    std::unique_ptr<TrieInterface> value_trie;
    // Basic: u32 value ids; compact: the serialized packed vector, parsed into packed_entries.
    MemoryChunk entry_table;
    std::unique_ptr<FlatVector<64>> packed_entries;
    MemoryChunk payloads;
    MemoryChunk fingerprints;
    // Compact only.
    std::unique_ptr<FlatVector<64>> index_keys;
    std::unique_ptr<FlatVector<64>> index_starts;
  };

  StaticDictionary();
  ~StaticDictionary() override;
  StaticDictionary(const StaticDictionary&) = delete;
  StaticDictionary& operator=(const StaticDictionary&) = delete;

  // Installs `parts` when they are consistent (the checks of Load); false leaves the dictionary
  // as it was.
  bool Install(Parts* parts);

  int32_t Load(const MemoryChunk& data) override;
  bool Save(StoragePersisterInterface* out) const override;
  int32_t GetSerializedSize() const override;
  int32_t GetEntryCount() const override;
  int32_t GetTokenCategory() const override;
  bool GetHeaderFlag() const override;
  Iterator* CreateKeyIterator(int32_t type) const override;
  Iterator* CreateValueIterator(int32_t type) const override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) const override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override;
  Editor* CreateEditor() override { return nullptr; }
  bool IsReadOnly() const override { return true; }

  const StaticDictionaryHeader& header() const { return header_; }
  const TrieInterface* key_trie() const { return key_trie_.get(); }
  const TrieInterface* value_trie() const { return value_trie_.get(); }

 private:
  friend class StaticDictionaryAccess;

  // First entry and entry count of a key id. Without the compact index the run is the key's
  // trie value, read into `value`: an iterator passes its own chunk, so that the view it holds
  // is reused from key to key instead of made anew.
  bool GetKeyRun(uint32_t key_id, uint32_t* start, uint32_t* count) const;
  bool GetKeyRun(uint32_t key_id, uint32_t* start, uint32_t* count, MemoryChunk* value) const;
  // The entry index of a key-id EntryId.
  bool GetEntryIndex(uint32_t id, uint32_t flags, uint32_t* index) const;
  bool GetValueId(uint32_t id, uint32_t flags, uint32_t* value_id) const;
  // Entry-table element of an entry index below entry_count.
  uint32_t EntryValueId(uint32_t index) const;
  bool PayloadOfEntry(uint32_t index, MemoryChunk* out) const;
  bool ValueStringOf(uint32_t value_id, std::string* out) const;
  bool ValueDataOf(uint32_t value_id, MemoryChunk* out) const;
  bool FingerprintOf(uint32_t value_id, int16_t* out) const;
  // The ids and fields of the `count` entries from `index` on (all below entry_count) into
  // out[0, count), as a key iterator hands them over: entries `position` on of key `key_id`.
  void EntryFieldsOf(uint32_t index, uint32_t count, uint32_t key_id, uint32_t position,
                     uint32_t wanted, EntryFields* out) const;
  // EntryFieldsOf of any layout and asked fields.
  void EntryFieldsInLoop(uint32_t index, uint32_t count, uint32_t key_id, uint32_t position,
                         uint32_t wanted, EntryFields* out) const;
  // EntryFieldsOf of a dictionary with fingerprints, named value ids and values read in place,
  // all of the value trie's key count, asked for the attribute, the payload and, with kValueData,
  // the value data.
  template <bool kCompact, bool kValueData>
  void EntryFieldsInPlace(uint32_t index, uint32_t count, uint32_t key_id, uint32_t position,
                          EntryFields* out) const;

  // A trie's values read in place: key id k's value is the `size` bytes at data + k * size, for
  // k below `count`; null data when the trie keeps its values otherwise (GetValue reads them).
  // Reading them makes no chunk: a walk reads a run and a value at every entry it meets.
  struct FlatValues {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
  };
  static FlatValues FlatValuesOf(const TrieInterface* trie);

  bool loaded_ = false;
  StaticDictionaryHeader header_;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<TrieInterface> value_trie_;
  MemoryChunk entry_table_;
  std::unique_ptr<FlatVector<64>> packed_entries_;
  MemoryChunk payloads_;
  MemoryChunk fingerprints_;
  std::unique_ptr<FlatVector<64>> index_keys_;
  std::unique_ptr<FlatVector<64>> index_starts_;
  FlatValues key_values_;
  FlatValues value_values_;
  // The value trie's key count, fixed once installed.
  uint32_t value_key_count_ = 0;
  // The bits of a key-id EntryId's flags that hold the position in the layout installed.
  uint32_t position_mask_ = dictionary_utils::kValuePositionMask;
  // The ids below which every id names one value string and reads it: the key count of a
  // MarisaTrie value trie (ids 0 to count - 1, one a key), 0 for other tries.
  uint32_t named_value_ids_ = 0;
  // The layout EntryFieldsInPlace reads: fingerprints, and named ids and values in place for
  // every value.
  bool fields_in_place_ = false;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryInterface, StaticDictionary, "StaticDictionary",
                         "i18n/input/engine/hmm/internal/storage/static_dictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_H_
