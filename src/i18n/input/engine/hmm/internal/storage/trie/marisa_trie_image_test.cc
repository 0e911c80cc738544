/*
 * Checks a reader of marisa-trie images against three kinds of reference: libmarisa mapped over
 * the same bytes, a brute-force answer from the sorted key set, and literal values for two fixture
 * images. Small helpers wrap one reader call each, and a shared routine combines them into a full
 * comparison that the fixture, configuration and dictionary tests run. Further tests cover the
 * lazily built walk tables, from one thread and from several, and what a refused or repeated Map
 * leaves behind. The last group edits image bytes and requires the word-wise validation and the
 * node-by-node validation to reach the same verdict. Readers use the image bytes in place, so each
 * test keeps its byte string alive for as long as a reader is mapped over it.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"

#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// This class has to stay in namespace hmm and outside the unnamed namespace below. The reader's
// friend declaration names hmm::MarisaTrieImageTestPeer; a class of the same name inside the
// unnamed namespace would be a different type without access to the private fields.
class MarisaTrieImageTestPeer {
 public:
  // Callers set this before Map, because the passes it switches between run while an image is
  // being validated. A reader that is already mapped has been through them.
  static void UseExactPassOnly(MarisaTrieImage* image) { image->quick_passes_ = false; }
  // A limit of 0 does not forbid the table: the field reads 0 as the default bound, 16 times the
  // image plus 1 MiB. Callers must pass a positive number to get a tight bound.
  static void LimitByteTable(MarisaTrieImage* image, size_t bytes) {
    image->byte_table_limit_ = bytes;
  }
  // walk_ is dereferenced without a check, so ask only after a successful Map. The acquire load is
  // the same one the reader's walks use to decide whether the tables still have to be built.
  static bool WalkIndexesBuilt(const MarisaTrieImage& image) {
    return image.walk_->built.load(std::memory_order_acquire);
  }
};

namespace {

using marisa_testing::BuildImage;
using marisa_testing::FixturePath;
using marisa_testing::MarisaPredict;
using marisa_testing::ReadFile;
using marisa_testing::ReadLines;
using Result = MarisaTrieImage::LookupResult;
using State = MarisaTrieImage::SearchState;
using Results = std::vector<std::pair<uint32_t, std::string>>;

// The helpers that return a value use EXPECT_TRUE because gtest's ASSERT macros return from the
// function without a value and so fit only void functions. On a failed call the test is marked
// failed and the text comes back empty.
std::string NodeKey(const MarisaTrieImage& image, uint32_t node) {
  std::string text;
  EXPECT_TRUE(image.AppendNodeKey(node, &text));
  return text;
}

std::string NodeLabel(const MarisaTrieImage& image, uint32_t node) {
  std::string text;
  EXPECT_TRUE(image.AppendNodeLabel(node, &text));
  return text;
}

std::vector<uint32_t> Children(const MarisaTrieImage& image, uint32_t node) {
  std::vector<uint32_t> children;
  MarisaTrieImage::ChildIterator it(image, node);
  while (it.Next()) children.push_back(it.node());
  return children;
}

// The caller must pass a state that fits the query: the first state.pos bytes of the query are the
// path of state.node. A default State means the root with nothing consumed. When no key can start
// with the query, Start fails and the result is empty, which callers compare like any other list.
Results Predict(const MarisaTrieImage& image, const std::string& query, State state, size_t limit) {
  Results results;
  MarisaTrieImage::PredictiveSearch search(image);
  if (!search.Start(query.data(), query.size(), state)) return results;
  // The size is tested before Next, so the search is not advanced beyond the limit. With a limit
  // of 30 there are at most 30 calls that yield a key, however large the subtree is.
  while (results.size() < limit && search.Next()) {
    results.emplace_back(search.key_id(), search.key());
  }
  return results;
}

// Lookup from the root; the key id on a key match, -1 on a path match, -2 when not in the trie.
int64_t Find(const MarisaTrieImage& image, const std::string& query) {
  State state;
  switch (image.Lookup(query.data(), query.size(), &state)) {
    case MarisaTrieImage::kKeyMatch: {
      uint32_t key_id = 0;
      EXPECT_TRUE(image.GetNodeKeyId(state.node, &key_id));
      // The id widens from 32 unsigned bits to 64 signed bits, so it can't collide with the two
      // negative results. Even 0xFFFFFFFF would come back as 4294967295 and not as -1.
      return key_id;
    }
    case MarisaTrieImage::kPathMatch:
      return -1;
    default:
      return -2;
  }
}

// What a lookup of `query` must give over the sorted key set: a key, a proper prefix of a key,
// or neither.
Result BruteForceOutcome(const std::vector<std::string>& sorted_keys, const std::string& query) {
  // The first key not less than the query decides all three outcomes. Keys that start with the
  // query sort at or after it and before larger strings without that prefix, so if one exists,
  // this is one. With "abase" and "abash", the query "abas" lands on "abase" and gives a path
  // match. With no keys even the empty query is a miss, as in the reader.
  auto it = std::lower_bound(sorted_keys.begin(), sorted_keys.end(), query);
  if (it == sorted_keys.end()) return MarisaTrieImage::kNoMatch;
  if (*it == query) return MarisaTrieImage::kKeyMatch;
  return it->compare(0, query.size(), query) == 0 ? MarisaTrieImage::kPathMatch
                                                  : MarisaTrieImage::kNoMatch;
}

// Checks every operation of the reader against libmarisa mapped over the same bytes, and the
// lookup outcomes against the key set itself.
void ExpectAgreesWithMarisa(const std::string& bytes, std::vector<std::string> keys,
                            size_t predictive_limit) {
  // The trie stores each distinct key once, so the list must be unique before its size is compared
  // with num_keys: {"abc", "abc", "abc"} counts as one key. The sorted order is also what the
  // binary search in BruteForceOutcome needs.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  marisa::Trie trie;
  trie.map(bytes.data(), bytes.size());
  MarisaTrieImage image;
  ASSERT_EQ(image.Map(bytes.data(), bytes.size()), trie.io_size());
  ASSERT_EQ(image.num_keys(), trie.num_keys());
  ASSERT_EQ(image.num_keys(), keys.size());
  EXPECT_EQ(image.num_nodes(), trie.num_nodes());

  marisa::Agent agent;
  for (const std::string& key : keys) {
    agent.set_query(key.data(), key.size());
    ASSERT_TRUE(trie.lookup(agent)) << key;
    // The id is copied out at once because the same agent is reused for the reverse lookup and the
    // near misses below, and each new search replaces what agent.key() refers to.
    const uint32_t id = static_cast<uint32_t>(agent.key().id());
    ASSERT_EQ(Find(image, key), id) << key;

    // Pushing the key one byte at a time reaches the same node; every prefix is a path.
    State state;
    // The state is carried from one prefix length to the next and not reset. When a prefix ends
    // inside an edge label, the state stays before that edge and the next call matches the label
    // again from its start. In the small fixture "abacu" leaves (6, 4), and "abacus" then matches
    // "us" from there and reaches node 16.
    for (size_t i = 1; i <= key.size(); ++i) {
      const Result result = image.Lookup(key.data(), i, &state);
      ASSERT_EQ(result, BruteForceOutcome(keys, key.substr(0, i))) << key << " at " << i;
      ASSERT_LE(state.pos, i);
    }
    uint32_t resumed_id = 0;
    // For the empty key the loop above does not run and the state is still the root at position 0,
    // so this also checks that the root itself ends that key.
    ASSERT_TRUE(image.GetNodeKeyId(state.node, &resumed_id)) << key;
    ASSERT_EQ(resumed_id, id) << key;
    ASSERT_EQ(state.pos, key.size());
    ASSERT_EQ(NodeKey(image, state.node), key);

    // Reverse lookup.
    uint32_t node = 0;
    ASSERT_TRUE(image.GetKeyNode(id, &node));
    ASSERT_EQ(node, state.node);
    agent.set_query(static_cast<size_t>(id));
    trie.reverse_lookup(agent);
    ASSERT_EQ(std::string(agent.key().ptr(), agent.key().length()), key);

    // Near misses.
    for (const std::string& query : {key + "\x01", key + "\xff", key.substr(0, key.size() / 2)}) {
      agent.set_query(query.data(), query.size());
      const bool found = trie.lookup(agent);
      const int64_t ours = Find(image, query);
      // libmarisa's lookup reports only whether the query is a key, so path matches and misses
      // both count as not found here. The brute-force comparison below is what tells those two
      // apart.
      ASSERT_EQ(found, ours >= 0) << query;
      if (found) {
        ASSERT_EQ(ours, static_cast<int64_t>(agent.key().id()));
      }
      State from_root;
      ASSERT_EQ(image.Lookup(query.data(), query.size(), &from_root),
                BruteForceOutcome(keys, query));
    }
  }

  // Predictive search from the root and resumed from a state partway.
  std::vector<std::string> prefixes = {""};
  // The step is larger than a fortieth of the key count, so at most 40 keys supply prefixes
  // whatever the size of the set. For 3000 keys the step is 76 and 40 keys are visited; below 40
  // keys the step is 1 and all are used.
  for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 40) {
    for (size_t length : {size_t{1}, size_t{2}, keys[i].size() / 2, keys[i].size()}) {
      if (length <= keys[i].size()) prefixes.push_back(keys[i].substr(0, length));
    }
  }
  for (const std::string& prefix : prefixes) {
    const auto expected = MarisaPredict(trie, prefix, predictive_limit);
    ASSERT_EQ(Predict(image, prefix, State(), predictive_limit), expected) << prefix;
    State state;
    const size_t half = prefix.size() / 2;
    // With no keys the lookup ends in kNoMatch, which leaves the state unspecified, so the resumed
    // search is skipped. With at least one key, half of a key's prefix is a path of the trie and
    // the state can be used.
    if (keys.empty()) {
      ASSERT_EQ(image.Lookup(prefix.data(), half, &state), MarisaTrieImage::kNoMatch);
      continue;
    }
    ASSERT_NE(image.Lookup(prefix.data(), half, &state), MarisaTrieImage::kNoMatch);
    // The whole prefix is passed again, not its second half: the state's position counts from the
    // start of the query, and the key texts begin with the query bytes before that position.
    ASSERT_EQ(Predict(image, prefix, state, predictive_limit), expected) << prefix;
  }

  // Walking the children from the root to the leaves meets every key exactly once; each child's
  // label is its edge label and the labels concatenate to the node's key; the node's child
  // first bytes are its labels' first bytes, and its children list gives the same children in
  // the same order with the same labels.
  std::vector<std::string> walked;
  Results stack = {{0, ""}};
  while (!stack.empty()) {
    // The binding holds a copy of the pair, which matters because pop_back destroys the element
    // and the loop body still uses node and text while it pushes children.
    const auto [node, text] = stack.back();
    stack.pop_back();
    uint32_t key_id;
    if (image.GetNodeKeyId(node, &key_id)) {
      walked.push_back(text);
      agent.set_query(static_cast<size_t>(key_id));
      trie.reverse_lookup(agent);
      ASSERT_EQ(std::string(agent.key().ptr(), agent.key().length()), text);
    }
    MarisaTrieImage::ChildIterator it(image, node);
    std::vector<MarisaTrieImage::Child> children;
    image.GetChildren(node, &children);
    std::string label, child_label;
    uint64_t first_bytes[4] = {0, 0, 0, 0};
    size_t index = 0;
    while (it.Next()) {
      it.GetLabel(&label);
      ASSERT_FALSE(label.empty());
      ASSERT_EQ(label, NodeLabel(image, it.node()));
      const uint8_t byte = static_cast<uint8_t>(label[0]);
      first_bytes[byte / 64] |= uint64_t{1} << (byte % 64);
      stack.emplace_back(it.node(), text + label);
      // The list and the iterator are compared in step. This assertion keeps the index inside the
      // list if the iterator yields more children, and the size check after the loop catches a
      // list that is longer than what the iterator gave.
      ASSERT_LT(index, children.size()) << "node " << node;
      const MarisaTrieImage::Child& child = children[index++];
      EXPECT_EQ(child.node, it.node());
      EXPECT_EQ(child.first_byte, byte);
      EXPECT_EQ(child.single, label.size() == 1);
      if (!child.single) {
        EXPECT_EQ(child.second_byte, static_cast<uint8_t>(label[1]));
      }
      image.GetChildLabel(child, &child_label);
      EXPECT_EQ(child_label, label);
      // A lookup through the child answers as a lookup from its parent: queries that end
      // inside the label, at its end, past it, and that leave it.
      const std::string full = text + label;
      for (const std::string& query :
           {full.substr(0, text.size() + 1), full.substr(0, full.size() - 1), full, full + "a",
            full + "\xff", text + label.substr(0, 1) + "\x01"}) {
        // For a one-byte label, the full text without its last byte is just the parent's path,
        // leaving no byte to match. LookupThrough requires the next query byte to be the child's
        // first byte, so such a query is not a valid call.
        if (query.size() <= text.size()) continue;
        State from_parent{node, static_cast<uint32_t>(text.size())};
        State through = from_parent;
        // Both start from the same marker because the edge child is written only when the query
        // ends inside a label. For the other outcomes the marker stays in both, and the comparison
        // below also shows that neither lookup wrote it.
        uint32_t edge = 0xFFFFFFFF, through_edge = 0xFFFFFFFF;
        const Result expected = image.Lookup(query.data(), query.size(), &from_parent, &edge);
        ASSERT_EQ(image.LookupThrough(child, query.data(), query.size(), &through, &through_edge),
                  expected)
            << query;
        // After kNoMatch the state is unspecified, so only the outcome itself can be compared.
        if (expected == MarisaTrieImage::kNoMatch) continue;
        EXPECT_EQ(through.node, from_parent.node) << query;
        EXPECT_EQ(through.pos, from_parent.pos) << query;
        EXPECT_EQ(through_edge, edge) << query;
      }
    }
    EXPECT_EQ(index, children.size()) << "node " << node;
    uint64_t answered[4];
    image.GetChildFirstBytes(node, answered);
    ASSERT_TRUE(std::equal(first_bytes, first_bytes + 4, answered)) << "node " << node;
  }
  std::sort(walked.begin(), walked.end());
  // The walked list is sorted but not made unique, while the expected keys are. A node reached
  // twice would therefore leave a repeated key and fail the comparison.
  EXPECT_EQ(walked, keys);
}

TEST(MarisaTrieImageTest, SmallFixtureNodes) {
  const std::string bytes = ReadFile(FixturePath("small.marisa"));
  MarisaTrieImage image;
  ASSERT_EQ(image.Map(bytes.data(), bytes.size()), 4144u);
  EXPECT_EQ(image.num_levels(), 3u);
  EXPECT_EQ(image.num_nodes(), 24u);
  EXPECT_EQ(image.num_keys(), 20u);

  struct Node {
    uint32_t node;
    const char* label;
    const char* path;
    int key;
    std::vector<uint32_t> children;
  };
  // The table lists nodes in breadth-first order, so a node's children have consecutive ids. Key
  // ids count the key-ending nodes in the same order: nodes 0 and 2 end no key, so node 1 has key
  // 0, node 3 has key 1 and node 4 has key 2. A key of -1 marks a node without one.
  const Node kNodes[] = {
      {0, "", "", -1, {1}},
      {1, "a", "a", 0, {2, 3}},
      {2, "ba", "aba", -1, {4, 5, 6, 7, 8}},
      {3, "ardvark", "aardvark", 1, {9}},
      {4, "ndon", "abandon", 2, {10, 11, 12, 13}},
      {5, "s", "abas", -1, {14, 15}},
      {6, "c", "abac", -1, {16, 17, 18}},
      {7, "lone", "abalone", 3, {19}},
      {8, "ft", "abaft", 4, {}},
      {9, "s", "aardvarks", 5, {}},
      {10, "ed", "abandoned", 6, {}},
      {11, "ing", "abandoning", 7, {}},
      {12, "ment", "abandonment", 8, {}},
      {13, "s", "abandons", 9, {}},
      {14, "e", "abase", 10, {20, 21, 22}},
      {15, "h", "abash", 11, {}},
      {16, "us", "abacus", 12, {23}},
      {17, "i", "abaci", 13, {}},
      {18, "k", "aback", 14, {}},
      {19, "s", "abalones", 15, {}},
      {20, "d", "abased", 16, {}},
      {21, "ment", "abasement", 17, {}},
      {22, "s", "abases", 18, {}},
      {23, "es", "abacuses", 19, {}},
  };
  for (const Node& expected : kNodes) {
    SCOPED_TRACE(expected.node);
    EXPECT_EQ(NodeLabel(image, expected.node), expected.label);
    EXPECT_EQ(NodeKey(image, expected.node), expected.path);
    uint32_t key_id = 99;
    EXPECT_EQ(image.GetNodeKeyId(expected.node, &key_id), expected.key >= 0);
    if (expected.key >= 0) {
      EXPECT_EQ(key_id, static_cast<uint32_t>(expected.key));
    }
    EXPECT_EQ(Children(image, expected.node), expected.children);
  }
  std::string text = "unchanged";
  uint32_t id = 7;
  // Node 24 and key 20 are the first ids past the end, as the image has 24 nodes and 20 keys. The
  // preset text and id show that refused calls leave their outputs alone.
  EXPECT_FALSE(image.AppendNodeKey(24, &text));
  EXPECT_FALSE(image.AppendNodeLabel(24, &text));
  EXPECT_FALSE(image.GetNodeKeyId(24, &id));
  EXPECT_FALSE(image.GetKeyNode(20, &id));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(id, 7u);
  EXPECT_TRUE(Children(image, 24).empty());
}

// One expected lookup from the root. The node and position are ignored for kNoMatch, where the
// state is unspecified, so those rows carry zeros.
struct LookupCase {
  const char* query;
  Result result;
  uint32_t node;
  uint32_t pos;
};

void ExpectLookups(const MarisaTrieImage& image, const std::vector<LookupCase>& cases) {
  for (const LookupCase& c : cases) {
    State state;
    EXPECT_EQ(image.Lookup(c.query, std::strlen(c.query), &state), c.result) << c.query;
    if (c.result != MarisaTrieImage::kNoMatch) {
      EXPECT_EQ(state.node, c.node) << c.query;
      EXPECT_EQ(state.pos, c.pos) << c.query;
    }
  }
}

TEST(MarisaTrieImageTest, SmallFixtureSearches) {
  const std::string bytes = ReadFile(FixturePath("small.marisa"));
  MarisaTrieImage image;
  ASSERT_NE(image.Map(bytes.data(), bytes.size()), 0u);
  // The path rows show where the state stops. "ab" gives (1, 1): node 1 is "a", and the 'b' only
  // begins the label "ba" into node 2, so the state stays before that edge. "aba" completes the
  // label and gives (2, 3).
  ExpectLookups(image, {
                           {"abase", MarisaTrieImage::kKeyMatch, 14, 5},
                           {"abas", MarisaTrieImage::kPathMatch, 5, 4},
                           {"aba", MarisaTrieImage::kPathMatch, 2, 3},
                           {"ab", MarisaTrieImage::kPathMatch, 1, 1},
                           {"abacu", MarisaTrieImage::kPathMatch, 6, 4},
                           {"abacusx", MarisaTrieImage::kNoMatch, 0, 0},
                           {"b", MarisaTrieImage::kNoMatch, 0, 0},
                           {"", MarisaTrieImage::kPathMatch, 0, 0},
                       });
  for (const std::string& line : ReadLines(FixturePath("small.marisa.ids.tsv"))) {
    const size_t tab = line.find('\t');
    EXPECT_EQ(Find(image, line.substr(0, tab)), std::stoll(line.substr(tab + 1))) << line;
  }

  // The order is a pre-order walk and not the order of the key ids. After "a" comes the whole
  // subtree of node 2 ("aba"), then that of node 3, so "aardvark" with id 1 is next to last.
  const Results all = {{0, "a"},           {2, "abandon"},  {6, "abandoned"}, {7, "abandoning"},
                       {8, "abandonment"}, {9, "abandons"}, {10, "abase"},    {16, "abased"},
                       {17, "abasement"},  {18, "abases"},  {11, "abash"},    {12, "abacus"},
                       {19, "abacuses"},   {13, "abaci"},   {14, "aback"},    {3, "abalone"},
                       {15, "abalones"},   {4, "abaft"},    {1, "aardvark"},  {5, "aardvarks"}};
  EXPECT_EQ(Predict(image, "", State(), 100), all);
  EXPECT_EQ(
      Predict(image, "abas", State(), 100),
      (Results{{10, "abase"}, {16, "abased"}, {17, "abasement"}, {18, "abases"}, {11, "abash"}}));
  // Node 4 is the path "abandon", so all 7 query bytes are already consumed and Start has nothing
  // left to match. The node's own key must still be reported, ahead of its four children.
  State resumed;
  resumed.node = 4;
  resumed.pos = 7;
  EXPECT_EQ(Predict(image, "abandon", resumed, 100), (Results{{2, "abandon"},
                                                              {6, "abandoned"},
                                                              {7, "abandoning"},
                                                              {8, "abandonment"},
                                                              {9, "abandons"}}));
  EXPECT_TRUE(Predict(image, "abx", State(), 100).empty());
  EXPECT_TRUE(Predict(image, "b", State(), 100).empty());
}

TEST(MarisaTrieImageTest, WordsFixture) {
  const std::string bytes = ReadFile(FixturePath("words.marisa"));
  MarisaTrieImage image;
  ASSERT_EQ(image.Map(bytes.data(), bytes.size()), 12016u);
  EXPECT_EQ(image.num_levels(), 3u);
  EXPECT_EQ(image.num_nodes(), 3792u);
  EXPECT_EQ(image.num_keys(), 3000u);
  for (const std::string& line : ReadLines(FixturePath("words.marisa.ids.tsv"))) {
    const size_t tab = line.find('\t');
    const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(tab + 1)));
    ASSERT_EQ(Find(image, line.substr(0, tab)), id) << line;
    uint32_t node = 0;
    ASSERT_TRUE(image.GetKeyNode(id, &node));
    ASSERT_EQ(NodeKey(image, node), line.substr(0, tab));
  }
  for (const char* missing : {"ab", "zebra", "abandonments", ""}) {
    // Either negative result passes: "ab" is a path and gives -1, while "zebra" leaves the trie
    // and gives -2.
    EXPECT_LT(Find(image, missing), 0) << missing;
  }
  ExpectLookups(image, {
                           {"abstract", MarisaTrieImage::kKeyMatch, 2016, 8},
                           {"abstr", MarisaTrieImage::kPathMatch, 1080, 5},
                           {"aardv", MarisaTrieImage::kPathMatch, 1, 1},
                           {"ab", MarisaTrieImage::kPathMatch, 6, 2},
                           {"abx", MarisaTrieImage::kNoMatch, 0, 0},
                           {"zebra", MarisaTrieImage::kNoMatch, 0, 0},
                           {"", MarisaTrieImage::kPathMatch, 0, 0},
                       });
  EXPECT_EQ(Children(image, 2016), (std::vector<uint32_t>{2925, 2926, 2927, 2928, 2929}));
  // Children come in stored order, which is not alphabetical. The predictive lists below depend on
  // it: the words through "i", such as "abstraction" and "abstracting", come before "abstracted",
  // which goes through "ed".
  const char* kLabels[] = {"i", "ed", "ness", "ly", "s"};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(NodeLabel(image, 2925 + i), kLabels[i]);

  const auto ab = Predict(image, "ab", State(), 1000);
  // The limit of 1000 is well above the expected count, so 280 is the full number of keys under
  // "ab" and not a cut-off list.
  ASSERT_EQ(ab.size(), 280u);
  const Results first = {{1395, "abstract"},     {2689, "abstraction"},    {2918, "abstractions"},
                         {2690, "abstracting"},  {2185, "abstracted"},     {2691, "abstractedly"},
                         {2186, "abstractness"}, {2692, "abstractnesses"}, {2187, "abstractly"},
                         {2188, "abstracts"},    {1396, "abstruse"},       {2189, "abstrusely"}};
  EXPECT_EQ(Results(ab.begin(), ab.begin() + 12), first);
  const auto abstr = Predict(image, "abstr", State(), 1000);
  ASSERT_EQ(abstr.size(), 13u);
  EXPECT_EQ(Results(abstr.begin(), abstr.begin() + 12), first);
  // The query ends inside the label into node 1. Start takes the whole label then, so the key
  // texts are complete words and do not break off at "aardv".
  EXPECT_EQ(Predict(image, "aardv", State(), 10), (Results{{7, "aardvark"}, {74, "aardvarks"}}));
}

TEST(MarisaTrieImageTest, FixturesAgreeWithMarisa) {
  ExpectAgreesWithMarisa(ReadFile(FixturePath("small.marisa")), ReadLines(FixturePath("small.txt")),
                         1000);
  ExpectAgreesWithMarisa(ReadFile(FixturePath("words.marisa")), ReadLines(FixturePath("words.txt")),
                         100);
}

class MarisaTrieImageConfigTest : public ::testing::TestWithParam<int> {};

TEST_P(MarisaTrieImageConfigTest, BinaryKeys) {
  const auto keys = marisa_testing::RandomBinaryKeys(GetParam(), 600, 12);
  ExpectAgreesWithMarisa(BuildImage(keys, GetParam()), keys, 200);
}

TEST_P(MarisaTrieImageConfigTest, LongSharedSuffixes) {
  const auto keys = marisa_testing::SharedSuffixKeys(GetParam() + 1, 400);
  std::vector<float> weights;
  // The weights cycle through 0 to 6, so many keys share one. Weights can change the order in
  // which siblings are stored, which is why the results are compared with libmarisa over the same
  // image and not with a fixed order.
  for (size_t i = 0; i < keys.size(); ++i) weights.push_back(static_cast<float>(i % 7));
  ExpectAgreesWithMarisa(BuildImage(keys, GetParam(), &weights), keys, 200);
}

TEST_P(MarisaTrieImageConfigTest, SmallEdgeSets) {
  // These sets reach the corners of the structure: no keys at all, a root that ends a key,
  // duplicates, single-byte edges, a label hundreds of bytes long, and keys that are prefixes of
  // others. The key of two NUL bytes gives its length explicitly, since a C string would end at
  // the first one.
  const std::vector<std::vector<std::string>> sets = {
      {},
      {""},
      {"", "a", "ab"},
      {"abc", "abc", "abc"},
      {"x", "y", "z"},
      {std::string(300, 'q'), std::string(299, 'q'), std::string("\0\0", 2)},
      {"a", "ab", "b"},
  };
  for (const auto& keys : sets) {
    SCOPED_TRACE(keys.size());
    ExpectAgreesWithMarisa(BuildImage(keys, GetParam()), keys, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(AllConfigurations, MarisaTrieImageConfigTest,
                         ::testing::ValuesIn(marisa_testing::AllConfigurations()));

TEST(MarisaTrieImageTest, DictionaryWords) {
  const auto words = marisa_testing::DictionaryWords();
  // Without this check a missing or short word list would still pass, because the comparison also
  // holds for an empty set.
  ASSERT_GT(words.size(), 100000u);
  ExpectAgreesWithMarisa(BuildImage(words, 0), words, 30);
}

// From each node, every part of each child's label walks onto that edge with the rest of the
// label to go, the next byte there is the label's, and the whole label reaches the child with
// the child's key id. The labels past the first byte take the bytes the table's bound is
// checked against: a bound one byte short builds no table. The labels are read from binary and
// text tails, directly or through one or two nested tries.
class ByteTableConfigTest : public testing::TestWithParam<int> {};

TEST_P(ByteTableConfigTest, StepsThroughEveryLabel) {
  // Without NUL bytes, which would make marisa keep a binary tail whatever it is asked for.
  auto keys = marisa_testing::SharedSuffixKeys(31, 300);
  for (std::string& key : keys) std::replace(key.begin(), key.end(), '\0', '\x01');
  const std::string bytes = BuildImage(keys, GetParam());
  MarisaTrieImage image;
  ASSERT_NE(image.Map(bytes.data(), bytes.size()), 0u);
  const std::unique_ptr<MarisaTrieImage::ByteTable> table = image.BuildByteTable();
  ASSERT_NE(table, nullptr);
  using Position = MarisaTrieImage::ByteTable::Position;
  size_t rest_bytes = 0;
  std::vector<uint32_t> stack = {0};
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    uint32_t key_id = 0;
    // The fallback has the same value as ByteTable::kNoKey, so one comparison covers nodes with
    // and without a key.
    const uint32_t expected_id = image.GetNodeKeyId(node, &key_id) ? key_id : 0xFFFFFFFF;
    ASSERT_EQ(table->KeyAt(Position{node, 0}), expected_id) << node;
    for (uint32_t child : Children(image, node)) {
      const std::string label = NodeLabel(image, child);
      rest_bytes += label.size() - 1;
      for (size_t i = 1; i <= label.size(); ++i) {
        // Each length starts again from the parent. For the label "ment", walking 1 byte picks the
        // child by its first byte and leaves a rest of 3, and walking all 4 leaves 0, which is the
        // child node itself.
        Position position{node, 0};
        ASSERT_TRUE(table->Walk(label.data(), i, &position)) << child << " " << i;
        ASSERT_EQ(position.node, child);
        ASSERT_EQ(position.rest, label.size() - i);
        if (i == label.size()) continue;
        EXPECT_EQ(table->KeyAt(position), 0xFFFFFFFFu);
        uint64_t bits[4];
        table->NextBytes(position, bits);
        const uint8_t next = static_cast<uint8_t>(label[i]);
        // Builds the set that holds just the next label byte: the byte divided by 64 selects the
        // word and the remainder the bit. For 'e', which is 101, that is word 1, bit 37. Inside a
        // label there is one way on, so the other bits must be zero.
        const uint64_t only[4] = {next / 64 == 0 ? uint64_t{1} << (next % 64) : 0,
                                  next / 64 == 1 ? uint64_t{1} << (next % 64) : 0,
                                  next / 64 == 2 ? uint64_t{1} << (next % 64) : 0,
                                  next / 64 == 3 ? uint64_t{1} << (next % 64) : 0};
        ASSERT_TRUE(std::equal(bits, bits + 4, only)) << child << " " << i;
        // A wrong byte leaves the position as it was.
        std::string wrong = label.substr(0, i + 1);
        // Flipping one bit guarantees a byte that differs from the label's. The i bytes before it
        // match, so Walk has already advanced its local node and rest when it fails, and the
        // position must still be the caller's.
        wrong[i] = static_cast<char>(wrong[i] ^ 0x40);
        Position kept{node, 0};
        ASSERT_FALSE(table->Walk(wrong.data(), wrong.size(), &kept));
        ASSERT_EQ(kept.node, node);
        ASSERT_EQ(kept.rest, 0u);
      }
      stack.push_back(child);
    }
  }
  // Besides proving that there were long labels to read, this keeps the lower limit used below
  // away from 0, which would select the default bound and build the table.
  ASSERT_GT(rest_bytes, 1000u);
  for (const auto& [limit, built] :
       {std::make_pair(rest_bytes, true), std::make_pair(rest_bytes - 1, false)}) {
    MarisaTrieImage bounded;
    MarisaTrieImageTestPeer::LimitByteTable(&bounded, limit);
    ASSERT_NE(bounded.Map(bytes.data(), bytes.size()), 0u);
    EXPECT_EQ(bounded.BuildByteTable() != nullptr, built) << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(TailsAndLevels, ByteTableConfigTest,
                         testing::Values(1 | MARISA_BINARY_TAIL, 3 | MARISA_BINARY_TAIL,
                                         1 | MARISA_TEXT_TAIL, 2 | MARISA_TEXT_TAIL));

// The reader's walks, each as the text of what it answers over `words`.
enum class Walk {
  kLookup,
  kPredict,
  kChildIterator,
  kChildren,
  kFirstBytes,
  kNodeKeys,
  kNodeLabels,
  kByteTable,
};
// A walk added to the enum must be listed here and handled in the switch of WalkAnswers; the tests
// below loop over this array and would otherwise not run it.
constexpr Walk kWalks[] = {Walk::kLookup,     Walk::kPredict,    Walk::kChildIterator,
                           Walk::kChildren,   Walk::kFirstBytes, Walk::kNodeKeys,
                           Walk::kNodeLabels, Walk::kByteTable};

std::string WalkAnswers(const MarisaTrieImage& image, Walk walk,
                        const std::vector<std::string>& words) {
  std::string out;
  // Caps the per-node walks to keep the tests short. The words fixture has 3792 nodes, so its
  // first 2000 are covered; a smaller image is covered in full.
  const uint32_t nodes = std::min<uint32_t>(image.num_nodes(), 2000);
  switch (walk) {
    case Walk::kLookup:
      for (const std::string& word : words) out += std::to_string(Find(image, word)) + " ";
      break;
    case Walk::kPredict:
      for (const char* prefix : {"", "a", "co", "pre", "zz"}) {
        for (const auto& [id, key] : Predict(image, prefix, State(), 50)) {
          out += std::to_string(id) + ":" + key + " ";
        }
      }
      break;
    case Walk::kChildIterator:
      for (uint32_t node = 0; node < nodes; ++node) {
        MarisaTrieImage::ChildIterator it(image, node);
        std::string label;
        while (it.Next()) {
          it.GetLabel(&label);
          out += std::to_string(it.node()) + ":" + label + " ";
        }
      }
      break;
    case Walk::kChildren: {
      std::vector<MarisaTrieImage::Child> children;
      std::string label;
      for (uint32_t node = 0; node < nodes; ++node) {
        image.GetChildren(node, &children);
        for (const MarisaTrieImage::Child& child : children) {
          image.GetChildLabel(child, &label);
          out += std::to_string(child.node) + ":" + label + " ";
        }
      }
      break;
    }
    case Walk::kFirstBytes:
      for (uint32_t node = 0; node < nodes; ++node) {
        uint64_t bits[4];
        image.GetChildFirstBytes(node, bits);
        for (uint64_t word : bits) out += std::to_string(word) + " ";
      }
      break;
    case Walk::kNodeKeys:
      for (uint32_t node = 0; node < nodes; ++node) out += NodeKey(image, node) + " ";
      break;
    case Walk::kNodeLabels:
      for (uint32_t node = 0; node < nodes; ++node) out += NodeLabel(image, node) + " ";
      break;
    case Walk::kByteTable: {
      const auto table = image.BuildByteTable();
      if (table == nullptr) return "no table";
      for (const std::string& word : words) {
        MarisaTrieImage::ByteTable::Position position;
        // The three outcomes stay distinct in the text: a key id, 4294967295 for a path that ends
        // no key, and a dash when the trie has no such path.
        out += table->Walk(word.data(), word.size(), &position)
                   ? std::to_string(table->KeyAt(position)) + " "
                   : "- ";
      }
      break;
    }
  }
  return out;
}

// Map builds none of the walks' tables; whichever walk comes first builds them, and it answers
// as it does over an image that is walked already.
TEST(MarisaTrieImageTest, TheFirstWalkOfAnyKindBuildsTheTablesItReads) {
  const std::string bytes = ReadFile(FixturePath("words.marisa"));
  const std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  MarisaTrieImage walked;
  ASSERT_NE(walked.Map(bytes.data(), bytes.size()), 0u);
  WalkAnswers(walked, Walk::kLookup, words);
  for (const Walk walk : kWalks) {
    SCOPED_TRACE(static_cast<int>(walk));
    MarisaTrieImage image;
    ASSERT_NE(image.Map(bytes.data(), bytes.size()), 0u);
    // Nothing may walk the image between Map and this check, or the walk under test would no
    // longer be the first one.
    EXPECT_FALSE(MarisaTrieImageTestPeer::WalkIndexesBuilt(image));
    const std::string answers = WalkAnswers(image, walk, words);
    EXPECT_TRUE(MarisaTrieImageTestPeer::WalkIndexesBuilt(image));
    EXPECT_EQ(answers, WalkAnswers(walked, walk, words));
    // Two empty answers would compare equal, so the length shows that the walk did real work. It
    // also rules out the short "no table" answer.
    EXPECT_GT(answers.size(), 1000u);
  }
}

// Threads that walk one freshly mapped image at once, each in its own way, all answer as over
// an image walked already (one of them builds the tables, the others wait for it).
TEST(MarisaTrieImageTest, ThreadsWalkingAFreshImageAtOnceAgree) {
  const std::string bytes = ReadFile(FixturePath("words.marisa"));
  const std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  MarisaTrieImage walked;
  ASSERT_NE(walked.Map(bytes.data(), bytes.size()), 0u);
  // The tables are built once per mapped image, so each round needs a fresh reader to make the
  // threads meet at the first walk again.
  for (int round = 0; round < 3; ++round) {
    MarisaTrieImage image;
    ASSERT_NE(image.Map(bytes.data(), bytes.size()), 0u);
    // The vector gets its full size before a thread starts. Each thread then assigns only its own
    // element and nothing reallocates, so no lock is needed; the results are read after the joins.
    std::vector<std::string> answers(std::size(kWalks));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < answers.size(); ++t) {
      // The index is captured by value because the loop goes on changing it while the thread runs.
      // The image, words and answers are captured by reference and outlive the threads, which are
      // joined within the same round.
      threads.emplace_back([&, t] { answers[t] = WalkAnswers(image, kWalks[t], words); });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < answers.size(); ++t) {
      EXPECT_EQ(answers[t], WalkAnswers(walked, kWalks[t], words)) << round << " " << t;
    }
  }
}

// A walked image that a refused Map keeps goes on answering from its tables; the next image
// mapped over the same reader gets tables of its own.
TEST(MarisaTrieImageTest, RemappingRenewsTheTables) {
  const std::string small = ReadFile(FixturePath("small.marisa"));
  const std::string words_image = ReadFile(FixturePath("words.marisa"));
  const std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  MarisaTrieImage small_only;
  ASSERT_NE(small_only.Map(small.data(), small.size()), 0u);
  MarisaTrieImage image;
  ASSERT_NE(image.Map(words_image.data(), words_image.size()), 0u);
  const std::string before = WalkAnswers(image, Walk::kChildren, words);
  hmm_testing::ScopedLogCapture log;
  // Half an image is refused, and a refused Map must leave the reader as it was, including the
  // tables already built for the words image.
  ASSERT_EQ(image.Map(small.data(), small.size() / 2), 0u);
  EXPECT_TRUE(MarisaTrieImageTestPeer::WalkIndexesBuilt(image));
  EXPECT_EQ(WalkAnswers(image, Walk::kChildren, words), before);
  ASSERT_NE(image.Map(small.data(), small.size()), 0u);
  EXPECT_FALSE(MarisaTrieImageTestPeer::WalkIndexesBuilt(image));
  // The words come from the other fixture, so many of these lookups miss. What counts is that the
  // remapped reader answers exactly like one that has only ever mapped the small image.
  for (const Walk walk : kWalks) {
    EXPECT_EQ(WalkAnswers(image, walk, words), WalkAnswers(small_only, walk, words))
        << static_cast<int>(walk);
  }
}

TEST(MarisaTrieImageTest, EmptyTrieHasARootAndNoMatches) {
  const std::string bytes = BuildImage({}, 0);
  MarisaTrieImage image;
  ASSERT_EQ(image.Map(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(image.num_keys(), 0u);
  EXPECT_EQ(image.num_nodes(), 1u);
  EXPECT_EQ(NodeKey(image, 0), "");
  EXPECT_TRUE(Children(image, 0).empty());
  State state;
  // The root exists, yet the empty query is not a path match: a trie without keys answers kNoMatch
  // to every query.
  EXPECT_EQ(image.Lookup("", 0, &state), MarisaTrieImage::kNoMatch);
  EXPECT_TRUE(Predict(image, "", State(), 10).empty());
}

// Before any image is mapped, and after Clear, there are no nodes: every walk yields nothing.
TEST(MarisaTrieImageTest, UnmappedReaderAnswersNothing) {
  const std::string bytes = ReadFile(FixturePath("small.marisa"));
  MarisaTrieImage image;
  // Round 0 sees a reader that was never mapped; round 1 sees one that was mapped and cleared at
  // the end of round 0. Node 0 is not a node in either case, because the node count is 0.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(image.mapped());
    MarisaTrieImage::ChildIterator child(image, 0);
    EXPECT_FALSE(child.Next());
    MarisaTrieImage::PredictiveSearch search(image);
    EXPECT_FALSE(search.Start("a", 1, State()));
    EXPECT_FALSE(search.Next());
    State state;
    EXPECT_EQ(image.Lookup("a", 1, &state), MarisaTrieImage::kNoMatch);
    std::string text;
    EXPECT_FALSE(image.AppendNodeKey(0, &text));
    uint32_t node = 0;
    EXPECT_FALSE(image.GetKeyNode(0, &node));
    ASSERT_NE(image.Map(bytes.data(), bytes.size()), 0u);
    image.Clear();
  }
}

TEST(MarisaTrieImageTest, TrailingBytesAreIgnored) {
  const std::string bytes = ReadFile(FixturePath("small.marisa")) + std::string(24, '\x55');
  MarisaTrieImage image;
  EXPECT_EQ(image.Map(bytes.data(), bytes.size()), 4144u);
}

TEST(MarisaTrieImageTest, RefusesTruncatedImagesAndKeepsThePreviousOne) {
  const std::string small = ReadFile(FixturePath("small.marisa"));
  const std::string words = ReadFile(FixturePath("words.marisa"));
  MarisaTrieImage image;
  ASSERT_NE(image.Map(words.data(), words.size()), 0u);
  hmm_testing::ScopedLogCapture log;
  // Tries every proper prefix of the image, from no bytes to one byte short, so a cut is made
  // inside and at the end of each stored array.
  for (size_t length = 0; length < small.size(); ++length) {
    ASSERT_EQ(image.Map(small.data(), length), 0u) << length;
  }
  EXPECT_TRUE(log.Contains("Malformed marisa trie image: "));
  EXPECT_EQ(image.io_size(), 12016u);
  EXPECT_EQ(Find(image, "assiduously"), 917);
  EXPECT_EQ(image.Map(nullptr, 100), 0u);
}

// Each fault is one edit of a real image, at a place found through the image's own layout.
TEST(MarisaTrieImageTest, RefusesInconsistentStructure) {
  const std::string good = ReadFile(FixturePath("small.marisa"));
  // Level-1 LOUDS units start at 24; the cache of level 1 takes the last 8 + 3072 + 8 bytes.
  const size_t cache = good.size() - 8 - 3072;
  // One edit and the text its error line must contain. The cache row is located at run time by its
  // name, so its offset and value are not used.
  struct Fault {
    const char* name;
    size_t offset;
    uint8_t value;
    const char* message;
  };
  // The LOUDS sequence opens with a 1 and then a 0. Writing 0x03 to its first byte sets both of
  // the lowest two bits, which breaks that opening.
  const Fault kFaults[] = {
      {"header", 3, 'L', "bad header"},
      {"LOUDS bit", 24, 0x03, "level 1: "},
      {"cache entry child", 0, 0, "bad cache entry"},
      {"configuration", good.size() - 1, 0x10, "bad configuration word"},
  };
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    std::string bytes = good;
    if (std::string(fault.name) == "cache entry child") {
      // The first used entry of level 1's cache: point its child elsewhere.
      size_t entry = cache;
      while (static_cast<uint8_t>(bytes[entry]) == 0xFF) entry += 12;
      // The cache takes 3072 bytes in entries of 12, which makes 256 entries. Flipping the lowest
      // bit changes the child id whatever it was, for example from 4 to 5, so the entry no longer
      // names the right node.
      bytes[entry + 4] ^= 1;
    } else {
      bytes[fault.offset] = static_cast<char>(fault.value);
    }
    hmm_testing::ScopedLogCapture log;
    MarisaTrieImage image;
    EXPECT_EQ(image.Map(bytes.data(), bytes.size()), 0u);
    EXPECT_TRUE(log.Contains(fault.message)) << log.text();
  }
}

// Every single flipped bit of an image is refused, or gives an image on which this reader and
// libmarisa give the same, consistent answers.
TEST(MarisaTrieImageTest, EveryFlippedBitIsRefusedOrConsistent) {
  const std::string good = ReadFile(FixturePath("small.marisa"));
  size_t accepted = 0;
  hmm_testing::ScopedLogCapture log;
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string bytes = good;
    bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    MarisaTrieImage image;
    if (image.Map(bytes.data(), bytes.size()) == 0) continue;
    ++accepted;
    // libmarisa is given only images that Map has accepted, since it follows stored indexes
    // without checking them. Mapping it before the check could read outside the image.
    marisa::Trie trie;
    trie.map(bytes.data(), bytes.size());
    ASSERT_EQ(image.num_keys(), trie.num_keys()) << bit;
    const auto keys = MarisaPredict(trie, "", 1000);
    ASSERT_EQ(Predict(image, "", State(), 1000), keys) << bit;
    for (const auto& [id, key] : keys) ASSERT_EQ(Find(image, key), id) << bit;
  }
  // Padding, unused cache bytes and label bytes are not structural.
  EXPECT_GT(accepted, 0u);
  EXPECT_LT(accepted, good.size() * 8);
}

// The word-wise passes that a load runs first accept exactly what the node-by-node pass accepts:
// on one-bit edits of images of each shape (nested tries, a tail of text or binary strings, one
// level only, a chain of keys), both give the same size or the same refusal. Besides flipped
// bits, two neighbouring bits are flipped together: a swap when they differ, which keeps a
// word's count, so LOUDS, link and terminal bits move while their rank index still matches.
// Small images get every edit, larger ones a random sample.
TEST(MarisaTrieImageTest, QuickPassesAgreeWithTheExactPassOnEdits) {
  const auto binary = marisa_testing::RandomBinaryKeys(3, 100, 10);
  const auto suffixes = marisa_testing::SharedSuffixKeys(4, 80);
  const std::vector<std::string> chain = {"a", "ab", "abc", "abcd", "abcde", "b", "bcd"};
  const std::vector<std::string> images = {
      ReadFile(FixturePath("small.marisa")),      BuildImage(binary, 1 | MARISA_BINARY_TAIL),
      BuildImage(suffixes, 1 | MARISA_TEXT_TAIL), BuildImage(suffixes, 2 | MARISA_BINARY_TAIL),
      BuildImage(chain, 1 | MARISA_TEXT_TAIL),    BuildImage(chain, 3 | MARISA_BINARY_TAIL)};
  std::mt19937 rng(7);
  hmm_testing::ScopedLogCapture log;
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& good = images[i];
    // One less than the number of bits, so the neighbour at bit + 1 still lies inside the image.
    // The very last bit is therefore flipped only as the second of a pair.
    const size_t bits = 8 * good.size() - 1;
    const bool every = good.size() < 2000;
    size_t accepted = 0;
    // In a small image two rounds share each bit: round 6 flips bit 3 alone and round 7 flips bits
    // 3 and 4. Larger images, such as the 4144-byte fixture, get 4000 rounds at random positions,
    // also alternating between single bits and pairs.
    for (size_t round = 0; round < (every ? 2 * bits : 4000); ++round) {
      std::string bytes = good;
      const size_t bit = every ? round / 2 : rng() % bits;
      const bool pair = round % 2 == 1;
      bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
      if (pair) bytes[(bit + 1) / 8] ^= static_cast<char>(1 << ((bit + 1) % 8));
      MarisaTrieImage quick, exact;
      MarisaTrieImageTestPeer::UseExactPassOnly(&exact);
      const size_t size = quick.Map(bytes.data(), bytes.size());
      ASSERT_EQ(size, exact.Map(bytes.data(), bytes.size())) << bit << " " << pair;
      // The messages must match as well as the sizes: when the quick passes refuse an image, the
      // node-by-node pass still runs to name the fault.
      ASSERT_EQ(quick.map_error(), exact.map_error()) << bit << " " << pair;
      accepted += size != 0;
    }
    EXPECT_GT(accepted, 0u);
  }
}

// Offsets of the LOUDS, terminal and link vectors of every level of an image.
std::vector<size_t> LevelVectorOffsets(const std::string& image) {
  // Three offsets are stored per level, so level k, counted from 0, has its LOUDS, terminal and
  // link vectors at indexes 3k, 3k + 1 and 3k + 2. The walk reads lengths without bounds checks
  // and is meant for unedited images only.
  std::vector<size_t> offsets;
  size_t at = 16;
  auto vector_size = [&](size_t offset) {
    MarisaBitVector v;
    return v.Map(image.data() + offset, image.size() - offset);
  };
  auto array_size = [&](size_t offset) {
    uint64_t length;
    std::memcpy(&length, image.data() + offset, 8);
    // An array is an 8-byte length followed by its bytes, padded to a multiple of 8. A length of
    // 13 takes 8 + 16 = 24 bytes.
    return 8 + (length + 7) / 8 * 8;
  };
  for (;;) {
    for (int i = 0; i < 3; ++i) {
      offsets.push_back(at);
      at += vector_size(at);
    }
    MarisaBitVector link;
    // The position has already moved past the link vector, so it is mapped again from its saved
    // offset. Its count of ones decides below whether another level can follow.
    link.Map(image.data() + offsets.back(), image.size() - offsets.back());
    at += array_size(at);       // bases
    at += array_size(at) + 16;  // extras, width, mask, count
    uint64_t tail;
    std::memcpy(&tail, image.data() + at, 8);
    at += array_size(at);
    at += vector_size(at);  // tail end flags
    // A level is the last one when it has no links or when it holds the tail text. Links together
    // with an empty tail mean that the links point into a nested trie, which starts at the current
    // position.
    if (link.num_ones() == 0 || tail != 0) return offsets;
  }
}

// Bits of the LOUDS, terminal and link vectors of each level moved (two differing bits
// swapped) with the rank index and select tables rebuilt to match: trees that are not trees,
// parents after their children, links moved onto other nodes. Both passes must agree on each.
TEST(MarisaTrieImageTest, QuickPassesAgreeWithTheExactPassOnMovedBits) {
  const std::vector<std::string> chain = {"a", "ab", "abc", "abcd", "abcde", "b", "bcd"};
  const auto suffixes = marisa_testing::SharedSuffixKeys(4, 30);
  const std::vector<std::string> images = {BuildImage(chain, 1 | MARISA_TEXT_TAIL),
                                           BuildImage(chain, 3 | MARISA_BINARY_TAIL),
                                           BuildImage(suffixes, 3 | MARISA_TEXT_TAIL)};
  hmm_testing::ScopedLogCapture log;
  size_t accepted = 0, refused = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& good = images[i];
    for (size_t offset : LevelVectorOffsets(good)) {
      MarisaBitVector original;
      const size_t size = original.Map(good.data() + offset, good.size() - offset);
      ASSERT_NE(size, 0u);
      for (uint32_t a = 0; a < original.size(); ++a) {
        for (uint32_t b = a + 1; b < original.size() && b <= a + 9; ++b) {
          // Only differing bits are exchanged, which keeps the number of ones and so the size of
          // the rebuilt vector. Exchanging equal bits would change nothing.
          if (original.Get(a) == original.Get(b)) continue;
          std::string bytes = good;
          char* units = &bytes[offset + 8];
          units[a / 8] ^= static_cast<char>(1 << (a % 8));
          units[b / 8] ^= static_cast<char>(1 << (b % 8));
          MarisaBitVector rebuilt;
          // The rank and select data are rebuilt from the edited bits. Otherwise many of these
          // edits would be refused for a stale index, and the checks on the tree and the links
          // would not be reached.
          rebuilt.BuildFromUnits(units, original.size(), original.has_select0(),
                                 original.has_select1());
          ASSERT_EQ(rebuilt.image_size(), size);
          std::memcpy(&bytes[offset], rebuilt.image_data(), size);
          MarisaTrieImage quick, exact;
          MarisaTrieImageTestPeer::UseExactPassOnly(&exact);
          const size_t mapped = quick.Map(bytes.data(), bytes.size());
          ASSERT_EQ(mapped, exact.Map(bytes.data(), bytes.size()))
              << offset << " " << a << " " << b;
          ASSERT_EQ(quick.map_error(), exact.map_error()) << offset << " " << a << " " << b;
          ++(mapped != 0 ? accepted : refused);
        }
      }
    }
  }
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

// Link values written over the outer trie of a real image, at the links of every place in a
// group of eight link ids and at the last links: values around the ends of the good range (0,
// the nested root's children, which are too short unless they are links themselves, the first
// deeper node, the nested trie's last node and past it, the largest the width holds). Both
// passes must agree on each.
TEST(MarisaTrieImageTest, QuickPassesAgreeWithTheExactPassOnLinkValues) {
  const auto all = marisa_testing::DictionaryWords();
  std::vector<std::string> words;
  for (size_t i = 0; i < all.size(); i += 40) words.push_back(all[i]);
  const std::string good = BuildImage(words, 0);
  const std::vector<size_t> vectors = LevelVectorOffsets(good);
  // Two levels are needed: the links of the outer trie must be nodes of a nested trie, whose LOUDS
  // vector is at index 3.
  ASSERT_GE(vectors.size(), 6u);
  MarisaBitVector links, nested_louds;
  const size_t bases = vectors[2] + links.Map(good.data() + vectors[2], good.size() - vectors[2]);
  ASSERT_NE(nested_louds.Map(good.data() + vectors[3], good.size() - vectors[3]), 0u);
  uint64_t length;
  std::memcpy(&length, good.data() + bases, 8);
  const size_t extras = bases + 8 + (length + 7) / 8 * 8;
  std::memcpy(&length, good.data() + extras, 8);
  uint32_t width;
  std::memcpy(&width, good.data() + extras + 8 + (length + 7) / 8 * 8, 4);
  ASSERT_LT(width, 24u);  // the widest value below is 2^(width + 8) - 1
  // The position in this list is the link id, and the value is the node that carries the link.
  // Both are needed below, because the two halves of a link value are stored under different
  // indexes.
  std::vector<uint32_t> link_nodes;
  for (uint32_t c = 0; c < links.size(); ++c) {
    if (links.Get(c)) link_nodes.push_back(c);
  }
  const uint32_t nested = nested_louds.num_ones();
  // The sequence starts with 1 0, followed by a 1 for each child of the root and a closing 0. In 1
  // 0 1 1 1 0 the second zero is at position 5, so the root has 5 - 2 = 3 children, which are
  // nodes 1 to 3.
  const uint32_t root_children = nested_louds.Select0(1) - 2;
  ASSERT_GT(link_nodes.size(), 20u);
  // Keeps 255 and 256 well inside the nested trie, so these two values test the step from the low
  // byte to the packed high bits and not the end of the node range.
  ASSERT_GT(nested, 512u);

  std::vector<uint32_t> ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (uint32_t back = 3; back > 0; --back) {
    ids.push_back(static_cast<uint32_t>(link_nodes.size()) - back);
  }
  // A value is split into a low byte and a high part, so the ends of a 256-value block matter as
  // well as the node count. For a nested trie of 600 nodes, nested | 0xFF is 767, the last value
  // with the same high part, and 768 is the first of the next block.
  std::vector<uint32_t> values = {0,
                                  root_children,
                                  root_children + 1,
                                  255,
                                  256,
                                  nested - 1,
                                  nested,
                                  nested + 1,
                                  (nested | 0xFF) + 1,
                                  nested | 0xFF,
                                  (uint32_t{1} << (width + 8)) - 1};
  for (uint32_t v = 1; v < root_children; ++v) values.push_back(v);
  hmm_testing::ScopedLogCapture log;
  size_t accepted = 0, refused = 0;
  for (uint32_t id : ids) {
    for (uint32_t value : values) {
      // Skips a value whose high part needs more bits than the image stores per link; writing it
      // would drop bits and test some other value. With a width of 2, for example, 1023 fits and
      // 1024 does not.
      if ((value >> 8) >> width != 0) continue;
      std::string bytes = good;
      // The low byte is stored per node, so it is indexed by the node and not by the link id. The
      // remaining bits go into the packed extras, which are indexed by link id.
      bytes[bases + 8 + link_nodes[id]] = static_cast<char>(value & 0xFF);
      for (uint32_t b = 0; b < width; ++b) {
        const uint64_t bit = uint64_t{id} * width + b;
        char& byte = bytes[extras + 8 + bit / 8];
        // Each bit is cleared and then set from the value, so the neighbouring links packed into
        // the same byte keep theirs. A value can cross a byte border: link 5 with a width of 3
        // takes bits 15 to 17, in bytes 1 and 2.
        byte =
            static_cast<char>((byte & ~(1 << (bit % 8))) | (((value >> 8 >> b) & 1) << (bit % 8)));
      }
      MarisaTrieImage quick, exact;
      MarisaTrieImageTestPeer::UseExactPassOnly(&exact);
      const size_t mapped = quick.Map(bytes.data(), bytes.size());
      ASSERT_EQ(mapped, exact.Map(bytes.data(), bytes.size())) << id << " " << value;
      ASSERT_EQ(quick.map_error(), exact.map_error()) << id << " " << value;
      ++(mapped != 0 ? accepted : refused);
    }
  }
  // Both counters must move, or the comparison would have covered only one kind of verdict and the
  // agreement would show little.
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
