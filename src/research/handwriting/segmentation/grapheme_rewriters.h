// The grapheme family of label rewriters. "graphemes": a symbol is one grapheme cluster (a
// consonant with its viramas, following consonants and marks is one). "subgraphemes": Indic and
// Khmer graphemes are cut further, before trailing vowel signs, nasals and visarga and after
// the half forms of conjuncts, by per-script rules that insert tabs between pieces. Reordering
// kinds (the script rewriters) keep labels in writing order and split their external form.
// The pieces of a grapheme are cached process-wide, per kind.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_GRAPHEME_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_GRAPHEME_REWRITERS_H_

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/label_rewrite.h"

namespace re2 {
class RE2;
}

namespace research_handwriting {

class GraphemeRewriter : public LabelRewriter {
 public:
  // Counts what the (virtual) split gives.
  int32_t NumSymbols(const std::string& label) const override;
  // Appends one string per grapheme cluster.
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  // The bytes of symbols [start, end) of the virtual split, by their lengths; bounds outside
  // the symbols are fatal. A run past the label's end is cut at the end.
  void SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                       std::string* out) const override;
  std::string name() const override;
  // Copy, then Devanagari, Gurmukhi and Gujarati vowel letters written as a letter and a sign
  // become the letter.
  void InternalToExternal(const std::string& labels, std::string* text) const override;

 protected:
  // The grapheme split itself, whatever a subclass makes of SplitIntoSymbols.
  static void SplitIntoGraphemes(const std::string& label, std::vector<std::string>* graphemes);
  // The vowel-letter replacements; true when they changed something.
  static bool ReplaceVowelLetters(std::string* text);
};

class SubGraphemeRewriter : public GraphemeRewriter {
 public:
  SubGraphemeRewriter();
  ~SubGraphemeRewriter() override;

  // Graphemes, then the (cached) pieces of each.
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  std::string name() const override;
  // As GraphemeRewriter's, without the log line.
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  // Replaces `pieces` with the pieces of one grapheme.
  virtual void SplitIntoSubgraphemes(const std::string& grapheme,
                                     std::vector<std::string>* pieces) const;
  virtual bool IsReordering() const;

 private:
  std::unique_ptr<re2::RE2> devanagari_vowel_;
  std::unique_ptr<re2::RE2> devanagari_visarga_;
  std::unique_ptr<re2::RE2> devanagari_half_;
  std::unique_ptr<re2::RE2> devanagari_da_;
  std::unique_ptr<re2::RE2> devanagari_ha_;
  std::unique_ptr<re2::RE2> gurmukhi_vowel_;
  std::unique_ptr<re2::RE2> gujarati_vowel_;
  std::unique_ptr<re2::RE2> sinhala_sign_;
  std::unique_ptr<re2::RE2> khmer_vowel_;
  std::unique_ptr<re2::RE2> khmer_final_;
  std::unique_ptr<re2::RE2> khmer_visarga_;
};

// Kinds whose internal form reorders characters: a label is split in its external form, and
// the rules give pieces in internal form. Subclasses give name, both conversions and the cut.
class ReorderingSubgraphemeRewriter : public SubGraphemeRewriter {
 public:
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  bool IsReordering() const override;

 protected:
  // Replaces `pieces` with the internal form of `grapheme`, whole: the cut of the whole-grapheme
  // kinds.
  void SplitIntoInternalGrapheme(const std::string& grapheme,
                                 std::vector<std::string>* pieces) const;
};

// Replaces `pieces` with the pieces of `grapheme` by `rewriter`'s rules, through the
// process-wide cache. A grapheme that is not UTF-8 is its own piece (logged by its length).
void SplitGraphemeCached(const SubGraphemeRewriter& rewriter, const std::string& grapheme,
                         std::vector<std::string>* pieces);

// Appends the pieces of each grapheme in order, as SplitGraphemeCached gives them, looking all
// of them up under one lock.
void AppendGraphemePieces(const SubGraphemeRewriter& rewriter,
                          const std::vector<std::string>& graphemes,
                          std::vector<std::string>* symbols);

namespace grapheme_rewriters_internal {

// The compiled pattern of a rewriter rule.
std::unique_ptr<re2::RE2> CompileRule(const std::string& pattern);

// Splits at tabs, dropping empty pieces, into `pieces` (replaced).
void SplitAtTabs(const std::string& text, std::vector<std::string>* pieces);

// Number of entries in the sub-grapheme cache.
size_t CacheSizeForTesting();

}  // namespace grapheme_rewriters_internal

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_GRAPHEME_REWRITERS_H_
