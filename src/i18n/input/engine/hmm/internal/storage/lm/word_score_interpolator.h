// WordScoreInterpolator: mixes the scores one word gets from the main, secondary and user
// dictionaries of the generation model into one score, a weighted sum of probabilities formed in
// the log domain. The user dictionary's share λ = N α / (3 + N α) grows with the number N of words
// in all user dictionaries; the main and secondary dictionaries share 1 - λ as 0.8333 : 0.1667.
//
// Interpolate runs for every word the generation model yields, so it uses table-driven base-2
// exponentials and a table-driven natural logarithm instead of libm.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_SCORE_INTERPOLATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_SCORE_INTERPOLATOR_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class WordScoreInterpolator {
 public:
  static constexpr float kDefaultAlpha = 0.0002f;
  // A missing input score takes part as this score.
  static constexpr float kFloorScore = -23.0f;

  WordScoreInterpolator();
  virtual ~WordScoreInterpolator();

  // Stores n (0 as 1) and recomputes the weights when it differs from the count held.
  void SetTotalCount(uint64_t n);
  // Stores a and recomputes the weights when it differs (a NaN always does).
  void SetAlpha(float a);
  // entry->score from its main, secondary and user scores.
  void Interpolate(GenerationEntry* entry) const;

  // ln of this user dictionary's share of all user-dictionary words; set by the generation model.
  void set_source_weight(float weight) { source_weight_ = weight; }
  float source_weight() const { return source_weight_; }
  float alpha() const { return alpha_; }
  uint64_t total_count() const { return total_count_; }
  float log_user_weight() const { return log_user_weight_; }
  float log_main_weight() const { return log_main_weight_; }
  float log_secondary_weight() const { return log_secondary_weight_; }
  float log_main_prior() const { return log_main_prior_; }
  float log_secondary_prior() const { return log_secondary_prior_; }

  // 2^v for v <= 0 from the tables; 0 for v below -127, -inf and NaN.
  static float FastExp2(float v);
  // ln x for x >= 1 from the tables.
  static float FastLn(float x);

 private:
  void Update();

  float alpha_ = kDefaultAlpha;
  uint64_t total_count_ = 1;
  float log_user_weight_ = 0.0f;
  float log_secondary_prior_;
  float log_main_prior_;
  float log_main_weight_ = 0.0f;
  float log_secondary_weight_ = 0.0f;
  float source_weight_ = 0.0f;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_WORD_SCORE_INTERPOLATOR_H_
