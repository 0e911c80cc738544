/*
 * Tests the classifier from its dot products up to whole models. Scores are compared with stored
 * reference cases, with hand-computed raw scores and, bit for bit, with results from other threads
 * or from a serialized twin of a compiled-in model. TwoClassRawModel and TwoLayerModel supply
 * small models, which the refusal tests damage one field at a time before serializing them.
 * Features supplies repeatable inputs, and Bits makes float comparisons exact.
 */
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "learning/lib/zeqo/models/loglin/compiled_small_loglin_classifiers.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_model_testing.h"
#include "testing/log_capture.h"

namespace zeqo {
namespace {

using loglin_testing::HiddenLayerSpec;
using loglin_testing::ModelSpec;
using loglin_testing::SerializeModel;

// The names go without the "SmallLogLinClassifier" prefix, which
// CreateCompiledSmallLogLinClassifier puts in front itself.
constexpr char kCharName[] = "zh20150406_wemoji_i18n_bundle_char";
constexpr char kSegmenterName[] = "zh20150406_wemoji_i18n_bundle_segmenter";

// Returns a value, so it can record a failure but not abort the test. An unreadable file gives an
// empty string, which LoadModel then refuses as a truncated header.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "name n v0 v1 ..." with hex floats.
std::vector<double> ParseLine(const std::string& line, const std::string& name) {
  std::istringstream in(line);
  std::string word;
  size_t n = 0;
  in >> word >> n;
  EXPECT_EQ(word, name);
  std::vector<double> values;
  // Goes through a word and strtod because stream extraction into a double does not reliably
  // accept hex floats, which carry the reference values without rounding.
  for (size_t i = 0; i < n && in >> word; ++i) values.push_back(strtod(word.c_str(), nullptr));
  EXPECT_EQ(values.size(), n);
  return values;
}

// Comparing bit patterns is stricter than comparing floats: it tells 0.0 from -0.0, and a NaN
// equals itself.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// A deterministic feature vector in [-2, 2).
std::vector<float> Features(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  // The + 1 gives seed 0 a nonzero start. From state 0 the shifts and xors below would produce
  // zeros for ever.
  uint32_t x = seed * 2654435761u + 1;
  for (float& f : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The remainder runs from 0 to 3999, so the values go from -2.0 to 1.999 in steps of 0.001.
    f = static_cast<float>(x % 4000) / 1000.0f - 2.0f;
  }
  return v;
}

// Each .expect file holds pairs of lines, the features and then their reference scores.
TEST(SmallLogLinClassifierTest, RandomModelsAgreeWithTheNumpyReference) {
  int vectors = 0;
  for (int n = 0; n < 50; ++n) {
    char name[32];
    snprintf(name, sizeof(name), "/case_%03d", n);
    SCOPED_TRACE(name);
    SmallLogLinClassifier classifier;
    ASSERT_TRUE(classifier.LoadModel(ReadFile(std::string(HMM_LOGLIN_CASES) + name + ".model")));
    std::istringstream expect(ReadFile(std::string(HMM_LOGLIN_CASES) + name + ".expect"));
    std::string features_line, scores_line;
    while (std::getline(expect, features_line) && std::getline(expect, scores_line)) {
      const std::vector<double> f = ParseLine(features_line, "features");
      const std::vector<double> want = ParseLine(scores_line, "scores");
      const std::vector<float> features(f.begin(), f.end());
      std::vector<float> scores;
      const int best = classifier.Classify(features, &scores);
      ASSERT_EQ(scores.size(), want.size());
      double total = 0;
      // The second-best index starts at a class other than 0 where there is one. If that turns out
      // to be the best class, the second loop replaces it with the first other index it meets.
      size_t want_best = 0, want_second = want.size() > 1 ? 1 : 0;
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(scores[i], want[i], 1e-3) << "class " << i;
        // The scores are logarithms, so their exponentials must add up to 1 whatever the reference
        // says.
        total += std::exp(static_cast<double>(scores[i]));
        if (want[i] > want[want_best]) want_best = i;
      }
      for (size_t i = 0; i < want.size(); ++i) {
        if (i != want_best && (want_second == want_best || want[i] > want[want_second])) {
          want_second = i;
        }
      }
      // Each score may be off by 1e-3, so two classes closer than 2e-3 could legitimately change
      // places. The label is compared when the gap is wider, or when there is a single class.
      if (want.size() == 1 || want[want_best] - want[want_second] > 2e-3) {
        EXPECT_EQ(best, static_cast<int>(want_best));
      }
      EXPECT_NEAR(total, 1.0, 1e-5);
      ++vectors;
    }
  }
  // Fifty models with three vectors each. Without this count an empty .expect file would skip the
  // inner loop and pass unnoticed.
  EXPECT_EQ(vectors, 150);
}

// Offset 0 and scale 1 make the weight bytes the weights themselves, so raw scores can be worked
// out by hand: features {3, 1} give 3 * 1 = 3 and 1 * 2 = 2.
ModelSpec TwoClassRawModel(uint8_t flags) {
  ModelSpec spec;
  spec.num_classes = 2;
  spec.num_inputs = 2;
  spec.flags = flags;
  spec.output_offset = 0.0f;
  spec.output_scale = 1.0f;
  spec.output_rows = {{1, 0}, {0, 2}};
  return spec;
}

// Log-softmax of raw scores, for the hand-made cases.
std::vector<double> LogSoftmax(const std::vector<double>& raw) {
  // Works in double and with plain exp and log, independently of LogSumExp. The input must not be
  // empty.
  double top = raw[0];
  for (double r : raw) top = std::max(top, r);
  double sum = 0;
  for (double r : raw) sum += std::exp(r - top);
  std::vector<double> out;
  out.reserve(raw.size());
  for (double r : raw) out.push_back(r - top - std::log(sum));
  return out;
}

TEST(SmallLogLinClassifierTest, DotProductsEqualTheirPortableFormsBitForBit) {
  // Covers no block at all, a single block, and 9 and 69 blocks; the functions accept multiples of
  // 16 alone.
  for (uint32_t n : {0u, 16u, 144u, 1104u}) {
    std::vector<float> x = Features(n, n + 1), w = Features(n, n + 2), xp(n);
    std::vector<uint8_t> a(n), b(n);
    for (uint32_t t = 0; t < n; ++t) {
      // Odd multipliers modulo 256 run through all byte values, so the longer arrays include 0 and
      // 255.
      a[t] = static_cast<uint8_t>(t * 37 + 11);
      b[t] = static_cast<uint8_t>(255 - t * 13);
    }
    // The two byte-weight forms take the permuted inputs, while DotFloat takes x as it is.
    loglin_internal::PermuteForDot(x.data(), xp.data(), n);
    EXPECT_EQ(loglin_internal::DotUint8(a.data(), b.data(), n),
              loglin_internal::PortableDotUint8(a.data(), b.data(), n));
    EXPECT_EQ(Bits(loglin_internal::DotFloat(x.data(), w.data(), n)),
              Bits(loglin_internal::PortableDotFloat(x.data(), w.data(), n)));
    EXPECT_EQ(Bits(loglin_internal::DotFloatUint8(xp.data(), a.data(), n)),
              Bits(loglin_internal::PortableDotFloatUint8(xp.data(), a.data(), n)));
    // The permuted layout still gives the dot product of x and a.
    double exact = 0;
    // Multiplies x and a in plain order. Equality of the two forms would not reveal a wrong
    // permutation, as both read the same layout; this sum does.
    for (uint32_t t = 0; t < n; ++t) exact += double{x[t]} * a[t];
    EXPECT_NEAR(loglin_internal::DotFloatUint8(xp.data(), a.data(), n), exact,
                1e-4 * (1 + std::fabs(exact)));
  }
  // 66048 is the largest multiple of 16 within the hidden stride limit. With all bytes at 255 the
  // sum is 4294771200, which still fits 32 bits unsigned but is far beyond the signed range.
  std::vector<uint8_t> full(66048, 255);
  EXPECT_EQ(loglin_internal::DotUint8(full.data(), full.data(), 66048), 255u * 255u * 66048u);
}

TEST(SmallLogLinClassifierTest, HandMadeModels) {
  // One input and a bias: feature 1 gives 1 * 1 + 2 * 1 = 3 for the first class and 3 * 1 + 0 = 3
  // for the second, a tie. An empty vector puts the bias at index 0, on the input's weights, and
  // gives 1 and 3.
  ModelSpec bias = TwoClassRawModel(loglin_testing::kOutputBias);
  bias.num_inputs = 1;
  bias.output_rows = {{1, 2}, {3, 0}};
  ModelSpec offset = TwoClassRawModel(0);
  // The bytes {1, 0} and {0, 2} now stand for the weights {-0.5, -1} and {-1, 0}.
  offset.output_offset = -1.0f;
  offset.output_scale = 0.5f;
  // A hidden layer over a constant input: the range is widened, nothing divides by zero.
  ModelSpec flat;
  flat.num_classes = 2;
  flat.num_inputs = 1;
  flat.flags = loglin_testing::kHiddenLayers;
  flat.output_rows = {{1}, {2}};
  HiddenLayerSpec layer;
  // Sixteen inputs without a bias fill the stride exactly, so neither padding nor a bias of 1.0
  // widens the range of the constant input.
  layer.inputs = 16;
  layer.outputs = 1;
  layer.offset = 0.0f;
  layer.scale = 1.0f;
  layer.rows = {std::vector<uint8_t>(16, 1)};
  // The hidden output is 0, which makes both raw scores 0 and leaves the tie to the lower index.
  flat.hidden = {layer};

  // The tanh case picks features for which the flag changes the winner: raw scores 3 and 2 favour
  // class 0, but tanh(3) = 0.995 and 2 * tanh(1) = 1.523 favour class 1.
  const struct {
    const char* name;
    ModelSpec spec;
    std::vector<float> features;
    // Scores before normalisation; the test turns them into log-probabilities with LogSoftmax.
    std::vector<double> raw;
    int best;
  } kCases[] = {
      {"raw features, no bias", TwoClassRawModel(0), {3, 1}, {3, 2}, 0},
      {"tanh without hidden layers",
       TwoClassRawModel(loglin_testing::kTanh),
       {3, 1},
       {std::tanh(3.0), 2 * std::tanh(1.0)},
       1},
      {"equal scores: lower index", bias, {1}, {3, 3}, 0},
      // The bias lands right after the values passed: at index 0 of an empty vector.
      {"short vector: bias after the values", bias, {}, {1, 3}, 1},
      {"offset and scale", offset, {2, 4}, {2 * -0.5 + 4 * -1.0, 2 * -1.0 + 4 * 0.0}, 1},
      {"short vector padded with zeros", TwoClassRawModel(0), {3}, {3, 0}, 0},
      {"constant hidden input", flat, std::vector<float>(16, 0.0f), {0, 0}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SmallLogLinClassifier classifier;
    ASSERT_TRUE(classifier.LoadModel(SerializeModel(c.spec)));
    std::vector<float> scores;
    EXPECT_EQ(classifier.Classify(c.features, &scores), c.best);
    const std::vector<double> want = LogSoftmax(c.raw);
    ASSERT_EQ(scores.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(scores[i], want[i], 1e-5);
  }
}

TEST(SmallLogLinClassifierTest, NoClassesAndEmptyBatches) {
  ModelSpec spec;
  spec.num_inputs = 5;
  SmallLogLinClassifier classifier;
  ASSERT_TRUE(classifier.LoadModel(SerializeModel(spec)));
  // The old contents are there to show that Classify empties the vector instead of leaving it
  // alone. The same goes for the labels and batch scores below.
  std::vector<float> scores = {1, 2};
  EXPECT_EQ(classifier.Classify({1, 2, 3}, &scores), -1);
  EXPECT_TRUE(scores.empty());

  std::vector<int> labels = {4};
  std::vector<std::vector<float>> batch_scores = {{1}};
  classifier.ClassifyBatch({}, &labels, &batch_scores);
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(batch_scores.empty());

  SmallLogLinClassifier two;
  ASSERT_TRUE(two.LoadModel(SerializeModel(TwoClassRawModel(0))));
  // The raw scores are {3, 2} and {0, 2}, so the labels differ and a mix-up in the order of the
  // batch would show.
  two.ClassifyBatch({{3, 1}, {0, 1}}, &labels, &batch_scores);
  EXPECT_EQ(labels, (std::vector<int>{0, 1}));
  ASSERT_EQ(batch_scores.size(), 2u);
  EXPECT_EQ(batch_scores[1].size(), 2u);
}

// A model with two hidden layers and every flag, for the refusal tests.
ModelSpec TwoLayerModel() {
  // The widths chain together: 6 features plus a bias give rows of 7 bytes, 5 outputs plus a bias
  // rows of 6, and 4 outputs plus a bias the output rows of 5. Every stride is rounded to 16.
  ModelSpec spec;
  spec.num_classes = 3;
  spec.num_inputs = 4;
  spec.flags = loglin_testing::kOutputBias | loglin_testing::kHiddenLayers |
               loglin_testing::kFirstHiddenBias | loglin_testing::kTanh |
               loglin_testing::kExplicitLayerCount;
  spec.output_offset = -0.5f;
  spec.output_scale = 0.01f;
  spec.output_rows = {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {9, 9, 9, 9, 9}};
  HiddenLayerSpec first;
  first.inputs = 6;
  first.outputs = 5;
  first.offset = -0.5f;
  first.scale = 0.004f;
  // One byte depends on the row number, so the rows, and with them the outputs, are not all alike.
  for (uint8_t r = 0; r < 5; ++r) first.rows.push_back({r, 7, 200, 3, 90, 1, 255});
  HiddenLayerSpec second;
  second.inputs = 5;
  second.outputs = 4;
  second.offset = -0.5f;
  second.scale = 0.004f;
  for (uint8_t r = 0; r < 4; ++r) second.rows.push_back({10, r, 30, 250, 0, 128});
  spec.hidden = {first, second};
  return spec;
}

TEST(SmallLogLinClassifierTest, RefusedModelsLeaveTheObjectUnchanged) {
  const std::string good = SerializeModel(TwoLayerModel());
  SmallLogLinClassifier classifier;
  ASSERT_TRUE(classifier.LoadModel(good));
  // Six values, as many as the first hidden layer declares.
  const std::vector<float> features = {0.5f, -1.0f, 2.0f, 0.0f, 1.0f, -0.25f};
  std::vector<float> before;
  const int best_before = classifier.Classify(features, &before);

  // Checks the return value, the logged reason and that the model loaded before still gives the
  // same bits. A load that wrote into the object before refusing would fail the last part.
  const auto expect_refused = [&](const std::string& model, const char* log_text) {
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(classifier.LoadModel(model));
    EXPECT_TRUE(log.Contains(log_text)) << log.text();
    std::vector<float> after;
    EXPECT_EQ(classifier.Classify(features, &after), best_before);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(Bits(after[i]), Bits(before[i]));
  };

  // Cuts the model at each possible length, which reaches the short-input checks of the header,
  // the output rows, the layer count, the layer headers and the hidden rows.
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    expect_refused(good.substr(0, length), "Classifier model");
  }
  // A single surplus byte after a complete model is enough for a refusal.
  expect_refused(good + '\0', "Check failed: pos == sin.size()");

  ModelSpec spec = TwoLayerModel();
  // The needed size, 4294967295 * 5 bytes, exceeds 32 bits, so the check has to be done in 64.
  spec.num_classes = 0xFFFFFFFFu;
  expect_refused(SerializeModel(spec), "too short for 4294967295 output rows");
  spec = TwoLayerModel();
  // Adding the output bias makes the row length 2^32, which would be 0 in 32-bit arithmetic and
  // would then look like an empty row.
  spec.num_inputs = 0xFFFFFFFFu;
  expect_refused(SerializeModel(spec), "too short");
  spec = TwoLayerModel();
  spec.hidden.resize(1);
  std::string huge_count = SerializeModel(spec);
  // The layer count sits right after the output rows.
  const size_t count_at = 21 + 3 * 5;
  // Overwrites the serialized count directly, at byte 21 + 15 = 36, since the model still contains
  // a single layer. The explicit length 4 matches the four bytes replaced.
  huge_count.replace(count_at, 4, "\xff\xff\xff\xff", 4);
  expect_refused(huge_count, "too short for 4294967295 hidden layers");
  spec = TwoLayerModel();
  // The last hidden layer may have at most 16 - 1 = 15 outputs here, so the count is refused
  // before any size is computed from it.
  spec.hidden[1].outputs = 0xFFFFFFFFu;
  expect_refused(SerializeModel(spec), "hidden layer 1 has 4294967295 outputs of 6 inputs");
  spec = TwoLayerModel();
  // The header still declares 4 rows of 6 bytes, 24 in all, but 18 are left.
  spec.hidden[1].rows.pop_back();
  expect_refused(SerializeModel(spec), "too short for hidden layer 1: 4 rows of 6 bytes");
  // 17 outputs of the first layer do not fit the second layer's buffer of 16.
  spec = TwoLayerModel();
  spec.hidden[0].outputs = 17;
  // The rows are supplied as well, so the model is complete in length and reaches the comparison
  // with the next layer's stride, which follows the reading of all layers.
  spec.hidden[0].rows.resize(17, spec.hidden[0].rows[0]);
  expect_refused(SerializeModel(spec), "more than the next layer's 16 inputs");
  // The last layer's outputs and the output bias must fit the output buffer of 16.
  spec = TwoLayerModel();
  spec.hidden[1].outputs = 16;
  // Sixteen outputs would fill the output buffer and leave no place for the bias, hence the limit
  // of 15.
  spec.hidden[1].rows.resize(16, spec.hidden[1].rows[0]);
  expect_refused(SerializeModel(spec), "hidden layer 1 has 16 outputs of 6 inputs");
  // Rows without bytes: classes or hidden outputs without inputs.
  spec = TwoLayerModel();
  // The bias flag has to go too, because a bias alone would make the rows one byte long.
  spec.flags &= ~(loglin_testing::kOutputBias | loglin_testing::kHiddenLayers);
  spec.num_inputs = 0;
  spec.num_classes = 0xFFFFFFFFu;
  spec.output_rows.clear();
  expect_refused(SerializeModel(spec), "4294967295 classes without inputs");
  spec = TwoLayerModel();
  spec.hidden.resize(1);
  // Without the first layer's bias, 0 inputs mean rows of 0 bytes, which no check against the
  // remaining length could refuse.
  spec.flags &= ~loglin_testing::kFirstHiddenBias;
  spec.hidden[0].inputs = 0;
  spec.hidden[0].outputs = 0xFFFFFFFFu;
  spec.hidden[0].rows.clear();
  expect_refused(SerializeModel(spec), "hidden layer 0 has 4294967295 outputs of 0 inputs");
  // 255 * 255 * stride must fit 32 bits.
  spec = TwoLayerModel();
  spec.hidden.resize(1);
  spec.flags &= ~loglin_testing::kFirstHiddenBias;
  // 66049 inputs round up to a stride of 66064, above the limit of 66051. With 0 outputs the model
  // needs no weight bytes for the layer.
  spec.hidden[0].inputs = 66049;
  spec.hidden[0].outputs = 0;
  spec.hidden[0].rows.clear();
  expect_refused(SerializeModel(spec), "more than an integer dot product holds");
  // One input fewer is already a multiple of 16 and within the limit, so the same model must load.
  spec.hidden[0].inputs = 66048;
  SmallLogLinClassifier widest;
  EXPECT_TRUE(widest.LoadModel(SerializeModel(spec)));
}

TEST(SmallLogLinClassifierTest, OverlongAndNonFiniteFeatures) {
  SmallLogLinClassifier classifier;
  ASSERT_TRUE(classifier.LoadModel(SerializeModel(TwoLayerModel())));
  // Six, the first hidden layer's count, and not the 4 inputs of the output layer.
  EXPECT_EQ(classifier.input_count(), 6u);
  std::vector<float> scores;
  {
    hmm_testing::ScopedLogCapture log;
    // The limit is the padded buffer: 6 inputs and the bias take 7 places, rounded up to 16, so 17
    // values are the first length refused.
    EXPECT_EQ(classifier.Classify(std::vector<float>(17, 1.0f), &scores), -1);
    EXPECT_TRUE(log.Contains("Feature vector of 17 values, the classifier takes 16")) << log.text();
  }
  ASSERT_EQ(scores.size(), 3u);
  for (float s : scores) EXPECT_EQ(s, -std::numeric_limits<float>::infinity());
  // Sixteen values fit the first buffer (the bias still lands at index 6).
  EXPECT_GE(classifier.Classify(std::vector<float>(16, 1.0f), &scores), 0);

  SmallLogLinClassifier raw;
  ASSERT_TRUE(raw.LoadModel(SerializeModel(TwoClassRawModel(0))));
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(raw.Classify(std::vector<float>(17, 1.0f), &scores), -1);
  // The 14 values beyond the two declared inputs meet zero padding weights. The raw scores are 1
  // and 2, so class 1 wins.
  EXPECT_EQ(raw.Classify(std::vector<float>(16, 1.0f), &scores), 1);

  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Covers a NaN, infinities of both signs, and finite values whose range hi - lo overflows to
  // infinity. The requirement is just that Classify returns with one score per class; neither
  // label nor scores are checked.
  for (const std::vector<float>& bad : std::vector<std::vector<float>>{
           {kNan, 1, 2, 3, 4, 5}, {kInf, -kInf, 0, 0, 0, 0}, {3e38f, -3e38f, 1, 1, 1, 1}}) {
    classifier.Classify(bad, &scores);
    EXPECT_EQ(scores.size(), 3u);
  }
}

TEST(SmallLogLinClassifierTest, OneModelOnEightThreads) {
  SmallLogLinClassifier classifier;
  ASSERT_TRUE(classifier.LoadModel(ReadFile(std::string(HMM_LOGLIN_CASES) + "/case_007.model")));
  std::vector<std::vector<float>> inputs;
  for (uint32_t i = 0; i < 16; ++i) inputs.push_back(Features(classifier.input_count(), i));
  std::vector<std::vector<float>> want(inputs.size());
  // The expected scores are computed on this thread before any other starts.
  for (size_t i = 0; i < inputs.size(); ++i) classifier.Classify(inputs[i], &want[i]);

  // Sized before the threads start, so that no thread's element moves while it is written. Each
  // thread writes to its own element.
  std::vector<std::vector<std::vector<float>>> got(8);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        std::vector<int> labels;
        classifier.ClassifyBatch(inputs, &labels, &got[t]);
      }
    });
  }
  // Joining comes before the comparison, as the results may be read once their writers have
  // finished. What is compared is the last of the 20 rounds.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    ASSERT_EQ(got[t].size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[t][i].size(), want[i].size());
      for (size_t k = 0; k < want[i].size(); ++k) EXPECT_EQ(Bits(got[t][i][k]), Bits(want[i][k]));
    }
  }
}

