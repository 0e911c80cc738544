/*
 * Compares the table-driven mixing of scores with the same mixture computed in double precision,
 * and checks the weights and table functions behind it on their own. The reference takes its
 * weights from the interpolator under test, so a wrong weight would pass the random comparison;
 * the weight test catches that with values worked out by hand. The remaining tests cover missing
 * scores, the cutoff of the exponential and inputs far apart.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/word_score_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Lets the priors be compared bit for bit, where a float comparison with a tolerance would hide a
// changed last digit.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The exact mixture in double: ln(λ e^u' + (1 - λ)(0.8333 e^m' + 0.1667 e^s')), primes being
// the inputs with -23 for missing ones (and the source weight added to a present user score).
double Exact(const WordScoreInterpolator& w, const GenerationEntry& e) {
  const double missing = GenerationEntry::kNoScore;
  const double m = e.main_score == missing ? -23.0 : e.main_score;
  const double s = e.secondary_score == missing ? -23.0 : e.secondary_score;
  const double u = e.user_score == missing ? -23.0 : e.user_score + w.source_weight();
  const double x[3] = {m + w.log_main_weight(), s + w.log_secondary_weight(),
                       u + w.log_user_weight()};
  // With the largest term taken out, one exponential is exactly 1 and the sum lies between 1 and
  // 3, so the logarithm never sees 0 even when all scores are very low.
  const double top = std::max(x[0], std::max(x[1], x[2]));
  return top + std::log(std::exp(x[0] - top) + std::exp(x[1] - top) + std::exp(x[2] - top));
}

TEST(WordScoreInterpolatorTest, PriorsAndWeights) {
  WordScoreInterpolator w;
  EXPECT_EQ(Bits(w.log_secondary_prior()), 0xBFE551D2u);
  EXPECT_EQ(Bits(w.log_main_prior()), 0xBE3ABCFDu);
  EXPECT_NEAR(std::exp(w.log_secondary_prior()) + std::exp(w.log_main_prior()), 1.0, 1e-4);
  EXPECT_EQ(w.total_count(), 1u);
  EXPECT_FLOAT_EQ(w.alpha(), 0.0002f);
  EXPECT_NEAR(std::exp(w.log_user_weight()), 0.0002 / 3.0002, 1e-9);
  w.SetTotalCount(15000);
  // 15000 * 0.0002 = 3, so the user share is 3 / (3 + 3) = 0.5 and the other half goes to the main
  // and secondary dictionaries.
  EXPECT_NEAR(std::exp(w.log_user_weight()), 0.5, 1e-6);
  EXPECT_NEAR(w.log_main_weight(), w.log_main_prior() + std::log(0.5), 1e-6);
  EXPECT_NEAR(w.log_secondary_weight(), w.log_secondary_prior() + std::log(0.5), 1e-6);
  w.SetTotalCount(0);  // stored as 1
  EXPECT_EQ(w.total_count(), 1u);
  EXPECT_NEAR(std::exp(w.log_user_weight()), 0.0002 / 3.0002, 1e-9);
  // The count is still 1 here, so the share is 0.001 / (3 + 0.001).
  w.SetAlpha(0.001f);
  EXPECT_NEAR(std::exp(w.log_user_weight()), 0.001 / 3.001, 1e-8);
}

TEST(WordScoreInterpolatorTest, CloseToTheExactMixture) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> score(-60.0f, 0.0f);
  // Counts 0 and 1 give the same weights; 1000000000 gives a user share of about 0.999985, which
  // leaves the other two dictionaries almost nothing.
  for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{15000}, uint64_t{1000000000}}) {
    WordScoreInterpolator w;
    w.SetTotalCount(n);
    for (int i = 0; i < 20000; ++i) {
      GenerationEntry e;
      // Every combination of missing inputs, and random ones.
      const int missing = i % 8;
      e.main_score = missing & 1 ? GenerationEntry::kNoScore : score(rng);
      e.secondary_score = missing & 2 ? GenerationEntry::kNoScore : score(rng);
      e.user_score = missing & 4 ? GenerationEntry::kNoScore : score(rng);
      // 3 and 8 have no common factor, so any 24 iterations in a row pair each combination of
      // missing scores with both source weights.
      w.set_source_weight(i % 3 == 0 ? -0.7f : 0.0f);
      w.Interpolate(&e);
      ASSERT_NEAR(e.score, Exact(w, e), 1e-3)
          << n << " " << e.main_score << " " << e.secondary_score << " " << e.user_score;
    }
  }
}

TEST(WordScoreInterpolatorTest, EdgeCases) {
  WordScoreInterpolator w;
  GenerationEntry none;
  w.Interpolate(&none);
  // All three inputs count as -23 and the weights add up to about 1, so the mixture is -23 again.
  EXPECT_NEAR(none.score, -23.0, 1e-3);

  GenerationEntry main;
  main.main_score = -2.0f;
  w.Interpolate(&main);
  const double lambda = std::exp(static_cast<double>(w.log_user_weight()));
  EXPECT_NEAR(main.score,
              std::log(0.8333 * (1 - lambda) * std::exp(-2.0) +
                       (0.1667 * (1 - lambda) + lambda) * std::exp(-23.0)),
              1e-3);

  // The source weight applies to a present user score only.
  w.SetTotalCount(15000);
  w.set_source_weight(-1.0f);
  GenerationEntry user, no_user;
  user.user_score = -1.0f;
  w.Interpolate(&user);
  EXPECT_NEAR(user.score, Exact(w, user), 1e-3);
  // The present user score becomes -1 + -1 = -2 at weight 0.5; the two missing ones share the
  // other 0.5 at -23.
  EXPECT_NEAR(user.score, std::log(0.5 * std::exp(-2.0) + 0.5 * std::exp(-23.0)), 1e-3);
  w.Interpolate(&no_user);
  // If the source weight were added to the floor score too, this would be about -23.38.
  EXPECT_NEAR(no_user.score, -23.0, 1e-3);
}

TEST(WordScoreInterpolatorTest, FastFunctions) {
  // From -126 on: at floor(v) = -127 the exponent field is 0 (a denormal; the terms are ~1e-38).
  for (float v = -126.0f; v <= 0.0f; v += 0.37f) {
    EXPECT_NEAR(WordScoreInterpolator::FastExp2(v) / std::exp2(v), 1.0, 1e-4) << v;
  }
  EXPECT_FLOAT_EQ(WordScoreInterpolator::FastExp2(0.0f), 1.0f);
  // -127.5 lies just below the cutoff, and NaN takes the same path because it fails every ordered
  // comparison.
  for (float v : {-127.5f, -1000.0f, -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(WordScoreInterpolator::FastExp2(v), 0.0f) << v;
  }
  // Interpolate passes sums from 1 to 3 only, as the largest term counts as 1 and the two others
  // as at most 1 each.
  for (float x = 1.0f; x <= 3.0f; x += 0.013f) {
    EXPECT_NEAR(WordScoreInterpolator::FastLn(x), std::log(x), 2e-5) << x;
  }
  // Inputs 100 apart: the smaller terms vanish instead of turning into garbage.
  WordScoreInterpolator w;
  GenerationEntry far;
  far.main_score = -0.5f;
  far.secondary_score = -99.0f;
  far.user_score = -99.5f;
  // Both smaller terms fall below 2^-127 relative to the largest, so they count as 0, the sum is 1
  // and its logarithm adds nothing.
  w.Interpolate(&far);
  EXPECT_NEAR(far.score, -0.5f + w.log_main_weight(), 1e-4);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
