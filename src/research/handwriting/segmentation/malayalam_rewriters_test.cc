/*
 * Checks the Malayalam rewriters from their data upwards: first the conjunct inventories, then
 * single conversions and splits, then syllables generated from each inventory entry and a
 * comparison with a Python reference. The two orthographies mostly run through the same cases, so
 * a differing result can be traced to their inventories or fused signs. The mixed kind is compared
 * with the rewriter that the text's fingerprint selects. The last test shares registry objects
 * between threads and compares the output with that of a single thread. Tests that loop over
 * filtered or generated cases also check how many they covered, so they cannot pass on an empty
 * set.
 */
#include "research/handwriting/segmentation/malayalam_rewriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/segmentation/conjunct_inventories.h"
#include "research/handwriting/segmentation/rewriter_testing.h"
#include "testing/log_capture.h"
#include "util/hash/hash.h"

namespace research_handwriting {
namespace {

typedef std::vector<std::string> Strings;

// Consonants of a Malayalam entry: one more than its viramas.
int Consonants(const std::string& entry) {
  int n = 1;
  // Each virama takes three bytes in UTF-8, so the search resumes right after the one just found;
  // U+0D15 U+0D4D U+0D37 has one virama and counts as 2.
  for (size_t pos = 0; (pos = entry.find("\u0D4D", pos)) != std::string::npos; pos += 3) ++n;
  return n;
}

bool HasChillu(const std::string& text) {
  // Tests that generate cases from the inventories skip entries with these letters: one that holds
  // U+0D7B U+0D4D U+0D31 would come back with U+0D28 in place of U+0D7B and could not round trip.
  for (const char* chillu : {"\u0D7A", "\u0D7B", "\u0D7C", "\u0D7D", "\u0D7E"}) {
    if (text.find(chillu) != std::string::npos) return true;
  }
  return false;
}

TEST(HwMalayalamRewriterTest, Inventories) {
  // The counts by number of consonants add up to the size: 29 + 270 + 257 + 43 = 599 and 16 + 189
  // + 182 + 43 = 430.
  const struct {
    const char* inventory;
    size_t size;
    std::map<int, int> by_consonants;
  } kCases[] = {
      {kMalayalamTraditionalConjuncts, 599, {{4, 29}, {3, 270}, {2, 257}, {1, 43}}},
      {kMalayalamReformedConjuncts, 430, {{4, 16}, {3, 189}, {2, 182}, {1, 43}}},
  };
  Strings singles;
  // Encodes each code point by hand as three UTF-8 bytes; the lead byte E0 fits because the range
  // lies within U+0800-U+0FFF. U+0D15 gives E0 B4 95. The 38 consonants and the 5 chillus below
  // make the 43 single entries.
  for (char32_t c = 0x0D15; c <= 0x0D3A; ++c)
    singles.push_back(std::string{'\xE0', static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                                  static_cast<char>(0x80 | (c & 0x3F))});
  for (const char* chillu : {"\u0D7A", "\u0D7B", "\u0D7C", "\u0D7D", "\u0D7E"}) {
    singles.push_back(chillu);
  }
  for (const auto& c : kCases) {
    const Strings entries = SplitInventory(c.inventory);
    // Stops the test on a wrong size, since the comparison of the last 43 entries below needs at
    // least that many.
    ASSERT_EQ(entries.size(), c.size);
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), c.size);
    std::map<int, int> counts;
    for (size_t i = 0; i < entries.size(); ++i) {
      ++counts[Consonants(entries[i])];
      if (i > 0) {
        // Entries must run from more consonants to fewer: where a pattern tries its alternatives
        // from left to right, as RE2 does by default, a short entry placed first would match the
        // start of a longer conjunct and split it.
        EXPECT_LE(Consonants(entries[i]), Consonants(entries[i - 1])) << entries[i];
      }
    }
    EXPECT_EQ(counts, c.by_consonants);
    EXPECT_EQ(Strings(entries.end() - 43, entries.end()), singles);
  }
}

