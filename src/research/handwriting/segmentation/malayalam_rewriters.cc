/*
 * Converts Malayalam text to writing-order labels and back, and cuts graphemes into pieces, by
 * running string replacements and RE2 rules in a fixed order in which later steps rely on earlier
 * ones. The base class holds these steps; the constructor of each orthography supplies the
 * conjunct and fused-sign patterns, which must be set before text is converted to labels or split.
 * The mixed kind holds no such patterns and hands the text to one of the two subgrapheme kinds by
 * name.
 */
#include "research/handwriting/segmentation/malayalam_rewriters.h"

#include <re2/re2.h>

#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/segmentation/conjunct_inventories.h"
#include "util/hash/hash.h"

namespace research_handwriting {
namespace {

using grapheme_rewriters_internal::CompileRule;
using label_rewrite_internal::ApplyReplacements;
using label_rewrite_internal::Replacement;

const Replacement kChilluNta[] = {{"\u0D7B\u0D4D\u0D31", "\u0D28\u0D4D\u0D31"}};
const Replacement kTwoPartSigns[] = {
    {"\u0D4A", "\u0D46\u0D3E"}, {"\u0D4B", "\u0D47\u0D3E"}, {"\u0D4C", "\u0D46\u0D57"}};
const Replacement kJoinTwoPartSigns[] = {
    {"\u0D46\u0D3E", "\u0D4A"}, {"\u0D47\u0D3E", "\u0D4B"}, {"\u0D46\u0D57", "\u0D4C"}};
// A separate code point shows which cluster a left sign belongs to: in U+0D15 U+0D50 U+0D1F it is
// U+0D1F, while U+0D46 in the same place would belong to U+0D15.
const Replacement kSignsToMarks[] = {
    {"\u0D46", "\u0D50"}, {"\u0D47", "\u0D51"}, {"\u0D48", "\u0D52"}};
const Replacement kMarksToSigns[] = {
    {"\u0D50", "\u0D46"}, {"\u0D51", "\u0D47"}, {"\u0D52", "\u0D48"}};
const Replacement kSignsToMarkPieces[] = {
    {"\u0D46", "\u0D50\t"}, {"\u0D47", "\u0D51\t"}, {"\u0D48", "\u0D52\t"}};

// A consonant U+0D15-U+0D3A, U+0D4E (dot reph) or U+0D7B (chillu n).
#define MALAYALAM_CONSONANT "[\\x{0D15}-\\x{0D3A}\\x{0D4E}\\x{0D7B}]"

// The inventory's entries, each with an optional virama, then an optional left-side sign.
std::unique_ptr<re2::RE2> ConjunctPattern(const char* inventory) {
  // The sign must stay group 2, because the callers write group 2 before group 1; it is empty when
  // no left-side sign follows.
  return CompileRule(InventoryAlternation(inventory, "\u0D4D?") + "([\\x{0D46}-\\x{0D48}]?)");
}

}  // namespace

MalayalamBaseSubgraphemeRewriter::MalayalamBaseSubgraphemeRewriter()
    : malayalam_vowel_(CompileRule("([\\x{0D05}-\\x{0D14}]\\x{0D4D}?)")),
      malayalam_virama_(CompileRule("\\x{0D4D}(\t|$)")),
      malayalam_mark_cluster_(CompileRule("([\\x{0D50}-\\x{0D52}])(" MALAYALAM_CONSONANT
                                          "(\\x{0D4D}" MALAYALAM_CONSONANT ")*)")),
      malayalam_sign_(CompileRule("([\\x{0D02}\\x{0D03}\\x{0D3D}\\x{0D79}])")) {}

MalayalamBaseSubgraphemeRewriter::~MalayalamBaseSubgraphemeRewriter() {}

void MalayalamBaseSubgraphemeRewriter::SetConjunctPattern(std::unique_ptr<re2::RE2> pattern) {
  conjunct_pattern_ = std::move(pattern);
}

void MalayalamBaseSubgraphemeRewriter::SetFusedSignPattern(std::unique_ptr<re2::RE2> pattern) {
  fused_sign_pattern_ = std::move(pattern);
}

void MalayalamBaseSubgraphemeRewriter::ExternalToInternal(const std::string& text,
                                                          std::string* labels) const {
  std::string t;
  // Labels passed in as text are first put back into text order, so converting them again gives
  // the same labels.
  InternalToExternal(text, &t);
  ApplyReplacements(kChilluNta, &t);
  ApplyReplacements(kTwoPartSigns, &t);
  // Needs the two-part signs split, as the pattern takes only U+0D46-U+0D48: U+0D15 U+0D4A is now
  // U+0D15 U+0D46 U+0D3E, becomes U+0D46 U+0D15 U+0D3E here and U+0D50 U+0D15 U+0D3E below.
  re2::RE2::GlobalReplace(&t, *conjunct_pattern_, "\\2\\1");
  ApplyReplacements(kSignsToMarks, &t);
  *labels = t;
}

void MalayalamBaseSubgraphemeRewriter::InternalToExternal(const std::string& labels,
                                                          std::string* text) const {
  std::string t = labels;
  // A cluster here is a run of consonants joined by viramas, whatever the inventories list, so
  // U+0D50 U+0D15 U+0D4D U+0D1F and U+0D15 U+0D4D U+0D50 U+0D1F give the same text.
  re2::RE2::GlobalReplace(&t, *malayalam_mark_cluster_, "\\2\\1");
  ApplyReplacements(kMarksToSigns, &t);
  ApplyReplacements(kJoinTwoPartSigns, &t);
  ApplyReplacements(kChilluNta, &t);
  *text = t;
}

void MalayalamBaseSubgraphemeRewriter::SplitIntoSubgraphemes(
    const std::string& grapheme, std::vector<std::string>* pieces) const {
  using re2::RE2;
  std::string s = grapheme;
  ApplyReplacements(kChilluNta, &s);
  RE2::Replace(&s, *malayalam_vowel_, "\\1\t");
  ApplyReplacements(kTwoPartSigns, &s);
  // Tabs mark the cuts: U+0D15 U+0D4A becomes U+0D46 U+0D15 tab U+0D3E here, and the next step
  // turns U+0D46 into U+0D50 and a tab, which makes three pieces.
  RE2::GlobalReplace(&s, *conjunct_pattern_, "\\2\\1\t");
  ApplyReplacements(kSignsToMarkPieces, &s);
  // Takes back the tab between a conjunct and a fused sign, so traditional U+0D15 U+0D41 stays one
  // piece.
  RE2::Replace(&s, *fused_sign_pattern_, "\\1");
  // The conjunct pattern takes a trailing virama into its match, so it is cut off here; viramas
  // inside a listed conjunct have no tab after them and stay.
  RE2::GlobalReplace(&s, *malayalam_virama_, "\t\u0D4D\\1");
  RE2::GlobalReplace(&s, *malayalam_sign_, "\t\\1");
  grapheme_rewriters_internal::SplitAtTabs(s, pieces);
}

MalayalamReformedSubgraphemeRewriter::MalayalamReformedSubgraphemeRewriter() {
  SetConjunctPattern(ConjunctPattern(kMalayalamReformedConjuncts));
  SetFusedSignPattern(CompileRule("\t([\\x{0D4A}-\\x{0D4C}])"));
}

std::string MalayalamReformedSubgraphemeRewriter::name() const {
  return "malayalam_reformed_subgraphemes";
}

MalayalamTraditionalSubgraphemeRewriter::MalayalamTraditionalSubgraphemeRewriter() {
  SetConjunctPattern(ConjunctPattern(kMalayalamTraditionalConjuncts));
  SetFusedSignPattern(CompileRule("\t([\\x{0D41}-\\x{0D43}\\x{0D4A}-\\x{0D4C}])"));
}

std::string MalayalamTraditionalSubgraphemeRewriter::name() const {
  return "malayalam_traditional_subgraphemes";
}

std::string MalayalamTraditionalGraphemeRewriter::name() const {
  return "malayalam_traditional_graphemes";
}

void MalayalamTraditionalGraphemeRewriter::SplitIntoSubgraphemes(
    const std::string& grapheme, std::vector<std::string>* pieces) const {
  SplitIntoInternalGrapheme(grapheme, pieces);
}

MalayalamMixedRewriter::MalayalamMixedRewriter()
    : space_before_punctuation_(CompileRule(" ([.,:;?!](?:$|\\s))")) {}

MalayalamMixedRewriter::~MalayalamMixedRewriter() {}

std::string MalayalamMixedRewriter::name() const { return "malayalam_mixed"; }

void MalayalamMixedRewriter::ExternalToInternal(const std::string& text,
                                                std::string* labels) const {
  // Taken from the text before any change, so the same text gets the same orthography on each
  // call; the cast keeps bit 0.
  const uint32_t low = static_cast<uint32_t>(Fingerprint64(text.data(), text.size()));
  ExternalToInternalWithRewriter(
      text, labels,
      (low & 1) != 0 ? "malayalam_reformed_subgraphemes" : "malayalam_traditional_subgraphemes");
  // The whitespace after the punctuation mark is inside the group and is therefore kept.
  re2::RE2::GlobalReplace(labels, *space_before_punctuation_, "\\1");
}

void MalayalamMixedRewriter::InternalToExternal(const std::string& labels,
                                                std::string* text) const {
  LOG(ERROR) << "Not implemented";
  *text = labels;
}

// The keys repeat the strings returned by name(), and MalayalamMixedRewriter passes the first two,
// so a renamed kind has to change in all these places.
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, MalayalamReformedSubgraphemeRewriter,
                           "malayalam_reformed_subgraphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, MalayalamTraditionalSubgraphemeRewriter,
                           "malayalam_traditional_subgraphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, MalayalamTraditionalGraphemeRewriter,
                           "malayalam_traditional_graphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, MalayalamMixedRewriter, "malayalam_mixed");

}  // namespace research_handwriting
