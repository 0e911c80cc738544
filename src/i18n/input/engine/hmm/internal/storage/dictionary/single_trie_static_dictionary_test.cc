#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"

#include <marisa.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/single_trie_static_dictionary_writer.h"
#include "testing/fixtures.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;
using single_trie_writer::Entry;
using single_trie_writer::Layout;
using single_trie_writer::Spec;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

using storage_testing::Saved;

// Key: the lower-cased word; values: the word and, for some words, capitalized and upper-case
// spellings; payloads and score levels from the position.
Spec WordsSpec(size_t limit) {
  std::vector<std::string> words =
      hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
  if (words.size() > limit) words.resize(limit);
  Spec spec;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::vector<Entry>& entries = spec.keys[word];
    entries.push_back({word, static_cast<uint8_t>(i)});
    std::string capital = word;
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    if (i % 3 == 0) entries.push_back({capital, static_cast<uint8_t>(i + 1)});
    if (i % 7 == 0) {
      std::string upper = word;
      for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
      entries.push_back({upper, static_cast<uint8_t>(i + 2)});
    }
    spec.score_levels[word] = static_cast<uint8_t>(i % 256);
  }
  spec.last_payload = 0xEE;
  return spec;
}

// Per trie string, the (value, payload, value index) of its entries as the layout stores them.
struct ModelEntry {
  std::string value;
  uint8_t payload;
  uint32_t value_index;
  bool operator==(const ModelEntry& o) const {
    return value == o.value && payload == o.payload && value_index == o.value_index;
  }
};

std::vector<ModelEntry> ModelOf(const Spec& spec, const Layout& layout, const std::string& key) {
  const uint32_t k = layout.ids.at(key);
  std::vector<ModelEntry> out;
  if (layout.count[k] == 0) {
    out.push_back({key, spec.last_payload, 0x1ff});
    return out;
  }
  for (uint32_t i = 0; i < layout.count[k]; ++i) {
    const uint32_t entry = layout.first[k] + i;
    out.push_back({layout.strings[layout.kv_nodes[entry]], layout.payloads[entry], i});
  }
  return out;
}

template <typename It>
std::vector<ModelEntry> Entries(It* it) {
  std::vector<ModelEntry> out;
  for (; !it->IsEnd(); it->Next()) {
    ModelEntry e;
    EntryId id;
    EXPECT_TRUE(it->GetEntryId(&id));
    EXPECT_TRUE(it->GetValueString(&e.value));
    MemoryChunk payload;
    EXPECT_TRUE(it->GetPayload(&payload));
    e.payload = payload.size() == 1 ? static_cast<uint8_t>(payload.data()[0]) : 0;
    e.value_index = id.flags & 0x1ff;
    EXPECT_EQ(id.flags & 0x8000, 0x8000u);
    out.push_back(e);
  }
  return out;
}

struct LayoutCase {
  const char* name;
  bool compact, self_entries, fingerprints;
};
const LayoutCase kLayouts[] = {
    {"raw", false, false, false},
    {"raw self fingerprints", false, true, true},
    {"compact", true, false, true},
    {"compact self", true, true, false},
};