TEST(HwMalayalamRewriterTest, Conversions) {
  // Each pair is text and labels, and holds for both orthographies. In the third pair the sign
  // moves in front of the whole of U+0D15 U+0D4D U+0D37, which works in both only because both
  // inventories list that conjunct.
  const std::vector<ConversionCase> kCases = {
      {"\u0D15\u0D4A", "\u0D50\u0D15\u0D3E"},
      {"\u0D15\u0D46", "\u0D50\u0D15"},
      {"\u0D15\u0D4D\u0D37\u0D47", "\u0D51\u0D15\u0D4D\u0D37"},
      {"\u0D15\u0D4C", "\u0D50\u0D15\u0D57"},
      {"\u0D15\u0D48", "\u0D52\u0D15"},
      {"\u0D05", "\u0D05"},
      {"abc", "abc"},
  };
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  ExpectConversions(traditional, kCases);
  ExpectConversions(reformed, kCases);
  // ൻ്റ is always written ന്റ.
  std::string out;
  traditional.ExternalToInternal("\u0D7B\u0D4D\u0D31", &out);
  EXPECT_EQ(out, "\u0D28\u0D4D\u0D31");
  traditional.InternalToExternal("\u0D28\u0D4D\u0D31", &out);
  EXPECT_EQ(out, "\u0D28\u0D4D\u0D31");
  // The direction back to text normalises the chillu spelling too, so labels that still contain it
  // do not bring it into the text.
  traditional.InternalToExternal("\u0D7B\u0D4D\u0D31", &out);
  EXPECT_EQ(out, "\u0D28\u0D4D\u0D31");
  // A mark with no cluster after it still becomes its sign.
  traditional.InternalToExternal("\u0D51", &out);
  EXPECT_EQ(out, "\u0D47");
}

TEST(HwMalayalamRewriterTest, Symbols) {
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  MalayalamTraditionalGraphemeRewriter graphemes;
  EXPECT_EQ(traditional.name(), "malayalam_traditional_subgraphemes");
  EXPECT_EQ(reformed.name(), "malayalam_reformed_subgraphemes");
  EXPECT_EQ(graphemes.name(), "malayalam_traditional_graphemes");
  EXPECT_TRUE(graphemes.IsReordering());
  // The input is in internal form. U+0D41 shows the difference between the orthographies: the
  // traditional pattern fuses it with U+0D15 into one symbol, the reformed one leaves two. U+0D3E
  // is fused in neither, and a trailing virama is a symbol of its own in both.
  ExpectSymbols({
      {&traditional, "\u0D15\u0D3E", {"\u0D15", "\u0D3E"}},
      {&reformed, "\u0D15\u0D3E", {"\u0D15", "\u0D3E"}},
      {&traditional, "\u0D15\u0D4D\u0D15", {"\u0D15\u0D4D\u0D15"}},
      {&traditional, "\u0D15\u0D4D", {"\u0D15", "\u0D4D"}},
      {&reformed, "\u0D15\u0D4D", {"\u0D15", "\u0D4D"}},
      {&traditional, "\u0D15\u0D02", {"\u0D15", "\u0D02"}},
      {&traditional, "\u0D05", {"\u0D05"}},
      {&reformed, "\u0D05", {"\u0D05"}},
      {&traditional, "\u0D50\u0D15", {"\u0D50", "\u0D15"}},
      {&traditional, "\u0D15\u0D41", {"\u0D15\u0D41"}},
      {&reformed, "\u0D15\u0D41", {"\u0D15", "\u0D41"}},
      {&traditional, "\u0D50\u0D15\u0D3E", {"\u0D50", "\u0D15", "\u0D3E"}},
      // ന്റ is in neither inventory once ൻ്റ is normalised.
      {&traditional, "\u0D28\u0D4D\u0D31", {"\u0D28", "\u0D4D", "\u0D31"}},
      {&graphemes, "\u0D50\u0D15\u0D3E", {"\u0D50\u0D15\u0D3E"}},
      {&graphemes, "\u0D05", {"\u0D05"}},
  });
}

// A conjunct listed in one orthography only is one symbol there and several in the other.
TEST(HwMalayalamRewriterTest, ConjunctsOfOneOrthography) {
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  const Strings t = SplitInventory(kMalayalamTraditionalConjuncts);
  const Strings r = SplitInventory(kMalayalamReformedConjuncts);
  // Each row names the inventory that lists the conjunct, the one that may lack it, and the
  // rewriters of both in the same order; the second row swaps the roles.
  const struct {
    const Strings& listed;
    const Strings& other;
    const LabelRewriter& in;
    const LabelRewriter& out;
  } kCases[] = {{t, r, traditional, reformed}, {r, t, reformed, traditional}};
  for (const auto& c : kCases) {
    int checked = 0;
    for (const std::string& entry : c.listed) {
      if (HasChillu(entry) || std::find(c.other.begin(), c.other.end(), entry) != c.other.end()) {
        continue;
      }
      // The entries carry no vowel sign, so their text is also their internal form and can be
      // counted without converting it first.
      EXPECT_EQ(c.in.NumSymbols(entry), 1) << entry;
      EXPECT_GT(c.out.NumSymbols(entry), 1) << entry;
      ++checked;
    }
    // Fails if the filter above leaves almost nothing, in which case the loop would have proved
    // little.
    EXPECT_GT(checked, 20);
  }
}

