// ApplyMultiLineHeuristic on inks of 20, 100 and 400 strokes beside the search over stroke
// copies (20 and 100), and WordLevelPreprocess with default settings on a 60-stroke ink of
// three lines.

#include <benchmark/benchmark.h>

#include "research/handwriting/features/word_level_preprocessing.h"
#include "research/handwriting/segmentation/multi_line.h"
#include "research/handwriting/segmentation/multi_line_testing.h"

namespace {

using research_handwriting::Ink;

// `strokes` zigzag strokes of 12 points in three lines, 25 units apart within a line.
Ink Lines(int strokes) {
  Ink ink;
  const int per_line = (strokes + 2) / 3;
  for (int k = 0; k < strokes; ++k) {
    auto* stroke = ink.add_strokes();
    const int row = k / per_line;
    const float left = 25.0f * (k % per_line), top = 60.0f * row;
    for (int i = 0; i < 12; ++i) {
      stroke->add_x(left + 1.5f * i + 0.1f * (k % 7));
      stroke->add_y(top + (i % 2 ? 20.0f : 0.0f) + 0.2f * (k % 5));
    }
  }
  return ink;
}

void BM_MultiLine(benchmark::State& state) {
  const Ink ink = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Ink work = ink;
    benchmark::DoNotOptimize(research_handwriting::ApplyMultiLineHeuristic(13.0, &work));
  }
}
BENCHMARK(BM_MultiLine)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_MultiLineCopying(benchmark::State& state) {
  const Ink ink = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Ink work = ink;
    benchmark::DoNotOptimize(
        research_handwriting::hw_testing::CopyingMultiLineHeuristic(13.0, &work));
  }
}
BENCHMARK(BM_MultiLineCopying)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_WordLevelPreprocess(benchmark::State& state) {
  const Ink ink = Lines(60);
  const research_handwriting::WordLevelPreprocessingSettings settings;
  Ink output;
  research_handwriting::PointMapping mapping;
  for (auto _ : state) {
    research_handwriting::WordLevelPreprocess(ink, settings, &output, &mapping);
    benchmark::DoNotOptimize(output.strokes_size());
  }
}
BENCHMARK(BM_WordLevelPreprocess)->Unit(benchmark::kMicrosecond);

}  // namespace
