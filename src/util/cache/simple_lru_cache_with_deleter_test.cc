// The cache with a deleter and an idle limit, against a list-plus-map model.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "util/cache/simple_lru_cache.h"

namespace {

// The type must be exactly unsigned long long: SimpleLRUHash is defined for that type alone, and a
// 64-bit integer type of another name, such as unsigned long, would find no definition.
typedef unsigned long long Key;

// Values record their deletion.
struct Value {
  uint32_t id;
  // Set owned by the test; it must outlive the cache, since Clear still writes ids to it.
  std::set<uint32_t>* deleted;
};
struct RecordingDeleter {
  void operator()(Value* value) const {
    // The id is recorded first because delete ends the life of the value.
    value->deleted->insert(value->id);
    delete value;
  }
};
typedef SimpleLRUCacheWithDeleter<Key, Value, SimpleLRUHash<Key>, std::equal_to<Key>,
                                  RecordingDeleter>
    Cache;

// Time in microseconds that FakeClock reports; it stands still until a test moves it, so limits
// can be hit to the unit.
int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

std::vector<Key> Unpinned(const Cache& cache) {
  std::vector<Key> keys;
  cache.ForEachUnpinnedByAge([&keys](Key key) { keys.push_back(key); });
  return keys;
}

TEST(HwEdgeCacheTest, HashIsTheLowWordPlusAConstant) {
  const SimpleLRUHash<Key> hash;
  EXPECT_EQ(hash(0), 1487992067u);
  EXPECT_EQ(hash(5), 1487992072u);
  // The 32-bit sum wraps: 4294967295 is -1 modulo 2^32, so the result is one less than for key 0.
  EXPECT_EQ(hash(0xffffffffull), 1487992066u);
  EXPECT_EQ(hash(0x123456789ull << 32), 1487992067u);
  EXPECT_EQ(hash(0xdeadbeef00000001ull), 1487992068u);
}

TEST(HwEdgeCacheTest, IdleLimit) {
  std::set<uint32_t> deleted;
  Cache cache(10);
  cache.set_clock(&FakeClock);
  EXPECT_EQ(cache.max_idle(), -1);
  struct Limit {
    double seconds;
    int64_t units;
  };
  // A negative limit reads back as -1, and 1e300 seconds, far beyond int64, is capped instead of
  // cast.
  for (const Limit& l : {Limit{60.0, 60000000}, Limit{0.5, 500000}, Limit{-1.0, -1},
                         Limit{1e300, std::numeric_limits<int64_t>::max()}, Limit{0.0, 0}}) {
    cache.SetMaxIdleSeconds(l.seconds);
    EXPECT_EQ(cache.max_idle(), l.units) << l.seconds;
  }
  cache.SetMaxIdleSeconds(60.0);
  fake_now = 1000;
  cache.Insert(1, new Value{1, &deleted}, 1);
  fake_now = 2000;
  cache.Insert(2, new Value{2, &deleted}, 1);
  // The lookup does not refresh the use time, so entry 2 keeps its stamp of 2000 while it is
  // pinned.
  Value* pinned = cache.Lookup(2);
  ASSERT_NE(pinned, nullptr);
  // Exactly the limit after its insertion, entry 1 is not idle; its release uses it now.
  fake_now = 1000 + 60000000;
  // The age is 60000000, and an entry is dropped only when its age exceeds the limit.
  Value* one = cache.Lookup(1);
  ASSERT_NE(one, nullptr);
  cache.Release(1, one);
  // Entry 2 is idle but pinned; entry 1 is not idle.
  fake_now = 2000 + 60000001;
  // Entry 2 is now 60000001 old, but entry 1 was stamped again at 60001000 and is only 1001 old.
  EXPECT_EQ(cache.Lookup(3), nullptr);
  EXPECT_TRUE(deleted.empty());
  fake_now = 1000 + 60000000 + 60000001;
  EXPECT_EQ(cache.Lookup(3), nullptr);
  // Any lookup drops the idle unpinned entry 1; the pinned entry 2 stays.
  EXPECT_EQ(deleted, (std::set<uint32_t>{1}));
  EXPECT_EQ(cache.Entries(), 1u);
  cache.Release(2, pinned);
  // Setting the limit drops at once.
  fake_now += 10;
  // Entry 2 was stamped at its release 10 units ago, which is over the new limit of one
  // microsecond.
  cache.SetMaxIdleSeconds(0.000001);
  EXPECT_EQ(deleted, (std::set<uint32_t>{1, 2}));
  cache.Clear();
}

TEST(HwEdgeCacheTest, TheEntryAfterTheMaximumEvictsTheLeastRecentlyReleased) {
  std::set<uint32_t> deleted;
  Cache cache(300);
  cache.SetMaxIdleSeconds(60.0);
  for (uint32_t i = 0; i < 300; ++i) cache.Insert(1000 + i, new Value{i, &deleted}, 1);
  // Entry 0 is used again, so entry 1 is now the least recently released.
  cache.Release(1000, cache.Lookup(1000));
  EXPECT_TRUE(deleted.empty());
  cache.Insert(5000, new Value{300, &deleted}, 1);
  EXPECT_EQ(deleted, (std::set<uint32_t>{1}));
  EXPECT_EQ(cache.Entries(), 300u);
  cache.Clear();
  EXPECT_EQ(deleted.size(), 301u);
}

// The model: recency list, pins, use times, deferred values and deletions.
class Model {
 public:
  Model(int64_t max, int64_t max_idle) : max_(max), max_idle_(max_idle) {}
  struct Item {
    uint32_t value;
    int pins;
    int units;
    int64_t last_use;
  };
  bool Lookup(Key key, bool update) {
    DropIdle();
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    if (update) order_.remove(key);
    ++it->second.pins;
    return true;
  }
  void InsertPinned(Key key, uint32_t value, int units) {
    Remove(key);
    items_[key] = Item{value, 1, units, fake_now};
    for (auto it = order_.begin(); Units() > max_ && it != order_.end();) {
      const Key k = *it++;
      if (items_.at(k).pins == 0) Remove(k);
    }
  }
  // The value is passed along with the key because deferred entries are told apart by value: one
  // key can have several of them after repeated replacement.
  void Release(Key key, uint32_t value, bool update) {
    auto deferred = deferred_.find(value);
    if (deferred != deferred_.end()) {
      if (--deferred->second == 0) {
        deleted_.insert(value);
        deferred_.erase(deferred);
      }
      return;
    }
    Item& item = items_.at(key);
    // The stamp is set even when other pins remain, as in Unpin.
    if (update) item.last_use = fake_now;
    if (--item.pins > 0) return;
    bool listed = false;
    for (Key k : order_) listed = listed || k == key;
    if (update || !listed) {
      order_.remove(key);
      order_.push_back(key);
    }
    if (Units() > max_) Remove(key);
  }
  void Remove(Key key) {
    auto it = items_.find(key);
    if (it == items_.end()) return;
    order_.remove(key);
    if (it->second.pins > 0) {
      // The pins still out move with the value, and Release counts them down from there.
      deferred_[it->second.value] = it->second.pins;
    } else {
      deleted_.insert(it->second.value);
    }
    items_.erase(it);
  }
  int64_t Units() const {
    int64_t n = 0;
    for (const auto& item : items_) n += item.second.units;
    return n;
  }
  std::vector<Key> Unpinned() const {
    std::vector<Key> keys;
    for (Key k : order_) {
      if (items_.at(k).pins == 0) keys.push_back(k);
    }
    return keys;
  }
  const std::set<uint32_t>& deleted() const { return deleted_; }
  size_t deferred() const { return deferred_.size(); }