// Exposes the row sums of a compiled-in classifier.
template <class Compiled>
class RowSumProbe : public Compiled {
 public:
  // The base class depends on the template parameter, so the inherited member is found through
  // this-> and not by its bare name.
  const std::vector<std::vector<uint32_t>>& row_sums() const { return this->hidden_row_sums_; }
};

// One line per hidden layer and one number per output row, the same shape as hidden_row_sums_, so
// the two compare directly.
std::vector<std::vector<uint32_t>> ReadRowSums(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::vector<std::vector<uint32_t>> sums;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    sums.emplace_back();
    uint32_t v;
    while (words >> v) sums.back().push_back(v);
  }
  return sums;
}

// Gives a model with two classes, by which the test recognises that the result came from here. The
// caller owns it.
SmallLogLinClassifier* Fallback() {
  SmallLogLinClassifier* c = new SmallLogLinClassifier;
  c->LoadModel(SerializeModel(TwoClassRawModel(0)));
  return c;
}

TEST(CompiledSmallLogLinClassifierTest, FoundByNameAndLoadedFromAnyString) {
  const struct {
    const char* name;
    uint32_t classes;
    uint32_t inputs;
  } kCases[] = {
      {kCharName, HMM_HW_BUILTIN_CLASSES, 1088},
      {kSegmenterName, 2, 24},
  };
  for (const auto& c : kCases) {
    // Two different arguments must lead to the same model, because a compiled-in LoadModel ignores
    // its string.
    for (const char* model : {"", "anything"}) {
      std::unique_ptr<SmallLogLinClassifier> classifier(
          CreateCompiledSmallLogLinClassifier(c.name, nullptr));
      ASSERT_NE(classifier, nullptr) << c.name;
      ASSERT_TRUE(classifier->LoadModel(model));
      EXPECT_EQ(classifier->num_classes(), c.classes);
      EXPECT_EQ(classifier->input_count(), c.inputs);
    }
  }
  // The temporary unique_ptr lives until the end of the full expression, so the cast still looks
  // at a live object.
  EXPECT_NE(dynamic_cast<SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char*>(
                std::unique_ptr<SmallLogLinClassifier>(
                    CreateCompiledSmallLogLinClassifier(kCharName, nullptr))
                    .get()),
            nullptr);
  EXPECT_EQ(CreateCompiledSmallLogLinClassifier("unknown", nullptr), nullptr);
  // The bare prefix is no name either: the lookup adds the prefix again and searches for it
  // doubled.
  EXPECT_EQ(CreateCompiledSmallLogLinClassifier("SmallLogLinClassifier", nullptr), nullptr);
  std::unique_ptr<SmallLogLinClassifier> fallback(
      CreateCompiledSmallLogLinClassifier("unknown", &Fallback));
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->num_classes(), 2u);
}