// Every layout over the words: key iteration (exact, prefix, breadth first), value iteration and
// the getters equal the model; key ids are libmarisa's; Save gives the input back.
TEST(SingleTrieStaticDictionaryTest, EveryLayoutAnswersLikeTheModel) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    Spec spec = WordsSpec(600);
    spec.compact = c.compact;
    spec.self_entries = c.self_entries;
    spec.fingerprints = c.fingerprints;
    Layout layout;
    const std::string image = single_trie_writer::ImageParts(spec, &layout).Join();
    SingleTrieStaticDictionary dict;
    ASSERT_EQ(dict.Load(ChunkFromString(image)), static_cast<int32_t>(image.size()));
    EXPECT_EQ(Saved(dict), image);
    EXPECT_EQ(dict.GetSerializedSize(), static_cast<int32_t>(image.size()));
    EXPECT_EQ(dict.GetEntryCount(), static_cast<int32_t>(layout.payloads.size()));
    EXPECT_EQ(dict.GetTokenCategory(), 3);
    EXPECT_TRUE(dict.GetHeaderFlag());

    // libmarisa over the same strings: the oracle of key ids.
    marisa::Keyset keyset;
    for (const std::string& s : layout.strings) keyset.push_back(s.data(), s.size());
    marisa::Trie trie;
    trie.build(keyset, MARISA_LABEL_ORDER);

    DictionaryIteratorPtr exact(dict.CreateKeyIterator(0));
    DictionaryIteratorPtr values(dict.CreateValueIterator(0));
    ASSERT_NE(exact, nullptr);
    for (size_t i = 0; i < layout.strings.size(); i += 3) {
      const std::string& key = layout.strings[i];
      exact->Reset();
      ASSERT_TRUE(exact->Push(key.data(), static_cast<int32_t>(key.size()))) << key;
      EntryId id;
      ASSERT_TRUE(exact->GetEntryId(&id));
      marisa::Agent agent;
      agent.set_query(key.data(), key.size());
      ASSERT_TRUE(trie.lookup(agent));
      EXPECT_EQ(id.id, agent.key().id());
      std::string text;
      EXPECT_TRUE(exact->GetKeyString(&text));
      EXPECT_EQ(text, key);
      EXPECT_EQ(Entries(exact.get()), ModelOf(spec, layout, key)) << key;
      // The value side: present once when the string is a value.
      values->Reset();
      const bool is_value = layout.value_nodes.count(layout.ids.at(key)) != 0;
      ASSERT_TRUE(values->Push(key.data(), static_cast<int32_t>(key.size())));
      EXPECT_EQ(!values->IsEnd(), is_value) << key;
      if (is_value) {
        EXPECT_TRUE(values->GetValueString(&text));
        EXPECT_EQ(text, key);
        EXPECT_FALSE(values->GetKeyString(&text));
        EXPECT_FALSE(values->GetPayload(nullptr));
        ASSERT_TRUE(values->GetEntryId(&id));
        EXPECT_EQ(id.flags, 0u);
        MemoryChunk record;
        ASSERT_TRUE(values->GetValueData(&record));
        ASSERT_EQ(record.size(), 2u);
        const auto level = spec.score_levels.find(key);
        EXPECT_EQ(static_cast<uint8_t>(record.data()[0]),
                  level == spec.score_levels.end() ? 0 : level->second);
        int16_t fingerprint = 0;
        EXPECT_EQ(values->GetValueAttribute(&fingerprint), c.fingerprints);
        if (c.fingerprints) {
          EXPECT_EQ(fingerprint, static_cast<int16_t>(id.id * 3 - 7));
        }
        // By value id.
        EXPECT_TRUE(dict.GetValueString(id.id, 0, &text));
        EXPECT_EQ(text, key);
        values->Next();
        EXPECT_TRUE(values->IsEnd());
      }
    }

    // Prefix match from "ab": every entry of every key below it.
    DictionaryIteratorPtr prefix(dict.CreateKeyIterator(1));
    ASSERT_TRUE(prefix->Push("ab", 2));
    std::multiset<std::pair<std::string, std::string>> got, want;
    for (; !prefix->IsEnd(); prefix->Next()) {
      std::string key, value;
      ASSERT_TRUE(prefix->GetKeyString(&key));
      ASSERT_TRUE(prefix->GetValueString(&value));
      got.emplace(key, value);
    }
    for (const std::string& key : layout.strings) {
      if (key.compare(0, 2, "ab") != 0) continue;
      for (const ModelEntry& e : ModelOf(spec, layout, key)) want.emplace(key, e.value);
    }
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);

    // Breadth first, one column per byte of a key.
    DictionaryBFSIteratorPtr bfs(dict.CreateBFSKeyIterator(BFSIteratorOptions()));
    ASSERT_NE(bfs, nullptr);
    const std::string key = layout.strings[layout.strings.size() / 2];
    std::vector<std::string> pieces;
    for (size_t i = 0; i < key.size(); ++i) pieces.push_back(key.substr(i, 1));
    for (size_t i = 0; i < pieces.size(); ++i) {
      BFSColumnInput input;
      input.source_column = static_cast<int32_t>(i);
      input.target_column = static_cast<int32_t>(i + 1);
      input.text = pieces[i].data();
      input.text_length = 1;
      input.start_from_root = i == 0;
      input.extend_states = input.extendable = true;
      bfs->AddColumn(input);
    }
    bfs->SelectColumn(static_cast<int32_t>(key.size()));
    EXPECT_EQ(Entries(bfs.get()), ModelOf(spec, layout, key)) << key;
  }
}

