// CreateDelayedStrokesLattice over synthetic inks of 10, 30 and 60 substrokes (written and
// spatial order, L = 11), with one segmenter and with three, beside MaskLattice: the same edges
// from the same sequences, states and sub-inks keyed by 64-bit substroke masks in
// std::unordered_map. Both report us_per_lattice.
//
// PruneEdgesByCost of 5,000 labelled edges (runs of 4 between the same states, prune fraction
// 0.5) beside std::sort of a copy of their costs.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"
#include "research/handwriting/segmentation/lattice.h"

namespace {

using research_handwriting::ComputeSegmenterSubstrokeSequences;
using research_handwriting::ComputeSubstrokeSequences;
using research_handwriting::CreateDelayedStrokesLattice;
using research_handwriting::Cut;
using research_handwriting::Cuts;
using research_handwriting::Ink;
using research_handwriting::IntervalSet;
using research_handwriting::LatticeEdge;
using research_handwriting::LatticeState;
using research_handwriting::OverlappingSpec;
using research_handwriting::OwnedEdges;
using research_handwriting::RecognizerSpec;
using research_handwriting::SegmentationLattice;

// Times two steps of handwriting segmentation on generated data: building a lattice from an ink
// and its cuts, and pruning a list of edges by cost. MakeInput generates the inks, GetInput keeps
// one per shape, and both lattice benchmarks read that same object, so they do comparable work.
// MaskLattice is also a check, since its edge count must equal that of
// CreateDelayedStrokesLattice. The pruning half draws on one PruneInput, whose costs feed both the
// pruning and the plain sort. Random seeds are fixed.
constexpr int kLimit = 11;

struct Input {
  RecognizerSpec spec;
  Ink ink;
  Cuts cuts;
};

// Strokes of 6 points cut at points 2 and 4; every fourth stroke is written last (a delayed
// stroke), so the spatial order differs from the written one. Segmenter 0 has every cut,
// segmenter 1 the stroke starts and point 2, segmenter 2 the stroke starts.
Input MakeInput(int substrokes, int segmenters) {
  Input in;
  OverlappingSpec* o = in.spec.MutableExtension(research_handwriting::overlapping_spec);
  // MaskLattice caps its edges with the same constant; with another limit here the edge counts
  // could differ.
  o->set_max_substrokes_per_edge(kLimit);
  for (int k = 1; k < segmenters; ++k) o->add_additional_segmenter_spec();
  // Rounds up: 10 substrokes take 4 strokes, three of 3 substrokes and a last one left whole.
  const int strokes = (substrokes + 2) / 3;
  std::vector<int> column(strokes);
  for (int s = 0; s < strokes; ++s) column[s] = s;
  std::mt19937 rng(substrokes);
  // Stroke s swaps columns with a random stroke no later than itself, so it lands left of the
  // stroke that takes over its column. Drawing s itself leaves it in place.
  for (int s = 3; s < strokes; s += 4)
    std::swap(column[s], column[std::uniform_int_distribution<int>(0, s)(rng)]);
  for (int s = 0; s < strokes; ++s) {
    auto* stroke = in.ink.add_strokes();
    for (int p = 0; p < 6; ++p) {
      // Columns are 10 apart and a stroke spans 5, so strokes do not overlap in x.
      stroke->add_x(column[s] * 10.0f + p);
      stroke->add_y(static_cast<float>((p * 7 + s * 3) % 11));
    }
  }
  for (int s = 0; s < strokes; ++s) {
    for (int p : {0, 2, 4}) {
      if (s == 0 && p == 0) continue;
      // This leaves only the point loop, but each later stroke then stops at once too, so there
      // are exactly substrokes - 1 cuts. For 10 substrokes the strokes give 2 + 3 + 3 + 1 = 9.
      if (in.cuts.cuts_size() == substrokes - 1) break;
      Cut* cut = in.cuts.add_cuts();
      cut->set_stroke(s);
      cut->set_point(p);
      for (int g = 0; g < segmenters; ++g) {
        if (g == 0 || p == 0 || (g == 1 && p == 2)) {
          cut->add_segmenter_ids(g);
          cut->add_segmenter_types(Cut::BETWEEN);
          cut->add_segmenter_scores(1.0f);
        }
      }
    }
  }
  return in;
}

// The reference: the lattice creation's loops over masks.
class MaskLattice {
 public:
  struct Edge {
    int source, target, sub_ink, segmenter;
  };

