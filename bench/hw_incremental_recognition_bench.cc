// Incremental recognition: stroke k of a synthetic word (AddStroke, the incremental lattice
// pipeline, the lattice interface) after strokes 1 to k - 1 were recognized, for k = 1 to 6;
// beside it, the per-edge recognizer over exactly the sub-inks that the sixth stroke leaves to
// recognize (those of its lattice that are not kept), one after another on one thread. The sixth
// stroke is also measured with one worker. The edge result cache is emptied before
// every measured stroke, so that the stroke recognizes what it would the first time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_interface.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/overlapping_testing.h"
#include "research/handwriting/segmentation/recognition_context.h"

namespace {

using namespace research_handwriting;
using overlapping_testing::BuildRecognizer;
using overlapping_testing::IncrementalReader;
using overlapping_testing::StrokeSpec;
using overlapping_testing::SyntheticWord;

constexpr int kStrokes = 6;

// With `workers` edge recognition workers (4, or 1 beside the one-thread reference).
std::unique_ptr<OverlappingRecognizer> Recognizer(int workers) {
  return BuildRecognizer(StrokeSpec(workers), IncrementalReader(), nullptr);
}

// A context with the first `strokes` strokes of the word recognized stroke by stroke.
std::unique_ptr<RecognitionContext> Written(OverlappingRecognizer* recognizer, const Ink& word,
                                            int strokes) {
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  for (int s = 0; s < strokes; ++s) {
    recognizer->AddStroke(context.get(), word.strokes(s));
    recognizer->RunIncrementalLatticePipeline(context.get());
    context->BuildLatticeInterface();
  }
  return context;
}

void EmptyCache(OverlappingRecognizer* recognizer) {
  ScopedMutexLock lock(recognizer->edge_cache_mutex());
  recognizer->edge_cache()->Clear();
}

void BM_Stroke(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  std::unique_ptr<OverlappingRecognizer> recognizer = Recognizer(static_cast<int>(state.range(1)));
  if (recognizer == nullptr) return state.SkipWithError("no recognizer");
  const Ink word = SyntheticWord(kStrokes, 42);
  int32_t matching = 0;
  double recognized = 0;
  double classes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<RecognitionContext> context = Written(recognizer.get(), word, k - 1);
    EmptyCache(recognizer.get());
    state.ResumeTiming();
    matching = recognizer->AddStroke(context.get(), word.strokes(k - 1));
    recognizer->RunIncrementalLatticePipeline(context.get());
    benchmark::DoNotOptimize(context->BuildLatticeInterface()->NumPositions());
    state.PauseTiming();
    recognized = classes = 0;
    for (const auto& info : context->Lattice()->sub_ink_infos()) {
      if (info->kept) continue;
      ++recognized;
      for (const RecognitionResponse& r : info->labels.response()) classes += r.result_size();
    }
    context.reset();
    state.ResumeTiming();
  }
  state.counters["matching_segments"] = matching;
  // The sub-inks the stroke recognized and the classes each was given, on average.
  state.counters["new_sub_inks"] = recognized;
  state.counters["classes_per_new_sub_ink"] = recognized == 0 ? 0 : classes / recognized;
}
BENCHMARK(BM_Stroke)
    ->ArgNames({"stroke", "workers"})
    ->ArgsProduct({benchmark::CreateDenseRange(1, kStrokes, 1), {4}})
    ->Args({kStrokes, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The per-edge recognizer over the sub-inks the sixth stroke recognizes, one after another.
void BM_NewSubInksOfTheSixthStroke(benchmark::State& state) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Recognizer(1);
  if (recognizer == nullptr) return state.SkipWithError("no recognizer");
  const Ink word = SyntheticWord(kStrokes, 42);
  std::unique_ptr<RecognitionContext> context = Written(recognizer.get(), word, kStrokes);
  std::vector<Ink> sub_inks;
  std::vector<int> substrokes;
  for (const auto& info : context->Lattice()->sub_ink_infos()) {
    if (info->kept) continue;
    info->substrokes.ToVector(&substrokes);
    sub_inks.emplace_back();
    ExtractSubInk(context->working_ink(), context->cuts(), substrokes, &sub_inks.back());
  }
  AbstractRecognizer* edge = recognizer->base_recognizers()[0].get();
  double classes = 0;
  for (auto _ : state) {
    classes = 0;
    for (const Ink& sub_ink : sub_inks) {
      RecognitionResponse response;
      edge->RecognizeInk(sub_ink, &response);
      classes += response.result_size();
    }
    benchmark::DoNotOptimize(classes);
  }
  state.counters["sub_inks"] = static_cast<double>(sub_inks.size());
  // Classes a sub-ink was given, on average: 0 would mean an unloaded classifier.
  state.counters["classes_per_sub_ink"] = sub_inks.empty() ? 0 : classes / sub_inks.size();
}
BENCHMARK(BM_NewSubInksOfTheSixthStroke)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