// Where the depth-first iterators tell the bytes a next push can start with, they are exactly the
// bytes whose one-byte pushes are taken, along the keys and values of the words (and one byte
// past each).
TEST(SingleTrieStaticDictionaryTest, NextBytesAreThePushesTaken) {
  Spec spec = WordsSpec(300);
  Layout layout;
  const std::string image = single_trie_writer::ImageParts(spec, &layout).Join();
  SingleTrieStaticDictionary dict;
  ASSERT_GT(dict.Load(ChunkFromString(image)), 0);
  int told = 0;
  for (bool values : {false, true}) {
    DictionaryIteratorPtr it(values ? dict.CreateValueIterator(0) : dict.CreateKeyIterator(0));
    for (size_t i = 0; i < layout.strings.size(); i += 7) {
      const std::string& text = layout.strings[i];
      it->Reset();
      for (size_t pos = 0; pos <= text.size(); ++pos) {
        uint64_t next[4];
        if (it->GetNextBytes(nullptr, 0, next)) {
          ++told;
          for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const bool pushed = it->Push(&c, 1);
            ASSERT_EQ(pushed, (next[b >> 6] >> (b & 63) & 1) != 0)
                << text << " at " << pos << " + " << b;
            if (pushed) {
              ASSERT_TRUE(it->Pop());
            }
          }
        }
        if (pos == text.size() || !it->Push(text.data() + pos, 1)) break;
      }
    }
  }
  EXPECT_GT(told, 100);
}

// A walk of the lexicon visits exactly libmarisa's keys (all of which resolve); NodeText is each
// key and WordScore follows the record's first byte.
TEST(SingleTrieStaticDictionaryTest, LexiconWalkIsThePredictiveSearch) {
  Spec spec = WordsSpec(3000);
  spec.compact = true;
  spec.self_entries = true;
  const std::string first_word = spec.keys.begin()->first;
  spec.score_levels[first_word] = 255;
  Layout layout;
  const std::string image = single_trie_writer::ImageParts(spec, &layout).Join();
  SingleTrieStaticDictionary dict;
  ASSERT_GT(dict.Load(ChunkFromString(image)), 0);
  std::unique_ptr<LexiconInterface> lexicon(dict.CreateTraversableLexicon());
  EXPECT_TRUE(lexicon->IsCodepointLabeled());
  EXPECT_FALSE(lexicon->HasPrefixScores());
  float score = 1.0f;
  EXPECT_FALSE(lexicon->PrefixScore(lexicon->Root(), &score));
  std::set<std::string> words;
  std::map<std::string, float> scores;
  std::vector<LexiconNode> stack = {lexicon->Root()};
  std::vector<LexiconNode> children;
  EXPECT_FALSE(lexicon->IsWord(lexicon->Root()));
  while (!stack.empty()) {
    const LexiconNode node = stack.back();
    stack.pop_back();
    if (lexicon->IsWord(node)) {
      const std::string text = lexicon->NodeText(node);
      words.insert(text);
      if (lexicon->WordScore(node, &score)) scores[text] = score;
    }
    lexicon->Children(node, &children);
    stack.insert(stack.end(), children.begin(), children.end());
  }
  marisa::Keyset keyset;
  for (const std::string& s : layout.strings) keyset.push_back(s.data(), s.size());
  marisa::Trie trie;
  trie.build(keyset, MARISA_LABEL_ORDER);
  marisa::Agent agent;
  agent.set_query("");
  std::set<std::string> predicted;
  while (trie.predictive_search(agent)) predicted.emplace(agent.key().ptr(), agent.key().length());
  EXPECT_EQ(words, predicted);
  // The word of a key is its first entry's value (the key itself here): it scores by that
  // value's record; level 255 is -20.0 and level 0 is -0.0.
  EXPECT_FLOAT_EQ(scores[first_word], -20.0f);
  for (const auto& key : spec.keys) {
    ASSERT_EQ(scores.count(key.first), 1u) << key.first;
    EXPECT_FLOAT_EQ(scores[key.first],
                    -static_cast<float>(spec.score_levels[key.first]) * 20.0f / 255.0f);
  }
}

