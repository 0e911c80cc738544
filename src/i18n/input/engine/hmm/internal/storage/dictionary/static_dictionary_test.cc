/*
 * Builds dictionaries from small or random rows and checks each answer against a plain model,
 * against the single getters, or against a second iterator walked in step. The parameterized tests
 * run the same checks over several layouts, while the others probe saved images, the compact key
 * index, refusals and their log messages. Rows become entries, the builder returns a dictionary,
 * and many tests save it and load the bytes again, some after changing them at computed offsets.
 * Those offsets follow the image order: header, key trie, entry table, payloads, compact index. A
 * change of that format or of the id flags has to be made here too.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"

#include <marisa.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/entry_run_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::FailingPersister;
using Entry = DictionaryBuilderInterface::Entry;

using dictionary_testing::AddKeyColumns;
using dictionary_testing::EntriesOf;
using dictionary_testing::ReferenceCrc16;
using dictionary_testing::Row;
using dictionary_testing::Saved;

// `name` becomes the suffix of the parameterized test, so there it must be unique and made of
// letters, digits and underscores.
struct Layout {
  const char* name;
  const char* key_trie;
  bool compact;
};

// The value trie is fixed to MarisaTrie because the builder refuses others at its fingerprint
// step. Category 7 is read back by the model test.
DictionaryBuilderOptions OptionsFor(const Layout& layout) {
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = layout.key_trie;
  options.value_trie_options.type_name = "MarisaTrie";
  options.compact = layout.compact;
  options.token_category = 7;
  return options;
}

// Value data is a function of the value, so entries that share a value agree on it.
std::string ValueDataOf(const std::string& value) {
  // "wxy" gives "www", "wxyz" gives nothing and a five-letter value gives one byte, so data is at
  // most 3 bytes wide.
  return std::string(value.size() % 4, value.empty() ? 'z' : value[0]);
}

// Rows are a function of the seed, so a failure can be repeated. No (key, value) pair occurs
// twice.
std::vector<Row> RandomRows(uint32_t seed, bool with_empty_keys) {
  std::mt19937 random(seed);
  std::vector<Row> rows;
  // Draws a length from min_length to max_length, both included, then that many letters from the
  // first `letters` bytes of the alphabet.
  auto text = [&](int min_length, int max_length, const char* alphabet, int letters) {
    std::string out;
    const int length = min_length + static_cast<int>(random() % (max_length - min_length + 1));
    for (int i = 0; i < length; ++i) out.push_back(alphabet[random() % letters]);
    return out;
  };
  std::vector<std::string> values;
  values.reserve(60);
  // A small pool, so that many keys share a value. The bytes 0xc3 and 0xa9 are drawn on their own,
  // which tests unsigned byte order and values that are not valid UTF-8.
  for (int i = 0; i < 60; ++i) values.push_back(text(1, 6, "wxyz\xc3\xa9", 6));
  std::set<std::pair<std::string, std::string>> seen;
  auto add = [&](const std::string& key, const std::string& value) {
    // A repeated pair is dropped, so the row count can be below the number of calls; tests must
    // use rows.size().
    if (!seen.insert({key, value}).second) return;
    // The payload is any byte value, zero included, and always exactly one byte, as the builder
    // demands.
    rows.push_back(
        {key, value, std::string(1, static_cast<char>(random() % 256)), ValueDataOf(value)});
  };
  // Keys of one to four letters over "abcd" often are prefixes of one another. "abc" gets at most
  // 300 entries from the next loop and 60 from the pool, which stays under the basic limit of 511.
  for (int i = 0; i < 400; ++i) add(text(1, 4, "abcd", 4), values[random() % values.size()]);
  // One key with many entries.
  for (int i = 0; i < 300; ++i) add("abc", text(1, 8, "pqrstuvw", 8));
  if (with_empty_keys) {
    // These values come from the pool that keyed rows use too. The model test looks up every value
    // even in the compact layout, which drops the rows themselves.
    for (int i = 0; i < 5; ++i) add("", values[random() % values.size()]);
  }
  // Unsorted input, so the order checked later is the work of the builder's sort.
  std::shuffle(rows.begin(), rows.end(), random);
  return rows;
}

// (key, value, payload) of every entry under a prefix, in iteration order.
typedef std::tuple<std::string, std::string, std::string> Triple;

// Walks the iterator to its end; to read the same entries again the caller must reset and push
// again.
std::vector<Triple> Collect(DictionaryInterface::Iterator* it) {
  std::vector<Triple> out;
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value;
    MemoryChunk payload;
    EXPECT_TRUE(it->GetKeyString(&key));
    EXPECT_TRUE(it->GetValueString(&value));
    EXPECT_TRUE(it->GetPayload(&payload));
    out.emplace_back(key, value, ChunkToString(payload));
  }
  return out;
}

class StaticDictionaryLayoutTest : public ::testing::TestWithParam<Layout> {};

// Checks one build from all sides: exact and prefix lookup, written-back ids, breadth-first
// search, the value side, libmarisa's numbering and a save and load round trip.
TEST_P(StaticDictionaryLayoutTest, RandomEntriesAgreeWithModel) {
  const Layout layout = GetParam();
  for (uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<Row> rows = RandomRows(seed, true);
    std::vector<Entry> entries = EntriesOf(rows);
    std::unique_ptr<DictionaryInterface> dictionary(
        BuildDictionaryByName("StaticDictionary", OptionsFor(layout), &entries));
    ASSERT_NE(dictionary, nullptr) << layout.name;
    // The model: entries of non-empty keys by key, values in order.
    std::multimap<std::string, std::pair<std::string, std::string>> model;
    // all_values also takes the values of rows with an empty key, while the model and `keys` leave
    // those rows out.
    std::set<std::string> keys, all_values;
    for (const Row& row : rows) {
      all_values.insert(row.value);
      if (row.key.empty()) continue;
      model.emplace(row.key, std::make_pair(row.value, row.payload));
      keys.insert(row.key);
    }
    // The basic layout counts entries with an empty key, the compact layout drops them.
    const int expected_count =
        layout.compact ? static_cast<int>(model.size()) : static_cast<int>(rows.size());
    EXPECT_EQ(dictionary->GetEntryCount(), expected_count);
    EXPECT_EQ(dictionary->GetTokenCategory(), 7);

    // Exact lookup of every key: its run in value order.
    DictionaryIteratorPtr exact(dictionary->CreateKeyIterator(0));
    ASSERT_NE(exact, nullptr);
    for (const std::string& key : keys) {
      // One iterator serves all keys; without the Reset the push would extend the previous key.
      exact->Reset();
      ASSERT_TRUE(exact->Push(key.data(), static_cast<int32_t>(key.size())));
      std::vector<Triple> expected;
      auto range = model.equal_range(key);
      for (auto it = range.first; it != range.second; ++it) {
        expected.emplace_back(key, it->second.first, it->second.second);
      }
      // std::string compares bytes as unsigned, the same order the builder uses. `got` is not
      // sorted, so the comparison below also checks the order of the run.
      std::sort(expected.begin(), expected.end());
      std::vector<Triple> got;
      uint32_t position = 0;
      for (; !exact->IsEnd(); exact->Next(), ++position) {
        EntryId id;
        ASSERT_TRUE(exact->GetEntryId(&id));
        // The low bits hold the position in the run and 0x8000 marks a key entry id: the first
        // entry has 0x8000, the third 0x8002. The runs here are shorter than 512, so the mask
        // removes nothing.
        EXPECT_EQ(id.flags, (position & 0x1ff) | 0x8000);
        std::string value, key_by_id, value_by_id;
        MemoryChunk payload, payload_by_id, data, data_by_id;
        int16_t attribute, attribute_by_id;
        ASSERT_TRUE(exact->GetValueString(&value));
        ASSERT_TRUE(exact->GetPayload(&payload));
        ASSERT_TRUE(exact->GetValueData(&data));
        ASSERT_TRUE(exact->GetValueAttribute(&attribute));
        // Every value's data is padded to the widest, 3 bytes.
        std::string padded_data = ValueDataOf(value);
        // A three-letter value carries three bytes, the widest, so "wxyz" with no data of its own
        // reads back as three zero bytes.
        padded_data.resize(3, '\0');
        EXPECT_EQ(ChunkToString(data), padded_data);
        EXPECT_EQ(attribute, ReferenceCrc16(value));
        ASSERT_TRUE(dictionary->GetKeyString(id.id, id.flags, &key_by_id));
        ASSERT_TRUE(dictionary->GetValueString(id.id, id.flags, &value_by_id));
        ASSERT_TRUE(dictionary->GetPayload(id.id, id.flags, &payload_by_id));
        // A null chunk asks only whether the entry exists.
        EXPECT_TRUE(dictionary->GetPayload(id.id, id.flags, nullptr));
        ASSERT_TRUE(dictionary->GetValueData(id.id, id.flags, &data_by_id));
        ASSERT_TRUE(dictionary->GetValueAttribute(id.id, id.flags, &attribute_by_id));
        EXPECT_EQ(key_by_id, key);
        EXPECT_EQ(value_by_id, value);
        EXPECT_EQ(ChunkToString(payload_by_id), ChunkToString(payload));
        EXPECT_EQ(ChunkToString(data_by_id), ChunkToString(data));
        EXPECT_EQ(attribute_by_id, attribute);
        got.emplace_back(key, value, ChunkToString(payload));
      }
      EXPECT_EQ(got, expected) << key;
      // One past the run, in both id forms: no entry.
      EntryId past;
      // The loop above left the iterator at its end, so it is pushed again to learn the key's id.
      exact->Reset();
      exact->Push(key.data(), static_cast<int32_t>(key.size()));
      ASSERT_TRUE(exact->GetEntryId(&past));
      std::string unused;
      // The key's id with flags 0 is read as a value entry id, and the value side has neither keys
      // nor payloads.
      EXPECT_FALSE(dictionary->GetKeyString(past.id, 0, &unused));
      EXPECT_FALSE(dictionary->GetPayload(past.id, 0, nullptr));
    }

    // Ids written back by the build resolve to the entry in both forms.
    for (size_t i = 0; i < entries.size(); ++i) {
      // The build sorted `entries` in place, and in the compact layout shortened it, so index i no
      // longer matches rows[i]. Each entry is checked against its own fields.
      const Entry& entry = entries[i];
      const std::string value(entry.value, entry.value_length);
      std::string value_by_id;
      ASSERT_TRUE(dictionary->GetValueString(entry.value_entry_id.id, entry.value_entry_id.flags,
                                             &value_by_id));
      EXPECT_EQ(value_by_id, value);
      // The build writes no key entry id for an empty key; only the value id above can be checked.
      if (entry.key_length == 0) continue;
      ASSERT_TRUE(dictionary->GetValueString(entry.key_entry_id.id, entry.key_entry_id.flags,
                                             &value_by_id));
      EXPECT_EQ(value_by_id, value);
      MemoryChunk payload;
      ASSERT_TRUE(
          dictionary->GetPayload(entry.key_entry_id.id, entry.key_entry_id.flags, &payload));
      EXPECT_EQ(ChunkToString(payload), ChunkToString(entry.payload));
    }

    // Prefix iteration from every one-letter prefix.
    DictionaryIteratorPtr prefix(dictionary->CreateKeyIterator(1));
    ASSERT_NE(prefix, nullptr);
    for (const char* first : {"a", "b", "c", "d"}) {
      prefix->Reset();
      std::multiset<Triple> expected;
      for (const auto& item : model) {
        if (item.first[0] == first[0]) {
          expected.emplace(item.first, item.second.first, item.second.second);
        }
      }
      // A push may be refused only when no key starts with the letter.
      if (!prefix->Push(first, 1)) {
        EXPECT_TRUE(expected.empty());
        continue;
      }
      const std::vector<Triple> got = Collect(prefix.get());
      // Compared as multisets, because the order of the keys under a prefix is up to the trie.
      // Repeats still count.
      EXPECT_EQ(std::multiset<Triple>(got.begin(), got.end()), expected);
    }

    // Breadth-first: a lattice of one-byte pieces for each key, exact mode.
    BFSIteratorOptions bfs_options;
    DictionaryBFSIteratorPtr bfs(dictionary->CreateBFSKeyIterator(bfs_options));
    // A null iterator is tolerated here for a key trie other than MarisaTrie; for MarisaTrie it is
    // a failure.
    if (std::string(layout.key_trie) == "MarisaTrie" || bfs != nullptr) {
      ASSERT_NE(bfs, nullptr);
      int checked = 0;
      for (const std::string& key : keys) {
        // Forty keys per seed keep the lattice walk short.
        if (++checked > 40) break;
        // Removes the columns of the previous key, so that they cannot add matches to this one.
        bfs->TruncateColumns(1);
        AddKeyColumns(key, bfs.get());
        // Each byte advances one column, so the whole key ends at the column numbered by its
        // length.
        bfs->SelectColumn(static_cast<int32_t>(key.size()));
        std::vector<std::pair<std::string, std::string>> got;
        for (; !bfs->IsEnd(); bfs->Next()) {
          std::string got_key, value;
          ASSERT_TRUE(bfs->GetKeyString(&got_key));
          ASSERT_TRUE(bfs->GetValueString(&value));
          EntryId id;
          ASSERT_TRUE(bfs->GetEntryId(&id));
          std::string value_by_id;
          ASSERT_TRUE(dictionary->GetValueString(id.id, id.flags, &value_by_id));
          EXPECT_EQ(value_by_id, value);
          int32_t state;
          ASSERT_TRUE(bfs->GetCurrentStateId(&state));
          float score;
          ASSERT_TRUE(bfs->GetStateScore(state, &score));
          // The expected score falls by one for each one-byte piece: a state reached by "abc" has
          // -3.
          EXPECT_FLOAT_EQ(score, -static_cast<float>(key.size()));
          got.emplace_back(got_key, value);
        }
        std::vector<std::pair<std::string, std::string>> expected;
        auto range = model.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
          expected.emplace_back(key, it->second.first);
        }
        std::sort(expected.begin(), expected.end());
        // The order of breadth-first results is not part of this check, so both sides are sorted.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << key;
      }
    }

    // Values: every value string found by the value iterator, with its fingerprint.
    DictionaryIteratorPtr values(dictionary->CreateValueIterator(0));
    ASSERT_NE(values, nullptr);
    for (const std::string& value : all_values) {
      values->Reset();
      ASSERT_TRUE(values->Push(value.data(), static_cast<int32_t>(value.size()))) << value;
      ASSERT_FALSE(values->IsEnd());
      std::string got;
      int16_t attribute;
      EntryId id;
      EXPECT_TRUE(values->GetValueString(&got));
      EXPECT_EQ(got, value);
      // The value side knows no keys and no payloads, so both getters must refuse.
      EXPECT_FALSE(values->GetKeyString(&got));
      EXPECT_FALSE(values->GetPayload(nullptr));
      ASSERT_TRUE(values->GetValueAttribute(&attribute));
      EXPECT_EQ(attribute, ReferenceCrc16(value));
      ASSERT_TRUE(values->GetEntryId(&id));
      // Flags 0 mark a value entry id, in contrast to the 0x8000 of the key iterators.
      EXPECT_EQ(id.flags, 0u);
    }

    // libmarisa gives the same key ids on the same key set.
    if (std::string(layout.key_trie) == "MarisaTrie") {
      // An independent trie of the same distinct keys; repeated entries of a key add nothing to
      // it.
      marisa::Keyset keyset;
      for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
      marisa::Trie trie;
      // The node order influences how keys are numbered, so the ids can be compared only with the
      // order fixed on this side.
      trie.build(keyset, MARISA_LABEL_ORDER);
      for (const Entry& entry : entries) {
        if (entry.key_length == 0) continue;
        marisa::Agent agent;
        agent.set_query(entry.key, entry.key_length);
        ASSERT_TRUE(trie.lookup(agent));
        EXPECT_EQ(agent.key().id(), entry.key_entry_id.id);
      }
    }

    // Save -> Load -> Save.
    const std::string saved = Saved(*dictionary);
    // Three promises are tied together here: the announced size is the number of bytes saved, Load
    // consumes exactly that many, and saving the loaded dictionary gives the same bytes.
    EXPECT_EQ(static_cast<int32_t>(saved.size()), dictionary->GetSerializedSize());
    StaticDictionary loaded;
    const MemoryChunk chunk = ChunkFromString(saved);
    EXPECT_EQ(loaded.Load(chunk), static_cast<int32_t>(saved.size()));
    EXPECT_EQ(Saved(loaded), saved);
    EXPECT_EQ(loaded.GetEntryCount(), dictionary->GetEntryCount());
  }
}

// The value ids met and their value strings: one string per id and one id per string.
struct ValueIds {
  // Two maps, because each direction catches a different error: one id with two strings, or one
  // string with two ids.
  std::map<uint32_t, std::string> values;
  std::map<std::string, uint32_t> ids;
};

// GetEntryFields, for every set of asked fields, against the single getters of the same entry;
// every entry read with its attribute has a value id, which names its value string in `ids`.
template <typename EntryIterator>
void ExpectFieldsOfGetters(const EntryIterator& it, const std::string& where, ValueIds* ids) {
  // Three field bits give eight sets, from 0 (the id alone) to 7 (everything).
  for (uint32_t wanted = 0; wanted < 8; ++wanted) {
    EntryFields fast, slow;
    it.GetEntryFields(wanted, &fast);
    ReadEntryFieldsByGetters(it, wanted, &slow);
    SCOPED_TRACE(where + " wanted " + std::to_string(wanted));
    ASSERT_EQ(fast.has_id, slow.has_id);
    // The value id comes along only when the attribute is asked for and the iterator stands on an
    // entry.
    EXPECT_EQ(fast.has_value_id, slow.has_id && (wanted & EntryFields::kAttribute) != 0);
    if (fast.has_value_id) {
      std::string value;
      ASSERT_TRUE(it.GetValueString(&value));
      // emplace leaves an existing pair alone and returns it, so a later entry is compared with
      // the first one seen for that id or string.
      EXPECT_EQ(ids->values.emplace(fast.value_id, value).first->second, value);
      EXPECT_EQ(ids->ids.emplace(value, fast.value_id).first->second, fast.value_id);
    }
    if (slow.has_id) {
      EXPECT_EQ(fast.id.id, slow.id.id);
      EXPECT_EQ(fast.id.flags, slow.id.flags);
    }
    EXPECT_EQ(fast.has_attribute, slow.has_attribute);
    if (slow.has_attribute) {
      EXPECT_EQ(fast.attribute, slow.attribute);
    }
    EXPECT_EQ(fast.has_payload, slow.has_payload);
    // Pointer and size are read only when the field is present; otherwise they need not be set.
    if (slow.has_payload) {
      EXPECT_EQ(std::string(fast.payload, fast.payload_size),
                std::string(slow.payload, slow.payload_size));
    }
    EXPECT_EQ(fast.has_value_data, slow.has_value_data);
    if (slow.has_value_data) {
      EXPECT_EQ(std::string(fast.value_data, fast.value_data_size),
                std::string(slow.value_data, slow.value_data_size));
    }
  }
}

// A dictionary of `rows` in `layout`.
std::unique_ptr<DictionaryInterface> BuildInLayout(const Layout& layout,
                                                   const std::vector<Row>& rows) {
  // The entries live only in this function and the ids written into them are lost on return. Tests
  // that need those ids build for themselves.
  std::vector<Entry> entries = EntriesOf(rows);
  return std::unique_ptr<DictionaryInterface>(
      BuildDictionaryByName("StaticDictionary", OptionsFor(layout), &entries));
}

// Over every entry met by exact, prefix and breadth-first iterators, at the ends of runs, after
// pops and after a refused push (which ends the iterator even while it stood on a run).
TEST_P(StaticDictionaryLayoutTest, EntryFieldsInOneCallAreTheGettersAnswers) {
  // The builder's value trie is a MarisaTrie, read in place; the DATrie key trie's runs are not.
  const std::vector<Row> rows = RandomRows(4, true);
  const std::unique_ptr<DictionaryInterface> dictionary = BuildInLayout(GetParam(), rows);
  ASSERT_NE(dictionary, nullptr) << GetParam().name;
  // Shared by all iterators of the test, so exact, prefix and breadth-first search must agree on
  // the id of a value.
  ValueIds ids;
  std::set<std::string> keys;
  for (const Row& row : rows) {
    if (!row.key.empty()) keys.insert(row.key);
  }
  for (int type : {0, 1}) {
    DictionaryIteratorPtr it(dictionary->CreateKeyIterator(type));
    ASSERT_NE(it, nullptr);
    for (const std::string& key : keys) {
      it->Reset();
      // Pushing byte by byte stops at each prefix of the key, including prefixes that are not keys
      // and have no run in exact mode.
      for (size_t i = 0; i < key.size(); ++i) {
        if (!it->Push(key.data() + i, 1)) break;
        // The bound keeps the prefix iterator from walking a large part of the dictionary again
        // for each short prefix.
        for (int n = 0; !it->IsEnd() && n < 400; it->Next(), ++n) {
          ExpectFieldsOfGetters(*it, key + " at " + std::to_string(i), &ids);
        }
        // At the end of the run, and after a pop that clears it.
        ExpectFieldsOfGetters(*it, key + " ended", &ids);
      }
      // Popping the last byte changes the current node, so fields kept from the old run must not
      // be answered any more.
      if (it->Pop()) ExpectFieldsOfGetters(*it, key + " popped", &ids);
      // A refused push ends the iterator, even while a run was current.
      it->Reset();
      ASSERT_TRUE(it->Push(key.data(), static_cast<int32_t>(key.size())));
      ASSERT_FALSE(it->IsEnd());
      // Keys use the letters a to d only, so no key continues with 0xff and the push must fail.
      EXPECT_FALSE(it->Push("\xff", 1));
      EXPECT_TRUE(it->IsEnd());
      EntryId id;
      // With the iterator ended there is no entry, so even the id is refused, and the single call
      // must report every field as absent.
      EXPECT_FALSE(it->GetEntryId(&id));
      ExpectFieldsOfGetters(*it, key + " refused", &ids);
    }
  }
  BFSIteratorOptions bfs_options;
  DictionaryBFSIteratorPtr bfs(dictionary->CreateBFSKeyIterator(bfs_options));
  ASSERT_NE(bfs, nullptr);
  for (const std::string& key : keys) {
    bfs->TruncateColumns(1);
    AddKeyColumns(key, bfs.get());
    bfs->SelectColumn(static_cast<int32_t>(key.size()));
    for (; !bfs->IsEnd(); bfs->Next()) ExpectFieldsOfGetters(*bfs, key + " breadth-first", &ids);
    // The same comparison after the last match of the column, where no entry is current.
    ExpectFieldsOfGetters(*bfs, key + " breadth-first ended", &ids);
  }
}

// NextKey stands where Next stands after a key's last entry, from any entry of the key, over
// exact and prefix iterators.
TEST_P(StaticDictionaryLayoutTest, NextKeyIsNextFromTheKeysLastEntry) {
  // Two iterators walk the same prefix: by_entry uses Next alone and gives the reference, by_key
  // jumps with NextKey.
  const std::vector<Row> rows = RandomRows(4, true);
  const std::unique_ptr<DictionaryInterface> dictionary = BuildInLayout(GetParam(), rows);
  ASSERT_NE(dictionary, nullptr) << GetParam().name;
  std::set<std::string> prefixes;
  for (const Row& row : rows) {
    // Prefixes are taken from the rows themselves, so each push below must succeed; exact mode may
    // still find no entry at some.
    for (size_t n = 1; n <= row.key.size(); ++n) prefixes.insert(row.key.substr(0, n));
  }
  int skipped = 0;
  for (int type : {0, 1}) {
    DictionaryIteratorPtr by_entry(dictionary->CreateKeyIterator(type));
    DictionaryIteratorPtr by_key(dictionary->CreateKeyIterator(type));
    for (const std::string& prefix : prefixes) {
      SCOPED_TRACE(prefix + " type " + std::to_string(type));
      for (DictionaryInterface::Iterator* it : {by_entry.get(), by_key.get()}) {
        it->Reset();
        ASSERT_TRUE(it->Push(prefix.data(), static_cast<int32_t>(prefix.size())));
      }
      // Every other key by_key walks with by_entry entry by entry; at the others it steps one
      // entry in (when the key has two) and skips the rest.
      for (bool skip = false; !by_entry->IsEnd(); skip = !skip) {
        // Both stand at the start of the same key at the top of each round.
        ASSERT_FALSE(by_key->IsEnd());
        EntryId key_start, id, other;
        // The id part of an EntryId is the same for all entries of a key, so a change of it marks
        // the next key.
        ASSERT_TRUE(by_entry->GetEntryId(&key_start));
        // Takes by_entry past the whole key, whether by_key follows or waits.
        while (!by_entry->IsEnd() && by_entry->GetEntryId(&id) && id.id == key_start.id) {
          if (!skip) {
            ASSERT_TRUE(by_key->GetEntryId(&other));
            EXPECT_EQ(other, id);
            by_key->Next();
          }
          by_entry->Next();
        }
        if (skip) {
          // Steps off the first entry, so that NextKey is tried from inside a run and not just
          // from its start.
          by_key->Next();
          // For a key with a single entry Next has already reached the next key, and NextKey would
          // then skip a key too many.
          if (!by_key->IsEnd() && by_key->GetEntryId(&id) && id.id == key_start.id) {
            by_key->NextKey();
            ++skipped;
          }
        }
        // Compared after each key, so a wrong jump is reported near the key that caused it.
        ASSERT_EQ(by_key->IsEnd(), by_entry->IsEnd());
      }
      EXPECT_TRUE(by_key->IsEnd());
      // After the end, both pop and push alike.
      if (prefix.size() > 1) {
        // NextKey must also leave the iterator's path intact. Only the agreement of the two
        // iterators is checked, not which answer they give.
        ASSERT_TRUE(by_entry->Pop());
        ASSERT_TRUE(by_key->Pop());
        const std::string last = prefix.substr(prefix.size() - 1);
        EXPECT_EQ(by_entry->Push(last.data(), 1), by_key->Push(last.data(), 1));
        EXPECT_EQ(by_entry->IsEnd(), by_key->IsEnd());
      }
    }
  }
  // Proves that NextKey was really called; without it the test could pass on keys with one entry
  // each.
  EXPECT_GT(skipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StaticDictionaryLayoutTest,
                         ::testing::Values(Layout{"basic", "MarisaTrie", false},
                                           Layout{"basic_datrie", "DATrie", false},
                                           Layout{"compact", "MarisaTrie", true}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           // The layout's name replaces the default index in the test name.
                           return std::string(info.param.name);
                         });

// Calls the builder class directly, while BuildInLayout goes through the registered alias.
std::unique_ptr<DictionaryInterface> BuildRows(const std::vector<Row>& rows,
                                               const DictionaryBuilderOptions& options) {
  std::vector<Entry> entries = EntriesOf(rows);
  return std::unique_ptr<DictionaryInterface>(StaticDictionaryBuilder().Build(options, &entries));
}

// A failed Load must change nothing, so the dictionary loaded first has to survive hundreds of
// refusals.
TEST(StaticDictionaryTest, EveryTruncationIsRefusedAndKeepsThePreviousState) {
  for (const Layout& layout :
       {Layout{"basic", "MarisaTrie", false}, Layout{"compact", "MarisaTrie", true}}) {
    const std::vector<Row> rows = RandomRows(9, false);
    // Forty rows keep the image small, since the loop loads once for each possible length.
    const std::unique_ptr<DictionaryInterface> built =
        BuildRows(std::vector<Row>(rows.begin(), rows.begin() + 40), OptionsFor(layout));
    ASSERT_NE(built, nullptr);
    const std::string saved = Saved(*built);
    const MemoryChunk chunk = ChunkFromString(saved);
    StaticDictionary dictionary;
    ASSERT_EQ(dictionary.Load(chunk), static_cast<int32_t>(saved.size()));
    // Cuts run from the empty image to one byte short, so they fall inside each section and its
    // padding.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
      EXPECT_EQ(dictionary.Load(ChunkFromString(saved.substr(0, cut))), 0) << cut;
    }
    // One comparison after the loop is enough, because state damaged by an earlier refusal would
    // show in the saved bytes.
    EXPECT_EQ(Saved(dictionary), saved);
  }
}

TEST(StaticDictionaryTest, SaveStopsAtTheFirstFailedWrite) {
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "x", "\x01", ""}, {"a", "y", "\x02", ""}, {"b", "x", "\x03", ""}},
                OptionsFor({"compact", "MarisaTrie", true}));
  ASSERT_NE(built, nullptr);
  // With -1 no write fails; this run only learns how many writes a full save makes.
  FailingPersister counting(-1);
  ASSERT_TRUE(built->Save(&counting));
  for (int fail_at = 0; fail_at < counting.calls(); ++fail_at) {
    FailingPersister failing(fail_at);
    EXPECT_FALSE(built->Save(&failing));
    // The count stops at the failed write: failing the third, with fail_at 2, gives 3 calls and no
    // attempt after it.
    EXPECT_EQ(failing.calls(), fail_at + 1);
  }
  EXPECT_FALSE(built->Save(nullptr));
}

TEST(StaticDictionaryTest, EntryTableLengthWithAHighWordIsRefused) {
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "x", "\x01", ""}}, OptionsFor({"basic", "MarisaTrie", false}));
  ASSERT_NE(built, nullptr);
  std::string saved = Saved(*built);
  // The 21 in the offset below is two four-byte name lengths, two u32 fields and five flag bytes.
  // With two ten-byte names the header is 41 bytes, padded to 48.
  const StaticDictionary* dictionary = static_cast<const StaticDictionary*>(built.get());
  // The u64 length follows the header and the padded key trie.
  const uint32_t offset =
      static_cast<uint32_t>(PaddedSize(21 + 2 * std::string("MarisaTrie").size(), 8) +
                            PaddedSize(dictionary->key_trie()->GetSerializedSize(), 8));
  // One entry of four bytes. The check also proves that the offset is right before bytes are
  // changed there.
  ASSERT_EQ(DecodeFixed64(saved.data() + offset), 4u);
  // Sets bit 32 of the little-endian length, making it 2^32 + 4. A reader that kept only the low
  // 32 bits would see 4 and accept it.
  saved[offset + 4] = 1;
  StaticDictionary loaded;
  EXPECT_EQ(loaded.Load(ChunkFromString(saved)), 0);
  // An entry table of fewer elements than entries.
  saved[offset + 4] = 0;
  saved[offset] = 3;
  EXPECT_EQ(loaded.Load(ChunkFromString(saved)), 0);
  saved[offset] = 4;
  // With the length restored the image loads, so the refusals above came from the length and
  // nothing else.
  EXPECT_EQ(loaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
}

// A flag byte that chooses the layout or answers GetHeaderFlag is 0 or 1; another value is refused
// with one ERROR line naming the flag. The reserved byte is kept whatever it holds.
TEST(StaticDictionaryTest, FlagBytesOtherThanZeroAndOneAreRefused) {
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "x", "\x01", ""}}, OptionsFor({"basic", "MarisaTrie", false}));
  ASSERT_NE(built, nullptr);
  const std::string saved = Saved(*built);
  // The five flag bytes follow the two trie type names and the two u32 fields.
  const size_t flags = 4 + 10 + 4 + 10 + 8;
  // In the order of the image. The null entry stands for the reserved byte, which has no rule to
  // break.
  const char* const names[] = {"has_fingerprints", "compact", "value_only", nullptr, "header_flag"};
  for (size_t i = 0; i < 5; ++i) {
    // The smallest value past 1, the high bit alone and all bits set, so a test of a single bit
    // would not be enough.
    for (const uint8_t value : {2, 0x80, 0xff}) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(value));
      std::string changed = saved;
      changed[flags + i] = static_cast<char>(value);
      StaticDictionary loaded;
      hmm_testing::ScopedLogCapture log;
      if (names[i] == nullptr) {
        // The reserved byte must load and come back unchanged when saved.
        ASSERT_EQ(loaded.Load(ChunkFromString(changed)), static_cast<int32_t>(saved.size()));
        EXPECT_EQ(Saved(loaded), changed);
        continue;
      }
      EXPECT_EQ(loaded.Load(ChunkFromString(changed)), 0);
      EXPECT_EQ(loaded.GetEntryCount(), 0);
      // Exactly one line, so a refusal is not reported again by a later step.
      ASSERT_EQ(log.entries().size(), 1u) << log.text();
      EXPECT_TRUE(log.Contains(std::string("StaticDictionary: flag ") + names[i] + " is " +
                               std::to_string(value) + ", not 0 or 1"))
          << log.text();
    }
  }
}

// Key index vectors A and B of a compact dictionary, read back from its image.
struct KeyIndex {
  // Parallel vectors: starts[i] is the first entry of keys[i]. The last pair is a closing one, the
  // key count with the entry count.
  std::vector<uint32_t> keys, starts;
};

// Skips header, key trie, entry table and payloads, then reads two vectors in a row. Meant for a
// compact image; a basic one has no index there.
KeyIndex ReadKeyIndex(const StaticDictionary& dictionary, const std::string& saved) {
  KeyIndex index;
  const StaticDictionaryHeader& header = dictionary.header();
  uint64_t offset = PaddedSize(21 + header.key_trie_type.size() + header.value_trie_type.size(), 8);
  offset += PaddedSize(dictionary.key_trie()->GetSerializedSize(), 8);
  // The entry table is preceded by its unpadded u64 length, hence 8 bytes plus the padded size.
  offset += 8 + PaddedSize(DecodeFixed64(saved.data() + offset), 8);
  // One payload byte per entry.
  offset += PaddedSize(header.entry_count, 8);
  for (std::vector<uint32_t>* out : {&index.keys, &index.starts}) {
    FlatVector<64> vector;
    const uint32_t used = vector.Load(ChunkFromString(saved.substr(offset)));
    for (uint32_t i = 0; i < vector.size(); ++i) out->push_back(vector.Get(i));
    // Load reports how many bytes it used, which is where the second vector begins.
    offset += used;
  }
  return index;
}

// `built` again with its values in a new trie of `value_trie` (whose ids the entries then name)
// and with or without the fingerprint table: layouts that the loader takes and the builder does
// not write.
std::unique_ptr<StaticDictionary> WithValueTrie(const DictionaryInterface& built,
                                                const char* value_trie, bool fingerprints) {
  const StaticDictionary& source = static_cast<const StaticDictionary&>(built);
  const StaticDictionaryHeader& header = source.header();
  const std::string saved = Saved(source);
  StaticDictionary::Parts parts;
  // Starts from the source header, so counts, flags and the key trie type carry over and only the
  // two changed fields are set.
  parts.header = header;
  parts.header.value_trie_type = value_trie;
  parts.header.has_fingerprints = fingerprints ? 1 : 0;
  // The saved key trie, entry table, payloads and compact index.
  uint64_t offset = PaddedSize(21 + header.key_trie_type.size() + header.value_trie_type.size(), 8);
  parts.key_trie.reset(CreateTrieByName(header.key_trie_type));
  // The chunk runs on past the key trie to the end of the image; Load takes what belongs to the
  // trie, and its serialized size then moves the offset.
  if (parts.key_trie == nullptr ||
      parts.key_trie->Load(ChunkFromString(saved.substr(offset))) == 0) {
    ADD_FAILURE() << "the saved key trie does not load";
    return nullptr;
  }
  offset += PaddedSize(parts.key_trie->GetSerializedSize(), 8);
  const uint64_t table_size = DecodeFixed64(saved.data() + offset);
  const std::string table = saved.substr(offset + 8, table_size);
  offset += 8 + PaddedSize(table_size, 8);
  parts.payloads = ChunkFromString(saved.substr(offset, header.entry_count));
  // The values in the new trie, and the entries' value ids in its ids.
  const TrieInterface& values = *source.value_trie();
  // Indexed by old value id. It gets its full size at once, because the trie entries below keep
  // pointers into these strings.
  std::vector<std::string> words(values.GetKeyCount());
  std::vector<TrieBuilderInterface::Entry> trie_entries(words.size());
  for (uint32_t id = 0; id < words.size(); ++id) {
    EXPECT_TRUE(values.GetKey(id, &words[id]));
    trie_entries[id].key = words[id].data();
    trie_entries[id].key_length = static_cast<int>(words[id].size());
    MemoryChunk data;
    EXPECT_TRUE(values.GetValue(id, 0, &data));
    trie_entries[id].values.push_back(data);
  }
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(value_trie));
  if (builder == nullptr) {
    ADD_FAILURE() << "no builder of " << value_trie;
    return nullptr;
  }
  TrieBuilderInterface::Options options;
  // The same value length that BasicBuilder passes for its value trie.
  options.value_length = 4;
  std::vector<TrieBuilderInterface::Entry> built_entries = trie_entries;
  parts.value_trie.reset(builder->Build(options, &built_entries));
  if (parts.value_trie == nullptr) {
    ADD_FAILURE() << "the " << value_trie << " of the values is not built";
    return nullptr;
  }
  // The new trie may number the values differently, so ids are matched through the strings and not
  // by position.
  std::map<std::string, uint32_t> new_ids;
  for (const TrieBuilderInterface::Entry& entry : built_entries) {
    new_ids[std::string(entry.key, static_cast<size_t>(entry.key_length))] = entry.key_id;
  }
  std::vector<uint32_t> ids(header.entry_count);
  if (header.compact) {
    FlatVector<64> packed;
    if (packed.Load(ChunkFromString(table)) == 0) {
      ADD_FAILURE() << "the saved packed entries do not load";
      return nullptr;
    }
    // An old id leads to its word and the word to its new id. The order of entries stays, so
    // payloads remain valid.
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = new_ids[words[packed.Get(i)]];
    parts.packed_entries.reset(new FlatVector<64>());
    EXPECT_TRUE(parts.packed_entries->Build(ids));
    // The index depends on the lengths of the runs alone, which new value ids do not change.
    const KeyIndex index = ReadKeyIndex(source, saved);
    parts.index_keys.reset(new FlatVector<64>());
    parts.index_starts.reset(new FlatVector<64>());
    EXPECT_TRUE(parts.index_keys->Build(index.keys));
    EXPECT_TRUE(parts.index_starts->Build(index.starts));
  } else {
    // The basic table holds one four-byte value id per entry, remapped slot by slot.
    std::string remapped(table.size(), '\0');
    for (uint32_t i = 0; i < ids.size(); ++i) {
      EncodeFixed32(&remapped[i * 4], new_ids[words[DecodeFixed32(table.data() + i * 4)]]);
    }
    parts.entry_table = ChunkFromString(remapped);
  }
  if (fingerprints) {
    // Two bytes per value in slots of the new ids, as the builder lays them out; a table in the
    // old order would answer the fingerprint of another value.
    std::string table_bytes(words.size() * 2, '\0');
    for (const auto& word : new_ids) {
      const int16_t fingerprint = ReferenceCrc16(word.first);
      std::memcpy(&table_bytes[word.second * 2], &fingerprint, 2);
    }
    parts.fingerprints = ChunkFromString(table_bytes);
  }
  std::unique_ptr<StaticDictionary> dictionary(new StaticDictionary());
  if (!dictionary->Install(&parts)) {
    ADD_FAILURE() << "the parts do not install";
    return nullptr;
  }
  return dictionary;
}

// Runs of entries read at once (ReadEntryRun) are the entries read one by one, with the same
// fields in the same order, over exact, prefix and breadth-first iterators, for every set of
// fields asked and runs of any bound: in every layout, with and without fingerprints, with values
// read in place or from a DATrie. A compact key of 600 entries has positions past nine bits.
TEST(StaticDictionaryTest, EntryRunsReadAsEntryByEntry) {
  // `value_trie` and `fingerprints` take effect together: with a null trie the dictionary stays as
  // built and the flag only describes it.
  struct Case {
    const char* name;
    Layout layout;
    // Null: as built (MarisaTrie values with fingerprints).
    const char* value_trie;
    bool fingerprints;
  };
  const Layout basic{"basic", "MarisaTrie", false};
  const Layout compact{"compact", "MarisaTrie", true};
  const Case cases[] = {
      {"basic", basic, nullptr, true},
      {"basic DATrie keys", {"basic_datrie", "DATrie", false}, nullptr, true},
      {"compact", compact, nullptr, true},
      {"basic without fingerprints", basic, "MarisaTrie", false},
      {"basic DATrie values", basic, "DATrie", false},
      {"compact DATrie values with fingerprints", compact, "DATrie", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows with an empty key are used in the basic layouts only, where they are kept.
    std::vector<Row> rows = RandomRows(4, !c.layout.compact);
    if (c.layout.compact) {
      // 600 entries under "dd" pass both the nine-bit position and the basic limit of 511, so only
      // compact cases get them.
      for (int i = 0; i < 600; ++i) rows.push_back({"dd", "v" + std::to_string(i), "\x07", "x"});
    }
    std::unique_ptr<DictionaryInterface> dictionary = BuildInLayout(c.layout, rows);
    ASSERT_NE(dictionary, nullptr);
    if (c.value_trie != nullptr) {
      dictionary = WithValueTrie(*dictionary, c.value_trie, c.fingerprints);
      ASSERT_NE(dictionary, nullptr);
    }
    // The empty prefix makes the prefix iterator walk all keys, so runs of different keys follow
    // each other.
    std::set<std::string> prefixes = {""};
    for (const Row& row : rows) {
      for (size_t n = 1; n <= row.key.size(); ++n) prefixes.insert(row.key.substr(0, n));
    }
    int read = 0;
    // Ids alone, the payload alone, the merges' sets, and the attribute with the value data.
    constexpr uint32_t kAttribute = EntryFields::kAttribute;
    constexpr uint32_t kPayload = EntryFields::kPayload;
    constexpr uint32_t kValueData = EntryFields::kValueData;
    for (const uint32_t wanted : {0u, kPayload, kAttribute | kPayload,
                                  kAttribute | kPayload | kValueData, kAttribute | kValueData}) {
      // A bound of 1 reads entry by entry, 7 cuts runs at uneven places and 64 takes most short
      // runs whole.
      for (const size_t max : {size_t{1}, size_t{7}, size_t{64}}) {
        SCOPED_TRACE(testing::Message() << "wanted " << wanted << " max " << max);
        for (int type : {0, 1}) {
          DictionaryIteratorPtr by_entry(dictionary->CreateKeyIterator(type));
          DictionaryIteratorPtr by_run(dictionary->CreateKeyIterator(type));
          for (const std::string& prefix : prefixes) {
            SCOPED_TRACE(prefix + " type " + std::to_string(type));
            by_entry->Reset();
            by_run->Reset();
            const int32_t length = static_cast<int32_t>(prefix.size());
            // In exact mode a prefix may be no key; what matters is that both iterators answer the
            // push alike.
            ASSERT_EQ(by_entry->Push(prefix.data(), length), by_run->Push(prefix.data(), length));
            read += dictionary_testing::ExpectRunsReadAsEntries(*dictionary, wanted, max,
                                                                by_entry.get(), by_run.get());
          }
        }
        DictionaryBFSIteratorPtr by_entry(dictionary->CreateBFSKeyIterator(BFSIteratorOptions()));
        DictionaryBFSIteratorPtr by_run(dictionary->CreateBFSKeyIterator(BFSIteratorOptions()));
        for (const std::string& prefix : prefixes) {
          // An empty text gives no column to select.
          if (prefix.empty()) continue;
          SCOPED_TRACE(prefix + " breadth-first");
          for (DictionaryInterface::BFSIterator* it : {by_entry.get(), by_run.get()}) {
            it->TruncateColumns(1);
            AddKeyColumns(prefix, it);
            it->SelectColumn(static_cast<int32_t>(prefix.size()));
          }
          read += dictionary_testing::ExpectRunsReadAsEntries(*dictionary, wanted, max,
                                                              by_entry.get(), by_run.get());
        }
      }
    }
    // A lower bound on the entries compared, so that empty walks cannot make the test pass.
    EXPECT_GT(read, 10000);
  }
}

// A compact key may own more entries than nine bits count: every entry, at any position, is
// named by its id, as the iterators hand it over and as the build writes it back.
TEST(StaticDictionaryTest, EveryEntryOfALongCompactKeyIsNamedByItsId) {
  // "a" with two entries comes before the long key and "z" after it, so the long run neither
  // starts at entry 0 nor ends the table.
  std::vector<Row> rows = {{"a", "a0", "\x01", ""}, {"a", "a1", "\x02", ""}};
  for (int i = 0; i < 600; ++i) {
    char value[8];
    // Three digits with leading zeros make byte order equal to numeric order, so "w" and i is the
    // entry at position i.
    std::snprintf(value, sizeof(value), "w%03d", i);
    // Payloads run from 1 to 250 and repeat. A position cut to nine bits would still show: entry
    // 512 has payload 13, entry 0 has 1.
    rows.push_back({"k", value, std::string(1, static_cast<char>(i % 250 + 1)), ""});
  }
  rows.push_back({"z", "z0", "\x03", ""});
  std::vector<Entry> entries = EntriesOf(rows);
  std::unique_ptr<DictionaryInterface> dictionary(BuildDictionaryByName(
      "StaticDictionary", OptionsFor({"compact", "MarisaTrie", true}), &entries));
  ASSERT_NE(dictionary, nullptr);
  // The ids written back.
  std::set<std::pair<uint32_t, uint32_t>> ids;
  for (const Entry& entry : entries) {
    const std::string value(entry.value, static_cast<size_t>(entry.value_length));
    std::string by_id;
    EXPECT_TRUE(
        dictionary->GetValueString(entry.key_entry_id.id, entry.key_entry_id.flags, &by_id));
    EXPECT_EQ(by_id, value);
    // All (id, flags) pairs must differ; if position 512 wrapped to 0, the second insert would
    // fail.
    EXPECT_TRUE(ids.insert({entry.key_entry_id.id, entry.key_entry_id.flags}).second) << value;
  }
  // The ids the iterators hand over, one by one and in runs.
  DictionaryIteratorPtr it(dictionary->CreateKeyIterator(0));
  ASSERT_TRUE(it->Push("k", 1));
  int position = 0;
  for (; !it->IsEnd(); it->Next(), ++position) {
    EntryId id;
    std::string value, by_id;
    MemoryChunk payload, payload_by_id;
    ASSERT_TRUE(it->GetEntryId(&id));
    // Below 512 the ids of every other layout.
    EXPECT_EQ(id.flags, 0x8000u | static_cast<uint32_t>(position));
    ASSERT_TRUE(it->GetValueString(&value));
    ASSERT_TRUE(it->GetPayload(&payload));
    EXPECT_TRUE(dictionary->GetValueString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, value) << "entry " << position;
    EXPECT_TRUE(dictionary->GetPayload(id.id, id.flags, &payload_by_id));
    EXPECT_EQ(ChunkToString(payload_by_id), ChunkToString(payload)) << "entry " << position;
  }
  EXPECT_EQ(position, 600);
  DictionaryIteratorPtr by_entry(dictionary->CreateKeyIterator(0));
  DictionaryIteratorPtr by_run(dictionary->CreateKeyIterator(0));
  ASSERT_TRUE(by_entry->Push("k", 1));
  ASSERT_TRUE(by_run->Push("k", 1));
  // A bound of 1000 is above the run's 600 entries, so the bound itself never cuts the run.
  EXPECT_EQ(dictionary_testing::ExpectRunsReadAsEntries(*dictionary, EntryFields::kPayload, 1000,
                                                        by_entry.get(), by_run.get()),
            600);
}

TEST(StaticDictionaryTest, CompactKeyIndexOfTheExample) {
  // Keys 0-4 with runs 1, 3, 1, 1, 2.
  const std::vector<Row> rows = {{"a", "1", "", ""},     {"b", "2", "\x01", ""},
                                 {"b", "3", "\x02", ""}, {"b", "4", "\x03", ""},
                                 {"c", "5", "\x04", ""}, {"d", "6", "\x05", ""},
                                 {"e", "7", "\x06", ""}, {"e", "8", "\x07", ""}};
  std::vector<Row> fixed = rows;
  // The builder takes only one-byte payloads, so the empty one becomes a single zero byte.
  for (Row& row : fixed) row.payload = std::string(1, row.payload.empty() ? 0 : row.payload[0]);
  fixed[0].payload = std::string(1, '\0');
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows(fixed, OptionsFor({"compact", "MarisaTrie", true}));
  ASSERT_NE(built, nullptr);
  const StaticDictionary& dictionary = static_cast<const StaticDictionary&>(*built);
  const KeyIndex index = ReadKeyIndex(dictionary, Saved(dictionary));
  // Keys 1 and 4 have several entries and 5 is the key count. Key 1 starts after one entry, key 4
  // after 1 + 3 + 1 + 1 = 6, and 8 is the entry count.
  EXPECT_EQ(index.keys, (std::vector<uint32_t>{1, 4, 5}));
  EXPECT_EQ(index.starts, (std::vector<uint32_t>{1, 6, 8}));
  // Entry of key 2 ("c") is 4, its value "5".
  std::string value;
  // Key 2 is not listed. The next listed key, 4, starts at 6 and keys 2 and 3 hold one entry each,
  // so key 2 is at 6 - 2 = 4.
  ASSERT_TRUE(built->GetValueString(2, 0x8000, &value));
  EXPECT_EQ(value, "5");
  // Position 1 of key 4 is entry 6 + 1 = 7, the last one.
  ASSERT_TRUE(built->GetValueString(4, 0x8001, &value));
  EXPECT_EQ(value, "8");
  // Position 2 would be entry 8, which is the closing start and no entry.
  EXPECT_FALSE(built->GetValueString(4, 0x8002, &value));
}

TEST(StaticDictionaryTest, InconsistentKeyIndexesAreRefused) {
  struct Case {
    const char* name;
    // A listed key's run is the distance to the next start less the single-entry keys between. For
    // {1, 4, 5} and {1, 6, 8}, key 1 has 6 - 1 - 2 = 3 entries; with 4 in place of 6 it would have
    // 1 and must not be listed.
    std::vector<uint32_t> keys, starts;
    // In the longest run key 1 has 32772 - 1 - 3 = 32768 entries, after one entry of key 0 and
    // before one each of keys 2 to 4.
    uint32_t entries;
    bool ok;
  };
  // Five keys.
  const Case cases[] = {
      {"example", {1, 4, 5}, {1, 6, 8}, 8, true},
      {"no multi-entry key", {5}, {5}, 5, true},
      {"sentinel not the key count", {1, 4}, {1, 8}, 8, false},
      {"last start not the entry count", {1, 4, 5}, {1, 6, 9}, 8, false},
      {"first start not the first key", {1, 4, 5}, {2, 6, 8}, 8, false},
      {"not ascending", {4, 1, 5}, {4, 6, 8}, 8, false},
      {"listed key with one entry", {1, 4, 5}, {1, 4, 8}, 8, false},
      {"sizes differ", {1, 4, 5}, {1, 6}, 8, false},
      {"empty", {}, {}, 0, false},
      // Key 1 owns 32768 entries, the most that positions name, or one more.
      {"longest run", {1, 5}, {1, 32772}, 32772, true},
      {"run past the positions", {1, 5}, {1, 32773}, 32773, false},
  };
  for (const Case& c : cases) {
    std::vector<Row> rows;
    // Five keys of one entry each; only the key trie of this build is used, to give the parts a
    // real key count of 5.
    for (const char* key : {"a", "b", "c", "d", "e"}) rows.push_back({key, key, "\x01", ""});
    std::vector<Entry> entries = EntriesOf(rows);
    std::unique_ptr<DictionaryInterface> built(
        StaticDictionaryBuilder().Build(OptionsFor({"compact", "MarisaTrie", true}), &entries));
    ASSERT_NE(built, nullptr);
    StaticDictionary::Parts parts;
    parts.header.key_trie_type = parts.header.value_trie_type = "MarisaTrie";
    parts.header.compact = 1;
    parts.header.entry_count = c.entries;
    parts.key_trie.reset(CreateTrieByName("MarisaTrie"));
    const std::string saved = Saved(*built);
    const StaticDictionary& source = static_cast<const StaticDictionary&>(*built);
    // Tries of the five keys.
    MemoryChunk key_image;
    MemoryChunkStoragePersister key_out(&key_image);
    ASSERT_TRUE(source.key_trie()->Save(&key_out));
    ASSERT_NE(parts.key_trie->Load(key_image), 0u);
    parts.value_trie.reset(CreateTrieByName("MarisaTrie"));
    // The key trie's image serves as value trie too. Any loadable trie will do, because each entry
    // names value 0.
    ASSERT_NE(parts.value_trie->Load(key_image), 0u);
    // Payloads and packed entries get exactly c.entries elements, so their sizes cannot be the
    // reason for a refusal.
    parts.payloads = ChunkFromString(std::string(c.entries, '\x01'));
    parts.packed_entries.reset(new FlatVector<64>());
    ASSERT_TRUE(parts.packed_entries->Build(std::vector<uint32_t>(c.entries, 0)));
    parts.index_keys.reset(new FlatVector<64>());
    parts.index_starts.reset(new FlatVector<64>());
    ASSERT_TRUE(parts.index_keys->Build(c.keys));
    ASSERT_TRUE(parts.index_starts->Build(c.starts));
    StaticDictionary dictionary;
    // Install is the point under test: building the vectors succeeds even for inconsistent cases.
    EXPECT_EQ(dictionary.Install(&parts), c.ok) << c.name;
  }
}

TEST(StaticDictionaryTest, ValueOnlyHasNoKeySide) {
  DictionaryBuilderOptions options = OptionsFor({"basic", "MarisaTrie", false});
  options.build_value_only = 1;
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "x", "\x01", ""}, {"b", "y", "", ""}}, options);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->CreateKeyIterator(0), nullptr);
  EXPECT_EQ(built->CreateBFSKeyIterator(BFSIteratorOptions()), nullptr);
  std::string text;
  // 0x8000 asks for a key entry, and without a key trie there is none to find.
  EXPECT_FALSE(built->GetKeyString(0, 0x8000, &text));
  DictionaryIteratorPtr values(built->CreateValueIterator(1));
  ASSERT_NE(values, nullptr);
  // An empty prefix in prefix mode reaches all values, here "x" and "y".
  ASSERT_TRUE(values->Push("", 0));
  int seen = 0;
  for (; !values->IsEnd(); values->Next()) ++seen;
  EXPECT_EQ(seen, 2);
  const std::string saved = Saved(*built);
  StaticDictionary loaded;
  EXPECT_EQ(loaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
  EXPECT_EQ(Saved(loaded), saved);
}

TEST(StaticDictionaryTest, ValueDataWidthAndSingleEntry) {
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "p", "\x01", "ab"},
                 {"b", "q", "\x02", std::string("cd\0\0", 4)},
                 {"c", "r", "\x03", ""}},
                OptionsFor({"basic", "MarisaTrie", false}));
  ASSERT_NE(built, nullptr);
  MemoryChunk data;
  const char* expected[] = {"ab", "cd", std::string(2, '\0').c_str()};
  (void)expected;
  ASSERT_TRUE(built->GetValueData(0, 0x8000, &data));
  EXPECT_EQ(ChunkToString(data), "ab");
  ASSERT_TRUE(built->GetValueData(1, 0x8000, &data));
  EXPECT_EQ(ChunkToString(data), "cd");
  ASSERT_TRUE(built->GetValueData(2, 0x8000, &data));
  // A value without data reads as zeros of the common width, not as an empty chunk.
  EXPECT_EQ(ChunkToString(data), std::string(2, '\0'));

  const std::unique_ptr<DictionaryInterface> single =
      BuildRows({{"a", "x", "\x05", ""}}, OptionsFor({"basic", "MarisaTrie", false}));
  ASSERT_NE(single, nullptr);
  const StaticDictionary& dictionary = static_cast<const StaticDictionary&>(*single);
  EXPECT_EQ(dictionary.header().entry_count, 1u);
  EXPECT_EQ(dictionary.header().has_fingerprints, 1);
  MemoryChunk run;
  ASSERT_TRUE(dictionary.key_trie()->GetValue(0, 0, &run));
  // The key trie's value for a single entry is count 1 with first index 0: 1 | 0 << 9 = 1.
  EXPECT_EQ(DecodeFixed32(run.data()), 1u);
  EXPECT_FALSE(single->GetHeaderFlag() == false);
  // A dictionary never loaded answers from defaults: no entries, no iterators, size 0, and a
  // header flag that is true.
  StaticDictionary empty;
  EXPECT_TRUE(empty.GetHeaderFlag());
  EXPECT_EQ(empty.GetEntryCount(), 0);
  EXPECT_EQ(empty.CreateKeyIterator(0), nullptr);
  EXPECT_EQ(empty.GetSerializedSize(), 0);
}

TEST(StaticDictionaryTest, IteratorTypesAndDefaults) {
  const std::unique_ptr<DictionaryInterface> built =
      BuildRows({{"a", "x", "\x01", ""}}, OptionsFor({"basic", "MarisaTrie", false}));
  ASSERT_NE(built, nullptr);
  // Types outside the known ones give null, not a default iterator.
  EXPECT_EQ(built->CreateKeyIterator(2), nullptr);
  EXPECT_EQ(built->CreateKeyIterator(5), nullptr);
  EXPECT_EQ(built->CreateValueIterator(-1), nullptr);
  EXPECT_EQ(built->CreateEditor(), nullptr);
  EXPECT_FALSE(built->GetProperty(nullptr));
  EXPECT_EQ(built->CreateTraversableLexicon(), nullptr);
  hmm_testing::ScopedLogCapture log;
  // The unsupported calls answer 0 and log, and do not abort.
  EXPECT_EQ(built->LoadByVersion(MemoryChunk(), DictionaryVersion()), 0);
  EXPECT_TRUE(log.Contains("Load by version is not supported by the dictionary."));
  EXPECT_EQ(built->GetSerializedSizeByVersion(DictionaryVersion()), 0);
  EXPECT_TRUE(log.Contains("Get size by version is not supported by the dictionary."));
  BFSIteratorOptions options;
  options.type = 7;
  DictionaryBFSIteratorPtr bfs(built->CreateBFSKeyIterator(options));
  // Unlike the plain iterators, an unknown breadth-first type is logged and an iterator is
  // returned all the same; the steps below show it working in exact mode.
  EXPECT_NE(bfs, nullptr);
  EXPECT_TRUE(log.Contains("Unknown BFSIterator Type : 7"));
  // Exact mode: "a" is found at column 1, nothing at a prefix.
  BFSColumnInput input;
  input.target_column = 1;
  input.text = "a";
  input.text_length = 1;
  input.start_from_root = true;
  bfs->AddColumn(input);
  bfs->SelectColumn(1);
  ASSERT_FALSE(bfs->IsEnd());
  EXPECT_TRUE(bfs->IsExactMatch());
  std::vector<std::pair<int32_t, int32_t>> path;
  int32_t state;
  ASSERT_TRUE(bfs->GetCurrentStateId(&state));
  ASSERT_TRUE(bfs->GetStatePath(state, &path));
  // One column was added, so the path to the match has a single step.
  EXPECT_EQ(path.size(), 1u);
  int32_t back[2];
  ASSERT_TRUE(bfs->GetStateBackPointer(state, back));
  EXPECT_EQ(back[1], 1);
}

TEST(StaticDictionaryBuilderTest, RefusalsLogTheirMessage) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    const char* key_trie;
    const char* value_trie;
    bool compact;
    // Sorts with a comparison that never says less, which leaves the two rows of `ab` as given,
    // "b" before "a".
    bool keep_order;
    const char* message;
  };
  // Out of order on purpose. Where the default sort is used this does not matter, so these rows
  // also serve the cases about trie types.
  const std::vector<Row> ab = {{"b", "x", "\x01", ""}, {"a", "y", "\x01", ""}};
  std::vector<Row> many;
  many.reserve(512);
  // One entry more than the basic layout can count for a key.
  for (int i = 0; i < 512; ++i) many.push_back({"k", std::to_string(i), "\x01", ""});
  std::vector<Row> compact_many;
  compact_many.reserve(32769);
  // One entry more than the 32768 positions of a compact key.
  for (int i = 0; i < 32769; ++i) compact_many.push_back({"k", std::to_string(i), "\x01", ""});
  const Case cases[] = {
      {"no entries", {}, "MarisaTrie", "MarisaTrie", false, false, "There is no input entries."},
      {"key trie", ab, "Nope", "MarisaTrie", false, false,
       "Invalid underlying trie type for keys: Nope"},
      {"value trie", ab, "MarisaTrie", "Nope", false, false,
       "Invalid underlying trie type for values: Nope"},
      {"compact DATrie", ab, "DATrie", "MarisaTrie", true, false,
       "Invalid underlying trie type for compacted dictionary."},
      {"unsorted", ab, "MarisaTrie", "MarisaTrie", false, true,
       "The input entries should be sorted by using key string as the primary key. Error is a "
       "after b"},
      {"two-byte payload",
       {{"a", "x", "\x01\x02", ""}},
       "MarisaTrie",
       "MarisaTrie",
       false,
       false,
       "Failed to build the key value table."},
      {"DATrie values", ab, "MarisaTrie", "DATrie", false, false,
       "Failed to build the fingerprint table."},
      {"512 entries of a key", many, "MarisaTrie", "MarisaTrie", false, false,
       "Too many entries for one key in the basic layout: 512"},
      {"32769 entries of a compact key", compact_many, "MarisaTrie", "MarisaTrie", true, false,
       "Too many entries for one key in the compact layout: 32769"},
  };
  for (const Case& c : cases) {
    DictionaryBuilderOptions options;
    options.key_trie_options.type_name = c.key_trie;
    options.value_trie_options.type_name = c.value_trie;
    options.compact = c.compact;
    // Without this the builder would sort the rows and the order check in Prepare could not fail.
    if (c.keep_order) options.entry_less = [](const Entry&, const Entry&) { return false; };
    std::vector<Entry> entries = EntriesOf(c.rows);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(BuildDictionaryByName("StaticDictionaryBuilder", options, &entries), nullptr)
        << c.name;
    // Looks for the message among all lines, since several refusals log a specific line and then a
    // general one.
    EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.text();
  }
  // 511 entries of one key build.
  many.pop_back();
  // Shows the limit from the other side: 511 entries pass where 512 were refused.
  EXPECT_NE(BuildRows(many, OptionsFor({"basic", "MarisaTrie", false})), nullptr);
  // So does the compact layout with 512, and with 32768.
  many.push_back({"k", "last", "\x01", ""});
  EXPECT_NE(BuildRows(many, OptionsFor({"compact", "MarisaTrie", true})), nullptr);
  compact_many.pop_back();
  // The same for compact keys, with 32768 entries after one is removed.
  EXPECT_NE(BuildRows(compact_many, OptionsFor({"compact", "MarisaTrie", true})), nullptr);
  hmm_testing::ScopedLogCapture log;
  std::vector<Entry> entries = EntriesOf(ab);
  EXPECT_EQ(BuildDictionaryByName("NoSuchBuilder", DictionaryBuilderOptions(), &entries), nullptr);
  EXPECT_TRUE(log.Contains("Unknown dictionary builder: NoSuchBuilder"));
}

TEST(StaticDictionaryBuilderTest, EmptyKeysComeLastAndCompactSkipsThem) {
  const std::vector<Row> rows = {
      {"", "e", "\x01", ""}, {"b", "x", "\x02", ""}, {"a", "y", "\x03", ""}};
  {
    // The inner scope ends this capture before the second one starts, so each sees the lines of
    // its own build.
    hmm_testing::ScopedLogCapture log;
    const std::unique_ptr<DictionaryInterface> basic =
        BuildRows(rows, OptionsFor({"basic", "MarisaTrie", false}));
    ASSERT_NE(basic, nullptr);
    // The entry with the empty key is counted in the basic layout though it belongs to no key,
    // hence 2 keys and 3 pairs in the log.
    EXPECT_EQ(basic->GetEntryCount(), 3);
    EXPECT_TRUE(log.Contains("totally 2 keys with 3 key-value pairs."));
  }
  hmm_testing::ScopedLogCapture log;
  const std::unique_ptr<DictionaryInterface> compact =
      BuildRows(rows, OptionsFor({"compact", "MarisaTrie", true}));
  ASSERT_NE(compact, nullptr);
  // The skipped entry is neither counted nor built; only the warning tells of it.
  EXPECT_EQ(compact->GetEntryCount(), 2);
  EXPECT_TRUE(log.Contains("Skipped 1 entries with an empty key in the compact layout."));
}

TEST(DictionaryUtilsTest, MessagesInChunks) {
  proto::MutableDictionaryMetaData message;
  message.set_payload_size(6);
  message.set_entry_count(300);
  MemoryChunk chunk;
  // 300 needs two varint bytes: the low seven bits 0x2c with the continuation bit give 0xac, and
  // the rest is 0x02.
  ASSERT_TRUE(SerializeMessageToChunk(message, &chunk));
  // Field 1 varint 6, field 5 varint 300.
  EXPECT_EQ(ChunkToString(chunk), std::string("\x08\x06\x28\xac\x02", 5));
  proto::MutableDictionaryMetaData parsed;
  ASSERT_TRUE(ParseMessageFromChunk(chunk, &parsed));
  EXPECT_EQ(parsed.entry_count(), 300);
  // A field tag with no value after it is a cut message and must not parse.
  EXPECT_FALSE(ParseMessageFromChunk(ChunkFromString("\x08"), &parsed));
  // An empty chunk is a valid message with no fields. Parsing it also clears the entry count read
  // before.
  ASSERT_TRUE(ParseMessageFromChunk(MemoryChunk(), &parsed));
  EXPECT_FALSE(parsed.has_entry_count());
  ASSERT_TRUE(SerializeMessageToChunk(parsed, &chunk));
  // With no field set the serialized form has no bytes, and the chunk filled earlier must shrink
  // to 0.
  EXPECT_EQ(chunk.size(), 0u);
  EXPECT_EQ(CreateTrieIteratorByType(nullptr, 0), nullptr);
  // The empty value has a fingerprint too, so a length of 0 must follow the same rule as the
  // reference.
  EXPECT_EQ(ValueFingerprint("", 0), ReferenceCrc16(""));
  EXPECT_EQ(ValueFingerprint("abc", 3), ReferenceCrc16("abc"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
