// MarisaTrie: the engine's main read-only trie, a marisa-trie key set with one fixed-length value
// per key in a table indexed by key id.
//
// Serialised form (little-endian; P(x) rounds x up to a multiple of 8, padding bytes are zero):
//   0           u64 T: byte length of the marisa-trie image
//   8           u64 V: bytes per value (0: no values)
//   16          the image, T bytes (libmarisa's io_size), padding to P(T)
//   16 + P(T)   the value table, N * V bytes (N keys, key id k at [k * V, (k + 1) * V)), padding
// The value table is absent when N * V is 0.
//
// The image and the value table are used in place in the loaded chunk. libmarisa maps the image
// and answers reverse lookups and the depth-first predictive search; our own validating reader
// over the same bytes (MarisaTrieImage) answers everything marisa's public interface lacks:
// resumable lookups with three outcomes (exact iterator, Find, breadth-first extension), the
// resumable predictive search of the breadth-first prefix iterator, node to key id, node text and
// edge labels, and children in stored order. The reader refuses an inconsistent image at load,
// before libmarisa ever searches it.
//
// Node ids are the outer trie's breadth-first node numbers; the root is node 0. An edge between
// two nodes may carry a label of several bytes, so a node may lie in the middle of a key.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace marisa {
class Trie;
}  // namespace marisa

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaTrie : public TrieInterface {
 public:
  // Depth-first iterators (match types 0 and 1) and breadth-first iterators; defined with the
  // trie's code. Exact matches step through the image's byte table, or walk the labels where
  // the image has none.
  class IteratorBase;
  class ExactMatchIterator;
  class LabelExactMatchIterator;
  class PrefixIterator;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;

  // Not loaded, with empty chunks and an empty marisa trie.
  MarisaTrie();
  // A loaded trie over a built image (the builder's form): takes ownership of `trie`, whose
  // image `image` holds. The trie stays unloaded if the image is refused by the reader.
  MarisaTrie(const MemoryChunk& image, marisa::Trie* trie, const MemoryChunk& values,
             uint64_t value_size);
  ~MarisaTrie() override;
  MarisaTrie(const MarisaTrie&) = delete;
  MarisaTrie& operator=(const MarisaTrie&) = delete;

  bool loaded() const { return loaded_; }
  // The value table (key id k at [k * value_size(), (k + 1) * value_size())), for readers that
  // look values up by key id in their inner loops.
  const MemoryChunk& value_table() const { return value_chunk_; }
  uint64_t value_size() const { return value_size_; }

  std::string GetTypeName() const override { return "MarisaTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  std::string GetLoadError() const override { return load_error_; }
  bool Save(StoragePersisterInterface* persister) const override;
  uint32_t GetSerializedSize() const override;
  uint32_t GetKeyCount() const override;
  Iterator* CreateIterator(int32_t match_type) const override;
  using TrieInterface::CreateIterator;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(uint32_t key_id, std::string* key) const override;
  // A view of the key's value bytes; the value index is ignored (one value per key).
  bool GetValue(uint32_t key_id, int32_t value_index, MemoryChunk* value) const override;
  bool Find(const char* key, int length, uint32_t* key_id) const override;
  bool IsValidKey(const char* /*key*/, int /*length*/) const override { return true; }
  bool IsValidWildcardKey(const char* /*key*/, int /*length*/) const override { return false; }
  Editor* CreateEditor() override { return nullptr; }

  bool GetRootNodeId(uint32_t* node_id) const override;
  bool GetChildNodes(uint32_t node_id, std::vector<std::string>* labels,
                     std::vector<uint32_t>* child_node_ids) const override;
  bool GetNodeKey(uint32_t node_id, std::string* key) const override;
  bool GetNodeLabel(uint32_t node_id, std::string* label) const override;
  bool GetNodeKeyId(uint32_t node_id, uint32_t* key_id) const override;

 private:
  friend class MarisaTrieTestPeer;
  // The exact iterator that walks the labels, whether or not the image has a byte table.
  Iterator* CreateLabelIterator() const;
  // The image's byte table, built by the first call (null when the image has none): only tries
  // that are walked key by key pay for it.
  const MarisaTrieImage::ByteTable* byte_table() const;

  bool loaded_ = false;
  MemoryChunk image_chunk_;
  std::unique_ptr<marisa::Trie> trie_;
  MemoryChunk value_chunk_;
  uint64_t value_size_ = 0;
  std::string load_error_;
  // Our reader over image_chunk_.
  std::unique_ptr<MarisaTrieImage> image_;
  // image_'s byte table, made anew with image_.
  struct ByteTableSlot {
    std::once_flag built;
    std::unique_ptr<MarisaTrieImage::ByteTable> table;
  };
  std::unique_ptr<ByteTableSlot> byte_table_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_H_