// Edge cases of the lexicon and its key-value table, one row each, over small images.
TEST(SingleTrieStaticDictionaryTest, EdgeCases) {
  Spec spec;
  spec.keys["abc"] = {{"abc", 7}};
  spec.keys["ab"] = {{"AB", 1}, {"Ab", 2}};
  spec.self_entries = true;
  spec.last_payload = 9;
  Layout layout;
  std::string image = single_trie_writer::ImageParts(spec, &layout).Join();
  SingleTrieStaticDictionary dict;
  ASSERT_GT(dict.Load(ChunkFromString(image)), 0);
  // A self entry: value index 511, flags 0x81ff, value = key, payload the last byte.
  DictionaryIteratorPtr it(dict.CreateKeyIterator(0));
  ASSERT_TRUE(it->Push("abc", 3));
  EntryId id;
  ASSERT_TRUE(it->GetEntryId(&id));
  EXPECT_EQ(id.flags, 0x81ffu);
  std::string text;
  ASSERT_TRUE(it->GetValueString(&text));
  EXPECT_EQ(text, "abc");
  MemoryChunk payload;
  ASSERT_TRUE(it->GetPayload(&payload));
  EXPECT_EQ(ChunkToString(payload), "\x09");
  // Flags 0: the id is the value node.
  EXPECT_TRUE(dict.GetValueString(layout.ids["Ab"], 0, &text));
  EXPECT_EQ(text, "Ab");
  EXPECT_FALSE(dict.GetKeyString(layout.ids["Ab"], 0, &text));
  // Unknown iterator types.
  EXPECT_EQ(dict.CreateKeyIterator(2), nullptr);
  EXPECT_EQ(dict.CreateValueIterator(-1), nullptr);
  // An entry past the table is refused with its log.
  {
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(dict.GetValueString(layout.ids["ab"], 0x8000 | 40, &text));
    EXPECT_TRUE(log.Contains("Invalid index for key-value table: start_index: 0\toffset: 40"));
  }
  // The lexicon: "abc" below "ab" is an edge of one byte; a three-byte edge is a chain.
  Spec chain;
  chain.keys["xyz"] = {{"XYZ", 1}};
  chain.keys["XYZ"] = {{"XYZ", 2}};
  SingleTrieStaticDictionary chained;
  ASSERT_GT(chained.Load(ChunkFromString(single_trie_writer::Image(chain))), 0);
  std::unique_ptr<LexiconInterface> lexicon(chained.CreateTraversableLexicon());
  std::vector<LexiconNode> children;
  lexicon->Children(lexicon->Root(), &children);
  ASSERT_EQ(children.size(), 2u);
  LexiconNode node = children[1];  // 'x'
  EXPECT_EQ(node.label, 'x');
  for (int depth = 1; depth < 3; ++depth) {
    EXPECT_FALSE(lexicon->IsWord(node));
    lexicon->Children(node, &children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].position, 3 | (depth << 16));
    node = children[0];
  }
  EXPECT_TRUE(lexicon->IsWord(node));
  EXPECT_EQ(lexicon->NodeText(node), "xyz");

  // Without a key-value table: no key iterator, a value iterator, no payloads.
  Spec bare = spec;
  bare.no_table = true;
  SingleTrieStaticDictionary no_table;
  ASSERT_GT(no_table.Load(ChunkFromString(single_trie_writer::Image(bare))), 0);
  EXPECT_EQ(no_table.CreateKeyIterator(0), nullptr);
  DictionaryIteratorPtr values(no_table.CreateValueIterator(1));
  ASSERT_NE(values, nullptr);
  EXPECT_FALSE(no_table.GetPayload(0, 0x81ff, nullptr));
  EXPECT_TRUE(no_table.GetValueString(0, 0x81ff, &text));

  // Not loaded: false, null or 0; the header flag is true and a lexicon is still made.
  SingleTrieStaticDictionary empty;
  EXPECT_EQ(empty.GetEntryCount(), 0);
  EXPECT_TRUE(empty.GetHeaderFlag());
  EXPECT_EQ(empty.CreateKeyIterator(0), nullptr);
  EXPECT_EQ(empty.GetSerializedSize(), 0);
  EXPECT_EQ(Saved(empty), "");
  std::unique_ptr<LexiconInterface> unloaded(empty.CreateTraversableLexicon());
  ASSERT_NE(unloaded, nullptr);
  unloaded->Children(unloaded->Root(), &children);
  EXPECT_TRUE(children.empty());
  EXPECT_TRUE(Registerer<DictionaryInterface>::HasName("SingleTrieStaticDictionary"));
}

