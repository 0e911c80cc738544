/*
 * Converts Odia labels between text order and writing order with chains of literal and regex
 * replacements, where each step relies on the form the previous one left. The three registered
 * rewriters share both conversions and differ in their names and in how they cut a grapheme.
 * Subgrapheme splitting writes a tab at each piece boundary and cuts there at the end.
 */
#include "research/handwriting/segmentation/odia_rewriters.h"

#include <re2/re2.h>

namespace research_handwriting {
namespace {

using label_rewrite_internal::ApplyReplacements;
using label_rewrite_internal::Replacement;

// A consonant (U+0B15-U+0B39, U+0B5C-U+0B5F, U+0B71) with an optional nukta, then any number of
// virama, consonant and optional nukta.
#define ODIA_CLUSTER                                            \
  "[\\x{0B15}-\\x{0B39}\\x{0B5C}-\\x{0B5F}\\x{0B71}]\\x{0B3C}?" \
  "(?:\\x{0B4D}[\\x{0B15}-\\x{0B39}\\x{0B5C}-\\x{0B5F}\\x{0B71}]\\x{0B3C}?)*"

const Replacement kTwoPartSigns[] = {
    {"\u0B48", "\u0B47\u0B56"}, {"\u0B4B", "\u0B47\u0B3E"}, {"\u0B4C", "\u0B47\u0B57"}};
const Replacement kJoinTwoPartSigns[] = {
    {"\u0B47\u0B56", "\u0B48"}, {"\u0B47\u0B3E", "\u0B4B"}, {"\u0B47\u0B57", "\u0B4C"}};
const Replacement kEToMark[] = {{"\u0B47", "\u0B50"}};
const Replacement kMarkToE[] = {{"\u0B50", "\u0B47"}};
const Replacement kEToMarkPiece[] = {{"\u0B47", "\u0B50\t"}};

using grapheme_rewriters_internal::CompileRule;

}  // namespace

OdiaSubgraphemeRewriter::OdiaSubgraphemeRewriter()
    : odia_virama_vowel_(CompileRule("(\\x{0B4D})([\\x{0B05}-\\x{0B14}\\x{0B60}\\x{0B61}])")),
      odia_virama_end_(CompileRule("([\\x{0B4D}])(\t|$)")),
      odia_sign_(CompileRule("([\\x{0B01}-\\x{0B03}\\x{0B56}\\x{0B57}])")),
      odia_cluster_e_(CompileRule("(" ODIA_CLUSTER ")(\\x{0B47}?)")),
      odia_mark_cluster_(CompileRule("(\\x{0B50})(" ODIA_CLUSTER ")")) {}

OdiaSubgraphemeRewriter::~OdiaSubgraphemeRewriter() {}

std::string OdiaSubgraphemeRewriter::name() const { return "odia_subgraphemes"; }

void OdiaSubgraphemeRewriter::ExternalToInternal(const std::string& text,
                                                 std::string* labels) const {
  std::string t;
  // Text order is restored first, so a label that is already internal converts to itself.
  InternalToExternal(text, &t);
  ApplyReplacements(kTwoPartSigns, &t);
  // The sign group is optional, so a cluster without U+0B47 also matches and is written back
  // unchanged. U+0B15 U+0B4B is U+0B15 U+0B47 U+0B3E by now and becomes U+0B47 U+0B15 U+0B3E.
  re2::RE2::GlobalReplace(&t, *odia_cluster_e_, "\\2\\1");
  ApplyReplacements(kEToMark, &t);
  *labels = t;
}

void OdiaSubgraphemeRewriter::InternalToExternal(const std::string& labels,
                                                 std::string* text) const {
  std::string t = labels;
  re2::RE2::GlobalReplace(&t, *odia_mark_cluster_, "\\2\\1");
  ApplyReplacements(kMarkToE, &t);
  // The pairs start with U+0B47, so they can join only after the mark has moved behind its cluster
  // and become that sign.
  ApplyReplacements(kJoinTwoPartSigns, &t);
  *text = t;
}

void OdiaSubgraphemeRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                    std::vector<std::string>* pieces) const {
  using re2::RE2;
  std::string s = grapheme;
  ApplyReplacements(kTwoPartSigns, &s);
  // Needs the grapheme in text order. The tab after the cluster separates a right part: U+0B15
  // U+0B4B ends as U+0B50, U+0B15, U+0B3E.
  RE2::GlobalReplace(&s, *odia_cluster_e_, "\\2\\1\t");
  ApplyReplacements(kEToMarkPiece, &s);
  // Must precede the next rule, which takes a virama as trailing only before a tab or the end.
  RE2::GlobalReplace(&s, *odia_virama_vowel_, "\\1\t\\2");
  RE2::GlobalReplace(&s, *odia_virama_end_, "\t\\1\\2");
  RE2::GlobalReplace(&s, *odia_sign_, "\t\\1");
  grapheme_rewriters_internal::SplitAtTabs(s, pieces);
}

std::string OdiaGraphemeRewriter::name() const { return "odia_graphemes"; }

void OdiaGraphemeRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                 std::vector<std::string>* pieces) const {
  SplitIntoInternalGrapheme(grapheme, pieces);
}

std::string OdiaCodepointRewriter::name() const { return "odia_codepoints"; }

void OdiaCodepointRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                  std::vector<std::string>* pieces) const {
  pieces->clear();
  std::string internal;
  ExternalToInternal(grapheme, &internal);
  SplitIntoSymbolsWithRewriter(internal, pieces, "codepoints");
}

// CreateRewriter in overlapping.cc looks rewriters up by such keys, so each must stay equal to the
// class's name().
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, OdiaSubgraphemeRewriter,
                           "odia_subgraphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, OdiaGraphemeRewriter, "odia_graphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, OdiaCodepointRewriter, "odia_codepoints");

}  // namespace research_handwriting
