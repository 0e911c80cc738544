// LoudsTrie<Array>: the read-only level-order unary degree sequence tree of the LOUDS n-gram
// models. One label per node in a label array (SimpleArray<uint8_t>, SimpleArray<uint16_t> or
// FlatVector<32>) and the tree shape in a SuccinctBitVector; it answers which child of node k
// carries label x.
//
// Nodes are numbered in breadth-first order, the root is 0; the label of node j is entry j of the
// label array (the root's means nothing). The bits are "10" for a virtual parent of the root, then
// for every node one 1 bit per child and a closing 0 bit. The children of node k lie between the
// k-th and the (k+1)-th 0 bit and are the nodes select0(k) - k .. select0(k + 1) - k - 2, in
// ascending label order.
//
// Stored form (each part 8-aligned from the trie's start): the labels (SimpleArray or FlatVector
// form), then the bit vector (SuccinctBitVector form).
//
// Load refuses a shape that FindChild could not walk safely: a bit vector without its select-0
// index, one that does not start with "10" or whose 0 bits are not one more than its 1 bits, and
// fewer labels than nodes. So every node number FindChild answers is below node_count(), and it
// reads no label or bit outside the loaded arrays.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_TRIE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_TRIE_H_

#include <cstdint>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/simple_array.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The label type of each label array, its reading and its loading.
template <class Array>
struct LoudsLabels;

template <typename T>
struct LoudsLabels<SimpleArray<T>> {
  typedef T Label;
  static Label Get(const SimpleArray<T>& labels, uint32_t i) { return labels[i]; }
  // Loads the labels at the start of `chunk`; the padded size consumed, 0 on failure.
  static uint32_t Load(const MemoryChunk& chunk, SimpleArray<T>* labels) {
    const uint32_t consumed = labels->Load(chunk);
    if (consumed == 0 || consumed > chunk.size()) {
      LOG(ERROR) << "Failed to read edge values.";
      return 0;
    }
    return consumed;
  }
};

template <>
struct LoudsLabels<FlatVector<32>> {
  typedef uint32_t Label;
  static Label Get(const FlatVector<32>& labels, uint32_t i) { return labels.Get(i); }
  static uint32_t Load(const MemoryChunk& chunk, FlatVector<32>* labels) {
    uint32_t offset = 0;
    if (LoadPaddedObject(chunk, 8, &offset, labels) == 0) {
      LOG(ERROR) << "Failed to read edge values.";
      return 0;
    }
    return offset;
  }
};

template <class Array>
class LoudsTrie {
 public:
  typedef typename LoudsLabels<Array>::Label Label;

  LoudsTrie() = default;
  LoudsTrie(const LoudsTrie&) = delete;
  LoudsTrie& operator=(const LoudsTrie&) = delete;

  // Loads the labels from the start of `chunk`, then the bit vector at the next 8-aligned
  // offset. Returns the bytes consumed (a multiple of 8), 0 on failure (logged).
  uint32_t Load(const MemoryChunk& chunk) {
    uint32_t offset = LoudsLabels<Array>::Load(chunk, &edge_values_);
    if (offset == 0) return 0;
    if (LoadPaddedObject(chunk, 8, &offset, &louds_bits_) == 0) {
      LOG(ERROR) << "Failed to load bit vector.";
      return 0;
    }
    const uint32_t ones = louds_bits_.num_1s();
    if (!louds_bits_.has_select0() || louds_bits_.size() < 2 || !louds_bits_[0] || louds_bits_[1] ||
        louds_bits_.num_0s() != ones + 1) {
      LOG(ERROR) << "LOUDS bit vector is not a tree with a select-0 index.";
      return 0;
    }
    // One label per node: more labels than nodes is another label width (a 16-bit trie read as
    // an 8-bit one has twice as many).
    if (LabelCount() != ones) {
      LOG(ERROR) << "LOUDS trie has " << LabelCount() << " labels for " << ones << " nodes.";
      return 0;
    }
    node_limit_ = ones;
    return offset;
  }

  // The child of `node` labelled x, or -1. A node outside the tree has no children.
  int FindChild(int node, Label x) const {
    if (node < 0 || static_cast<uint32_t>(node) >= node_limit_) return -1;
    const uint32_t k = static_cast<uint32_t>(node);
    const uint32_t end = louds_bits_.select0(k + 1) - k - 1;
    uint32_t begin = louds_bits_.select0(k) - k;
    // In a well-formed tree 1 <= begin <= end <= node count (the bits start with "10"); the
    // select index comes from data, so anything else is answered with no child.
    if (end - 1 >= node_limit_ || begin > end) return -1;
    // For a leaf, end - 1 is an earlier node whose label stops nothing: the search below finds
    // no child then.
    if (LabelAt(end - 1) < x) return -1;
    uint32_t count = end - begin;
    while (count > 0) {
      const uint32_t half = count / 2;
      if (LabelAt(begin + half) < x) {
        begin += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return begin < end && LabelAt(begin) == x ? static_cast<int>(begin) : -1;
  }

  // Nodes of the tree, the root included (0 before a load).
  uint32_t node_count() const { return louds_bits_.num_1s(); }
  // Children of node 0.
  uint32_t root_child_count() const {
    return node_count() == 0 ? 0 : louds_bits_.select0(1) - louds_bits_.select0(0) - 1;
  }
  const Array& edge_values() const { return edge_values_; }
  const SuccinctBitVector& louds_bits() const { return louds_bits_; }

 private:
  Label LabelAt(uint32_t i) const { return LoudsLabels<Array>::Get(edge_values_, i); }
  uint32_t LabelCount() const { return edge_values_.size(); }

  Array edge_values_;
  SuccinctBitVector louds_bits_;
  // Node numbers below this one have a closing 0 bit; 0 until loaded.
  uint32_t node_limit_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_TRIE_H_
