// Helpers of the label rewriter tests: oracle files in testdata/ hold labels as hex.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_REWRITER_TESTING_H_

#include <string>

namespace research_handwriting {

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
