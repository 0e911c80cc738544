/*
 * Exercises the codepoint rewriter on hand-written labels, on a data file of valid and broken byte
 * strings, and on arguments that must end the process. Output variables are often filled
 * beforehand with "kept" or "old", which shows whether a call appends, overwrites or leaves them
 * alone. Log output is captured to check what is reported about a bad label and that its text
 * stays out.
 */
#include "research/handwriting/segmentation/label_rewrite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/rewriter_testing.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

TEST(HwLabelRewriterTest, CodePointCases) {
  const struct {
    std::string label;
    int32_t num_symbols;
    std::vector<std::string> symbols;
  } kCases[] = {
      {"", 0, {}},
      {"a", 1, {"a"}},
      {"a\xc3\xb1"
       "b",
       3,
       {"a", "\xc3\xb1", "b"}},
      {"\xe2\x80\x8b", 1, {"\xe2\x80\x8b"}},
      {"\xf0\x9f\x98\x80\xe4\xb8\xad", 2, {"\xf0\x9f\x98\x80", "\xe4\xb8\xad"}},
  };
  LabelRewriter rewriter;
  for (const auto& c : kCases) {
    EXPECT_EQ(rewriter.NumSymbols(c.label), c.num_symbols) << c.label;
    std::vector<std::string> symbols = {"kept"};
    rewriter.SplitIntoSymbols(c.label, &symbols);
    // Splitting appends, so the earlier entry must survive in front of the new symbols.
    std::vector<std::string> want = {"kept"};
    want.insert(want.end(), c.symbols.begin(), c.symbols.end());
    EXPECT_EQ(symbols, want) << c.label;
    std::string whole = "old";
    rewriter.SymbolSubstring(c.label, 0, c.num_symbols, &whole);
    EXPECT_EQ(whole, c.label);
    std::string copied = "old";
    rewriter.ExternalToInternal(c.label, &copied);
    EXPECT_EQ(copied, c.label);
    copied = "old";
    rewriter.InternalToExternal(c.label, &copied);
    EXPECT_EQ(copied, c.label);
  }
  EXPECT_EQ(rewriter.name(), "codepoints");
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  // The label has four bytes but three symbols.
  const std::string label =
      "a\xc3\xb1"
      "b";
  // Empty ranges are legal, even at the very end ({3, 3}), and must replace "old" with an empty
  // string.
  const struct {
    int32_t start, end;
    std::string out;
  } kSubstrings[] = {{1, 3,
                      "\xc3\xb1"
                      "b"},
                     {1, 1, ""},
                     {0, 1, "a"},
                     {3, 3, ""}};
  for (const auto& s : kSubstrings) {
    std::string out = "old";
    rewriter.SymbolSubstring(label, s.start, s.end, &out);
    EXPECT_EQ(out, s.out) << s.start << " " << s.end;
  }
}

TEST(HwLabelRewriterTest, InvalidUtf8IsLoggedByItsLengthOnly) {
  LabelRewriter rewriter;
  hmm_testing::ScopedLogCapture log;
  std::vector<std::string> symbols;
  rewriter.SplitIntoSymbols("secret\xff", &symbols);
  // A lead byte with no trail byte after it; this call accounts for the "1 bytes" line expected
  // below.
  EXPECT_EQ(rewriter.NumSymbols("\xc3"), 0);
  std::string out = "untouched";
  // End 9 lies beyond even the byte length of 7, so surviving this call shows that the UTF-8 check
  // comes before the fatal bounds checks.
  rewriter.SymbolSubstring("secret\xff", 0, 9, &out);
  EXPECT_TRUE(symbols.empty());
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(log.Contains("Invalid UTF8 string: 7 bytes")) << log.text();
  EXPECT_TRUE(log.Contains("Invalid UTF8 string: 1 bytes")) << log.text();
  EXPECT_FALSE(log.Contains("secret"));
}

