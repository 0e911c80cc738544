// Steps over segmentation lattices of 30 and 60 substrokes built by three segmenters (each
// cutting at its own random cuts and joining up to three pieces per edge), merged states
// expanded. NumberStates beside KahnSort: the same numbering (a stack of ready states) over the
// same adjacency copied into plain vectors of indices, with the states' order and the edges
// stably sorted by source. PruneSegmentationLattice at share 0.5 beside ScoreEveryEdge: one
// PruneContext and the score of every edge, with nothing removed (both over a fresh lattice per
// run, built outside the timing); the ink has 12-point strokes cut at their start and at points
// 4 and 8.

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_numbering.h"
#include "research/handwriting/segmentation/lattice_pruning.h"

// The numbering logs its time on every call: this benchmark drops the log.
extern "C" int __android_log_write(int, const char*, const char*) { return 0; }

namespace {

using research_handwriting::IntervalSet;
using research_handwriting::LatticeEdge;
using research_handwriting::LatticeState;
using research_handwriting::SegmentationLattice;

IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

std::unique_ptr<SegmentationLattice> MakeLattice(int substrokes) {
  std::mt19937 rng(substrokes);
  std::unique_ptr<SegmentationLattice> lattice(new SegmentationLattice(Span(0, substrokes)));
  for (int32_t segmenter = 0; segmenter < 3; ++segmenter) {
    std::vector<int> cuts = {0};
    for (int k = 1; k < substrokes; ++k) {
      if (rng() % 3 != 0) cuts.push_back(k);
    }
    cuts.push_back(substrokes);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      for (size_t j = i + 1; j < cuts.size() && j <= i + 3; ++j) {
        LatticeState* from =
            cuts[i] == 0 ? lattice->begin_
                         : lattice->GetOrAddState(lattice->begin_, Span(0, cuts[i]), 0, -1).first;
        LatticeState* added = nullptr;
        lattice->AddSubInkEdge(from, Span(cuts[i], cuts[j]), "", false, &added)->segmenter_id =
            segmenter;
      }
    }
  }
  research_handwriting::ExpandMergedStatesLattice(lattice.get());
  return lattice;
}

void BM_NumberStates(benchmark::State& state) {
  std::unique_ptr<SegmentationLattice> lattice = MakeLattice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    research_handwriting::NumberStates(lattice.get());
    benchmark::DoNotOptimize(lattice->num_states);
  }
  state.counters["edges"] = static_cast<double>(lattice->edges().size());
}
BENCHMARK(BM_NumberStates)->Arg(30)->Arg(60);

// The adjacency as indices: out edges per state (edge indices, in order), edge sources and
// targets.
struct Plain {
  std::vector<std::vector<int>> out;
  std::vector<int> source, target;
  int begin;
};

Plain ToPlain(const SegmentationLattice& lattice) {
  Plain plain;
  std::vector<const LatticeState*> states;
  for (const auto& s : lattice.states()) states.push_back(s.get());
  std::vector<const LatticeEdge*> edges;
  for (const auto& e : lattice.edges()) edges.push_back(e.get());
  auto index = [&states](const LatticeState* s) {
    return static_cast<int>(std::find(states.begin(), states.end(), s) - states.begin());
  };
  plain.out.resize(states.size());
  for (size_t e = 0; e < lattice.edges().size(); ++e) {
    plain.source.push_back(index(&lattice.edges()[e]->source()));
    plain.target.push_back(index(&lattice.edges()[e]->target()));
  }
  for (size_t s = 0; s < states.size(); ++s) {
    for (const LatticeEdge* edge : states[s]->out_edges) {
      plain.out[s].push_back(
          static_cast<int>(std::find(edges.begin(), edges.end(), edge) - edges.begin()));
    }
  }
  plain.begin = index(lattice.begin_);
  return plain;
}

