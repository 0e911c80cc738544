/*
 * Checks a trie that stores fixed-length records in a table against a std::map from key to record,
 * which serves as the reference. Tries come from Build, from Load, from a file assembled by hand
 * or from parts passed to the constructor. ExpectMatches then compares key count, lookups, records
 * and walks with the map, relying on Walk for what the trie yields and Expected for what the map
 * says. Serialized bytes are compared as well, so the file layout is pinned along with the
 * answers. Random data comes from fixed seeds, which makes a failure repeatable.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/variable_value_length_trie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using da_trie_testing::ChunkOf;
using da_trie_testing::KeyIdTracker;
using da_trie_testing::Serialize;

// Gives the four bytes of the number in the machine's own byte order. The tests use it for name
// lengths, record counts, record lengths and record offsets.
std::string Word(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

// An empty chunk is answered without reading data(). The size is passed explicitly because random
// records may contain zero bytes.
std::string Text(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

// Rounds up to a multiple of 8: 10 gives 17 / 8 * 8 = 16, while 2600 is already a multiple and
// stays.
uint64_t Up8(uint64_t n) { return (n + 7) / 8 * 8; }

// Key -> record, the oracle of every test below.
using RecordMap = std::map<std::string, std::string>;

// The entries come out in key order with one value each. Their key pointers refer to the strings
// inside `map`, so the map must outlive the entries and keep those keys; adding other keys is
// harmless, since map nodes do not move.
std::vector<TrieBuilderInterface::Entry> EntriesOf(const RecordMap& map) {
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& item : map) {
    TrieBuilderInterface::Entry entry;
    entry.key = item.first.data();
    entry.key_length = static_cast<int>(item.first.size());
    entry.values.push_back(ChunkOf(item.second));
    entries.push_back(entry);
  }
  return entries;
}

// A refused build comes back as a null pointer, which the cast preserves, so callers check for
// null before use. The builder also writes each entry's key id into `entries`, and several tests
// read it from there afterwards.
std::unique_ptr<VariableValueLengthTrie> Build(const std::string& key_trie_type,
                                               int32_t value_length,
                                               std::vector<TrieBuilderInterface::Entry>* entries) {
  TrieBuilderInterface::Options options;
  options.key_trie_type = key_trie_type;
  options.value_length = value_length;
  return std::unique_ptr<VariableValueLengthTrie>(static_cast<VariableValueLengthTrie*>(
      VariableValueLengthTrieBuilder().Build(options, entries)));
}

std::string RandomBytes(std::mt19937* rng, size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>((*rng)() & 0xFF);
  return bytes;
}

// One to five letters out of three give only 3 + 9 + 27 + 81 + 243 = 363 possible keys. Repeats
// are therefore frequent, which lets the edit test hit present and absent keys alike. The key is
// never empty.
std::string RandomKey(std::mt19937* rng) {
  std::string key(1 + (*rng)() % 5, 'a');
  for (char& c : key) c = static_cast<char>('a' + (*rng)() % 3);
  return key;
}

// (key, record) of every result after pushing `query`.
std::vector<std::pair<std::string, std::string>> Walk(const TrieInterface& trie, int32_t match_type,
                                                      const std::string& query) {
  // Match type 0 yields just the key equal to `query`; type 1 yields the keys that start with it.
  // A missing iterator and a refused Push both give an empty list, so the caller's comparison has
  // to notice them.
  std::vector<std::pair<std::string, std::string>> results;
  IteratorPtr it(trie.CreateIterator(match_type));
  if (it == nullptr) return results;
  if (it->Push(query.data(), static_cast<int>(query.size()))) {
    for (; !it->IsEnd(); it->Next()) {
      std::string key;
      MemoryChunk value;
      int32_t index = -1;
      // EXPECT is required here: the ASSERT macros return without a value and do not compile in a
      // function that returns one.
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetValue(&value));
      EXPECT_TRUE(it->GetValueIndex(&index));
      // Each key holds a single record, so the index within the key's values stays 0.
      EXPECT_EQ(0, index);
      results.emplace_back(key, Text(value));
    }
  }
  return results;
}

std::vector<std::pair<std::string, std::string>> Expected(const RecordMap& map,
                                                          const std::string& prefix) {
  // The list follows the map's key order, so results from a trie must be sorted before they are
  // compared with it. An empty prefix selects the whole map.
  std::vector<std::pair<std::string, std::string>> results;
  for (const auto& item : map) {
    // For a key shorter than the prefix, compare looks at the whole key and finds it unequal, so
    // no length check is needed.
    if (item.first.compare(0, prefix.size(), prefix) == 0) results.push_back(item);
  }
  return results;
}

// Checks keys, key ids, records and walks of the trie against the map.
void ExpectMatches(const RecordMap& map, const TrieInterface& trie, bool prefix_walks) {
  // The loop below looks up only keys the map has. The count is what exposes surplus keys in the
  // trie when prefix walks are skipped.
  EXPECT_EQ(map.size(), trie.GetKeyCount());
  for (const auto& item : map) {
    SCOPED_TRACE(item.first);
    uint32_t key_id = 0;
    // A failing ASSERT leaves this helper only; the calling test carries on after it.
    ASSERT_TRUE(trie.Find(item.first.data(), static_cast<int>(item.first.size()), &key_id));
    MemoryChunk value;
    ASSERT_TRUE(trie.GetValue(key_id, 0, &value));
    EXPECT_EQ(item.second, Text(value));
    // The same record must be reachable by a second route, through an iterator instead of a key
    // id.
    const auto exact = Walk(trie, 0, item.first);
    ASSERT_EQ(1u, exact.size());
    EXPECT_EQ(item.first, exact[0].first);
    EXPECT_EQ(item.second, exact[0].second);
  }
  if (!prefix_walks) return;
  for (const std::string query : {"", "a", "b", "ab", "cc", "abc"}) {
    SCOPED_TRACE("prefix " + query);
    auto got = Walk(trie, 1, query);
    // Sorting removes any dependence on the order in which a key trie yields its keys.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(Expected(map, query), got);
  }
}

TEST(VariableValueLengthTrieTest, EmptyTrieSizeFollowsTheFormulaAndLoadsBack) {
  std::vector<TrieBuilderInterface::Entry> entries;
  std::unique_ptr<VariableValueLengthTrie> trie = Build("DATrie", 3, &entries);
  ASSERT_NE(nullptr, trie);
  EXPECT_TRUE(trie->initialized());
  EXPECT_EQ(0u, trie->GetKeyCount());
  // (4 + 6)↑8 + the empty DATrie + (4 + 16)↑8 + the empty table (count and length)↑8.
  const uint64_t expected_size = Up8(4 + 6) + 2600 + Up8(4 + 16) + Up8(8);
  // The sum is 16 + 2600 + 24 + 8.
  EXPECT_EQ(2648u, expected_size);
  EXPECT_EQ(expected_size, trie->GetSerializedSize());
  const std::string saved = Serialize(*trie);
  ASSERT_EQ(expected_size, saved.size());
  // The length word and the six letters take 10 bytes, so six zero bytes bring the key trie to
  // offset 16.
  EXPECT_EQ(Word(6) + "DATrie" + std::string(6, '\0'), saved.substr(0, 16));
  EXPECT_EQ(Serialize(*trie->key_trie()), saved.substr(16, 2600));
  // The value table starts at 16 + 2600 = 2616. Its name part fills 4 + 16 + 4 = 24 bytes,
  // followed by a count of 0 and the record length 3, which is stored even though there are no
  // records.
  EXPECT_EQ(Word(16) + "FixedPhraseTable" + std::string(4, '\0') + Word(0) + Word(3),
            saved.substr(2616));

  VariableValueLengthTrie loaded;
  EXPECT_EQ(saved.size(), loaded.Load(ChunkOf(saved)));
  EXPECT_TRUE(loaded.initialized());
  EXPECT_EQ(0u, loaded.GetKeyCount());
  EXPECT_EQ(saved, Serialize(loaded));
}

TEST(VariableValueLengthTrieTest, BuiltValuesAndKeyIdsAreTheKeyTriesLeaves) {
  // The keys are not in sorted order, so the test can tell entry order from key order: "b", "a"
  // and "ab" must get offsets 0, 5 and 10. The entries point into these strings.
  const std::vector<std::pair<std::string, std::string>> items = {
      {"b", "bravo"}, {"a", "alpha"}, {"ab", "abcde"}};
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& item : items) {
    TrieBuilderInterface::Entry entry;
    entry.key = item.first.data();
    entry.key_length = static_cast<int>(item.first.size());
    entry.values.push_back(ChunkOf(item.second));
    entries.push_back(entry);
  }
  std::unique_ptr<VariableValueLengthTrie> trie = Build("DATrie", 5, &entries);
  ASSERT_NE(nullptr, trie);
  // The cast relies on the key trie type requested from Build just above.
  const DATrie& key_trie = static_cast<const DATrie&>(*trie->key_trie());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].first);
    const std::string& key = items[i].first;
    // The entry's key id is the key's leaf, whose value is the record offset, in entry order.
    const uint32_t node =
        key_trie.Traverse(DATrie::kRoot, key.data(), static_cast<int>(key.size()));
    uint32_t leaf = 0;
    int32_t offset = -1;
    ASSERT_TRUE(key_trie.GetLeaf(node, &leaf, &offset));
    EXPECT_EQ(leaf, entries[i].key_id);
    EXPECT_EQ(static_cast<int32_t>(5 * i), offset);
    MemoryChunk value;
    ASSERT_TRUE(trie->GetValue(entries[i].key_id, 0, &value));
    EXPECT_EQ(items[i].second, Text(value));
  }
  // "a" and "ab" share a prefix in the key trie, yet each key has a record of its own.
  EXPECT_EQ(3u, trie->value_table()->GetPhraseCount());
}

TEST(VariableValueLengthTrieTest, BuildSaveLoadAndIterateLikeAMapOverEachBuildableKeyTrie) {
  for (const std::string type : {"DATrie", "MarisaTrie"}) {
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(type + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      // Record lengths run from 1 to 9, so both aligned and unaligned records can occur.
      const int32_t length = 1 + rng() % 9;
      RecordMap map;
      // A repeated key replaces its earlier record, so the map may end up with fewer than 120
      // keys.
      for (int i = 0; i < 120; ++i) map[RandomKey(&rng)] = RandomBytes(&rng, length);
      std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
      std::unique_ptr<VariableValueLengthTrie> trie = Build(type, length, &entries);
      ASSERT_NE(nullptr, trie);
      EXPECT_EQ(type, trie->key_trie()->GetTypeName());
      for (const TrieBuilderInterface::Entry& entry : entries) {
        // The start value is an unlikely id, so a Find that returned true without writing the id
        // would show up in the comparison.
        uint32_t key_id = ~0u;
        ASSERT_TRUE(trie->Find(entry.key, entry.key_length, &key_id));
        EXPECT_EQ(entry.key_id, key_id);
        std::string key;
        ASSERT_TRUE(trie->GetKey(key_id, &key));
        EXPECT_EQ(std::string(entry.key, entry.key_length), key);
      }
      ExpectMatches(map, *trie, /*prefix_walks=*/true);

      const std::string saved = Serialize(*trie);
      EXPECT_EQ(trie->GetSerializedSize(), saved.size());
      VariableValueLengthTrie loaded;
      ASSERT_EQ(saved.size(), loaded.Load(ChunkOf(saved)));
      ExpectMatches(map, loaded, /*prefix_walks=*/true);
      // Saving what was loaded must reproduce the input byte for byte, padding included.
      EXPECT_EQ(saved, Serialize(loaded));
      // Only a key trie with an editor gives one.
      EditorPtr editor(loaded.CreateEditor());
      EXPECT_EQ(type == "DATrie", editor != nullptr);
    }
  }
}

