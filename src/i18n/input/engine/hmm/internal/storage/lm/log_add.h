// ln(e^a + e^b) of two natural-log scores, exactly (libm), for mixing two probabilities.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOG_ADD_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOG_ADD_H_

#include <cmath>

namespace i18n_input {
namespace engine {
namespace hmm {

// When the two differ by more than 126 binary orders of magnitude the smaller adds nothing a
// float can hold, and the larger is the answer.
inline float LogAdd(float a, float b) {
  const double larger = a > b ? a : b;
  const double difference = std::fabs(static_cast<double>(a) - static_cast<double>(b));
  if (!(difference * 1.4426950408889634 <= 126.0)) return static_cast<float>(larger);
  return static_cast<float>(larger + std::log1p(std::exp(-difference)));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOG_ADD_H_
