/*
 * Checks the multi-value trie against a plain map from keys to value lists. EntriesOf turns the
 * map into builder entries, Build or LoadFrom makes a trie, and ExpectMatches compares its lookups
 * and walks with what Expected derives from the map. Other tests assemble or damage file images by
 * hand, so that the layout and the refusals are checked apart from Save. Entries point into the
 * map's keys, so a map has to stay alive and unchanged while its entries are in use.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using da_trie_testing::ChunkOf;
using da_trie_testing::Serialize;

std::string Word(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

// A chunk of the wrong size is recorded as a failure and read as 0 or by its first 4 bytes, so the
// test goes on without reading past the end.
uint32_t WordOf(const MemoryChunk& chunk) {
  uint32_t word = 0;
  EXPECT_EQ(4u, chunk.size());
  if (chunk.size() >= 4) memcpy(&word, chunk.data(), 4);
  return word;
}

// Key -> values, the oracle of every test below.
using ValueMap = std::map<std::string, std::vector<uint32_t>>;

// Builder entries over the map's keys (which must outlive them), in map order.
std::vector<TrieBuilderInterface::Entry> EntriesOf(const ValueMap& map) {
  // Key lengths are passed explicitly and each value gets a 4-byte chunk of its own; a key with no
  // values gives an entry whose value list is empty.
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& item : map) {
    TrieBuilderInterface::Entry entry;
    entry.key = item.first.data();
    entry.key_length = static_cast<int>(item.first.size());
    for (uint32_t value : item.second) entry.values.push_back(ChunkOf(Word(value)));
    entries.push_back(entry);
  }
  return entries;
}

std::unique_ptr<TrieInterface> Build(const std::string& key_trie_type,
                                     std::vector<TrieBuilderInterface::Entry>* entries) {
  // The type names the inner key trie; the outer trie is a MultiValueTrie in each case. Key ids
  // are written back into `entries`.
  TrieBuilderInterface::Options options;
  options.key_trie_type = key_trie_type;
  return std::unique_ptr<TrieInterface>(MultiValueTrieBuilder().Build(options, entries));
}

std::unique_ptr<MultiValueTrie> LoadFrom(const std::string& bytes, uint32_t* consumed) {
  // The trie is returned even if the load was refused, so callers have to look at `consumed`,
  // which is then 0.
  std::unique_ptr<MultiValueTrie> trie(new MultiValueTrie);
  *consumed = trie->Load(ChunkOf(bytes));
  return trie;
}

// (key, value index, value) of every result after pushing `query`.
using Result = std::tuple<std::string, int32_t, uint32_t>;
std::vector<Result> Walk(const TrieInterface& trie, int32_t match_type, const std::string& query) {
  std::vector<Result> results;
  IteratorPtr it(trie.CreateIterator(match_type));
  // An unsupported match type, a refused push and a query without results all give an empty list
  // here; tests that care about the difference create the iterator themselves.
  if (it == nullptr) return results;
  if (it->Push(query.data(), static_cast<int>(query.size()))) {
    for (; !it->IsEnd(); it->Next()) {
      std::string key;
      int32_t index = -1;
      MemoryChunk value;
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetValueIndex(&index));
      EXPECT_TRUE(it->GetValue(&value));
      results.emplace_back(key, index, WordOf(value));
    }
  }
  return results;
}

// What Walk must give for the map, in the order of the map's keys.
std::vector<Result> Expected(const ValueMap& map, int32_t match_type, const std::string& query) {
  // Match type 0 compares whole keys, any other value is taken as a prefix search. A key shorter
  // than the query does not match, because compare then sees strings of different lengths.
  std::vector<Result> results;
  for (const auto& item : map) {
    const bool match =
        match_type == 0 ? item.first == query : item.first.compare(0, query.size(), query) == 0;
    if (!match) continue;
    for (size_t i = 0; i < item.second.size(); ++i) {
      results.emplace_back(item.first, static_cast<int32_t>(i), item.second[i]);
    }
  }
  return results;
}

// Checks every key, key id, value and iteration of the trie against the map. Prefix walks may
// list keys in the key trie's own order, but each key's values come together and in order.
void ExpectMatches(const ValueMap& map, const TrieInterface& trie, bool prefix_walks) {
  // The ASSERT lines leave only this helper, not the calling test, which carries on after a
  // failure recorded here.
  EXPECT_EQ(map.size(), trie.GetKeyCount());
  for (const auto& item : map) {
    const std::string& key = item.first;
    SCOPED_TRACE(key);
    uint32_t key_id = 0;
    ASSERT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &key_id));
    const int32_t n = static_cast<int32_t>(item.second.size());
    for (int32_t i = 0; i < n; ++i) {
      MemoryChunk value;
      ASSERT_TRUE(trie.GetValue(key_id, i, &value));
      EXPECT_EQ(item.second[i], WordOf(value));
    }
    // Indexes out of range are tried on runs only: for a key stored as a single word, GetValue
    // does not look at the index.
    if (n > 1) {
      EXPECT_FALSE(trie.GetValue(key_id, n, nullptr));
      EXPECT_FALSE(trie.GetValue(key_id, -1, nullptr));
    }
    EXPECT_EQ(Expected(map, 0, key), Walk(trie, 0, key));
  }
  // Callers pass false for a key trie that has no iterator for match type 1.
  if (!prefix_walks) return;
  for (const std::string query : {"", "a", "b", "ab", "ba", "abc", "c"}) {
    SCOPED_TRACE("prefix " + query);
    std::vector<Result> got = Walk(trie, 1, query);
    // Grouping is checked before the sort, which would hide values that came out of order or mixed
    // with another key's. A result with index 2 must directly follow index 1 of the same key.
    for (size_t i = 0; i < got.size(); ++i) {
      const int32_t index = std::get<1>(got[i]);
      if (index > 0) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(std::get<0>(got[i - 1]), std::get<0>(got[i]));
        EXPECT_EQ(std::get<1>(got[i - 1]) + 1, index);
      }
    }
    // Sorting by key, then index, gives the map's order, so the comparison does not depend on how
    // the key trie lists its keys.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(Expected(map, 1, query), got);
  }
}

ValueMap RandomMap(uint32_t seed, int key_count) {
  std::mt19937 rng(seed);
  ValueMap map;
  // A key drawn twice replaces its values and the loop goes on, so the map ends with exactly
  // key_count keys. Up to 6 letters out of 3 allow 3 + 9 + ... + 729 = 1092 keys; a larger count
  // would never be reached.
  while (static_cast<int>(map.size()) < key_count) {
    std::string key(1 + rng() % 6, 'a');
    for (char& c : key) c = static_cast<char>('a' + rng() % 3);
    // Gives 1 to 5 values. The second factor is 0 half of the time, so single values and runs both
    // turn up often.
    std::vector<uint32_t> values(1 + rng() % 5 * (rng() % 2));
    // Bit 30 is cleared so that lone values stay plain words in the key trie instead of becoming
    // runs of one.
    for (uint32_t& value : values) value = rng() & ~MultiValueTrie::kRunFlag;
    // Runs may hold any word, bit 30 included.
    if (values.size() > 1) values[0] |= rng() & MultiValueTrie::kRunFlag;
    map[key] = values;
  }
  return map;
}

// Follows one small map through building, the header fields, the packed words, the saved bytes and
// a reload, so a change of the file form shows up here first.
TEST(MultiValueTrieTest, WorkedExampleByteForByte) {
  const ValueMap map = {{"a", {5}}, {"b", {1, 2, 3}}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::unique_ptr<TrieInterface> built = Build("DATrie", &entries);
  ASSERT_NE(nullptr, built);
  const MultiValueTrie& trie = static_cast<const MultiValueTrie&>(*built);
  EXPECT_EQ("MultiValueTrie", trie.GetTypeName());
  // Only b's three values are in the array; a's 5 sits in the key trie. The numbers 0 to 3 need 2
  // bits, for the pointer as for the count.
  EXPECT_EQ(3u, trie.header().value_count);
  EXPECT_EQ(2u, trie.header().pointer_bits);
  EXPECT_EQ(2u, trie.header().count_bits);
  EXPECT_EQ("DATrie", trie.header().key_trie_type);

  // The key trie holds a's value and b's run word; the key ids are the key trie's.
  MemoryChunk word;
  ASSERT_TRUE(trie.key_trie()->GetValue(entries[0].key_id, 0, &word));
  EXPECT_EQ(5u, WordOf(word));
  ASSERT_TRUE(trie.key_trie()->GetValue(entries[1].key_id, 0, &word));
  // b's run starts at index 0 and has 3 values: 3 << 2 is 12, so the word is 0x4000000C.
  EXPECT_EQ(0x40000000u | (3u << 2), WordOf(word));
  uint32_t key_id = 0;
  ASSERT_TRUE(trie.key_trie()->Find("b", 1, &key_id));
  EXPECT_EQ(entries[1].key_id, key_id);

  const std::string key_trie_bytes = Serialize(*trie.key_trie());
  ASSERT_FALSE(key_trie_bytes.empty());
  // Four words and six letters make 22 bytes, and two zeros bring the key trie to offset 24. The
  // three values at the end take 12 bytes and get four zeros.
  std::string expected = Word(3) + Word(2) + Word(2) + Word(6) + "DATrie" + std::string(2, '\0');
  expected += key_trie_bytes + std::string(PaddingSize(key_trie_bytes.size(), 8), '\0');
  expected += Word(1) + Word(2) + Word(3) + std::string(4, '\0');
  const std::string saved = Serialize(trie);
  EXPECT_EQ(expected, saved);
  EXPECT_EQ(saved.size(), trie.GetSerializedSize());

  // b: 1, 2, 3 with indexes 0, 1, 2, then the end; a: 5, then the end.
  EXPECT_EQ((std::vector<Result>{{"b", 0, 1}, {"b", 1, 2}, {"b", 2, 3}}), Walk(trie, 0, "b"));
  EXPECT_EQ((std::vector<Result>{{"a", 0, 5}}), Walk(trie, 0, "a"));
  MemoryChunk value;
  ASSERT_TRUE(trie.GetValue(entries[1].key_id, 2, &value));
  EXPECT_EQ(3u, WordOf(value));
  EXPECT_FALSE(trie.GetValue(entries[1].key_id, 3, &value));

  uint32_t consumed = 0;
  std::unique_ptr<MultiValueTrie> loaded = LoadFrom(saved, &consumed);
  // The whole file must be consumed, final padding included, and saving the loaded trie must give
  // the same bytes again.
  EXPECT_EQ(saved.size(), consumed);
  EXPECT_EQ(saved, Serialize(*loaded));
  ExpectMatches(map, *loaded, /*prefix_walks=*/true);
}

