// "lao_supergraphemes": grapheme clusters in which the Lao signs ະ າ ຳ ຽ, clusters of their own
// under the grapheme rules, join the cluster before them. Text and labels are the same string.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LAO_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LAO_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace research_handwriting {

class LaoSupergraphemeRewriter : public GraphemeRewriter {
 public:
  LaoSupergraphemeRewriter();
  ~LaoSupergraphemeRewriter() override;

  // Replaces the content of `symbols` (unlike the grapheme split, which appends).
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  std::string name() const override;

 private:
  std::unique_ptr<re2::RE2> lao_join_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LAO_REWRITERS_H_
