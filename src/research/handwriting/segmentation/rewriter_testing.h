// Helpers of the label rewriter tests: oracle files in testdata/ hold labels as hex.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/label_rewrite.h"

namespace research_handwriting {

// Success when `converter`'s ExternalToInternal of `text` inverts through InternalToExternal,
// is a fixed point, and every kind's symbols concatenate to it.
inline ::testing::AssertionResult RoundTrips(const LabelRewriter& converter,
                                             std::initializer_list<const LabelRewriter*> kinds,
                                             const std::string& text) {
  std::string internal, back, again;
  converter.ExternalToInternal(text, &internal);
  converter.InternalToExternal(internal, &back);
  if (back != text) return ::testing::AssertionFailure() << "no round trip: " << text;
  converter.ExternalToInternal(internal, &again);
  if (again != internal) return ::testing::AssertionFailure() << "not idempotent: " << text;
  for (const LabelRewriter* kind : kinds) {
    std::vector<std::string> symbols;
    kind->SplitIntoSymbols(internal, &symbols);
    std::string joined;
    for (const std::string& symbol : symbols) joined += symbol;
    if (joined != internal) {
      return ::testing::AssertionFailure() << kind->name() << " symbols differ: " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// Path of a file of the rewriters' test data.
inline std::string RewriterTestDataPath(const std::string& name) {
  return std::string(HMM_SOURCE_DIR) + "/src/research/handwriting/segmentation/testdata/" + name;
}

// The bytes written as hex; "-" stands for the empty string.
inline std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_
