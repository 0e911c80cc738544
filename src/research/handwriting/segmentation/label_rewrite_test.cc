#include "research/handwriting/segmentation/label_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

TEST(LabelRewriterTest, SplitsCodePointsAndAppends) {
  const struct {
    std::string label;
    std::vector<std::string> symbols;
  } kCases[] = {
      {"", {}},
      {"a", {"a"}},
      {"ab", {"a", "b"}},
      {"\xc3\xa9x", {"\xc3\xa9", "x"}},
      {"\xe2\x80\x8b", {"\xe2\x80\x8b"}},
      {"\xf0\x9f\x98\x80\xe4\xb8\xad", {"\xf0\x9f\x98\x80", "\xe4\xb8\xad"}},
  };
  LabelRewriter rewriter;
  for (const auto& c : kCases) {
    std::vector<std::string> symbols = {"kept"};
    rewriter.SplitIntoSymbols(c.label, &symbols);
    std::vector<std::string> want = {"kept"};
    want.insert(want.end(), c.symbols.begin(), c.symbols.end());
    EXPECT_EQ(symbols, want) << c.label;
  }
}

TEST(LabelRewriterTest, InvalidUtf8AppendsNothingAndLogsOnlyItsLength) {
  LabelRewriter rewriter;
  hmm_testing::ScopedLogCapture log;
  std::vector<std::string> symbols;
  rewriter.SplitIntoSymbols("secret\xff", &symbols);
  rewriter.SplitIntoSymbols("\xc3", &symbols);
  EXPECT_TRUE(symbols.empty());
  EXPECT_TRUE(log.Contains("Invalid UTF8 string of 7 bytes")) << log.text();
  EXPECT_TRUE(log.Contains("Invalid UTF8 string of 1 bytes")) << log.text();
  EXPECT_FALSE(log.Contains("secret"));
}

}  // namespace
}  // namespace research_handwriting