TEST(VariableValueLengthTrieTest, EditsAgreeWithAMapAndSurviveSaveAndLoad) {
  constexpr int kLength = 6;
  std::mt19937 rng(11);
  RecordMap map;
  for (int i = 0; i < 60; ++i) map[RandomKey(&rng)] = RandomBytes(&rng, kLength);
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::unique_ptr<VariableValueLengthTrie> trie = Build("DATrie", kLength, &entries);
  ASSERT_NE(nullptr, trie);
  // Insert receives this tracker as its leaf mover, because adding a key can give existing keys
  // new ids. The ids of the built keys have to be recorded before the first edit, or later moves
  // could not be matched to them.
  KeyIdTracker ids;
  for (const TrieBuilderInterface::Entry& entry : entries) {
    ids.Set(std::string(entry.key, entry.key_length), entry.key_id);
  }
  // The build stores one record per key. From here on the expected number grows only when an
  // absent key is inserted.
  uint32_t records = static_cast<uint32_t>(map.size());

  EditorPtr editor(trie->CreateEditor());
  ASSERT_NE(nullptr, editor);
  for (int step = 0; step < 3000; ++step) {
    const std::string key = RandomKey(&rng);
    const int length = static_cast<int>(key.size());
    // Taken before the edit, since the branches below change the map and still need to know the
    // earlier state.
    const bool present = map.count(key) > 0;
    const std::string record = RandomBytes(&rng, kLength);
    // Two of the five outcomes insert, so insertion is twice as likely as each of the other
    // actions.
    switch (rng() % 5) {
      case 0:
      case 1: {
        uint32_t key_id = ~0u;
        ASSERT_TRUE(editor->Insert(key.data(), length, ChunkOf(record), &key_id, &ids));
        // For a present key Insert overwrites the record and leaves `key_id` unwritten. Recording
        // it then would replace a good id with ~0u.
        if (!present) {
          ids.Set(key, key_id);
          ++records;
        }
        map[key] = record;
        break;
      }
      case 2:
        ASSERT_EQ(present, editor->Update(key.data(), length, ChunkOf(record)));
        if (present) map[key] = record;
        break;
      case 3: {
        // A record of another length is refused by both and changes nothing.
        const std::string odd = RandomBytes(&rng, 1 + rng() % (2 * kLength));
        // Lengths run from 1 to 12. The one valid length, 6, is skipped because it would be
        // accepted.
        if (odd.size() == static_cast<size_t>(kLength)) break;
        uint32_t key_id = 12345;
        ASSERT_FALSE(editor->Insert(key.data(), length, ChunkOf(odd), &key_id, &ids));
        ASSERT_FALSE(editor->Update(key.data(), length, ChunkOf(odd)));
        // The marker value must survive, which shows that a refused Insert writes no id.
        EXPECT_EQ(12345u, key_id);
        break;
      }
      default:
        // Remove reports whether the key was there. Erasing an absent key from the map does
        // nothing, so no condition is needed below.
        ASSERT_EQ(present, editor->Remove(key.data(), length));
        map.erase(key);
        ids.Erase(key);
        break;
    }
    // The full comparison is costly, so it runs at steps 0, 500 and so on up to 2500, and once
    // more after the loop.
    if (step % 500 == 0) ExpectMatches(map, *trie, /*prefix_walks=*/true);
  }
  EXPECT_EQ(0, ids.unknown_moves);
  ExpectMatches(map, *trie, /*prefix_walks=*/true);
  // After thousands of edits, each id kept up to date through the leaf mover must still be the one
  // Find returns.
  for (const auto& item : ids.ids) {
    uint32_t key_id = 0;
    ASSERT_TRUE(trie->Find(item.first.data(), static_cast<int>(item.first.size()), &key_id));
    EXPECT_EQ(item.second, key_id);
  }
  // Records are only ever appended: one per key inserted, none freed by a removal.
  EXPECT_EQ(records, trie->value_table()->GetPhraseCount());

  // At this point the table also holds records of removed keys, so the round trip covers records
  // that no key refers to.
  const std::string saved = Serialize(*trie);
  EXPECT_EQ(trie->GetSerializedSize(), saved.size());
  VariableValueLengthTrie loaded;
  ASSERT_EQ(saved.size(), loaded.Load(ChunkOf(saved)));
  ExpectMatches(map, loaded, /*prefix_walks=*/true);
  EXPECT_EQ(saved, Serialize(loaded));

  // Editing the loaded trie writes its own copy, never the bytes it was loaded from.
  const MemoryChunk source = ChunkOf(saved);
  VariableValueLengthTrie viewing;
  ASSERT_EQ(saved.size(), viewing.Load(source));
  // From here the pointer edits `viewing`; the editor of the first trie is destroyed by the reset.
  editor.reset(viewing.CreateEditor());
  ASSERT_NE(nullptr, editor);
  const std::string key = map.begin()->first;
  // The new record has six bytes like the old one, as Update takes no other length.
  ASSERT_TRUE(editor->Update(key.data(), static_cast<int>(key.size()), ChunkOf("zzzzzz")));
  map[key] = "zzzzzz";
  ExpectMatches(map, viewing, /*prefix_walks=*/true);
  // Had the update written through to the loaded chunk, the new record would appear in `source`.
  EXPECT_EQ(saved, Text(source));
}

