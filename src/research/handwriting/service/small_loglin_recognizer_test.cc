/*
 * Checks the single-character recognizer against a plain reference: the same bias-only model is
 * loaded twice, once inside the recognizer and once beside it, and the recognizer's answer must
 * equal a full sort of the second model's scores. Since the biases fix the ranking and labels run
 * against class order, a test can choose its winners and ties in advance. Results are read back as
 * (cost, label) pairs in response order, so value and rank are compared together. Further tests
 * cover restricts, NaN scores, sub-inks, refused classifications, threads and fatal calls.
 */
#include "research/handwriting/service/small_loglin_recognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "learning/lib/zeqo/models/loglin/small_loglin_model_testing.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

const char kGarbage[] = "\xe2\x8a\xa5";
// Written out again instead of taken from kExcludedScore, so a change of that constant shows up as
// a failing Restricts test.
const float kLowest = -3.4028235e38f;

// A reader over `labels` with a small extractor (baseline features only).
InkReaderProto ReaderProto(const std::vector<std::string>& labels) {
  InkReaderProto proto;
  // The order of `labels` becomes the class order, so bias i in BiasClassifier belongs to
  // labels[i].
  for (const std::string& label : labels) proto.mutable_alphabet()->add_labels(label);
  // "⊥" is a class of its own only with produce_garbage, and only as the last label.
  proto.set_produce_garbage(!labels.empty() && labels.back() == kGarbage);
  InkFeatureSettings* s = proto.mutable_feature_extractor()->mutable_settings();
  s->set_pointwise_features(false);
  s->set_context_features(false);
  s->set_bitmap_features(false);
  s->set_baseline_features(true);
  return proto;
}

// A classifier whose feature weights are 0 for every class, so each class's logit is its bias
// byte times 0.05 whatever the ink: biases set the scores.
zeqo::SmallLogLinClassifier* BiasClassifier(const std::vector<uint8_t>& biases, uint32_t inputs) {
  zeqo::loglin_testing::ModelSpec spec;
  spec.num_classes = static_cast<uint32_t>(biases.size());
  spec.num_inputs = inputs;
  spec.flags = zeqo::loglin_testing::kOutputBias;
  spec.output_scale = 0.05f;
  for (uint8_t bias : biases) {
    // A row is `inputs` zero weights followed by the bias, inputs + 1 bytes in all. Bias 80 gives
    // logit 80 * 0.05 = 4.0 for any feature vector.
    std::vector<uint8_t> row(inputs, 0);
    row.push_back(bias);
    spec.output_rows.push_back(row);
  }
  auto* classifier = new zeqo::SmallLogLinClassifier;
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that has a result. After a failed load the classifier is still returned, and the
  // caller owns it either way.
  EXPECT_TRUE(classifier->LoadModel(zeqo::loglin_testing::SerializeModel(spec)));
  return classifier;
}

// Class i is labelled "c" + (99 - i) so that label order runs against class order.
std::vector<std::string> Labels(int n) {
  std::vector<std::string> labels;
  // Class 0 is "c99" and class 29 is "c70". The names keep two digits, and so sort as text the way
  // they sort as numbers, for n up to 100; class 100 would become "c-1".
  for (int i = 0; i < n; ++i) {
    char name[16];
    snprintf(name, sizeof(name), "c%02d", 99 - i);
    labels.push_back(name);
  }
  return labels;
}

// Distinct biases in a scrambled order.
std::vector<uint8_t> ScrambledBiases(int n) {
  std::vector<uint8_t> biases;
  biases.reserve(n);
  // 37 is prime, so the biases are a permutation of 0..n-1 unless n is a multiple of 37; n = 100
  // starts 0, 37, 74, 11. The byte cast keeps them distinct only for n up to 256.
  for (int i = 0; i < n; ++i) biases.push_back(static_cast<uint8_t>((i * 37) % n));
  return biases;
}