  // Tries each position of each sequence as the start of an edge and extends it one substroke at a
  // time. A state is the set of substrokes consumed so far, so sequences that reach the same set
  // in different orders meet in one state. One mask bit per substroke limits this to 64
  // substrokes.
  explicit MaskLattice(const Input& in) {
    const OverlappingSpec& o = in.spec.GetExtension(research_handwriting::overlapping_spec);
    const int n = in.cuts.cuts_size() + 1;
    std::vector<std::vector<int>> sequences;
    std::vector<int32_t> segmenters;
    const int k_count = 1 + o.additional_segmenter_spec_size();
    if (k_count == 1) {
      ComputeSubstrokeSequences(o, in.ink, in.cuts, n, &sequences);
      segmenters.assign(sequences.size(), -1);
    } else {
      ComputeSegmenterSubstrokeSequences(o, in.ink, in.cuts, n, &sequences, &segmenters);
    }
    // boundary[i]: bit g when segmenter g has a boundary before substroke i.
    std::vector<uint32_t> boundary(n + 1, ~0u);
    // Entries 0 and n keep all bits, because the ends of the ink bound every segmenter. With a
    // single segmenter every entry does, so the boundary tests below always pass.
    if (k_count > 1) {
      for (int i = 1; i < n; ++i) {
        boundary[i] = 0;
        for (int g : in.cuts.cuts(i - 1).segmenter_ids()) boundary[i] |= 1u << g;
      }
    }
    // Shifting a 64-bit value by 64 is undefined, hence the separate case; n = 10 gives 0x3FF.
    full_ = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    // The empty set must be a state before the loop, which starts edges only from known states.
    StateOf(0);
    StateOf(full_);
    for (size_t q = 0; q < sequences.size(); ++q) {
      const std::vector<int>& s = sequences[q];
      const int g = segmenters[q];
      const uint32_t bit = g < 0 ? ~0u : 1u << g;
      uint64_t consumed = 0;
      for (size_t p = 0; p < s.size(); ++p) {
        auto src = state_of_.find(consumed);
        if ((boundary[s[p]] & bit) && src != state_of_.end()) {
          uint64_t set = 0;
          for (size_t k = p; k < s.size() && k < p + kLimit; ++k) {
            set |= uint64_t{1} << s[k];
            // The substroke stays in the set even if no edge may end after it, so a longer edge
            // can run past this point. For segmenter 2, 10 substrokes in written order and p = 0,
            // edges end after substrokes 2, 5, 8 and 9.
            if (!(boundary[s[k] + 1] & bit)) continue;
            AddUnlessPresent(src->second, consumed | set, set, g);
          }
        }
        consumed |= uint64_t{1} << s[p];
      }
    }
  }
  size_t edges() const { return edges_.size(); }

 private:
  // emplace leaves an existing entry alone, so a known mask returns its old index. A new mask
  // takes the next index, and states_ and out_ must grow together to stay aligned with it.
  int StateOf(uint64_t mask) {
    auto inserted = state_of_.emplace(mask, static_cast<int>(states_.size()));
    if (inserted.second) {
      states_.push_back(mask);
      out_.emplace_back();
    }
    return inserted.first->second;
  }
  // Sequences that share a stretch offer the same edge again. Source, target and segmenter
  // identify it, as the sub-ink is what the target adds to the source. Comparing the target by
  // mask lets a repeat return before any state or sub-ink is numbered.
  void AddUnlessPresent(int source, uint64_t target_mask, uint64_t set, int segmenter) {
    for (int e : out_[source]) {
      if (edges_[e].segmenter == segmenter && states_[edges_[e].target] == target_mask) return;
    }
    auto sub = sub_ink_of_.emplace(set, static_cast<int>(sub_ink_of_.size())).first->second;
    const int target = StateOf(target_mask);
    out_[source].push_back(static_cast<int>(edges_.size()));
    edges_.push_back({source, target, sub, segmenter});
  }

  uint64_t full_;
  std::unordered_map<uint64_t, int> state_of_;
  std::unordered_map<uint64_t, int> sub_ink_of_;
  std::vector<uint64_t> states_;
  std::vector<std::vector<int>> out_;
  std::vector<Edge> edges_;
};

const Input& GetInput(int substrokes, int segmenters) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  static std::vector<std::unique_ptr<Input>> inputs;
  for (const auto& in : inputs) {
    if (in->cuts.cuts_size() + 1 == substrokes &&
        in->spec.GetExtension(research_handwriting::overlapping_spec)
                    .additional_segmenter_spec_size() +
                1 ==
            segmenters) {
      return *in;
    }
  }
  inputs.emplace_back(new Input(MakeInput(substrokes, segmenters)));
  return *inputs.back();
}

