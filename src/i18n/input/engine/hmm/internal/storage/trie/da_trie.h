// The editable double-array trie. One array of 8-byte units holds the whole trie: the child of
// node p for byte c is unit base(p) + c while its check is p; byte 0 is the terminal code, whose
// unit is the key's leaf. A key's id is the index of its leaf, and its value (one int32) is the
// leaf's base, so a lookup touches nothing else. Free units form a doubly linked, index-ordered
// list through the units, headed by unit 0.
//
// The file is "DA-TRIE\0", a CRC-64 of the header and the units, the 536-byte header and the
// units, so a loaded trie is a view of the source memory; the first edit makes it private.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/port/callback.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DATrie : public TrieInterface {
 public:
  class IteratorBase;
  class ExactMatchIterator;
  class PrefixMatchIterator;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;
  class DATrieEditor;

  // Header layout (offsets within the header; the file offset is 16 more).
  static constexpr uint32_t kHeaderSize = 536;
  static constexpr uint32_t kWildcardOffset = 4;
  static constexpr uint32_t kKeyCountOffset = 8;
  static constexpr uint32_t kUnitCountOffset = 12;
  static constexpr uint32_t kAlphabetSizeOffset = 16;
  static constexpr uint32_t kAlphabetOffset = 20;
  static constexpr uint32_t kRankOffset = 276;
  // File layout.
  static constexpr uint32_t kMagicSize = 8;
  static constexpr uint32_t kChecksumOffset = 8;
  static constexpr uint32_t kFileHeaderOffset = 16;
  static constexpr uint32_t kFileUnitsOffset = kFileHeaderOffset + kHeaderSize;  // 552
  static constexpr uint32_t kUnitSize = 8;
  static constexpr uint32_t kInitialUnitCount = 256;
  static constexpr uint32_t kGrowthUnits = 256;
  // Unit counts are below this limit.
  static constexpr uint32_t kMaxUnitCount = 1u << 29;
  static constexpr uint32_t kRoot = 1;

  DATrie();
  ~DATrie() override;
  DATrie(const DATrie&) = delete;
  DATrie& operator=(const DATrie&) = delete;

  std::string GetTypeName() const override { return "DATrie"; }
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
  Editor* CreateEditor() override;

  // Makes an empty trie over the given member bytes: byte 0 is always a member and the wildcard
  // byte never is (unless it is 0). False only when memory runs out.
  bool Initialize(const char* alphabet, int length, uint8_t wildcard);

  bool initialized() const { return initialized_; }
  uint32_t unit_count() const { return n_; }
  // The header's key count, kept by the editor.
  uint32_t header_key_count() const { return HeaderWord(kKeyCountOffset); }
  uint64_t ComputeChecksum() const;

  // The node reached from `start` by the key's bytes (not yet the leaf), or 0; 0 also for a key
  // holding byte 0 or a byte outside the alphabet.
  uint32_t Traverse(uint32_t start, const char* key, int length) const;
  // The leaf of a node and its value; false when the node ends no key.
  bool GetLeaf(uint32_t node, uint32_t* leaf, int32_t* value) const;
  bool IsLeaf(uint32_t index) const;
  bool IsFreeUnit(uint32_t index) const { return Base(index) <= 0 && Check(index) <= 0; }
  // The leaf of the smallest key at or under the node, or 0.
  uint32_t FirstLeaf(uint32_t node) const;
  // The leaf of the smallest key that starts with `key`, with its value; 0 when none.
  uint32_t FindFirstLeaf(const char* key, int length, int32_t* value) const;
  // The leaf of the key after `leaf` among the keys that start with `key`; 0 when none.
  uint32_t NextLeaf(const char* key, int length, uint32_t leaf, int32_t* value) const;

  // Editing. Insertion of an existing key changes only its value. Every existing leaf that an
  // insertion moves is reported to `leaf_mover` (old key id, new key id).
  bool InsertKey(const char* key, int length, int32_t value, uint32_t* key_id,
                 Callback2<unsigned int, unsigned int>* leaf_mover);
  bool UpdateKey(const char* key, int length, int32_t value);
  bool RemoveKey(const char* key, int length);

  // Lowers the unit-count limit, so that tests can reach it.
  void set_max_unit_count_for_testing(uint32_t limit) { max_unit_count_ = limit; }

  int32_t Base(uint32_t index) const { return UnitWord(index, 0); }
  int32_t Check(uint32_t index) const { return UnitWord(index, 4); }

 private:
  int32_t UnitWord(uint32_t index, uint32_t field) const {
    int32_t word;
    std::memcpy(&word, units_data_ + static_cast<size_t>(index) * kUnitSize + field, 4);
    return word;
  }
  void SetBase(uint32_t index, int32_t value) {
    std::memcpy(mutable_units_ + static_cast<size_t>(index) * kUnitSize, &value, 4);
  }
  void SetCheck(uint32_t index, int32_t value) {
    std::memcpy(mutable_units_ + static_cast<size_t>(index) * kUnitSize + 4, &value, 4);
  }
  uint32_t HeaderWord(uint32_t offset) const;
  void SetHeaderWord(uint32_t offset, uint32_t value);
  uint8_t AlphabetAt(uint32_t rank) const { return header_data_[kAlphabetOffset + rank]; }
  uint8_t RankOf(uint8_t byte) const { return header_data_[kRankOffset + byte]; }

  // Points the cached pointers at the current chunks.
  void CacheViews();
  // Makes both chunks private and writable before an edit.
  bool MakeWritable();

  void InitUnits();
  bool ValidateAlphabet() const;
  bool ValidateStructure() const;
  bool ValidateFreeList() const;
  bool ValidateChildren() const;
  uint32_t CountFreeUnits() const;
  uint32_t CountLeaves() const;
  // The first fault of the file just viewed, or "" when it is sound.
  std::string FindFault(uint64_t stored_checksum) const;

  // Codes of the node's children in rank order, terminal included.
  void ListChildren(uint32_t node, std::vector<uint8_t>* codes) const;
  int CountChildren(uint32_t node) const;
  // The node reached by the whole key from the root, without the alphabet test; 0 when none.
  uint32_t WalkKey(const char* key, int length) const;
  // First leaf of the subtree at `node`, searching the children of `node` from rank `rank` on
  // and climbing no higher than `top`.
  uint32_t FirstLeafFrom(uint32_t node, uint32_t rank, uint32_t top) const;

  bool Grow();
  bool FindBase(const uint8_t* codes, size_t count, uint8_t anchor, int32_t* base);
  void TakeOut(uint32_t unit);
  void FreeUnit(uint32_t unit);
  void FreeUnitFrom(uint32_t hint, uint32_t unit);
  uint32_t Relocate(uint32_t tracked, uint32_t node, int32_t base,
                    const std::vector<uint8_t>& codes,
                    Callback2<unsigned int, unsigned int>* leaf_mover);
  bool ResolveConflict(uint32_t* parent, uint8_t code,
                       Callback2<unsigned int, unsigned int>* leaf_mover);
  // Frees the childless nodes that a failed insertion left on the key's path.
  void PruneDeadBranch(const char* key, int length);

  bool initialized_ = false;
  MemoryChunk header_;
  MemoryChunk units_;
  // Views of the two chunks, and their unit count, kept in step with them.
  const uint8_t* header_data_ = nullptr;
  const char* units_data_ = nullptr;
  char* mutable_units_ = nullptr;
  uint32_t n_ = 0;
  uint32_t max_unit_count_ = kMaxUnitCount;
  std::string load_error_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_H_
