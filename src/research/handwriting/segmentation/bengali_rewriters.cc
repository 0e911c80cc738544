/*
 * Converts Bengali between text order and writing order, and splits graphemes into symbols,
 * through ordered replacements on a string. Each direction depends on its step order, because a
 * step matches only what the one before it produced. Splitting repeats the forward steps with tabs
 * inserted as piece borders, then cuts at the tabs.
 */
#include "research/handwriting/segmentation/bengali_rewriters.h"

#include <re2/re2.h>

#include "research/handwriting/segmentation/conjunct_inventories.h"

namespace research_handwriting {
namespace {

using grapheme_rewriters_internal::CompileRule;
using label_rewrite_internal::ApplyReplacements;
using label_rewrite_internal::Replacement;

const Replacement kTwoPartSigns[] = {{"\u09CB", "\u09C7\u09BE"}, {"\u09CC", "\u09C7\u09D7"}};
const Replacement kJoinTwoPartSigns[] = {{"\u09C7\u09BE", "\u09CB"}, {"\u09C7\u09D7", "\u09CC"}};
const Replacement kSignsToMarks[] = {
    {"\u09BF", "\u09D0"}, {"\u09C7", "\u09D1"}, {"\u09C8", "\u09D2"}};
const Replacement kMarksToSigns[] = {
    {"\u09D0", "\u09BF"}, {"\u09D1", "\u09C7"}, {"\u09D2", "\u09C8"}};
const Replacement kSignsToMarkPieces[] = {
    {"\u09BF", "\u09D0\t"}, {"\u09C7", "\u09D1\t"}, {"\u09C8", "\u09D2\t"}};

// The inventory's entries, each with an optional virama.
std::string Clusters() { return InventoryAlternation(kBengaliConjuncts, "\u09CD?"); }

}  // namespace

// The rewrite strings number the groups: the cluster counts as one group and the sign or mark as
// the other, so another capturing group in Clusters() would shift them.
BengaliSubgraphemeRewriter::BengaliSubgraphemeRewriter()
    : bengali_virama_vowel_(CompileRule("(\\x{09CD})([\\x{0985}-\\x{0994}])")),
      bengali_virama_end_(CompileRule("([\\x{09CD}])(\t|$)")),
      bengali_sign_(CompileRule("([\\x{0981}\\x{0982}\\x{0983}])")),
      bengali_cluster_sign_(CompileRule(Clusters() + "([\\x{09BF}\\x{09C7}\\x{09C8}]?)")),
      bengali_mark_cluster_(CompileRule("([\\x{09D0}\\x{09D1}\\x{09D2}])" + Clusters())) {}

BengaliSubgraphemeRewriter::~BengaliSubgraphemeRewriter() {}

std::string BengaliSubgraphemeRewriter::name() const { return "bengali_subgraphemes"; }

void BengaliSubgraphemeRewriter::ExternalToInternal(const std::string& text,
                                                    std::string* labels) const {
  std::string t;
  // Going back to text first makes input that is already internal come out unchanged.
  InternalToExternal(text, &t);
  // Splitting must come before the move: U+0995 U+09CB becomes U+0995 U+09C7 U+09BE, then U+09C7
  // U+0995 U+09BE, and the mark U+09D1 replaces U+09C7 last.
  ApplyReplacements(kTwoPartSigns, &t);
  re2::RE2::GlobalReplace(&t, *bengali_cluster_sign_, "\\2\\1");
  ApplyReplacements(kSignsToMarks, &t);
  *labels = t;
}

void BengaliSubgraphemeRewriter::InternalToExternal(const std::string& labels,
                                                    std::string* text) const {
  std::string t = labels;
  re2::RE2::GlobalReplace(&t, *bengali_mark_cluster_, "\\2\\1");
  ApplyReplacements(kMarksToSigns, &t);
  // Joining comes last, since the two parts are adjacent only once the left one is back behind its
  // cluster.
  ApplyReplacements(kJoinTwoPartSigns, &t);
  *text = t;
}

void BengaliSubgraphemeRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                       std::vector<std::string>* pieces) const {
  using re2::RE2;
  std::string s = grapheme;
  ApplyReplacements(kTwoPartSigns, &s);
  RE2::GlobalReplace(&s, *bengali_cluster_sign_, "\\2\\1\t");
  ApplyReplacements(kSignsToMarkPieces, &s);
  RE2::GlobalReplace(&s, *bengali_virama_vowel_, "\\1\t\\2");
  // The cluster pattern may take a final virama and put its tab after it, so a virama before a tab
  // is split off as well as one at the end.
  RE2::GlobalReplace(&s, *bengali_virama_end_, "\t\\1\\2");
  RE2::GlobalReplace(&s, *bengali_sign_, "\t\\1");
  grapheme_rewriters_internal::SplitAtTabs(s, pieces);
}

std::string BengaliGraphemeRewriter::name() const { return "bengali_graphemes"; }

void BengaliGraphemeRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                    std::vector<std::string>* pieces) const {
  SplitIntoInternalGrapheme(grapheme, pieces);
}

REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, BengaliSubgraphemeRewriter,
                           "bengali_subgraphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, BengaliGraphemeRewriter,
                           "bengali_graphemes");

}  // namespace research_handwriting
