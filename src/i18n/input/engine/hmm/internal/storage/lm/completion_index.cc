#include "i18n/input/engine/hmm/internal/storage/lm/completion_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Byte-wise order, as std::string compares.
int CompareBytes(const char* a, size_t a_length, const char* b, size_t b_length) {
  const int c = std::memcmp(a, b, std::min(a_length, b_length));
  if (c != 0) return c;
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

}  // namespace

void CompletionIndex::Builder::Add(const std::string& word, float score) {
  added_.push_back({static_cast<uint32_t>(std::min<size_t>(bytes_.size(), UINT32_MAX)),
                    static_cast<uint32_t>(std::min<size_t>(word.size(), UINT32_MAX)), score});
  bytes_.append(word);
}

std::shared_ptr<const CompletionIndex> CompletionIndex::Builder::Build() {
  if (bytes_.size() >= UINT32_MAX) return nullptr;
  for (const Added& a : added_) {
    if (!std::isfinite(a.score)) return nullptr;
  }
  const char* bytes = bytes_.data();
  // Stable: of the words added more than once, the first comes first and is kept. The words are
  // ordered by their first 8 bytes (zero-padded, read big-endian), then by all their bytes, then
  // in the order added: the order of a stable sort by the bytes, with most comparisons made on
  // one number.
  struct Key {
    uint64_t head;
    size_t index;
  };
  std::vector<Key> keys(added_.size());
  for (size_t i = 0; i < added_.size(); ++i) {
    const Added& a = added_[i];
    uint64_t head = 0;
    for (uint32_t j = 0; j < 8; ++j) {
      head = (head << 8) | (j < a.length ? static_cast<uint8_t>(bytes[a.offset + j]) : 0);
    }
    keys[i] = {head, i};
  }
  std::sort(keys.begin(), keys.end(), [this, bytes](const Key& x, const Key& y) {
    if (x.head != y.head) return x.head < y.head;
    const Added& a = added_[x.index];
    const Added& b = added_[y.index];
    const int c = CompareBytes(bytes + a.offset, a.length, bytes + b.offset, b.length);
    return c != 0 ? c < 0 : x.index < y.index;
  });
  {
    std::vector<Added> sorted;
    sorted.reserve(keys.size());
    for (const Key& key : keys) sorted.push_back(added_[key.index]);
    added_.swap(sorted);
  }
  std::shared_ptr<CompletionIndex> index(new CompletionIndex);
  std::vector<float> scores;
  const Added* previous = nullptr;
  for (const Added& a : added_) {
    if (previous != nullptr &&
        CompareBytes(bytes + previous->offset, previous->length, bytes + a.offset, a.length) == 0) {
      continue;
    }
    previous = &a;
    index->bytes_.append(bytes + a.offset, a.length);
    index->offsets_.push_back(static_cast<uint32_t>(index->bytes_.size()));
    scores.push_back(a.score);
  }
  const uint32_t n = static_cast<uint32_t>(scores.size());
  // first_byte_start_[b]: the first word that is not empty and begins with b or a later byte.
  uint32_t at = 0;
  for (int b = 0; b <= 256; ++b) {
    while (at < n && (index->word_length(at) == 0 ||
                      static_cast<unsigned char>(index->bytes_[index->offsets_[at]]) < b)) {
      ++at;
    }
    index->first_byte_start_[b] = at;
  }
  while (index->leaves_ < n) index->leaves_ *= 2;
  const uint32_t leaves = index->leaves_;
  index->nodes_.assign(2 * size_t{leaves}, {-std::numeric_limits<float>::infinity(), UINT32_MAX});
  for (uint32_t i = 0; i < n; ++i) index->nodes_[leaves + i] = {scores[i], index->word_length(i)};
  for (uint32_t v = leaves - 1; v >= 1; --v) {
    const Node& left = index->nodes_[2 * v];
    const Node& right = index->nodes_[2 * v + 1];
    index->nodes_[v] = {std::max(left.best, right.best), std::min(left.shortest, right.shortest)};
  }
  bytes_.clear();
  added_.clear();
  return index;
}

size_t CompletionIndex::memory_bytes() const {
  return sizeof(*this) + bytes_.capacity() + offsets_.capacity() * sizeof(uint32_t) +
         nodes_.capacity() * sizeof(Node);
}

bool CompletionIndex::StartsWith(uint32_t index, const char* prefix, size_t length) const {
  return word_length(index) >= length &&
         std::memcmp(bytes_.data() + offsets_[index], prefix, length) == 0;
}

