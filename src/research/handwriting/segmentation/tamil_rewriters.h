// Tamil rewriters. Tamil writes ெ, ே and ை left of their consonant and ொ, ோ, ௌ around it;
// writers put the strokes down in that order, so the internal form does too: a left sign is a
// mark before its consonant (U+0BC3 for ெ, U+0BC4 for ே, U+0BC5 for ை, code points Unicode
// leaves unassigned) and a two-part sign is its parts, ொ = mark + consonant + ா.
// "tamil_reordering_subgraphemes": symbols are the left mark, the consonant (with its virama, or
// with ி ீ ு ூ), the right part. "tamil_reordering_graphemes": whole graphemes in internal form.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_TAMIL_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_TAMIL_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace research_handwriting {

class TamilReorderingSubgraphemeRewriter : public ReorderingSubgraphemeRewriter {
 public:
  TamilReorderingSubgraphemeRewriter();
  ~TamilReorderingSubgraphemeRewriter() override;

  std::string name() const override;
  // Text (or text already holding internal marks) to the internal form.
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  // Cuts one external grapheme into internal pieces.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;

 private:
  const std::string tamil_consonant_;
  std::unique_ptr<re2::RE2> tamil_o_;
  std::unique_ptr<re2::RE2> tamil_oo_;
  std::unique_ptr<re2::RE2> tamil_au_;
  std::unique_ptr<re2::RE2> tamil_o_parts_;
  std::unique_ptr<re2::RE2> tamil_oo_parts_;
  std::unique_ptr<re2::RE2> tamil_au_parts_;
  std::unique_ptr<re2::RE2> tamil_e_;
  std::unique_ptr<re2::RE2> tamil_ee_;
  std::unique_ptr<re2::RE2> tamil_ai_;
  std::unique_ptr<re2::RE2> tamil_e_mark_;
  std::unique_ptr<re2::RE2> tamil_ee_mark_;
  std::unique_ptr<re2::RE2> tamil_ai_mark_;
  std::unique_ptr<re2::RE2> tamil_cluster_vowel_;
  std::unique_ptr<re2::RE2> tamil_half_;
  std::unique_ptr<re2::RE2> tamil_ksha_cut_;
  std::unique_ptr<re2::RE2> tamil_shri_cut_;
};

class TamilReorderingGraphemeRewriter : public TamilReorderingSubgraphemeRewriter {
 public:
  std::string name() const override;
  // The grapheme's internal form, whole.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_TAMIL_REWRITERS_H_
