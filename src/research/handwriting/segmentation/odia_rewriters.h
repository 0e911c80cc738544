// Odia rewriters. Odia writes େ left of the consonant cluster it follows in the text, and ୈ ୋ ୌ
// as େ plus a right part; the internal form is in writing order: U+0B50 (unassigned by Unicode)
// stands for େ before its cluster, and the two-part signs are their parts.
// "odia_subgraphemes": the left mark, a cluster, a right vowel part, a trailing virama, a sign.
// "odia_graphemes": whole graphemes in internal form. "odia_codepoints": their code points.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_ODIA_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_ODIA_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace research_handwriting {

class OdiaSubgraphemeRewriter : public ReorderingSubgraphemeRewriter {
 public:
  OdiaSubgraphemeRewriter();
  ~OdiaSubgraphemeRewriter() override;

  std::string name() const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;

 private:
  std::unique_ptr<re2::RE2> odia_virama_vowel_;
  std::unique_ptr<re2::RE2> odia_virama_end_;
  std::unique_ptr<re2::RE2> odia_sign_;
  std::unique_ptr<re2::RE2> odia_cluster_e_;
  std::unique_ptr<re2::RE2> odia_mark_cluster_;
};

class OdiaGraphemeRewriter : public OdiaSubgraphemeRewriter {
 public:
  std::string name() const override;
  // The grapheme's internal form, whole.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;
};

class OdiaCodepointRewriter : public OdiaSubgraphemeRewriter {
 public:
  std::string name() const override;
  // The code points of the grapheme's internal form.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_ODIA_REWRITERS_H_