// Holds a reader, a recognizer over it and a second classifier with the same weights for the
// expected scores. The recognizer keeps a pointer to reader_, so a Fixture must not move once it
// is built.
class Fixture {
 public:
  Fixture(const std::vector<std::string>& labels, const std::vector<uint8_t>& biases,
          const SmallLogLinRecognizer::LanguageRestricts& restricts = {}) {
    EXPECT_TRUE(reader_.InitFromProto(ReaderProto(labels)));
    // The width comes from the initialized reader, so InitFromProto has to run before either
    // classifier is built.
    classifier_inputs_ = static_cast<uint32_t>(reader_.FeatureDimensionality());
    recognizer_.reset(
        new SmallLogLinRecognizer(BiasClassifier(biases, classifier_inputs_), &reader_, restricts));
    // A separate instance, because the recognizer has taken ownership of the first one.
    reference_.reset(BiasClassifier(biases, classifier_inputs_));
  }

  SmallLogLinRecognizer& recognizer() { return *recognizer_; }
  const InkReader& reader() const { return reader_; }

  // The classifier's scores for `ink`, computed beside the recognizer.
  std::vector<float> Scores(const Ink& ink) const {
    std::vector<float> features, scores;
    reader_.feature_extractor()->ExtractFeatures(ink, &features);
    reference_->Classify(features, &scores);
    return scores;
  }

  // The reference answer: every class as (-score, label), fully sorted, the first `limit`.
  ScoredLabels FullSort(const std::vector<float>& scores, int limit) const {
    ScoredLabels all;
    for (size_t i = 0; i < scores.size(); ++i) {
      // Negated scores put the most probable class first in an ascending sort, and the label
      // settles equal costs: (1.5, "c79") comes before (1.5, "c80").
      all.emplace_back(-scores[i], reader_.ClassLabel(static_cast<int>(i)));
    }
    std::sort(all.begin(), all.end());
    // A negative limit is raised to 0 before the cast; -3 cast directly would be a huge size_t and
    // keep every entry. A limit of 150 over 100 classes keeps 100.
    all.resize(std::min(all.size(), static_cast<size_t>(std::max(limit, 0))));
    return all;
  }

 private:
  // Declared before recognizer_ and therefore destroyed after it, as the borrowed reader must
  // outlive the recognizer.
  InkReader reader_;
  uint32_t classifier_inputs_ = 0;
  std::unique_ptr<SmallLogLinRecognizer> recognizer_;
  std::unique_ptr<zeqo::SmallLogLinClassifier> reference_;
};

ScoredLabels ResultsOf(const RecognitionResponse& response) {
  ScoredLabels out;
  for (const RecognitionResult& r : response.result()) out.emplace_back(r.score(), r.label());
  return out;
}

const char kInk[] = "0,0 10,10 20,5|5,5 5,15";

TEST(HwRecognizerSmallLogLinTest, LimitsAgainstAFullSort) {
  Fixture f(Labels(100), ScrambledBiases(100));
  const Ink ink = MakeInk(kInk);
  const std::vector<float> scores = f.Scores(ink);
  // 99, 100 and 150 lie around the class count, 0 and -3 expect an empty response. The limit
  // changes on a live recognizer, so the spec must be read on every call and not cached at
  // construction.
  for (int limit : {20, 1, 99, 100, 150, 0, -3}) {
    f.recognizer().mutable_spec()->set_max_results(limit);
    RecognitionResponse response;
    f.recognizer().RecognizeInk(ink, &response);
    EXPECT_EQ(ResultsOf(response), f.FullSort(scores, limit)) << limit;
  }
  // An explicit 0 gave no results above, while the unset field gives the default of 20. The strict
  // growth of the costs holds because all 100 biases differ.
  f.recognizer().mutable_spec()->clear_max_results();
  RecognitionResponse response;
  f.recognizer().RecognizeInk(ink, &response);
  ASSERT_EQ(response.result_size(), 20);
  for (int i = 1; i < 20; ++i)
    EXPECT_LT(response.result(i - 1).score(), response.result(i).score());
}