// Random byte strings (whole characters of 1-4 bytes, surrogates, overlong forms, cut and stray
// bytes): valid exactly when Python's strict decoder accepts them, with as many symbols.
TEST(HwLabelRewriterTest, AgreesWithPythonStrictDecode) {
  std::ifstream in(RewriterTestDataPath("utf8_cases.txt"));
  ASSERT_TRUE(in.good());
  LabelRewriter rewriter;
  hmm_testing::ScopedLogCapture log;
  std::string hex;
  int expected = 0;
  int lines = 0;
  int invalid = 0;
  // Each record is a hex-coded byte string and its expected symbol count, negative when the bytes
  // are not valid UTF-8.
  while (in >> hex >> expected) {
    const std::string label = FromHex(hex);
    std::vector<std::string> symbols;
    rewriter.SplitIntoSymbols(label, &symbols);
    if (expected < 0) {
      ++invalid;
      EXPECT_EQ(rewriter.NumSymbols(label), 0) << hex;
      EXPECT_TRUE(symbols.empty()) << hex;
    } else {
      ASSERT_EQ(rewriter.NumSymbols(label), expected) << hex;
      ASSERT_EQ(static_cast<int>(symbols.size()), expected) << hex;
      std::string joined;
      // Joining the symbols must restore the label, so no byte is lost, repeated or moved.
      for (const std::string& s : symbols) joined += s;
      EXPECT_EQ(joined, label);
      // With zero symbols, expected - 1 would be a fatal start of -1 and symbols.back() would have
      // no element to return.
      if (expected > 0) {
        std::string last;
        rewriter.SymbolSubstring(label, expected - 1, expected, &last);
        EXPECT_EQ(last, symbols.back());
      }
    }
    ++lines;
  }
  // Reading stops quietly at the first record that does not parse, so the total proves that the
  // whole file was used. The limits on invalid make sure that both branches ran more than 1000
  // times.
  EXPECT_EQ(lines, 10000);
  EXPECT_GT(invalid, 1000);
  EXPECT_LT(invalid, 9000);
}

TEST(HwLabelRewriterDeathTest, BadBoundsAreFatal) {
  LabelRewriter rewriter;
  std::string out;
  const std::string label =
      "a\xc3\xb1"
      "b";
  // The label has three symbols, so end 4 is one too many. Each of these calls breaks just one
  // bound, so that the matching check is the one that fires; the patterns are regular expressions,
  // hence the escaped parentheses.
  EXPECT_DEATH(rewriter.SymbolSubstring(label, 2, 4, &out),
               "Check failed: end <= utf8.num_chars\\(\\) ");
  EXPECT_DEATH(rewriter.SymbolSubstring(label, -1, 1, &out), "Check failed: start >= 0 ");
  EXPECT_DEATH(rewriter.SymbolSubstring(label, 2, 1, &out), "Check failed: start <= end ");
}

TEST(HwLabelRewriterDeathTest, UnknownNamesInTheHelpersAndDuplicatesAreFatal) {
  std::vector<std::string> symbols;
  std::string labels;
  EXPECT_DEATH(SplitIntoSymbolsWithRewriter("a", &symbols, "no_such_kind"),
               "Check failed: rewriter.get\\(\\) ");
  EXPECT_DEATH(ExternalToInternalWithRewriter("a", &labels, "no_such_kind"),
               "Check failed: rewriter.get\\(\\) ");
  // "codepoints" is already taken by the registration in the library, so the key alone makes this
  // call fatal.
  EXPECT_DEATH(LabelRewriterRegistry::Register("codepoints", nullptr),
               "Key codepoints is already registered\\.");
}

TEST(HwLabelRewriterTest, HelpersUseTheNamedKind) {
  std::vector<std::string> symbols = {"kept"};
  SplitIntoSymbolsWithRewriter("a\xc3\xb1", &symbols, "codepoints");
  EXPECT_EQ(symbols, (std::vector<std::string>{"kept", "a", "\xc3\xb1"}));
  std::string labels;
  // Here the named kind changes the text: ASCII parentheses become U+FF08 and U+FF09 while the
  // letter stays, which the codepoint kind's plain copy would not do.
  ExternalToInternalWithRewriter("(a)", &labels, "fullwidth");
  EXPECT_EQ(labels, "\uFF08a\uFF09");
  // Asking the registry directly for an unknown name yields null; only the helpers turn that into
  // a fatal error.
  EXPECT_EQ(LabelRewriterRegistry::Create("no_such_kind", true), nullptr);
}

}  // namespace
}  // namespace research_handwriting
