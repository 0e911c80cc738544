// SmallLogLinRecognizer: the selection of the best 20 of 13,183 class scores and their results,
// beside a std::sort of all (cost, label) pairs; and RecognizeInk of the compiled-in character
// classifier beside ExtractFeatures + Classify alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hw_bench_ink.h"
#include "learning/lib/zeqo/models/loglin/compiled_small_loglin_classifiers.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/service/small_loglin_recognizer.h"

namespace {

using namespace research_handwriting;

// The alphabet size sets the work in both selection benchmarks: BM_SelectTop20 and BM_SortAll draw
// this many scores from the same fixed seed, so they rank identical input.
constexpr int kAlphabet = 13183;

// A reader of `classes` labels "k<index>" over the eight-direction extractor shape (1,088
// values, the compiled-in classifier's input).
InkReader* NewReader(int classes) {
  InkReaderProto proto;
  for (int i = 0; i < classes; ++i) {
    char label[16];
    // 7919 and 100,000 share no factor, so labels stay distinct for up to 100,000 classes, and
    // they do not come in sorted order: index 1 gives k07919, index 13 gives 102,947 % 100,000, so
    // k02947. For kAlphabet the largest product is 104,388,258, which fits an int.
    snprintf(label, sizeof(label), "k%05d", (i * 7919) % 100000);
    proto.mutable_alphabet()->add_labels(label);
  }
  FeatureExtractorProto* extractor = proto.mutable_feature_extractor();
  *extractor = hw_testing::EightDirectionShapeExtractor();
  // One range and one average per feature value, so this count has to follow the extractor shape.
  // Ranges start at 1.0 and grow, so none is zero.
  for (int i = 0; i < 1088; ++i) {
    extractor->add_features_range(1.0f + 0.001f * i);
    extractor->add_features_avg(0.01f * (i % 7));
  }
  // The caller owns the returned reader and must test it for null, which stands for a proto that
  // did not load.
  auto* reader = new InkReader;
  if (!reader->InitFromProto(proto)) {
    delete reader;
    return nullptr;
  }
  return reader;
}

// Log-softmax-like scores: negative, distinct, in a random order.
std::vector<float> Scores(int n) {
  std::mt19937 rng(13183);
  std::uniform_real_distribution<float> u(-30.0f, -0.001f);
  std::vector<float> scores(n);
  for (float& s : scores) s = u(rng);
  return scores;
}

// The recognizer gets a null classifier because the scores are handed to SelectCandidates
// directly. It borrows the reader, which is declared first and so outlives it.
void BM_SelectTop20(benchmark::State& state) {
  std::unique_ptr<InkReader> reader(NewReader(kAlphabet));
  if (reader == nullptr) return state.SkipWithError("reader does not load");
  SmallLogLinRecognizer recognizer(nullptr, reader.get(), {});
  const std::vector<float> scores = Scores(kAlphabet);
  for (auto _ : state) {
    ScoredLabels candidates;
    recognizer.SelectCandidates(scores, 20, &candidates);
    RecognitionResponse response;
    AddTopResults(&candidates, 20, &response);
    benchmark::DoNotOptimize(response.result_size());
  }
}
BENCHMARK(BM_SelectTop20)->Unit(benchmark::kMicrosecond);

void BM_SortAll(benchmark::State& state) {
  std::unique_ptr<InkReader> reader(NewReader(kAlphabet));
  if (reader == nullptr) return state.SkipWithError("reader does not load");
  const std::vector<float> scores = Scores(kAlphabet);
  ScoredLabels all;
  // A cost is the negated score, so the best class has the lowest cost: -0.5 becomes 0.5 and ranks
  // ahead of 12.0 from -12.0.
  for (int i = 0; i < kAlphabet; ++i) all.emplace_back(-scores[i], reader->ClassLabel(i));
  for (auto _ : state) {
    // The sort works in place, so without a new copy every later iteration would sort already
    // sorted data. The copying counts in the measured time.
    ScoredLabels copy = all;
    std::sort(copy.begin(), copy.end(), ScoredLabelLess);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortAll)->Unit(benchmark::kMicrosecond);

zeqo::SmallLogLinClassifier* CompiledCharClassifier() {
  auto* classifier = new zeqo::SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char;
  classifier->LoadModel("");
  return classifier;
}

void BM_RecognizeInk(benchmark::State& state) {
  // The probe only supplies the class count, for the alphabet and the counter. The recognizer is
  // given a separate instance, so the probe's unique_ptr shares its pointer with nothing.
  std::unique_ptr<zeqo::SmallLogLinClassifier> probe(CompiledCharClassifier());
  std::unique_ptr<InkReader> reader(NewReader(static_cast<int>(probe->num_classes())));
  if (reader == nullptr) return state.SkipWithError("reader does not load");
  SmallLogLinRecognizer recognizer(CompiledCharClassifier(), reader.get(), {});
  const Ink ink = BenchCharacter(true);
  for (auto _ : state) {
    RecognitionResponse response;
    recognizer.RecognizeInk(ink, &response);
    benchmark::DoNotOptimize(response.result_size());
  }
  state.counters["classes"] = probe->num_classes();
}
BENCHMARK(BM_RecognizeInk)->Unit(benchmark::kMicrosecond);

// Uses the same ink and reader setup as BM_RecognizeInk, so the gap between the two times is what
// the recognizer adds around extraction and classification. Both vectors start empty in each
// iteration, so their allocation is timed.
void BM_ExtractAndClassify(benchmark::State& state) {
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier(CompiledCharClassifier());
  std::unique_ptr<InkReader> reader(NewReader(static_cast<int>(classifier->num_classes())));
  if (reader == nullptr) return state.SkipWithError("reader does not load");
  const Ink ink = BenchCharacter(true);
  for (auto _ : state) {
    std::vector<float> features, scores;
    reader->feature_extractor()->ExtractFeatures(ink, &features);
    benchmark::DoNotOptimize(classifier->Classify(features, &scores));
  }
  state.counters["classes"] = classifier->num_classes();
}
BENCHMARK(BM_ExtractAndClassify)->Unit(benchmark::kMicrosecond);

}  // namespace
