#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using dictionary_testing::ReferenceCrc16;
using dictionary_testing::Saved;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using Entry = DictionaryBuilderInterface::Entry;

constexpr int kPayloadSize = 6;

std::unique_ptr<SingleTrieMutableDictionary> Empty() {
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "VariableValueLengthTrie";
  options.key_trie_options.options.key_trie_type = "DATrie";
  options.payload_size = kPayloadSize;
  options.value_data_size = 0;
  options.with_value_fingerprints = 1;
  options.token_category = 3;
  std::vector<Entry> none;
  return std::unique_ptr<SingleTrieMutableDictionary>(static_cast<SingleTrieMutableDictionary*>(
      SingleTrieMutableDictionaryBuilder().Build(options, &none)));
}

MemoryChunk Bytes(const std::string& text) { return ChunkFromString(text); }

typedef std::tuple<std::string, std::string, std::string> Row;

std::set<Row> Side(const SingleTrieMutableDictionary& dictionary, bool key_side) {
  std::set<Row> rows;
  DictionaryIteratorPtr it(key_side ? dictionary.CreateKeyIterator(1)
                                    : dictionary.CreateValueIterator(1));
  EXPECT_NE(it, nullptr);
  if (it == nullptr || !it->Push("", 0)) return rows;
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value, by_id;
    MemoryChunk payload, data, by_id_payload;
    EntryId id;
    int16_t attribute;
    EXPECT_TRUE(it->GetKeyString(&key));
    EXPECT_TRUE(it->GetValueString(&value));
    EXPECT_TRUE(it->GetPayload(&payload));
    EXPECT_TRUE(it->GetValueData(&data));
    EXPECT_EQ(data.size(), 0u);
    EXPECT_TRUE(it->GetValueAttribute(&attribute));
    EXPECT_EQ(attribute, ReferenceCrc16(value));
    EXPECT_TRUE(it->GetEntryId(&id));
    EXPECT_EQ((id.flags & 0x8000) != 0, key_side);
    EXPECT_TRUE(dictionary.GetKeyString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, key);
    EXPECT_TRUE(dictionary.GetValueString(id.id, id.flags, &by_id));
    EXPECT_EQ(by_id, value);
    EXPECT_TRUE(dictionary.GetPayload(id.id, id.flags, &by_id_payload));
    EXPECT_EQ(ChunkToString(by_id_payload), ChunkToString(payload));
    EXPECT_TRUE(dictionary.GetValueAttribute(id.id, id.flags, &attribute));
    EXPECT_EQ(attribute, ReferenceCrc16(value));
    EXPECT_FALSE(dictionary.GetValueData(id.id, id.flags, &data));
    EXPECT_TRUE(rows.emplace(key, value, ChunkToString(payload)).second);
  }
  return rows;
}