TEST(HwRecognizerSmallLogLinTest, TiesAtTheLastPlaceBreakByLabel) {
  // Biases 99, 98, ..., so class 19 holds the 20th score; class 20 gets the same bias.
  std::vector<uint8_t> biases;
  biases.reserve(40);
  for (int i = 0; i < 40; ++i) biases.push_back(static_cast<uint8_t>(99 - i));
  // Classes 19 and 20 now both have bias 80, between 81 for class 18 and 78 for class 21, so the
  // tie lies exactly across places 20 and 21.
  biases[20] = biases[19];
  Fixture f(Labels(40), biases);
  const Ink ink = MakeInk(kInk);
  const std::vector<float> scores = f.Scores(ink);
  ASSERT_EQ(scores[19], scores[20]);
  ScoredLabels candidates;
  f.recognizer().SelectCandidates(scores, 20, &candidates);
  // Selection goes by a score threshold and returns both tied classes. The cut to 20 comes later,
  // when the results are added, and there the label decides.
  EXPECT_EQ(candidates.size(), 21u);
  RecognitionResponse response;
  f.recognizer().RecognizeInk(ink, &response);
  const ScoredLabels results = ResultsOf(response);
  EXPECT_EQ(results, f.FullSort(scores, 20));
  // Class 20 ("c79") beats class 19 ("c80") on the label.
  ASSERT_EQ(results.size(), 20u);
  EXPECT_EQ(results.back().second, "c79");
}

TEST(HwRecognizerSmallLogLinTest, Restricts) {
  std::vector<std::string> labels = Labels(30);
  // Replaces "c70", class 29. In last place it makes ReaderProto turn on produce_garbage.
  labels.back() = kGarbage;
  const SmallLogLinRecognizer::LanguageRestricts restricts = {
      {"en", {"c99", "c95", "c90", "c80", "c72"}}, {"fr", {"c98"}}};
  Fixture f(labels, ScrambledBiases(30), restricts);
  Ink ink = MakeInk(kInk);
  const std::vector<float> plain = f.Scores(ink);
  // Letter case in the language does not matter but a space does: "en " finds no restricts and
  // leaves the scores alone.
  const struct {
    const char* language;
    bool restricted;
  } kCases[] = {{"en", true},  {"EN", true}, {"eN", true},
                {"de", false}, {"", false},  {"en ", false}};
  for (const auto& c : kCases) {
    ink.set_language(c.language);
    std::vector<float> expected_scores = plain;
    if (c.restricted) {
      for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] != kGarbage && restricts.at("en").count(labels[i]) == 0) {
          // Only the excluded classes change. The others keep their plain scores, with no
          // renormalization over the classes that remain.
          expected_scores[i] = kLowest;
        }
      }
    }
    std::vector<float> scores = plain;
    f.recognizer().ApplyLanguageRestricts(c.language, &scores);
    EXPECT_EQ(scores, expected_scores) << c.language;
    RecognitionResponse response;
    f.recognizer().RecognizeInk(ink, &response);
    const ScoredLabels results = ResultsOf(response);
    EXPECT_EQ(results, f.FullSort(expected_scores, 20)) << c.language;
    if (c.restricted) {
      // Five allowed classes and "⊥" first, then the excluded ones by label.
      ASSERT_EQ(results.size(), 20u);
      // 24 of the 30 classes are excluded and share one cost, so the 14 places after the first six
      // go to the smallest labels: "c71", "c73" to "c79" and "c81" to "c86".
      for (int i = 0; i < 6; ++i) EXPECT_LT(results[i].first, 1e30f) << i;
      for (int i = 6; i < 20; ++i) EXPECT_EQ(results[i].first, 3.4028235e38f) << i;
      for (int i = 7; i < 20; ++i) EXPECT_LT(results[i - 1].second, results[i].second);
    }
  }
}

TEST(HwRecognizerSmallLogLinTest, NaNScoresCountLowest) {
  Fixture f(Labels(6), ScrambledBiases(6));
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> scores = {-1.0f, kNaN, -0.5f, kNaN, -3.0f, -2.0f};
  for (int limit : {1, 3, 4, 5, 6}) {
    ScoredLabels candidates;
    f.recognizer().SelectCandidates(scores, limit, &candidates);
    // Four scores are finite and distinct, so up to limit 4 the threshold admits exactly `limit`
    // classes. At limit 5 the threshold falls on a NaN; the two NaNs tie there and all 6 classes
    // come back.
    const size_t expected = limit <= 4 ? static_cast<size_t>(limit) : 6u;
    EXPECT_EQ(candidates.size(), expected) << limit;
    RecognitionResponse response;
    AddTopResults(&candidates, limit, &response);
    ASSERT_EQ(response.result_size(), limit);
    const ScoredLabels results = ResultsOf(response);
    // The places are tested with isnan because a NaN equals nothing, itself included, and
    // comparing whole lists would fail even for a right answer.
    for (int i = 0; i < limit && i < 4; ++i) EXPECT_FALSE(std::isnan(results[i].first)) << i;
    for (int i = 4; i < limit; ++i) EXPECT_TRUE(std::isnan(results[i].first)) << i;
  }
}