// Each inventory entry (chillus aside) with no sign or each right, left and two-part sign,
// virama, anusvara, visarga: the conversions invert each other, the internal form is a fixed
// point, the symbols concatenate to it, and the grapheme kind has one symbol per grapheme.
TEST(HwMalayalamRewriterTest, GeneratedSyllablesRoundTrip) {
  const char* kSigns[] = {"",       "\u0D3E", "\u0D3F", "\u0D40", "\u0D41", "\u0D42",
                          "\u0D43", "\u0D46", "\u0D47", "\u0D48", "\u0D4A", "\u0D4B",
                          "\u0D4C", "\u0D4D", "\u0D02", "\u0D03", "\u0D57"};
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  MalayalamTraditionalGraphemeRewriter graphemes;
  GraphemeRewriter plain;
  const struct {
    const char* inventory;
    const MalayalamBaseSubgraphemeRewriter& kind;
    const LabelRewriter* graphemes;  // whole graphemes of the same orthography
    // With 17 signs per entry, 9900 cases need at least 583 of the 599 traditional entries (583 *
    // 17 = 9911), and 7100 need 418 of the 430 reformed ones (418 * 17 = 7106). A larger inventory
    // change or more skipped chillu entries means adjusting these limits.
    int at_least;
  } kCases[] = {{kMalayalamTraditionalConjuncts, traditional, &graphemes, 9900},
                {kMalayalamReformedConjuncts, reformed, nullptr, 7100}};
  for (const auto& c : kCases) {
    int checked = 0;
    for (const std::string& entry : SplitInventory(c.inventory)) {
      if (HasChillu(entry)) continue;
      for (const char* sign : kSigns) {
        const std::string text = entry + sign;
        // ASSERT ends the test at the first bad syllable instead of reporting thousands of similar
        // failures.
        ASSERT_TRUE(RoundTrips(c.kind, {&c.kind}, text));
        if (c.graphemes != nullptr) {
          ASSERT_TRUE(RoundTrips(c.kind, {c.graphemes}, text));
          std::string internal;
          c.kind.ExternalToInternal(text, &internal);
          // Reordering must not merge or split graphemes, so the count over the internal form has
          // to equal the plain grapheme count of the original text.
          ASSERT_EQ(c.graphemes->NumSymbols(internal), plain.NumSymbols(text)) << text;
        }
        ++checked;
      }
    }
    EXPECT_GE(checked, c.at_least) << c.kind.name();
  }
}

// Python's re engine running the same steps on random syllables and sign/cluster runs.
TEST(HwMalayalamRewriterTest, AgreesWithPythonReference) {
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  EXPECT_EQ(ExpectAgreesWithScriptOracle(traditional), 4000);
  EXPECT_EQ(ExpectAgreesWithScriptOracle(reformed), 4000);
}

