/*
 * Checks the delegate first alone and then inside a real ViterbiDecoder. The direct tests cover
 * path limits, clamping of the weight, LogAdd and the detection of completion states. The decoder
 * tests send a single state from vertex 0 to 1 and compare the path's score with the formula
 * worked out by hand, once with a toy model in both history modes and once with no model.
 */
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm/log_add.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/lib/viterbi/viterbi_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using viterbi_testing::ParityProvider;

proto::DecoderSetting Setting(float probability, int base) {
  proto::DecoderSetting setting;
  setting.set_ngram_delegate_probability(probability);
  setting.set_ngram_delegate_int_39(base);
  return setting;
}

TEST(NGramViterbiDecoderDelegateTest, MaxPathsAt) {
  NGramViterbiDecoderDelegate d;
  d.ApplySetting(Setting(0.0f, 77));
  // The values are cut, not rounded: vertex 50 gives 0.112 x 77 = 8.624, so 8. The last step lies
  // between 154, where 0.3 + 7.7 is just 8, and 155, where the result falls slightly below 8 and
  // becomes 7. From there on the 0.1 share keeps the limit at 7.
  const std::vector<std::pair<int, int>> cases = {{0, 77}, {1, 77},  {2, 30},  {3, 23},
                                                  {4, 19}, {6, 15},  {10, 12}, {30, 9},
                                                  {50, 8}, {154, 8}, {155, 7}, {1000, 7}};
  for (const auto& c : cases) EXPECT_EQ(c.second, d.GetMaxPathsAt(c.first)) << c.first;
  d.ApplySetting(Setting(0.0f, 0));
  for (int v : {0, 1, 2, 50}) EXPECT_EQ(0, d.GetMaxPathsAt(v));
  // A negative base is raised to 0, so it behaves just like the base 0 above.
  d.ApplySetting(Setting(0.0f, -5));
  for (int v : {0, 1, 2, 50}) EXPECT_EQ(0, d.GetMaxPathsAt(v));
  // A delegate that never saw a setting has base 0, so its limit must be 0 for the sum to be 77.
  EXPECT_EQ(77, NGramViterbiDecoderDelegate().GetMaxPathsAt(1) + 77);
}

TEST(NGramViterbiDecoderDelegateTest, ProbabilityIsClamped) {
  struct Case {
    float field;
    float p;
  };
  // The inputs are a value below the range, zero, NaN, one that passes unchanged, and two above
  // the range. The clamped value is compared exactly, since it is the bound itself.
  for (const Case& c : std::vector<Case>{{0.0f, 0.0001f},
                                         {-2.0f, 0.0001f},
                                         {NAN, 0.0001f},
                                         {0.25f, 0.25f},
                                         {1.0f, 0.9999f},
                                         {7.0f, 0.9999f}}) {
    NGramViterbiDecoderDelegate d;
    d.ApplySetting(Setting(c.field, 77));
    EXPECT_EQ(c.p, d.probability());
    EXPECT_FLOAT_EQ(static_cast<float>(std::log(static_cast<double>(c.p))), d.log_probability());
    // c.p is widened from float before the subtraction, as in ApplySetting, so both sides start
    // from the same rounded value.
    EXPECT_FLOAT_EQ(static_cast<float>(std::log(1.0 - static_cast<double>(c.p))),
                    d.log_complement());
  }
  NGramViterbiDecoderDelegate d;
  d.ApplySetting(Setting(0.0f, 77));
  EXPECT_NEAR(-9.2103, d.log_probability(), 1e-4);
  EXPECT_NEAR(-0.0001, d.log_complement(), 1e-6);
}

TEST(NGramViterbiDecoderDelegateTest, LogAddIsExact) {
  // The pairs include swapped operands, equal ones, where the sum lies ln 2 = 0.6931 above either,
  // and gaps so wide that the smaller term vanishes.
  const std::vector<std::pair<float, float>> cases = {
      {0.0f, 0.0f},      {-1.0f, -2.0f},   {-2.0f, -1.0f}, {-3.5f, -40.0f},
      {-10.0f, -100.0f}, {-1.0f, -200.0f}, {0.0f, -87.0f}, {-5.0f, -5.0f}};
  for (const auto& c : cases) {
    const double a = c.first, b = c.second;
    // Worked out in double, so the reference's own error is far below the tolerance of 1e-6.
    const double want = std::log(std::exp(a) + std::exp(b));
    EXPECT_NEAR(want, LogAdd(c.first, c.second), 1e-6) << a << " " << b;
  }
  // e^-199 is far too small to change a float, so the larger operand must come back unchanged.
  EXPECT_EQ(-1.0f, LogAdd(-1.0f, -200.0f));
}

