/*
 * Checks DartsCloneTrie by loading images whose keys, values and key ids are known and comparing
 * its answers with ones worked out from plain sets and maps. MakeTrie builds an image from keys,
 * while WrapFixture puts ready-made units beside a fresh key-id table. Both return a TestTrie, in
 * which one index ties a key to its value and its id. The iterator tests then push pieces of text
 * and compare depth, keys, ids and values with a naive model of the same walk. The later tests
 * cover crafted headers, refused loads and random units. Random inputs come from fixed seeds, so a
 * failing round can be run again.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using darts_clone_testing::AssembleTrieImage;
using darts_clone_testing::BuildPerfectHash;
using darts_clone_testing::BuildTrieImage;
using darts_clone_testing::BuildUnits;
using darts_clone_testing::FixtureUnits;
using darts_clone_testing::FixtureWords;
using darts_clone_testing::PerfectHash;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Copies the four bytes in the machine's own order, so on a little-endian machine U32(1) is 01 00
// 00 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A loaded trie together with the key set it was made from.
struct TestTrie {
  // The index in this list is not the key id: expected ids are looked up as hash.ids[i] for
  // keys[i].
  std::vector<std::string> keys;
  std::vector<std::string> values;  // values[i] belongs to keys[i]
  PerfectHash hash;
  // Kept after loading so that tests can compare sizes and saved bytes, or derive damaged copies.
  std::string image;
  DartsCloneTrie trie;

  std::set<std::string> KeySet() const { return std::set<std::string>(keys.begin(), keys.end()); }
  // Every text that is a path of the trie: the prefixes of the keys.
  std::set<std::string> Prefixes() const {
    std::set<std::string> prefixes;
    for (const std::string& key : keys) {
      // The bound is inclusive so that the whole key counts as a path, and starting at 0 adds the
      // empty text: "ab" gives "", "a" and "ab".
      for (size_t n = 0; n <= key.size(); ++n) prefixes.insert(key.substr(0, n));
    }
    return prefixes;
  }
};

// Values are "v" and the key's index, 4 bytes wide.
std::unique_ptr<TestTrie> MakeTrie(const std::vector<std::string>& keys) {
  std::unique_ptr<TestTrie> t(new TestTrie);
  t->keys = keys;
  for (size_t i = 0; i < keys.size(); ++i) t->values.push_back(U32(static_cast<uint32_t>(i)));
  // Also fills t->hash, which supplies the ids the tests expect.
  t->image = BuildTrieImage(keys, t->values, 4, &t->hash);
  // Load returns the number of bytes it took, so equality means the whole image was used. EXPECT
  // is needed here because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(t->trie.Load(ChunkFromString(t->image)), t->image.size());
  return t;
}

// The units of a fixture array wrapped with our own key-id table and 4-byte values.
std::unique_ptr<TestTrie> WrapFixture(const std::string& units_file,
                                      const std::string& words_file) {
  std::unique_ptr<TestTrie> t(new TestTrie);
  t->keys = FixtureWords(words_file);
  t->hash = BuildPerfectHash(t->keys);
  // One 4-byte slot for each key, zeroed first because the loop fills the slots in id order rather
  // than front to back.
  std::string table(4 * t->keys.size(), '\0');
  for (size_t i = 0; i < t->keys.size(); ++i) {
    t->values.push_back(U32(static_cast<uint32_t>(i)));
    // The table is ordered by key id, not by word order: a word with id 5 has its value at bytes
    // 20 to 23, whatever its line in the word file.
    table.replace(4 * t->hash.ids[i], 4, t->values[i]);
  }
  // The units go in as the fixture file has them, so whatever its leaves hold decides which words
  // Find accepts.
  t->image = AssembleTrieImage(t->keys.size(), 4, FixtureUnits(units_file), t->hash.image, table);
  EXPECT_EQ(t->trie.Load(ChunkFromString(t->image)), t->image.size());
  return t;
}

// Returns `count` distinct keys of 1 to 10 bytes in shuffled order. No byte is 0, since the trie
// refuses keys that contain one.
std::vector<std::string> RandomKeys(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(1, 10), byte(1, 255), small(1, 3);
  std::set<std::string> keys;
  // The set drops duplicates, so the loop counts distinct keys rather than attempts. The count
  // must stay within what the alphabet and lengths can supply, or the loop would not end.
  while (static_cast<int>(keys.size()) < count) {
    std::string key;
    const int n = length(rng);
    // Mostly a small alphabet, so that keys share prefixes and extend one another.
    for (int i = 0; i < n; ++i)
      key.push_back(static_cast<char>(rng() % 8 ? small(rng) : byte(rng)));
    keys.insert(key);
  }
  std::vector<std::string> shuffled(keys.begin(), keys.end());
  // The set hands the keys over sorted. Shuffling makes a key's index independent of its sorted
  // position, so mixing up the two orders shows as a wrong id or value.
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  return shuffled;
}

// The text returned for a missing value is six bytes long, so it can't equal one of the 4-byte
// values the tests expect.
std::string ValueOf(const TrieInterface& trie, uint32_t key_id) {
  MemoryChunk value;
  if (!trie.GetValue(key_id, 0, &value)) return "<none>";
  return ChunkToString(value);
}

// Looks up each key, then near misses around it: one byte shorter and one byte longer. Keys must
// not be empty, because of the size() - 1 below. A failed ASSERT leaves this helper but not the
// test that called it.
void ExpectFindsExactlyTheKeys(const TestTrie& t) {
  const std::set<std::string> key_set = t.KeySet();
  for (size_t i = 0; i < t.keys.size(); ++i) {
    const std::string& key = t.keys[i];
    // Starts outside the range of ids, so a Find that returned true without writing the id would
    // be noticed.
    uint32_t id = 0xFFFFFFFF;
    ASSERT_TRUE(t.trie.Find(key.data(), static_cast<int>(key.size()), &id)) << key;
    EXPECT_EQ(id, t.hash.ids[i]) << key;
    EXPECT_EQ(ValueOf(t.trie, id), t.values[i]) << key;
    for (const std::string& other :
         {key.substr(0, key.size() - 1), key + "\x01", key + "z", key + "\xff"}) {
      // A near miss can be a key itself, as "ab" is when the set holds both "ab" and "abc". Such
      // texts are checked on their own turn in the outer loop.
      if (key_set.count(other) != 0) continue;
      EXPECT_FALSE(t.trie.Find(other.data(), static_cast<int>(other.size()), &id)) << other;
    }
  }
}

TEST(DartsCloneTrieTest, FixtureArraysHoldExactlyTheirWords) {
  for (const char* name : {"small", "words"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TestTrie> t =
        WrapFixture(std::string(name) + "0.darts", std::string(name) + ".txt");
    EXPECT_EQ(t->trie.GetKeyCount(), t->keys.size());
    ExpectFindsExactlyTheKeys(*t);
  }
}

// Find and the exact iterator must agree: a leaf with a value other than 0 can be walked to but
// has no key id.
TEST(DartsCloneTrieTest, OnlyLeavesHoldingZeroAreKeys) {
  // words.darts keeps each word's line index in its leaf: only "a" (index 0) counts as a key.
  const std::unique_ptr<TestTrie> t = WrapFixture("words.darts", "words.txt");
  uint32_t id;
  EXPECT_TRUE(t->trie.Find("a", 1, &id));
  EXPECT_EQ(id, t->hash.ids[0]);
  for (const char* word : {"aardvark", "aardvarks", "abacus", "assiduously"}) {
    EXPECT_FALSE(t->trie.Find(word, static_cast<int>(strlen(word)), &id)) << word;
    IteratorPtr it(t->trie.CreateIterator(0));
    EXPECT_TRUE(it->Push(word, static_cast<int>(strlen(word))));  // a path, but not a key
    // Push reports whether the path exists and IsEnd whether there is a key to report, so both are
    // true here.
    EXPECT_TRUE(it->IsEnd());
    EXPECT_FALSE(it->GetKeyId(&id));
  }
}

TEST(DartsCloneTrieTest, RandomKeySetsFindExactlyTheirKeys) {
  // The count is also the seed. Sizes 1 and 2 exercise very small arrays, and 3000 gives many
  // shared prefixes.
  for (int count : {1, 2, 100, 3000}) {
    SCOPED_TRACE(count);
    ExpectFindsExactlyTheKeys(*MakeTrie(RandomKeys(count, count)));
  }
}

// Takes ownership of the raw pointer from CreateIterator. The result is null when the trie has no
// iterator for these options.
IteratorPtr NewIterator(const TrieInterface& trie, const TrieInterface::IteratorOptions& options) {
  return IteratorPtr(trie.CreateIterator(options));
}
IteratorPtr NewExactIterator(const TrieInterface& trie) {
  return NewIterator(trie, TrieInterface::IteratorOptions());
}

// Feeds each key in pieces of one to three bytes and, before each right piece, tries a random
// single byte. The set of prefixes predicts whether a push succeeds, and the key set predicts
// whether there is a result.
TEST(DartsCloneTrieTest, ExactIteratorPushesPieceByPieceLikeANaiveSet) {
  const std::unique_ptr<TestTrie> t = MakeTrie(RandomKeys(2000, 5));
  const std::set<std::string> key_set = t->KeySet();
  const std::set<std::string> prefixes = t->Prefixes();
  std::mt19937 rng(8);
  IteratorPtr it = NewExactIterator(t->trie);
  ASSERT_NE(it, nullptr);
  // Nothing has been pushed yet, so there is no match to report.
  EXPECT_TRUE(it->IsEnd());
  for (size_t i = 0; i < t->keys.size(); ++i) {
    const std::string& key = t->keys[i];
    it->Reset();
    std::string query;
    for (size_t at = 0; at < key.size();) {
      // A wrong piece first: it fails exactly when the longer text is no path, and then changes
      // nothing.
      const std::string wrong(1, static_cast<char>(1 + rng() % 255));
      const bool wrong_is_path = prefixes.count(query + wrong) != 0;
      ASSERT_EQ(it->Push(wrong.data(), 1), wrong_is_path);
      if (wrong_is_path) {
        EXPECT_EQ(it->IsEnd(), key_set.count(query + wrong) == 0);
        // The wrong byte happened to continue a path, so it must be undone before the right piece
        // is pushed.
        ASSERT_TRUE(it->Pop());
        EXPECT_TRUE(it->IsEnd());  // a pop drops the result
      } else {
        EXPECT_TRUE(it->IsEnd());
      }
      // Capped at what is left of the key: with 2 bytes remaining, a draw of 3 still pushes 2.
      const size_t n = std::min<size_t>(key.size() - at, 1 + rng() % 3);
      ASSERT_TRUE(it->Push(key.data() + at, static_cast<int>(n)));
      query += key.substr(at, n);
      at += n;
      std::string got;
      ASSERT_TRUE(it->GetKey(&got));
      EXPECT_EQ(got, query);
      // A shorter key met on the way counts as a match too: with "ab" and "abc" in the set, the
      // iterator has a result after "ab" and again after "abc".
      EXPECT_EQ(it->IsEnd(), key_set.count(query) == 0) << query;
    }
    uint32_t id;
    ASSERT_TRUE(it->GetKeyId(&id));
    EXPECT_EQ(id, t->hash.ids[i]);
    ASSERT_TRUE(it->GetKeyId(&id));  // cached
    EXPECT_EQ(id, t->hash.ids[i]);
    MemoryChunk value;
    ASSERT_TRUE(it->GetValue(&value));
    EXPECT_EQ(ChunkToString(value), t->values[i]);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t value_index = -1;
    EXPECT_TRUE(it->GetValueIndex(&value_index));
    EXPECT_EQ(value_index, 0);
    // One exact match per query.
    it->Next();
    EXPECT_TRUE(it->IsEnd());
    EXPECT_FALSE(it->GetKeyId(&id));
  }
}

// Depth counts successful pushes, not bytes, and Pop undoes one push whatever its length.
TEST(DartsCloneTrieTest, ExactIteratorEdgeCases) {
  const std::unique_ptr<TestTrie> t = MakeTrie({"ab", "abc", "b"});
  IteratorPtr it = NewExactIterator(t->trie);
  EXPECT_FALSE(it->Pop());
  EXPECT_EQ(it->GetDepth(), 0);
  // A push that leaves the array fails; a correct continuation still steps from the last
  // successful push.
  ASSERT_TRUE(it->Push("a", 1));
  EXPECT_TRUE(it->IsEnd());
  // The "b" alone would step to "ab", but "x" leads nowhere, so the piece is refused as a whole
  // and the depth stays at 1.
  EXPECT_FALSE(it->Push("bx", 2));
  EXPECT_EQ(it->GetDepth(), 1);
  // This would fail if the refused piece had left the iterator on "ab", because "abb" is no path.
  ASSERT_TRUE(it->Push("b", 1));
  EXPECT_FALSE(it->IsEnd());
  EXPECT_EQ(it->GetDepth(), 2);
  // An empty piece steps nothing and stays on the key.
  ASSERT_TRUE(it->Push("", 0));
  EXPECT_FALSE(it->IsEnd());
  EXPECT_EQ(it->GetDepth(), 3);
  // A pop after reaching a key leaves the iterator at its end.
  ASSERT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "ab");
  // The popped piece was the empty one, so the query is still "ab" and "c" completes "abc".
  ASSERT_TRUE(it->Push("c", 1));
  EXPECT_FALSE(it->IsEnd());
  uint32_t id;
  ASSERT_TRUE(it->GetKeyId(&id));
  EXPECT_EQ(id, t->hash.ids[1]);
  // Bad pieces fail without touching the query.
  EXPECT_FALSE(it->Push(nullptr, 2));
  EXPECT_FALSE(it->Push("c", -1));
  EXPECT_FALSE(it->Push("\0", 1));
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  // The exact iterator can return its query even at the root, where it is the empty text.
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "");
}

// What a wildcard iterator reports, as (key, key id) in order, after pushing `pieces`.
std::vector<std::pair<std::string, uint32_t>> WildcardResults(
    const TrieInterface& trie, const std::string& wildcard,
    const std::vector<std::string>& alternatives, const std::vector<std::string>& pieces,
    bool* pushed) {
  // The options must be complete before the iterator is created, as they hold the wildcard's text
  // and its expansions.
  TrieInterface::IteratorOptions options;
  // Match type 2 selects the wildcard iterator.
  options.match_type = 2;
  options.wildcard_text = wildcard;
  options.wildcard_list = alternatives;
  IteratorPtr it = NewIterator(trie, options);
  std::vector<std::pair<std::string, uint32_t>> results;
  *pushed = true;
  for (const std::string& piece : pieces) {
    if (!it->Push(piece.data(), static_cast<int>(piece.size()))) {
      *pushed = false;
      // A refused push gives an empty list, the same as NaiveWildcardResults returns, so both
      // outcomes can be compared directly.
      return results;
    }
  }
  // One level for each piece, however many entries that level holds and however many bytes the
  // piece has.
  EXPECT_EQ(it->GetDepth(), static_cast<int>(pieces.size()));
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    uint32_t id = 0;
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetKeyId(&id));
    results.emplace_back(key, id);
  }
  return results;
}

// The same from a plain key set: the level entries are the texts that are paths, made in the
// iterator's order (alternatives last to first, then entries in order), and results come out from
// the last found.
std::vector<std::pair<std::string, uint32_t>> NaiveWildcardResults(
    const std::set<std::string>& prefixes, const std::map<std::string, uint32_t>& ids,
    const std::string& wildcard, const std::vector<std::string>& alternatives,
    const std::vector<std::string>& pieces, bool* pushed) {
  // The walk starts from one entry, the root, whose text is empty.
  std::vector<std::string> level = {""};
  std::vector<std::pair<std::string, uint32_t>> results;
  *pushed = true;
  for (const std::string& piece : pieces) {
    std::vector<std::string> texts;
    if (piece == wildcard) {
      // Reversed here and again at the end. After "x" with alternatives a, b the walk finds "xb"
      // and then "xa", and the final reversal reports "xa", "xb".
      texts.assign(alternatives.rbegin(), alternatives.rend());
    } else {
      texts = {piece};
    }
    std::vector<std::string> next;
    // Results belong to the last piece alone. Keys met at earlier levels are passed through and
    // not reported.
    results.clear();
    for (const std::string& text : texts) {
      for (const std::string& entry : level) {
        if (prefixes.count(entry + text) == 0) continue;
        // Duplicates stay. With "" and "\x01" among the alternatives, two wildcards reach "\x01"
        // twice, and the iterator is expected to report it twice as well.
        next.push_back(entry + text);
        if (ids.count(entry + text) != 0) results.emplace_back(entry + text, ids.at(entry + text));
      }
    }
    if (next.empty()) {
      *pushed = false;
      // A level without entries is a refused push, even if earlier levels held keys.
      return {};
    }
    level = next;
  }
  std::reverse(results.begin(), results.end());
  return results;
}

TEST(DartsCloneTrieTest, WildcardIteratorMatchesANaiveExpansion) {
  const std::unique_ptr<TestTrie> t = MakeTrie(RandomKeys(1500, 21));
  // The mix includes an empty text, which stays in place, and a two-byte text, so entries on one
  // level can differ in length.
  const std::vector<std::string> alternatives = {"\x01", "\x02", "", "\x01\x03", "\x03"};
  const std::set<std::string> prefixes = t->Prefixes();
  std::map<std::string, uint32_t> ids;
  for (size_t i = 0; i < t->keys.size(); ++i) ids[t->keys[i]] = t->hash.ids[i];
  std::mt19937 rng(4);
  int with_results = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> pieces;
    // The model has no limit on level size, while the iterator caps its levels. Four wildcards
    // over five alternatives reach at most 5 x 5 x 5 x 5 = 625 entries, which matters if more
    // pieces or alternatives are added.
    for (int n = 1 + rng() % 4; n > 0; --n) {
      if (rng() % 2) {
        pieces.push_back("?");
      } else {
        // One or two copies of the same byte, drawn from the small alphabet that RandomKeys
        // favours, so that many queries hit a path.
        pieces.push_back(std::string(1 + rng() % 2, static_cast<char>(1 + rng() % 3)));
      }
    }
    bool pushed, naive_pushed;
    const auto got = WildcardResults(t->trie, "?", alternatives, pieces, &pushed);
    const auto expected =
        NaiveWildcardResults(prefixes, ids, "?", alternatives, pieces, &naive_pushed);
    ASSERT_EQ(pushed, naive_pushed) << round;
    if (!pushed) continue;
    ASSERT_EQ(got, expected) << round;
    with_results += !got.empty();
  }
  // Guards against a run in which nearly all queries match nothing and the comparisons above prove
  // little.
  EXPECT_GT(with_results, 50);
}

TEST(DartsCloneTrieTest, WildcardIteratorCases) {
  // "x" is both a key and a prefix of two others, so a level can hold a key and still be extended.
  const std::unique_ptr<TestTrie> t = MakeTrie({"xa", "xb", "x", "y"});
  const uint32_t xa = t->hash.ids[0], xb = t->hash.ids[1], x = t->hash.ids[2];
  using Results = std::vector<std::pair<std::string, uint32_t>>;
  // `pushed` is false when a piece is refused, which happens with alternatives that lead nowhere
  // and with an empty list of alternatives.
  const struct {
    std::vector<std::string> alternatives;
    std::vector<std::string> pieces;
    bool pushed;
    Results expected;
  } cases[] = {
      // The alternatives expand in order; the key is the expanded text, never "x?".
      {{"a", "b"}, {"x", "?"}, true, {{"xa", xa}, {"xb", xb}}},
      {{"b", "a"}, {"x", "?"}, true, {{"xb", xb}, {"xa", xa}}},
      // An empty alternative keeps the entries where they are.
      {{"", "a"}, {"x", "?"}, true, {{"x", x}, {"xa", xa}}},
      {{"q"}, {"x", "?"}, false, {}},
      {{}, {"?"}, false, {}},
      // A piece that only resembles the wildcard is stepped as it is.
      {{"a"}, {"x", "??"}, false, {}},
      {{"x", "y"}, {"?", "a"}, true, {{"xa", xa}}},
  };
  for (const auto& c : cases) {
    bool pushed;
    EXPECT_EQ(WildcardResults(t->trie, "?", c.alternatives, c.pieces, &pushed), c.expected);
    EXPECT_EQ(pushed, c.pushed);
  }

  // A level with paths but no key, then pop and reset.
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  options.wildcard_text = "?";
  options.wildcard_list = {"x"};
  IteratorPtr it = NewIterator(t->trie, options);
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->Push("?", 1));
  EXPECT_FALSE(it->IsEnd());
  // The wildcard text is "?", so an empty piece is ordinary text here: it adds a level and keeps
  // the entry on "x".
  ASSERT_TRUE(it->Push("", 0));
  EXPECT_FALSE(it->IsEnd());
  EXPECT_TRUE(it->Pop());
  // Pop goes back to the level of "x" but drops the results, although "x" is a key.
  EXPECT_TRUE(it->IsEnd());
  std::string key;
  // Without a result the wildcard iterator has no single text to return, unlike the exact
  // iterator, which still gives its query after a pop.
  EXPECT_FALSE(it->GetKey(&key));
  uint32_t id;
  EXPECT_FALSE(it->GetKeyId(&id));
  EXPECT_EQ(it->GetDepth(), 1);
  EXPECT_FALSE(it->Push("z", 1));
  // A refused push adds no level.
  EXPECT_EQ(it->GetDepth(), 1);
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  ASSERT_TRUE(it->Push("x", 1));
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(ChunkToString(value), t->values[2]);
}

// The default wildcard text is empty: an empty piece, which may come without bytes, is then the
// wildcard and expands to the alternatives.
TEST(DartsCloneTrieTest, EmptyWildcardTextMatchesAnEmptyPiece) {
  const std::unique_ptr<TestTrie> t = MakeTrie({"xa", "x"});
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  options.wildcard_list = {"x"};
  IteratorPtr it = NewIterator(t->trie, options);
  // Treated as plain empty text, this piece would stay at the root and reach no key. Getting "x"
  // below shows that it was expanded.
  ASSERT_TRUE(it->Push(nullptr, 0));
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "x");
}

TEST(DartsCloneTrieTest, WildcardLevelsAreCapped) {
  // 200 x 200 two-byte keys: a second wildcard level would hold 40,000 entries.
  std::vector<std::string> keys, alternatives;
  // Bytes run from 1 to 200, so no key contains a zero byte.
  for (int a = 0; a < 200; ++a) {
    alternatives.push_back(std::string(1, static_cast<char>(a + 1)));
    for (int b = 0; b < 200; ++b)
      keys.push_back({static_cast<char>(a + 1), static_cast<char>(b + 1)});
  }
  const std::unique_ptr<TestTrie> t = MakeTrie(keys);
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  options.wildcard_text = "?";
  options.wildcard_list = alternatives;
  IteratorPtr it = NewIterator(t->trie, options);
  ASSERT_TRUE(it->Push("?", 1));
  // The push still succeeds when the level overflows: entries beyond the cap are left out rather
  // than making the piece fail.
  ASSERT_TRUE(it->Push("?", 1));
  // A set, so that the size checked below counts distinct keys. Keys here have two bytes, so an
  // entry on the second level is a key.
  std::set<std::string> seen;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), DartsCloneTrie::WildcardIterator::kMaxLevelEntries);
}

// Breadth-first results of a lattice whose every piece both extends the previous column's states
// and starts at the root, against a naive model of the same walk over the key set.
TEST(DartsCloneTrieTest, BreadthFirstIteratorMatchesANaiveWalk) {
  const std::unique_ptr<TestTrie> t = MakeTrie(RandomKeys(1000, 9));
  const std::set<std::string> prefixes = t->Prefixes();
  std::map<std::string, uint32_t> ids;
  for (size_t i = 0; i < t->keys.size(); ++i) ids[t->keys[i]] = t->hash.ids[i];
  std::mt19937 rng(12);
  TrieInterface::BFSIteratorOptions options;
  BFSIteratorPtr it(t->trie.CreateBFSIterator(options));
  ASSERT_NE(it, nullptr);
  // naive[c]: the path texts of column c's states, in state order.
  std::vector<std::vector<std::string>> naive(1);
  int results = 0;
  for (int column = 1; column <= 12; ++column) {
    // The input takes a pointer and a length, so the string has to stay alive at least through the
    // AddColumn call.
    const std::string text(1 + rng() % 2, static_cast<char>(1 + rng() % 3));
    BFSColumnInput input;
    input.source_column = column - 1;
    input.target_column = column;
    input.text = text.data();
    input.text_length = static_cast<int32_t>(text.size());
    input.start_from_root = true;
    input.extend_states = true;
    input.extendable = true;
    it->AddColumn(input);
    naive.emplace_back();
    // Extended states come before the one started at the root. If column 1 reads "\x01" and column
    // 2 reads "\x02", column 2 holds "\x01\x02" and then "\x02", as far as these are paths.
    // Results are compared in this order.
    for (const std::string& state : naive[column - 1]) {
      if (prefixes.count(state + text) != 0) naive[column].push_back(state + text);
    }
    if (prefixes.count(text) != 0) naive[column].push_back(text);

    std::vector<std::pair<std::string, uint32_t>> expected, got;
    // States that are paths but not keys are kept for the next column and left out of the results.
    for (const std::string& state : naive[column]) {
      if (ids.count(state) != 0) expected.emplace_back(state, ids[state]);
    }
    // SelectColumn has to come before reading, since it chooses the column whose results IsEnd and
    // Next walk through.
    for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
      std::string key;
      uint32_t id;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetKeyId(&id));
      EXPECT_TRUE(it->IsExactMatch());
      MemoryChunk value;
      ASSERT_TRUE(it->GetValue(&value));
      EXPECT_EQ(ChunkToString(value), ValueOf(t->trie, id));
      got.emplace_back(key, id);
    }
    EXPECT_EQ(got, expected) << column;
    results += static_cast<int>(got.size());
  }
  // Makes sure that the columns produced some matches and the test did not merely compare empty
  // lists.
  EXPECT_GT(results, 5);
}

TEST(DartsCloneTrieTest, BreadthFirstIteratorSkipsLeavesThatAreNotKeys) {
  // "ab" ends in a leaf holding 7: a path, but no key.
  const std::vector<std::string> keys = {"a", "ab", "abc"};
  // The hash covers all three texts, so "ab" has an id as well. What the leaf holds is the sole
  // reason it is not a key.
  const PerfectHash hash = BuildPerfectHash(keys);
  const std::string image = AssembleTrieImage(3, 0, BuildUnits(keys, {0, 7, 0}), hash.image, "");
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkFromString(image)), image.size());
  uint32_t id;
  EXPECT_FALSE(trie.Find("ab", 2, &id));
  EXPECT_TRUE(trie.Find("abc", 3, &id));
  BFSIteratorPtr it(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions()));
  std::vector<std::string> found;
  const char* pieces[] = {"a", "b", "c"};
  for (int column = 1; column <= 3; ++column) {
    BFSColumnInput input;
    input.source_column = column - 1;
    input.target_column = column;
    input.text = pieces[column - 1];
    input.text_length = 1;
    // Later columns only extend, so the walk follows a single path through "a", "ab" and "abc".
    input.start_from_root = column == 1;
    input.extend_states = true;
    input.extendable = true;
    it->AddColumn(input);
    for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
      std::string key;
      ASSERT_TRUE(it->GetKey(&key));
      found.push_back(key);
      // V = 0: no value to give.
      MemoryChunk value;
      EXPECT_FALSE(it->GetValue(&value));
    }
  }
  // "abc" can be found only by going through "ab", so the state on "ab" was kept although it was
  // not reported.
  EXPECT_EQ(found, (std::vector<std::string>{"a", "abc"}));
}

TEST(DartsCloneTrieTest, OnlyExactAndWildcardIteratorsExist) {
  const std::unique_ptr<TestTrie> t = MakeTrie({"a"});
  TrieInterface::IteratorOptions options;
  for (int type : {1, 3, -1}) {
    options.match_type = type;
    // Wrapping the raw pointer frees an iterator that is created against expectation.
    EXPECT_EQ(IteratorPtr(t->trie.CreateIterator(options)), nullptr) << type;
    EXPECT_EQ(IteratorPtr(t->trie.CreateIterator(type)), nullptr) << type;
    TrieInterface::BFSIteratorOptions bfs;
    bfs.match_type = type;
    EXPECT_EQ(BFSIteratorPtr(t->trie.CreateBFSIterator(bfs)), nullptr) << type;
  }
  options.match_type = 2;
  EXPECT_EQ(IteratorPtr(t->trie.CreateIterator(2)), nullptr);  // the wildcard needs its options
  IteratorPtr wildcard = NewIterator(t->trie, options);
  EXPECT_NE(wildcard, nullptr);
  EXPECT_EQ(EditorPtr(t->trie.CreateEditor()), nullptr);
}

TEST(DartsCloneTrieTest, KeysAndValuesQueries) {
  const std::unique_ptr<TestTrie> t = MakeTrie({"one", "two"});
  MemoryChunk value;
  EXPECT_TRUE(t->trie.GetValue(t->hash.ids[1], 12345, &value));  // the value index is ignored
  EXPECT_EQ(ChunkToString(value), t->values[1]);
  // With two keys the ids are 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(t->trie.GetValue(2, 0, &value));
  EXPECT_FALSE(t->trie.GetValue(0xFFFFFFFF, 0, &value));
  EXPECT_FALSE(t->trie.GetValue(0, 0, nullptr));
  // The id pointer may be null when the caller only asks whether the key exists.
  EXPECT_TRUE(t->trie.Find("one", 3, nullptr));
  EXPECT_FALSE(t->trie.Find("one", -1, nullptr));
  EXPECT_FALSE(t->trie.Find(nullptr, 3, nullptr));

  // Capturing starts here so that the GetKey call below accounts for the single entry expected.
  hmm_testing::ScopedLogCapture log;
  std::string key;
  EXPECT_FALSE(t->trie.GetKey(0, &key));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].priority, 6);
  EXPECT_TRUE(log.Contains("darts_clone_trie.cc:"));
  EXPECT_TRUE(log.Contains("GetKey is not supported.\n"));

  // Keys with a zero byte are built with an explicit length, because a plain literal would end at
  // that byte. The empty key counts as valid.
  const struct {
    std::string key;
    bool valid;
  } keys[] = {{"abc", true},
              {"", true},
              {"\xff\x01", true},
              {std::string("a\0b", 3), false},
              {std::string(1, '\0'), false}};
  for (const auto& k : keys) {
    EXPECT_EQ(t->trie.IsValidKey(k.key.data(), static_cast<int>(k.key.size())), k.valid);
    EXPECT_EQ(t->trie.IsValidWildcardKey(k.key.data(), static_cast<int>(k.key.size())), k.valid);
  }
}

TEST(DartsCloneTrieTest, SaveWritesTheLoadedImage) {
  const std::unique_ptr<TestTrie> t = MakeTrie(RandomKeys(300, 2));
  EXPECT_EQ(t->trie.GetSerializedSize(), t->image.size());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(t->trie.Save(&persister));
  // Saving must give back the loaded image byte for byte.
  EXPECT_EQ(ChunkToString(out), t->image);
  EXPECT_FALSE(t->trie.Save(nullptr));

  // A trie of no keys with an empty value table.
  const std::string empty =
      AssembleTrieImage(0, 4, BuildUnits({}, {}), BuildPerfectHash({}).image, "");
  DartsCloneTrie trie;
  // An image without keys is still a valid one: Load returns its size, where a refused image would
  // give 0.
  ASSERT_EQ(trie.Load(ChunkFromString(empty)), empty.size());
  EXPECT_EQ(trie.GetKeyCount(), 0u);
  EXPECT_EQ(trie.GetSerializedSize(), empty.size());
  EXPECT_FALSE(trie.Find("", 0, nullptr));
}

TEST(DartsCloneTrieTest, AnUnloadedTrieAnswersNothing) {
  DartsCloneTrie trie;
  EXPECT_EQ(trie.GetTypeName(), "DartsCloneTrie");
  EXPECT_EQ(trie.GetSerializedSize(), 0u);
  EXPECT_EQ(trie.GetKeyCount(), 0u);
  // Before a load there is no iterator at all, rather than one that is already at its end, so
  // callers have to check for null.
  EXPECT_EQ(IteratorPtr(trie.CreateIterator(0)), nullptr);
  EXPECT_EQ(IteratorPtr(trie.CreateIterator(TrieInterface::IteratorOptions())), nullptr);
  EXPECT_EQ(BFSIteratorPtr(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions())), nullptr);
  EXPECT_FALSE(trie.Find("", 0, nullptr));
  MemoryChunk value, out;
  EXPECT_FALSE(trie.GetValue(0, 0, &value));
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(trie.Save(&persister));
}

TEST(DartsCloneTrieTest, LoadsAsATypedTrie) {
  // The trie inside a larger chunk, as data files hold it: 8 bytes before it, 8 after.
  const std::unique_ptr<TestTrie> t = MakeTrie({"left", "right"});
  const MemoryChunk chunk = ChunkFromString(std::string(8, 'h') + t->image + std::string(8, 't'));
  // Used in both directions: it gives the start of the trie and is moved past its last byte, to
  // where the trailing filler begins.
  uint32_t offset = 8;
  std::unique_ptr<TrieInterface> trie(ReadTypedTrie(chunk, "DartsCloneTrie", 8, &offset));
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(offset, 8 + t->image.size());
  uint32_t id;
  ASSERT_TRUE(trie->Find("right", 5, &id));
  EXPECT_EQ(id, t->hash.ids[1]);
}

TEST(DartsCloneTrieTest, LoadRefusesMalformedImagesAndKeepsItsContents) {
  const std::unique_ptr<TestTrie> t = MakeTrie({"alpha", "beta", "gamma"});
  const std::string& good = t->image;
  // Returns a copy of the valid image with one 8-byte field overwritten. The cases below use
  // offset 0 for N, 8 for V and 16 for the unit count.
  auto with_u64 = [&good](size_t offset, uint64_t value) {
    std::string bad = good;
    std::memcpy(&bad[offset], &value, 8);
    return bad;
  };
  std::vector<std::pair<std::string, std::string>> cases;
  // Tries each length up to 64 to cover the header closely, then each fifth one to keep the number
  // of loads down.
  for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 5)) {
    // Cut anywhere short of the value table's padding (which may be missing).
    if (n + 4 < good.size()) cases.emplace_back("cut at " + std::to_string(n), good.substr(0, n));
  }
  cases.emplace_back("no units", AssembleTrieImage(3, 4, {}, t->hash.image, std::string(12, 'v')));
  // N is 3, so the table would need 3 x 2^31 = 6,442,450,944 bytes. In 32 bits that product would
  // wrap to 2^31, so the size has to be worked out in a wider type.
  cases.emplace_back("N x V past 2^32", with_u64(8, uint64_t{1} << 31));
  // Five values of 4 bytes need 20 bytes, but the table holds 12.
  cases.emplace_back("value table past the end", with_u64(0, 5));
  cases.emplace_back("unit count past the end", with_u64(16, 1 << 20));
  cases.emplace_back("key-id table refused", AssembleTrieImage(3, 4, BuildUnits({"a"}, {0}),
                                                               "short", std::string(12, 'v')));

  DartsCloneTrie trie;
  // A valid image goes in first, so that the loop can check that it survives each refused load.
  ASSERT_EQ(trie.Load(ChunkFromString(good)), good.size());
  for (const auto& c : cases) {
    EXPECT_EQ(trie.Load(ChunkFromString(c.second)), 0u) << c.first;
    uint32_t id;
    // Still answered from the first image: a refused load must not leave the trie empty or half
    // replaced.
    ASSERT_TRUE(trie.Find("beta", 4, &id)) << c.first;
    EXPECT_EQ(id, t->hash.ids[1]);
    EXPECT_EQ(trie.GetKeyCount(), 3u);
  }

  // Only the low 32 bits of N and V count.
  const std::string high_words = with_u64(0, (uint64_t{1} << 32) | 3);
  ASSERT_EQ(trie.Load(ChunkFromString(high_words)), good.size());
  EXPECT_EQ(trie.GetKeyCount(), 3u);
}

TEST(DartsCloneTrieTest, IdsPastTheKeyCountAreNotFound) {
  // A key-id table of three keys under a header that counts two: the key whose id is 2 has no
  // value and must not be reported by any query.
  const std::vector<std::string> keys = {"a", "b", "c"};
  const PerfectHash hash = BuildPerfectHash(keys);
  // N = 2 with V = 4 gives an 8-byte value table, while the units and the hash still cover three
  // keys.
  const std::string image =
      AssembleTrieImage(2, 4, BuildUnits(keys, {0, 0, 0}), hash.image, std::string(8, 'v'));
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkFromString(image)), image.size());
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  options.wildcard_text = "?";
  options.wildcard_list = {"a", "b", "c"};
  IteratorPtr exact = NewExactIterator(trie), wildcard = NewIterator(trie, options);
  ASSERT_TRUE(wildcard->Push("?", 1));
  std::set<std::string> wildcard_keys;
  for (; !wildcard->IsEnd(); wildcard->Next()) {
    std::string key;
    uint32_t id;
    ASSERT_TRUE(wildcard->GetKey(&key));
    // The walk may stop on the uncounted key and can return its text, but GetKeyId refuses it, so
    // it is left out of the set.
    if (wildcard->GetKeyId(&id)) wildcard_keys.insert(key);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    uint32_t id;
    const bool counted = hash.ids[i] < 2;
    EXPECT_EQ(trie.Find(keys[i].data(), 1, &id), counted) << keys[i];
    exact->Reset();
    // The path exists for all three keys, so the push succeeds even for the uncounted one. The
    // refusal comes from GetKeyId.
    ASSERT_TRUE(exact->Push(keys[i].data(), 1));
    EXPECT_EQ(exact->GetKeyId(&id), counted) << keys[i];
    EXPECT_EQ(wildcard_keys.count(keys[i]) != 0, counted) << keys[i];
  }
}

TEST(DartsCloneTrieTest, CorruptUnitsNeverReadOutsideTheImage) {
  // Random units under a valid table: every query must stay inside the data (the sanitizers
  // watch) and every id must be a real one.
  const std::vector<std::string> keys = RandomKeys(200, 17);
  const PerfectHash hash = BuildPerfectHash(keys);
  std::mt19937 rng(23);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint32_t> units(1 + rng() % 600);
    // Three out of four units have bits 10, 11, 30 and 31 cleared and the rest are fully random,
    // so each array tends to mix both kinds.
    for (uint32_t& unit : units) unit = rng() % 4 ? (rng() & 0x3FFFF3FF) : rng();
    const std::string image =
        AssembleTrieImage(keys.size(), 4, units, hash.image, std::string(4 * keys.size(), 'v'));
    DartsCloneTrie trie;
    // Load accepts these images, so nonsense in the units has to be dealt with by the queries
    // themselves.
    ASSERT_EQ(trie.Load(ChunkFromString(image)), image.size());
    IteratorPtr it = NewExactIterator(trie);
    for (const std::string& key : keys) {
      uint32_t id;
      // Either answer is acceptable for random units. If a key is reported, its id must lie within
      // the table.
      if (trie.Find(key.data(), static_cast<int>(key.size()), &id)) {
        EXPECT_LT(id, keys.size());
      }
      it->Reset();
      for (char c : key) {
        // The key's remaining bytes are skipped after a refused push, since the text reached so
        // far is not a path to them.
        if (!it->Push(&c, 1)) break;
        if (it->GetKeyId(&id)) {
          EXPECT_LT(id, keys.size());
        }
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
