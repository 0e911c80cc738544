// ExtractEightDirectionFeatures per character with the built-in block settings, on a 60-point
// character, beside the bare drawing of its direction planes from the same resampled points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "hw_bench_ink.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/util/ink_util.h"

namespace {

using research_handwriting::EightDirectionFeatureSettings;
using research_handwriting::Ink;

Ink Character() { return BenchCharacter(false); }

// The built-in reader's blocks: the default block, and the same without pen-up strokes.
EightDirectionFeatureSettings Block() { return EightDirectionFeatureSettings(); }

void BM_ExtractEightDirectionFeatures(benchmark::State& state) {
  const Ink ink = Character();
  const EightDirectionFeatureSettings s = Block();
  std::vector<float> features;
  for (auto _ : state) {
    research_handwriting::ExtractEightDirectionFeatures(ink, s, &features);
    benchmark::DoNotOptimize(features.data());
  }
}
BENCHMARK(BM_ExtractEightDirectionFeatures);

// The points the extraction draws: normalised, joined, warped, resampled and smoothed.
Ink DrawnPoints(const Ink& ink, const EightDirectionFeatureSettings& s) {
  using namespace research_handwriting;
  Ink unjoined;
  CopyStrokeCoordinates(ink, &unjoined);
  LinearNormalizeToBox(s, s.image_size(), &unjoined);
  Ink joined;
  AddPenUpStrokes(unjoined, &joined);
  Ink statistics;
  Resample(joined, 1.0, 0, &statistics);
  NonlinearNormalize(statistics, &joined, s);
  Ink resampled;
  Resample(joined, 1.0, 0, &resampled);
  BoxSmoothInk(&resampled, 2);
  return resampled;
}

void BM_DrawDirectionPlanes(benchmark::State& state) {
  const EightDirectionFeatureSettings s = Block();
  const Ink points = DrawnPoints(Character(), s);
  std::vector<float> planes;
  for (auto _ : state) {
    planes.clear();
    research_handwriting::ComputeDirectionPlanes(points, &planes, s, s.image_size());
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(BM_DrawDirectionPlanes);

}  // namespace