TEST(SingleTrieMutableDictionaryTest, RandomEditScriptAgreesWithModel) {
  std::unique_ptr<SingleTrieMutableDictionary> dictionary = Empty();
  ASSERT_NE(dictionary, nullptr);
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  ASSERT_NE(editor, nullptr);
  std::map<std::pair<std::string, std::string>, std::string> model;
  std::map<std::string, int> links;
  std::mt19937 random(11);
  const std::vector<std::string> prefixes = {"", "shared", "sharedprefix"};
  auto text = [&]() {
    std::string out = prefixes[random() % prefixes.size()];
    const int length = 1 + static_cast<int>(random() % 2);
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>('a' + random() % 5));
    return out;
  };
  auto add_links = [&](const std::string& k, const std::string& v, int delta) {
    links[k] += delta;
    if (v != k) links[v] += delta;
  };
  for (int step = 0; step < 10000; ++step) {
    const std::string k = text();
    const std::string v = random() % 8 == 0 ? k : text();
    std::string p;
    for (int i = 0; i < kPayloadSize; ++i) p.push_back(static_cast<char>(random() % 256));
    const int op = static_cast<int>(random() % 8);
    const bool has = model.count({k, v}) != 0;
    bool expected, got;
    if (op < 4) {
      expected = has || (k == v ? links[k] < 511 : links[k] < 511 && links[v] < 511);
      got = editor->Insert(k.data(), k.size(), v.data(), v.size(), Bytes(p), MemoryChunk());
      if (expected && !has) add_links(k, v, 1);
      if (expected) model[{k, v}] = p;
    } else if (op == 4) {
      expected = has;
      got = editor->InsertOrUpdate(k.data(), k.size(), v.data(), v.size(), Bytes(p),
                                   Bytes("ignored"));
      if (expected) model[{k, v}] = p;
    } else {
      std::string rk = k, rv = v;
      if (!model.empty() && random() % 4 != 0) {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        rk = it->first.first;
        rv = it->first.second;
      }
      expected = model.count({rk, rv}) != 0;
      got = editor->Remove(rk.data(), rk.size(), rv.data(), rv.size());
      if (expected) {
        model.erase({rk, rv});
        add_links(rk, rv, -1);
      }
    }
    ASSERT_EQ(got, expected) << "step " << step << " op " << op;
    ASSERT_EQ(dictionary->GetEntryCount(), static_cast<int32_t>(model.size()));
    MemoryChunk payload;
    const bool now = model.count({k, v}) != 0;
    ASSERT_EQ(dictionary->GetPayloadByKeyAndValue(k.data(), k.size(), v.data(), v.size(), &payload),
              now);
    if (now) {
      ASSERT_EQ(ChunkToString(payload), (model[{k, v}]));
    }
    if (step % 1000 == 999) {
      std::set<Row> rows;
      for (const auto& item : model) rows.emplace(item.first.first, item.first.second, item.second);
      ASSERT_EQ(Side(*dictionary, true), rows);
      ASSERT_EQ(Side(*dictionary, false), rows);
      for (const auto& item : links) {
        uint32_t node;
        const bool found =
            dictionary->table().trie()->Find(item.first.data(), item.first.size(), &node);
        ASSERT_EQ(found, item.second != 0) << item.first;
        if (found) {
          EXPECT_EQ(dictionary->GetEntryAttribute(node, 0), item.second);
        }
      }
      const std::string saved = Saved(*dictionary);
      EXPECT_EQ(static_cast<int32_t>(saved.size()), dictionary->GetSerializedSize());
      SingleTrieMutableDictionary loaded;
      ASSERT_EQ(loaded.Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
      EXPECT_EQ(Saved(loaded), saved);
      EXPECT_EQ(Side(loaded, true), rows);
    }
  }
}

