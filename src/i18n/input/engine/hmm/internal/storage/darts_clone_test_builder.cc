/*
 * Packs sorted byte-string keys and their values into the 32-bit unit array of a double-array
 * trie. BuildUnits checks the input and runs one UnitsBuilder, which descends from the root at
 * unit 0 and finds for each node a base such that base ^ label is free for each child byte. The
 * unit, use and next-free vectors grow together, and a claimed position is never given back.
 */
#include "i18n/input/engine/hmm/internal/storage/darts_clone_test_builder.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace darts_clone_testing {
namespace {

constexpr uint32_t kHasLeaf = 0x100;
constexpr uint32_t kExtended = 0x200;
constexpr uint32_t kLeaf = 0x80000000u;
// Candidate bases are looked for only this far behind the end of the array, as darts-clone does.
constexpr uint32_t kWindow = 16 * 256;

class UnitsBuilder {
 public:
  UnitsBuilder(const std::vector<std::string>& keys, const std::vector<int32_t>& values)
      : keys_(keys), values_(values) {
    Reserve(256);
    used_[0] = true;
    Link(0);
  }

  std::vector<uint32_t> Build() {
    BuildNode(0, 0, keys_.size(), 0);
    // Rounds up to a whole block of 256 units, 300 to 512 for instance. base ^ c differs from base
    // in the low eight bits alone, so a lookup with any byte stays inside the array.
    units_.resize((units_.size() + 255) / 256 * 256, 0);
    return units_;
  }

 private:
  void Reserve(size_t size) {
    while (units_.size() < size) {
      units_.push_back(0);
      used_.push_back(false);
      next_free_.push_back(static_cast<uint32_t>(next_free_.size()));
    }
  }

  // The first unused position at or after p (union-find over used positions).
  uint32_t NextFree(uint32_t p) {
    Reserve(p + 1);
    uint32_t root = p;
    while (next_free_[root] != root) {
      root = next_free_[root];
      Reserve(root + 1);
    }
    while (next_free_[p] != root) {
      const uint32_t next = next_free_[p];
      next_free_[p] = root;
      p = next;
    }
    return root;
  }
  void Link(uint32_t p) {
    // Reserves p + 1 as well, since the chain now points there.
    Reserve(p + 2);
    next_free_[p] = p + 1;
  }
  void Use(uint32_t p) {
    Reserve(p + 1);
    used_[p] = true;
    Link(p);
  }
  bool IsFree(uint32_t p) { return p >= used_.size() || !used_[p]; }

  // Bits 10 to 30 hold the offset, so it is stored as it is below 2^21. From there on it must be a
  // multiple of 256 and is stored divided by 256: 0x200000 becomes 0x2000 with kExtended.
  static bool Encode(uint32_t offset, uint32_t* bits) {
    if (offset < (1u << 21)) {
      *bits = offset << 10;
      return true;
    }
    if (offset % 256 == 0 && (offset >> 8) < (1u << 21)) {
      *bits = ((offset >> 8) << 10) | kExtended;
      return true;
    }
    return false;
  }

  // Places the children of the node at `pos` (keys [lo, hi) share its `depth`-byte prefix).
  void BuildNode(uint32_t pos, size_t lo, size_t hi, size_t depth) {
    // Sorted, distinct keys put the one that ends at this node first, so testing keys_[lo] is
    // enough. The same order makes equal labels adjacent in the loop below.
    const bool has_leaf = lo < hi && keys_[lo].size() == depth;
    std::vector<uint8_t> labels;
    if (has_leaf) labels.push_back(0);
    for (size_t i = has_leaf ? lo + 1 : lo; i < hi; ++i) {
      const uint8_t c = static_cast<uint8_t>(keys_[i][depth]);
      CHECK(c != 0) << ": zero byte in a key";
      if (labels.empty() || labels.back() != c) labels.push_back(c);
    }
    if (labels.empty()) return;

    const uint32_t end = static_cast<uint32_t>(units_.size());
    uint32_t base = 0, offset_bits = 0;
    for (uint32_t q = NextFree(end > kWindow ? end - kWindow : 0);; q = NextFree(q + 1)) {
      base = q ^ labels[0];
      // Two nodes sharing a base would step into each other's children.
      if (base == pos || bases_.count(base) != 0 || !Encode(base ^ pos, &offset_bits)) continue;
      bool fits = true;
      for (uint8_t c : labels) fits = fits && IsFree(base ^ c);
      if (fits) break;
    }
    bases_.insert(base);
    units_[pos] |= offset_bits | (has_leaf ? kHasLeaf : 0);
    // The children are claimed together before any recursion; otherwise a descendant of the first
    // child could take a sibling's unit.
    for (uint8_t c : labels) Use(base ^ c);
    if (has_leaf) {
      CHECK(values_[lo] >= 0) << ": negative value";
      // Label 0 leaves base ^ 0 = base, so the value sits at the base itself. It is not negative,
      // which keeps the top bit free for kLeaf.
      units_[base] = kLeaf | static_cast<uint32_t>(values_[lo]);
    }
    size_t first = has_leaf ? lo + 1 : lo;
    for (size_t i = first; i < hi;) {
      const uint8_t c = static_cast<uint8_t>(keys_[i][depth]);
      size_t j = i;
      while (j < hi && static_cast<uint8_t>(keys_[j][depth]) == c) ++j;
      units_[base ^ c] = c;
      BuildNode(base ^ c, i, j, depth + 1);
      i = j;
    }
  }

  const std::vector<std::string>& keys_;
  const std::vector<int32_t>& values_;
  std::vector<uint32_t> units_;
  std::vector<bool> used_;
  std::vector<uint32_t> next_free_;
  std::unordered_set<uint32_t> bases_;
};

}  // namespace

std::vector<uint32_t> BuildUnits(const std::vector<std::string>& keys,
                                 const std::vector<int32_t>& values) {
  CHECK_EQ(keys.size(), values.size());
  for (size_t i = 1; i < keys.size(); ++i) {
    CHECK(keys[i - 1] < keys[i]) << ": keys must be sorted and distinct";
  }
  return UnitsBuilder(keys, values).Build();
}

}  // namespace darts_clone_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