TEST(VariableValueLengthTrieTest, InsertOfANewKeyAppendsOneRecordAndRemoveKeepsIt) {
  RecordMap map = {{"ab", "xy"}, {"b", "pq"}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  std::unique_ptr<VariableValueLengthTrie> trie = Build("DATrie", 2, &entries);
  ASSERT_NE(nullptr, trie);
  const std::string before = Serialize(*trie);
  EditorPtr editor(trie->CreateEditor());
  ASSERT_NE(nullptr, editor);
  uint32_t key_id = 0;
  // Records are two bytes long here, so a value of three is refused although the key is new.
  EXPECT_FALSE(editor->Insert("c", 1, ChunkOf("abc"), &key_id, nullptr));
  EXPECT_FALSE(editor->Update("b", 1, ChunkOf("p")));
  // The length is right this time, but Update does not add an absent key.
  EXPECT_FALSE(editor->Update("c", 1, ChunkOf("cc")));
  // Comparing the whole serialized form also catches a refused Insert that had already appended
  // its record.
  EXPECT_EQ(before, Serialize(*trie));

  ASSERT_TRUE(editor->Insert("c", 1, ChunkOf("cc"), &key_id, nullptr));
  // Two records from the build plus one for "c".
  EXPECT_EQ(3u, trie->value_table()->GetPhraseCount());
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(key_id, 0, &value));
  EXPECT_EQ("cc", Text(value));
  // A present key is overwritten in place: no new record.
  ASSERT_TRUE(editor->Insert("b", 1, ChunkOf("PQ"), &key_id, nullptr));
  EXPECT_EQ(3u, trie->value_table()->GetPhraseCount());
  EXPECT_TRUE(editor->Remove("ab", 2));
  // A second removal finds no key and reports false.
  EXPECT_FALSE(editor->Remove("ab", 2));
  // The record of "ab" still counts after its key is gone.
  EXPECT_EQ(3u, trie->value_table()->GetPhraseCount());
  ExpectMatches({{"b", "PQ"}, {"c", "cc"}}, *trie, /*prefix_walks=*/true);
}

