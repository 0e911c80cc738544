// The gesture decoder's result record, handed to the input engine's bulk input.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SOURCE_TOKEN_SEQUENCE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SOURCE_TOKEN_SEQUENCE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace i18n_input {
namespace engine {
namespace gesture {

// One candidate of a gesture.
struct SourceTokenSequence {
  // The terms in phrase order: UTF-8 text and the language id of the sub-decoder that produced
  // it (26 when it serves any language).
  std::vector<std::pair<std::string, int32_t>> tokens;
  // How well the touch points match the keys of the words.
  float spatial_score = 0.0f;
  // The spatial score plus the language score.
  float total_score = 0.0f;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SOURCE_TOKEN_SEQUENCE_H_
