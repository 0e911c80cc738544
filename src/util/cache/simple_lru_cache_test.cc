/*
 * Exercises SimpleLRUCache through worked scenarios, then checks that breaking its rules ends the
 * process with the expected message, and last compares it with a simple model under random
 * operations. Recency order is observed through ForEachUnpinnedByAge, and values carry an id, so a
 * test can tell which value a key leads to. The scenarios and the random test give back their pins
 * and call Clear before a cache goes out of scope, because its destructor checks that both tables
 * are empty.
 */
#include "util/cache/simple_lru_cache.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

typedef std::vector<uint32_t> Ids;
typedef SimpleLRUCache<std::string, Ids> Cache;

Ids* NewIds(uint32_t id) { return new Ids{id}; }

// The keys of the unpinned entries, least recently used first.
std::vector<std::string> Unpinned(const Cache& cache) {
  std::vector<std::string> keys;
  cache.ForEachUnpinnedByAge([&keys](const std::string& key) { keys.push_back(key); });
  return keys;
}

TEST(SimpleLRUCacheTest, EvictsLeastRecentlyUsedUnpinned) {
  // Three entries of one unit fill the cache exactly; IsOverfull compares with >, so nothing is
  // evicted yet.
  Cache cache(3);
  for (uint32_t i = 0; i < 3; ++i) cache.Insert(std::to_string(i), NewIds(i), 1);
  // A lookup makes "0" the most recent; "1" is then the oldest.
  Ids* zero = cache.Lookup("0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ((*zero)[0], 0u);
  cache.Release("0", zero);
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"1", "2", "0"}));
  cache.Insert("3", NewIds(3), 1);
  EXPECT_EQ(cache.Lookup("1"), nullptr);
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"2", "0", "3"}));
  // A pinned entry is skipped: "2" is pinned, so "0" goes.
  Ids* two = cache.Lookup("2");
  cache.Insert("4", NewIds(4), 1);
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(cache.Size(), 3);
  EXPECT_EQ(cache.PinnedSize(), 1);
  cache.Release("2", two);
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"3", "4", "2"}));
  // Units count, not entries.
  cache.Insert("big", NewIds(9), 2);
  // The 2 new units raise the total from 3 to 5; evicting "3" and then "4" brings it back to 3, so
  // the walk stops before "2".
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"2", "big"}));
  EXPECT_EQ(cache.Size(), 3);
  cache.Clear();
  EXPECT_EQ(cache.Entries(), 0u);
}

TEST(SimpleLRUCacheTest, PinnedEntriesOutliveRemovalAndReplacement) {
  Cache cache(10);
  cache.InsertPinned("a", NewIds(1), 1);
  Cache::Pinned pinned = nullptr;
  Ids* first = cache.Lookup("a", true, &pinned);  // two pins
  // Replacing a pinned entry defers the old one until both pins are back.
  cache.Insert("a", NewIds(2), 1);
  EXPECT_EQ(cache.DeferredEntries(), 1u);
  EXPECT_EQ((*first)[0], 1u);
  // Release searches the deferred table by value before it looks at the key, so the old value
  // reaches its own entry although "a" now maps to the new one.
  cache.Release("a", first);
  EXPECT_EQ(cache.DeferredEntries(), 1u);
  // The handle of a lookup releases the deferred entry too.
  cache.ReleaseEntry(pinned);
  EXPECT_EQ(cache.DeferredEntries(), 0u);
  Ids* second = cache.Lookup("a");
  EXPECT_EQ((*second)[0], 2u);
  cache.Remove("a");
  EXPECT_EQ(cache.Lookup("a"), nullptr);
  // The units leave the total at removal, not when the last pin comes back: `second` is still
  // alive here.
  EXPECT_EQ(cache.Size(), 0);
  cache.Release("a", second);
  cache.Remove("absent");
  cache.Clear();
}

TEST(SimpleLRUCacheTest, OverfullWhilePinnedShrinksOnRelease) {
  // Everything pinned: insertion cannot evict; the release that finds the cache over-full drops
  // the released entry.
  Cache cache(1);
  cache.InsertPinned("a", NewIds(1), 1);
  cache.InsertPinned("b", NewIds(2), 1);
  EXPECT_EQ(cache.Size(), 2);
  Ids* a = cache.Lookup("a");
  cache.Release("a", a);
  // The first release only lowers the count from 2 pins to 1; this one reaches 0, sees 2 units
  // against a maximum of 1 and removes "a".
  cache.Release("a", a);
  EXPECT_EQ(cache.Lookup("a"), nullptr);
  Ids* b = cache.Lookup("b");
  cache.Release("b", b);
  cache.Release("b", b);
  // With "a" gone, 1 unit is within the maximum, so "b" survives its last release.
  EXPECT_EQ(Unpinned(cache), (std::vector<std::string>{"b"}));
  cache.Clear();
}