void BM_KahnSort(benchmark::State& state) {
  std::unique_ptr<SegmentationLattice> lattice = MakeLattice(static_cast<int>(state.range(0)));
  const Plain plain = ToPlain(*lattice);
  const size_t n = plain.out.size();
  std::vector<int> pending(n), id(n), stack, order(n), edges(plain.source.size());
  for (auto _ : state) {
    std::fill(pending.begin(), pending.end(), 0);
    for (int t : plain.target) ++pending[t];
    std::fill(id.begin(), id.end(), 2147483647);
    stack.assign(1, plain.begin);
    int count = 0;
    while (!stack.empty()) {
      const int s = stack.back();
      stack.pop_back();
      id[s] = count++;
      for (int e : plain.out[s]) {
        if (--pending[plain.target[e]] == 0) stack.push_back(plain.target[e]);
      }
    }
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&id](int a, int b) { return id[a] < id[b]; });
    for (size_t e = 0; e < edges.size(); ++e) edges[e] = static_cast<int>(e);
    std::stable_sort(edges.begin(), edges.end(), [&id, &plain](int a, int b) {
      return id[plain.source[a]] < id[plain.source[b]];
    });
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(edges.data());
  }
}
BENCHMARK(BM_KahnSort)->Arg(30)->Arg(60);

// An ink of substrokes / 3 strokes of 12 points (a random walk), cut at each stroke start and at
// points 4 and 8 of every stroke: `substrokes` substrokes.
struct InkAndCuts {
  research_handwriting::Ink ink;
  research_handwriting::Cuts cuts;
};

InkAndCuts MakeInk(int substrokes) {
  InkAndCuts out;
  std::mt19937 rng(substrokes + 1);
  std::uniform_real_distribution<float> step(-3.0f, 5.0f);
  float x = 0, y = 0;
  for (int s = 0; s < substrokes / 3; ++s) {
    research_handwriting::Stroke* stroke = out.ink.add_strokes();
    for (int p = 0; p < 12; ++p) {
      x += step(rng);
      y += step(rng) - 1.0f;
      stroke->add_x(x);
      stroke->add_y(y);
      stroke->add_t(static_cast<float>(s * 12 + p));
    }
    for (int point : {0, 4, 8}) {
      if (s == 0 && point == 0) continue;
      research_handwriting::Cut* cut = out.cuts.add_cuts();
      cut->set_stroke(s);
      cut->set_point(point);
      cut->set_type(point == 0 ? research_handwriting::Cut::STROKE_BOUNDARY
                               : research_handwriting::Cut::MINIMUM);
    }
  }
  return out;
}

research_handwriting::RecognizerSpec PruneSpec() {
  research_handwriting::RecognizerSpec spec;
  spec.MutableExtension(research_handwriting::overlapping_spec)->set_prune_ratio(0.5);
  return spec;
}

// Runs `step` on a fresh lattice of `substrokes` per iteration, built and freed outside the
// timing.
template <typename Step>
void OnFreshLattices(benchmark::State& state, int substrokes, Step step) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<SegmentationLattice> lattice = MakeLattice(substrokes);
    state.ResumeTiming();
    step(lattice.get());
    state.PauseTiming();
    lattice.reset();
    state.ResumeTiming();
  }
}

void BM_PruneSegmentationLattice(benchmark::State& state) {
  const int substrokes = static_cast<int>(state.range(0));
  const InkAndCuts input = MakeInk(substrokes);
  const research_handwriting::RecognizerSpec spec = PruneSpec();
  OnFreshLattices(state, substrokes, [&](SegmentationLattice* lattice) {
    research_handwriting::PruneSegmentationLattice(lattice, spec, input.ink, input.cuts);
    benchmark::DoNotOptimize(lattice->edges().data());
  });
}
BENCHMARK(BM_PruneSegmentationLattice)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

// The reference: one context and the score of every edge, nothing removed.
void BM_ScoreEveryEdge(benchmark::State& state) {
  const int substrokes = static_cast<int>(state.range(0));
  const InkAndCuts input = MakeInk(substrokes);
  const research_handwriting::RecognizerSpec spec = PruneSpec();
  OnFreshLattices(state, substrokes, [&](SegmentationLattice* lattice) {
    research_handwriting::PruneContext context(spec, input.ink, input.cuts, *lattice);
    double sum = 0;
    for (const auto& edge : lattice->edges()) {
      sum += research_handwriting::ScoreSubInkForPruning(&context, *edge);
    }
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(BM_ScoreEveryEdge)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
