/*
 * Checks DartsCloneDoubleArray against recorded darts-clone answers, against hand-made broken
 * units and against arrays from BuildUnits. Three helpers rebuild the library's searches from
 * Step, Traverse and LeafValue and print each result as text, so one string comparison covers
 * value, length and position. The array only points at its units, so each test keeps the vector
 * alive beside it. The last two tests turn round and check the builder itself, first against a
 * real darts-clone array and then against random key sets.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_double_array.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using darts_clone_testing::FixtureUnits;
using darts_clone_testing::FixtureWords;

// darts-clone's three searches, computed from the array's steps.
std::string ExactMatch(const DartsCloneDoubleArray& da, const std::string& key) {
  // The value stays -1 both when the path breaks and when it ends at a position without a leaf, so
  // "ab" in words.darts gives "-1, 0" although its path exists.
  uint32_t pos = 0;
  int32_t value = -1;
  if (da.Traverse(key.data(), static_cast<int32_t>(key.size()), &pos)) value = da.LeafValue(pos);
  std::ostringstream out;
  out << value << ", " << (value < 0 ? 0 : key.size());
  return out.str();
}

// Walks one byte at a time and prints value/length at each position that has a leaf. The first
// failing step ends the walk, because no longer prefix can match either.
std::string CommonPrefix(const DartsCloneDoubleArray& da, const std::string& key) {
  std::ostringstream out;
  uint32_t pos = 0;
  for (size_t i = 0; i < key.size() && da.Step(&pos, static_cast<uint8_t>(key[i])); ++i) {
    const int32_t value = da.LeafValue(pos);
    // The stream position is 0 until something is written, so the space goes between entries and
    // never in front of the first.
    if (value >= 0) out << (out.tellp() > 0 ? " " : "") << value << "/" << i + 1;
  }
  return out.str();
}

std::string Traverse(const DartsCloneDoubleArray& da, const std::string& key) {
  uint32_t pos = 0;
  size_t i = 0;
  while (i < key.size() && da.Step(&pos, static_cast<uint8_t>(key[i]))) ++i;
  std::ostringstream out;
  // -2 means a step failed and -1 that the whole key was walked without finding a leaf. A failed
  // Step leaves pos alone, so pos is the last position reached: "abandonments" in words.darts
  // stops before its final "s" with "-2, 58, 11".
  out << (i < key.size() ? -2 : da.LeafValue(pos)) << ", " << pos << ", " << i;
  return out.str();
}

// One query with its expected answers, written exactly as the three helpers print them; a change
// to a helper's format has to be made in the table too.
struct SearchCase {
  const char* file;
  const char* query;
  const char* exact;
  const char* common_prefix;
  const char* traverse;
};

// The answers of darts-clone's own searches on the fixture arrays (fixtures README).
const SearchCase kFixtureCases[] = {
    {"words.darts", "a", "0, 1", "0/1", "0, 1, 1"},
    {"words.darts", "aardvark", "1, 8", "0/1 1/8", "1, 8, 8"},
    {"words.darts", "aardvarks", "2, 9", "0/1 1/8 2/9", "2, 122, 9"},
    {"words.darts", "abacus", "5, 6", "0/1 5/6", "5, 21, 6"},
    {"words.darts", "assiduously", "2999, 11", "0/1 2824/2 2929/3 2998/9 2999/11",
     "2999, 10162, 11"},
    {"words.darts", "ab", "-1, 0", "0/1", "-1, 96, 2"},
    {"words.darts", "abac", "-1, 0", "0/1", "-1, 27, 4"},
    {"words.darts", "abx", "-1, 0", "0/1", "-2, 96, 2"},
    {"words.darts", "zebra", "-1, 0", "", "-2, 0, 0"},
    {"words.darts", "abandonments", "-1, 0", "0/1 10/7 13/11", "-2, 58, 11"},
    {"small.darts", "a", "0, 1", "0/1", "0, 1, 1"},
    {"small.darts", "aback", "4, 5", "0/1 4/5", "4, 16, 5"},
    {"small.darts", "abacuses", "6, 8", "0/1 5/6 6/8", "6, 22, 8"},
    {"small.darts", "abandonment", "13, 11", "0/1 10/7 13/11", "13, 44, 11"},
    {"small.darts", "abash", "19, 5", "0/1 19/5", "19, 61, 5"},
    {"small.darts", "abas", "-1, 0", "0/1", "-1, 12, 4"},
    {"small.darts", "abq", "-1, 0", "0/1", "-2, 96, 2"},
    {"words0.darts", "a", "0, 1", "0/1", "0, 1, 1"},
    {"words0.darts", "aardvarks", "0, 9", "0/1 0/8 0/9", "0, 122, 9"},
    {"words0.darts", "abacus", "0, 6", "0/1 0/6", "0, 14, 6"},
    {"words0.darts", "assiduously", "0, 11", "0/1 0/2 0/3 0/9 0/11", "0, 167, 11"},
    {"words0.darts", "ab", "-1, 0", "0/1", "-1, 96, 2"},
    {"words0.darts", "abx", "-1, 0", "0/1", "-2, 96, 2"},
    {"words0.darts", "zebra", "-1, 0", "", "-2, 0, 0"},
    {"words0.darts", "abandonments", "-1, 0", "0/1 0/7 0/11", "-2, 24, 11"},
    {"small0.darts", "aback", "0, 5", "0/1 0/5", "0, 16, 5"},
    {"small0.darts", "abacuses", "0, 8", "0/1 0/6 0/8", "0, 21, 8"},
    {"small0.darts", "abandonment", "0, 11", "0/1 0/7 0/11", "0, 22, 11"},
    {"small0.darts", "abash", "0, 5", "0/1 0/5", "0, 40, 5"},
    {"small0.darts", "abas", "-1, 0", "0/1", "-1, 12, 4"},
};

TEST(DartsCloneDoubleArrayTest, AnswersLikeDartsCloneOnTheFixtures) {
  for (const SearchCase& c : kFixtureCases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.query);
    const std::vector<uint32_t> units = FixtureUnits(c.file);
    ASSERT_FALSE(units.empty());
    DartsCloneDoubleArray da;
    da.set_array(units.data(), static_cast<uint32_t>(units.size()));
    EXPECT_EQ(ExactMatch(da, c.query), c.exact);
    EXPECT_EQ(CommonPrefix(da, c.query), c.common_prefix);
    EXPECT_EQ(Traverse(da, c.query), c.traverse);
  }
}

TEST(DartsCloneDoubleArrayTest, DecodesTheUnitsAlongAbash) {
  const std::vector<uint32_t> units = FixtureUnits("small.darts");
  ASSERT_EQ(units.size(), 256u);
  // With offset 96 the step by 'a' (97) goes to 0 ^ 96 ^ 97 = 1, the first position of the path
  // below.
  EXPECT_EQ(DartsCloneDoubleArray::Offset(units[0]), 96u);
  DartsCloneDoubleArray da;
  da.set_array(units.data(), 256);
  const uint32_t path[] = {1, 96, 11, 12, 61};
  uint32_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(da.Step(&pos, static_cast<uint8_t>("abash"[i])));
    EXPECT_EQ(pos, path[i]);
  }
  // Positions, not just values, are fixed here, so this test holds only for the layout stored in
  // small.darts.
  EXPECT_EQ(da.LeafValue(61), 19);  // leaf unit 55 = 0x80000013
  EXPECT_EQ(da.LeafValue(1), 0);    // "a", leaf unit 2 = 0x80000000
  EXPECT_EQ(da.LeafValue(96), -1);
  // A zero byte never steps, not even onto the leaf position.
  pos = 1;
  EXPECT_FALSE(da.Step(&pos, 0));
  EXPECT_EQ(pos, 1u);
}

// IsKeyEnd accepts the value 0 alone, which is why the arrays with a zero for each word are used
// here and not those with line indexes.
TEST(DartsCloneDoubleArrayTest, ZeroValuedArraysHoldExactlyTheWords) {
  for (const char* name : {"small", "words"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> words = FixtureWords(std::string(name) + ".txt");
    const std::vector<uint32_t> units = FixtureUnits(std::string(name) + "0.darts");
    DartsCloneDoubleArray da;
    da.set_array(units.data(), static_cast<uint32_t>(units.size()));
    const std::set<std::string> word_set(words.begin(), words.end());
    for (const std::string& word : words) {
      uint32_t pos = 0;
      ASSERT_TRUE(da.Traverse(word.data(), static_cast<int32_t>(word.size()), &pos)) << word;
      EXPECT_TRUE(da.IsKeyEnd(pos)) << word;
      // Shortened and lengthened texts that are not words are not keys.
      for (const std::string& other : {word.substr(0, word.size() - 1), word + "q", word + "s"}) {
        // A changed word can be a word again, as "aardvark" + "s" is, and then says nothing about
        // false hits.
        if (word_set.count(other) != 0) continue;
        pos = 0;
        // The result has to be kept: a failed Traverse leaves pos at the root, and IsKeyEnd would
        // then answer for the empty text. Shortening "a" gives that empty text, whose path
        // succeeds at the root, so the root must have no leaf.
        const bool path = da.Traverse(other.data(), static_cast<int32_t>(other.size()), &pos);
        EXPECT_FALSE(path && da.IsKeyEnd(pos)) << other;
      }
    }
  }
}

TEST(DartsCloneDoubleArrayTest, PositionsOutsideTheArrayFailToStep) {
  // A root whose offset sends every child past the end of a one-block array, and a leaf flag
  // whose leaf lies outside it.
  std::vector<uint32_t> units(256, 0);
  // The step by 'a' aims at 0 ^ 1000 ^ 97 = 905, beyond the 256 units.
  units[0] = (1000u << 10);
  // Position 1 claims a leaf at 1 ^ 5000 = 5001, so LeafValue has to check the leaf's position as
  // well as its own argument.
  units[1] = 0x61 | 0x100 | (5000u << 10);
  DartsCloneDoubleArray da;
  da.set_array(units.data(), 256);
  uint32_t pos = 0;
  EXPECT_FALSE(da.Step(&pos, 'a'));
  EXPECT_EQ(da.LeafValue(1), -1);
  EXPECT_EQ(da.LeafValue(300), -1);
  pos = 300;
  EXPECT_FALSE(da.Step(&pos, 'a'));
  // The extended offset form: 0x200 multiplies the field by 256.
  EXPECT_EQ(DartsCloneDoubleArray::Offset((3u << 10) | 0x200), 768u);
  // No units at all.
  DartsCloneDoubleArray empty;
  // With no units even the root is out of range, so position 0 must fail like any other.
  empty.set_array(nullptr, 0);
  pos = 0;
  EXPECT_FALSE(empty.Step(&pos, 'a'));
  EXPECT_EQ(empty.LeafValue(0), -1);
}

TEST(DartsCloneDoubleArrayTest, TestBuilderAgreesWithDartsCloneOnTheFixtureWords) {
  // The fixture arrays were made by the real darts-clone with value = line index; an array from
  // our test builder must answer every search the same way.
  const std::vector<std::string> words = FixtureWords("words.txt");
  // Values equal to the line index match those in words.darts, so the printed answers can be
  // compared directly.
  std::vector<int32_t> values(words.size());
  for (size_t i = 0; i < words.size(); ++i) values[i] = static_cast<int32_t>(i);
  const std::vector<uint32_t> built = darts_clone_testing::BuildUnits(words, values);
  const std::vector<uint32_t> real = FixtureUnits("words.darts");
  DartsCloneDoubleArray ours, theirs;
  ours.set_array(built.data(), static_cast<uint32_t>(built.size()));
  theirs.set_array(real.data(), static_cast<uint32_t>(real.size()));
  // BuildUnits pads its result to whole blocks of 256 units.
  EXPECT_EQ(built.size() % 256, 0u);
  for (const std::string& word : words) {
    for (const std::string& query :
         {word, word.substr(0, word.size() / 2), word + "x", word + "s"}) {
      // Traverse is left out because it prints positions, and two correct arrays may place the
      // same nodes differently.
      ASSERT_EQ(ExactMatch(ours, query), ExactMatch(theirs, query)) << query;
      ASSERT_EQ(CommonPrefix(ours, query), CommonPrefix(theirs, query)) << query;
    }
  }
}

TEST(DartsCloneDoubleArrayTest, TestBuilderArraysHoldExactlyTheirKeys) {
  // Random binary key sets (bytes 1 to 255, shared prefixes through a small first-byte range)
  // against a plain set.
  std::mt19937 rng(11);
  // Zero keys leave a bare root, and one or two keys give nearly empty arrays; 3000 keys make the
  // builder search for room among many used positions.
  for (int num_keys : {0, 1, 2, 50, 3000}) {
    SCOPED_TRACE(num_keys);
    std::set<std::string> key_set;
    // Length 0 is allowed, so the empty key can occur; its leaf then hangs directly on the root.
    std::uniform_int_distribution<int> length(0, 12), byte(1, 255), first(1, 4);
    // The set drops repeated keys, so the loop runs on its size and not on the number of keys
    // drawn.
    while (static_cast<int>(key_set.size()) < num_keys) {
      std::string key;
      const int n = length(rng);
      for (int i = 0; i < n; ++i) key.push_back(static_cast<char>(i < 2 ? first(rng) : byte(rng)));
      key_set.insert(key);
    }
    // The set iterates in std::string order, which compares bytes as unsigned; BuildUnits insists
    // on that order and on distinct keys.
    const std::vector<std::string> keys(key_set.begin(), key_set.end());
    std::vector<int32_t> values(keys.size());
    // Values stay within 0 to 999 and repeat: keys 0 and 1000 both get 0, and key 143 gets 1001 %
    // 1000 = 1.
    for (size_t i = 0; i < keys.size(); ++i) values[i] = static_cast<int32_t>(i * 7 % 1000);
    const std::vector<uint32_t> units = darts_clone_testing::BuildUnits(keys, values);
    DartsCloneDoubleArray da;
    da.set_array(units.data(), static_cast<uint32_t>(units.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      uint32_t pos = 0;
      ASSERT_TRUE(da.Traverse(keys[i].data(), static_cast<int32_t>(keys[i].size()), &pos));
      ASSERT_EQ(da.LeafValue(pos), values[i]);
      // 1 and 2 lie in the range of the first two bytes, so some longer texts are keys themselves;
      // 255 is negative as a signed char and tests the unsigned casts.
      for (int b : {1, 2, 255}) {
        const std::string longer = keys[i] + static_cast<char>(b);
        pos = 0;
        const bool path = da.Traverse(longer.data(), static_cast<int32_t>(longer.size()), &pos);
        // The path result must come first, since after a failure pos is the root, which has a leaf
        // of its own when the empty key is in the set.
        ASSERT_EQ(path && da.LeafValue(pos) >= 0, key_set.count(longer) != 0);
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
