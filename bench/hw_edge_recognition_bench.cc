// Parallel edge recognition: step 5 of a request over the pruned lattice of a 10-substroke
// synthetic word (every sub-ink classified, no cache), with 4 workers beside 1; and one edge task
// over a sub-ink found in the edge result cache beside the same task recognizing it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/overlapping_testing.h"
#include "research/handwriting/segmentation/recognition_context.h"

namespace {

using namespace research_handwriting;
using overlapping_testing::BuildRecognizer;
using overlapping_testing::StrokeSpec;
using overlapping_testing::SyntheticWord;

constexpr int kSubstrokes = 10;

struct Prepared {
  std::unique_ptr<OverlappingRecognizer> recognizer;
  RecognitionRequest request;
  RecognitionResponse response;
  std::unique_ptr<RecognitionContext> context;
};

// A recognizer with `workers` workers and a context of the word with its pruned lattice.
bool Prepare(int workers, Prepared* p) {
  p->recognizer = BuildRecognizer(StrokeSpec(workers));
  if (p->recognizer == nullptr) return false;
  *p->request.mutable_ink() = SyntheticWord(kSubstrokes, 42);
  p->context.reset(new RecognitionContext(&p->request, &p->response, p->recognizer->spec(),
                                          *p->recognizer->overlapping_spec()));
  if (!p->recognizer->PrepareContext(p->context.get())) return false;
  p->context->CreateSegmentationLattice();
  p->context->PruneSegmentationLattice();
  return p->context->num_substrokes() == kSubstrokes;
}

void ClearLabels(SegmentationLattice* lattice) {
  for (const auto& info : lattice->sub_ink_infos()) info->labels.Clear();
}

// Classes the recognizer gave a sub-ink, on average: 0 would mean an unloaded classifier.
double ClassesPerSubInk(const SegmentationLattice& lattice) {
  double classes = 0;
  for (const auto& info : lattice.sub_ink_infos()) {
    for (const RecognitionResponse& r : info->labels.response()) classes += r.result_size();
  }
  return lattice.sub_ink_infos().empty() ? 0 : classes / lattice.sub_ink_infos().size();
}

void BM_RecognizeEdgesParallel(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  Prepared p;
  if (!Prepare(workers, &p)) return state.SkipWithError("the word does not prepare");
  SegmentationLattice* lattice = p.context->lattice();
  for (auto _ : state) {
    ClearLabels(lattice);
    p.context->RecognizeEdgesParallel(workers, p.recognizer->base_recognizers(),
                                      p.recognizer->pool(), nullptr, nullptr);
    benchmark::DoNotOptimize(lattice->sub_ink_infos().back()->labels.response_size());
  }
  state.counters["sub_inks"] = static_cast<double>(lattice->sub_ink_infos().size());
  state.counters["classes_per_sub_ink"] = ClassesPerSubInk(*lattice);
}
BENCHMARK(BM_RecognizeEdgesParallel)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// One task over a lattice of one sub-ink (substrokes 3 to 5 of the word), through the cache
// (always a hit after the first run) or through the recognizer.
void BM_EdgeTask(benchmark::State& state) {
  const bool cached = state.range(0) == 1;
  Prepared p;
  if (!Prepare(1, &p)) return state.SkipWithError("the word does not prepare");
  IntervalSet piece;
  piece.Add({3, 6});
  IntervalSet all;
  all.Add({0, kSubstrokes});
  SegmentationLattice lattice(all);
  LatticeState* added = nullptr;
  lattice.AddSubInkEdge(lattice.begin_, piece, "", false, &added);
  EdgeRecognizerInput input;
  input.recognizers = &p.recognizer->base_recognizers();
  input.ink = &p.context->working_ink();
  input.cuts = &p.context->cuts();
  input.num_tasks = 1;
  input.lattice = &lattice;
  const std::string hint;
  input.input_type_hint = &hint;
  input.cache = cached ? p.recognizer->edge_cache() : nullptr;
  input.cache_mutex = p.recognizer->edge_cache_mutex();
  RecognizeEdgesTask(input, 0);
  for (auto _ : state) {
    ClearLabels(&lattice);
    RecognizeEdgesTask(input, 0);
    benchmark::DoNotOptimize(lattice.sub_ink_infos()[0]->labels.response(0).result_size());
  }
  state.counters["classes"] = ClassesPerSubInk(lattice);
}
BENCHMARK(BM_EdgeTask)->ArgName("cache_hit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
