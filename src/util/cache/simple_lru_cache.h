// A bounded key-to-value cache with pinning, evicting the least recently used unpinned entries.
//
// Values are heap objects owned by the cache. Lookup pins an entry and hands out its value; the
// caller gives the pin back with Release. Each entry has a size in units; after an insertion,
// unpinned entries are evicted from the least recently used end while the units held exceed the
// maximum. Pinned entries are never evicted: removing one (or inserting over its key) moves it to
// a deferred table, where it lives until its last pin is released.
//
// An unpinned entry sits in the recency list, least recently used first. A lookup with `update`
// takes the entry out of the list while it is pinned; a release with `update` puts it at the most
// recent end (one without keeps its place, or puts it there when it had left the list).
//
// With an idle limit (SetMaxIdleSeconds), every Lookup first drops the unpinned entries not used
// for longer than the limit: an entry counts as used when it is inserted and when a pin is
// released with `update`. Time comes from the cache's clock (monotonic microseconds unless set).
//
// Subclasses choose how a value is destroyed (RemoveValue). Clear must run before destruction,
// with no entry pinned. The cache takes no lock.

#ifndef UTIL_CACHE_SIMPLE_LRU_CACHE_H_
#define UTIL_CACHE_SIMPLE_LRU_CACHE_H_

#include <time.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>

#include "base/port/logging.h"

// Microseconds of the monotonic clock: the default clock of the caches' idle limits.
inline int64_t MonotonicMicroseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

template <class Key, class Value, class H = std::hash<Key>, class EQ = std::equal_to<Key>>
class SimpleLRUCacheBase {
 private:
  struct Entry;

 public:
  // A pinned entry, for a release without a second key lookup (ReleaseEntry).
  typedef Entry* Pinned;
  // A clock of the idle limit, in units of 1 / 1,000,000 of a second.
  typedef int64_t (*Clock)();

  explicit SimpleLRUCacheBase(int64_t max_size) : max_units_(max_size) {
    head_.prev = head_.next = &head_;
  }
  SimpleLRUCacheBase(const SimpleLRUCacheBase&) = delete;
  SimpleLRUCacheBase& operator=(const SimpleLRUCacheBase&) = delete;
  virtual ~SimpleLRUCacheBase() {
    CHECK(table_.size() == 0) << "Need to call Clear() before destructing";
    CHECK(defer_.size() == 0) << "Need to call Clear() before destructing";
  }

  // The value of `key`, pinned, or null. With `update`, the entry leaves the recency list until
  // its last pin is released. Entries idle for too long are dropped first.
  Value* Lookup(const Key& key, bool update = true, Pinned* pinned = nullptr) {
    DropIdleEntries();
    const auto it = table_.find(key);
    if (it == table_.end()) return nullptr;
    Pin(it->second, update);
    if (pinned != nullptr) *pinned = it->second;
    return it->second->value;
  }

  // Stores `value` (owned from now on) under `key` with `units`, pinned once; an entry of the same
  // key is removed first. Then evicts unpinned entries while over-full.
  void InsertPinned(const Key& key, Value* value, int32_t units, Pinned* pinned = nullptr) {
    Remove(key);
    Entry* e = new Entry(key, value, units);
    e->last_use = clock_();
    table_.emplace(key, e);
    if (pinned != nullptr) *pinned = e;
    units_ += units;
    pinned_units_ += units;
    GarbageCollect();
  }

  // InsertPinned, then Release.
  void Insert(const Key& key, Value* value, int32_t units) {
    InsertPinned(key, value, units);
    Release(key, value);
  }

  // Gives back one pin of `value`, as returned for `key`.
  void Release(const Key& key, Value* value, bool update = true) {
    if (!defer_.empty()) {
      const auto deferred = defer_.find(value);
      if (deferred != defer_.end()) {
        ReleaseEntry(deferred->second, update);
        return;
      }
    }
    const auto iter = table_.find(key);
    CHECK(iter != table_.end()) << ": Tried to release an element not in the cache: " << value;
    Entry* e = iter->second;
    CHECK(e->value == value);
    ReleaseEntry(e, update);
  }

  // Gives back one pin of an entry handed out by Lookup or InsertPinned.
  void ReleaseEntry(Pinned e, bool update = true) {
    CHECK(e->pin > 0);
    if (e->deferred) {
      if (--e->pin == 0) {
        defer_.erase(e->value);
        Destroy(e);
      }
      return;
    }
    Unpin(e, update);
  }

  // Removes `key`: at once when unpinned, else when its last pin is released. An absent key is
  // ignored.
  void Remove(const Key& key) {
    const auto it = table_.find(key);
    if (it == table_.end()) return;
    Entry* e = it->second;
    table_.erase(it);
    units_ -= e->units;
    if (e->pin > 0) {
      pinned_units_ -= e->units;
      e->deferred = true;
      Unlink(e);
      defer_.emplace(e->value, e);
      return;
    }
    CHECK(e->pin == 0);
    Unlink(e);
    Destroy(e);
  }

  // Deletes every entry. No entry may be pinned.
  void Clear() {
    for (auto& item : table_) {
      Entry* e = item.second;
      CHECK(e->pin == 0);
      Unlink(e);
      Destroy(e);
    }
    table_.clear();
    units_ = 0;
    pinned_units_ = 0;
    CHECK(defer_.empty()) << "Not all entries have been released.";
  }

  // Evicts unpinned entries from the least recently used end while over-full.
  void GarbageCollect() {
    Entry* e = head_.next;
    while (IsOverfull() && e != &head_) {
      Entry* next = e->next;
      if (e->pin == 0) {
        const auto iter = table_.find(e->key);
        CHECK(iter != table_.end());
        CHECK(iter->second == e);
        Remove(e->key);
      }
      e = next;
    }
  }

