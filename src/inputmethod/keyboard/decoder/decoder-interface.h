// The keyboard decoder's interfaces: the language models it scores words with, and the factory,
// decoder and session through which it is driven. The caller of a creating operation owns what
// it returns; lexicons and language models are lent and must outlive the decoder.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_DECODER_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_DECODER_INTERFACE_H_

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {

// One decoded hypothesis: its words joined by single spaces and its two log scores. Results are
// ordered by spatial_score + language_score, larger first.
struct DecoderResult {
  std::string word;
  float spatial_score = 0.0f;
  float language_score = 0.0f;
};

// Scores word sequences for one session.
class LanguageModelScorerInterface {
 public:
  virtual ~LanguageModelScorerInterface() {}

  // Terms in the model's decoded form; implementations may not support it.
  virtual float DecodedTermsLogProb(const std::vector<std::string>& terms) = 0;
  // Log score of the last term after the ones before it (oldest first); -inf when unknown.
  virtual float TermsLogProb(const std::vector<std::string>& terms) = 0;
  // Appends up to `count` likely next terms with their scores. Does nothing by default.
  virtual void NextTermLogProbs(const std::vector<std::string>& /*terms*/, int /*count*/,
                                std::vector<std::pair<std::string, float>>* /*out*/) {}
};

class LanguageModelInterface {
 public:
  virtual ~LanguageModelInterface() {}

  // A scorer for one session and its two context strings, or null.
  virtual LanguageModelScorerInterface* CreateScorer(const std::string& context,
                                                     const std::string& second_context) = 0;
};

class DecoderSessionInterface {
 public:
  virtual ~DecoderSessionInterface() {}

  // Appends the results of the current input. A non-null `debug` is filled with a record of the
  // search.
  virtual void Decode(std::vector<DecoderResult>* results, DecoderDebug* debug) = 0;
  virtual void SetInput(const TouchData& touch_data, const std::string& context,
                        const std::string& second_context) = 0;
};

class DecoderInterface {
 public:
  virtual ~DecoderInterface() {}

  // A session for one layout, or null when the layout has no usable keys.
  virtual DecoderSessionInterface* CreateSession(const KeyboardLayout& layout) = 0;
};

class DecoderFactoryInterface {
 public:
  virtual ~DecoderFactoryInterface() {}

  virtual DecoderInterface* CreateDecoder(
      const DecoderParams& params, const std::vector<LexiconInterface*>& lexicons,
      const std::vector<LanguageModelInterface*>& language_models) = 0;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_DECODER_INTERFACE_H_