TEST(MultiValueTrieTest, BuildSaveLoadAndIterateLikeAMapOverEachBuildableKeyTrie) {
  for (const std::string type : {"DATrie", "MarisaTrie"}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(type + " seed " + std::to_string(seed));
      const ValueMap map = RandomMap(seed, 150);
      std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
      std::unique_ptr<TrieInterface> built = Build(type, &entries);
      ASSERT_NE(nullptr, built);
      for (const TrieBuilderInterface::Entry& entry : entries) {
        // Starts from an id that no key of this small trie is expected to have, so a Find that
        // returned true without writing the id would be noticed.
        uint32_t key_id = ~0u;
        ASSERT_TRUE(built->Find(entry.key, entry.key_length, &key_id));
        EXPECT_EQ(entry.key_id, key_id);
      }
      // The same comparison runs on the built trie and on the reloaded one, which separates faults
      // of the builder from faults of Save and Load.
      ExpectMatches(map, *built, /*prefix_walks=*/true);

      const std::string saved = Serialize(*built);
      EXPECT_EQ(built->GetSerializedSize(), saved.size());
      uint32_t consumed = 0;
      std::unique_ptr<MultiValueTrie> loaded = LoadFrom(saved, &consumed);
      EXPECT_EQ(saved.size(), consumed);
      EXPECT_EQ(type, loaded->key_trie()->GetTypeName());
      ExpectMatches(map, *loaded, /*prefix_walks=*/true);
      EXPECT_EQ(saved, Serialize(*loaded));
    }
  }
}

