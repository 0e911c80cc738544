/*
 * Runs the grapheme, sub-grapheme, Lao and Tamil rewriters over tables of short labels and
 * compares the symbols, substrings, converted text and log lines with fixed expectations. Most
 * tests split a label and then rebuild it through NumSymbols and SymbolSubstring, so a split that
 * loses or adds bytes shows up twice. The sub-grapheme pieces come from a cache shared by the
 * whole process, so tests that look at its size compare against a count taken just before. Output
 * arguments are often seeded with an old value, which shows whether a method appends or replaces.
 */
#include "research/handwriting/segmentation/grapheme_rewriters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/segmentation/lao_rewriters.h"
#include "research/handwriting/segmentation/tamil_rewriters.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

typedef std::vector<std::string> Strings;

// Starts from an empty vector, so rewriters that append and those that replace can be compared
// alike.
Strings Split(const LabelRewriter& r, const std::string& label) {
  Strings symbols;
  r.SplitIntoSymbols(label, &symbols);
  return symbols;
}

TEST(HwGraphemeRewriterTest, Symbols) {
  const struct {
    std::string label;
    Strings symbols;
  } kCases[] = {
      {"", {}},
      {"\u0915\u094D\u0937\u093F", {"\u0915\u094D\u0937\u093F"}},  // virama joins, sign joins
      {"\u0915\u094D", {"\u0915\u094D"}},                          // final virama stays
      {"\u0915\u094Da", {"\u0915\u094Da"}},                        // any letter of class L joins
      {"\u0915\u094D1", {"\u0915\u094D", "1"}},                    // a digit does not
      {"\u0915\u094D \u0916", {"\u0915\u094D", " ", "\u0916"}},
      {"\r\n", {"\r\n"}},
      {"\U0001F1E6\U0001F1E7\U0001F1E8", {"\U0001F1E6\U0001F1E7\U0001F1E8"}},  // the rules chain
      {"abc", {"a", "b", "c"}},
      {"12", {"1", "2"}},
      // A ZWJ extends the cluster before it (no symbol of its own).
      {"\u0D9A\u0DCA\u200D\u0DC2", {"\u0D9A\u0DCA\u200D", "\u0DC2"}},
      {"\u1100\u1161\u11A8a", {"\u1100\u1161\u11A8", "a"}},
  };
  GraphemeRewriter r;
  EXPECT_EQ(r.name(), "graphemes");
  for (const auto& c : kCases) {
    // The seeded element must survive in front of the symbols: SplitIntoSymbols appends here,
    // unlike the Lao rewriter below, which replaces.
    Strings symbols = {"kept"};
    r.SplitIntoSymbols(c.label, &symbols);
    Strings want = {"kept"};
    want.insert(want.end(), c.symbols.begin(), c.symbols.end());
    EXPECT_EQ(symbols, want) << c.label;
    EXPECT_EQ(r.NumSymbols(c.label), static_cast<int32_t>(c.symbols.size()));
    // SymbolSubstring has the opposite contract to the split: the old content must be gone, even
    // for the empty label, where the range is [0, 0).
    std::string whole = "old";
    r.SymbolSubstring(c.label, 0, r.NumSymbols(c.label), &whole);
    EXPECT_EQ(whole, c.label);
  }
  // Bounds count symbols, not bytes. The label is 1 + 6 + 1 bytes in three symbols, so [1, 2) is
  // the six bytes of the consonant with its sign.
  std::string out;
  r.SymbolSubstring("a\u0915\u093Fb", 1, 2, &out);
  EXPECT_EQ(out, "\u0915\u093F");
}

