// Entry to the keyboard decoder: the factory makes a decoder holding the parameters, lexicons
// and language models; the decoder makes one session per keyboard layout.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_

#include <vector>

#include "inputmethod/keyboard/decoder/decoder-interface.h"

namespace keyboard {
namespace decoder {

class DecoderFactory : public DecoderFactoryInterface {
 public:
  DecoderInterface* CreateDecoder(
      const DecoderParams& params, const std::vector<LexiconInterface*>& lexicons,
      const std::vector<LanguageModelInterface*>& language_models) override;
};

class Decoder : public DecoderInterface {
 public:
  // The search keeps a lexicon's index in one byte.
  static constexpr int kMaxLexicons = 127;
  // Tokens a session may allocate in advance.
  static constexpr int kMaxTokenPoolSize = 100000;

  Decoder(const DecoderParams& params, const std::vector<LexiconInterface*>& lexicons,
          const std::vector<LanguageModelInterface*>& language_models);

  // Null when the layout has no usable keys.
  DecoderSessionInterface* CreateSession(const KeyboardLayout& layout) override;

  const DecoderParams& params() const { return params_; }
  const std::vector<LexiconInterface*>& lexicons() const { return lexicons_; }
  const std::vector<LanguageModelInterface*>& language_models() const { return language_models_; }

 private:
  DecoderParams params_;
  std::vector<LexiconInterface*> lexicons_;
  std::vector<LanguageModelInterface*> language_models_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_
