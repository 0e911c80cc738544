/*
 * Checks the dictionary against a plain map-based model and against hand-made edge cases. Edits go
 * through an editor, and the results are read back along three paths: the key iterator, the value
 * iterator and direct lookups by id or by string pair. Both iterators are flattened into sets of
 * rows, so the two sides can be compared with the model and with each other whatever order they
 * deliver. Images are also saved, reloaded, cut short and altered, to check that a refused load
 * leaves the loaded dictionary as it was and that damaged links can be walked.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using dictionary_testing::ReferenceCrc16;
using dictionary_testing::Saved;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using Entry = DictionaryBuilderInterface::Entry;

// With fingerprints on, these sizes give 10-byte key records (4 + 6) and 8-byte value nodes (4 + 2
// + 2).
constexpr int kPayloadSize = 6;
constexpr int kDataSize = 2;

// The token category is 5 rather than 0 so that the legacy test can tell a lost category from a
// kept one.
DictionaryBuilderOptions UserOptions(int32_t data_size = kDataSize) {
  DictionaryBuilderOptions options;
  for (DictionaryTrieOptions* trie : {&options.key_trie_options, &options.value_trie_options}) {
    trie->type_name = "VariableValueLengthTrie";
    trie->options.key_trie_type = "DATrie";
  }
  options.payload_size = kPayloadSize;
  options.value_data_size = data_size;
  options.with_value_fingerprints = 1;
  options.token_category = 5;
  return options;
}

// The downcast relies on the builder's result being a MutableDictionary; a failed build comes back
// as null, so callers check for it.
std::unique_ptr<MutableDictionary> Empty(int32_t data_size = kDataSize) {
  std::vector<Entry> none;
  // The builder is named directly once, so that its registration is linked in.
  return std::unique_ptr<MutableDictionary>(static_cast<MutableDictionary*>(
      MutableDictionaryBuilder().Build(UserOptions(data_size), &none)));
}

MemoryChunk Bytes(const std::string& text) { return ChunkFromString(text); }

// The reference: entries with payloads, value data per value, link counts.
struct Model {
  // Payloads belong to a pair, while value data belongs to the value alone and is shared by the
  // keys linked to it. The link counts stand for the run lengths of the nodes.
  std::map<std::pair<std::string, std::string>, std::string> payloads;
  std::map<std::string, std::string> data;
  std::map<std::string, int> key_links, value_links;

  bool Has(const std::string& k, const std::string& v) const { return payloads.count({k, v}) != 0; }
  // The pair must be new, or its links would be counted twice. The first link of a value gives it
  // zeroed data, which the insert branch of the script overwrites straight away.
  void Add(const std::string& k, const std::string& v, const std::string& p) {
    payloads[{k, v}] = p;
    ++key_links[k];
    if (value_links[v]++ == 0) data[v] = std::string(kDataSize, '\0');
  }
  // The pair must exist. A string whose last link goes is dropped together with its data, just as
  // the dictionary drops a node without links, so a value inserted again later starts afresh.
  void Erase(const std::string& k, const std::string& v) {
    payloads.erase({k, v});
    if (--key_links[k] == 0) key_links.erase(k);
    if (--value_links[v] == 0) {
      value_links.erase(v);
      data.erase(v);
    }
  }
};

typedef std::tuple<std::string, std::string, std::string, std::string> Row;

// Every entry through the key iterator: (key, value, payload, value data), checking ids.
std::set<Row> KeySide(const MutableDictionary& dictionary) {
  std::set<Row> rows;
  DictionaryIteratorPtr it(dictionary.CreateKeyIterator(1));
  EXPECT_NE(it, nullptr);
  if (it == nullptr || !it->Push("", 0)) return rows;
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value, by_id;
    MemoryChunk payload, data;
    EntryId id;
    EXPECT_TRUE(it->GetKeyString(&key));
    EXPECT_TRUE(it->GetValueString(&value));
    EXPECT_TRUE(it->GetPayload(&payload));
    EXPECT_TRUE(it->GetValueData(&data));
    int16_t attribute;
    EXPECT_TRUE(it->GetValueAttribute(&attribute));
    // The stored fingerprint must match one computed from the value string by the test helper.
    EXPECT_EQ(attribute, ReferenceCrc16(value));
    EXPECT_TRUE(it->GetEntryId(&id));
    EXPECT_TRUE(dictionary.GetValueString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, value);
    EXPECT_TRUE(dictionary.GetKeyString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, key);
    auto* base = static_cast<MutableDictionaryInterface::IteratorBase*>(it.get());
    // The low nine bits of the flags hold the entry's position in its node's run; 0x1ff is 511, so
    // they cover positions 0 to 510 of a full run.
    EXPECT_EQ(base->GetValueIndex(), static_cast<int32_t>(id.flags & 0x1ff));
    EXPECT_EQ(base->GetValueCount(), dictionary.GetEntryAttribute(id.id, id.flags));
    // A failed emplace means the walk delivered the same row twice.
    EXPECT_TRUE(rows.emplace(key, value, ChunkToString(payload), ChunkToString(data)).second);
  }
  return rows;
}

std::set<Row> ValueSide(const MutableDictionary& dictionary) {
  std::set<Row> rows;
  DictionaryIteratorPtr it(dictionary.CreateValueIterator(1));
  EXPECT_NE(it, nullptr);
  if (it == nullptr || !it->Push("", 0)) return rows;
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value, by_id;
    MemoryChunk payload, data, by_id_payload;
    EntryId id;
    EXPECT_TRUE(it->GetKeyString(&key));
    EXPECT_TRUE(it->GetValueString(&value));
    EXPECT_TRUE(it->GetPayload(&payload));
    EXPECT_TRUE(it->GetValueData(&data));
    EXPECT_TRUE(it->GetEntryId(&id));
    // Bit 15 clear marks an id whose node is in the value trie; ids of key nodes carry 0x8000, as
    // in the link count checks further down. Mixing them up would look the node up in the wrong
    // trie.
    EXPECT_EQ(id.flags & 0x8000, 0u);
    EXPECT_TRUE(dictionary.GetKeyString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, key);
    EXPECT_TRUE(dictionary.GetPayload(id.id, id.flags, &by_id_payload));
    EXPECT_EQ(ChunkToString(by_id_payload), ChunkToString(payload));
    rows.emplace(key, value, ChunkToString(payload), ChunkToString(data));
  }
  return rows;
}

// Reads everything the iterators reach, expecting nothing (the data may be corrupt).
void Walk(const MutableDictionary& dictionary) {
  for (int side = 0; side < 2; ++side) {
    DictionaryIteratorPtr it(side ? dictionary.CreateKeyIterator(1)
                                  : dictionary.CreateValueIterator(1));
    if (it == nullptr || !it->Push("", 0)) continue;
    for (int n = 0; n < 10000 && !it->IsEnd(); ++n, it->Next()) {
      std::string text;
      MemoryChunk chunk;
      int16_t attribute;
      EntryId id;
      it->GetKeyString(&text);
      it->GetValueString(&text);
      it->GetPayload(&chunk);
      it->GetValueData(&chunk);
      it->GetValueAttribute(&attribute);
      if (it->GetEntryId(&id)) dictionary.GetEntryAttribute(id.id, id.flags);
    }
  }
}

// The at() call throws if a linked value has no data, so it also guards the model's own
// consistency.
std::set<Row> ModelRows(const Model& model) {
  std::set<Row> rows;
  for (const auto& item : model.payloads) {
    rows.emplace(item.first.first, item.first.second, item.second,
                 model.data.at(item.first.second));
  }
  return rows;
}

// Runs 10000 random edits on the dictionary and the model side by side, comparing results and
// counts after each step and the whole content at intervals. The fixed seed makes a failure
// repeatable from its step number.
TEST(MutableDictionaryTest, RandomEditScriptAgreesWithModel) {
  std::unique_ptr<MutableDictionary> dictionary = Empty();
  ASSERT_NE(dictionary, nullptr);
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  ASSERT_NE(editor, nullptr);
  Model model;
  std::mt19937 random(7);
  // Small alphabets make strings recur, so that updates, shared values and removals really happen.
  // Six letters and lengths 1 to 3 give 6 + 36 + 216 = 258 endings per key prefix.
  auto text = [&](const std::string& prefix, int letters) {
    std::string out = prefix;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>('a' + random() % letters));
    return out;
  };
  // Long shared prefixes make the double array move nodes.
  const std::vector<std::string> prefixes = {"", "common", "commonprefix", "x"};
  auto bytes = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(random() % 256));
    return out;
  };
  for (int step = 0; step < 10000; ++step) {
    const std::string k = text(prefixes[random() % prefixes.size()], 6);
    const std::string v = text(prefixes[random() % 2], 5);
    const std::string p = bytes(kPayloadSize);
    const std::string d = bytes(kDataSize);
    // Of ten draws, four insert, one updates payload and data, one the payload alone, one the
    // value data, and three remove.
    const int op = static_cast<int>(random() % 10);
    bool expected, got;
    if (op < 4) {
      // An existing pair can be updated even at the link limit; a new one needs room in both its
      // key's and its value's run. The operator[] lookups leave zero counts behind for unknown
      // strings, which the loop after the edits clears.
      expected = model.Has(k, v) || (model.key_links[k] < 511 && model.value_links[v] < 511);
      got = editor->Insert(k.data(), k.size(), v.data(), v.size(), Bytes(p), Bytes(d));
      if (expected) {
        if (!model.Has(k, v)) model.Add(k, v, p);
        model.payloads[{k, v}] = p;
        // New data for v shows up in the rows of the other keys linked to v as well, because it is
        // stored once per value.
        model.data[v] = d;
      }
    } else if (op == 4) {
      // Despite its name, InsertOrUpdate is expected to refuse a pair that is not there.
      expected = model.Has(k, v);
      got = editor->InsertOrUpdate(k.data(), k.size(), v.data(), v.size(), Bytes(p), Bytes(d));
      if (expected) {
        model.payloads[{k, v}] = p;
        model.data[v] = d;
      }
    } else if (op == 5) {
      expected = model.Has(k, v);
      // The form without value data changes the payload and must leave the value's data alone.
      got = editor->InsertOrUpdate(k.data(), k.size(), v.data(), v.size(), Bytes(p));
      if (expected) model.payloads[{k, v}] = p;
    } else if (op == 6) {
      // No key is involved here: one link from whichever key is enough for the value to exist.
      expected = model.value_links.count(v) != 0;
      got = editor->UpdateValueData(v.data(), v.size(), Bytes(d));
      if (expected) model.data[v] = d;
    } else {
      // Remove an existing entry most of the time.
      std::string rk = k, rv = v;
      // About three in four removals aim at an existing entry. The rest keep the random pair,
      // which is often a miss and tests refusal.
      if (!model.payloads.empty() && random() % 4 != 0) {
        auto it = model.payloads.begin();
        std::advance(it, random() % model.payloads.size());
        rk = it->first.first;
        rv = it->first.second;
      }
      expected = model.Has(rk, rv);
      got = editor->Remove(rk.data(), rk.size(), rv.data(), rv.size());
      if (expected) model.Erase(rk, rv);
    }
    // Remove of a pair whose strings exist but are not linked is refused like a miss.
    for (auto& links : {&model.key_links, &model.value_links}) {
      // Zero counts must go before the next step: value_links.count would otherwise report an
      // unlinked value as present, and the node check below would look for a key that has no node.
      for (auto it = links->begin(); it != links->end();) {
        it = it->second == 0 ? links->erase(it) : std::next(it);
      }
    }
    ASSERT_EQ(got, expected) << "step " << step << " op " << op;
    ASSERT_EQ(dictionary->GetEntryCount(), static_cast<int32_t>(model.payloads.size()));
    MemoryChunk payload;
    const bool has = model.Has(k, v);
    // The lookup uses this step's k and v, even if the step removed another pair, so misses are
    // tested as well as hits. It runs with the editor still open, so edits must be visible at
    // once.
    ASSERT_EQ(dictionary->GetPayloadByKeyAndValue(k.data(), k.size(), v.data(), v.size(), &payload),
              has);
    if (has) {
      ASSERT_EQ(ChunkToString(payload), (model.payloads[{k, v}]));
    }
    // The full comparison is slow, so it runs at steps 999, 1999 and so on up to 9999, ten times
    // in all.
    if (step % 1000 == 999) {
      const std::set<Row> rows = ModelRows(model);
      ASSERT_EQ(KeySide(*dictionary), rows) << step;
      ASSERT_EQ(ValueSide(*dictionary), rows) << step;
      // Link counts of every node.
      for (const auto& item : model.key_links) {
        uint32_t node;
        ASSERT_TRUE(
            dictionary->key_table().trie()->Find(item.first.data(), item.first.size(), &node));
        // The attribute of a key node id is its link count, so this compares run lengths with the
        // model.
        EXPECT_EQ(dictionary->GetEntryAttribute(node, 0x8000), item.second);
      }
      const std::string saved = Saved(*dictionary);
      EXPECT_EQ(static_cast<int32_t>(saved.size()), dictionary->GetSerializedSize());
      MutableDictionary loaded;
      ASSERT_EQ(loaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
      // Saving what was just loaded must give the same bytes, which shows that loading neither
      // drops nor reorders anything stored.
      EXPECT_EQ(Saved(loaded), saved);
      EXPECT_EQ(KeySide(loaded), rows);
    }
  }
}

// Covers the 511-link limit, refused arguments and the removal of a node that loses its last link.
TEST(MutableDictionaryTest, LinkLimitsAndEdgeCases) {
  std::unique_ptr<MutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  const MemoryChunk p = Bytes(std::string(kPayloadSize, 'p'));
  const MemoryChunk d = Bytes("dd");
  // Fills the run of "k" to the limit with v0 to v510, so the insert of v511 after the loop would
  // be link 512.
  for (int i = 0; i < 511; ++i) {
    const std::string v = "v" + std::to_string(i);
    ASSERT_TRUE(editor->Insert("k", 1, v.data(), v.size(), p, d)) << i;
  }
  EXPECT_FALSE(editor->Insert("k", 1, "v511", 4, p, d));
  EXPECT_TRUE(editor->Insert("k", 1, "v0", 2, p, d));  // an update
  EXPECT_EQ(dictionary->GetEntryCount(), 511);
  // The refused insert left no node behind.
  uint32_t node;
  // The value string was new, so a refused insert must not leave its node in the value trie
  // without links.
  EXPECT_FALSE(dictionary->value_table().trie()->Find("v511", 4, &node));
  // Wrong lengths and invalid strings change nothing.
  EXPECT_FALSE(editor->Insert("a", 1, "b", 1, Bytes("short"), d));
  // Three bytes where the dictionary was built for two; the payload one line up has five instead
  // of six.
  EXPECT_FALSE(editor->Insert("a", 1, "b", 1, p, Bytes("ddd")));
  EXPECT_FALSE(editor->Insert("", 0, "b", 1, p, d));
  // The pair is missing, so the update form refuses it and "zz" is not added.
  EXPECT_FALSE(editor->InsertOrUpdate("k", 1, "zz", 2, p));
  EXPECT_FALSE(editor->ReservedEdit());
  EXPECT_EQ(dictionary->GetEntryCount(), 511);
  // Update forms fail for a pair whose strings exist in other entries.
  ASSERT_TRUE(editor->Insert("j", 1, "w", 1, p, d));
  // Both strings have nodes here, but no record links them, so finding the nodes is not enough to
  // accept the pair.
  EXPECT_FALSE(editor->InsertOrUpdate("j", 1, "v0", 2, p));
  EXPECT_FALSE(editor->Remove("j", 1, "v0", 2));
  // Removing the last value of a key removes the key.
  ASSERT_TRUE(dictionary->key_table().trie()->Find("j", 1, &node));
  EXPECT_TRUE(editor->Remove("j", 1, "w", 1));
  // The node id was fetched before the removal; asking for its link count afterwards must give 0
  // instead of the old run.
  EXPECT_EQ(dictionary->GetEntryAttribute(node, 0x8000), 0);
  EXPECT_FALSE(dictionary->key_table().trie()->Find("j", 1, &node));
  // Insert without a payload through the mutable interface is not offered; an empty payload
  // chunk is refused by the length check.
  EXPECT_FALSE(editor->Insert("n", 1, "m", 1, MemoryChunk(), d));
}

// Takes one dictionary through the legacy form and back to the current one. The legacy block has
// no room for the token category, so it reads as 0 after loading.
TEST(MutableDictionaryTest, LegacyImageLoadsWithCategoryZeroAndSavesCurrent) {
  std::unique_ptr<MutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  ASSERT_TRUE(editor->Insert("ab", 2, "x", 1, Bytes("123456"), Bytes("dd")));
  ASSERT_TRUE(editor->Insert("ac", 2, "x", 1, Bytes("654321"), Bytes("ee")));
  editor.reset();
  const std::string current = Saved(*dictionary);
  const proto::MutableDictionaryMetaData& meta = dictionary->meta_data();
  const std::string legacy = dictionary_testing::LegacyImage(meta, current);
  DictionaryVersion v2;
  v2.major = 2;
  // The size computed for version 2 must agree with the image made by the test helper, although
  // Save itself writes the current form.
  EXPECT_EQ(dictionary->GetSerializedSizeByVersion(v2), static_cast<int32_t>(legacy.size()));
  MutableDictionary loaded;
  ASSERT_EQ(loaded.LoadByVersion(ChunkFromString(legacy), v2), static_cast<int32_t>(legacy.size()));
  EXPECT_EQ(loaded.GetTokenCategory(), 0);
  EXPECT_EQ(dictionary->GetTokenCategory(), 5);
  EXPECT_EQ(loaded.GetEntryCount(), 2);
  // Re-saved in the current form: the same bytes but the category.
  MutableDictionary reloaded;
  const std::string resaved = Saved(loaded);
  // Load reads the current form, so its success shows that a dictionary loaded from a legacy image
  // is saved with current metadata.
  ASSERT_EQ(reloaded.Load(ChunkFromString(resaved)), static_cast<int32_t>(resaved.size()));
  EXPECT_EQ(KeySide(reloaded), KeySide(*dictionary));
  hmm_testing::ScopedLogCapture log;
  // 23 bytes is one short of the 24-byte block. The failed load is made on a dictionary that
  // already holds data, and its two entries must survive.
  EXPECT_EQ(loaded.LoadByVersion(ChunkFromString(legacy.substr(0, 23)), v2), 0);
  EXPECT_TRUE(log.Contains("Failed to load meta data for user dictionary."));
  EXPECT_EQ(loaded.GetEntryCount(), 2);
}

// Tests damage in two ways: cut images must be refused, while altered ones may load but must then
// stand up to reading and editing.
TEST(MutableDictionaryTest, TruncatedOrCorruptImagesAreRefused) {
  std::unique_ptr<MutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  // The nested keys share one value, so the key trie has nodes below nodes and the value's run has
  // four links.
  for (const char* key : {"a", "ab", "abc", "b"}) {
    ASSERT_TRUE(editor->Insert(key, strlen(key), "v", 1, Bytes("123456"), Bytes("dd")));
  }
  editor.reset();
  const std::string saved = Saved(*dictionary);
  MutableDictionary loaded;
  ASSERT_EQ(loaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    // The same object is used for all cuts, from 0 bytes to one short of the full size, and the
    // comparison after the loop shows that it still holds the first good load.
    EXPECT_EQ(loaded.Load(ChunkFromString(saved.substr(0, cut))), 0) << cut;
  }
  EXPECT_EQ(Saved(loaded), saved);
  // Flipping any byte never makes a lookup or an edit read out of bounds.
  for (size_t i = 0; i < saved.size(); i += 3) {
    std::string bad = saved;
    // XOR with 0x5A changes four bits, so the byte is sure to differ. Some altered images still
    // load, for instance when the byte lies in a payload, and no particular content is expected of
    // them.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    MutableDictionary corrupt;
    if (corrupt.Load(ChunkFromString(bad)) == 0) continue;
    Walk(corrupt);
    DictionaryEditorPtr bad_editor(corrupt.CreateEditor());
    if (bad_editor == nullptr) continue;
    // The insert adds a key next to existing ones and the remove follows a link stored in the
    // image, so both use damaged data; refusal is an acceptable result.
    bad_editor->Insert("abd", 3, "w", 1, Bytes("123456"), Bytes("dd"));
    bad_editor->Remove("ab", 2, "v", 1);
  }
}

// Checks sorting, merging of equal pairs, both registered names, an empty build and a build
// without fingerprints.
TEST(MutableDictionaryTest, BuilderSortsAndMergesDuplicates) {
  const std::string keys[] = {"b", "a", "a"};
  const std::string payloads[] = {"111111", "222222", "333333"};
  std::vector<Entry> entries(3);
  for (int i = 0; i < 3; ++i) {
    // The entries point into the local string arrays, which must therefore outlive the builds.
    entries[i].key = keys[i].data();
    entries[i].key_length = 1;
    entries[i].value = "x";
    entries[i].value_length = 1;
    entries[i].payload = Bytes(payloads[i]);
    entries[i].value_data = Bytes("dd");
  }
  std::unique_ptr<DictionaryInterface> built(
      BuildDictionaryByName("MutableDictionaryBuilder", UserOptions(), &entries));
  ASSERT_NE(built, nullptr);
  // Three entries give two: sorted, they are a/x, a/x and b/x, and the second a/x updates the
  // first instead of adding a link.
  EXPECT_EQ(built->GetEntryCount(), 2);
  // The first build sorted the vector in place, so slot 0 now holds an "a" entry. Its 5-byte
  // payload is refused, and one refusal makes the whole build return null.
  entries[0].payload = Bytes("short");
  EXPECT_EQ(BuildDictionaryByName("MutableDictionary", UserOptions(), &entries), nullptr);
  std::unique_ptr<MutableDictionary> empty = Empty();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetEntryCount(), 0);
  // The dictionary type reported here is the payload size, 6.
  EXPECT_EQ(empty->GetDictionaryType(), kPayloadSize);
  MutableDictionary reloaded;
  const std::string saved = Saved(*empty);
  EXPECT_EQ(reloaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
  // Without fingerprints the attribute is false and the data follows the 4-byte header.
  DictionaryBuilderOptions options = UserOptions();
  options.with_value_fingerprints = 0;
  // The copy leaves out slot 0, where the short payload was put.
  std::vector<Entry> one(entries.begin() + 1, entries.end());
  std::unique_ptr<DictionaryInterface> plain(
      BuildDictionaryByName("MutableDictionary", options, &one));
  ASSERT_NE(plain, nullptr);
  uint32_t x;
  ASSERT_TRUE(static_cast<MutableDictionary*>(plain.get())->value_table().trie()->Find("x", 1, &x));
  int16_t attribute;
  // Flags 0 mean that x is read as a value node. Its value is now 4 + 2 = 6 bytes with no
  // fingerprint to return, yet the data must still be found right behind the header.
  EXPECT_FALSE(plain->GetValueAttribute(x, 0, &attribute));
  MemoryChunk data;
  ASSERT_TRUE(plain->GetValueData(x, 0, &data));
  EXPECT_EQ(ChunkToString(data), "dd");
}

// Spells a key column by column and expects the entries of exactly that key. The longer "abc"
// shares the prefix and must stay out of the result.
TEST(MutableDictionaryTest, BreadthFirstKeyIterator) {
  std::unique_ptr<MutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  ASSERT_TRUE(editor->Insert("ab", 2, "x", 1, Bytes("123456"), Bytes("dd")));
  ASSERT_TRUE(editor->Insert("ab", 2, "y", 1, Bytes("654321"), Bytes("ee")));
  ASSERT_TRUE(editor->Insert("abc", 3, "z", 1, Bytes("000000"), Bytes("ff")));
  hmm_testing::ScopedLogCapture log;
  BFSIteratorOptions options;
  // An unknown type is logged, but a usable iterator still comes back, and the rest of the test
  // runs on it.
  options.type = 9;
  DictionaryBFSIteratorPtr bfs(dictionary->CreateBFSKeyIterator(options));
  ASSERT_NE(bfs, nullptr);
  EXPECT_TRUE(log.Contains("Unknown BFSIterator Type : 9"));
  const std::string key = "ab";
  for (int i = 0; i < 2; ++i) {
    BFSColumnInput input;
    input.source_column = i;
    input.target_column = i + 1;
    input.text = key.data() + i;
    input.text_length = 1;
    // Column 0 to 1 reads "a" from the trie root; column 1 to 2 reads "b" and extends the states
    // reached so far. Swapping the two steps would leave nothing to extend.
    input.start_from_root = i == 0;
    input.extend_states = i != 0;
    input.extendable = true;
    bfs->AddColumn(input);
  }
  // Column 2 is where both letters have been read, so its entries are the two values linked to
  // "ab".
  bfs->SelectColumn(2);
  std::set<std::string> values;
  for (; !bfs->IsEnd(); bfs->Next()) {
    std::string value, got_key;
    ASSERT_TRUE(bfs->GetValueString(&value));
    ASSERT_TRUE(bfs->GetKeyString(&got_key));
    EXPECT_EQ(got_key, "ab");
    values.insert(value);
  }
  EXPECT_EQ(values, (std::set<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
