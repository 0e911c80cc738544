/*
 * Converts Tamil between its usual spelling and stroke order by running regular expressions in a
 * fixed sequence. The constructor compiles the rules once, and the const methods apply them to
 * local copies. Going inward starts with the outward conversion, so mixed input is first brought
 * to one spelling. Splitting has rules of its own, which put tabs at the cuts. The grapheme kind
 * inherits both conversions and changes only the splitting.
 */
#include "research/handwriting/segmentation/tamil_rewriters.h"

#include <re2/re2.h>

namespace research_handwriting {
namespace {

// The group is \1 in the simple rules. க்ஷ stands before the single letters so that a mark in
// front of it moves behind the whole conjunct, not behind க alone.
const char kConsonant[] = "(க்ஷ|[கஙசஞடணதநபமயரலவழளறனஶஜஷஸஹ])";

using grapheme_rewriters_internal::CompileRule;

// A mark with no consonant after it is the plain sign.
const label_rewrite_internal::Replacement kLoneMarks[] = {
    {"\u0BC3", "ெ"}, {"\u0BC4", "ே"}, {"\u0BC5", "ை"}};

}  // namespace

// tamil_consonant_ must stay the first member in the class, since members are initialized in
// declaration order and the patterns below are built from it.
TamilReorderingSubgraphemeRewriter::TamilReorderingSubgraphemeRewriter()
    : tamil_consonant_(kConsonant),
      tamil_o_(CompileRule(tamil_consonant_ + "ொ")),
      tamil_oo_(CompileRule(tamil_consonant_ + "ோ")),
      tamil_au_(CompileRule(tamil_consonant_ + "ௌ")),
      tamil_o_parts_(CompileRule(tamil_consonant_ + "\u0BC6\u0BBE")),
      tamil_oo_parts_(CompileRule(tamil_consonant_ + "\u0BC7\u0BBE")),
      tamil_au_parts_(CompileRule(tamil_consonant_ + "\u0BC6\u0BD7")),
      tamil_e_(CompileRule(tamil_consonant_ + "ெ")),
      tamil_ee_(CompileRule(tamil_consonant_ + "ே")),
      tamil_ai_(CompileRule(tamil_consonant_ + "ை")),
      tamil_e_mark_(CompileRule("\u0BC3" + tamil_consonant_)),
      tamil_ee_mark_(CompileRule("\u0BC4" + tamil_consonant_)),
      tamil_ai_mark_(CompileRule("\u0BC5" + tamil_consonant_)),
      tamil_cluster_vowel_(CompileRule("^(" + tamil_consonant_ + "(்[\\x{200C}\\x{200D}]?" +
                                       tamil_consonant_ + ")*)([ாௗ])$")),
      tamil_half_(CompileRule(tamil_consonant_ + "(்\\x{200C}?)")),
      tamil_ksha_cut_(CompileRule("க்\tஷ")),
      tamil_shri_cut_(CompileRule("ஶ்\tரீ")) {}

TamilReorderingSubgraphemeRewriter::~TamilReorderingSubgraphemeRewriter() {}

std::string TamilReorderingSubgraphemeRewriter::name() const {
  return "tamil_reordering_subgraphemes";
}

void TamilReorderingSubgraphemeRewriter::ExternalToInternal(const std::string& text,
                                                            std::string* labels) const {
  using re2::RE2;
  // Undoing marks already present keeps a second pass from changing the result, and joins loose
  // sign parts.
  std::string t;
  InternalToExternal(text, &t);
  // Two-part signs are taken apart first, so that the rules below can move their left half: கொ
  // becomes க, ெ, ா and then U+0BC3, க, ா.
  RE2::GlobalReplace(&t, *tamil_o_, "\\1\u0BC6\u0BBE");
  RE2::GlobalReplace(&t, *tamil_oo_, "\\1\u0BC7\u0BBE");
  RE2::GlobalReplace(&t, *tamil_au_, "\\1\u0BC6\u0BD7");
  // The mark lands before the nearest consonant, not before the cluster: த்தெ becomes த், U+0BC3,
  // த.
  RE2::GlobalReplace(&t, *tamil_e_, "\u0BC3\\1");
  RE2::GlobalReplace(&t, *tamil_ee_, "\u0BC4\\1");
  RE2::GlobalReplace(&t, *tamil_ai_, "\u0BC5\\1");
  *labels = t;
}

void TamilReorderingSubgraphemeRewriter::InternalToExternal(const std::string& labels,
                                                            std::string* text) const {
  using re2::RE2;
  std::string t = labels;
  // Marks go back behind their consonants first, because the part rules need consonant, ெ, ா side
  // by side: U+0BC3, க, ா becomes க, ெ, ா and then கொ.
  RE2::GlobalReplace(&t, *tamil_e_mark_, "\\1ெ");
  RE2::GlobalReplace(&t, *tamil_ee_mark_, "\\1ே");
  RE2::GlobalReplace(&t, *tamil_ai_mark_, "\\1ை");
  RE2::GlobalReplace(&t, *tamil_o_parts_, "\\1ொ");
  RE2::GlobalReplace(&t, *tamil_oo_parts_, "\\1ோ");
  RE2::GlobalReplace(&t, *tamil_au_parts_, "\\1ௌ");
  // Must run last; earlier, it would turn marks into signs while they still stood before their
  // consonants.
  label_rewrite_internal::ApplyReplacements(kLoneMarks, &t);
  *text = t;
}

void TamilReorderingSubgraphemeRewriter::SplitIntoSubgraphemes(
    const std::string& grapheme, std::vector<std::string>* pieces) const {
  using re2::RE2;
  std::string s = grapheme;
  // கொ gives the pieces U+0BC3, க, ா.
  RE2::Replace(&s, *tamil_o_, "\u0BC3\t\\1\tா");
  RE2::Replace(&s, *tamil_oo_, "\u0BC4\t\\1\tா");
  RE2::Replace(&s, *tamil_au_, "\u0BC3\t\\1\tௗ");
  RE2::Replace(&s, *tamil_e_, "\u0BC3\t\\1");
  RE2::Replace(&s, *tamil_ee_, "\u0BC4\t\\1");
  RE2::Replace(&s, *tamil_ai_, "\u0BC5\t\\1");
  // Group 1 is the whole cluster and group 5 the vowel sign; the groups between come from the
  // nested consonants. This must precede the virama cuts, whose tabs would break the anchored
  // match: க்தா becomes க்த, ா and then க், த, ா.
  RE2::Replace(&s, *tamil_cluster_vowel_, "\\1\t\\5");
  RE2::GlobalReplace(&s, *tamil_half_, "\\1\\2\t");
  // The virama rule also cuts inside க்ஷ and ஶ்ரீ, which are single pieces; these two rules join
  // them again.
  RE2::GlobalReplace(&s, *tamil_ksha_cut_, "க்ஷ");
  RE2::GlobalReplace(&s, *tamil_shri_cut_, "ஶ்ரீ");
  grapheme_rewriters_internal::SplitAtTabs(s, pieces);
}

std::string TamilReorderingGraphemeRewriter::name() const { return "tamil_reordering_graphemes"; }

void TamilReorderingGraphemeRewriter::SplitIntoSubgraphemes(
    const std::string& grapheme, std::vector<std::string>* pieces) const {
  SplitIntoInternalGrapheme(grapheme, pieces);
}

REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, TamilReorderingSubgraphemeRewriter,
                           "tamil_reordering_subgraphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, TamilReorderingGraphemeRewriter,
                           "tamil_reordering_graphemes");

}  // namespace research_handwriting
