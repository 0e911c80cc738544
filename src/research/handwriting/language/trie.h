// Reversed-context n-gram tree of the character language model, read in place from the model
// file (research/handwriting/proto/trie_file.h gives the framing). A node at depth k stands for
// the last k strings of a history, newest first, and holds the quantized cost of the newest
// string given the k - 1 before it; nodes are numbered breadth first and their shape is a LOUDS
// bit vector (children of x: select(x + 1) - x up to select(x + 2) - x - 1, exclusive).

#ifndef RESEARCH_HANDWRITING_LANGUAGE_TRIE_H_
#define RESEARCH_HANDWRITING_LANGUAGE_TRIE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "research/handwriting/language/succinct.h"

namespace research_handwriting {

// Bytes of the character that starts with `lead`, as the lead byte announces it: 0x00-0xBF 1,
// 0xC0-0xDF 2, 0xE0-0xEF 3, 0xF0-0xFF 4. Labels and corpus text are split into strings so.
inline size_t LeadByteLength(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

class HwrTrie {
 public:
  // ln 2.5: the cost of each history string a match does not reach.
  static constexpr float kBackoffCost = 0.916291f;
  // Cost of the in-memory root, and of a lookup that meets no valued node.
  static constexpr float kRootCost = 20.292482f;
  static constexpr uint8_t kNoValue = 255;

  HwrTrie() = default;
  HwrTrie(const HwrTrie&) = delete;
  HwrTrie& operator=(const HwrTrie&) = delete;

  // Reads the model at `data` (`size` readable bytes), which must stay mapped while the trie
  // lives. False with the reason in `error` when the model does not fit its bytes or its tree
  // is inconsistent; the trie is then unchanged.
  bool DeserializeSuccinct(const uint8_t* data, uint64_t size, std::string* error);

  // Appends `symbol` to `history` (dropping the oldest strings beyond the depth) and sets `cost`
  // to the cost of the deepest valued match plus the back-off cost of every history string
  // beyond it; the history then keeps only the matched strings. With no valued match the cost
  // is kRootCost plus the back-off of every history string and the history stays as appended.
  // Safe from several threads with distinct histories.
  void Lookup(const std::string& symbol, std::deque<std::string>* history, float* cost) const;

  bool succinct() const { return succinct_; }
  int32_t depth() const { return depth_; }
  int32_t num_nodes() const { return num_nodes_; }
  size_t vocab_size() const { return vocab_.size(); }

 private:
  uint16_t Label(uint64_t node) const;
  // The child of `node` labelled `id`, or -1.
  int64_t FindChild(uint64_t node, int32_t id) const;

  bool succinct_ = false;
  int32_t num_nodes_ = 0;
  int32_t depth_ = 0;
  std::vector<float> scales_;
  std::vector<std::string> vocabulary_;
  std::unordered_map<std::string, int32_t> vocab_;
  HwrSuccinctBitVector bits_;
  const uint8_t* labels8_ = nullptr;
  const uint8_t* labels16_ = nullptr;  // little-endian u16
  const uint8_t* values_ = nullptr;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_LANGUAGE_TRIE_H_
