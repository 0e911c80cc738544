// Tells the candidate lists whether a decoding state agrees with the part of the input the user
// has converted, and what of its text lies beyond the conversion.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_

#include <cstdint>
#include <map>
#include <string>

#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class StateCompatibleFilterInterface {
 public:
  virtual ~StateCompatibleFilterInterface() {}
  virtual bool IsCompatible(const DecodingState& state) = 0;
  virtual std::string GetUnconvertedText(const DecodingState& state) = 0;
};

class StateCompatibleFilter : public StateCompatibleFilterInterface {
 public:
  // The recorder is not owned; without one no state is compatible.
  explicit StateCompatibleFilter(const ConvertedStateRecorder* recorder);

  // True when the state starts at the converted end, or starts inside the conversion and its text
  // continues the converted text of its range (equal to it only when it ends by the converted
  // end).
  bool IsCompatible(const DecodingState& state) override;
  // The state's text after the converted text of its range; all of it when it starts at or after
  // the converted end; empty when it does not continue the converted text.
  std::string GetUnconvertedText(const DecodingState& state) override;

  // Empties the converted-text cache. The cache also empties itself whenever the conversion
  // changed since it was filled.
  void ClearCache();

 private:
  // The texts of the converted states over the range, joined; empty when a text is missing.
  const std::string& GetConvertedText(int start, int end);

  const ConvertedStateRecorder* recorder_;
  std::map<VertexRange, std::string> converted_texts_;
  // The recorder's change count when the cache was last valid.
  uint64_t cached_change_count_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
