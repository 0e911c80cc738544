// GestureDecoderInterface: the gesture engine behind one gesture decoder handle of the host. A
// decode turns a touch trace over the keyboard layout set last into result records for the
// input engine's bulk input, or into the keyboard decoder's raw results.
//
// Used by one thread at a time; it takes no lock.

#ifndef I18N_INPUT_ENGINE_GESTURE_GESTURE_DECODER_INTERFACE_H_
#define I18N_INPUT_ENGINE_GESTURE_GESTURE_DECODER_INTERFACE_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "inputmethod/keyboard/decoder/decoder-interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace i18n_input {
namespace engine {
namespace gesture {

class GestureDecoderInterface {
 public:
  virtual ~GestureDecoderInterface() {}

  // Follows changes of the configuration and of the data behind it.
  virtual void ReloadOnDataOrSettingChanged() = 0;
  virtual void ResetUserId(const char* user_id, int length) = 0;
  // The layout of `language_id` (26: any language).
  virtual void SetKeyboardLayout(int language_id,
                                 const keyboard::decoder::KeyboardLayout& layout) = 0;
  // Appends the results of the touch data to `results`; returns its element count. The form
  // without contexts passes two empty ones.
  virtual int Decode(const keyboard::decoder::TouchData& touch_data,
                     std::vector<SourceTokenSequence>* results) = 0;
  virtual int Decode(const keyboard::decoder::TouchData& touch_data,
                     std::vector<SourceTokenSequence>* results, const std::string& context,
                     const std::string& second_context) = 0;
  // The same with the keyboard decoder's raw results.
  virtual int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                          std::vector<keyboard::decoder::DecoderResult>* raw_results) = 0;
  virtual int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                          std::vector<keyboard::decoder::DecoderResult>* raw_results,
                          const std::string& context, const std::string& second_context) = 0;
  // Forgets the results of the last decode.
  virtual void Reset() = 0;
  // The results of the last decode that continue `words` (joined by spaces), with those words
  // cut off; nothing is decoded. Returns the element count of `results`.
  virtual int GetFilteredResults(const std::vector<std::string>& words,
                                 std::vector<SourceTokenSequence>* results) = 0;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_GESTURE_DECODER_INTERFACE_H_