 private:
  void DropIdle() {
    // The walk uses a copy because Remove takes keys out of order_.
    const std::list<Key> order = order_;
    for (Key k : order) {
      const Item& item = items_.at(k);
      if (item.pins == 0 && fake_now - item.last_use > max_idle_) Remove(k);
    }
  }

  int64_t max_;
  int64_t max_idle_;
  std::map<Key, Item> items_;
  std::list<Key> order_;
  std::map<uint32_t, int> deferred_;
  std::set<uint32_t> deleted_;
};

TEST(HwEdgeCacheTest, EqualsTheModel) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const int64_t max = 1 + round % 5;
    const double idle_seconds = 0.0001 * (1 + round % 3);
    std::set<uint32_t> deleted;
    Cache cache(max);
    cache.set_clock(&FakeClock);
    fake_now = 0;
    cache.SetMaxIdleSeconds(idle_seconds);
    // The same multiplication and truncation as in SetMaxIdleSeconds, so both sides get the same
    // limit even if rounding falls just below a whole number.
    Model model(max, static_cast<int64_t>(idle_seconds * 1000000.0));
    // Pins the test holds: key and value.
    std::vector<std::pair<Key, Value*>> held;
    uint32_t next_value = 0;
    for (int step = 0; step < 3000; ++step) {
      // Seven small numbers, used as they are or shifted by 40 bits, make 13 distinct keys, as 0
      // is the same either way. A shifted key has low word 0, so it hashes like key 0 and only the
      // key comparison separates them.
      const Key key = static_cast<Key>(random() % 7) << (random() % 2 == 0 ? 0 : 40);
      const int op = random() % 12;
      const bool update = random() % 4 != 0;
      if (op < 4) {
        Value* value = cache.Lookup(key, update);
        ASSERT_EQ(value != nullptr, model.Lookup(key, update)) << step;
        if (value != nullptr) held.emplace_back(key, value);
      } else if (op < 6 && held.size() < 5) {
        const int units = 1 + static_cast<int>(random() % 2);
        Value* value = new Value{next_value, &deleted};
        // The key may still be pinned; the old value is then deferred on both sides.
        cache.InsertPinned(key, value, units);
        model.InsertPinned(key, next_value++, units);
        held.emplace_back(key, value);
      } else if (op < 9 && !held.empty()) {
        const size_t i = random() % held.size();
        // Read before Release, which may delete the value.
        const uint32_t id = held[i].second->id;
        cache.Release(held[i].first, held[i].second, update);
        model.Release(held[i].first, id, update);
        held.erase(held.begin() + i);
      } else if (op < 10) {
        cache.Remove(key);
        model.Remove(key);
      } else {
        // The clock moves by up to a little over the limit.
        fake_now += random() % 130;
      }
      ASSERT_EQ(Unpinned(cache), model.Unpinned()) << "round " << round << " step " << step;
      ASSERT_EQ(cache.Size(), model.Units());
      // Comparing after each step catches a value deleted too early or too late.
      ASSERT_EQ(deleted, model.deleted()) << "round " << round << " step " << step;
      ASSERT_EQ(cache.DeferredEntries(), model.deferred());
    }
    for (const auto& h : held) cache.Release(h.first, h.second);
    cache.Clear();
  }
}