// A key whose range passes entry_count: skipped by the key iterator; the lexicon refuses it only
// when its first entry is past the table.
TEST(SingleTrieStaticDictionaryTest, RangesPastTheTable) {
  Spec spec;
  spec.keys["a"] = {{"A", 1}};
  spec.keys["b"] = {{"B", 2}};
  Layout layout;
  single_trie_writer::Parts parts = single_trie_writer::ImageParts(spec, &layout);
  // Key "a" gets (first 1, count 5), key "b" (first 7, count 1); entry_count stays 3.
  std::vector<std::string> strings(layout.strings.begin(), layout.strings.end());
  std::sort(strings.begin(), strings.end());
  std::vector<std::string> ranges;
  for (const std::string& s : strings) {
    const uint32_t r = s == "a" ? (1u << 9) | 5 : s == "b" ? (7u << 9) | 1 : 0;
    ranges.push_back(image_writer::ImageWriter().U32(r).str());
  }
  parts.trie = image_writer::MarisaTrieBlock(strings, ranges, 4);
  SingleTrieStaticDictionary dict;
  ASSERT_GT(dict.Load(ChunkFromString(parts.Join())), 0);
  DictionaryIteratorPtr it(dict.CreateKeyIterator(1));
  std::set<std::string> keys;
  ASSERT_TRUE(it->Push("", 0));
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    it->GetKeyString(&key);
    keys.insert(key);
  }
  EXPECT_EQ(keys, std::set<std::string>({"A", "B"}));
  std::unique_ptr<LexiconInterface> lexicon(dict.CreateTraversableLexicon());
  std::vector<LexiconNode> children;
  lexicon->Children(lexicon->Root(), &children);
  std::set<std::string> words;
  for (const LexiconNode& child : children) {
    if (lexicon->IsWord(child)) words.insert(lexicon->NodeText(child));
  }
  EXPECT_EQ(words, std::set<std::string>({"A", "B", "a"}));
}

