// ScoreQuantizer: the table between small integer score codes and float scores.
//
// Level i is float(i) * (max / float(2^bits - 1)) for i = 0 .. k * (2^bits - 1): a uniform grid
// from 0 that reaches max at code 2^bits - 1 and extends to k * max. Every owner uses max 20.0
// and 8 bits, so with k = 1 the codes 0 .. 255 stand for 0.0 .. 20.0 in steps of 20/255; the
// bigram readers use k = 2 (codes up to 510, levels up to 40.0).

#ifndef I18N_INPUT_ENGINE_STORAGE_SCORE_QUANTIZER_H_
#define I18N_INPUT_ENGINE_STORAGE_SCORE_QUANTIZER_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

class ScoreQuantizer {
 public:
  static constexpr float kDefaultMaxScore = 20.0f;
  static constexpr int kDefaultBits = 8;

  ScoreQuantizer() : ScoreQuantizer(1) {}
  explicit ScoreQuantizer(int range_multiplier) : range_multiplier_(range_multiplier) {
    SetRange(kDefaultMaxScore, kDefaultBits);
  }

  void SetRange(float max_score, int bits) {
    bits_ = bits;
    num_codes_ = 1u << bits;
    max_score_ = max_score;
    const uint32_t top = num_codes_ - 1;
    max_level_index_ = static_cast<uint32_t>(range_multiplier_) * top;
    const float step = max_score_ / static_cast<float>(top);
    levels_.resize(static_cast<size_t>(max_level_index_) + 1);
    for (uint32_t i = 0; i <= max_level_index_; ++i) levels_[i] = static_cast<float>(i) * step;
  }

  // The code among 0 .. 2^bits - 1 (whatever k is) whose level is nearest to x; a tie goes to
  // the lower code, anything below 0 gives 0, and anything from level 2^bits - 1 on gives
  // 2^bits - 1. NaN gives 2^bits - 1, the worst score, so a broken score never ranks first.
  int FindNearestLevel(float x) const {
    const uint32_t top = num_codes_ - 1;
    if (std::isnan(x) || x >= levels_[top]) return static_cast<int>(top);
    // i: the first level from 1 on that is not below x. The grid gives a start near it.
    uint32_t i = 1;
    if (levels_[1] > 0.0f && x > levels_[1]) {
      const float guess = x / levels_[1];
      i = guess >= static_cast<float>(top) ? top : std::max(1u, static_cast<uint32_t>(guess));
      while (i > 1 && levels_[i - 1] >= x) --i;
    }
    while (levels_[i] < x) ++i;  // stops at top at the latest: x < levels_[top]
    return static_cast<int>((levels_[i] - x) < (x - levels_[i - 1]) ? i : i - 1);
  }

  // The level of `code`; 0.0 for a code above max_level_index().
  float GetLevel(uint32_t code) const { return code <= max_level_index_ ? levels_[code] : 0.0f; }

  int range_multiplier() const { return range_multiplier_; }
  uint32_t max_level_index() const { return max_level_index_; }
  float max_score() const { return max_score_; }
  int bits() const { return bits_; }
  uint32_t num_codes() const { return num_codes_; }
  const std::vector<float>& levels() const { return levels_; }

 private:
  int32_t range_multiplier_;
  uint32_t max_level_index_ = 0;
  float max_score_ = 0.0f;
  int32_t bits_ = 0;
  uint32_t num_codes_ = 0;
  std::vector<float> levels_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_SCORE_QUANTIZER_H_