// The orthography follows bit 0 of the text's fingerprint: ക്ട is listed only in the
// traditional inventory, so a left sign after it moves before the whole conjunct there, and
// before ട only in the reformed orthography.
TEST(HwMalayalamRewriterTest, MixedChoosesByFingerprint) {
  MalayalamMixedRewriter mixed;
  MalayalamTraditionalSubgraphemeRewriter traditional;
  MalayalamReformedSubgraphemeRewriter reformed;
  EXPECT_EQ(mixed.name(), "malayalam_mixed");
  bool seen[2] = {false, false};
  std::string text = "\u0D15\u0D4D\u0D1F\u0D46";
  // Each round appends one more consonant to change the fingerprint, until both parities have come
  // up or 40 texts are used. The appended letters leave the conjunct at the start as it is, so the
  // check of the first symbols holds in each round.
  for (int i = 0; i < 40 && !(seen[0] && seen[1]); ++i, text += "\u0D15") {
    const int parity = Fingerprint64(text.data(), text.size()) & 1;
    seen[parity] = true;
    std::string labels, again, expected;
    mixed.ExternalToInternal(text, &labels);
    // A fresh object must give the same labels, which shows that the choice depends on the text
    // and not on the instance.
    MalayalamMixedRewriter().ExternalToInternal(text, &again);
    EXPECT_EQ(again, labels);
    (parity == 1 ? static_cast<const LabelRewriter&>(reformed) : traditional)
        .ExternalToInternal(text, &expected);
    EXPECT_EQ(labels, expected);
    const char* start = parity == 1 ? "\u0D15\u0D4D\u0D50\u0D1F" : "\u0D50\u0D15\u0D4D\u0D1F";
    // Twelve bytes are the four code points of the conjunct and its mark, at three bytes each.
    EXPECT_EQ(labels.compare(0, 12, start), 0);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(HwMalayalamRewriterTest, MixedDropsBlankBeforeClosingPunctuation) {
  // The texts have no left sign and no conjunct, so the expected labels are the same whichever
  // orthography the fingerprint picks. In the second case a letter follows the full stop directly,
  // so the blank before it stays.
  const struct {
    std::string text, labels;
  } kCases[] = {
      {"\u0D15 .", "\u0D15."},
      {"\u0D15 .\u0D15", "\u0D15 .\u0D15"},
      {"\u0D15 ? \u0D15", "\u0D15? \u0D15"},
      {"\u0D15 , \u0D15 !", "\u0D15, \u0D15!"},
      {"\u0D15 a", "\u0D15 a"},
  };
  MalayalamMixedRewriter mixed;
  for (const auto& c : kCases) {
    std::string labels;
    mixed.ExternalToInternal(c.text, &labels);
    EXPECT_EQ(labels, c.labels) << c.text;
  }
  // Has to exist before the call below, whose error line it is meant to catch.
  hmm_testing::ScopedLogCapture log;
  std::string text;
  mixed.InternalToExternal("\u0D50\u0D15", &text);
  EXPECT_EQ(text, "\u0D50\u0D15");
  EXPECT_TRUE(log.Contains("Not implemented")) << log.text();
  Strings symbols;
  mixed.SplitIntoSymbols("\u0D50\u0D15", &symbols);
  EXPECT_EQ(symbols, (Strings{"\u0D50", "\u0D15"}));
}

// The nine script kinds, created from the registry and shared by eight threads, give every
// thread the results of one thread alone.
TEST(HwMalayalamRewriterTest, ScriptKindsShareAcrossThreads) {
  const char* kKinds[] = {"malayalam_reformed_subgraphemes",
                          "malayalam_traditional_subgraphemes",
                          "malayalam_mixed",
                          "malayalam_traditional_graphemes",
                          "odia_subgraphemes",
                          "odia_graphemes",
                          "odia_codepoints",
                          "bengali_subgraphemes",
                          "bengali_graphemes"};
  const Strings texts = {
      "\u0D15\u0D4D\u0D37\u0D4B\u0D02 \u0D2E\u0D46\u0D15 .",
      "\u0D2A\u0D4D\u0D30\u0D48\u0D15\u0D4D\u0D15\u0D41", "\u0B15\u0B4D\u0B37\u0B4C\u0B15\u0B4B",
      "\u0995\u09CD\u09B7\u09BF\u0995\u09CB\u0982", "\u09B8\u09CD\u09A4\u09CD\u09B0\u09C7 \u0985"};
  std::vector<LabelRewriter*> kinds;
  for (const char* name : kKinds) {
    kinds.push_back(LabelRewriterRegistry::Create(name, true));
    ASSERT_NE(kinds.back(), nullptr) << name;
  }
  auto run = [&]() {
    Strings out;
    for (int round = 0; round < 20; ++round) {
      for (LabelRewriter* kind : kinds) {
        for (const std::string& text : texts) {
          std::string labels;
          // The round number makes each text different, so the fingerprint, and with it the
          // orthography of the mixed kind, can change from round to round. One run makes 9 * 5 *
          // 20 = 900 conversions.
          kind->ExternalToInternal(text + std::to_string(round), &labels);
          Strings symbols;
          kind->SplitIntoSymbols(labels, &symbols);
          out.push_back(labels);
          out.insert(out.end(), symbols.begin(), symbols.end());
        }
      }
    }
    return out;
  };
  const Strings alone = run();
  std::vector<Strings> results(8);
  std::vector<std::thread> threads;
  threads.reserve(results.size());
  // Each thread writes only its own element, and the vector already has its final size, so the
  // references stay valid without a lock until the joins below.
  for (Strings& result : results) threads.emplace_back([&result, &run]() { result = run(); });
  for (std::thread& t : threads) t.join();
  for (const Strings& result : results) EXPECT_EQ(result, alone);
  // Gives back each object obtained from Create, and only after the joins, as the threads use
  // these pointers until then.
  for (LabelRewriter* kind : kinds) LabelRewriterRegistry::Release(kind);
}

}  // namespace
}  // namespace research_handwriting
