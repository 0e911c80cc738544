// GestureDecoderImpl: one gesture sub-decoder. It owns the lexicons and language models it is
// given, a keyboard decoder over them made on the first decode, and one decoder session over
// the keyboard layout it took last, so that a growing trace extends the session's touch path.
// The raw results of the last decode are kept for GetFilteredResults.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/gesture_decoder_interface.h"
#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/decoder-interface.h"

namespace i18n_input {
namespace engine {
namespace gesture {

class GestureDecoderImpl : public GestureDecoderInterface {
 public:
  typedef proto::Config_SubDecoderConfig SubDecoderConfig;

  explicit GestureDecoderImpl(const SubDecoderConfig& config);
  ~GestureDecoderImpl() override;
  GestureDecoderImpl(const GestureDecoderImpl&) = delete;
  GestureDecoderImpl& operator=(const GestureDecoderImpl&) = delete;

  // Not done by a sub-decoder (its manager rebuilds it): logs an error.
  void ReloadOnDataOrSettingChanged() override;
  void ResetUserId(const char* user_id, int length) override;
  // Taken when this sub-decoder serves any language, or `language_id` is its own or 26; taking
  // a layout drops the session and the raw results.
  void SetKeyboardLayout(int language_id, const keyboard::decoder::KeyboardLayout& layout) override;
  int Decode(const keyboard::decoder::TouchData& touch_data,
             std::vector<SourceTokenSequence>* results) override;
  int Decode(const keyboard::decoder::TouchData& touch_data,
             std::vector<SourceTokenSequence>* results, const std::string& context,
             const std::string& second_context) override;
  int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                  std::vector<keyboard::decoder::DecoderResult>* raw_results) override;
  int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                  std::vector<keyboard::decoder::DecoderResult>* raw_results,
                  const std::string& context, const std::string& second_context) override;
  void Reset() override;
  int GetFilteredResults(const std::vector<std::string>& words,
                         std::vector<SourceTokenSequence>* results) override;

  // Take over `model` / `lexicon`; the decoder and session are made anew on the next decode.
  virtual void AddLanguageModel(std::unique_ptr<keyboard::decoder::LanguageModelInterface> model);
  virtual void AddLexicon(std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon);

  const SubDecoderConfig& config() const { return config_; }
  const keyboard::decoder::KeyboardLayout& keyboard_layout() const { return keyboard_layout_; }
  int num_language_models() const { return static_cast<int>(language_models_.size()); }
  int num_lexicons() const { return static_cast<int>(lexicons_.size()); }
  bool has_session() const { return session_ != nullptr; }

 private:
  // Drops the session and the decoder, so both are made again over the current lists.
  void DropDecoder();
  // Fills `results` (emptied first) from the raw results that continue `prefix`; the count.
  int BuildResults(const std::string& prefix, std::vector<SourceTokenSequence>* results) const;

  const SubDecoderConfig config_;
  keyboard::decoder::KeyboardLayout keyboard_layout_;
  std::vector<std::unique_ptr<keyboard::decoder::LanguageModelInterface>> language_models_;
  std::vector<std::unique_ptr<keyboard::decoder::LexiconInterface>> lexicons_;
  // The decoder reads the lists and the session the decoder: each goes before what it reads.
  std::unique_ptr<keyboard::decoder::DecoderInterface> decoder_;
  std::unique_ptr<keyboard::decoder::DecoderSessionInterface> session_;
  std::vector<keyboard::decoder::DecoderResult> raw_results_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_
