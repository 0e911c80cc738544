/*
 * Exercises loading and lookup on table images put together in memory. The helpers write seed, n,
 * padding and the two bit vectors in stored order, so a test can choose each bit, or make n
 * disagree with the vectors' length. The hand-made images pin down vertex choice, refusal of bad
 * input and positions past the vectors; the last test loads images from a builder and compares
 * every id with the one the builder reports.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/perfect_hash_table.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "util/hash/murmur.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;

// Copies the value in the host's byte order, which matches the little-endian stored form only on a
// little-endian host.
std::string U64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A bit vector in its stored form, with or without its rank index.
std::string StoredBits(const std::vector<bool>& bits, bool indexed = true) {
  MarisaBitVector v;
  for (bool bit : bits) v.PushBack(bit);
  v.Build(indexed, indexed);
  std::string image(reinterpret_cast<const char*>(v.image_data()), v.image_size());
  // Keeps the first 8 bytes, the bit words and 8 bytes more, then writes three zero u64 values.
  // For 6 bits there is (6 + 63) / 64 = 1 word, so 24 bytes are kept and 24 zero bytes follow.
  if (!indexed) {
    // marisa's never-indexed form: the three index arrays empty.
    image = image.substr(0, 8 + 8 * ((bits.size() + 63) / 64) + 8) + U64(0) + U64(0) + U64(0);
  }
  return U64(image.size()) + image;
}

std::string TableImage(uint64_t seed, uint32_t n, const std::vector<bool>& selector,
                       const std::vector<bool>& used, bool used_indexed = true) {
  // The zero u32 after n fills bytes 12 to 15, so the selector bits begin at offset 16.
  return U64(seed) + U32(n) + U32(0) + StoredBits(selector) + StoredBits(used, used_indexed);
}

// A key and seed whose hash gives i0 = 1 and i1 = 5 for n = 3.
std::string KeyWithVertices1And5(uint64_t seed) {
  // The loop has no upper bound. Each of the two conditions holds for about one hash in three, so
  // roughly one key in nine matches and the search ends quickly.
  for (int i = 0;; ++i) {
    std::string key = "key" + std::to_string(i);
    const uint64_t h = MurmurHash64A(key.data(), key.size(), seed);
    if (static_cast<uint32_t>(h) % 3 == 1 && 3 + static_cast<uint32_t>(h >> 32) % 3 == 5) {
      return key;
    }
  }
}

TEST(PerfectHashTableTest, TakesTheFirstVertexWhenTheSelectorBitsAgree) {
  const uint64_t seed = 0x1234567890ABCDEFULL;
  const std::string key = KeyWithVertices1And5(seed);
  // Used vertices 0, 1 and 4.
  const std::vector<bool> used = {true, true, false, false, true, false};
  struct Case {
    std::vector<bool> selector;
    uint32_t expected_id;
  };
  // The rank counts set bits strictly below the vertex: vertex 1 gives 1 although its own bit is
  // set too, and vertex 5 gives 3 from bits 0, 1 and 4.
  const Case cases[] = {
      {{false, true, false, false, false, true}, 1},  // bits 1 and 5 equal: vertex 1
      {{false, false, false, false, false, false}, 1},
      {{false, true, false, false, false, false}, 3},  // they differ: vertex 5, 3 used below it
      {{false, false, true, true, true, true}, 3},
  };
  for (const Case& c : cases) {
    const std::string image = TableImage(seed, 3, c.selector, used);
    PerfectHashTable table;
    ASSERT_EQ(table.Load(ChunkFromString(image)), image.size());
    EXPECT_TRUE(table.loaded());
    EXPECT_EQ(table.Lookup(key.data(), static_cast<uint32_t>(key.size())), c.expected_id);
  }
}

TEST(PerfectHashTableTest, RefusesShortAndMalformedTables) {
  const std::vector<bool> bits = {true, false, true, false, false, true};
  const std::string good = TableImage(9, 3, bits, bits);
  // Tries every proper prefix, so the cut falls once at each byte of the header, of both vectors
  // and of their padding.
  for (size_t n = 0; n < good.size(); ++n) {
    PerfectHashTable table;
    ASSERT_EQ(table.Load(ChunkFromString(good.substr(0, n))), 0u) << n;
    EXPECT_FALSE(table.loaded());
    EXPECT_EQ(table.Lookup("a", 1), 0u);
  }
  // Used vertices that cannot answer a rank without scanning are refused.
  PerfectHashTable table;
  EXPECT_EQ(table.Load(ChunkFromString(TableImage(9, 3, bits, bits, false))), 0u);
  // A failed load leaves a loaded table not loaded.
  ASSERT_GT(table.Load(ChunkFromString(good)), 0u);
  // Twenty bytes hold the whole 16-byte header but only 4 bytes of the selector vector, so the
  // load fails after seed and n were read.
  EXPECT_EQ(table.Load(ChunkFromString(good.substr(0, 20))), 0u);
  EXPECT_FALSE(table.loaded());
}

TEST(PerfectHashTableTest, AnswersZeroWhenNotLoadedOrEmpty) {
  PerfectHashTable table;
  EXPECT_EQ(table.Lookup("abc", 3), 0u);
  // An empty table loads successfully, so here it is the check for n = 0 that returns 0, ahead of
  // the modulo by n.
  const std::string empty = TableImage(1, 0, {}, {});
  ASSERT_EQ(table.Load(ChunkFromString(empty)), empty.size());
  EXPECT_EQ(table.Lookup("abc", 3), 0u);
}

TEST(PerfectHashTableTest, VectorsShorterThanNStayInBounds) {
  // n = 1000 over 3-bit vectors: positions past the vectors read as 0 and rank as the whole.
  const std::vector<bool> bits = {true, true, true};
  const std::string image = TableImage(5, 1000, bits, bits);
  PerfectHashTable table;
  ASSERT_GT(table.Load(ChunkFromString(image)), 0u);
  for (int i = 0; i < 200; ++i) {
    const std::string key = std::to_string(i);
    // The second position is at least 1000, so its selector bit reads 0. A first position of 0 to
    // 2 reads 1, which selects the second; a larger one reads 0 and is kept. Either way the vertex
    // lies past the 3 bits.
    EXPECT_LE(table.Lookup(key.data(), static_cast<uint32_t>(key.size())), 3u);
  }
}

TEST(PerfectHashTableTest, BuiltTablesMapTheirKeysOntoDistinctIds) {
  for (int num_keys : {1, 2, 10, 3000}) {
    SCOPED_TRACE(num_keys);
    std::vector<std::string> keys;
    keys.reserve(num_keys);
    for (int i = 0; i < num_keys; ++i) keys.push_back("w" + std::to_string(i * 7919));
    const darts_clone_testing::PerfectHash hash = darts_clone_testing::BuildPerfectHash(keys);
    PerfectHashTable table;
    ASSERT_EQ(table.Load(ChunkFromString(hash.image)), hash.image.size());
    std::set<uint32_t> ids;
    for (int i = 0; i < num_keys; ++i) {
      const uint32_t id = table.Lookup(keys[i].data(), static_cast<uint32_t>(keys[i].size()));
      EXPECT_EQ(id, hash.ids[i]);
      ids.insert(id);
    }
    EXPECT_EQ(ids.size(), keys.size());
    // The set is ordered, so rbegin is the largest id. As many distinct ids as keys, with num_keys
    // - 1 the largest, means that each id from 0 up is used exactly once.
    EXPECT_EQ(*ids.rbegin(), static_cast<uint32_t>(num_keys - 1));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
