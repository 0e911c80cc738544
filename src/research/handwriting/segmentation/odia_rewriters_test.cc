/*
 * Checks the Odia rewriters in three steps: fixed conversion pairs, fixed symbol splits, and a
 * generated sweep over syllables. The sweep relies on RoundTrips for the conversions and compares
 * grapheme counts itself.
 */
#include "research/handwriting/segmentation/odia_rewriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research/handwriting/segmentation/rewriter_testing.h"

namespace research_handwriting {
namespace {

typedef std::vector<std::string> Strings;

TEST(HwOdiaRewriterTest, Conversions) {
  const struct {
    std::string text, internal;
  } kCases[] = {
      {"\u0B15\u0B47", "\u0B50\u0B15"},
      {"\u0B15\u0B4B", "\u0B50\u0B15\u0B3E"},
      {"\u0B15\u0B48", "\u0B50\u0B15\u0B56"},
      {"\u0B15\u0B4C", "\u0B50\u0B15\u0B57"},
      {"\u0B15\u0B4D\u0B37\u0B47", "\u0B50\u0B15\u0B4D\u0B37"},  // the mark leads the cluster
      {"\u0B5C\u0B47", "\u0B50\u0B5C"},
      {"\u0B21\u0B3C\u0B4B", "\u0B50\u0B21\u0B3C\u0B3E"},
      {"\u0B05", "\u0B05"},
      {"abc", "abc"},
  };
  OdiaSubgraphemeRewriter r;
  for (const auto& c : kCases) {
    std::string internal;
    r.ExternalToInternal(c.text, &internal);
    EXPECT_EQ(internal, c.internal) << c.text;
    // Back to the text, and the internal form converts to itself.
    EXPECT_TRUE(RoundTrips(r, {}, c.text));
  }
  // A mark with no cluster after it has nothing to move behind, yet it still turns back into
  // U+0B47.
  std::string text;
  r.InternalToExternal("\u0B50", &text);
  EXPECT_EQ(text, "\u0B47");
}

TEST(HwOdiaRewriterTest, Symbols) {
  OdiaSubgraphemeRewriter sub;
  OdiaGraphemeRewriter graphemes;
  OdiaCodepointRewriter codepoints;
  EXPECT_EQ(sub.name(), "odia_subgraphemes");
  EXPECT_EQ(graphemes.name(), "odia_graphemes");
  EXPECT_EQ(codepoints.name(), "odia_codepoints");
  // The input is in internal form. A virama between two consonants stays inside its cluster, while
  // a trailing one is a symbol of its own.
  const struct {
    const LabelRewriter* kind;
    std::string internal;
    Strings symbols;
  } kCases[] = {
      {&sub, "\u0B50\u0B15\u0B3E", {"\u0B50", "\u0B15", "\u0B3E"}},
      {&sub, "\u0B15\u0B4D\u0B37", {"\u0B15\u0B4D\u0B37"}},
      {&sub, "\u0B15\u0B4D", {"\u0B15", "\u0B4D"}},
      {&sub, "\u0B15\u0B02", {"\u0B15", "\u0B02"}},
      {&sub, "\u0B50\u0B15\u0B57", {"\u0B50", "\u0B15", "\u0B57"}},
      {&sub, "\u0B05", {"\u0B05"}},
      {&graphemes, "\u0B50\u0B15\u0B3E", {"\u0B50\u0B15\u0B3E"}},
      {&graphemes, "\u0B05", {"\u0B05"}},
      {&codepoints, "\u0B50\u0B15\u0B3E", {"\u0B50", "\u0B15", "\u0B3E"}},
      {&codepoints, "\u0B05", {"\u0B05"}},
  };
  for (const auto& c : kCases) {
    Strings symbols;
    c.kind->SplitIntoSymbols(c.internal, &symbols);
    EXPECT_EQ(symbols, c.symbols) << c.kind->name() << " " << c.internal;
  }
}

// Each consonant and consonant-virama-consonant pair, with no sign or each right, left and
// two-part sign, virama, anusvara, visarga: the conversions invert each other, the internal
// form is a fixed point, every kind's symbols concatenate to it, and the grapheme kind has one
// symbol per grapheme.
TEST(HwOdiaRewriterTest, GeneratedSyllablesRoundTrip) {
  std::vector<std::string> consonants;
  for (char32_t c = 0x0B15; c <= 0x0B39; ++c) {
    if (c == 0x0B29 || c == 0x0B31 || c == 0x0B34) continue;  // unassigned
    std::string s;
    // Three-byte UTF-8 by hand: the lead byte is 0xE0 for the whole range because the top four
    // bits are zero. U+0B15 gives E0 AC 95.
    s += static_cast<char>(0xE0);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
    consonants.push_back(s);
  }
  consonants.push_back("\u0B5F");
  consonants.push_back("\u0B71");
  const char* kSigns[] = {"",       "\u0B3E", "\u0B3F", "\u0B40", "\u0B41",
                          "\u0B42", "\u0B43", "\u0B47", "\u0B48", "\u0B4B",
                          "\u0B4C", "\u0B4D", "\u0B02", "\u0B03", "\u0B01"};
  OdiaSubgraphemeRewriter sub;
  OdiaGraphemeRewriter graphemes;
  OdiaCodepointRewriter codepoints;
  GraphemeRewriter plain;
  int checked = 0;
  // A failed ASSERT leaves only this lambda, so the loops go on with the next syllable and the
  // failed one is not counted.
  auto check = [&](const std::string& text) {
    ASSERT_TRUE(RoundTrips(sub, {&sub, &graphemes, &codepoints}, text));
    std::string internal;
    sub.ExternalToInternal(text, &internal);
    // The plain rewriter counts the graphemes of the text, which the grapheme kind must match on
    // the internal form.
    ASSERT_EQ(graphemes.NumSymbols(internal), plain.NumSymbols(text)) << text;
    ++checked;
  };
  for (const std::string& c : consonants) {
    for (const char* sign : kSigns) {
      check(c + sign);
      // The inner loop puts every consonant, the current one included, before a virama and the
      // current consonant.
      for (const std::string& first : consonants) check(first + "\u0B4D" + c + sign);
    }
  }
  // 36 consonants, 15 signs and 1 + 36 forms of each make 19980 checks. The bound catches loops
  // that stop early or checks that fail in large numbers.
  EXPECT_GT(checked, 19000);
}

}  // namespace
}  // namespace research_handwriting
