/*
 * Splits a label into grapheme clusters, then deletes the tab in front of each cluster that begins
 * with one of four Lao signs, so that it becomes part of the symbol before it.
 */
#include "research/handwriting/segmentation/lao_rewriters.h"

#include <re2/re2.h>

namespace research_handwriting {

LaoSupergraphemeRewriter::LaoSupergraphemeRewriter()
    : lao_join_(grapheme_rewriters_internal::CompileRule("\t([ະາຳຽ])")) {}

LaoSupergraphemeRewriter::~LaoSupergraphemeRewriter() {}

void LaoSupergraphemeRewriter::SplitIntoSymbols(const std::string& label,
                                                std::vector<std::string>* symbols) const {
  std::vector<std::string> graphemes;
  SplitIntoGraphemes(label, &graphemes);
  std::string joined;
  for (size_t i = 0; i < graphemes.size(); ++i) {
    if (i > 0) joined += '\t';
    joined += graphemes[i];
  }
  // ກ, tab, າ becomes ກາ; a sign that opens the label has no tab before it and stays apart.
  re2::RE2::GlobalReplace(&joined, *lao_join_, "\\1");
  grapheme_rewriters_internal::SplitAtTabs(joined, symbols);
}

std::string LaoSupergraphemeRewriter::name() const { return "lao_supergraphemes"; }

REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, LaoSupergraphemeRewriter,
                           "lao_supergraphemes");

}  // namespace research_handwriting