TEST(HwEdgeCacheDeathTest, ClearAndDestructionChecks) {
  std::set<uint32_t> deleted;
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.InsertPinned(1, new Value{1, &deleted}, 1);
        cache.Clear();
      },
      "Check failed: e->pin == 0 ");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert(1, new Value{1, &deleted}, 1);
      },
      "Check failed: table_.size\\(\\) == 0 Need to call Clear\\(\\) before destructing");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.InsertPinned(1, new Value{1, &deleted}, 1);
        cache.Remove(1);
        cache.Clear();
      },
      "Check failed: defer_.empty\\(\\) Not all entries have been released.");
}

// Eight threads share one cache under one mutex, as the edge tasks do.
TEST(HwEdgeCacheTest, ThreadsUnderOneMutex) {
  std::set<uint32_t> deleted;  // written by the deleter, under the mutex
  Cache cache(20);
  cache.SetMaxIdleSeconds(60.0);
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::atomic<uint32_t> next(0);
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; the rest is shared by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int i = 0; i < 2000; ++i) {
        const Key key = random() % 40;
        std::unique_lock<std::mutex> lock(mutex);
        Value* value = cache.Lookup(key);
        if (value != nullptr) {
          cache.Release(key, value);
          continue;
        }
        lock.unlock();
        // The value is built without the lock, so `next` is atomic, and another thread may insert
        // the same key meanwhile; the removal below then drops that entry.
        Value* fresh = new Value{next++, &deleted};
        lock.lock();
        cache.Remove(key);
        cache.InsertPinned(key, fresh, 1);
        cache.GarbageCollect();
        // Pins are given back before the mutex is let go, so no thread removes an entry that
        // another has pinned.
        cache.Release(key, fresh);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(cache.Entries(), 20u);
  cache.Clear();
  // `next` counts the values made, so equality means that evicted, replaced and cleared values all
  // reached the deleter.
  EXPECT_EQ(deleted.size(), next.load());
}

}  // namespace