void Report(benchmark::State& state) {
  // An inverted rate is time divided by the value: 1,000 iterations in 0.05 s give 0.05 / 0.001 =
  // 50 microseconds.
  state.counters["us_per_lattice"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CreateDelayedStrokesLattice(benchmark::State& state) {
  const Input& in = GetInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t edges = 0;
  for (auto _ : state) {
    std::unique_ptr<SegmentationLattice> lattice(
        CreateDelayedStrokesLattice(in.spec, in.ink, in.cuts));
    edges = lattice->edges().size();
    benchmark::DoNotOptimize(edges);
  }
  // Runs outside the timed loop and compares only the number of edges, not the edges themselves.
  if (edges != MaskLattice(in).edges()) state.SkipWithError("edge counts differ");
  state.counters["edges"] = static_cast<double>(edges);
  Report(state);
}

void BM_MaskLattice(benchmark::State& state) {
  const Input& in = GetInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    MaskLattice lattice(in);
    benchmark::DoNotOptimize(lattice.edges());
  }
  Report(state);
}

// Substrokes, then segmenters: six pairs. The registrations below read this during static
// initialisation, so it must be defined before them.
const std::vector<std::vector<int64_t>> kShapes = {{10, 30, 60}, {1, 3}};
BENCHMARK(BM_CreateDelayedStrokesLattice)->ArgsProduct(kShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskLattice)->ArgsProduct(kShapes)->Unit(benchmark::kMicrosecond);

// Must stay a multiple of 4: Edges() reads sources[i / 4], and sources has kPruneEdges / 4
// entries.
constexpr int kPruneEdges = 5000;

struct PruneInput {
  PruneInput() : lattice(Full()) {
    OverlappingSpec* o = spec.MutableExtension(research_handwriting::overlapping_spec);
    o->set_option_16(0.5);
    const int32_t feature = lattice.GetOrAddFeatureIndex("Cost");
    std::mt19937 rng(5000);
    std::uniform_real_distribution<double> cost(0, 100);
    for (int i = 0; i < kPruneEdges / 4; ++i) {
      sources.push_back(lattice.GetOrAddState(lattice.begin_, One(i), 0, -1).first);
    }
    for (int i = 0; i < kPruneEdges; ++i) costs.push_back({{feature, cost(rng)}});
  }
  static IntervalSet Full() {
    IntervalSet all;
    all.Add({0, kPruneEdges});
    return all;
  }
  static IntervalSet One(int i) {
    IntervalSet one;
    one.Add({i, i + 1});
    return one;
  }
  // Returns a new list on each call, since pruning works directly on the list it is given. Edges 0
  // to 3 leave sources[0], 4 to 7 sources[1], and all of them enter end_.
  OwnedEdges Edges() const {
    OwnedEdges edges(kPruneEdges);
    for (int i = 0; i < kPruneEdges; ++i) {
      edges[i] = std::make_unique<LatticeEdge>();
      edges[i]->source_ = sources[i / 4];
      edges[i]->target_ = lattice.end_;
      edges[i]->features = costs[i];
    }
    return edges;
  }

  RecognizerSpec spec;
  SegmentationLattice lattice;
  std::vector<LatticeState*> sources;
  std::vector<std::vector<std::pair<int32_t, double>>> costs;
};

const PruneInput& GetPruneInput() {
  static const PruneInput* input = new PruneInput;
  return *input;
}

void BM_PruneEdgesByCost(benchmark::State& state) {
  const PruneInput& in = GetPruneInput();
  for (auto _ : state) {
    // The clock is stopped while edges are built and deleted, leaving only the pruning call in the
    // measured time.
    state.PauseTiming();
    OwnedEdges edges = in.Edges();
    state.ResumeTiming();
    in.lattice.PruneEdgesByCost(in.spec, &edges);
    state.PauseTiming();
    SegmentationLattice::DeleteEdges(&edges);
    state.ResumeTiming();
  }
}

void BM_SortCosts(benchmark::State& state) {
  const PruneInput& in = GetPruneInput();
  std::vector<double> costs;
  for (const auto& c : in.costs) costs.push_back(c[0].second);
  for (auto _ : state) {
    // Each iteration needs the unsorted order again, so the copy is part of the measured time.
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}

BENCHMARK(BM_PruneEdgesByCost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortCosts)->Unit(benchmark::kMicrosecond);

}  // namespace