  // Sets the idle limit: `seconds` x 1,000,000 clock units (capped at the largest int64), and
  // drops the entries idle for longer at once. A negative value removes the limit.
  void SetMaxIdleSeconds(double seconds) {
    if (seconds < 0) {
      max_idle_ = -1;
      return;
    }
    const double units = seconds * 1000000.0;
    max_idle_ = units >= 9.2233720368547758e18 ? std::numeric_limits<int64_t>::max()
                                               : static_cast<int64_t>(units);
    DropIdleEntries();
  }
  // The idle limit in clock units; -1 for none.
  int64_t max_idle() const { return max_idle_; }
  void set_clock(Clock clock) { clock_ = clock; }

  int64_t Size() const { return units_; }
  int64_t MaxSize() const { return max_units_; }
  int64_t PinnedSize() const { return pinned_units_; }
  size_t Entries() const { return table_.size(); }
  size_t DeferredEntries() const { return defer_.size(); }

  // Calls `f(key)` for every unpinned entry, least recently used first.
  template <class F>
  void ForEachUnpinnedByAge(F f) const {
    for (const Entry* e = head_.next; e != &head_; e = e->next) {
      if (e->pin == 0) f(e->key);
    }
  }

 protected:
  // Destroys a value that leaves the cache.
  virtual void RemoveValue(Value* value) = 0;
  virtual bool IsOverfull() const { return units_ > max_units_; }

 private:
  struct Entry {
    Entry() = default;
    Entry(const Key& k, Value* v, int32_t u) : key(k), value(v), pin(1), units(u) {}
    Key key{};
    Value* value = nullptr;
    int32_t pin = 0;
    int32_t units = 0;
    // Removed while pinned: lives in the deferred table until its last release.
    bool deferred = false;
    // Clock time of the insertion or of the last release with `update`.
    int64_t last_use = 0;
    // Recency list links; both null while the entry is out of the list.
    Entry* prev = nullptr;
    Entry* next = nullptr;
  };

  // A pin taken with `update` takes the entry out of the recency list until its last release.
  void Pin(Entry* e, bool update) {
    if (e->pin++ == 0) pinned_units_ += e->units;
    if (update) Unlink(e);
  }

  void Unpin(Entry* e, bool update) {
    if (update) e->last_use = clock_();
    if (--e->pin > 0) return;
    pinned_units_ -= e->units;
    // An entry not used now keeps its place; one that left the list re-enters it.
    if (update || e->next == nullptr) {
      Unlink(e);
      e->prev = head_.prev;
      e->next = &head_;
      head_.prev->next = e;
      head_.prev = e;
    }
    if (IsOverfull()) Remove(e->key);
  }

  // Removes the unpinned entries last used longer ago than the idle limit; pinned ones stay.
  void DropIdleEntries() {
    if (max_idle_ < 0) return;
    const int64_t now = clock_();
    Entry* e = head_.next;
    while (e != &head_) {
      Entry* next = e->next;
      // now - last_use > max_idle, in unsigned arithmetic so that no stamps overflow.
      const bool idle =
          e->last_use<now&& static_cast<uint64_t>(now) -
                      static_cast<uint64_t>(e->last_use)> static_cast<uint64_t>(max_idle_);
      if (idle && e->pin == 0) Remove(e->key);
      e = next;
    }
  }

  static void Unlink(Entry* e) {
    if (e->next == nullptr) return;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->prev = e->next = nullptr;
  }

  void Destroy(Entry* e) {
    RemoveValue(e->value);
    delete e;
  }

  std::unordered_map<Key, Entry*, H, EQ> table_;
  // Entries removed while pinned, by value.
  std::unordered_map<Value*, Entry*> defer_;
  int64_t units_ = 0;
  int64_t max_units_;
  int64_t pinned_units_ = 0;
  // Sentinel of the recency list: next is the least recently used entry.
  Entry head_;
  int64_t max_idle_ = -1;
  Clock clock_ = &MonotonicMicroseconds;
};

// The cache whose values are deleted with `delete`.
template <class Key, class Value, class H = std::hash<Key>, class EQ = std::equal_to<Key>>
class SimpleLRUCache : public SimpleLRUCacheBase<Key, Value, H, EQ> {
 public:
  explicit SimpleLRUCache(int64_t max_size) : SimpleLRUCacheBase<Key, Value, H, EQ>(max_size) {}

 protected:
  void RemoveValue(Value* value) override { delete value; }
};

// The cache whose values are destroyed by a `Deleter` functor.
template <class Key, class Value, class H, class EQ, class Deleter>
class SimpleLRUCacheWithDeleter : public SimpleLRUCacheBase<Key, Value, H, EQ> {
 public:
  explicit SimpleLRUCacheWithDeleter(int64_t max_size, const Deleter& deleter = Deleter())
      : SimpleLRUCacheBase<Key, Value, H, EQ>(max_size), deleter_(deleter) {}

 protected:
  void RemoveValue(Value* value) override { deleter_(value); }

 private:
  Deleter deleter_;
};

// The hash of 64-bit keys: the low 32 bits plus 1487992067, modulo 2^32.
template <class Key>
struct SimpleLRUHash;
template <>
struct SimpleLRUHash<unsigned long long> {
  size_t operator()(unsigned long long key) const {
    return static_cast<uint32_t>(static_cast<uint32_t>(key) + 1487992067u);
  }
};

#endif  // UTIL_CACHE_SIMPLE_LRU_CACHE_H_