void CompletionIndex::Range(const char* prefix, size_t length, uint32_t* begin,
                            uint32_t* end) const {
  if (length == 0) {
    *begin = 0;
    *end = static_cast<uint32_t>(size());
    return;
  }
  // The words of the first byte, then a binary search among them (the table is small enough to
  // stay in cache; the words are not).
  const unsigned char first = static_cast<unsigned char>(prefix[0]);
  uint32_t low = first_byte_start_[first], high = first_byte_start_[first + 1];
  const uint32_t bucket_end = high;
  if (length > 1) {
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (CompareBytes(bytes_.data() + offsets_[mid], word_length(mid), prefix, length) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
  }
  *begin = low;
  if (length == 1) {
    *end = bucket_end;
    return;
  }
  // The end by doubling steps from the start, then halving: few words begin with a long
  // prefix, and those lie next to each other.
  uint32_t known = low;  // begins with the prefix, or is the start
  uint32_t step = 1;
  uint32_t beyond = bucket_end;  // does not begin with it, or is the bucket's end
  while (known + step < bucket_end) {
    if (!StartsWith(known + step, prefix, length)) {
      beyond = known + step;
      break;
    }
    known += step;
    step *= 2;
  }
  if (low < beyond && !StartsWith(low, prefix, length)) {
    *end = low;
    return;
  }
  while (beyond - known > 1) {
    const uint32_t mid = known + (beyond - known) / 2;
    if (StartsWith(mid, prefix, length)) {
      known = mid;
    } else {
      beyond = mid;
    }
  }
  *end = beyond;
}

CompletionIndex::Search::Search(const CompletionIndex* index, const char* prefix, size_t length,
                                std::function<float(uint32_t)> length_score)
    : index_(index), length_score_(std::move(length_score)) {
  uint32_t begin, end;
  index->Range(prefix, length, &begin, &end);
  // The prefix itself is no completion of itself; it sorts first among its extensions.
  if (begin < end && index->word_length(begin) == length) ++begin;
  // The fewest whole subtrees that cover [begin, end).
  uint32_t l = begin + index->leaves_, r = end + index->leaves_;
  for (uint32_t span = 1; l < r; l >>= 1, r >>= 1, span <<= 1) {
    if (l & 1) {
      Push(l, l * span - index->leaves_, span);
      ++l;
    }
    if (r & 1) {
      --r;
      Push(r, r * span - index->leaves_, span);
    }
  }
}

namespace {

// The heap's order: a below b when b is to be taken first (higher bound, then lower first word).
template <typename Item>
bool TakenLater(const Item& a, const Item& b) {
  return a.bound < b.bound || (a.bound == b.bound && a.first > b.first);
}

}  // namespace

CompletionIndex::Search::Item CompletionIndex::Search::MakeItem(uint32_t node, uint32_t first,
                                                                uint32_t span) const {
  // At a leaf the bound is the word's total.
  const Node& at = index_->nodes_[node];
  return {length_score_(at.shortest) + at.best, first, node, span};
}

void CompletionIndex::Search::Push(uint32_t node, uint32_t first, uint32_t span) {
  heap_.push_back(MakeItem(node, first, span));
  std::push_heap(heap_.begin(), heap_.end(), TakenLater<Item>);
}

bool CompletionIndex::Search::Next(uint32_t* word, float* total) {
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), TakenLater<Item>);
  Item item = heap_.back();
  heap_.pop_back();
  // Down to the best leaf: a subtree's bound is at least every total under it and its first word
  // the lowest, so its words come after every item taken before it. The better child goes on
  // while nothing in the heap comes before it; the other child waits in the heap.
  while (item.node < index_->leaves_) {
    const uint32_t half = item.span / 2;
    Item left = MakeItem(2 * item.node, item.first, half);
    Item right = MakeItem(2 * item.node + 1, item.first + half, half);
    if (TakenLater(left, right)) std::swap(left, right);
    heap_.push_back(right);
    std::push_heap(heap_.begin(), heap_.end(), TakenLater<Item>);
    if (TakenLater(left, heap_.front())) {
      heap_.push_back(left);
      std::push_heap(heap_.begin(), heap_.end(), TakenLater<Item>);
      std::pop_heap(heap_.begin(), heap_.end(), TakenLater<Item>);
      item = heap_.back();
      heap_.pop_back();
    } else {
      item = left;
    }
  }
  *word = item.first;
  *total = item.bound;
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