// A darts-clone key trie cannot be built here: its file form is assembled by hand around an
// image made by the test builder, which also checks the layout independently of Save.
TEST(MultiValueTrieTest, LoadsAHandAssembledFileOverADartsCloneKeyTrie) {
  const ValueMap map = RandomMap(7, 120);
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::vector<TrieBuilderInterface::Entry> key_entries;
  MultiValueTrie::Header header;
  MemoryChunk values;
  TrieBuilderInterface::Options options;
  options.key_trie_type = "DartsCloneTrie";
  // PrepareEntries does not create the key trie, so it works with a type that has no builder here
  // and supplies the words, header and array for the file below.
  ASSERT_TRUE(
      MultiValueTrieBuilder::PrepareEntries(options, entries, &key_entries, &header, &values));
  std::vector<std::string> keys, words;
  // Each key entry now holds exactly one 4-byte word, a value or a run word, which is what the
  // image stores for the key.
  for (const TrieBuilderInterface::Entry& entry : key_entries) {
    keys.emplace_back(entry.key, entry.key_length);
    words.emplace_back(entry.values[0].data(), 4);
  }
  const std::string image = darts_clone_testing::BuildTrieImage(keys, words, 4);
  const std::string array(values.data(), values.size());
  // The name has 14 letters: 16 + 14 = 30, so two zeros pad the header to 32 bytes.
  std::string file = Word(header.value_count) + Word(header.pointer_bits) +
                     Word(header.count_bits) + Word(14) + "DartsCloneTrie" + std::string(2, '\0');
  file += image + std::string(PaddingSize(image.size(), 8), '\0');
  file += array + std::string(PaddingSize(array.size(), 8), '\0');

  uint32_t consumed = 0;
  std::unique_ptr<MultiValueTrie> trie = LoadFrom(file, &consumed);
  ASSERT_EQ(file.size(), consumed);
  EXPECT_EQ(nullptr, IteratorPtr(trie->CreateIterator(1)));  // darts-clone matches exactly only
  ExpectMatches(map, *trie, /*prefix_walks=*/false);
  EXPECT_EQ(file, Serialize(*trie));
  EXPECT_EQ(file.size(), trie->GetSerializedSize());
}

