// Bengali rewriters. Bengali (and Assamese) writes ি ে ৈ left of the consonant cluster they
// follow in the text, and ো ৌ as ে plus a right part; the internal form is in writing order:
// U+09D0-U+09D2 (unassigned by Unicode) stand for ি ে ৈ before their cluster, and the two-part
// signs are their parts. "bengali_subgraphemes": a left mark, a listed cluster, a right vowel
// sign, a trailing virama, a sign. "bengali_graphemes": whole graphemes in internal form.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_BENGALI_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_BENGALI_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace research_handwriting {

class BengaliSubgraphemeRewriter : public ReorderingSubgraphemeRewriter {
 public:
  BengaliSubgraphemeRewriter();
  ~BengaliSubgraphemeRewriter() override;

  std::string name() const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;

 private:
  std::unique_ptr<re2::RE2> bengali_virama_vowel_;
  std::unique_ptr<re2::RE2> bengali_virama_end_;
  std::unique_ptr<re2::RE2> bengali_sign_;
  std::unique_ptr<re2::RE2> bengali_cluster_sign_;
  std::unique_ptr<re2::RE2> bengali_mark_cluster_;
};

class BengaliGraphemeRewriter : public BengaliSubgraphemeRewriter {
 public:
  std::string name() const override;
  // The grapheme's internal form, whole.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_BENGALI_REWRITERS_H_