TEST(HwGraphemeRewriterTest, VowelLettersAndTheirLogLine) {
  const struct {
    std::string labels, text;
  } kCases[] = {
      {"\u0905\u093E", "\u0906"},       {"\u0906\u0945", "\u0911"},
      {"\u0972", "\u0905\u0945"},       {"\u0A05\u0A3E", "\u0A06"},
      {"\u0A85\u0ABE\u0AC5", "\u0A93"}, {"\u0A85\u0ABE", "\u0A86"},
      {"\u0AC5\u0ABE", "\u0AC9"},       {"\u0930\u094D\u0907x", "\u0908x"},
      {"\u0915\u093E", "\u0915\u093E"}, {"", ""},
  };
  GraphemeRewriter graphemes;
  SubGraphemeRewriter subgraphemes;
  for (const auto& c : kCases) {
    // A row with equal columns expects no replacement, and so no log line either.
    const bool changed = c.labels != c.text;
    std::string text;
    {
      hmm_testing::ScopedLogCapture log;
      graphemes.InternalToExternal(c.labels, &text);
      EXPECT_EQ(text, c.text) << c.labels;
      // The line gives byte lengths only: the first row is two characters of three bytes each that
      // become one, so it reads "6 bytes -> 3 bytes". U+0972 goes the other way, from 3 to 6.
      EXPECT_EQ(log.Contains("Devanagari replacement " + std::to_string(c.labels.size()) +
                             " bytes -> " + std::to_string(c.text.size()) + " bytes"),
                changed)
          << log.text();
      // The label itself must stay out of the log. The test on `changed` comes first because a
      // search for the empty label would succeed in any text.
      EXPECT_FALSE(changed && log.Contains(c.labels));
    }
    {
      hmm_testing::ScopedLogCapture quiet;
      subgraphemes.InternalToExternal(c.labels, &text);
      EXPECT_EQ(text, c.text);
      EXPECT_FALSE(quiet.Contains("Devanagari replacement"));
    }
    // The conversion is one-way: even a label with a replaceable sequence goes to the internal
    // form unchanged.
    graphemes.ExternalToInternal(c.labels, &text);
    EXPECT_EQ(text, c.labels);
  }
}

// Each call breaks one bound of a label with two symbols; 2 and 1 are both in range, so just their
// order fails. The expected text is a regular expression, hence the escaped parentheses.
TEST(HwGraphemeRewriterDeathTest, BadBoundsAreFatal) {
  GraphemeRewriter r;
  std::string out;
  EXPECT_DEATH(r.SymbolSubstring("ab", -1, 1, &out), "Check failed: start >= 0 ");
  EXPECT_DEATH(r.SymbolSubstring("ab", 0, 3, &out), "Check failed: end <= chars.size\\(\\) ");
  EXPECT_DEATH(r.SymbolSubstring("ab", 2, 1, &out), "Check failed: start <= end ");
}

TEST(HwSubgraphemeRewriterTest, Pieces) {
  const struct {
    std::string label;
    Strings symbols;
  } kCases[] = {
      {"\u0915\u093E", {"\u0915", "\u093E"}},
      {"\u0915\u093E\u0902", {"\u0915", "\u093E\u0902"}},
      {"\u0915\u0903", {"\u0915", "\u0903"}},
      {"\u0915\u093E\u0903", {"\u0915", "\u093E", "\u0903"}},
      {"\u0915\u094D\u0924", {"\u0915\u094D", "\u0924"}},
      {"\u0915\u094D\u0937", {"\u0915\u094D\u0937"}},
      {"\u0926\u094D\u0927", {"\u0926\u094D\u0927"}},
      {"\u0939\u094D\u092E", {"\u0939\u094D\u092E"}},
      {"\u0915\u094D\u0930", {"\u0915\u094D\u0930"}},  // holds र: no conjunct cut
      {"\u0915\u093F", {"\u0915\u093F"}},
      {"\u0915\u093C\u094D\u0924", {"\u0915\u093C\u094D", "\u0924"}},  // nukta stays
      {"\u0A15\u0A3E", {"\u0A15", "\u0A3E"}},
      {"\u0A95\u0ABE", {"\u0A95", "\u0ABE"}},
      {"\u0D9A\u0D82", {"\u0D9A", "\u0D82"}},
      {"\u0D9A\u200D\u0D82", {"\u0D9A\u200D\u0D82"}},  // a ZWJ keeps the sign
      {"\u1780\u17B7", {"\u1780", "\u17B7"}},
      {"\u1780\u17C6", {"\u1780", "\u17C6"}},
      {"\u1780\u17C7", {"\u1780", "\u17C7"}},
      {"\u1780\u17B7\u17C6", {"\u1780", "\u17B7", "\u17C6"}},
      {"", {}},
      {"abc", {"a", "b", "c"}},
      {"\u0915\u093E\u0916", {"\u0915", "\u093E", "\u0916"}},
  };
  SubGraphemeRewriter r;
  EXPECT_EQ(r.name(), "subgraphemes");
  EXPECT_FALSE(r.IsReordering());
  for (const auto& c : kCases) {
    EXPECT_EQ(Split(r, c.label), c.symbols) << c.label;
    std::string whole;
    // This kind doesn't reorder, so its pieces joined in order must give back the label byte for
    // byte.
    r.SymbolSubstring(c.label, 0, r.NumSymbols(c.label), &whole);
    EXPECT_EQ(whole, c.label);
  }
}

