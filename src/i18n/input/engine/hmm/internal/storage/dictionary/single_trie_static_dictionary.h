// SingleTrieStaticDictionary: the read-only lexicon in which one trie holds every string, keys
// and values alike (a value that equals its key is stored once). A key-value table maps each
// key to a contiguous range of entries; each entry names the key id of its value and carries a
// one-byte payload. Per value there may be a payload record (its first byte a quantized word
// score) and a 16-bit fingerprint. Read in place: Load keeps views into the caller's chunk, and
// Save writes the loaded bytes back unchanged.
//
// Image (little-endian; every block starts at a multiple of 8, padding is zero; a sized block is
// u64 N, N bytes, padding):
//   header      u32 L, trie type name, padding to 8 (H); u32 entry_count, u32 token_category,
//               u8 has_value_fingerprints, u8 compact_key_value_table, u8 no_key_value_table,
//               u8 reserved_flag, u8 header_flag, 3 zero bytes
//   key-value node vector   sized block                                  (with a table)
//   entry payloads          sized block, one byte per entry              (with a table)
//   key range bit vector    SuccinctBitVector, padded to 8               (compact table)
//   trie        the named trie's own form, padded to 8
//   node flags  sized block: FlatVector<64>, bit 0 of element k: key id k is a value
//   fingerprints            sized block: SuccinctBitVector, sized int16 array, u32 width
//                                                                        (has_value_fingerprints)
//   value payloads          sized block: SuccinctBitVector, sized records, u32 record width W
//
// Key ranges: compact, the range bit vector holds per key id one 1 then a 0 per entry, and a
// last 1 (first entry of key k = select1(k) - k); otherwise the trie's 4-byte value r of key k
// (first entry r >> 9, count r & 0x1ff). A key without entries has the self entry (value index
// 511): its value is the key itself and its payload the last entry payload byte. The key-value
// node vector is a FlatVector<64> (compact) or raw u32s. Value node v has a record when bit v of
// the payload vector's bit vector is set: the W bytes at W * rank1(v); its fingerprint is int16
// element rank1(v).
//
// Every index read from the file is checked: a load refuses vectors shorter than their bit
// vectors' ones or a compact range vector that cannot answer select1 for every key, and a lookup
// past a vector or the payload bytes fails instead of reading.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SingleTrieStaticDictionary : public DictionaryInterface {
 public:
  // The key iterator (depth first); the value and breadth-first iterators are instances of the
  // iterator templates.
  class KeyIterator;
  class TraversableLexiconImpl;

  // The value index of the self entry.
  static constexpr uint32_t kSelfEntry = 0x1ff;

  struct Header {
    std::string trie_type;
    uint32_t entry_count = 0;
    uint32_t token_category = 0;
    uint8_t has_value_fingerprints = 0;
    uint8_t compact_key_value_table = 0;
    uint8_t no_key_value_table = 0;
    uint8_t reserved_flag = 1;
    uint8_t header_flag = 1;
  };

  SingleTrieStaticDictionary();
  ~SingleTrieStaticDictionary() override;
  SingleTrieStaticDictionary(const SingleTrieStaticDictionary&) = delete;
  SingleTrieStaticDictionary& operator=(const SingleTrieStaticDictionary&) = delete;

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
  // Created whether or not the dictionary is loaded (an unloaded one has no nodes).
  keyboard::decoder::LexiconInterface* CreateTraversableLexicon() const override;

  bool loaded() const { return state_ != nullptr; }
  // The loaded header; the defaults when not loaded.
  const Header& header() const;
  const TrieInterface* trie() const;

 private:
  struct State;
  struct EntryCursor;
  template <typename Derived, typename Interface>
  class IteratorCommon;
  template <typename Derived, typename Interface>
  class KeySide;
  template <typename Derived, typename Interface>
  class ValueSide;
  template <template <typename, typename> class Side>
  class DepthFirst;
  template <template <typename, typename> class Side>
  class BreadthFirst;

  // First entry and entry count of a key id; (0, 0) for a key without a range.
  void GetRange(uint32_t key_id, uint32_t* first, uint32_t* count) const;
  // The value node an EntryId names; false when it names none (an entry past the key-value
  // table logs "Invalid index for key-value table: ").
  bool ResolveValueNode(uint32_t id, uint32_t flags, uint32_t* node) const;
  // The value node of entry `entry` (below entry_count).
  bool EntryValueNode(uint32_t entry, uint32_t* node) const;
  bool IsValueNode(uint32_t key_id) const;
  bool PayloadOfEntry(uint32_t key_id, uint32_t value_index, MemoryChunk* out) const;
  bool ValueRecord(uint32_t node, MemoryChunk* out) const;
  bool ValueFingerprint(uint32_t node, int16_t* out) const;

  std::unique_ptr<State> state_;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryInterface, SingleTrieStaticDictionary,
                         "SingleTrieStaticDictionary",
                         "i18n/input/engine/hmm/internal/storage/single_trie_static_dictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_