TEST(VariableValueLengthTrieTest, BreadthFirstResultsResolveTheirRecords) {
  const RecordMap map = {{"a", "first"}, {"ab", "secnd"}, {"b", "third"}};
  for (const std::string type : {"DATrie", "MarisaTrie"}) {
    SCOPED_TRACE(type);
    std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
    std::unique_ptr<VariableValueLengthTrie> trie = Build(type, 5, &entries);
    ASSERT_NE(nullptr, trie);
    TrieInterface::BFSIteratorOptions options;
    // The same prefix matching as type 1 in Walk, so the text "a" should also reach "ab".
    options.match_type = 1;
    BFSIteratorPtr it(trie->CreateBFSIterator(options));
    ASSERT_NE(nullptr, it);
    BFSColumnInput input;
    // The text leads from column 0 to column 1, starting at the trie's root. Results are then read
    // from the target column.
    input.source_column = 0;
    input.target_column = 1;
    input.text = "a";
    input.text_length = 1;
    input.start_from_root = true;
    input.extendable = true;
    it->AddColumn(input);
    std::vector<std::pair<std::string, std::string>> results;
    // SelectColumn comes after AddColumn and chooses the column whose results the loop reads.
    for (it->SelectColumn(1); !it->IsEnd(); it->Next()) {
      std::string key;
      MemoryChunk value;
      uint32_t key_id = 0, state = 0;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValue(&value));
      ASSERT_TRUE(it->GetKeyId(&key_id));
      EXPECT_TRUE(it->GetCurrentStateId(&state));
      MemoryChunk by_id;
      // Looking the record up by key id gives a second, independent answer for the same result.
      ASSERT_TRUE(trie->GetValue(key_id, 0, &by_id));
      EXPECT_EQ(Text(by_id), Text(value));
      results.emplace_back(key, Text(value));
    }
    std::sort(results.begin(), results.end());
    // "b" also exists in the trie but must not appear, as it does not start with "a".
    EXPECT_EQ(Expected(map, "a"), results);
  }
}