TEST(HwSubgraphemeRewriterTest, CacheHoldsCutGraphemesOnly) {
  SubGraphemeRewriter r;
  // A consonant with the vocalic LL sign, a grapheme no other test cuts, and another consonant
  // on each run: the cache lives as long as the process, and tests may be repeated in it.
  static int run = 0;
  // The varying byte runs from 0x95 to 0xB9, which is U+0915 to U+0939: 37 consonants. A further
  // run in the same process would leave that range, so the test stops instead.
  ASSERT_LT(run, 37);
  const std::string grapheme = std::string("\xE0\xA4") + static_cast<char>(0x95 + run++) + "\u0963";
  const size_t before = grapheme_rewriters_internal::CacheSizeForTesting();
  // Four graphemes of a single character each have nothing to cut and must not take up cache
  // entries.
  Split(r, "xyz\u0A16");
  EXPECT_EQ(grapheme_rewriters_internal::CacheSizeForTesting(), before);
  // The same grapheme twice in one label makes a single entry.
  Split(r, grapheme + grapheme);
  EXPECT_EQ(grapheme_rewriters_internal::CacheSizeForTesting(), before + 1);
  // Another kind keeps its own entries.
  TamilReorderingSubgraphemeRewriter tamil;
  // The same bytes again under a different kind add a second entry; sharing one would hand the
  // pieces of one kind's rules to the other.
  Split(tamil, grapheme);
  EXPECT_EQ(grapheme_rewriters_internal::CacheSizeForTesting(), before + 2);
  EXPECT_EQ(Split(r, "\u0916\u0940"), (Strings{"\u0916", "\u0940"}));
}

TEST(HwSubgraphemeRewriterTest, InvalidUtf8IsItsOwnPieceAndLoggedByLength) {
  SubGraphemeRewriter r;
  hmm_testing::ScopedLogCapture log;
  const size_t before = grapheme_rewriters_internal::CacheSizeForTesting();
  // The old element must disappear: SplitGraphemeCached replaces its output.
  Strings pieces = {"old"};
  SplitGraphemeCached(r, "secret\xff", &pieces);
  EXPECT_EQ(pieces, Strings{"secret\xff"});
  // The invalid string is passed through without becoming a cache entry. Its logged length of 7 is
  // the six letters plus the 0xFF byte.
  EXPECT_EQ(grapheme_rewriters_internal::CacheSizeForTesting(), before);
  EXPECT_TRUE(log.Contains("Invalid UTF8 string: 7 bytes")) << log.text();
  EXPECT_FALSE(log.Contains("secret"));
  // Whole labels: the symbols still cover the label.
  for (const std::string label : {"\u0915\xff\u093E", "\xe0\xa4", "a\xc0\x80"}) {
    // The three labels hold a stray byte between valid characters, a three-byte character cut
    // short after two bytes, and an overlong two-byte form.
    std::string joined;
    for (const std::string& s : Split(r, label)) joined += s;
    EXPECT_EQ(joined, label);
  }
}

TEST(HwLaoRewriterTest, Supergraphemes) {
  const struct {
    std::string label;
    Strings symbols;
  } kCases[] = {
      {"\u0E81\u0EB2", {"\u0E81\u0EB2"}},
      {"\u0E81\u0EB0", {"\u0E81\u0EB0"}},
      {"\u0E81\u0EB3", {"\u0E81\u0EB3"}},
      {"\u0EB2\u0E81", {"\u0EB2", "\u0E81"}},
      {"\u0E81\u0EB2\u0EB0", {"\u0E81\u0EB2\u0EB0"}},
      {"\u0E81\u0E82\u0EBD", {"\u0E81", "\u0E82\u0EBD"}},
      {"", {}},
  };
  LaoSupergraphemeRewriter r;
  GraphemeRewriter graphemes;
  EXPECT_EQ(r.name(), "lao_supergraphemes");
  for (const auto& c : kCases) {
    // The seed must be gone afterwards, since this rewriter replaces the vector where
    // GraphemeRewriter appends to it.
    Strings symbols = {"replaced"};
    r.SplitIntoSymbols(c.label, &symbols);
    EXPECT_EQ(symbols, c.symbols) << c.label;
    EXPECT_EQ(r.NumSymbols(c.label), static_cast<int32_t>(c.symbols.size()));
  }
  // Without the Lao vowels that join to a consonant, the result is the plain grapheme split.
  EXPECT_EQ(Split(r, "\u0E81\u0EB4\u0E82 ab"), Split(graphemes, "\u0E81\u0EB4\u0E82 ab"));
  std::string text;
  r.ExternalToInternal("\u0E81\u0EB2", &text);
  EXPECT_EQ(text, "\u0E81\u0EB2");
}

