// The lexicon as the keyboard decoder walks it: positions are value handles that only the
// lexicon makes and reads; the decoder copies them and hands them back.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LEXICON_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LEXICON_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace keyboard {
namespace decoder {

// One lexicon position. `label` is the label of the edge into it: a code point in a code-point
// labelled lexicon, else one UTF-8 byte (0-255); 0 at the root. `node` and `position` belong to
// the lexicon.
struct LexiconNode {
  int32_t label = 0;
  int32_t node = 0;
  int32_t position = 0;
};

class LexiconInterface {
 public:
  virtual ~LexiconInterface() {}

  virtual LexiconNode Root() = 0;
  // The UTF-8 text spelled from the root to the node; empty when unknown.
  virtual std::string NodeText(const LexiconNode& node) = 0;
  // Replaces *children with the node's children, each with its edge label, in the lexicon's
  // order.
  virtual void Children(const LexiconNode& node, std::vector<LexiconNode>* children) = 0;
  // True when a word ends at the node; its score goes to *score.
  virtual bool WordScore(const LexiconNode& node, float* score) = 0;
  // True when the lexicon knows the best score of the words below the node.
  virtual bool PrefixScore(const LexiconNode& node, float* score) = 0;
  virtual bool IsWord(const LexiconNode& node) = 0;
  // PrefixScore is meaningful for this lexicon.
  virtual bool HasPrefixScores() = 0;
  // Labels are code points; false means UTF-8 bytes.
  virtual bool IsCodepointLabeled() = 0;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_LEXICON_INTERFACE_H_
