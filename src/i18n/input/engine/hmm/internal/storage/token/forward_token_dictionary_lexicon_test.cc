// The gesture lexicon over forward token dictionaries, checked against libmarisa's predictive
// search over the same keys and against the written images.

#include <marisa.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "testing/fixtures.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using forward_writer::Key;
using forward_writer::Spec;
using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;

std::unique_ptr<ForwardTokenDictionary> Loaded(const Spec& spec) {
  const std::string image = forward_writer::Image(spec);
  std::unique_ptr<ForwardTokenDictionary> dict(new ForwardTokenDictionary());
  EXPECT_EQ(dict->Load(storage_testing::ChunkFromString(image)), static_cast<int>(image.size()));
  return dict;
}

Spec WithKeys(const std::vector<std::string>& texts, bool scores = false) {
  Spec spec;
  spec.metadata.set_token_category(1);
  spec.metadata.set_language_id(35);
  spec.metadata.set_has_word_scores(scores);
  for (size_t i = 0; i < texts.size(); ++i) {
    spec.keys.push_back({texts[i], {{(1u << 28) | static_cast<uint32_t>(i + 1), 0, 0}}});
  }
  return spec;
}

// Every node below the root, depth first: its text, whether it is a word, and the labels.
struct Visit {
  std::set<std::string> words;
  std::set<std::string> texts;
  size_t nodes = 0;
  std::vector<int32_t> labels;
};

void WalkFrom(LexiconInterface* lexicon, const LexiconNode& node, Visit* visit) {
  std::vector<LexiconNode> children;
  lexicon->Children(node, &children);
  for (const LexiconNode& child : children) {
    ++visit->nodes;
    visit->labels.push_back(child.label);
    const std::string text = lexicon->NodeText(child);
    visit->texts.insert(text);
    if (lexicon->IsWord(child)) visit->words.insert(text);
    WalkFrom(lexicon, child, visit);
  }
}

// libmarisa's predictive search from "".
std::set<std::string> PredictiveKeys(const std::vector<std::string>& texts) {
  marisa::Keyset keyset;
  for (const std::string& text : texts) keyset.push_back(text.data(), text.size());
  marisa::Trie trie;
  trie.build(keyset, MARISA_LABEL_ORDER);
  marisa::Agent agent;
  agent.set_query("");
  std::set<std::string> keys;
  while (trie.predictive_search(agent))
    keys.insert(std::string(agent.key().ptr(), agent.key().length()));
  return keys;
}

std::set<std::string> Prefixes(const std::set<std::string>& keys) {
  std::set<std::string> prefixes;
  for (const std::string& key : keys) {
    for (size_t n = 1; n <= key.size(); ++n) prefixes.insert(key.substr(0, n));
  }
  return prefixes;
}

// A full walk over the words fixture: one node per byte of every key prefix, the words are
// exactly libmarisa's keys, and every node's text is its prefix.
TEST(ForwardTokenLexiconTest, WalkVisitsExactlyTheTriesKeys) {
  const std::vector<std::string> words =
      hmm_testing::ReadLinesOrDie(hmm_testing::FixturePath("words.txt"));
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(WithKeys(words));
  std::unique_ptr<LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  EXPECT_TRUE(lexicon->IsCodepointLabeled());
  const LexiconNode root = lexicon->Root();
  EXPECT_EQ(root.label, 0);
  EXPECT_EQ(root.position, 0);
  EXPECT_EQ(lexicon->NodeText(root), "");
  EXPECT_FALSE(lexicon->IsWord(root));
  Visit visit;
  WalkFrom(lexicon.get(), root, &visit);
  const std::set<std::string> keys = PredictiveKeys(words);
  EXPECT_EQ(visit.words, keys);
  const std::set<std::string> prefixes = Prefixes(keys);
  EXPECT_EQ(visit.texts, prefixes);
  EXPECT_EQ(visit.nodes, prefixes.size());
}

