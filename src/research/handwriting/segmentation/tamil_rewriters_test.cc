/*
 * Pins the Tamil label conversions between text order, where a vowel sign follows its consonant,
 * and an internal order in which the part of the sign written on the left comes first. Fixed
 * tables give the converted strings and the symbol splits of the subgrapheme and the grapheme
 * rewriter. A generated sweep then puts thousands of syllables through the shared RoundTrips
 * helper, so that combinations the tables leave out are covered too.
 */
#include "research/handwriting/segmentation/tamil_rewriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research/handwriting/segmentation/rewriter_testing.h"

namespace research_handwriting {
namespace {

typedef std::vector<std::string> Strings;

TEST(HwTamilRewriterTest, Conversions) {
  const struct {
    // The internal form marks a sign moved to the front with U+0BC3, U+0BC4 or U+0BC5, which
    // Unicode leaves unassigned, so a moved sign can't be confused with U+0BC6, U+0BC7 or U+0BC8
    // in plain text. Two-part signs are taken apart: U+0BCA after U+0B95 becomes U+0BC3, U+0B95,
    // U+0BBE.
    std::string text, internal;
  } kCases[] = {
      {"\u0B95\u0BCA", "\u0BC3\u0B95\u0BBE"},
      {"\u0B95\u0BCB", "\u0BC4\u0B95\u0BBE"},
      {"\u0B95\u0BCC", "\u0BC3\u0B95\u0BD7"},
      {"\u0B95\u0BC6", "\u0BC3\u0B95"},
      {"\u0B95\u0BC7", "\u0BC4\u0B95"},
      {"\u0B95\u0BC8", "\u0BC5\u0B95"},
      {"\u0BB8\u0BCD\u0BA4\u0BC6", "\u0BB8\u0BCD\u0BC3\u0BA4"},  // only the last consonant moves
      {"\u0B95\u0BCD\u0BB7\u0BC6", "\u0BC3\u0B95\u0BCD\u0BB7"},  // க்ஷ moves whole
      {"\u0B95\u0BBF", "\u0B95\u0BBF"},
      {"abc", "abc"},
  };
  TamilReorderingSubgraphemeRewriter r;
  for (const auto& c : kCases) {
    std::string internal;
    r.ExternalToInternal(c.text, &internal);
    EXPECT_EQ(internal, c.internal) << c.text;
    // Back to the text, and the internal form converts to itself.
    EXPECT_TRUE(RoundTrips(r, {}, c.text));
  }
  // A moved sign with no consonant behind it must still convert, here U+0BC3 back to U+0BC6.
  std::string text;
  r.InternalToExternal("\u0BC3", &text);
  EXPECT_EQ(text, "\u0BC6");
}

TEST(HwTamilRewriterTest, Symbols) {
  TamilReorderingSubgraphemeRewriter sub;
  TamilReorderingGraphemeRewriter whole;
  EXPECT_EQ(sub.name(), "tamil_reordering_subgraphemes");
  EXPECT_EQ(whole.name(), "tamil_reordering_graphemes");
  EXPECT_TRUE(sub.IsReordering());
  const struct {
    const LabelRewriter* kind;
    std::string internal;
    Strings symbols;
  } kCases[] = {
      {&sub, "\u0BC3\u0B95\u0BBE", {"\u0BC3", "\u0B95", "\u0BBE"}},
      {&sub, "\u0B95\u0BBE", {"\u0B95", "\u0BBE"}},
      {&sub, "\u0B95\u0BCD\u0B95", {"\u0B95\u0BCD", "\u0B95"}},
      {&sub, "\u0BB3\u0BCD", {"\u0BB3\u0BCD"}},
      {&sub, "\u0B95\u0BCD\u0BB7", {"\u0B95\u0BCD\u0BB7"}},
      {&sub, "\u0BB6\u0BCD\u0BB0\u0BC0", {"\u0BB6\u0BCD\u0BB0\u0BC0"}},
      {&sub, "\u0B95\u0BBF", {"\u0B95\u0BBF"}},
      {&sub, "\u0BC3\u0B95\u0BD7", {"\u0BC3", "\u0B95", "\u0BD7"}},
      {&sub, "\u0B95\u0BCD\u200C\u0B9F", {"\u0B95\u0BCD\u200C", "\u0B9F"}},
      {&sub, "", {}},
      {&whole, "\u0BC3\u0B95\u0BBE\u0B9F\u0BC1", {"\u0BC3\u0B95\u0BBE", "\u0B9F\u0BC1"}},
      {&whole, "\u0BB8\u0BCD\u0BC3\u0BA4", {"\u0BB8\u0BCD\u0BC3\u0BA4"}},
  };
  for (const auto& c : kCases) {
    // The entry already in the vector shows that splitting appends and does not clear.
    Strings symbols = {"kept"};
    c.kind->SplitIntoSymbols(c.internal, &symbols);
    Strings want = {"kept"};
    want.insert(want.end(), c.symbols.begin(), c.symbols.end());
    EXPECT_EQ(symbols, want) << c.kind->name() << " " << c.internal;
    std::string out;
    // Taking the full symbol range must give the string back; for the empty string the range is 0
    // to 0.
    c.kind->SymbolSubstring(c.internal, 0, c.kind->NumSymbols(c.internal), &out);
    EXPECT_EQ(out, c.internal);
  }
}

// Every consonant C and C்C with each of the twelve signs or none: the conversions invert each
// other, the internal form is a fixed point, and the symbols of both kinds concatenate to it.
TEST(HwTamilRewriterTest, GeneratedSyllablesRoundTrip) {
  const char* kConsonants[] = {"க", "ங", "ச", "ஞ", "ட", "ண", "த", "ந", "ப", "ம", "ய", "ர",
                               "ல", "வ", "ழ", "ள", "ற", "ன", "ஶ", "ஜ", "ஷ", "ஸ", "ஹ", "க்ஷ"};
  const char* kSigns[] = {"", "ா", "ி", "ீ", "ு", "ூ", "ெ", "ே", "ை", "ொ", "ோ", "ௌ", "்"};
  TamilReorderingSubgraphemeRewriter sub;
  TamilReorderingGraphemeRewriter whole;
  int checked = 0;
  auto check = [&](const std::string& text) {
    // A failed assertion leaves the lambda but not the loops, so the sweep goes on and the failed
    // text is not counted.
    ASSERT_TRUE(RoundTrips(sub, {&sub, &whole}, text));
    ++checked;
  };
  for (const char* c : kConsonants) {
    for (const char* sign : kSigns) {
      check(std::string(c) + sign);
      // U+0B95 joined to U+0BB7 here spells the same text as the last entry of the list, so the
      // counter counts checks, not distinct texts.
      for (const char* first : kConsonants) check(std::string(first) + "்" + c + sign);
    }
  }
  // 24 consonants with 13 endings make 312 texts, and the pairs 24 * 24 * 13 = 7488, so a full run
  // reaches 7800.
  EXPECT_GT(checked, 7000);
}

}  // namespace
}  // namespace research_handwriting