TEST(HwRecognizerSmallLogLinTest, RecognizeImplDropsEmptyStrokesAndTakesEveryClass) {
  std::vector<std::string> labels = Labels(30);
  const SmallLogLinRecognizer::LanguageRestricts restricts = {{"en", {"c99"}}};
  Fixture f(labels, ScrambledBiases(30), restricts);
  const Ink clean = MakeInk(kInk);
  const ScoredLabels expected = f.FullSort(f.Scores(clean), 20);
  // The second text is the same ink with empty strokes at the start, in the middle and at the end.
  // If the "en" restricts were applied, "c99" would lead, although its bias of 0 is the lowest of
  // all.
  for (const char* text : {kInk, "|0,0 10,10 20,5||5,5 5,15|"}) {
    RecognitionRequest request;
    *request.mutable_ink() = MakeInk(text);
    request.mutable_ink()->set_language("en");  // restricts do not apply here
    RecognitionResponse response;
    f.recognizer().RecognizeImpl(request, &response);
    EXPECT_EQ(ResultsOf(response), expected) << text;
  }
}

TEST(HwRecognizerSmallLogLinTest, RecognizeBatchClassifiesEachList) {
  // Class 0, "c99", has bias 0 and class 2, "c97", has (2 * 37) % 30 = 14, so "c97" must lead.
  // Without restricts the winner would be class 17, "c82", with bias 29.
  const SmallLogLinRecognizer::LanguageRestricts restricts = {{"en", {"c99", "c97"}}};
  Fixture f(Labels(30), ScrambledBiases(30), restricts);
  RecognitionRequest request;
  *request.mutable_ink() = MakeInk("0,0 10,10 20,5 30,0|5,5 5,15 6,20");
  request.mutable_ink()->set_language("En");
  *request.mutable_cuts() = hw_testing::MakeCuts({{0, 2}, {1, 0}});
  const std::vector<std::vector<int>> lists = {{0}, {1, 2}, {0, 1, 2}};
  std::vector<RecognitionResponse> responses(3);
  std::vector<RecognitionResponse*> pointers = {&responses[0], &responses[1], &responses[2]};
  f.recognizer().RecognizeBatch(request, lists, &pointers);
  for (size_t i = 0; i < lists.size(); ++i) {
    RecognitionRequest one = request;
    // Rebuilds the list's sub-ink through the request's own substroke ids. The language is then
    // set by hand in lower case, since RecognizeInk takes it from the ink, and the batch must
    // reach the same restricts from "En".
    for (int id : lists[i]) one.add_substroke_ids(id);
    Ink ink;
    RequestToInk(one, &ink);
    ink.set_language("en");
    RecognitionResponse expected;
    f.recognizer().RecognizeInk(ink, &expected);
    EXPECT_EQ(ResultsOf(responses[i]), ResultsOf(expected)) << i;
    // The restricts apply: the best allowed class wins.
    EXPECT_EQ(responses[i].result(0).label(), "c97");
  }
}