TEST(SingleTrieMutableDictionaryTest, RolesSelfEntriesAndRefusals) {
  std::unique_ptr<SingleTrieMutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  const MemoryChunk p = Bytes("pppppp");
  // Key equal to value: one node, one link, one record.
  ASSERT_TRUE(editor->Insert("aa", 2, "aa", 2, p, MemoryChunk()));
  uint32_t node;
  ASSERT_TRUE(dictionary->table().trie()->Find("aa", 2, &node));
  EXPECT_EQ(dictionary->GetEntryAttribute(node, 0x8000), 1);
  EXPECT_EQ(dictionary->table().records()->GetPhraseCount(), 1u);
  ASSERT_TRUE(editor->Remove("aa", 2, "aa", 2));
  EXPECT_FALSE(dictionary->table().trie()->Find("aa", 2, &node));
  // A string first used as a key, then as a value, gets its fingerprint with its value role.
  ASSERT_TRUE(editor->Insert("b", 1, "c", 1, p, MemoryChunk()));
  ASSERT_TRUE(editor->Insert("d", 1, "b", 1, p, MemoryChunk()));
  ASSERT_TRUE(dictionary->table().trie()->Find("b", 1, &node));
  EXPECT_EQ(dictionary->GetEntryAttribute(node, 0), 2);
  int16_t attribute;
  ASSERT_TRUE(dictionary->FingerprintOf(node, &attribute));
  EXPECT_EQ(attribute, ReferenceCrc16("b"));
  // The key iterator at "b" yields only b→c, the value iterator only d→b.
  DictionaryIteratorPtr keys(dictionary->CreateKeyIterator(0));
  ASSERT_TRUE(keys->Push("b", 1));
  std::string value;
  ASSERT_TRUE(keys->GetValueString(&value));
  EXPECT_EQ(value, "c");
  keys->Next();
  EXPECT_TRUE(keys->IsEnd());
  DictionaryIteratorPtr values(dictionary->CreateValueIterator(0));
  ASSERT_TRUE(values->Push("b", 1));
  std::string key;
  ASSERT_TRUE(values->GetKeyString(&key));
  EXPECT_EQ(key, "d");
  values->Next();
  EXPECT_TRUE(values->IsEnd());
  // Value data: refused by Insert, ignored by InsertOrUpdate.
  EXPECT_FALSE(editor->Insert("x", 1, "y", 1, p, Bytes("data")));
  EXPECT_TRUE(editor->InsertOrUpdate("b", 1, "c", 1, Bytes("qqqqqq"), Bytes("data")));
  EXPECT_FALSE(editor->InsertOrUpdate("b", 1, "d", 1, p));
  EXPECT_FALSE(editor->UpdateValueData("c", 1, MemoryChunk()));
  EXPECT_FALSE(editor->Insert("b", 1, "c", 1, Bytes("short"), MemoryChunk()));
  // 511 links at most.
  for (int i = 0; i < 509; ++i) {
    const std::string v = "v" + std::to_string(i);
    ASSERT_TRUE(editor->Insert("b", 1, v.data(), v.size(), p, MemoryChunk())) << i;
  }
  ASSERT_TRUE(dictionary->table().trie()->Find("b", 1, &node));
  EXPECT_EQ(dictionary->GetEntryAttribute(node, 0), 511);
  EXPECT_FALSE(editor->Insert("b", 1, "w", 1, p, MemoryChunk()));
  EXPECT_FALSE(dictionary->table().trie()->Find("w", 1, &node));
  EXPECT_EQ(dictionary->GetEntryCount(), 511);
}

TEST(SingleTrieMutableDictionaryTest, LegacyImageAndTruncations) {
  std::unique_ptr<SingleTrieMutableDictionary> dictionary = Empty();
  DictionaryEditorPtr editor(dictionary->CreateEditor());
  ASSERT_TRUE(editor->Insert("ab", 2, "x", 1, Bytes("123456"), MemoryChunk()));
  ASSERT_TRUE(editor->Insert("x", 1, "ab", 2, Bytes("654321"), MemoryChunk()));
  editor.reset();
  const std::string current = Saved(*dictionary);
  const proto::MutableDictionaryMetaData& meta = dictionary->meta_data();
  const uint32_t part1 = static_cast<uint32_t>(PaddedSize(4 + meta.ByteSizeLong(), 8));
  std::string legacy(24, '\0');
  EncodeFixed32(&legacy[4], static_cast<uint32_t>(meta.payload_size()));
  EncodeFixed32(&legacy[16], meta.has_value_attribute());
  EncodeFixed32(&legacy[20], static_cast<uint32_t>(meta.entry_count()));
  legacy += current.substr(part1);
  DictionaryVersion v1;
  v1.major = 1;
  EXPECT_EQ(dictionary->GetSerializedSizeByVersion(v1), static_cast<int32_t>(legacy.size()));
  SingleTrieMutableDictionary loaded;
  ASSERT_EQ(loaded.LoadByVersion(ChunkFromString(legacy), v1), static_cast<int32_t>(legacy.size()));
  EXPECT_EQ(loaded.GetTokenCategory(), 0);
  EXPECT_EQ(Side(loaded, true), Side(*dictionary, true));
  for (size_t cut = 0; cut < current.size(); ++cut) {
    EXPECT_EQ(loaded.Load(ChunkFromString(current.substr(0, cut))), 0) << cut;
  }
  EXPECT_EQ(loaded.GetEntryCount(), 2);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
