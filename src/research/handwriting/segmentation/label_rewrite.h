// LabelRewriter: converts between text and the recognizer's label symbols. The base class is the
// "codepoints" kind: a symbol is one Unicode character.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_

#include <string>
#include <vector>

namespace research_handwriting {

class LabelRewriter {
 public:
  LabelRewriter() = default;
  virtual ~LabelRewriter();
  LabelRewriter(const LabelRewriter&) = delete;
  LabelRewriter& operator=(const LabelRewriter&) = delete;

  // Appends the symbols of `label` to `symbols`, in order. Invalid UTF-8 is logged (by its
  // length) and appends nothing.
  virtual void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_
