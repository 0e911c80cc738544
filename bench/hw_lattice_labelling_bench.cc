// LabelLattice on a lattice of 30 substrokes (every piece of 1 to 9 consecutive substrokes: 234
// edges), 20 results per sub-ink, character classes, priors and a few dozen decoder weights,
// beside making 20 copies of every edge with its features and the features labelling adds.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice_labelling.h"

namespace {

using namespace research_handwriting;

constexpr int kSubstrokes = 30;
// Starts 0 to 21 have room for all nine lengths, 22 * 9 = 198 pieces, and the last eight starts
// give 8 + 7 + ... + 1 = 36, which makes the 234 edges.
constexpr int kMaxPiece = 9;
constexpr int kResults = 20;

// The label depends on the index alone, so BuildLattice and Priors can produce equal strings.
// Index 15 gives "z", then "b" because 5 divides it, then "15" because 3 divides it: "zb15". Index
// 40 gives "ax". The index must not be negative.
std::string Label(int i) {
  // Letters and CJK characters, some with two code points.
  static const char* kPieces[] = {"a", "b", "c", "\xe4\xb8\xad", "\xe6\x96\x87", "x", "y", "z"};
  std::string label = kPieces[i % 8];
  if (i % 5 == 0) label += kPieces[(i / 8) % 8];
  if (i % 3 == 0) label += std::to_string(i % 97);
  return label;
}

std::unique_ptr<SegmentationLattice> BuildLattice() {
  IntervalSet all;
  all.Add({0, kSubstrokes});
  std::unique_ptr<SegmentationLattice> lattice(new SegmentationLattice(all));
  // at[k] is the state reached after the first k substrokes. The two ends are the lattice's own
  // states, the rest are filled in as edges create them.
  std::vector<LatticeState*> at(kSubstrokes + 1, nullptr);
  at[0] = lattice->begin_;
  at[kSubstrokes] = lattice->end_;
  const int32_t cut = lattice->GetOrAddFeatureIndex("CutFeature");
  for (int i = 0; i < kSubstrokes; ++i) {
    for (int n = 1; n <= kMaxPiece && i + n <= kSubstrokes; ++n) {
      IntervalSet piece;
      piece.Add({i, i + n});
      LatticeState* added = nullptr;
      LatticeEdge* e = lattice->AddSubInkEdge(at[i], piece, "", false, &added);
      // An edge may end in a state that exists already, and then `added` stays null and the entry
      // is kept. at[i] is set before it serves as a source, because the one-substroke piece from i
      // - 1 has already reached it.
      if (added != nullptr) at[i + n] = added;
      e->features.emplace_back(cut, 0.5 * n);
      RecognitionResponses& labels = e->sub_ink_info->labels;
      // Keeps a sub-ink at a single response with kResults results, which BM_CopyEdges20Times
      // relies on when it reads response(0).result(r).
      if (labels.response_size() == 0) {
        RecognitionResponse* response = labels.add_response();
        for (int r = 0; r < kResults; ++r) {
          RecognitionResult* result = response->add_result();
          result->set_label(Label(i * 31 + n * 7 + r));
          result->set_score(0.3f * r + 0.01f * n);
        }
      }
    }
  }
  return lattice;
}

RecognizerSpec Spec() {
  RecognizerSpec spec;
  spec.set_recognizer_type("overlapping");
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  o->add_base_recognizer()->set_recognizer_type("zeqo");
  const char* kNames[] = {
      "Character0",   "NotFound0",     "Garbage0",    "GarbageNotFound0", "LengthBonus",
      "LengthBonus0", "no_char_class", "char_prior",  "no_char_prior",    "latin",
      "cjk",          "latin_partial", "cjk_partial", "CutFeature",       "lm1"};
  // Every name gets a different weight, from 0.25 for the first to 0.25 + 14 * 0.125 = 2.0 for the
  // last. "CutFeature" must be spelled as in BuildLattice for the weight to meet that feature.
  double w = 0.25;
  for (const char* name : kNames) {
    varkel::DecoderWeights_Weight* weight = spec.mutable_decoder_weights()->add_weight();
    weight->set_name(name);
    weight->set_weight(w);
    w += 0.125;
  }
  return spec;
}

// "z" is left out although Label produces it, so the lattice also holds characters without a
// class.
const std::map<std::string, std::string>& Classes() {
  static const auto* classes = new std::map<std::string, std::string>{
      {"a", "latin"}, {"b", "latin"},          {"c", "latin"},         {"x", "latin"},
      {"y", "latin"}, {"\xe4\xb8\xad", "cjk"}, {"\xe6\x96\x87", "cjk"}};
  return *classes;
}

const std::map<std::string, double>& Priors() {
  static const auto* priors = [] {
    auto* p = new std::map<std::string, double>;
    // Even indices start with "a", "c", "\xe6\x96\x87" or "y" only, so labels starting with the
    // other four pieces have no prior. Where indices share a label the last one wins: "c" comes
    // from 2 and finally from 394, so its prior is 4.94.
    for (int i = 0; i < 400; i += 2) (*p)[Label(i)] = 1.0 + 0.01 * i;
    return p;
  }();
  return *priors;
}

void BM_LabelLattice(benchmark::State& state) {
  const RecognizerSpec spec = Spec();
  const LabelRewriter rewriter;
  for (auto _ : state) {
    state.PauseTiming();
    // Labelling changes the lattice, so each iteration needs a new one.
    std::unique_ptr<SegmentationLattice> lattice = BuildLattice();
    state.ResumeTiming();
    LabelLattice(lattice.get(), spec, Classes(), Priors(), rewriter);
    benchmark::DoNotOptimize(lattice->edges().size());
    state.PauseTiming();
    // Freed while the timer is paused; left to the end of the scope, the destruction would be
    // timed.
    lattice.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LabelLattice)->Unit(benchmark::kMicrosecond);

// The floor: the same number of new edges, each a copy with its features plus five more.
void BM_CopyEdges20Times(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<SegmentationLattice> lattice = BuildLattice();
    state.ResumeTiming();
    // Collects 234 * 20 = 4,680 copies outside the lattice, so the edge list being walked does not
    // change.
    OwnedEdges copies;
    for (const auto& e : lattice->edges()) {
      for (int r = 0; r < kResults; ++r) {
        auto c = std::make_unique<LatticeEdge>();
        c->sub_ink_info = e->sub_ink_info;
        c->source_ = e->source_;
        c->target_ = e->target_;
        c->label = e->sub_ink_info->labels.response(0).result(r).label();
        c->features = e->features;
        for (int f = 0; f < 5; ++f) c->features.emplace_back(f, 1.0);
        copies.push_back(std::move(c));
      }
    }
    benchmark::DoNotOptimize(copies.data());
    // The copies refer to states of the lattice, so they go before it does. Their deletion is part
    // of the measured time.
    SegmentationLattice::DeleteEdges(&copies);
    state.PauseTiming();
    lattice.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyEdges20Times)->Unit(benchmark::kMicrosecond);

}  // namespace