// The blocks of a three-key image, derived by hand (the trie apart, which libmarisa writes).
TEST(SingleTrieStaticDictionaryTest, WriterMatchesHandDerivedBytes) {
  Spec spec;
  spec.keys["b"] = {{"a", 5}, {"b", 6}};
  spec.keys["c"] = {{"a", 7}};
  spec.compact = true;
  spec.record_width = 1;
  spec.score_levels["a"] = 0x10;
  spec.last_payload = 0x33;
  Layout layout;
  const single_trie_writer::Parts parts = single_trie_writer::ImageParts(spec, &layout);
  ASSERT_EQ(layout.strings, std::vector<std::string>({"a", "b", "c"}));
  const std::string header(
      "\x0A\0\0\0MarisaTrie\0\0"  // name, padded to 16
      "\x04\0\0\0\x03\0\0\0"      // 4 entries, category 3
      "\0\x01\0\x01\x01\0\0\0",   // flags
      32);
  EXPECT_EQ(parts.header, header);
  // Entries b->a, b->b, c->a, then the self entries' byte: value ids 0 1 0 0, width 1.
  EXPECT_EQ(parts.kv_nodes, std::string("\x10\0\0\0\0\0\0\0"
                                        "\x04\0\0\0\x01\0\0\0\x02\0\0\0\0\0\0\0",
                                        24));
  EXPECT_EQ(parts.payloads, std::string("\x04\0\0\0\0\0\0\0\x05\x06\x07\x33\0\0\0\0", 16));
  // Node flags: a and b are values (c only a key), width 1: bits 0b011.
  EXPECT_EQ(parts.node_flags, std::string("\x10\0\0\0\0\0\0\0"
                                          "\x03\0\0\0\x01\0\0\0\x03\0\0\0\0\0\0\0",
                                          24));
  SingleTrieStaticDictionary dict;
  ASSERT_EQ(dict.Load(ChunkFromString(parts.Join())), static_cast<int32_t>(parts.Join().size()));
  std::string text;
  EXPECT_TRUE(dict.GetValueString(2, 0x8000, &text));  // c's first entry
  EXPECT_EQ(text, "a");
  MemoryChunk record;
  ASSERT_TRUE(dict.GetValueData(1, 0x8001, &record));  // b's second entry: value b
  EXPECT_EQ(ChunkToString(record), std::string(1, '\0'));
  ASSERT_TRUE(dict.GetValueData(0, 0, &record));
  EXPECT_EQ(ChunkToString(record), "\x10");
}

// Malformed images: cuts at every block boundary and inside the header, an unknown trie type,
// and tables shorter than their bit vectors, each refused with the loaded state kept.
TEST(SingleTrieStaticDictionaryTest, RefusesMalformedImages) {
  Spec spec = WordsSpec(30);
  spec.compact = true;
  spec.fingerprints = true;
  const single_trie_writer::Parts parts = single_trie_writer::ImageParts(spec);
  const std::string image = parts.Join();
  SingleTrieStaticDictionary dict;
  ASSERT_EQ(dict.Load(ChunkFromString(image)), static_cast<int32_t>(image.size()));
  std::vector<std::pair<std::string, std::string>> cases;
  size_t boundary = 0;
  for (const std::string* part :
       {&parts.header, &parts.kv_nodes, &parts.payloads, &parts.range_bits, &parts.trie,
        &parts.node_flags, &parts.fingerprints}) {
    boundary += part->size();
    for (size_t cut : {boundary - 1, boundary}) {
      cases.emplace_back("cut " + std::to_string(cut), image.substr(0, cut));
    }
  }
  cases.emplace_back("cut 10", image.substr(0, 10));
  cases.emplace_back("last byte", image.substr(0, image.size() - 1));
  {
    single_trie_writer::Parts p = parts;
    p.header.replace(4, 10, "NoSuchTrie");
    cases.emplace_back("trie type", p.Join());
  }
  // Flag bytes (after the padded type name and the two u32 fields) other than 0 and 1; the
  // reserved byte (index 3) is only kept.
  for (const size_t flag : {0, 1, 2, 4}) {
    single_trie_writer::Parts p = parts;
    p.header[24 + flag] = 2;
    cases.emplace_back("flag " + std::to_string(flag), p.Join());
  }
  {
    // A range vector with too few ones.
    single_trie_writer::Parts p = parts;
    p.range_bits = image_writer::BitVectorImage({true, false, true});
    cases.emplace_back("range ones", p.Join());
  }
  {
    // The fingerprint array one element short.
    single_trie_writer::Parts p = parts;
    const std::string bits = image_writer::BitVectorImage(std::vector<bool>(80, true));
    p.fingerprints =
        single_trie_writer::Sized(bits + single_trie_writer::Sized(std::string(2 * 79, '\x01')) +
                                  image_writer::ImageWriter().U32(16).str());
    cases.emplace_back("fingerprints", p.Join());
  }
  {
    // Records shorter than W x ones.
    single_trie_writer::Parts p = parts;
    p.value_payloads = single_trie_writer::Sized(image_writer::BitVectorImage({true, true, true}) +
                                                 single_trie_writer::Sized("\x01\x02\x03\x04\x05") +
                                                 image_writer::ImageWriter().U32(2).str());
    cases.emplace_back("records", p.Join());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(dict.Load(ChunkFromString(c.second)), 0);
    EXPECT_FALSE(log.text().empty());
    EXPECT_EQ(Saved(dict), image);
  }
}

