/*
 * Tests the Bengali rewriters from their data upwards: the conjunct inventory's shape, fixed
 * conversions and splits, then round trips over generated syllables and a comparison with
 * reference results. The subgrapheme and grapheme rewriters are run side by side where their
 * symbols should differ while the internal form is shared.
 */
#include "research/handwriting/segmentation/bengali_rewriters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/conjunct_inventories.h"
#include "research/handwriting/segmentation/rewriter_testing.h"

namespace research_handwriting {
namespace {

typedef std::vector<std::string> Strings;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): U+0995 is E0 A6 95 and counts
// as one.
int CodePoints(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(HwBengaliRewriterTest, Inventory) {
  const Strings entries = SplitInventory(kBengaliConjuncts);
  ASSERT_EQ(entries.size(), 811u);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), 811u);
  std::map<int, int> counts;
  for (size_t i = 0; i < entries.size(); ++i) {
    ++counts[CodePoints(entries[i])];
    // Longer entries have to come first: an alternation that takes the first entry to match would
    // otherwise stop at a conjunct's opening letter.
    if (i > 0) {
      EXPECT_LE(CodePoints(entries[i]), CodePoints(entries[i - 1])) << entries[i];
    }
  }
  // The counts add up to 811, and the 16 two-point and 38 one-point entries are the 54 checked
  // below.
  EXPECT_EQ(counts,
            (std::map<int, int>{{7, 29}, {6, 1}, {5, 328}, {4, 15}, {3, 384}, {2, 16}, {1, 38}}));
  // The last 54 are single letters, with or without nukta.
  for (size_t i = entries.size() - 54; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].find("\u09CD"), std::string::npos) << entries[i];
  }
  // The entry just before them still has a virama, which makes 54 exact and not merely a lower
  // bound.
  EXPECT_NE(entries[entries.size() - 55].find("\u09CD"), std::string::npos);
}

TEST(HwBengaliRewriterTest, Conversions) {
  BengaliSubgraphemeRewriter r;
  ExpectConversions(r, {
                           {"\u0995\u09BF", "\u09D0\u0995"},
                           {"\u0995\u09C7", "\u09D1\u0995"},
                           {"\u0995\u09C8", "\u09D2\u0995"},
                           {"\u0995\u09CB", "\u09D1\u0995\u09BE"},
                           {"\u0995\u09CC", "\u09D1\u0995\u09D7"},
                           {"\u0995\u09CD\u09B7\u09BF",
                            "\u09D0\u0995\u09CD\u09B7"},  // the mark leads the conjunct
                           {"\u0995\u09BE", "\u0995\u09BE"},
                           {"\u0985", "\u0985"},
                           {"abc", "abc"},
                       });
  std::string text;
  // A mark with no cluster after it has nothing to move behind, yet still turns back into its
  // sign.
  r.InternalToExternal("\u09D1", &text);
  EXPECT_EQ(text, "\u09C7");
}

TEST(HwBengaliRewriterTest, Symbols) {
  BengaliSubgraphemeRewriter sub;
  BengaliGraphemeRewriter graphemes;
  EXPECT_EQ(sub.name(), "bengali_subgraphemes");
  EXPECT_EQ(graphemes.name(), "bengali_graphemes");
  EXPECT_TRUE(graphemes.IsReordering());
  ExpectSymbols({
      {&sub, "\u09D0\u0995", {"\u09D0", "\u0995"}},
      {&sub, "\u0995\u09BE", {"\u0995", "\u09BE"}},
      {&sub, "\u09D1\u0995\u09BE", {"\u09D1", "\u0995", "\u09BE"}},
      {&sub, "\u0995\u09CD\u09A4", {"\u0995\u09CD\u09A4"}},
      {&sub, "\u0995\u09CD", {"\u0995", "\u09CD"}},
      {&sub, "\u0995\u0982", {"\u0995", "\u0982"}},
      {&sub, "\u0985", {"\u0985"}},
      {&graphemes, "\u09D1\u0995\u09BE", {"\u09D1\u0995\u09BE"}},
      {&graphemes, "\u0985", {"\u0985"}},
  });
}

// Each inventory entry with no sign or each right, left and two-part sign, virama, nasal and
// visarga: the conversions invert each other, the internal form is a fixed point, both kinds'
// symbols concatenate to it, and the grapheme kind has one symbol per grapheme.
TEST(HwBengaliRewriterTest, GeneratedSyllablesRoundTrip) {
  // Fifteen endings, the empty one included, make 811 * 15 = 12165 syllables.
  const char* kSigns[] = {"",       "\u09BE", "\u09C0", "\u09C1", "\u09C2",
                          "\u09C3", "\u09BF", "\u09C7", "\u09C8", "\u09CB",
                          "\u09CC", "\u09CD", "\u0981", "\u0982", "\u0983"};
  BengaliSubgraphemeRewriter sub;
  BengaliGraphemeRewriter graphemes;
  GraphemeRewriter plain;
  int checked = 0;
  for (const std::string& entry : SplitInventory(kBengaliConjuncts)) {
    for (const char* sign : kSigns) {
      const std::string text = entry + sign;
      // ASSERT ends the test at the first bad syllable instead of reporting thousands.
      ASSERT_TRUE(RoundTrips(sub, {&sub, &graphemes}, text));
      std::string internal;
      sub.ExternalToInternal(text, &internal);
      // The plain rewriter counts graphemes in text order, so an equal count shows that reordering
      // neither splits nor merges any.
      ASSERT_EQ(graphemes.NumSymbols(internal), plain.NumSymbols(text)) << text;
      ++checked;
    }
  }
  // Without this count, an empty inventory would pass with nothing checked.
  EXPECT_EQ(checked, 811 * 15);
}

// Python's re engine running the same steps on random syllables and sign/cluster runs.
TEST(HwBengaliRewriterTest, AgreesWithPythonReference) {
  BengaliSubgraphemeRewriter sub;
  // The number returned is checked too, so a run that covers fewer cases fails.
  EXPECT_EQ(ExpectAgreesWithScriptOracle(sub), 4000);
}

}  // namespace
}  // namespace research_handwriting