TEST(MultiValueTrieTest, BuilderRefusesValuesItCannotStore) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
  };
  // The first two cases fail because a lone value must be exactly 4 bytes. In the third only the
  // middle value is short, so each value of a run has to be checked, not just the first.
  const Case cases[] = {
      {"single value of 3 bytes", {"abc"}},
      {"single value of 5 bytes", {"abcde"}},
      {"a run value of 3 bytes", {Word(1), "abc", Word(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrieBuilderInterface::Entry entry;
    entry.key = "k";
    entry.key_length = 1;
    for (const std::string& value : c.values) entry.values.push_back(ChunkOf(value));
    std::vector<TrieBuilderInterface::Entry> entries = {entry};
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(nullptr, Build("DATrie", &entries));
    // One line per refusal: PrepareEntries logs the cause and Build returns null without adding to
    // it. LOG(ERROR) is captured with priority 6.
    ASSERT_EQ(1u, log.entries().size());
    EXPECT_EQ(6, log.entries()[0].priority);
  }
  // Runs keep the first 4 bytes of longer values.
  TrieBuilderInterface::Entry entry;
  entry.key = "k";
  entry.key_length = 1;
  // The first value has 7 bytes and loses its last three. The second has bit 30 set and still
  // reads back whole, because words in the value array are not examined for the run flag.
  entry.values = {ChunkOf(Word(7) + "xyz"), ChunkOf(Word(0x40000008))};
  std::vector<TrieBuilderInterface::Entry> entries = {entry};
  std::unique_ptr<TrieInterface> trie = Build("DATrie", &entries);
  ASSERT_NE(nullptr, trie);
  EXPECT_EQ((std::vector<Result>{{"k", 0, 7}, {"k", 1, 0x40000008}}), Walk(*trie, 0, "k"));
  // A lone value with bit 30 set is stored as a run of one and reads back as itself.
  entry.values = {ChunkOf(Word(0x40000001))};
  // One value in one run makes both fields 1 bit wide, so the key's word is 0x40000000 | 1 << 1 =
  // 0x40000002 and the array holds 0x40000001.
  entries = {entry};
  trie = Build("DATrie", &entries);
  ASSERT_NE(nullptr, trie);
  EXPECT_EQ((std::vector<Result>{{"k", 0, 0x40000001}}), Walk(*trie, 0, "k"));
}

TEST(MultiValueTrieTest, BuilderFailuresAndTheirLogLines) {
  const ValueMap map = {{"a", {5}}, {"b", {1, 2}}};
  struct Case {
    const char* key_trie_type;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"DartsCloneTrie",
       {"Does not support building darts-clone in client.",
        "Invalid trie type name: DartsCloneTrie"}},
      {"NoSuchTrie", {"Invalid trie type name: NoSuchTrie"}},
      {"", {"Invalid trie type name: \n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_trie_type);
    std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(nullptr, Build(c.key_trie_type, &entries));
    // The number and order of the lines are both fixed. For DartsCloneTrie the first line comes
    // from looking up the builder and the second from Build, which got null.
    ASSERT_EQ(c.lines.size(), log.entries().size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(6, log.entries()[i].priority);
      EXPECT_NE(std::string::npos, log.entries()[i].text.find(c.lines[i]));
    }
  }

  // The key trie's own builder refuses a key without values.
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf({{"a", {}}});
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(nullptr, Build("DATrie", &entries));
  EXPECT_TRUE(log.Contains("Failed to build the key trie."));
}

TEST(MultiValueTrieTest, BuilderRefusesRunsWiderThanThirtyBits) {
  // 2^16 values in one run need 17 pointer bits and 17 count bits.
  ValueMap map;
  // 65536 does not fit in 16 bits, so each field takes 17, and 34 is over the limit of 30.
  map["k"].assign(1 << 16, 9);
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(nullptr, Build("DATrie", &entries));
  EXPECT_TRUE(log.Contains("The default number of bits for pointer value is not enough."));

  // 2^14 values take 15 + 15 bits, which fit.
  map["k"].assign((1 << 14), 9);
  entries = EntriesOf(map);
  std::unique_ptr<TrieInterface> trie = Build("DATrie", &entries);
  ASSERT_NE(nullptr, trie);
  const MultiValueTrie& multi = static_cast<const MultiValueTrie&>(*trie);
  // 16384 needs 15 bits, so the two fields use up the 30 bits exactly; this is the longest power
  // of two that fits as a single run.
  EXPECT_EQ(15u, multi.header().pointer_bits);
  EXPECT_EQ(15u, multi.header().count_bits);
  MemoryChunk value;
  // The last index is 16383; the next one is already outside the run.
  EXPECT_TRUE(trie->GetValue(entries[0].key_id, (1 << 14) - 1, &value));
  EXPECT_FALSE(trie->GetValue(entries[0].key_id, 1 << 14, &value));
}

TEST(MultiValueTrieTest, NoEntriesGiveAnEmptyTrieThatLoadsBack) {
  std::vector<TrieBuilderInterface::Entry> entries;
  hmm_testing::ScopedLogCapture log;
  std::unique_ptr<TrieInterface> trie = Build("DATrie", &entries);
  ASSERT_NE(nullptr, trie);
  // The warning of PrepareEntries is the only line: having no entries is not an error, and the
  // build carries on to an empty key trie. LOG(WARNING) is captured with priority 5.
  ASSERT_EQ(1u, log.entries().size());
  EXPECT_EQ(5, log.entries()[0].priority);
  EXPECT_TRUE(log.Contains("There is no entry to build the trie."));
  EXPECT_EQ(0u, trie->GetKeyCount());
  const std::string saved = Serialize(*trie);
  // Header of 24 bytes naming the key trie, the empty DATrie, no values.
  EXPECT_EQ(24u + 2600u, saved.size());
  uint32_t consumed = 0;
  std::unique_ptr<MultiValueTrie> loaded = LoadFrom(saved, &consumed);
  EXPECT_EQ(saved.size(), consumed);
  EXPECT_EQ(0u, loaded->GetKeyCount());
  EXPECT_TRUE(Walk(*loaded, 1, "").empty());
}

// A trie made from parts whose key 'a' points past the value array.
std::unique_ptr<MultiValueTrie> TrieWithBrokenRun() {
  const ValueMap words = {{"a", {0x40000000u | (2u << 2) | 2u}},
                          {"b", {0x40000000u | (2u << 2) | 0u}},
                          {"c", {0x40000000u | (0u << 2) | 1u}},
                          {"d", {4}}};
  // The key trie is built directly, not through MultiValueTrieBuilder, which would take these
  // flagged words for ordinary values and store each as a run of one.
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(words);
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName("DATrie"));
  std::unique_ptr<TrieInterface> key_trie(
      builder->Build(TrieBuilderInterface::Options(), &entries));
  MultiValueTrie::Header header;
  header.value_count = 3;
  header.pointer_bits = 2;
  header.count_bits = 2;
  header.key_trie_type = "DATrie";
  // The constructor takes the parts as they are, so a run that leaves the three-value array gets
  // in and only DecodeRun can catch it.
  return std::unique_ptr<MultiValueTrie>(
      new MultiValueTrie(header, key_trie.release(), ChunkOf(Word(10) + Word(11) + Word(12))));
}

TEST(MultiValueTrieTest, KeysWhoseRunIsBrokenAreSkipped) {
  std::unique_ptr<MultiValueTrie> trie = TrieWithBrokenRun();
  // a: start 2, count 2 leaves the array; c: an empty run. Both are skipped.
  EXPECT_EQ((std::vector<Result>{{"b", 0, 10}, {"b", 1, 11}, {"d", 0, 4}}), Walk(*trie, 1, ""));
  // The key itself is still there, as Find shows; only its values are missing, so an exact walk
  // ends at once.
  EXPECT_TRUE(Walk(*trie, 0, "a").empty());
  uint32_t key_id = 0;
  ASSERT_TRUE(trie->Find("a", 1, &key_id));
  EXPECT_FALSE(trie->GetValue(key_id, 0, nullptr));
  // A run's index cannot reach a neighbour's values.
  ASSERT_TRUE(trie->Find("b", 1, &key_id));
  // b has values 0 and 1. The array does hold a third word, 12, but it lies beyond b's count.
  EXPECT_FALSE(trie->GetValue(key_id, 2, nullptr));
}

// A key trie whose values are not 4 bytes holds no value words: its keys have no values.
TEST(MultiValueTrieTest, KeyTrieValuesOfAnotherSizeGiveNoValues) {
  for (uint32_t value_size : {3u, 8u}) {
    SCOPED_TRACE(value_size);
    // The image stores values of 3 or 8 bytes, on either side of the 4 that ReadWord insists on.
    // The file around it has no value array, so nothing follows the padded image.
    const std::string image = darts_clone_testing::BuildTrieImage(
        {"a", "b"}, {std::string(value_size, '\1'), std::string(value_size, '\2')}, value_size);
    std::string file = Word(0) + Word(0) + Word(0) + Word(14) + "DartsCloneTrie" +
                       std::string(2, '\0') + image +
                       std::string(PaddingSize(image.size(), 8), '\0');
    uint32_t consumed = 0;
    std::unique_ptr<MultiValueTrie> trie = LoadFrom(file, &consumed);
    ASSERT_EQ(file.size(), consumed);
    uint32_t key_id = 0;
    // Loading and finding keys do not look at the value size; it matters only when a value is
    // read, so GetValue refuses and the walk skips the key.
    ASSERT_TRUE(trie->Find("a", 1, &key_id));
    MemoryChunk value;
    EXPECT_FALSE(trie->GetValue(key_id, 0, &value));
    EXPECT_TRUE(Walk(*trie, 0, "a").empty());
  }
}

TEST(MultiValueTrieTest, IteratorPushPopAndReset) {
  const ValueMap map = {{"ab", {1, 2}}, {"abc", {3}}, {"b", {4, 5, 6}}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::unique_ptr<TrieInterface> trie = Build("DATrie", &entries);
  ASSERT_NE(nullptr, trie);
  IteratorPtr it(trie->CreateIterator(1));
  ASSERT_NE(nullptr, it);
  // A new iterator has no current result until something has been pushed.
  EXPECT_TRUE(it->IsEnd());
  ASSERT_TRUE(it->Push("a", 1));
  EXPECT_EQ(1, it->GetDepth());
  ASSERT_FALSE(it->IsEnd());
  it->Next();  // ab, value 2
  // The second push makes the query "ab" and starts over at the first value, although Next had
  // already moved on to the second.
  ASSERT_TRUE(it->Push("b", 1));
  EXPECT_EQ(2, it->GetDepth());
  int32_t index = -1;
  MemoryChunk value;
  EXPECT_TRUE(it->GetValueIndex(&index));
  EXPECT_EQ(0, index);
  EXPECT_TRUE(it->GetValue(&value));
  EXPECT_EQ(1u, WordOf(value));
  // No key starts with "abx". The refused push leaves the depth at 2, so the pop that follows
  // undoes the "b".
  EXPECT_FALSE(it->Push("x", 1));
  EXPECT_EQ(2, it->GetDepth());
  EXPECT_TRUE(it->Pop());
  // After a pop there is no current result; the caller has to push again to get one.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->GetValue(&value));  // at the end: nothing written, true
  EXPECT_EQ(1u, WordOf(value));
  it->Reset();
  EXPECT_EQ(0, it->GetDepth());
  // After Reset the query starts afresh, so this finds the key "b" itself, the third entry in map
  // order, and not "ab".
  ASSERT_TRUE(it->Push("b", 1));
  uint32_t key_id = 0;
  EXPECT_TRUE(it->GetKeyId(&key_id));
  EXPECT_EQ(entries[2].key_id, key_id);
  // DATrie offers no iterator for match type 2, and the null comes through the wrapper.
  EXPECT_EQ(nullptr, IteratorPtr(trie->CreateIterator(2)));
  EXPECT_EQ(nullptr, BFSIteratorPtr(trie->CreateBFSIterator(TrieInterface::BFSIteratorOptions())));
  EXPECT_EQ(nullptr, EditorPtr(trie->CreateEditor()));
}

TEST(MultiValueTrieTest, RefusedLoadsKeepThePreviousContents) {
  const ValueMap map = {{"a", {5}}, {"b", {1, 2, 3}}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  // The damaged copies change fields in place: the value count is at offset 0, the pointer bits at
  // 4, the count bits at 8 and the name at 16. The new name is as long as the old one, so nothing
  // after it moves.
  const std::string good = Serialize(*Build("DATrie", &entries));
  std::string unknown_type = good;
  memcpy(&unknown_type[16], "DBTrie", 6);
  std::string wide_bits = good;
  memcpy(&wide_bits[4], "\x10\0\0\0\x0f\0\0\0", 8);
  std::string huge_count = good;
  // 0x3FFFFFFF values would take 0xFFFFFFFC bytes, a size that still fits in 32 bits, so it is the
  // comparison with the chunk that has to refuse it.
  memcpy(&huge_count[0], "\xff\xff\xff\x3f", 4);
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  };
  const Case cases[] = {
      {"unknown key trie type", unknown_type, "Invalid trie type name: DBTrie"},
      {"31 run bits", wide_bits, "pointer bits 16 and count bits 15"},
      {"value array past the end", huge_count, nullptr},
      {"final padding missing", good.substr(0, good.size() - 4), nullptr},
      {"empty", "", nullptr},
  };
  MultiValueTrie trie;
  // One trie is used for all cases, so each refused load is tried on top of contents that must
  // survive it.
  ASSERT_EQ(good.size(), trie.Load(ChunkOf(good)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(0u, trie.Load(ChunkOf(c.bytes)));
    if (c.log != nullptr) {
      EXPECT_TRUE(log.Contains(c.log)) << log.text();
    }
    ExpectMatches(map, trie, /*prefix_walks=*/true);
  }
  // No prefix of the file loads.
  for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 97)) {
    hmm_testing::ScopedLogCapture log;
    MultiValueTrie fresh;
    EXPECT_EQ(0u, fresh.Load(ChunkOf(good.substr(0, n)))) << n;
    EXPECT_EQ(0u, fresh.GetSerializedSize());
  }
}

// Wraps a saved trie as the key trie of a multi-value trie without values of its own.
std::string WrapAsKeyTrie(const std::string& type, const std::string& inner) {
  // The padding is computed from the whole header, 30 bytes for "MultiValueTrie". With a value
  // count of 0 there is no array, so the inner trie's words must be plain values for the outer one
  // to read them.
  std::string file = Word(0) + Word(0) + Word(0) + Word(static_cast<uint32_t>(type.size())) + type;
  file += std::string(PaddingSize(file.size(), 8), '\0');
  return file + inner + std::string(PaddingSize(inner.size(), 8), '\0');
}

TEST(MultiValueTrieTest, NestingIsBoundedSoHostileFilesCannotExhaustTheStack) {
  // Single values without bit 30 pass through each level unchanged, so the same map holds at each
  // depth.
  const ValueMap map = {{"a", {5}}, {"b", {7}}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::string file = Serialize(*Build("DATrie", &entries));
  // The first file is one multi-value trie deep, and each turn wraps it once more before loading,
  // so `depth` is the number of levels: 16 still load, 17 do not.
  for (int depth = 2; depth <= 20; ++depth) {
    SCOPED_TRACE(depth);
    file = WrapAsKeyTrie("MultiValueTrie", file);
    hmm_testing::ScopedLogCapture log;
    MultiValueTrie trie;
    if (depth <= 16) {
      ASSERT_EQ(file.size(), trie.Load(ChunkOf(file)));
      ExpectMatches(map, trie, /*prefix_walks=*/true);
      EXPECT_EQ(file, Serialize(trie));
    } else {
      EXPECT_EQ(0u, trie.Load(ChunkOf(file)));
      EXPECT_TRUE(log.Contains("Composite tries nested more than 16 deep."));
    }
  }
}

TEST(MultiValueTrieTest, AnUnloadedTrieAnswersNothing) {
  // There is no key trie behind these calls, so each method has to test for a loaded trie before
  // it touches one.
  MultiValueTrie trie;
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  std::string key;
  uint32_t key_id = 0;
  // The persister is valid here, so the refusal comes from the unloaded trie; the last line passes
  // null as well.
  EXPECT_FALSE(trie.Save(&persister));
  EXPECT_EQ(0u, trie.GetSerializedSize());
  EXPECT_EQ(0u, trie.GetKeyCount());
  EXPECT_EQ(nullptr, IteratorPtr(trie.CreateIterator(0)));
  EXPECT_FALSE(trie.GetKey(0, &key));
  EXPECT_FALSE(trie.GetValue(0, 0, &out));
  EXPECT_FALSE(trie.Find("a", 1, &key_id));
  EXPECT_FALSE(trie.IsValidKey("a", 1));
  EXPECT_FALSE(trie.IsValidWildcardKey("a", 1));
  EXPECT_FALSE(trie.Save(nullptr));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
