/*
 * Tests how LockFreeHashMap inserts, grows, finds and erases, both through its calls and by
 * walking its slot arrays and chains directly. Insert puts a larger slot array in place as the map
 * fills, and a replaced array must keep its chains, because a reader may still be walking them.
 * The Check helpers are templates over the hash functor, so the same steps run with spread-out
 * keys and with keys piled into one chain. One thread does all the writing; the last test adds
 * reader threads, which learn from an atomic counter which keys they may insist on finding.
 */
#include "util/gtl/lockfree_hashmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

typedef LockFreeHashMap<int, FarmHashOfKey> Map;

// Every key in one bucket: long chains, and link nodes on every growth.
struct OneBucket {
  uint32_t operator()(std::string_view) const { return 0; }
};
// A few buckets with collisions.
struct FirstByte {
  uint32_t operator()(std::string_view key) const {
    // key[0] must not be read from an empty view. The cast stops a byte such as 0xff from being
    // sign-extended to 4294967295 where char is signed; it gives 255.
    return key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  }
};

std::string Key(int i) { return "key" + std::to_string(i); }

// The (node, next) pairs of every chain of an array, to show it never changes.
template <typename M>
std::vector<std::pair<const void*, const void*>> Chains(const typename M::SlotArray* array) {
  // Holds node addresses rather than keys, so a chain relinked through new nodes shows up even if
  // its keys and their order are the same.
  std::vector<std::pair<const void*, const void*>> links;
  for (uint32_t b = 0; b < array->size; ++b) {
    for (auto* n = array->slot(b).load(); n != nullptr; n = n->next.load()) {
      links.emplace_back(n, n->next.load());
    }
  }
  return links;
}

TEST(LockFreeHashMapTest, AllocateArrayGivesNullSlots) {
  for (uint32_t n : {1u, 2u, 4u, 8u, 1024u}) {
    Map map(Map::AllocateArray(n));
    const Map::SlotArray* array = map.GetArray();
    EXPECT_EQ(array->size, n);
    EXPECT_EQ(array->mask, n - 1);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(array->slot(i).load(), nullptr);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.Find("anything"), map.end());
  }
}

TEST(LockFreeHashMapDeathTest, AllocateArrayRefusesBadSizes) {
  // Zero needs its own check: x & 0 is 0 for any x, so it would pass the power-of-two test that
  // stops 6 (5 & 6 is 4).
  EXPECT_DEATH(Map::AllocateArray(0), "Check failed: max_size >= 1 ");
  EXPECT_DEATH(Map::AllocateArray(6), "Check failed: \\(max_size - 1\\) & max_size == 0 ");
  EXPECT_DEATH(Map::AllocateArray(0x80000001u),
               "Check failed: \\(max_size - 1\\) & max_size == 0 ");
}

// A new key makes the map double when the count before it has reached 0.7 of the slots. For 4
// slots that is 2.8, so three keys fit and the fourth brings 8; for 128 it is 89.6, so 90 fit and
// the 91st brings 256.
TEST(LockFreeHashMapTest, GrowsAtSevenTenthsOfItsSize) {
  // (first key count with this size, size)
  const std::pair<int, uint32_t> steps[] = {{1, 4},   {4, 8},    {7, 16},   {13, 32},
                                            {24, 64}, {46, 128}, {91, 256}, {181, 512}};
  Map map(Map::AllocateArray(4));
  for (int n = 1; n <= 200; ++n) {
    ASSERT_TRUE(map.Insert(Key(n), n).second);
    uint32_t expected = 0;
    // The steps ascend, so the last one that n has reached wins: 12 keys give 16, 13 give 32.
    for (const auto& step : steps) {
      if (n >= step.first) expected = step.second;
    }
    ASSERT_EQ(map.GetArray()->size, expected) << n << " keys";
    ASSERT_EQ(map.size(), static_cast<uint32_t>(n));
    // Every earlier key is looked up again after each insertion, so a key lost in a growth is
    // reported at the count where it vanished.
    for (int k = 1; k <= n; ++k) {
      Map::iterator it = map.Find(Key(k));
      ASSERT_NE(it, map.end()) << Key(k) << " after " << n;
      ASSERT_EQ(it->first, Key(k));
      ASSERT_EQ(it->second, k);
    }
  }
}

TEST(LockFreeHashMapTest, InsertingAPresentKeyChangesNothing) {
  Map map(Map::AllocateArray(4));
  for (int i = 0; i < 3; ++i) map.Insert(Key(i), i);  // at the growth threshold of 4 slots
  const Map::SlotArray* array = map.GetArray();
  std::pair<Map::iterator, bool> p = map.Insert(Key(1), 99);
  EXPECT_FALSE(p.second);
  EXPECT_EQ(p.first->first, Key(1));
  EXPECT_EQ(p.first->second, 1);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.GetArray(), array);
  EXPECT_EQ(map.Find(Key(1))->second, 1);
}

