/*
 * Checks the double-array trie from single units up to whole images. Small tries with known unit
 * numbers pin down the layout: a child sits at its parent's base plus the byte, a leaf at base
 * plus 0, and the leaf's index is the key id. Larger random runs compare the trie with a std::map
 * while a tracker, passed to each insertion, follows the ids of leaves that move. Saved images are
 * loaded again, whole or with one change, to show that good ones come back byte for byte and bad
 * ones leave the trie as it was.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/port/callback.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using da_trie_testing::BaseOffset;
using da_trie_testing::CheckOffset;
using da_trie_testing::ChunkOf;
using da_trie_testing::ImageWord;
using da_trie_testing::KeyIdTracker;
using da_trie_testing::Reseal;
using da_trie_testing::Serialize;
using da_trie_testing::SetImageWord;
using da_trie_testing::ValueChunk;

// The trie of the worked example: alphabet a, b; "a"=7, "ab"=9, "b"=5.
void BuildExample(DATrie* trie) {
  // The insertion order fixes the ids that later tests rely on: "a" gets leaf 2, "ab" leaf 3 and
  // "b" leaf 4.
  ASSERT_TRUE(trie->Initialize("ab", 2, 0));
  ASSERT_TRUE(trie->InsertKey("a", 1, 7, nullptr, nullptr));
  ASSERT_TRUE(trie->InsertKey("ab", 2, 9, nullptr, nullptr));
  ASSERT_TRUE(trie->InsertKey("b", 1, 5, nullptr, nullptr));
}

// Starts at 1 because unit 0 is the head of the free list. The root counts as used, so the example
// trie gives 7: units 1 to 4 and 98 to 100.
uint32_t CountUsedUnits(const DATrie& trie) {
  uint32_t used = 0;
  for (uint32_t i = 1; i < trie.unit_count(); ++i) used += trie.IsFreeUnit(i) ? 0 : 1;
  return used;
}

// Collects the keys from the current match onward and leaves the iterator at its end; a second
// walk needs a Reset and a new Push.
std::vector<std::string> Walk(TrieInterface::Iterator* it) {
  std::vector<std::string> keys;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    EXPECT_TRUE(it->GetKey(&key));
    keys.push_back(key);
  }
  return keys;
}

TEST(DATrieTest, InitializedTrieHeaderAndFreeList) {
  DATrie trie;
  // The letters are given out of order to show that the stored alphabet is sorted.
  ASSERT_TRUE(trie.Initialize("ba", 2, 0));
  EXPECT_EQ(256u, trie.unit_count());
  // 552 bytes come before the units and each unit takes 8, so 256 * 8 + 552 = 2600.
  EXPECT_EQ(2600u, trie.GetSerializedSize());
  EXPECT_EQ(0u, trie.GetKeyCount());
  const std::string image = Serialize(trie);
  ASSERT_EQ(2600u, image.size());
  EXPECT_EQ(0, std::memcmp(image.data(), "DA-TRIE\0", 8));
  // Two letters plus the terminal code 0 make 3, which is why the ranks of 'a' and 'b' start at 1.
  EXPECT_EQ(3, ImageWord(image, 16 + DATrie::kAlphabetSizeOffset));
  EXPECT_EQ('a', image[16 + DATrie::kAlphabetOffset + 1]);
  EXPECT_EQ('b', image[16 + DATrie::kAlphabetOffset + 2]);
  EXPECT_EQ(1, image[16 + DATrie::kRankOffset + 'a']);
  EXPECT_EQ(2, image[16 + DATrie::kRankOffset + 'b']);
  // Free list 2 .. 255 through unit 0; unit 1 is the root.
  EXPECT_EQ(-255, ImageWord(image, BaseOffset(0)));
  // Free units store negated links, the next unit in check and the previous one in base. The
  // head's check is thus minus the first free unit and its base minus the last, and a link of 0
  // leads back to the head.
  EXPECT_EQ(-2, ImageWord(image, CheckOffset(0)));
  EXPECT_EQ(1, ImageWord(image, BaseOffset(1)));
  EXPECT_EQ(1, ImageWord(image, CheckOffset(1)));
  EXPECT_EQ(0, ImageWord(image, BaseOffset(2)));
  EXPECT_EQ(-3, ImageWord(image, CheckOffset(2)));
  EXPECT_EQ(-254, ImageWord(image, BaseOffset(255)));
  EXPECT_EQ(0, ImageWord(image, CheckOffset(255)));

  DATrie loaded;
  EXPECT_EQ(2600u, loaded.Load(ChunkOf(image)));
  EXPECT_EQ(trie.ComputeChecksum(), loaded.ComputeChecksum());
  EXPECT_EQ(0u, loaded.GetKeyCount());
  EXPECT_EQ(image, Serialize(loaded));
}

TEST(DATrieTest, WorkedExampleUnits) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", 2, 0));
  // Each insertion: the key's node unit with its check and base, then its leaf.
  struct Step {
    const char* key;
    int32_t value;
    uint32_t node;
    int32_t node_check;
    int32_t node_base;
  };
  // Traced for "ab": node "a" is unit 98 with base 2, so 'b' (98) leads to 2 + 98 = 100. That
  // node's base is 3, so its leaf is 3 + 0 = 3, whose check is 100 and whose base holds the value
  // 9.
  const Step steps[] = {{"a", 7, 98, 1, 2}, {"ab", 9, 100, 98, 3}, {"b", 5, 99, 1, 4}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    uint32_t id = 0;
    ASSERT_TRUE(
        trie.InsertKey(step.key, static_cast<int>(strlen(step.key)), step.value, &id, nullptr));
    // The first insertion already takes the trie from 256 to 512 units; the other two fit without
    // growth.
    EXPECT_EQ(512u, trie.unit_count());
    EXPECT_EQ(step.node_check, trie.Check(step.node));
    EXPECT_EQ(step.node_base, trie.Base(step.node));
    EXPECT_EQ(static_cast<uint32_t>(step.node_base), id);
    EXPECT_EQ(static_cast<int32_t>(step.node), trie.Check(id));
    EXPECT_EQ(step.value, trie.Base(id));
  }
  // The root is unit 1 and the three leaves took 2, 3 and 4, so the free list now starts at 5 and
  // ends at 511.
  EXPECT_EQ(-5, trie.Check(0));
  EXPECT_EQ(-511, trie.Base(0));
  EXPECT_EQ(3u, trie.header_key_count());
  EXPECT_EQ(3u, trie.GetKeyCount());
  EXPECT_EQ(4648u, trie.GetSerializedSize());

  const std::string image = Serialize(trie);
  ASSERT_EQ(4648u, image.size());
  // The checksum is the 8 bytes that follow the 8-byte magic.
  uint64_t stored;
  std::memcpy(&stored, image.data() + 8, 8);
  EXPECT_EQ(trie.ComputeChecksum(), stored);
  DATrie loaded;
  ASSERT_EQ(4648u, loaded.Load(ChunkOf(image)));
  for (const auto& [key, want] : std::map<std::string, uint32_t>{{"a", 2}, {"ab", 3}, {"b", 4}}) {
    uint32_t got = 0;
    EXPECT_TRUE(loaded.Find(key.data(), static_cast<int>(key.size()), &got)) << key;
    EXPECT_EQ(want, got) << key;
    std::string back;
    EXPECT_TRUE(loaded.GetKey(want, &back));
    EXPECT_EQ(key, back);
  }
  MemoryChunk value;
  // Id 3 is the leaf of "ab". The value index 5 doesn't stop the read.
  ASSERT_TRUE(loaded.GetValue(3, 5, &value));
  ASSERT_EQ(4u, value.size());
  int32_t word;
  std::memcpy(&word, value.data(), 4);
  EXPECT_EQ(9, word);
}

TEST(DATrieTest, LookupsOnBadInput) {
  DATrie trie;
  BuildExample(&trie);
  // A marker value: failed lookups must leave the output untouched, which is checked after the
  // last of them.
  uint32_t id = 99;
  EXPECT_FALSE(trie.Find("ac", 2, &id));  // 'c' is outside the alphabet.
  // 'b' leads to unit 99 with base 4, and 4 + 97 = 101 is a free unit, so the path ends there.
  EXPECT_FALSE(trie.Find("ba", 2, &id));
  EXPECT_FALSE(trie.Find("", 0, &id));
  EXPECT_FALSE(trie.Find("a", -1, &id));
  EXPECT_EQ(99u, id);
  EXPECT_EQ(0u, trie.Traverse(1, "c", 1));
  // The start node is range-checked even when there is no text to follow; a valid start with empty
  // text returns itself.
  EXPECT_EQ(0u, trie.Traverse(trie.unit_count(), "", 0));
  EXPECT_EQ(1u, trie.Traverse(1, "", 0));
  std::string key = "kept";
  // One id of each wrong kind: the free list head, the root, an inner node, a free unit, the first
  // index past the end and the largest 32-bit value.
  for (uint32_t bad : {0u, 1u, 98u, 5u, trie.unit_count(), 0xFFFFFFFFu}) {
    EXPECT_FALSE(trie.GetKey(bad, &key)) << bad;
    EXPECT_FALSE(trie.GetValue(bad, 0, nullptr)) << bad;
  }
  EXPECT_FALSE(trie.GetKey(2, nullptr));
  // Validity concerns just the bytes, so the empty key passes here although Find and Insert refuse
  // it.
  EXPECT_TRUE(trie.IsValidKey("", 0));
  EXPECT_TRUE(trie.IsValidKey("abba", 4));
  EXPECT_FALSE(trie.IsValidKey("a\0b", 3));
  EXPECT_FALSE(trie.IsValidKey("abc", 3));
  // The node-level queries return false on this trie even for nodes that exist, such as unit 98.
  EXPECT_FALSE(trie.GetRootNodeId(&id));
  std::vector<std::string> labels;
  std::vector<uint32_t> children;
  EXPECT_FALSE(trie.GetChildNodes(1, &labels, &children));
  EXPECT_FALSE(trie.GetNodeKey(98, &key));
  EXPECT_FALSE(trie.GetNodeLabel(98, &key));
  EXPECT_FALSE(trie.GetNodeKeyId(98, &id));
}

// Byte 0 is the terminal code and never part of a key: every lookup, edit, traversal and
// iterator push with a key holding it answers "absent", whatever key it might lead to.
TEST(DATrieTest, KeysHoldingByteZeroAreAbsent) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("fg", 2, 0));
  ASSERT_TRUE(trie.InsertKey("f", 1, 3, nullptr, nullptr));
  ASSERT_TRUE(trie.InsertKey("fg", 2, 4, nullptr, nullptr));
  const std::string before = Serialize(trie);
  // The root has base 1 and check 1, so code 0 taken from it gives 1 + 0 = 1, the root again. If
  // byte 0 were followed like a letter, "\0f" and "\0\0f" would end at "f". The explicit lengths
  // keep the zero bytes in the strings.
  for (const std::string& key : {std::string("\0f", 2), std::string("f\0", 2), std::string("\0", 1),
                                 std::string("f\0g", 3), std::string("\0\0f", 3)}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const int length = static_cast<int>(key.size());
    uint32_t id = 99;
    EXPECT_FALSE(trie.Find(key.data(), length, &id));
    EXPECT_EQ(99u, id);
    EXPECT_EQ(0u, trie.Traverse(DATrie::kRoot, key.data(), length));
    int32_t value = 0;
    EXPECT_EQ(0u, trie.FindFirstLeaf(key.data(), length, &value));

    EditorPtr editor(trie.CreateEditor());
    EXPECT_FALSE(editor->Update(key.data(), length, ValueChunk(77)));
    EXPECT_FALSE(editor->Insert(key.data(), length, ValueChunk(77), &id, nullptr));
    EXPECT_FALSE(editor->Remove(key.data(), length));

    for (int type : {0, 1}) {
      IteratorPtr it(trie.CreateIterator(type));
      EXPECT_FALSE(it->Push(key.data(), length)) << type;
      EXPECT_TRUE(it->IsEnd()) << type;
      // The second push starts from node "f" instead of the root, so the refusal is shown to hold
      // in the middle of a query too.
      ASSERT_TRUE(it->Push("f", 1));
      EXPECT_FALSE(it->Push(key.data(), length)) << type;

      TrieInterface::BFSIteratorOptions options;
      options.match_type = type;
      BFSIteratorPtr bfs(trie.CreateBFSIterator(options));
      BFSColumnInput input;
      input.target_column = 1;
      input.text = key.data();
      input.text_length = length;
      // The column's text is matched from the root, so an empty column 1 comes from the key itself
      // and not from a missing earlier column.
      input.start_from_root = true;
      bfs->AddColumn(input);
      bfs->SelectColumn(1);
      EXPECT_TRUE(bfs->IsEnd()) << type;
    }
  }
  EXPECT_EQ(before, Serialize(trie));  // "f" and "fg" kept their values
}

TEST(DATrieTest, WildcardKeys) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab?", 3, '?'));
  EXPECT_TRUE(trie.IsValidWildcardKey("a?b", 3));
  // The wildcard byte is in the alphabet, yet ordinary keys may not hold it, which is also why the
  // insertion below fails.
  EXPECT_FALSE(trie.IsValidKey("a?b", 3));
  EXPECT_FALSE(trie.IsValidWildcardKey("a\0b", 3));
  EXPECT_FALSE(trie.InsertKey("a?", 2, 1, nullptr, nullptr));

  DATrie zero;
  ASSERT_TRUE(zero.Initialize("ab", 2, 0));
  // With wildcard 0 the zero byte itself is the wildcard, so the same text passes as a wildcard
  // key and fails as a plain one.
  EXPECT_TRUE(zero.IsValidWildcardKey("a\0b", 3));
  EXPECT_FALSE(zero.IsValidKey("a\0b", 3));
}

TEST(DATrieTest, UninitializedTrieAnswersNothing) {
  DATrie trie;
  EXPECT_EQ("DATrie", trie.GetTypeName());
  EXPECT_EQ(0u, trie.GetSerializedSize());
  EXPECT_EQ(0u, trie.GetKeyCount());
  // The factories return null instead of an object bound to an empty trie; the smart pointers
  // accept that null.
  EXPECT_EQ(nullptr, IteratorPtr(trie.CreateIterator(0)));
  EXPECT_EQ(nullptr, BFSIteratorPtr(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions())));
  EXPECT_EQ(nullptr, EditorPtr(trie.CreateEditor()));
  EXPECT_FALSE(trie.Find("a", 1, nullptr));
  EXPECT_FALSE(trie.IsValidKey("", 0));
  EXPECT_FALSE(trie.InsertKey("a", 1, 1, nullptr, nullptr));
  EXPECT_FALSE(trie.RemoveKey("a", 1));
  EXPECT_EQ("", Serialize(trie));
}

TEST(DATrieTest, IteratorKinds) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abc", 3, 0));
  // Inserted out of order, so that the sorted walks below can't come from insertion order.
  for (const char* key : {"abc", "b", "a", "ab"}) {
    ASSERT_TRUE(trie.InsertKey(key, static_cast<int>(strlen(key)), 1, nullptr, nullptr));
  }
  EXPECT_EQ(nullptr, IteratorPtr(trie.CreateIterator(2)));
  TrieInterface::IteratorOptions wildcard;
  wildcard.match_type = 2;
  EXPECT_EQ(nullptr, IteratorPtr(trie.CreateIterator(wildcard)));

  IteratorPtr prefix(trie.CreateIterator(1));
  ASSERT_TRUE(prefix->Push("a", 1));
  EXPECT_EQ((std::vector<std::string>{"a", "ab", "abc"}), Walk(prefix.get()));
  prefix->Reset();
  // An empty push is what starts a walk over the whole trie; after Reset alone the iterator has no
  // match.
  ASSERT_TRUE(prefix->Push("", 0));
  std::string first;
  ASSERT_TRUE(prefix->GetKey(&first));
  EXPECT_EQ("a", first);
  EXPECT_EQ((std::vector<std::string>{"a", "ab", "abc", "b"}), Walk(prefix.get()));
  prefix->Reset();
  EXPECT_FALSE(prefix->Push("ac", 2));  // Leaves the trie: the query stays empty.
  // The failed push was not recorded, so the depth is still 0 and there is nothing to pop.
  EXPECT_EQ(0, prefix->GetDepth());
  EXPECT_TRUE(prefix->IsEnd());

  IteratorPtr exact(trie.CreateIterator(0));
  ASSERT_TRUE(exact->Push("a", 1));
  ASSERT_TRUE(exact->Push("b", 1));
  EXPECT_EQ(2, exact->GetDepth());
  EXPECT_EQ(std::vector<std::string>{"ab"}, Walk(exact.get()));
  exact->Reset();
  ASSERT_TRUE(exact->Push("ab", 2));
  ASSERT_TRUE(exact->Pop());
  EXPECT_TRUE(exact->IsEnd());
  EXPECT_EQ(0, exact->GetDepth());
  EXPECT_FALSE(exact->Pop());
  ASSERT_TRUE(exact->Push("a", 1));
  ASSERT_TRUE(exact->Push("b", 1));
  ASSERT_TRUE(exact->Pop());
  // "a" is a key, but Pop doesn't look it up again, so the iterator reports its end.
  EXPECT_TRUE(exact->IsEnd());
  // The query is "a" again: pushing "bc" now matches "abc".
  ASSERT_TRUE(exact->Push("bc", 2));
  std::string key;
  ASSERT_TRUE(exact->GetKey(&key));
  EXPECT_EQ("abc", key);
  uint32_t id = 0;
  ASSERT_TRUE(exact->GetKeyId(&id));
  uint32_t found = 0;
  ASSERT_TRUE(trie.Find("abc", 3, &found));
  EXPECT_EQ(found, id);
  MemoryChunk value;
  ASSERT_TRUE(exact->GetValue(&value));
  EXPECT_EQ(4u, value.size());
  int32_t index = 7;
  ASSERT_TRUE(exact->GetValueIndex(&index));
  EXPECT_EQ(0, index);
}

TEST(DATrieTest, EditorUpdateRemoveAndShortValues) {
  DATrie trie;
  BuildExample(&trie);
  EditorPtr editor(trie.CreateEditor());
  EXPECT_FALSE(editor->Update("", 0, ValueChunk(1)));
  ASSERT_TRUE(trie.InsertKey("abb", 3, 11, nullptr, nullptr));
  EXPECT_FALSE(trie.UpdateKey("abba", 4, 1));
  // Takes away the leaf of "ab" but must keep its node, since "abb" runs through it.
  EXPECT_TRUE(trie.RemoveKey("ab", 2));
  EXPECT_FALSE(editor->Update("ab", 2, ValueChunk(3)));  // Only a prefix of "abb" now.
  EXPECT_FALSE(editor->Remove("ab", 2));
  {
    // A push that matches no key yet still succeeds, at the end.
    IteratorPtr exact(trie.CreateIterator(0));
    ASSERT_TRUE(exact->Push("ab", 2));
    EXPECT_TRUE(exact->IsEnd());
    EXPECT_EQ(1, exact->GetDepth());
  }
  // A leaf's base is its value, so after this a used unit has a negative base, just as free units
  // do; its check still names the parent.
  EXPECT_TRUE(editor->Update("abb", 3, ValueChunk(-4)));
  MemoryChunk value;
  uint32_t id;
  ASSERT_TRUE(trie.Find("abb", 3, &id));
  ASSERT_TRUE(trie.GetValue(id, 0, &value));
  int32_t word;
  std::memcpy(&word, value.data(), 4);
  EXPECT_EQ(-4, word);

  // Re-inserting an existing key changes only its value.
  const uint32_t count = trie.header_key_count();
  uint32_t again = 0;
  ASSERT_TRUE(editor->Insert("abb", 3, ValueChunk(8), &again, nullptr));
  EXPECT_EQ(id, again);
  EXPECT_EQ(count, trie.header_key_count());

  // Expects one entry for the 3-byte value and one for the empty value; a value must be exactly 4
  // bytes.
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(editor->Insert("bb", 2, ChunkOf("xyz"), nullptr, nullptr));
  EXPECT_FALSE(editor->Update("abb", 3, ChunkOf("")));
  EXPECT_EQ(2u, log.entries().size());
  EXPECT_TRUE(log.Contains("needs 4 bytes, got 3"));
  // The refused insertion must not leave the key behind.
  EXPECT_FALSE(trie.Find("bb", 2, nullptr));
  EXPECT_FALSE(editor->Insert("", 0, ValueChunk(1), nullptr, nullptr));
  EXPECT_FALSE(editor->Insert("ac", 2, ValueChunk(1), nullptr, nullptr));
  // Length 2 includes the zero byte, so this is not a removal of "a"; that key is still there to
  // be removed two lines further down.
  EXPECT_FALSE(editor->Remove("a\0", 2));
  EXPECT_FALSE(editor->Remove("", 0));
  EXPECT_TRUE(editor->Remove("a", 1));
  EXPECT_FALSE(trie.Find("a", 1, nullptr));
  EXPECT_TRUE(trie.Find("abb", 3, nullptr));
}

// Eight nodes and a leaf are taken and given back. The list must then be ascending without gaps,
// so freed units return to their sorted place and not simply to the front.
TEST(DATrieTest, RemovingTheOnlyKeyRestoresTheFreeList) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abcdefgh", 8, 0));
  ASSERT_TRUE(trie.InsertKey("hgfedcba", 8, 3, nullptr, nullptr));
  ASSERT_TRUE(trie.RemoveKey("hgfedcba", 8));
  EXPECT_EQ(0u, trie.GetKeyCount());
  EXPECT_EQ(0u, trie.header_key_count());
  uint32_t expected = 2;
  // Follows the negated next links from the head until a link of 0. The walk can't circle, because
  // each unit must equal a count that rises by one.
  for (uint32_t u = static_cast<uint32_t>(-trie.Check(0)); u != 0;
       u = static_cast<uint32_t>(-trie.Check(u))) {
    ASSERT_EQ(expected, u);
    ++expected;
  }
  EXPECT_EQ(trie.unit_count(), expected);
  EXPECT_EQ(-static_cast<int32_t>(trie.unit_count() - 1), trie.Base(0));
  const std::string image = Serialize(trie);
  DATrie loaded;
  EXPECT_EQ(image.size(), loaded.Load(ChunkOf(image)));
}

TEST(DATrieTest, GrowthStepsOf256AndSpareCapacityIsNotSaved) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("0123456789", 10, 0));
  uint32_t last_n = trie.unit_count();
  for (int i = 0; i < 3000; ++i) {
    // The multiples are distinct, so each round adds a new decimal key; the largest, 2999 * 7919,
    // still fits an int.
    const std::string key = std::to_string(i * 7919);
    ASSERT_TRUE(trie.InsertKey(key.data(), static_cast<int>(key.size()), i, nullptr, nullptr));
    const uint32_t n = trie.unit_count();
    EXPECT_EQ(0u, n % 256);
    EXPECT_GE(n, last_n);
    last_n = n;
  }
  // The image holds exactly unit_count() units, whatever extra room the trie keeps in memory.
  EXPECT_EQ(last_n * 8 + 552, Serialize(trie).size());
}

TEST(DATrieTest, InsertThatCannotGrowFailsAndKeepsTheTrieValid) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("abcdefghijklmnopqrstuvwxyz", 26, 0));
  // Lowers the limit so that insertion fails within a few thousand short keys instead of needing a
  // huge trie.
  trie.set_max_unit_count_for_testing(2048);
  std::mt19937 rng(11);
  KeyIdTracker tracker;
  std::string failed;
  for (int i = 0; i < 5000 && failed.empty(); ++i) {
    std::string key;
    for (int len = 1 + rng() % 6; len > 0; --len) {
      key.push_back(static_cast<char>('a' + rng() % 26));
    }
    uint32_t id;
    // Taken before the insertion, because a failed one must end with the same number of used
    // units.
    const uint32_t used = CountUsedUnits(trie);
    // The tracker is passed to the failing call as well: leaves may have moved before it gave up,
    // and their ids must still be followed.
    if (trie.InsertKey(key.data(), static_cast<int>(key.size()), i, &id, &tracker)) {
      tracker.Set(key, id);
    } else {
      failed = key;
      // Relocations move units; the nodes made for the failed key are freed again.
      EXPECT_EQ(used, CountUsedUnits(trie));
    }
  }
  EXPECT_EQ(0, tracker.unknown_moves);
  const std::map<std::string, uint32_t>& ids = tracker.ids;
  ASSERT_FALSE(failed.empty()) << "the limit was never reached";
  EXPECT_LT(trie.unit_count(), 2048u);
  EXPECT_FALSE(trie.Find(failed.data(), static_cast<int>(failed.size()), nullptr));
  EXPECT_EQ(ids.size(), trie.GetKeyCount());
  EXPECT_EQ(ids.size(), trie.header_key_count());
  // Earlier keys must survive the failure under the ids the tracker holds, including those changed
  // by moves.
  for (const auto& [key, id] : ids) {
    uint32_t found = 0;
    ASSERT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &found)) << key;
    EXPECT_EQ(id, found) << key;
  }
  const std::string image = Serialize(trie);
  DATrie loaded;
  EXPECT_EQ(image.size(), loaded.Load(ChunkOf(image)));
}

// "ab" lands on unit 100, which node "b" holds for "ba". Node "a" has one child (its leaf);
// "b"'s group moves unless it has at least two more children than "a", in which case "a"'s
// group moves. Either way exactly the moved leaf is reported.
TEST(DATrieTest, ConflictMovesTheSmallerGroupAndReportsItsLeaf) {
  struct Case {
    std::vector<std::string> keys;
    std::string moved_key;
  };
  // In the first case "b" has two children, its leaf and "ba", against one for "a", so "b" moves.
  // Adding "bb" gives it three, which is two more than "a", and "a" moves.
  const Case cases[] = {{{"a", "b", "ba"}, "b"}, {{"a", "b", "ba", "bb"}, "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved_key);
    DATrie trie;
    ASSERT_TRUE(trie.Initialize("abc", 3, 0));
    KeyIdTracker tracker;
    for (const std::string& key : c.keys) {
      uint32_t id;
      ASSERT_TRUE(trie.InsertKey(key.data(), static_cast<int>(key.size()), 1, &id, &tracker));
      tracker.Set(key, id);
    }
    // No move so far, so the single move counted after the next insertion belongs to "ab".
    ASSERT_TRUE(tracker.moves.empty());
    // Confirms the collision is set up: node "a" has base 2 and 2 + 98 = 100, while unit 100 has
    // node 99 ("b") as its parent.
    ASSERT_EQ(100, static_cast<int>(trie.Base(98)) + 'b');
    ASSERT_EQ(99, trie.Check(100));
    const uint32_t old_id = tracker.ids.at(c.moved_key);
    uint32_t id;
    ASSERT_TRUE(trie.InsertKey("ab", 2, 1, &id, &tracker));
    tracker.Set("ab", id);
    ASSERT_EQ(1u, tracker.moves.size());
    EXPECT_EQ(old_id, tracker.moves[0].first);
    std::string key;
    // The reported new id must already lead back to the moved key. The leaf of "ba" isn't
    // reported, because moving its node doesn't change the leaf's own index.
    ASSERT_TRUE(trie.GetKey(tracker.moves[0].second, &key));
    EXPECT_EQ(c.moved_key, key);
    EXPECT_EQ(1, trie.Base(1));
    for (const auto& [k, kid] : tracker.ids) {
      uint32_t found = 0;
      ASSERT_TRUE(trie.Find(k.data(), static_cast<int>(k.size()), &found)) << k;
      EXPECT_EQ(kid, found) << k;
    }
  }
}

// Random inserts, updates and removals against std::map, following key ids through the reported
// leaf moves.
TEST(DATrieTest, RandomEditsAgreeWithMap) {
  std::mt19937 rng(20240607);
  // Includes bytes on both sides of 0x80, where signed and unsigned char order differ. std::string
  // compares bytes as unsigned, so the map's order is the byte order expected of the trie.
  const std::string alphabet = "abcdeyz\x7f\x80\xfe";
  DATrie trie;
  ASSERT_TRUE(trie.Initialize(alphabet.data(), static_cast<int>(alphabet.size()), 0));
  EditorPtr editor(trie.CreateEditor());
  std::map<std::string, int32_t> model;
  KeyIdTracker tracker;
  auto random_key = [&]() {
    std::string key;
    // One draw in four allows up to 12 bytes, the rest up to 5; short keys make repeats and shared
    // prefixes frequent.
    const int length = 1 + rng() % (rng() % 4 == 0 ? 12 : 5);
    for (int i = 0; i < length; ++i) key.push_back(alphabet[rng() % alphabet.size()]);
    return key;
  };
  // Compares counts, ids, keys and values with the model. The ids come from the tracker, so a leaf
  // that moved without a report shows up here.
  auto check_all = [&]() {
    ASSERT_EQ(model.size(), trie.GetKeyCount());
    ASSERT_EQ(model.size(), trie.header_key_count());
    for (const auto& [key, value] : model) {
      uint32_t id = 0;
      ASSERT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &id));
      ASSERT_EQ(tracker.ids.at(key), id);
      std::string back;
      ASSERT_TRUE(trie.GetKey(id, &back));
      ASSERT_EQ(key, back);
      MemoryChunk chunk;
      ASSERT_TRUE(trie.GetValue(id, 0, &chunk));
      int32_t stored;
      std::memcpy(&stored, chunk.data(), 4);
      ASSERT_EQ(value, stored);
    }
  };
  for (int op = 0; op < 50000; ++op) {
    const std::string key = random_key();
    const int length = static_cast<int>(key.size());
    const int32_t value = static_cast<int32_t>(rng());
    const bool present = model.count(key) > 0;
    // Half of the operations insert, a quarter update and a quarter remove, so the trie grows on
    // the whole while units keep being freed and reused.
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {
        // Cleared so that the checks below see just the moves of this insertion; the ids and keys
        // gathered so far stay.
        tracker.moves.clear();
        uint32_t id = 0;
        ASSERT_TRUE(editor->Insert(key.data(), length, ValueChunk(value), &id, &tracker));
        // Done before the new key is recorded: each move's target must hold the older key that the
        // tracker expects there.
        for (const auto& move : tracker.moves) {
          std::string moved;
          ASSERT_TRUE(trie.GetKey(move.second, &moved));
          ASSERT_EQ(tracker.keys.at(move.second), moved);
        }
        if (present) {
          // Inserting a key that exists changes its value in place, so it needs no new unit and
          // moves nothing.
          EXPECT_TRUE(tracker.moves.empty());
        }
        tracker.Set(key, id);
        model[key] = value;
        break;
      }
      case 4:
      case 5:
        ASSERT_EQ(present, editor->Update(key.data(), length, ValueChunk(value))) << key;
        if (present) model[key] = value;
        break;
      default: {
        // Remove an existing key most of the time.
        std::string victim = key;
        // A random key is often absent, so three times in four the victim is the first model key
        // at or after it, wrapping to the smallest. The remaining draws also test removal of
        // missing keys.
        if (!model.empty() && rng() % 4 != 0) {
          auto it = model.lower_bound(key);
          if (it == model.end()) it = model.begin();
          victim = it->first;
        }
        const bool had = model.count(victim) > 0;
        ASSERT_EQ(had, editor->Remove(victim.data(), static_cast<int>(victim.size())));
        model.erase(victim);
        tracker.Erase(victim);
        break;
      }
    }
    if (op % 2500 == 0) check_all();
  }
  check_all();
  EXPECT_EQ(0, tracker.unknown_moves);
  EXPECT_EQ(1, trie.Base(1));  // The root's children never moved.

  // Exact iteration finds every key, piece by piece.
  IteratorPtr exact(trie.CreateIterator(0));
  for (const auto& [key, value] : model) {
    exact->Reset();
    // Two bytes at a time, so a 5-byte key takes pushes of 2, 2 and 1. The pushes in between must
    // succeed even where no key ends.
    for (size_t i = 0; i < key.size(); i += 2) {
      ASSERT_TRUE(
          exact->Push(key.data() + i, static_cast<int>(std::min<size_t>(2, key.size() - i))));
    }
    uint32_t id = 0;
    ASSERT_TRUE(exact->GetKeyId(&id));
    ASSERT_EQ(tracker.ids.at(key), id);
  }
  // Prefix iteration gives the map's range in byte order.
  IteratorPtr prefix(trie.CreateIterator(1));
  std::vector<std::string> prefixes = {""};
  for (int i = 0; i < 300; ++i) prefixes.push_back(random_key().substr(0, 1 + rng() % 3));
  for (const std::string& query : prefixes) {
    prefix->Reset();
    // An empty query has no bytes for the loop below, so it needs its own empty push to place the
    // iterator on the first key.
    bool pushed = query.empty() ? prefix->Push("", 0) : true;
    // Stops at the first failure. A failed push keeps the shorter query, so going on would test a
    // different string: after "x" with 'y' refused, 'z' would make "xz".
    for (char c : query) pushed = pushed && prefix->Push(&c, 1);
    std::vector<std::string> want;
    // Keys with a common prefix are adjacent in the map, so the range starts at lower_bound and
    // ends at the first key without the prefix.
    for (auto it = model.lower_bound(query);
         it != model.end() && it->first.compare(0, query.size(), query) == 0; ++it) {
      want.push_back(it->first);
    }
    if (!pushed) {
      // A refused push claims that the path doesn't exist, so the model may not hold a key with
      // that prefix either.
      EXPECT_TRUE(want.empty()) << query;
      continue;
    }
    EXPECT_EQ(want, Walk(prefix.get())) << query;
  }

  // Save, load and save again: the same bytes, and the same answers.
  const std::string image = Serialize(trie);
  ASSERT_EQ(trie.GetSerializedSize(), image.size());
  DATrie loaded;
  ASSERT_EQ(image.size(), loaded.Load(ChunkOf(image)));
  EXPECT_EQ(image, Serialize(loaded));
  for (const auto& [key, value] : model) {
    uint32_t id = 0;
    ASSERT_TRUE(loaded.Find(key.data(), static_cast<int>(key.size()), &id));
    // Ids are unit indexes and the units are saved as they stand, so the ids from before the save
    // are still valid after the load.
    ASSERT_EQ(tracker.ids.at(key), id);
  }
}

// Images that are whole except for one change: each is refused and the trie keeps its contents.
TEST(DATrieTest, CorruptImagesAreRefused) {
  DATrie example;
  BuildExample(&example);
  const std::string good = Serialize(example);
  struct Case {
    const char* name;
    std::string image;
    const char* log;  // Expected log text, or null for a silent refusal.
  };
  std::vector<Case> cases;
  // Makes a case from the good image with one edit. Resealing recomputes the checksum, so that the
  // change reaches the checks behind it instead of stopping there.
  auto edited = [&](const char* name, const char* log, auto edit, bool reseal) {
    std::string image = good;
    edit(&image);
    if (reseal) Reseal(&image);
    cases.push_back({name, image, log});
  };
  cases.push_back({"empty", "", nullptr});
  // One byte less than the 552 that precede the units.
  cases.push_back({"551 bytes", good.substr(0, 551), nullptr});
  cases.push_back({"units cut short", good.substr(0, good.size() - 1), nullptr});
  edited(
      "magic with a non-zero eighth byte", nullptr, [](std::string* s) { (*s)[7] = 1; }, true);
  // The file is long enough for 255 units, so its length is not what makes this count wrong.
  edited(
      "unit count 255", nullptr, [](std::string* s) { SetImageWord(s, 28, 255); }, true);
  // 2^29 units of 8 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
  edited(
      "unit count 2^29", nullptr, [](std::string* s) { SetImageWord(s, 28, 1 << 29); }, true);
  edited(
      "alphabet size 0", nullptr, [](std::string* s) { SetImageWord(s, 32, 0); }, true);
  // The alphabet table has 256 entries, from header offset 20 up to the rank table at 276, so 257
  // is the first size that can't fit.
  edited(
      "alphabet size 257", nullptr, [](std::string* s) { SetImageWord(s, 32, 257); }, true);
  for (size_t offset : {20u, 16u + 20u + 1u, 16u + 276u + 'a', 552u + 8u, 552u + 98u * 8u + 3u,
                        static_cast<unsigned>(good.size()) - 1u}) {
    std::string image = good;
    // One bit changes and the checksum is left alone. The offsets cover the header, the alphabet,
    // the rank table, the root unit, unit 98 and the last byte of the file.
    image[offset] ^= 0x10;
    cases.push_back({"flipped byte", image, nullptr});
  }
  edited(
      "loop", "Loop detected. Cur 5, check 5",
      [](std::string* s) {
        // Unit 5 is free in the good image. A positive base and check turn it into a used unit,
        // and the check makes it its own parent.
        SetImageWord(s, BaseOffset(5), 1);
        SetImageWord(s, CheckOffset(5), 5);
      },
      true);
  edited(
      "cross boundary", "Cross boundary: Cur7, check -3",
      [](std::string* s) {
        // The base says used while the check is negative, so the unit is neither a whole free unit
        // nor one with a usable parent.
        SetImageWord(s, BaseOffset(7), 1);
        SetImageWord(s, CheckOffset(7), -3);
      },
      true);
  edited(
      "check past the end", "Cross boundary: Cur7, check 600",
      [](std::string* s) {
        SetImageWord(s, BaseOffset(7), 1);
        // The trie has 512 units, so parent 600 lies outside it.
        SetImageWord(s, CheckOffset(7), 600);
      },
      true);
  edited(
      "free list back link", nullptr, [](std::string* s) { SetImageWord(s, BaseOffset(6), -4); },
      true);
  edited(
      "free list forward link past the end", nullptr,
      [](std::string* s) { SetImageWord(s, CheckOffset(5), -600); }, true);
  edited(
      "free unit missing from the list", nullptr,
      [](std::string* s) {
        // Unlink unit 6: 5 -> 7 directly, while 6 still looks free.
        SetImageWord(s, CheckOffset(5), -7);
        // With both neighbours joined, the list is consistent in each direction; what gives unit 6
        // away is that it looks free but isn't reached.
        SetImageWord(s, BaseOffset(7), -5);
      },
      true);
  edited(
      "key count 0xFFFFFFFF", nullptr,
      [](std::string* s) { SetImageWord(s, 16 + DATrie::kKeyCountOffset, -1); }, true);
  edited(
      "key count one short", nullptr,
      [](std::string* s) { SetImageWord(s, 16 + DATrie::kKeyCountOffset, 2); }, true);
  // Gives 'b' the rank 1 that belongs to 'a', while the alphabet still lists 'b' at position 2.
  edited(
      "rank table disagrees with the alphabet", "alphabet and rank tables disagree",
      [](std::string* s) { (*s)[16 + 276 + 'b'] = 1; }, true);
  edited(
      "unit outside its parent's group", "is not a child of its check",
      [](std::string* s) {
        // Unit 5 claims the root as its parent but sits at code 4, outside the alphabet.
        SetImageWord(s, CheckOffset(0), -6);
        // The head and unit 6 are joined first so that the free list stays whole without unit 5.
        // The parent check is then the one that fails: the root's base is 1, and 5 - 1 = 4.
        SetImageWord(s, BaseOffset(6), 0);
        SetImageWord(s, BaseOffset(5), 1);
        SetImageWord(s, CheckOffset(5), 1);
      },
      true);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DATrie trie;
    BuildExample(&trie);
    // Created after the example is built, so that it captures the messages of the load alone.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(0u, trie.Load(ChunkOf(c.image)));
    EXPECT_NE("", trie.GetLoadError());
    if (c.log != nullptr) {
      EXPECT_TRUE(log.Contains(c.log)) << log.text();
      // Exactly one message: the load stops at the first problem instead of reporting each bad
      // unit.
      EXPECT_EQ(1u, log.entries().size());
    } else {
      EXPECT_TRUE(log.entries().empty()) << log.text();
    }
    uint32_t id = 0;
    // The trie held the example before the failed load and must still answer from it, with the
    // same id and the same saved bytes.
    EXPECT_TRUE(trie.Find("ab", 2, &id));
    EXPECT_EQ(3u, id);
    EXPECT_EQ(good, Serialize(trie));
  }
  // The cause of a refusal, for the caller's messages.
  DATrie trie;
  EXPECT_EQ(0u, trie.Load(ChunkOf("")));
  EXPECT_EQ("not a DA-TRIE file", trie.GetLoadError());
  std::string image = good;
  SetImageWord(&image, 16 + DATrie::kKeyCountOffset, 2);
  // The same wrong count is tried twice: unsealed it fails on the checksum, resealed on the count,
  // which shows that the checksum is checked first.
  EXPECT_EQ(0u, trie.Load(ChunkOf(image)));
  EXPECT_EQ("checksum mismatch", trie.GetLoadError());
  Reseal(&image);
  EXPECT_EQ(0u, trie.Load(ChunkOf(image)));
  EXPECT_EQ("key count disagrees with the leaves", trie.GetLoadError());
  // A successful load also clears the error left by the refusals before it.
  EXPECT_EQ(good.size(), trie.Load(ChunkOf(good)));
  EXPECT_EQ("", trie.GetLoadError());
}

TEST(DATrieTest, LongerChunkLoadsAndReportsTheTrieSize) {
  DATrie example;
  BuildExample(&example);
  const std::string image = Serialize(example);
  DATrie trie;
  // The 13 extra bytes are accepted, and the result is the size of the trie and not of the chunk,
  // so a caller can find where the following data starts.
  EXPECT_EQ(image.size(), trie.Load(ChunkOf(image + std::string(13, 'x'))));
  EXPECT_TRUE(trie.Find("b", 1, nullptr));
  // Edits after a load leave the source bytes alone.
  MemoryChunk source = ChunkOf(image);
  DATrie view;
  ASSERT_EQ(image.size(), view.Load(source));
  // Needs new units and changed links, so a trie that wrote through to the loaded chunk would
  // alter the source.
  ASSERT_TRUE(view.InsertKey("bb", 2, 1, nullptr, nullptr));
  EXPECT_EQ(image, std::string(source.data(), source.size()));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
