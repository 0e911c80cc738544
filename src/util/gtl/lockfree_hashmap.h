// LockFreeHashMap: a map from text keys to values whose lookups take no lock and may run on any
// thread at any time, also while an insertion or erasure runs; insertions and erasures take the
// map's own mutex. It backs the name-keyed class registry, which fills it at load and then only
// reads it.
//
// Lookups stay safe because nothing a lookup may be reading is ever freed or rewritten while the
// map lives:
// - Buckets are chains of nodes in a power-of-two slot array. Growth builds a new array beside the
//   old one and keeps the old one; it never changes the next pointer of a node an older array
//   reaches. A value node goes into the new array by itself only when its next pointer can stay
//   as it is (null, in an empty bucket); elsewhere a fresh link node stands for it.
// - Erasure unlinks a node of the current array and keeps it; the node's own next pointer stays,
//   so a lookup standing on it walks on along its chain.
// - New nodes and filled arrays are published with release stores and read with acquire loads.
// A lookup may miss an entry that is being inserted and may still find one that is being erased.
// The memory of replaced arrays, link nodes and unlinked nodes is reclaimed only when the map is
// destroyed (the registry's maps never are).
//
//   LockFreeHashMap<int, FarmHashOfKey> map(LockFreeHashMap<int, FarmHashOfKey>::AllocateArray(4));
//   map.Insert("one", 1);
//   auto it = map.Find("one");
//   if (it != map.end()) use(it->second);

#ifndef UTIL_GTL_LOCKFREE_HASHMAP_H_
#define UTIL_GTL_LOCKFREE_HASHMAP_H_

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "util/hash/farmhash.h"
#include "util/hash/hash.h"

// Bucket hashes of the registry's two maps.
struct FarmHashOfKey {
  uint32_t operator()(std::string_view key) const { return FarmHash32(key.data(), key.size()); }
};
struct SeededHashOfKey {
  uint32_t operator()(std::string_view key) const {
    return SeededHash32(key.data(), key.size(), kStringHashSeed);
  }
};

// `Hash` maps a key's bytes to an unsigned 32-bit bucket hash.
template <typename Value, typename Hash = FarmHashOfKey>
class LockFreeHashMap {
 public:
  typedef std::pair<const std::string, Value> value_type;

  enum NodeKind : uint8_t { kLinkNode = 0, kValueNode = 1 };

  // A chain node. A value node holds an entry; a link node stands in a chain for its target.
  struct Node {
    std::atomic<Node*> next;
    NodeKind kind;
    uint32_t ref_count;  // slot arrays whose chains reach this node
  };
  struct ValueNode : Node {
    value_type entry;
  };
  struct LinkNode : Node {
    ValueNode* target;
  };

  // One block: size, mask and then `size` slots.
  struct SlotArray {
    uint32_t size;
    uint32_t mask;

    std::atomic<Node*>& slot(uint32_t i) {
      return reinterpret_cast<std::atomic<Node*>*>(this + 1)[i];
    }
    const std::atomic<Node*>& slot(uint32_t i) const {
      return reinterpret_cast<const std::atomic<Node*>*>(this + 1)[i];
    }
  };
  static_assert(sizeof(SlotArray) % alignof(std::atomic<Node*>) == 0, "slots follow the header");

  // Position of an entry: the array it was found in, its bucket and its chain node. The end
  // iterator has no node.
  struct iterator {
    const SlotArray* array;
    uint32_t bucket;
    Node* node;

    value_type& operator*() const { return Entry(node)->entry; }
    value_type* operator->() const { return &Entry(node)->entry; }
    bool operator==(const iterator& other) const { return node == other.node; }
    bool operator!=(const iterator& other) const { return node != other.node; }
  };

  // A slot array of `max_size` null slots. Fatal unless `max_size` is a power of two.
  static SlotArray* AllocateArray(uint32_t max_size) {
    CHECK_GE(max_size, 1);
    CHECK_EQ((max_size - 1) & max_size, 0);
    const size_t bytes = sizeof(SlotArray) + sizeof(std::atomic<Node*>) * size_t{max_size};
    void* block = malloc(bytes);
    if (block == nullptr) throw std::bad_alloc();
    SlotArray* array = static_cast<SlotArray*>(block);
    array->size = max_size;
    array->mask = max_size - 1;
    for (uint32_t i = 0; i < max_size; ++i) new (&array->slot(i)) std::atomic<Node*>(nullptr);
    return array;
  }

  // Takes ownership of the first slot array.
  explicit LockFreeHashMap(SlotArray* array) : count_(0), array_(array) {}
  LockFreeHashMap(const LockFreeHashMap&) = delete;
  LockFreeHashMap& operator=(const LockFreeHashMap&) = delete;

  // Frees every array and node; no lookup may run any more.
  ~LockFreeHashMap() {
    std::unordered_set<Node*> nodes(removed_nodes_.begin(), removed_nodes_.end());
    retired_arrays_.push_back(array_.load(std::memory_order_relaxed));
    for (SlotArray* array : retired_arrays_) {
      for (uint32_t b = 0; b < array->size; ++b) {
        for (Node* n = array->slot(b).load(std::memory_order_relaxed); n != nullptr;
             n = n->next.load(std::memory_order_relaxed)) {
          nodes.insert(n);
        }
      }
      free(array);
    }
    for (Node* n : nodes) {
      if (n->kind == kLinkNode) {
        delete static_cast<LinkNode*>(n);
      } else {
        delete static_cast<ValueNode*>(n);
      }
    }
  }