// A darts-clone key trie cannot be built here: the file is assembled around an image made by the
// test builder, which also checks the layout independently of Save.
TEST(VariableValueLengthTrieTest, LoadsAHandAssembledFileOverADartsCloneKeyTrie) {
  std::mt19937 rng(5);
  RecordMap map;
  for (int i = 0; i < 80; ++i) map[RandomKey(&rng)] = RandomBytes(&rng, 3);
  std::vector<std::string> keys, offsets;
  std::string records;
  for (const auto& item : map) {
    keys.push_back(item.first);
    // The offset is the total size before this record is added, giving 0, 3, 6 and so on. Keys,
    // offsets and records must stay in step for the lookups to match.
    offsets.push_back(Word(static_cast<uint32_t>(records.size())));
    records += item.second;
  }
  const std::string image = darts_clone_testing::BuildTrieImage(keys, offsets, 4);
  // The name part takes 4 + 14 = 18 bytes, and six zero bytes bring the image to offset 24.
  std::string file = Word(14) + "DartsCloneTrie" + std::string(6, '\0');
  file += image + std::string(PaddingSize(image.size(), 8), '\0');
  file += Word(16) + "FixedPhraseTable" + std::string(4, '\0');
  // Count and length together fill exactly 8 bytes, so the padding on the next line depends on the
  // record bytes alone. Fifty records, for instance, would take 150 bytes and need two more.
  file += Word(static_cast<uint32_t>(map.size())) + Word(3) + records;
  file += std::string(PaddingSize(records.size(), 8), '\0');

  VariableValueLengthTrie trie;
  // The returned size covers the whole file, so the final padding counts as consumed.
  ASSERT_EQ(file.size(), trie.Load(ChunkOf(file)));
  EXPECT_EQ(file.size(), trie.GetSerializedSize());
  EXPECT_EQ(file, Serialize(trie));
  // Only exact lookups and walks are checked for this key trie.
  ExpectMatches(map, trie, /*prefix_walks=*/false);
  EXPECT_EQ(nullptr, EditorPtr(trie.CreateEditor()));  // darts-clone is read-only

  BFSIteratorPtr it(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions()));
  ASSERT_NE(nullptr, it);
  const std::string& key = keys[0];
  BFSColumnInput input;
  input.target_column = 1;
  input.text = key.data();
  input.text_length = static_cast<int32_t>(key.size());
  input.start_from_root = true;
  it->AddColumn(input);
  it->SelectColumn(1);
  // Stops the test if there is no result, since the checks below need a current one.
  ASSERT_FALSE(it->IsEnd());
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(map[key], Text(value));
  EXPECT_TRUE(it->IsExactMatch());
}

