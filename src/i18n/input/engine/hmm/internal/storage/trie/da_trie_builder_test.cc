/*
 * Builds small tries and checks the key ids, values, saved size and log lines that result. Build
 * turns pairs of key and value into entries and runs the builder, and Built keeps key bytes,
 * entries and trie together so that each id can be compared with a lookup. The error cases read a
 * log capture created before the build and cleared between cases. A bad key is expected to log two
 * lines, one when insertion fails and one when the later lookup does, which explains the exact
 * line counts.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_builder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using da_trie_testing::ChunkOf;
using da_trie_testing::Serialize;
using da_trie_testing::ValueChunk;

// The entries point into keys, so keys must live as long as they do; trie is null when the build
// was refused.
struct Built {
  std::vector<std::string> keys;  // Owns the key bytes of the entries.
  std::vector<TrieBuilderInterface::Entry> entries;
  std::unique_ptr<TrieInterface> trie;
};

std::unique_ptr<Built> Build(const TrieBuilderInterface::Options& options,
                             const std::vector<std::pair<std::string, int32_t>>& input) {
  std::unique_ptr<Built> built(new Built);
  // Without room reserved up front, a later push_back could move the strings, and a short string's
  // bytes may lie inside the string object, so earlier entries would hold dangling key pointers.
  built->keys.reserve(input.size());
  for (const auto& [key, value] : input) {
    built->keys.push_back(key);
    TrieBuilderInterface::Entry entry;
    entry.key = built->keys.back().data();
    entry.key_length = static_cast<int>(key.size());
    entry.values.push_back(ValueChunk(value));
    built->entries.push_back(entry);
  }
  built->trie.reset(DATrieBuilder().Build(options, &built->entries));
  return built;
}

// Two letters make c a byte outside the alphabet, which the bad-key test uses.
TrieBuilderInterface::Options AbOptions() {
  TrieBuilderInterface::Options options;
  options.alphabet = {'a', 'b'};
  return options;
}

// A failed read is reported but does not stop the test; a value that is not 4 bytes long reads as
// 0.
int32_t ValueOf(const TrieInterface& trie, uint32_t id) {
  MemoryChunk value;
  EXPECT_TRUE(trie.GetValue(id, 0, &value));
  int32_t word = 0;
  if (value.size() == 4) std::memcpy(&word, value.data(), 4);
  return word;
}

// A leaf sits at its node's base, and a node followed by the closing 0 byte takes the first free
// unit as base. The three leaves therefore fill units 2, 3 and 4 in insertion order.
TEST(DATrieBuilderTest, WorkedExampleKeyIdsAndSize) {
  auto built = Build(AbOptions(), {{"a", 7}, {"ab", 9}, {"b", 5}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_EQ(2u, built->entries[0].key_id);
  EXPECT_EQ(3u, built->entries[1].key_id);
  EXPECT_EQ(4u, built->entries[2].key_id);
  const std::string image = Serialize(*built->trie);
  EXPECT_EQ(4648u, image.size());
  // The saved form loads back with the same key ids.
  DATrie loaded;
  ASSERT_EQ(4648u, loaded.Load(ChunkOf(image)));
  for (const auto& entry : built->entries) {
    uint32_t id = 0;
    EXPECT_TRUE(loaded.Find(entry.key, entry.key_length, &id));
    EXPECT_EQ(entry.key_id, id);
  }
}

// The keys arrive unsorted, with ba after bab, so a leaf is added below a node that already has a
// child. An id recorded too early would point at a unit its key may have left.
TEST(DATrieBuilderTest, KeyIdsAreTheFinalLeaves) {
  auto built = Build(AbOptions(), {{"b", 2}, {"a", 1}, {"ab", 3}, {"bab", 4}, {"ba", 6}});
  ASSERT_NE(nullptr, built->trie);
  for (size_t i = 0; i < built->entries.size(); ++i) {
    const auto& entry = built->entries[i];
    uint32_t id = 0;
    ASSERT_TRUE(built->trie->Find(entry.key, entry.key_length, &id)) << built->keys[i];
    EXPECT_EQ(entry.key_id, id);
    std::string key;
    ASSERT_TRUE(built->trie->GetKey(id, &key));
    EXPECT_EQ(built->keys[i], key);
  }
  EXPECT_EQ(2, ValueOf(*built->trie, built->entries[0].key_id));
  EXPECT_EQ(3, ValueOf(*built->trie, built->entries[2].key_id));
  EXPECT_EQ(5u, built->trie->GetKeyCount());
}

// The last value, 2, wins. Entry 0 asked for 1 and is logged; entry 1 asked for 2, the stored
// value, and is not.
TEST(DATrieBuilderTest, DuplicatesAndBadKeys) {
  hmm_testing::ScopedLogCapture log;
  auto built = Build(AbOptions(), {{"a", 1}, {"a", 2}, {"a", 2}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_EQ(built->entries[0].key_id, built->entries[1].key_id);
  EXPECT_EQ(built->entries[0].key_id, built->entries[2].key_id);
  EXPECT_EQ(2, ValueOf(*built->trie, built->entries[0].key_id));
  ASSERT_EQ(1u, log.entries().size());  // Equal duplicates log nothing.
  EXPECT_TRUE(log.Contains("Duplicated entry: entry 0, 1 key bytes, value 1\n")) << log.text();

  log.Clear();
  // c is outside the alphabet, the second bad key holds byte 0 and the third is empty. The
  // explicit length 2 is needed because a plain literal would end at the zero byte. b comes last
  // to show that inserting goes on after failures.
  built = Build(AbOptions(), {{"a", 1}, {"ac", 5}, {std::string("b\0", 2), 6}, {"", 7}, {"b", 3}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_EQ(0u, built->entries[1].key_id);
  EXPECT_EQ(0u, built->entries[2].key_id);
  EXPECT_EQ(0u, built->entries[3].key_id);
  EXPECT_NE(0u, built->entries[4].key_id);
  EXPECT_TRUE(log.Contains("Failed to insert key: entry 1, 2 key bytes\n")) << log.text();
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 1, 2 key bytes, value 5\n"));
  EXPECT_TRUE(log.Contains("Failed to insert key: entry 2, 2 key bytes\n"));
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 2, 2 key bytes, value 6\n"));
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 3, 0 key bytes, value 7\n"));
  // Three bad keys with two lines each; a and b log nothing.
  EXPECT_EQ(6u, log.entries().size());
  EXPECT_FALSE(log.Contains("ac")) << log.text();  // no key bytes in the log
}

// Entries whose key bytes are missing or whose length is negative are bad keys like any other:
// logged and left out, and the build goes on.
TEST(DATrieBuilderTest, EntriesWithoutKeyBytesAreBadKeys) {
  hmm_testing::ScopedLogCapture log;
  const char kA[] = "a";
  const struct {
    const char* key;
    int length;
  } keys[] = {{nullptr, 2}, {kA, -1}, {kA, 1}};
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& k : keys) {
    TrieBuilderInterface::Entry entry;
    entry.key = k.key;
    entry.key_length = k.length;
    entry.values.push_back(ValueChunk(4));
    entries.push_back(entry);
  }
  std::unique_ptr<TrieInterface> trie(DATrieBuilder().Build(AbOptions(), &entries));
  ASSERT_NE(nullptr, trie);
  EXPECT_EQ(0u, entries[0].key_id);
  EXPECT_EQ(0u, entries[1].key_id);
  EXPECT_NE(0u, entries[2].key_id);
  EXPECT_TRUE(log.Contains("Failed to insert key: entry 0, 2 key bytes\n")) << log.text();
  EXPECT_TRUE(log.Contains("Failed to insert key: entry 1, -1 key bytes\n"));
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 0, 2 key bytes, value 4\n"));
  EXPECT_EQ(4u, log.entries().size());
}

// An entry holding byte 0 never gets the key id of the key it would lead to ("f" here).
TEST(DATrieBuilderTest, KeysHoldingByteZeroGetKeyIdZero) {
  hmm_testing::ScopedLogCapture log;
  // All three values differ, so a walk that wrongly reached f would show as a Duplicated entry
  // line and a nonzero id.
  auto built = Build(TrieBuilderInterface::Options(),
                     {{"f", 1}, {std::string("\0f", 2), 2}, {std::string("f\0", 2), 3}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_NE(0u, built->entries[0].key_id);
  EXPECT_EQ(0u, built->entries[1].key_id);
  EXPECT_EQ(0u, built->entries[2].key_id);
  EXPECT_EQ(1, ValueOf(*built->trie, built->entries[0].key_id));
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 1, 2 key bytes, value 2\n"))
      << log.text();
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 2, 2 key bytes, value 3\n"));
  EXPECT_FALSE(log.Contains("Duplicated entry"));
}

TEST(DATrieBuilderTest, RefusedBuilds) {
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(nullptr, DATrieBuilder().Build(AbOptions(), nullptr));
  EXPECT_TRUE(log.entries().empty());

  TrieBuilderInterface::Options by_weight = AbOptions();
  by_weight.node_order = 1;
  EXPECT_EQ(nullptr, Build(by_weight, {{"a", 1}})->trie);
  EXPECT_TRUE(log.Contains("Da trie only supports output keys in alphabet order."));

  log.Clear();
  // The first entry is fine and is inserted before the second, with two values, is met; the whole
  // build is still refused.
  std::vector<TrieBuilderInterface::Entry> entries(2);
  entries[0].key = "a";
  entries[0].key_length = 1;
  entries[0].values = {ValueChunk(1)};
  entries[1].key = "b";
  entries[1].key_length = 1;
  entries[1].values = {ValueChunk(1), ValueChunk(2)};
  EXPECT_EQ(nullptr, DATrieBuilder().Build(AbOptions(), &entries));
  EXPECT_TRUE(log.Contains("Each key should contains only 1 value."));

  // A value shorter than 4 bytes is refused, not read past its end.
  log.Clear();
  // Unlike a wrong value count, a short value costs just its own entry: the trie is returned and
  // the id is 0.
  entries.resize(1);
  entries[0].values = {ChunkOf("xy")};
  std::unique_ptr<TrieInterface> trie(DATrieBuilder().Build(AbOptions(), &entries));
  ASSERT_NE(nullptr, trie);
  EXPECT_EQ(0u, entries[0].key_id);
  EXPECT_TRUE(log.Contains("needs 4 bytes, got 2"));
}

TEST(DATrieBuilderTest, EmptyAlphabetAndEmptyEntryList) {
  TrieBuilderInterface::Options none;
  // The default alphabet is not empty, so it has to be cleared.
  none.alphabet.clear();
  std::vector<TrieBuilderInterface::Entry> empty;
  std::unique_ptr<TrieInterface> trie(DATrieBuilder().Build(none, &empty));
  ASSERT_NE(nullptr, trie);
  EXPECT_EQ(2600u, trie->GetSerializedSize());

  hmm_testing::ScopedLogCapture log;
  auto built = Build(none, {{"a", 1}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_EQ(0u, built->entries[0].key_id);
  EXPECT_TRUE(log.Contains("Failed to insert key: entry 0, 1 key bytes\n")) << log.text();
  EXPECT_TRUE(log.Contains("Failed to insert entry: entry 0, 1 key bytes, value 1\n"));
  EXPECT_EQ(0u, built->trie->GetKeyCount());
}

TEST(DATrieBuilderTest, DefaultOptionsTakeEveryNonZeroByteAndTheWildcardIsLeftOut) {
  TrieBuilderInterface::Options options;
  options.wildcard = 0x13F;  // Only the low byte counts: '?'.
  // The first key is the three bytes 0xFF, 0x01 and z; z is no hex digit and so ends the escape.
  // a? cannot be stored, since ? is the wildcard, but it is accepted as a pattern.
  auto built = Build(options, {{"\xff\x01z", 1}, {"a?", 2}});
  ASSERT_NE(nullptr, built->trie);
  EXPECT_NE(0u, built->entries[0].key_id);
  EXPECT_EQ(0u, built->entries[1].key_id);
  EXPECT_TRUE(built->trie->IsValidWildcardKey("a?", 2));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