  // The current slot array.
  const SlotArray* GetArray() const { return array_.load(std::memory_order_acquire); }

  uint32_t size() const { return count_; }
  iterator end() const { return iterator{nullptr, 0, nullptr}; }

  // Lock-free lookup in the current array.
  iterator Find(std::string_view key) const { return FindInArray(GetArray(), key); }

  // Lookup in a given array, current or replaced, as a reader that read it earlier does.
  iterator FindInArray(const SlotArray* array, std::string_view key) const {
    const uint32_t bucket = Hash()(key) & array->mask;
    for (Node* n = array->slot(bucket).load(std::memory_order_acquire); n != nullptr;
         n = n->next.load(std::memory_order_acquire)) {
      if (std::string_view(Entry(n)->entry.first) == key) return iterator{array, bucket, n};
    }
    return end();
  }

  // Inserts (key, value) unless the key is present; the flag tells which. A present key keeps
  // its value and the map does not change.
  std::pair<iterator, bool> Insert(std::string_view key, const Value& value) {
    ScopedMutexLock lock(&mutex_);
    iterator found = Find(key);
    if (found != end()) return {found, false};
    SlotArray* array = array_.load(std::memory_order_relaxed);
    if (static_cast<float>(count_) >= static_cast<float>(array->size) * 0.7f) {
      array = Grow(array);
    }
    ValueNode* node =
        new ValueNode{{{nullptr}, kValueNode, 0}, value_type(std::string(key), value)};
    const uint32_t bucket = Hash()(key) & array->mask;
    Place(node, array, bucket);
    ++count_;
    return {iterator{array, bucket, node}, true};
  }

  // Erases the entry of `key`, when present.
  void Erase(std::string_view key) {
    ScopedMutexLock lock(&mutex_);
    iterator found = Find(key);
    if (found != end()) Unlink(&found);
  }

  // Erases the entry at `iter`, which must come from the current array.
  void Erase(iterator iter) {
    ScopedMutexLock lock(&mutex_);
    Unlink(&iter);
  }

 private:
  static ValueNode* Entry(Node* n) {
    return static_cast<ValueNode*>(n->kind == kValueNode ? n : static_cast<LinkNode*>(n)->target);
  }

  // Makes `n` the first node of the bucket; the slot store publishes it.
  static void Push(Node* n, SlotArray* array, uint32_t bucket) {
    ++n->ref_count;
    array->slot(bucket).store(n, std::memory_order_release);
  }

  // Puts `v` into a bucket of `array` without changing the next pointer of a node that another
  // array reaches.
  void Place(ValueNode* v, SlotArray* array, uint32_t bucket) REQUIRES(mutex_) {
    Node* first = array->slot(bucket).load(std::memory_order_relaxed);
    if (v->ref_count == 0) {
      v->next.store(first, std::memory_order_relaxed);
      Push(v, array, bucket);
    } else if (v->next.load(std::memory_order_relaxed) == nullptr && first == nullptr) {
      Push(v, array, bucket);
    } else {
      LinkNode* link = new LinkNode{{{first}, kLinkNode, 0}, v};
      ++v->ref_count;
      Push(link, array, bucket);
    }
  }

  // Builds an array of twice the size holding every entry and makes it current.
  SlotArray* Grow(SlotArray* old_array) REQUIRES(mutex_) {
    SlotArray* array = AllocateArray(old_array->size * 2);
    for (uint32_t b = 0; b < old_array->size; ++b) {
      Node* n = old_array->slot(b).load(std::memory_order_relaxed);
      while (n != nullptr) {
        Node* next = n->next.load(std::memory_order_relaxed);
        ValueNode* v = Entry(n);
        Place(v, array, Hash()(v->entry.first) & array->mask);
        n = next;
      }
    }
    retired_arrays_.push_back(old_array);
    array_.store(array, std::memory_order_release);
    return array;
  }

  // Unlinks the iterator's node from the current array, keeping the node.
  void Unlink(const iterator* iter) REQUIRES(mutex_) {
    CHECK(iter->array == GetArray()) << "Invalid iterator";
    SlotArray* array = array_.load(std::memory_order_relaxed);
    Node* node = iter->node;
    Node* next = node->next.load(std::memory_order_relaxed);
    std::atomic<Node*>* link = &array->slot(iter->bucket);
    while (link->load(std::memory_order_relaxed) != node) {
      link = &link->load(std::memory_order_relaxed)->next;
    }
    link->store(next, std::memory_order_release);
    removed_nodes_.push_back(node);
    --count_;
  }

  Mutex mutex_;
  uint32_t count_;
  std::atomic<SlotArray*> array_;
  std::vector<SlotArray*> retired_arrays_ GUARDED_BY(mutex_);
  std::vector<Node*> removed_nodes_ GUARDED_BY(mutex_);
};

#endif  // UTIL_GTL_LOCKFREE_HASHMAP_H_
