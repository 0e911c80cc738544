/*
 * Loads a character model and looks up the cost of a string after its history. DeserializeSuccinct
 * checks the header, the bit vector and the array sizes against one another before it sets any
 * member. Lookup then walks down from the root, one history string per level, and FindChild turns
 * each step into two selects and a binary search over labels. Labels, values and bits stay in the
 * caller's bytes.
 */
#include "research/handwriting/language/trie.h"

#include <algorithm>
#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/proto/trie_file.h"

namespace research_handwriting {

bool HwrTrie::DeserializeSuccinct(const uint8_t* data, uint64_t size, std::string* error) {
  TrieHeader header;
  if (!ReadTrieHeader(data, size, &header, error)) return false;
  if (header.num_nodes < 1) {
    *error = "trie without a root";
    return false;
  }
  if (header.bit_vector_offset > size) {
    *error = "bit vector past the end";
    return false;
  }
  HwrSuccinctBitVector bits;
  const uint64_t bit_bytes =
      bits.Deserialize(data + header.bit_vector_offset, size - header.bit_vector_offset, error);
  if (bit_bytes == 0) return false;
  TrieArrayOffsets arrays;
  if (!TrieArrays(header, bit_bytes, size, &arrays, error)) return false;
  // The tree has N + 1 ones (the virtual parent's and one per node), all reachable by select.
  const uint64_t ones = uint64_t{static_cast<uint32_t>(header.num_nodes)} + 1;
  // For the last node, N - 1, FindChild asks for select(N + 1), so the blocks must cover that many
  // ones. 300 nodes need 301 ones, hence at least two blocks of 256.
  if (bits.num_ones() != ones || uint64_t{bits.num_blocks()} * bits.ones_per_block() < ones) {
    *error = "bit vector of " + std::to_string(bits.num_ones()) + " ones in " +
             std::to_string(bits.num_blocks()) + " blocks for " + std::to_string(header.num_nodes) +
             " nodes";
    return false;
  }
  succinct_ = true;
  num_nodes_ = header.num_nodes;
  depth_ = header.depth;
  scales_ = std::move(header.quant_factors);
  vocabulary_ = std::move(header.vocab);
  vocab_.clear();
  for (const auto& entry : header.vocab_index) vocab_[entry.first] = entry.second;
  bits_ = bits;
  // After a load exactly one label pointer is set, and Label picks the width by testing labels8_.
  labels8_ = header.label_width == 1 ? data + arrays.labels_offset : nullptr;
  labels16_ = header.label_width == 1 ? nullptr : data + arrays.labels_offset;
  values_ = data + arrays.values_offset;
  LOG(INFO) << "Deserialized Succinct Trie: Depth=" << depth_ << " vocab_.size()=" << vocab_.size();
  return true;
}

uint16_t HwrTrie::Label(uint64_t node) const {
  if (labels8_ != nullptr) return labels8_[node];
  return static_cast<uint16_t>(labels16_[2 * node] | (labels16_[2 * node + 1] << 8));
}

int64_t HwrTrie::FindChild(uint64_t node, int32_t id) const {
  // Children of x are select(x + 1) - x .. select(x + 2) - x - 1, exclusive; ids outside the
  // node arrays are never read, whatever the bits say.
  const int64_t x = static_cast<int64_t>(node);
  // For bits 0 1 0 0 1 the root has select(1) = 1 and select(2) = 4, so lo = 1 and hi = 3: its
  // children are nodes 1 and 2.
  int64_t lo = static_cast<int64_t>(bits_.Select(node + 1)) - x;
  int64_t hi = static_cast<int64_t>(bits_.Select(node + 2)) - x - 1;
  if (lo < 0) lo = 0;
  if (hi > num_nodes_) hi = num_nodes_;
  const int64_t end = hi;
  // The search needs sibling labels in ascending order, which the writer ensures by visiting
  // children by id.
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (Label(static_cast<uint64_t>(mid)) < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // `lo` is now the lower bound; it is a child only inside the (clamped) range.
  if (lo >= end || Label(static_cast<uint64_t>(lo)) != id) return -1;
  return lo;
}

void HwrTrie::Lookup(const std::string& symbol, std::deque<std::string>* history,
                     float* cost) const {
  history->push_back(symbol);
  while (history->size() > static_cast<size_t>(depth_ < 0 ? 0 : depth_)) history->pop_front();
  // The newest string is at the back, so (*history)[b - 1 - k] below is the next one to match
  // after k matches.
  const size_t b = history->size();
  if (!succinct_) {
    *cost = kRootCost + static_cast<float>(b) * kBackoffCost;
    return;
  }
  uint64_t node = 0;
  size_t k = 0;
  bool found = false;
  size_t best = 0;
  while (true) {
    const uint8_t v = values_[node];
    // A node without a value does not end the walk, since a deeper one may have a cost, and each
    // valued node overwrites the result of the one above. If three strings are held and only depth
    // 1 has a value, the cost is v * scales_[1] plus two back-offs, and one string is kept.
    if (v != kNoValue) {
      *cost = static_cast<float>(v) * scales_[k] + static_cast<float>(b - k) * kBackoffCost;
      // If only the root has a value, best stays 0 and the history ends up empty.
      best = k;
      found = true;
    }
    if (k == b) break;
    const auto id = vocab_.find((*history)[b - 1 - k]);
    if (id == vocab_.end()) break;
    const int64_t child = FindChild(node, id->second);
    if (child < 0) break;
    node = static_cast<uint64_t>(child);
    ++k;
  }
  if (!found) {
    *cost = kRootCost + static_cast<float>(b) * kBackoffCost;
    return;
  }
  while (history->size() > best) history->pop_front();
}

}  // namespace research_handwriting