TEST(SimpleLRUCacheDeathTest, ChecksItsContract) {
  // EXPECT_DEATH runs its statement in a child process and matches the message as a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(
      {
        Cache cache(2);
        Ids other;
        cache.Release("x", &other);
      },
      "Check failed: iter != table_.end\\(\\) : Tried to release an element not in the cache:");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("x", NewIds(1), 1);
        Ids other;
        cache.Release("x", &other);
      },
      "Check failed: e->value == value ");
  // Each of the first two lookups is matched by one release, with and without `update`, so the
  // count is back at 0; the third lookup adds one pin, and its second release finds none.
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("x", NewIds(1), 1);
        cache.Release("x", cache.Lookup("x"));
        cache.Release("x", cache.Lookup("x", false));
        Ids* x = cache.Lookup("x");
        cache.Release("x", x);
        cache.Release("x", x);
      },
      "Check failed: e->pin > 0 ");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("x", NewIds(1), 1);
      },
      "Check failed: table_.size\\(\\) == 0 Need to call Clear\\(\\) before destructing");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.InsertPinned("x", NewIds(1), 1);
        cache.Clear();
      },
      "Check failed: e->pin == 0 ");
  // Remove has already emptied the main table, so the loop in Clear has nothing to check and the
  // deferred table triggers the failure.
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.InsertPinned("x", NewIds(1), 1);
        cache.Remove("x");
        cache.Clear();
      },
      "Check failed: defer_.empty\\(\\) Not all entries have been released.");
}

// A list-plus-map model of the cache: the recency list of unpinned keys, the pins per key, the
// pinned values of deferred entries.
class ModelCache {
 public:
  explicit ModelCache(int64_t max) : max_(max) {}
  struct Item {
    uint32_t value;
    int pins;
    int units;
  };
  const Item* Lookup(const std::string& key, bool update) {
    auto it = items_.find(key);
    if (it == items_.end()) return nullptr;
    if (update) order_.remove(key);
    ++it->second.pins;
    return &it->second;
  }
  void Release(const std::string& key, bool update) {
    Item& item = items_.at(key);
    if (--item.pins > 0) return;
    // A key is unlisted here after its insertion or a lookup with `update`, and it must re-enter
    // the list even when this release has no `update`.
    const bool listed = Listed(key);
    if (update || !listed) {
      order_.remove(key);
      order_.push_back(key);
    }
    if (Units() > max_) Remove(key);
  }
  void InsertPinned(const std::string& key, uint32_t value, int units) {
    Remove(key);
    items_[key] = Item{value, 1, units};
    for (auto it = order_.begin(); Units() > max_ && it != order_.end();) {
      // The iterator steps on before Remove erases the list node it stood on.
      const std::string k = *it++;
      if (items_.at(k).pins == 0) Remove(k);
    }
  }
  void Remove(const std::string& key) {
    auto it = items_.find(key);
    if (it == items_.end()) return;
    order_.remove(key);
    items_.erase(it);
  }
  int64_t Units() const {
    // Summing afresh exposes drift in the running total that the cache keeps.
    int64_t n = 0;
    for (const auto& item : items_) n += item.second.units;
    return n;
  }
  std::vector<std::string> Unpinned() const {
    std::vector<std::string> keys;
    for (const std::string& k : order_) {
      // A lookup without `update` leaves its key in the list while pinned, so such keys are
      // filtered out.
      if (items_.at(k).pins == 0) keys.push_back(k);
    }
    return keys;
  }
  bool Listed(const std::string& key) const {
    for (const std::string& k : order_) {
      if (k == key) return true;
    }
    return false;
  }

 private:
  int64_t max_;
  std::map<std::string, Item> items_;
  std::list<std::string> order_;
};

TEST(SimpleLRUCacheTest, EqualsListAndMapModel) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    // Maxima run from 1 to 6 units against entries of 1 or 2, so a single pinned entry can exceed
    // the maximum.
    const int64_t max = 1 + round % 6;
    Cache cache(max);
    ModelCache model(max);
    // Pins held by the test: key and the value handed out.
    std::vector<std::pair<std::string, Ids*>> held;
    uint32_t next_value = 0;
    for (int step = 0; step < 2000; ++step) {
      const std::string key(1, static_cast<char>('a' + random() % 9));
      const int op = random() % 10;
      const bool update = random() % 4 != 0;
      if (op < 4) {
        Ids* value = cache.Lookup(key, update);
        const ModelCache::Item* item = model.Lookup(key, update);
        ASSERT_EQ(value == nullptr, item == nullptr) << step;
        if (value != nullptr) {
          ASSERT_EQ((*value)[0], item->value);
          held.emplace_back(key, value);
        }
      } else if (op < 6 && held.size() < 4) {
        // Only keys without a deferred pin may be replaced (the model keeps no deferred table).
        bool pinned = false;
        for (const auto& h : held) pinned = pinned || h.first == key;
        if (pinned) continue;
        const int units = 1 + static_cast<int>(random() % 2);
        Ids* value = NewIds(next_value);
        cache.InsertPinned(key, value, units);
        model.InsertPinned(key, next_value++, units);
        held.emplace_back(key, value);
      } else if (!held.empty()) {
        const size_t i = random() % held.size();
        cache.Release(held[i].first, held[i].second, update);
        model.Release(held[i].first, update);
        held.erase(held.begin() + i);
      }
      ASSERT_EQ(Unpinned(cache), model.Unpinned()) << "round " << round << " step " << step;
      ASSERT_EQ(cache.Size(), model.Units());
    }
    for (const auto& h : held) cache.Release(h.first, h.second);
    cache.Clear();
  }
}

}  // namespace
