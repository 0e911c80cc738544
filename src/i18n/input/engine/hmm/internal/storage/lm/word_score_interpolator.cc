#include "i18n/input/engine/hmm/internal/storage/lm/word_score_interpolator.h"

#include <cmath>
#include <cstring>

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

uint32_t ToBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// The priors, ln 0.1667 and ln 0.8333, as stored bit patterns.
constexpr uint32_t kLogSecondaryPriorBits = 0xBFE551D2;
constexpr uint32_t kLogMainPriorBits = 0xBE3ABCFD;
constexpr float kLog2E = 1.442695f;
constexpr float kLn2 = 0.6931472f;

struct Tables {
  // log2(1 + i/128) for i < 128; then per i the slope of that step per unit of 2^-16.
  float log[256];
  // The mantissa bits of 2^(i/128).
  uint32_t exp_mantissa[128];
  // 2^(j/32768).
  float exp_fine[256];

  Tables() {
    for (int i = 0; i < 128; ++i) {
      const double here = std::log2(1.0 + i / 128.0), next = std::log2(1.0 + (i + 1) / 128.0);
      log[i] = static_cast<float>(here);
      log[128 + i] = static_cast<float>((next - here) / 65536.0);
      exp_mantissa[i] =
          static_cast<uint32_t>(std::llround((std::exp2(i / 128.0) - 1.0) * 8388608.0));
    }
    for (int j = 0; j < 256; ++j) exp_fine[j] = static_cast<float>(std::exp2(j / 32768.0));
  }
};

// Built while the library loads; only read afterwards.
const Tables kTables;

inline float Exp2(const Tables& t, float v) {
  // The bit construction holds for -127 <= v; below it (and for -inf and NaN) the term is 0.
  if (!(v >= -127.0f)) return 0.0f;
  const uint32_t b = ToBits(v + 383.0f);
  const uint32_t bits = ((b & 0x7F8000u) << 8) | t.exp_mantissa[(b >> 8) & 0x7F];
  return FromBits(bits) * t.exp_fine[b & 0xFF];
}

inline float Ln(const Tables& t, float x) {
  const uint32_t b = ToBits(x);
  const int e = static_cast<int>((b >> 23) & 0xFF) - 127;
  const uint32_t i = (b >> 16) & 0x7F;
  const uint32_t f = b & 0xFFFF;
  const float log2 = (t.log[i] + static_cast<float>(e)) + static_cast<float>(f) * t.log[128 + i];
  return log2 * kLn2;
}

}  // namespace

WordScoreInterpolator::WordScoreInterpolator()
    : log_secondary_prior_(FromBits(kLogSecondaryPriorBits)),
      log_main_prior_(FromBits(kLogMainPriorBits)) {
  Update();
}

WordScoreInterpolator::~WordScoreInterpolator() {}

void WordScoreInterpolator::Update() {
  if (total_count_ == 0) total_count_ = 1;
  float lambda = static_cast<float>(total_count_) * alpha_;
  lambda = lambda / (3.0f + lambda);
  log_user_weight_ = std::log(lambda);
  const float rest = std::log(1.0f - lambda);
  log_main_weight_ = log_main_prior_ + rest;
  log_secondary_weight_ = log_secondary_prior_ + rest;
}

void WordScoreInterpolator::SetTotalCount(uint64_t n) {
  if (n == total_count_) return;
  total_count_ = n;
  Update();
}

void WordScoreInterpolator::SetAlpha(float a) {
  if (a == alpha_) return;  // false for a NaN on either side
  alpha_ = a;
  Update();
}

float WordScoreInterpolator::FastExp2(float v) { return Exp2(kTables, v); }

float WordScoreInterpolator::FastLn(float x) { return Ln(kTables, x); }

void WordScoreInterpolator::Interpolate(GenerationEntry* entry) const {
  const float missing = GenerationEntry::kNoScore;
  const float m = entry->main_score == missing ? kFloorScore : entry->main_score;
  const float s = entry->secondary_score == missing ? kFloorScore : entry->secondary_score;
  const float u = entry->user_score == missing ? kFloorScore : entry->user_score + source_weight_;
  const float x1 = m + log_main_weight_;
  const float x2 = s + log_secondary_weight_;
  const float x3 = u + log_user_weight_;
  float top, first, second;  // the largest, then the two others
  if (x1 > x2) {
    if (x1 > x3) {
      top = x1, first = x2, second = x3;
    } else {
      top = x3, first = x2, second = x1;
    }
  } else if (x2 > x3) {
    top = x2, first = x1, second = x3;
  } else {
    top = x3, first = x2, second = x1;
  }
  const float sum =
      (Exp2(kTables, (first - top) * kLog2E) + 1.0f) + Exp2(kTables, (second - top) * kLog2E);
  entry->score = top + Ln(kTables, sum);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
