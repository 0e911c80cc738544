#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_builder.h"

#include <marisa.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_testing.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Entries over `keys` (kept alive by the caller), each with the given values.
std::vector<TrieBuilderInterface::Entry> Entries(const std::vector<std::string>& keys,
                                                 const std::vector<std::string>& values,
                                                 const std::vector<float>& weights = {}) {
  std::vector<TrieBuilderInterface::Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    entries[i].key = keys[i].data();
    entries[i].key_length = static_cast<int>(keys[i].size());
    entries[i].values.push_back(ChunkFromString(values[i]));
    entries[i].weight = weights.empty() ? 1.0f : weights[i];
  }
  return entries;
}

using storage_testing::ExpectSaved;

uint64_t U64At(const std::string& bytes, size_t offset) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return v;
}

TEST(MarisaTrieBuilderTest, NoEntriesBuildNothingSilently) {
  MarisaTrieBuilder builder;
  std::vector<TrieBuilderInterface::Entry> entries;
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(builder.Build(TrieBuilderInterface::Options(), &entries), nullptr);
  EXPECT_EQ(builder.Build(TrieBuilderInterface::Options(), nullptr), nullptr);
  EXPECT_TRUE(log.entries().empty());
}

TEST(MarisaTrieBuilderTest, RefusesEntriesWithoutExactlyOneValueOfOneLength) {
  const std::vector<std::string> keys = {"a", "b", "c"};
  struct Case {
    const char* name;
    std::vector<size_t> value_counts;
    std::vector<std::string> values;
    const char* message;
  };
  const Case kCases[] = {
      {"first without value", {0, 1, 1}, {"x", "y", "z"}, "Each key should contains only 1 value."},
      {"later with two", {1, 2, 1}, {"x", "y", "z"}, "Each key should contains only 1 value."},
      {"length differs", {1, 1, 1}, {"x", "yy", "z"}, "Length of each value should be same."},
  };
  MarisaTrieBuilder builder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto entries = Entries(keys, c.values);
    for (size_t i = 0; i < keys.size(); ++i)
      entries[i].values.resize(c.value_counts[i], ChunkFromString("x"));
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(builder.Build(TrieBuilderInterface::Options(), &entries), nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].priority, 6);
    EXPECT_TRUE(log.Contains(c.message));
  }
}

// An entry with a negative length, or with a length but no bytes, is refused with an error
// instead of aborting the process.
TEST(MarisaTrieBuilderTest, RefusesEntriesWithoutKeyBytes) {
  const std::vector<std::string> keys = {"a", "b", "c"};
  struct Case {
    const char* name;
    bool null_key;
    int length;
  };
  const Case kCases[] = {{"negative length", false, -1}, {"no bytes", true, 2}};
  MarisaTrieBuilder builder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto entries = Entries(keys, {"x", "y", "z"});
    if (c.null_key) entries[1].key = nullptr;
    entries[1].key_length = c.length;
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(builder.Build(TrieBuilderInterface::Options(), &entries), nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].priority, 6);
  }
  // A null key of length 0 is the empty key.
  auto entries = Entries(keys, {"x", "y", "z"});
  entries[1].key = nullptr;
  entries[1].key_length = 0;
  std::unique_ptr<TrieInterface> trie(builder.Build(TrieBuilderInterface::Options(), &entries));
  ASSERT_NE(trie, nullptr);
  uint32_t key_id = 0;
  EXPECT_TRUE(trie->Find("", 0, &key_id));
  EXPECT_EQ(key_id, entries[1].key_id);
}

