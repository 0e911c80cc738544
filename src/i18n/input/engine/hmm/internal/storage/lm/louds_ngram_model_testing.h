// Test support: the score of a LOUDS n-gram model's 8-bit code as the reader's quantizer computes
// it, to check the reader against. The images themselves come from the kit's writers
// (kit/writers/louds_ngram_model_writer.h).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_TESTING_H_

#include <cstdint>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace louds_testing {

// The score a code stands for, as the reader's quantizer computes it.
inline float CodeLevel(uint8_t code) {
  return static_cast<float>(code) * (20.0f / static_cast<float>(255));
}

}  // namespace louds_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LOUDS_NGRAM_MODEL_TESTING_H_