// Encoded keys (Devanagari bytes): node texts decode, labels are the block's code points.
TEST(ForwardTokenLexiconTest, EncodedTrieDecodesTextsAndLabels) {
  const std::vector<std::string> words = {"\xE0\xA4\x95\xE0\xA4\xAE", "\xE0\xA4\x95",
                                          "\xE0\xA4\xAC\xE0\xA4\xB2", "ab"};
  UnicodeBlockEncoding encoding(false);
  ASSERT_TRUE(encoding.SetLanguage(35));
  std::vector<std::string> encoded;
  for (const std::string& word : words) {
    std::string bytes;
    ASSERT_TRUE(encoding.Encode(word.data(), static_cast<int>(word.size()), &bytes));
    encoded.push_back(bytes);
  }
  Spec spec = WithKeys(encoded);
  spec.metadata.set_encoded_token_trie(true);
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  std::unique_ptr<LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  Visit visit;
  WalkFrom(lexicon.get(), lexicon->Root(), &visit);
  EXPECT_EQ(visit.words, std::set<std::string>(words.begin(), words.end()));
  // The child of byte 0x95 is U+0915; ASCII stays itself.
  std::set<int32_t> labels(visit.labels.begin(), visit.labels.end());
  EXPECT_EQ(labels, std::set<int32_t>({0x915, 0x92E, 0x92C, 0x932, 'a', 'b'}));

  // An unsupported language: the lexicon keeps raw bytes and says why.
  spec.metadata.set_language_id(10);
  dict = Loaded(spec);
  hmm_testing::ScopedLogCapture log;
  lexicon.reset(dict->CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  EXPECT_TRUE(log.Contains("Failed to initialize UnicodeBlockEncoding for language: 10"));
  visit = Visit();
  WalkFrom(lexicon.get(), lexicon->Root(), &visit);
  EXPECT_EQ(visit.words, std::set<std::string>(encoded.begin(), encoded.end()));
  labels = std::set<int32_t>(visit.labels.begin(), visit.labels.end());
  EXPECT_EQ(labels.count(0x95), 1u);
}

// One key of three bytes: a chain of three nodes on one trie node; only the last is a word.
TEST(ForwardTokenLexiconTest, MultiByteEdgeIsAChain) {
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(WithKeys({"abc"}));
  std::unique_ptr<LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  std::vector<LexiconNode> children;
  LexiconNode node = lexicon->Root();
  std::string expected;
  for (int depth = 0; depth < 3; ++depth) {
    lexicon->Children(node, &children);
    ASSERT_EQ(children.size(), 1u) << depth;
    if (depth > 0) {
      EXPECT_EQ(children[0].node, node.node);
    }
    node = children[0];
    expected += static_cast<char>('a' + depth);
    EXPECT_EQ(node.label, 'a' + depth);
    EXPECT_EQ(node.position, 3 | (depth << 16));
    EXPECT_EQ(lexicon->NodeText(node), expected);
    EXPECT_EQ(lexicon->IsWord(node), depth == 2);
  }
  lexicon->Children(node, &children);
  EXPECT_TRUE(children.empty());
}

// Word scores come from the key's first candidate; bit 21 marks no word; no prefix scores.
TEST(ForwardTokenLexiconTest, WordAndPrefixScores) {
  Spec spec = WithKeys({"a", "ab", "b", "c"}, true);
  spec.keys[0].candidates = {{(1u << 28) | 1, 51, 0}, {(1u << 28) | 9, 0, 0}};
  spec.keys[1].candidates = {{(1u << 28) | 0x200002, 0, 0}};
  spec.keys[2].candidates = {{(1u << 28) | 3, 255, 0}};
  spec.keys[3].candidates = {{(1u << 28) | 4, 300, 0}};
  spec.prefix_scores = {{"", 10}, {"a", 102}};
  std::unique_ptr<ForwardTokenDictionary> dict = Loaded(spec);
  std::unique_ptr<LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  std::map<std::string, LexiconNode> nodes;
  std::vector<LexiconNode> children, grandchildren;
  lexicon->Children(lexicon->Root(), &children);
  for (const LexiconNode& child : children) {
    nodes[lexicon->NodeText(child)] = child;
    lexicon->Children(child, &grandchildren);
    for (const LexiconNode& g : grandchildren) nodes[lexicon->NodeText(g)] = g;
  }
  ASSERT_EQ(nodes.size(), 4u);
  struct Row {
    const char* text;
    bool word;
    float score;
  };
  const Row rows[] = {
      {"a", true, -51 * 20.0f / 255}, {"ab", false, 0.0f}, {"b", true, -20.0f}, {"c", true, -0.0f}};
  for (const Row& row : rows) {
    float score = 1.0f;
    EXPECT_EQ(lexicon->WordScore(nodes[row.text], &score), row.word) << row.text;
    if (row.word) {
      EXPECT_FLOAT_EQ(score, row.score) << row.text;
    }
  }
  EXPECT_TRUE(lexicon->HasPrefixScores());
  float score = 1.0f;
  ASSERT_TRUE(lexicon->PrefixScore(nodes["a"], &score));
  EXPECT_FLOAT_EQ(score, -102 * 20.0f / 255);
  ASSERT_TRUE(lexicon->PrefixScore(lexicon->Root(), &score));
  EXPECT_FLOAT_EQ(score, -10 * 20.0f / 255);
  // A node id past the array has no prefix score.
  LexiconNode far = nodes["a"];
  far.node = 1000;
  EXPECT_FALSE(lexicon->PrefixScore(far, &score));
  EXPECT_EQ(score, 0.0f);

  // Without scores every word scores 0; an empty prefix array gives no prefix scores.
  dict = Loaded(WithKeys({"a"}));
  lexicon.reset(dict->CreateTraversableLexicon());
  lexicon->Children(lexicon->Root(), &children);
  ASSERT_EQ(children.size(), 1u);
  score = 1.0f;
  EXPECT_TRUE(lexicon->WordScore(children[0], &score));
  EXPECT_EQ(score, 0.0f);
  EXPECT_FALSE(lexicon->HasPrefixScores());
  score = 1.0f;
  EXPECT_FALSE(lexicon->PrefixScore(children[0], &score));
  EXPECT_EQ(score, 0.0f);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