// The built image is byte for byte the one the marisa-build tool (Debian's 64-bit build) writes
// for the same keys, weights and order, on every ABI: the 32-bit libmarisa leaves unused extras
// bits uninitialised, which the builder zeroes. The trie answers with the key ids it wrote into
// the entries.
TEST(MarisaTrieBuilderTest, BuildsTheImageOfMarisaBuild) {
  storage_testing::ScopedTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Keys one to a line, as the tool reads them: long shared bodies (tails, nested tries whose
  // extras are all 0 or end inside a unit word) and the words fixture (three levels).
  std::vector<std::string> shared_suffix;
  for (const std::string& key : marisa_testing::SharedSuffixKeys(7, 300)) {
    if (key.find_first_of("\n\t") == std::string::npos) shared_suffix.push_back(key);
  }
  const std::vector<std::vector<std::string>> key_sets = {
      shared_suffix, marisa_testing::ReadLines(marisa_testing::FixturePath("words.txt"))};
  const struct {
    int node_order;
    const char* tool_options;
  } kOrders[] = {{0, "-l"}, {1, "-w"}, {7, ""}};
  MarisaTrieBuilder builder;
  for (size_t set = 0; set < key_sets.size(); ++set) {
    const std::vector<std::string>& keys = key_sets[set];
    std::vector<std::string> values;
    std::vector<float> weights;
    for (size_t i = 0; i < keys.size(); ++i) {
      values.push_back(std::string(1, static_cast<char>(i)) + "v");
      weights.push_back(static_cast<float>(i % 5));
    }
    for (const auto& order : kOrders) {
      SCOPED_TRACE(testing::Message() << "key set " << set << ", order " << order.node_order);
      std::string lines;
      for (size_t i = 0; i < keys.size(); ++i) {
        lines += keys[i];
        if (order.node_order == 1) lines += "\t" + std::to_string(i % 5);
        lines += "\n";
      }
      storage_testing::WriteFile(dir.File("keys.txt"), lines);
      marisa_testing::RunCommand(std::string("marisa-build ") + order.tool_options + " -o " +
                                 dir.File("trie.marisa") + " " + dir.File("keys.txt") +
                                 " 2>/dev/null");
      const std::string expected_image = marisa_testing::ReadFile(dir.File("trie.marisa"));
      ASSERT_FALSE(expected_image.empty());

      TrieBuilderInterface::Options options;
      options.node_order = order.node_order;
      auto entries = Entries(keys, values, weights);
      hmm_testing::ScopedLogCapture log;
      std::unique_ptr<TrieInterface> trie(builder.Build(options, &entries));
      ASSERT_NE(trie, nullptr);
      EXPECT_EQ(trie->GetTypeName(), "MarisaTrie");
      const std::string saved = ExpectSaved(*trie);
      ASSERT_EQ(U64At(saved, 0), expected_image.size());
      EXPECT_EQ(U64At(saved, 8), 2u);
      EXPECT_TRUE(saved.substr(16, expected_image.size()) == expected_image);
      EXPECT_EQ(saved.size(), trie->GetSerializedSize());
      if (set == 1 && order.node_order == 7) {
        EXPECT_TRUE(expected_image ==
                    marisa_testing::ReadFile(marisa_testing::FixturePath("words.marisa")));
      }

      for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t id = 0;
        ASSERT_TRUE(trie->Find(keys[i].data(), static_cast<int>(keys[i].size()), &id));
        ASSERT_EQ(id, entries[i].key_id);
        MemoryChunk value;
        ASSERT_TRUE(trie->GetValue(id, 0, &value));
        // A repeated key keeps the value of its last entry.
        size_t last = i;
        for (size_t j = i + 1; j < keys.size(); ++j) {
          if (keys[j] == keys[i]) last = j;
        }
        ASSERT_EQ(ChunkToString(value), values[last]);
      }

      // Saved and loaded again, it is the same trie.
      MarisaTrie loaded;
      ASSERT_EQ(loaded.Load(ChunkFromString(saved)), saved.size());
      EXPECT_TRUE(ExpectSaved(loaded) == saved);
    }
  }
}

// Only bits that hold no extras value are cleared: with any one bit of a clean image flipped,
// the image maps no more and is left as it is, or it comes back either clean or unchanged.
TEST(MarisaTrieBuilderTest, ZeroingTheUnusedExtrasBitsChangesNothingElse) {
  const std::string clean = marisa_testing::ReadFile(marisa_testing::FixturePath("small.marisa"));
  std::string image = clean;
  ASSERT_TRUE(MarisaTrieImage::ZeroUnusedExtrasBits(&image[0], image.size()));
  EXPECT_TRUE(image == clean);

  hmm_testing::ScopedLogCapture log;  // the images that do not map log their fault
  size_t cleared = 0;
  for (size_t bit = 0; bit < 8 * clean.size(); ++bit) {
    std::string flipped = clean;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    image = flipped;
    const bool mapped = MarisaTrieImage::ZeroUnusedExtrasBits(&image[0], image.size());
    if (mapped && image == clean) {
      ++cleared;
    } else {
      ASSERT_TRUE(image == flipped) << "bit " << bit;
    }
  }
  // The level-1 extras of this image end inside a unit word.
  EXPECT_GT(cleared, 0u);
}

TEST(MarisaTrieBuilderTest, DuplicatesShareOneKeyIdAndTheLastValue) {
  const std::vector<std::string> keys = {"same", "other", "same"};
  auto entries = Entries(keys, {"1", "2", "3"});
  hmm_testing::ScopedLogCapture log;
  std::unique_ptr<TrieInterface> trie(
      MarisaTrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->GetKeyCount(), 2u);
  EXPECT_EQ(entries[0].key_id, entries[2].key_id);
  EXPECT_NE(entries[0].key_id, entries[1].key_id);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(entries[0].key_id, 0, &value));
  EXPECT_EQ(ChunkToString(value), "3");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].priority, 5);
  EXPECT_TRUE(log.Contains("The key set may contain duplicated entries: input 3 vs. output 2"));
}

TEST(MarisaTrieBuilderTest, ZeroLengthValuesMakeNoTable) {
  const std::vector<std::string> keys = {"", "x", "xy"};
  auto entries = Entries(keys, {"", "", ""});
  std::unique_ptr<TrieInterface> trie(
      MarisaTrieBuilder().Build(TrieBuilderInterface::Options(), &entries));
  ASSERT_NE(trie, nullptr);
  const std::string saved = ExpectSaved(*trie);
  const uint64_t image_size = U64At(saved, 0);
  EXPECT_EQ(U64At(saved, 8), 0u);
  EXPECT_EQ(trie->GetSerializedSize(), 16 + (image_size + 7) / 8 * 8);
  EXPECT_EQ(saved.size(), trie->GetSerializedSize());
  EXPECT_FALSE(trie->GetValue(0, 0, nullptr));
  uint32_t id = 99;
  EXPECT_TRUE(trie->Find("", 0, &id));
  EXPECT_EQ(id, entries[0].key_id);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
