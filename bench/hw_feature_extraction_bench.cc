// FeatureExtractor::ExtractFeatures per character for the two reader shapes (pointwise and
// context histograms with the bitmap: 1,315 values; the bitmap with two eight-direction blocks:
// 1,088 values), beside each stage of it run alone on the same 60-point character, and a single
// pass over its points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "hw_bench_ink.h"
#include "research/handwriting/features/bitmap.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/features/feature_histogrammer.h"
#include "research/handwriting/features/pointwise.h"

namespace {

using namespace research_handwriting;

Ink Character() { return BenchCharacter(true); }

// Adds ten ascending boundaries: -40 to 40 in steps of 10, then a value close to the largest
// float, which catches whatever lies above 40. BM_StageHistograms reserves ten floats per
// histogram to match, so a change in this count must be carried over there.
void AddBoundaries(HistogramBoundaries* b) {
  for (int k = 0; k < 9; ++k) b->add_boundaries(-40.0f + 10.0f * k);
  b->add_boundaries(3.0e38f);
}

// The reader shapes with normalisation; the histogram shape with 20 + 9 histograms.
FeatureExtractorProto WithRanges(FeatureExtractorProto proto, int dimensionality) {
  // The dimensionality must equal the length of the vector that the shape produces, since each
  // value has its own range and average. Ranges run upwards from 1.0 and are never zero; averages
  // cycle through 0 to 0.06.
  for (int i = 0; i < dimensionality; ++i) {
    proto.add_features_range(1.0f + 0.001f * i);
    proto.add_features_avg(0.01f * (i % 7));
  }
  return proto;
}

// The declared histogram counts and the boundary sets added in the loops have to agree, 20
// pointwise and 9 context. BM_StageHistograms reads the same sets back by index.
FeatureExtractorProto HistogramShape() {
  FeatureExtractorProto proto = hw_testing::HistogramShapeExtractor();
  proto.set_num_pointwise_histograms(20);
  proto.set_num_context_histograms(9);
  for (int h = 0; h < 20; ++h) AddBoundaries(proto.add_pointwise_histogram_boundaries());
  for (int h = 0; h < 9; ++h) AddBoundaries(proto.add_context_histogram_boundaries());
  return WithRanges(proto, 1315);
}

FeatureExtractorProto EightDirectionShape() {
  return WithRanges(hw_testing::EightDirectionShapeExtractor(), 1088);
}

// Both extractors are built together on the first call and never freed, so the returned
// references, and the settings taken from them, stay valid for the whole run. The benchmarks call
// this before their timed loops, which keeps the construction out of the results. The shape must
// be 0 or 1, as it indexes a two-element array.
const FeatureExtractor& Extractor(int shape) {
  static FeatureExtractor* extractors = [] {
    auto* e = new FeatureExtractor[2];
    e[0].InitFromProto(HistogramShape());
    e[1].InitFromProto(EightDirectionShape());
    return e;
  }();
  return extractors[shape];
}

// The stages below write into features that already have the shape of the ink, so this has to run
// before any of them.
InkFeatures Shaped(const Ink& ink) {
  InkFeatures features;
  ResetInkFeaturesShape(ink, &features);
  return features;
}

// The whole vector; arg 0 the histogram shape, 1 the eight-direction shape.
void BM_ExtractFeatures(benchmark::State& state) {
  const FeatureExtractor& extractor = Extractor(static_cast<int>(state.range(0)));
  const Ink ink = Character();
  // Kept outside the loop so that its storage can be reused from one iteration to the next.
  std::vector<float> features;
  for (auto _ : state) {
    extractor.ExtractFeatures(ink, &features);
    benchmark::DoNotOptimize(features.data());
  }
}
BENCHMARK(BM_ExtractFeatures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The preprocessed ink goes no further: the other stage benchmarks start from the unprocessed
// character. Their times therefore need not add up to that of BM_ExtractFeatures.
void BM_StageCharLevel(benchmark::State& state) {
  const FeatureExtractor& extractor = Extractor(static_cast<int>(state.range(0)));
  const Ink ink = Character();
  Ink out;
  for (auto _ : state) {
    extractor.CharLevelPreprocess(ink, &out);
    benchmark::DoNotOptimize(out.strokes_size());
  }
}
BENCHMARK(BM_StageCharLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StagePointwise(benchmark::State& state) {
  const InkFeatureSettings& s = Extractor(0).settings();
  const Ink ink = Character();
  for (auto _ : state) {
    // Shaped anew each time, so that a stage never starts from the results of the previous
    // iteration. The shaping is part of the measured time, here and in BM_StageBitmap.
    InkFeatures features = Shaped(ink);
    ComputePointwiseFeatures(ink, s, &features);
    benchmark::DoNotOptimize(features.strokes_size());
  }
}
BENCHMARK(BM_StagePointwise)->Unit(benchmark::kMicrosecond);

// The bitmap (and with arg 0 the context patches).
void BM_StageBitmap(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const InkFeatureSettings& s = Extractor(shape).settings();
  const Ink ink = Character();
  for (auto _ : state) {
    InkFeatures features = Shaped(ink);
    RenderInkBitmap(ink, s, &features);
    // Only the histogram shape has context histograms, so only it needs the patches. They follow
    // the rendering, the order that BM_StageHistograms also keeps.
    if (shape == 0) ExtractBitmapPatchFeatures(ink, s, &features);
    benchmark::DoNotOptimize(features.bitmap().pixels().data());
  }
}
BENCHMARK(BM_StageBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StageHistograms(benchmark::State& state) {
  const FeatureExtractorProto proto = HistogramShape();
  const InkFeatureSettings& s = Extractor(0).settings();
  // Ten floats for each of the 20 + 9 histograms. Pointwise histogram h starts at 10 * h and
  // context histogram h at 200 + 10 * h, so the last one fills 280 to 289. The histogrammers are
  // given pointers into this vector, so it must not be resized after Init.
  std::vector<float> storage(290);
  std::vector<FeatureHistogrammer> pointwise(20), context(9);
  for (int h = 0; h < 20; ++h)
    pointwise[h].Init(proto.pointwise_histogram_boundaries(h), &storage[10 * h]);
  for (int h = 0; h < 9; ++h)
    context[h].Init(proto.context_histogram_boundaries(h), &storage[200 + 10 * h]);
  const Ink ink = Character();
  InkFeatures features = Shaped(ink);
  // The inputs of the histograms are computed once, ahead of the loop, so that only the counting
  // and the conversion to feature values are timed.
  ComputePointwiseFeatures(ink, s, &features);
  RenderInkBitmap(ink, s, &features);
  ExtractBitmapPatchFeatures(ink, s, &features);
  HistogramCounts counts;
  std::vector<float> values;
  for (auto _ : state) {
    // Both kinds share `counts`, so the pointwise counts have to be converted before the context
    // histograms are counted.
    CountPointwiseHistograms(pointwise, s, features, &counts);
    counts.ToFeatures(true, false, &values);
    CountContextHistograms(context, s, features, &counts);
    counts.ToFeatures(true, false, &values);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_StageHistograms)->Unit(benchmark::kMicrosecond);

// Rendering is left out of the timing, as BM_StageBitmap covers it. The loop measures only the
// resize to a square of bitmap_feature_size and the copy of its pixels into a vector.
void BM_StageBitmapBlock(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const InkFeatureSettings& s = Extractor(shape).settings();
  const Ink ink = Character();
  InkFeatures features = Shaped(ink);
  RenderInkBitmap(ink, s, &features);
  Image resized;
  std::vector<float> values;
  for (auto _ : state) {
    ResizeImageKeepingAspect(features.bitmap(), s.bitmap_feature_size(), s.bitmap_feature_size(),
                             &resized);
    ImagePixelsToFeatures(resized, &values);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_StageBitmapBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StageEightDirection(benchmark::State& state) {
  const InkFeatureSettings& s = Extractor(1).settings();
  const Ink ink = Character();
  std::vector<float> values;
  for (auto _ : state) {
    // One iteration runs all blocks of the shape, so the reported time is their total and not the
    // time of a single block.
    for (const auto& block : s.eight_direction_feature_settings()) {
      ExtractEightDirectionFeatures(ink, block, &values);
      benchmark::DoNotOptimize(values.data());
    }
  }
}
BENCHMARK(BM_StageEightDirection)->Unit(benchmark::kMicrosecond);

// One pass over the character's points.
void BM_SinglePass(benchmark::State& state) {
  const Ink ink = Character();
  for (auto _ : state) {
    // The sum gives the pass a result to keep; without it and DoNotOptimize the compiler could
    // drop the loop.
    double sum = 0.0;
    for (const Stroke& stroke : ink.strokes()) {
      for (int i = 0; i < stroke.x_size(); ++i) sum += stroke.x(i) * stroke.y(i);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SinglePass)->Unit(benchmark::kMicrosecond);

}  // namespace
