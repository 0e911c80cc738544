// Malayalam rewriters. Malayalam writes െ േ ൈ left of the consonant cluster they follow in the
// text, and ൊ ോ ൌ around it; the internal form is in writing order: U+0D50-U+0D52 (unassigned
// by Unicode) stand for െ േ ൈ before their cluster, the two-part signs are their parts, and
// ൻ്റ is always ന്റ. Two orthographies: the traditional one stacks more conjuncts and fuses
// ു ൂ ൃ with their consonant; the reformed one has fewer conjuncts and detached signs.
// "malayalam_traditional_subgraphemes", "malayalam_reformed_subgraphemes": a left mark, a
// listed conjunct (with fused signs), a right vowel sign, a trailing virama, a sign.
// "malayalam_traditional_graphemes": whole graphemes in internal form.
// "malayalam_mixed": text to labels of one of the two subgrapheme kinds, chosen by the text.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_MALAYALAM_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_MALAYALAM_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/grapheme_rewriters.h"

namespace research_handwriting {

class MalayalamBaseSubgraphemeRewriter : public ReorderingSubgraphemeRewriter {
 public:
  MalayalamBaseSubgraphemeRewriter();
  ~MalayalamBaseSubgraphemeRewriter() override;

  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;

 protected:
  // The orthography's patterns: its conjunct inventory with an optional left-side sign after
  // it, and the signs fused with the piece before them. Each replaces the previous one.
  void SetConjunctPattern(std::unique_ptr<re2::RE2> pattern);
  void SetFusedSignPattern(std::unique_ptr<re2::RE2> pattern);

 private:
  // Destroyed after the four below.
  std::unique_ptr<re2::RE2> conjunct_pattern_;
  std::unique_ptr<re2::RE2> fused_sign_pattern_;
  std::unique_ptr<re2::RE2> malayalam_vowel_;
  std::unique_ptr<re2::RE2> malayalam_virama_;
  std::unique_ptr<re2::RE2> malayalam_mark_cluster_;
  std::unique_ptr<re2::RE2> malayalam_sign_;
};

class MalayalamReformedSubgraphemeRewriter : public MalayalamBaseSubgraphemeRewriter {
 public:
  MalayalamReformedSubgraphemeRewriter();
  std::string name() const override;
};

class MalayalamTraditionalSubgraphemeRewriter : public MalayalamBaseSubgraphemeRewriter {
 public:
  MalayalamTraditionalSubgraphemeRewriter();
  std::string name() const override;
};

class MalayalamTraditionalGraphemeRewriter : public MalayalamTraditionalSubgraphemeRewriter {
 public:
  std::string name() const override;
  // The grapheme's internal form, whole.
  void SplitIntoSubgraphemes(const std::string& grapheme,
                             std::vector<std::string>* pieces) const override;
};

// Converts text only: labels come from the reformed kind when bit 0 of the text's
// Fingerprint64 is 1, else from the traditional kind, and a blank before a closing
// punctuation mark is dropped. Symbols are code points.
class MalayalamMixedRewriter : public LabelRewriter {
 public:
  MalayalamMixedRewriter();
  ~MalayalamMixedRewriter() override;

  std::string name() const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  // Not provided: logs an ERROR line and copies the labels.
  void InternalToExternal(const std::string& labels, std::string* text) const override;

 private:
  std::unique_ptr<re2::RE2> space_before_punctuation_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_MALAYALAM_REWRITERS_H_