TEST(VariableValueLengthTrieTest, RefusedLoadsKeepThePreviousParts) {
  const RecordMap map = {{"a", "1234"}, {"bc", "5678"}};
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(map);
  // The built trie lives until the end of this statement; the string keeps its serialized bytes.
  const std::string good = Serialize(*Build("DATrie", 4, &entries));
  // Counting back from the end, 24 bytes are the padded type name and 16 the table itself: count,
  // record length and two records of four bytes.
  const size_t table = good.size() - 24 - 16;  // start of the value table's type name
  ASSERT_EQ(Word(16) + "FixedPhraseTable", good.substr(table, 20));

  // Overwrites as many bytes as it is given, so the file keeps its size and the later parts keep
  // their offsets.
  auto replaced = [&good](size_t at, const std::string& bytes) {
    std::string copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The replacement names are as long as the originals, so only the name is wrong and the layout
  // still fits. At `table` + 24 lies the record count: 1000 records of four bytes would need 4000
  // bytes, far more than follow.
  const Case cases[] = {
      {"value table named as a trie", replaced(table, Word(16) + "VariableValueLen")},
      {"unknown value table", replaced(table, Word(16) + "FixedPhraseTablf")},
      {"unknown key trie", replaced(0, Word(6) + "DBTrie")},
      {"key trie name of 129 bytes", replaced(0, Word(129))},
      {"key trie name with a byte above 0x7f", replaced(4, "\xc4")},
      {"records past the end", replaced(table + 24, Word(1000))},
      {"final padding missing", good.substr(0, good.size() - 4)},
      {"nothing", ""},
  };
  VariableValueLengthTrie trie;
  // A successful load comes first, so there are parts that the refused loads could disturb.
  ASSERT_EQ(good.size(), trie.Load(ChunkOf(good)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(0u, trie.Load(ChunkOf(c.bytes)));
    // Repeated after each refusal: the keys and records of the good load must still answer, and
    // the trie must still save to the same bytes.
    ExpectMatches(map, trie, /*prefix_walks=*/true);
    EXPECT_EQ(good, Serialize(trie));
  }
  // Cuts the file short at many lengths: 0 to 64 one by one, then in steps of 101 while `n` is at
  // most good.size() - 64.
  for (size_t n = 0; n < good.size(); n += (n < 64 || n > good.size() - 64 ? 1 : 101)) {
    hmm_testing::ScopedLogCapture log;
    // A new trie for each length, because `trie` above would stay initialized from its earlier
    // load.
    VariableValueLengthTrie fresh;
    EXPECT_EQ(0u, fresh.Load(ChunkOf(good.substr(0, n)))) << n;
    EXPECT_FALSE(fresh.initialized());
  }
}

TEST(VariableValueLengthTrieTest, BuilderRefusals) {
  const std::string three = "abc";
  struct Case {
    const char* name;
    const char* key_trie_type;
    int32_t value_length;
    std::vector<std::vector<std::string>> values;  // per entry
    bool logs;
  };
  // The zero length comes without entries, so the length alone must cause the refusal. In the
  // cases of missing and wrongly sized values the first entry is valid, so checking only that one
  // would not be enough.
  const Case cases[] = {
      {"negative value length", "DATrie", -1, {{three}}, false},
      {"value length 0", "DATrie", 0, {}, false},
      {"an entry without values", "DATrie", 3, {{three}, {}}, false},
      {"an entry with two values", "DATrie", 3, {{three, three}}, false},
      {"a value of another length", "DATrie", 3, {{three}, {"abcd"}}, false},
      {"unknown key trie", "NoSuchTrie", 3, {{three}}, false},
      {"darts-clone key trie", "DartsCloneTrie", 3, {{three}}, true},
  };
  // Two keys suffice, as no case has more than two entries. They are declared outside the loop
  // because the entries point into them.
  const std::string keys[] = {"k0", "k1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TrieBuilderInterface::Entry> entries;
    for (size_t i = 0; i < c.values.size(); ++i) {
      TrieBuilderInterface::Entry entry;
      entry.key = keys[i].data();
      entry.key_length = 2;
      for (const std::string& value : c.values[i]) entry.values.push_back(ChunkOf(value));
      entries.push_back(entry);
    }
    // Created anew for each case, so that output from one refusal is not counted for the next.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(nullptr, Build(c.key_trie_type, c.value_length, &entries));
    // Only the darts-clone case is expected to log; the other refusals must be silent.
    EXPECT_EQ(c.logs, !log.entries().empty()) << log.text();
  }
}

// A key trie iterator may answer GetValue at its end without writing anything (a MultiValueTrie
// does): the record of the key visited before must not come back then.
TEST(VariableValueLengthTrieTest, AnIteratorAtItsEndResolvesNoRecord) {
  std::vector<TrieBuilderInterface::Entry> key_entries(2);
  const std::string keys[2] = {"a", "b"};
  for (int i = 0; i < 2; ++i) {
    key_entries[i].key = keys[i].data();
    key_entries[i].key_length = 1;
    // The values are the record offsets 0 and 4, matching the two 4-byte records added below.
    key_entries[i].values.push_back(ChunkOf(Word(4 * i)));
  }
  TrieBuilderInterface::Options key_options;
  key_options.key_trie_type = "DATrie";
  std::unique_ptr<TrieInterface> key_trie(MultiValueTrieBuilder().Build(key_options, &key_entries));
  ASSERT_NE(nullptr, key_trie);
  std::unique_ptr<FixedPhraseTable> records(new FixedPhraseTable(4));
  ASSERT_TRUE(records->Init());
  // The order matters: the first record gets offset 0 and the second offset 4, the values stored
  // under "a" and "b".
  ASSERT_TRUE(records->AddPhrase("rec0", 4, nullptr));
  ASSERT_TRUE(records->AddPhrase("rec1", 4, nullptr));
  // The trie takes ownership of both parts, hence the two release() calls.
  VariableValueLengthTrie trie(key_trie.release(), records.release());

  IteratorPtr it(trie.CreateIterator(0));
  ASSERT_NE(nullptr, it);
  ASSERT_TRUE(it->Push("a", 1));
  ASSERT_FALSE(it->IsEnd());
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ("rec0", Text(value));
  // An exact match has a single result, so one step reaches the end.
  it->Next();
  ASSERT_TRUE(it->IsEnd());
  // Cleared so that the empty text below proves the failed call wrote no record.
  value.Reset();
  // The iterator resets its stored offset before asking the inner one. If offset 0 from the visit
  // to "a" were kept, this would return "rec0" again.
  EXPECT_FALSE(it->GetValue(&value));
  EXPECT_EQ("", Text(value));
}

TEST(VariableValueLengthTrieTest, AnEmptyTrieAnswersNothing) {
  // Default construction leaves the trie without a key trie or a value table, so each query has to
  // answer before touching either.
  std::unique_ptr<TrieInterface> trie(new VariableValueLengthTrie());
  EXPECT_EQ("VariableValueLengthTrie", trie->GetTypeName());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  std::string key;
  uint32_t key_id = 0;
  EXPECT_FALSE(trie->Save(&persister));
  EXPECT_EQ(0u, trie->GetSerializedSize());
  EXPECT_EQ(0u, trie->GetKeyCount());
  // The owning pointers free the result if one is returned after all, so a failure here does not
  // leak.
  EXPECT_EQ(nullptr, IteratorPtr(trie->CreateIterator(0)));
  EXPECT_EQ(nullptr, BFSIteratorPtr(trie->CreateBFSIterator(TrieInterface::BFSIteratorOptions())));
  EXPECT_EQ(nullptr, EditorPtr(trie->CreateEditor()));
  EXPECT_FALSE(trie->GetKey(0, &key));
  EXPECT_FALSE(trie->GetValue(0, 0, &out));
  EXPECT_FALSE(trie->Find("a", 1, &key_id));
  EXPECT_FALSE(trie->IsValidKey("a", 1));
  EXPECT_FALSE(trie->IsValidWildcardKey("a", 1));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