// Deleter that hands a rewriter back through the registry that created it, in place of a plain
// delete.
struct Release {
  void operator()(LabelRewriter* r) const { LabelRewriterRegistry::Release(r); }
};

TEST(HwGraphemeRewriterTest, RegistryAndWholeLabels) {
  const char* kKinds[] = {"graphemes", "subgraphemes", "tamil_reordering_subgraphemes",
                          "tamil_reordering_graphemes", "lao_supergraphemes"};
  const std::string kLabels[] = {"",
                                 "abc",
                                 "\u0915\u094D\u0937\u093E\u0902 \u0A15\u0A3E",
                                 "\u0BC3\u0B95\u0BBE\u0B9F\u0BC1",
                                 "\u0E81\u0EB2\u0E82",
                                 "\u1780\u17B7\u17C6",
                                 "\u0D9A\u0D82"};
  for (const char* kind : kKinds) {
    std::unique_ptr<LabelRewriter, Release> r(LabelRewriterRegistry::Create(kind, true));
    ASSERT_NE(r, nullptr) << kind;
    EXPECT_EQ(r->name(), kind);
    for (const std::string& label : kLabels) {
      std::string whole = "old";
      r->SymbolSubstring(label, 0, r->NumSymbols(label), &whole);
      EXPECT_EQ(whole, label) << kind;
    }
  }
  // An external label handed to a reordering kind: its symbols need not concatenate to it, and
  // the substring stays inside the label.
  TamilReorderingSubgraphemeRewriter tamil;
  // Two characters, six bytes in all.
  const std::string external = "\u0B95\u0BCA";
  std::string out;
  tamil.SymbolSubstring(external, 0, tamil.NumSymbols(external), &out);
  EXPECT_EQ(out, external);
  // The bounds are accepted, so the split has at least three symbols. The lengths of the first two
  // already use up the label's six bytes, which leaves the third an empty range.
  tamil.SymbolSubstring(external, 2, 3, &out);
  EXPECT_TRUE(out.empty());
}

TEST(HwSubgraphemeRewriterTest, ConcurrentUseGivesOneThreadsResults) {
  SubGraphemeRewriter sub;
  TamilReorderingSubgraphemeRewriter tamil;
  LaoSupergraphemeRewriter lao;
  const LabelRewriter* kinds[] = {&sub, &tamil, &lao};
  const std::vector<std::string> labels = {
      "\u0916\u094D\u0924\u093E\u0903\u0926\u094D\u0927", "\u0BC4\u0B95\u0BBE\u0BB8\u0BCD\u0BA4",
      "\u0E81\u0EB2\u0E82\u0EB3", "\u1781\u17B8\u17C6", "\u0A16\u0A40\u0A02"};
  // Collects 15 results, three kinds times five labels, in the first round. The other 19 rounds
  // repeat the splits to keep the threads contending for the shared cache.
  auto run = [&] {
    std::vector<Strings> out;
    for (int round = 0; round < 20; ++round) {
      for (const LabelRewriter* k : kinds) {
        for (const std::string& l : labels) {
          Strings s = Split(*k, l);
          if (round == 0) out.push_back(s);
        }
      }
    }
    return out;
  };
  // Sized before the threads start and not resized after, so each thread can hold a reference to
  // its own element and write it without a lock.
  std::vector<std::vector<Strings>> results(8);
  std::vector<std::thread> threads;
  threads.reserve(results.size());
  for (auto& r : results) threads.emplace_back([&r, &run] { r = run(); });
  for (auto& t : threads) t.join();
  // Computed after all joins, on one thread, as the reference for the eight concurrent results.
  const std::vector<Strings> expected = run();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace research_handwriting