TEST(LockFreeHashMapTest, KeysAreBytesNotCStrings) {
  Map map(Map::AllocateArray(4));
  // The explicit length keeps the bytes after the NUL; without it the string would be just "a".
  const std::string with_nul("a\0b", 3);
  map.Insert(with_nul, 1);
  map.Insert("a", 2);
  map.Insert("A", 3);
  map.Insert("", 4);
  EXPECT_EQ(map.Find(with_nul)->second, 1);
  EXPECT_EQ(map.Find("a")->second, 2);
  EXPECT_EQ(map.Find("A")->second, 3);
  EXPECT_EQ(map.Find("")->second, 4);
  // These two bytes extend "a" and are a prefix of with_nul, so a comparison that stopped at the
  // NUL or at the shorter length would wrongly match.
  EXPECT_EQ(map.Find(std::string("a\0", 2)), map.end());
}

// A reader that read an array before growths keeps finding, in it, what it held then; growth
// and erasure never touch a replaced array's chains.
template <typename Hash>
void CheckReplacedArraysStayIntact() {
  typedef LockFreeHashMap<int, Hash> M;
  M map(M::AllocateArray(4));
  struct Snapshot {
    const typename M::SlotArray* array;
    std::vector<std::pair<const void*, const void*>> chains;
    int keys;
  };
  std::vector<Snapshot> snapshots;
  for (int n = 0; n < 100; ++n) {
    const typename M::SlotArray* before = map.GetArray();
    map.Insert(Key(n), n);
    // A changed array pointer is the sign of a growth. The array was replaced while inserting key
    // n, so it is expected to hold only keys below n.
    if (map.GetArray() != before) snapshots.push_back({before, Chains<M>(before), n});
    if (n % 5 == 4) map.Erase(Key(n - 2));  // erasures in the current array only
  }
  ASSERT_EQ(snapshots.size(), 5u);  // 4 -> 8 -> 16 -> 32 -> 64 -> 128
  for (const Snapshot& s : snapshots) {
    EXPECT_EQ(Chains<M>(s.array), s.chains);
    for (int k = 0; k < s.keys; ++k) {
      // Key k goes away at the end of round k + 2, so it is missing only from arrays replaced in a
      // later round. The 4-slot array is replaced in round 3 and must still give key2, erased in
      // round 4; the 8-slot one is replaced in round 7, after that erasure.
      const bool erased_before = k % 5 == 2 && k + 2 < s.keys;
      typename M::iterator it = map.FindInArray(s.array, Key(k));
      if (erased_before) continue;
      ASSERT_NE(it, map.end()) << Key(k) << " in array of " << s.array->size;
      EXPECT_EQ(it->second, k);
    }
  }
}

TEST(LockFreeHashMapTest, ReplacedArraysStayIntact) {
  CheckReplacedArraysStayIntact<FarmHashOfKey>();
  CheckReplacedArraysStayIntact<OneBucket>();
  CheckReplacedArraysStayIntact<FirstByte>();
}

TEST(LockFreeHashMapTest, EraseUnlinksButKeepsTheNodesNext) {
  typedef LockFreeHashMap<int, OneBucket> M;
  M map(M::AllocateArray(4));
  for (int i = 0; i < 6; ++i) map.Insert(Key(i), i);  // grown once: link nodes in the chain
  // Growth re-linked key2, key1, key0 in that order, each in front of the last, and key3 to key5
  // went in front of them: key5 key4 key3 key0 key1 key2. Stand on key3.
  M::iterator standing = map.Find(Key(3));
  ASSERT_NE(standing, map.end());
  // Saved before the erasure, to compare with what the erased node holds afterwards.
  auto* next = standing.node->next.load();
  ASSERT_NE(next, nullptr);
  map.Erase(Key(3));
  EXPECT_EQ(map.Find(Key(3)), map.end());
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(standing.node->next.load(), next);
  EXPECT_EQ(standing->second, 3);  // the node itself is still readable
  // Walking on from the erased node still reaches every older key.
  std::vector<std::string> rest;
  for (auto* n = next; n != nullptr; n = n->next.load()) {
    // A chain mixes two node types: a value node holds its entry, a link node points to the value
    // node that does. The kind has to be tested before either cast.
    rest.push_back(n->kind == M::kValueNode ? static_cast<M::ValueNode*>(n)->entry.first
                                            : static_cast<M::LinkNode*>(n)->target->entry.first);
  }
  EXPECT_EQ(rest, (std::vector<std::string>{Key(0), Key(1), Key(2)}));
  // Head and tail of the chain.
  map.Erase(Key(5));
  // key0 was inserted before the growth, so the chain reaches it through a link node. What remains
  // is key4, key1, key2.
  map.Erase(Key(0));
  for (int i : {1, 2, 4}) EXPECT_EQ(map.Find(Key(i))->second, i);
  for (int i : {0, 3, 5}) EXPECT_EQ(map.Find(Key(i)), map.end());
  EXPECT_EQ(map.size(), 3u);
  // An erased key can come back.
  EXPECT_TRUE(map.Insert(Key(3), 33).second);
  EXPECT_EQ(map.Find(Key(3))->second, 33);
}

