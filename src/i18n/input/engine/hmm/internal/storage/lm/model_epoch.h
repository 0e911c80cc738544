// ModelEpoch: one count of the changes of the data that a model's readers keep results of from
// key to key (the sources handed over, their options and interpolation weights, the entries of
// the user dictionaries among them). A cache notes the epoch it was made or last checked in and
// is served as it is while the epoch stays; when the epoch moves, the cache checks what it was
// made from again, or is made anew. Epochs start at 1: kNone marks a cache that holds nothing.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_MODEL_EPOCH_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_MODEL_EPOCH_H_

#include <cstdint>

namespace i18n_input {
namespace engine {
namespace hmm {

class ModelEpoch {
 public:
  static constexpr uint64_t kNone = 0;

  uint64_t value() const { return value_; }
  void Bump() { ++value_; }

 private:
  uint64_t value_ = 1;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_MODEL_EPOCH_H_