// Paths of one state after the start over an order-3 model, scored in history mode as the
// triple (start, start, X) and in key mode from the start history.
class RecordingModel : public viterbi_testing::ToyModel {
 public:
  explicit RecordingModel(bool packed) : ToyModel(3, packed) {}
  // Keeps the words of the latest call. The method is const, hence the mutable field. In key mode
  // the delegate calls HistoryWordCost instead, so the record is filled there only if the toy
  // model passes that call on to NGramCost.
  float NGramCost(const int* words, int nwords, uint64_t* h, int* f) const override {
    last.assign(words, words + nwords);
    return ToyModel::NGramCost(words, nwords, h, f);
  }
  mutable std::vector<int> last;
};

TEST(NGramViterbiDecoderDelegateTest, FirstStateIsScoredAfterTwoStarts) {
  for (bool packed : {false, true}) {
    RecordingModel model(packed);
    NGramViterbiDecoderDelegate d;
    d.ApplySetting(Setting(0.25f, 77));
    d.SetLanguageModel(&model);
    EXPECT_EQ(3, d.GetOrder());
    EXPECT_EQ(packed, d.UsesHistoryKey());
    EXPECT_EQ(model.GetSentenceStartHistory(), d.GetInitialHistoryKey());
    DecodingState x;
    x.word_id = 9;
    x.start_vertex = 0;
    x.end_vertex = 1;
    x.path_score = -0.5f;
    x.entry_score = -2.0f;
    x.extra_score = -0.125f;
    ViterbiDecoder<DecodingState> decoder;
    ViterbiDecoder<DecodingState>::Options options;
    options.max_vertex = 2;
    options.paths_per_group = 4;
    decoder.Initialize(options, &d);
    decoder.AddPath(0, 1, &x);
    decoder.Decode(1);
    // The start word has id 1 here, and both modes must present the same three words to the model.
    EXPECT_EQ((std::vector<int>{1, 1, 9}), model.last);
    std::vector<ViterbiDecoder<DecodingState>::Path> paths;
    decoder.GetBestPaths(1, &paths);
    ASSERT_EQ(1u, paths.size());
    // The qualified call bypasses the recording override, which would otherwise assign last from a
    // range inside itself.
    const float lm = model.ToyModel::NGramCost(model.last.data(), 3, nullptr, nullptr);
    // The terms are added in the same order as in GetTransitionScore, because the scores are
    // compared exactly and another order could round differently.
    const float want = LogAdd(x.entry_score + d.log_probability(), lm + d.log_complement()) +
                       x.path_score + x.extra_score;
    EXPECT_EQ(want, paths[0].score);
  }
}

TEST(NGramViterbiDecoderDelegateTest, WithoutModel) {
  NGramViterbiDecoderDelegate d;
  d.ApplySetting(Setting(0.7f, 77));
  EXPECT_EQ(1, d.GetOrder());
  EXPECT_FALSE(d.UsesHistoryKey());
  EXPECT_EQ(0u, d.GetInitialHistoryKey());
  // Setting a model and taking it away again shows that the order falls back from 2 to 1.
  viterbi_testing::ToyModel model(2, true);
  d.SetLanguageModel(&model);
  EXPECT_EQ(2, d.GetOrder());
  d.SetLanguageModel(nullptr);
  EXPECT_EQ(1, d.GetOrder());
  DecodingState x;
  x.word_id = 0;  // Invalid for a model, fine without one.
  x.path_score = -1.5f;
  x.entry_score = -2.25f;
  x.extra_score = -7.0f;
  ViterbiDecoder<DecodingState> decoder;
  ViterbiDecoder<DecodingState>::Options options;
  options.max_vertex = 1;
  options.paths_per_group = 1;
  options.transition_offset = 0.5f;
  decoder.Initialize(options, &d);
  decoder.AddPath(0, 1, &x);
  decoder.Decode(1);
  std::vector<ViterbiDecoder<DecodingState>::Path> paths;
  decoder.GetBestPaths(1, &paths);
  ASSERT_EQ(1u, paths.size());
  // The result is -3.25: path and entry score plus the decoder's transition offset. The extra
  // score of -7 must not show up, and neither must the weight 0.7.
  EXPECT_EQ(-1.5f - 2.25f + 0.5f, paths[0].score);
}

TEST(NGramViterbiDecoderDelegateTest, CompletionStates) {
  NGramViterbiDecoderDelegate d;
  ParityProvider provider;
  DecodingState s;
  EXPECT_FALSE(d.IsCompletionState(s));  // No provider.
  // With this provider, entry 3 counts as a completion and entry 4 does not, so the answer depends
  // on the provider and the entry id together.
  s.provider = &provider;
  s.entry_id = 3;
  EXPECT_TRUE(d.IsCompletionState(s));
  s.entry_id = 4;
  EXPECT_FALSE(d.IsCompletionState(s));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