TEST(LockFreeHashMapTest, ErasingAnAbsentKeyChangesNothing) {
  Map map(Map::AllocateArray(4));
  map.Insert("a", 1);
  const Map::SlotArray* array = map.GetArray();
  map.Erase("b");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.GetArray(), array);
  EXPECT_EQ(map.Find("a")->second, 1);
}

TEST(LockFreeHashMapDeathTest, EraseByAnIteratorOfAReplacedArray) {
  Map map(Map::AllocateArray(4));
  map.Insert("a", 1);
  Map::iterator stale = map.Find("a");
  // Eleven keys cannot stay in 4 slots, so the iterator's array is no longer the current one.
  for (int i = 0; i < 10; ++i) map.Insert(Key(i), i);
  EXPECT_DEATH(map.Erase(stale), "Check failed: iter->array == GetArray\\(\\) Invalid iterator");
}

template <typename Hash>
void CheckAgainstUnorderedMap(uint32_t seed) {
  typedef LockFreeHashMap<int, Hash> M;
  M map(M::AllocateArray(4));
  std::unordered_map<std::string, int> model;
  // The fixed seed makes a failing operation number reproducible.
  std::mt19937 rng(seed);
  for (int op = 0; op < 20000; ++op) {
    // With 20000 operations over 300 names, each key is inserted and erased many times over.
    const std::string key = Key(rng() % 300);
    const int choice = rng() % 10;
    if (choice < 5) {
      const int value = static_cast<int>(rng());
      const bool inserted = map.Insert(key, value).second;
      // emplace also leaves a present key's value alone, so both the result and the stored value
      // must agree.
      ASSERT_EQ(inserted, model.emplace(key, value).second) << op;
    } else if (choice < 8) {
      map.Erase(key);
      model.erase(key);
    } else {
      typename M::iterator it = map.Find(key);
      // The iterator comes from a Find with no insertion in between, so it still belongs to the
      // current array, as Erase demands.
      if (it != map.end()) map.Erase(it);
      model.erase(key);
    }
    ASSERT_EQ(map.size(), model.size()) << op;
    typename M::iterator it = map.Find(key);
    auto m = model.find(key);
    ASSERT_EQ(it != map.end(), m != model.end()) << op << " " << key;
    if (m != model.end()) {
      ASSERT_EQ(it->second, m->second) << op;
    }
  }
  // The checks above look only at the key just used; this sweep catches damage done to other keys.
  for (int k = 0; k < 300; ++k) {
    auto m = model.find(Key(k));
    typename M::iterator it = map.Find(Key(k));
    ASSERT_EQ(it != map.end(), m != model.end()) << Key(k);
    if (m != model.end()) {
      EXPECT_EQ(it->second, m->second);
    }
  }
}

TEST(LockFreeHashMapTest, BehavesLikeUnorderedMap) {
  CheckAgainstUnorderedMap<FarmHashOfKey>(1);
  CheckAgainstUnorderedMap<SeededHashOfKey>(2);
  // Every key here starts with 'k', so FirstByte hashes them all to 107.
  CheckAgainstUnorderedMap<FirstByte>(3);
  CheckAgainstUnorderedMap<OneBucket>(4);
}

// Readers look up keys while one writer inserts (growing the map many times) and erases others;
// every key whose insertion had returned is found with its value.
template <typename Hash>
void CheckReadersDuringWrites() {
  typedef LockFreeHashMap<int, Hash> M;
  M map(M::AllocateArray(4));
  // Enough keys to take the map from 4 slots to 8192, eleven growths, while the readers run.
  const int kKeys = 3000;
  std::atomic<int> published{0};
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  readers.reserve(4);
  for (int r = 0; r < 4; ++r) {
    // r is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    readers.emplace_back([&, r] {
      std::mt19937 rng(r);
      while (!done.load(std::memory_order_acquire)) {
        const int n = published.load(std::memory_order_acquire);
        // Nothing may be demanded yet, and rng() % 0 would be undefined.
        if (n == 0) continue;
        const int k = static_cast<int>(rng() % n);
        typename M::iterator it = map.Find(Key(k));
        if (it == map.end() || it->second != k || it->first != Key(k)) failures.fetch_add(1);
        map.Find("tmp" + std::to_string(rng() % 50));  // may or may not be there
      }
    });
  }
  for (int k = 0; k < kKeys; ++k) {
    map.Insert(Key(k), k);
    // Stored only after Insert has returned. The release pairs with the readers' acquire load, so
    // a reader that sees k + 1 must find keys 0 to k.
    published.store(k + 1, std::memory_order_release);
    const std::string tmp = "tmp" + std::to_string(k % 50);
    if (k % 2) {
      map.Insert(tmp, -1);
    } else {
      map.Erase(tmp);
    }
  }
  done.store(true, std::memory_order_release);
  // All readers must have ended before the failure count is final and before the map they use is
  // destroyed.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int k = 0; k < kKeys; ++k) ASSERT_EQ(map.Find(Key(k))->second, k);
}

TEST(LockFreeHashMapTest, ReadersDuringWritesSeeAConsistentMap) {
  CheckReadersDuringWrites<FarmHashOfKey>();
  CheckReadersDuringWrites<FirstByte>();
}

}  // namespace