TEST(HwRecognizerSmallLogLinTest, RefusedClassificationsGiveNoResults) {
  // A classifier of 5 classes over a reader of 6.
  {
    InkReader reader;
    ASSERT_TRUE(reader.InitFromProto(ReaderProto(Labels(6))));
    // Construction happens before the log capture starts, so the single line expected below has to
    // come from RecognizeInk.
    SmallLogLinRecognizer recognizer(
        BiasClassifier(ScrambledBiases(5), static_cast<uint32_t>(reader.FeatureDimensionality())),
        &reader, {});
    hmm_testing::ScopedLogCapture log;
    RecognitionResponse response;
    recognizer.RecognizeInk(MakeInk(kInk), &response);
    EXPECT_EQ(response.result_size(), 0);
    EXPECT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains("5 classes")) << log.text();
  }
  // A classifier too narrow for the feature vector refuses it.
  {
    InkReaderProto proto = ReaderProto(Labels(6));
    *proto.mutable_feature_extractor() = hw_testing::EightDirectionShapeExtractor();
    // One range and one average for each of the 1088 feature dimensions; the ASSERT below pins
    // that number, so a change to the extractor's size has to be carried into both loops.
    for (int i = 0; i < 1088; ++i) proto.mutable_feature_extractor()->add_features_range(1.0f);
    for (int i = 0; i < 1088; ++i) proto.mutable_feature_extractor()->add_features_avg(0.0f);
    InkReader reader;
    ASSERT_TRUE(reader.InitFromProto(proto));
    ASSERT_EQ(reader.FeatureDimensionality(), 1088);
    SmallLogLinRecognizer recognizer(BiasClassifier(ScrambledBiases(6), 1), &reader, {});
    hmm_testing::ScopedLogCapture log;
    RecognitionResponse response;
    recognizer.RecognizeInk(MakeInk(kInk), &response);
    RecognitionRequest request;
    *request.mutable_ink() = MakeInk(kInk);
    recognizer.RecognizeImpl(request, &response);
    EXPECT_EQ(response.result_size(), 0);
    int errors = 0;
    // Counts only the lines that name the recognizer, so lines from other code do not disturb the
    // number. Two are expected, one for each call above, and the response they share stays empty
    // through both.
    for (const auto& e : log.entries())
      errors += e.text.find("SmallLogLinRecognizer") != std::string::npos;
    EXPECT_EQ(errors, 2) << log.text();
  }
}

TEST(HwRecognizerSmallLogLinTest, ThreadsAgree) {
  Fixture f(Labels(100), ScrambledBiases(100), {{"en", {"c10", "c20", "c30"}}});
  std::vector<Ink> inks;
  for (const char* text : {kInk, "0,0 1,1", "3,3 40,40|0,40 40,0", "1,2 3,4 5,6 7,8"}) {
    inks.push_back(MakeInk(text));
    inks.push_back(MakeInk(text));
    // Each text goes in once without a language and once with "EN", so restricted and unrestricted
    // calls overlap between threads.
    inks.back().set_language("EN");
  }
  // The expected answers are computed on one thread before the others start.
  std::vector<ScoredLabels> expected;
  for (const Ink& ink : inks) {
    RecognitionResponse response;
    f.recognizer().RecognizeInk(ink, &response);
    expected.push_back(ResultsOf(response));
  }
  // Sized before the threads start: each thread appends to its own got[t] only, so the outer
  // vector is never reallocated under them and needs no lock.
  std::vector<std::vector<ScoredLabels>> got(8);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (const Ink& ink : inks) {
          RecognitionResponse response;
          f.recognizer().RecognizeInk(ink, &response);
          got[t].push_back(ResultsOf(response));
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    // 8 inks times 5 rounds make 40 answers per thread, in ink order, so i % 8 leads back to the
    // ink.
    ASSERT_EQ(got[t].size(), 5 * inks.size());
    for (size_t i = 0; i < got[t].size(); ++i) EXPECT_EQ(got[t][i], expected[i % inks.size()]);
  }
}

TEST(HwRecognizerSmallLogLinTest, RegisteredWithoutClassifier) {
  // Only the type is checked and no ink is passed in, because an instance made by the registry has
  // neither classifier nor reader.
  std::unique_ptr<AbstractRecognizer> r(RecognizerRegistry::Create("smallloglin", true));
  ASSERT_NE(r, nullptr);
  EXPECT_NE(dynamic_cast<SmallLogLinRecognizer*>(r.get()), nullptr);
}

TEST(HwRecognizerSmallLogLinDeathTest, FatalUses) {
  Fixture f(Labels(10), ScrambledBiases(10));
  // The pattern is a regular expression, hence the escaped question mark here and the escaped
  // parentheses below. The statement dies in a child process, so `f` can be used again afterwards.
  EXPECT_DEATH(f.recognizer().Init(RecognizerSpec()), "Init not supported on Android\\?");
  RecognitionResponse a, b;
  std::vector<RecognitionResponse*> two = {&a, &b};
  // Three lists against two response pointers: the sizes must match one to one.
  EXPECT_DEATH(f.recognizer().RecognizeBatch(RecognitionRequest(), {{0}, {1}, {2}}, &two),
               "Check failed: N == responses->size\\(\\) ");
}

}  // namespace
}  // namespace research_handwriting