TEST(CompiledSmallLogLinClassifierTest, RowSumsMatchTheGeneratedTables) {
  RowSumProbe<SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char> chars;
  // Must come before the sums are read, since the constructor leaves them empty.
  chars.LoadModel("");
  EXPECT_EQ(chars.row_sums(), ReadRowSums(std::string(HMM_LOGLIN_GEN) + "/char_row_sums.txt"));
  RowSumProbe<SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter> segmenter;
  segmenter.LoadModel("");
  EXPECT_EQ(segmenter.row_sums(),
            ReadRowSums(std::string(HMM_LOGLIN_GEN) + "/segmenter_row_sums.txt"));
  // One hidden layer for the characters and two for the segmenter. Two equally empty results would
  // satisfy the comparisons above, but not these.
  EXPECT_EQ(chars.row_sums().size(), 1u);
  EXPECT_EQ(segmenter.row_sums().size(), 2u);
}

TEST(CompiledSmallLogLinClassifierTest, ScoresEqualTheSerializedTwinBitForBit) {
  const struct {
    const char* name;
    const char* twin;
  } kCases[] = {{kCharName, "/char_model.bin"}, {kSegmenterName, "/segmenter_model.bin"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SmallLogLinClassifier> compiled(
        CreateCompiledSmallLogLinClassifier(c.name, nullptr));
    ASSERT_NE(compiled, nullptr);
    compiled->LoadModel("");
    // Goes through the parser, while the compiled model points at its tables. Both then use the
    // same Classify, so a difference in a score points to a difference in tables or layout.
    SmallLogLinClassifier loaded;
    ASSERT_TRUE(loaded.LoadModel(ReadFile(std::string(HMM_LOGLIN_GEN) + c.twin)));
    ASSERT_EQ(loaded.num_classes(), compiled->num_classes());
    ASSERT_EQ(loaded.input_count(), compiled->input_count());
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const std::vector<float> features = Features(compiled->input_count(), seed);
      std::vector<float> a, b;
      // The labels are compared as well as the scores, because the best index is chosen before the
      // scores are normalised.
      EXPECT_EQ(compiled->Classify(features, &a), loaded.Classify(features, &b));
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << i;
    }
  }
}

}  // namespace
}  // namespace zeqo
