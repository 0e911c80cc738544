// A bounded map from byte strings to values that evicts its least recently used entry, one at a
// time, when an insertion takes it over its capacity: the cost of eviction is spread over the
// insertions instead of falling on the one that finds the map full.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LRU_MAP_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LRU_MAP_H_

#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace keyboard {
namespace decoder {

template <typename Value>
class LruMap {
 public:
  // A capacity below 1 is taken as 1.
  explicit LruMap(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  LruMap(const LruMap&) = delete;
  LruMap& operator=(const LruMap&) = delete;

  // The value of `key`, now the most recently used; null when absent. The pointer stays valid
  // until an insertion evicts the entry.
  Value* Find(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
  }

  // Stores `value` under `key`, which must be absent, as the most recently used entry; then
  // evicts the least recently used entry when over capacity. The reference stays valid until
  // a later insertion evicts the entry.
  Value& Insert(std::string key, Value value) {
    entries_.emplace_front(std::move(key), std::move(value));
    index_.emplace(std::string_view(entries_.front().first), entries_.begin());
    if (index_.size() > capacity_) {
      const auto last = std::prev(entries_.end());
      index_.erase(std::string_view(last->first));
      entries_.erase(last);
    }
    return entries_.front().second;
  }

  size_t size() const { return index_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  using Entries = std::list<std::pair<std::string, Value>>;
  const size_t capacity_;
  // Most recently used first.
  Entries entries_;
  // Keys view the strings of `entries_`, whose nodes never move.
  std::unordered_map<std::string_view, typename Entries::iterator> index_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LRU_MAP_H_