// The encoded form: Devanagari values decode to their UTF-8; encoding failures and bad type
// names are refused.
TEST(EncodedSingleTrieStaticDictionaryTest, DecodesValuesAndEncodesPushes) {
  UnicodeBlockEncoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(35));
  std::mt19937 rng(3);
  Spec spec;
  std::map<std::string, std::string> utf8_of_key;
  for (int i = 0; i < 200; ++i) {
    std::string word;
    const int length = 1 + static_cast<int>(rng() % 5);
    for (int c = 0; c < length; ++c)
      word += CodepointToUtf8(0x905 + static_cast<int>(rng() % 0x30));
    std::string encoded;
    ASSERT_TRUE(encoding.Encode(word.data(), static_cast<int>(word.size()), &encoded));
    const std::string key = "k" + std::to_string(i);
    spec.keys[key] = {{encoded, static_cast<uint8_t>(i)}};
    utf8_of_key[key] = word;
  }
  const std::string blob =
      image_writer::ImageWriter()
          .TypedBlob("UnicodeBlockEncoding",
                     image_writer::ImageWriter().I32(35).Pad8().U8(9).Pad8().U8(1).Pad8().str())
          .str();
  const std::string inner = single_trie_writer::Image(spec);
  const std::string image = inner + blob;
  EncodedSingleTrieStaticDictionary dict;
  ASSERT_EQ(dict.Load(ChunkFromString(image)), static_cast<int32_t>(image.size()));
  EXPECT_EQ(Saved(dict), image);
  EXPECT_EQ(dict.GetSerializedSize(), static_cast<int32_t>(image.size()));
  EXPECT_EQ(dict.CreateTraversableLexicon(), nullptr);
  DictionaryIteratorPtr keys(dict.CreateKeyIterator(0));
  for (const auto& entry : utf8_of_key) {
    keys->Reset();
    ASSERT_TRUE(keys->Push(entry.first.data(), static_cast<int32_t>(entry.first.size())));
    std::string value = "stale";
    ASSERT_TRUE(keys->GetValueString(&value));
    EXPECT_EQ(value, entry.second);
    EntryId id;
    ASSERT_TRUE(keys->GetEntryId(&id));
    value = "stale";
    ASSERT_TRUE(dict.GetValueString(id.id, id.flags, &value));
    EXPECT_EQ(value, entry.second);
  }
  // A value pushed as UTF-8 is found through its encoding.
  DictionaryIteratorPtr values(dict.CreateValueIterator(0));
  const std::string& word = utf8_of_key.begin()->second;
  ASSERT_TRUE(values->Push(word.data(), static_cast<int32_t>(word.size())));
  std::string value;
  ASSERT_TRUE(values->GetValueString(&value));
  EXPECT_EQ(value, word);
  // An unencodable push answers false and leaves the inner iterator.
  EXPECT_FALSE(values->Push("\xE0\xA6\x95", 3));  // Bengali
  EXPECT_EQ(values->GetDepth(), 1);
  // Type names of 129 bytes or with a byte of 0x80 are refused.
  for (const std::string& name : {std::string(129, 'U'), std::string("Unicode\x80")}) {
    const std::string bad =
        inner + image_writer::ImageWriter().TypedBlob(name, std::string(24, '\0')).str();
    EncodedSingleTrieStaticDictionary other;
    EXPECT_EQ(other.Load(ChunkFromString(bad)), 0);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
