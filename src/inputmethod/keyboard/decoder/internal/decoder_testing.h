// Test kit of the keyboard decoder: an in-memory lexicon, a QWERTY layout as hosts send it, and
// a maker of gesture traces and tap sequences over it.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TESTING_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TESTING_H_

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace decoder_testing {

// A trie over UTF-8 words, labelled with code points or with bytes. Node ids index the node
// table; children come in ascending label order. With prefix scores, every node knows the best
// word score below it.
class TestLexicon : public LexiconInterface {
 public:
  TestLexicon(const std::vector<std::pair<std::string, float>>& words, bool codepoint_labeled,
              bool prefix_scores);

  LexiconNode Root() override;
  std::string NodeText(const LexiconNode& node) override;
  void Children(const LexiconNode& node, std::vector<LexiconNode>* children) override;
  bool WordScore(const LexiconNode& node, float* score) override;
  bool PrefixScore(const LexiconNode& node, float* score) override;
  bool IsWord(const LexiconNode& node) override;
  bool HasPrefixScores() override { return prefix_scores_; }
  bool IsCodepointLabeled() override { return codepoint_labeled_; }

  // Test hooks: nodes below which PrefixScore declines; a node's raw children to append to.
  void DeclinePrefixScore(int32_t node) { nodes_[node].decline_prefix = true; }
  void AddRawChild(int32_t parent, int32_t label);
  int32_t FindNode(const std::string& text) const;
  int num_nodes() const { return static_cast<int>(nodes_.size()); }

 private:
  struct Node {
    int32_t label = 0;
    std::string text;
    std::vector<int32_t> children;
    bool is_word = false;
    bool decline_prefix = false;
    float word_score = 0.0f;
    float prefix_score = -1e30f;
  };
  int32_t Child(int32_t parent, int32_t label, bool create);
  bool Valid(const LexiconNode& node) const {
    return node.node >= 0 && node.node < static_cast<int32_t>(nodes_.size());
  }

  bool codepoint_labeled_;
  bool prefix_scores_;
  std::vector<Node> nodes_;
};

// QWERTY as hosts send it: key_width 100, key centres 100 apart, rows 100 apart (q at (50, 50),
// a at (100, 150), z at (150, 250)), and a space bar five keys wide centred under b.
KeyboardLayout QwertyLayout();

// The centre of the key that types `codepoint` (lower-cased ASCII); false when none.
bool KeyCentre(const KeyboardLayout& layout, int32_t codepoint, float* x, float* y);

struct TraceOptions {
  // Gaussian noise of each key centre, in key widths.
  float noise = 0.0f;
  // Extra time spent at each key centre (milliseconds); adds points there.
  int dwell = 0;
  // Distance between samples, in key widths, and time per sample.
  float step = 0.1f;
  int step_time = 10;
  uint32_t seed = 1;
  // The second letter of a double (the same key twice): with a radius (key widths), a loop of
  // that radius above the key from its centre back to it; with a pause (milliseconds), that
  // much time at the key.
  float double_loop_radius = 0.0f;
  int double_pause = 0;
};

// A gesture over the keys of the word's letters (letters without a key are passed over): DOWN,
// MOVE points every `step` key widths along the lines between the (noisy) centres (and around
// the loops of doubles), UP.
TouchData MakeTrace(const KeyboardLayout& layout, const std::string& word,
                    const TraceOptions& options);
// Taps at the (noisy) key centres of the word's letters, with their code points typed; each
// offset is at most `clip` key widths long.
TouchData MakeTaps(const KeyboardLayout& layout, const std::string& word, float noise,
                   uint32_t seed, float clip = 1e30f);
// The growing prefixes of a trace (from two points), each ending with a MOVE point but the
// last, which is the whole trace.
std::vector<TouchData> GrowingPrefixes(const TouchData& trace);

}  // namespace decoder_testing
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TESTING_H_
