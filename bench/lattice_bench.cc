// Per keystroke a decoder adds the edges of the new vertex to its lattice and to a to-end
// recorder, then reads a best-to-end score. Over 30 vertices of 4 to 8 edges each (starts up to
// ten vertices back), LatticeAndToEndRecorder does exactly that; FlatVectorDynamicProgram, the
// reference, appends the same kept edges (one per start and end, its best score) to a flat vector
// and runs the same best-to-end program over it after every vertex. Both report the time per
// edge as ns_per_edge.

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace {

using i18n_input::engine::hmm::LatticeBestPathToEndRecorder;
using i18n_input::engine::hmm::ScoredEdge;
using i18n_input::engine::hmm::ScoredEdgeComparator;
using EdgeLattice =
    i18n_input::engine::lib::lattice::Lattice<ScoredEdge, ScoredEdgeComparator, true>;

constexpr int kVertices = 30;
constexpr int kLimit = 8;

struct Input {
  // Edges grouped by end vertex, in arrival order.
  std::vector<std::vector<ScoredEdge>> by_vertex;
  // What the recorder keeps of them: the best score per start of every end vertex.
  std::vector<std::vector<ScoredEdge>> kept;
  int edge_count = 0;
};

const Input& GetInput() {
  static const Input* input = [] {
    Input* in = new Input;
    std::mt19937 rng(30);
    in->by_vertex.resize(kVertices + 1);
    in->kept.resize(kVertices + 1);
    for (int v = 1; v <= kVertices; ++v) {
      const int count = 4 + static_cast<int>(rng() % 5);
      std::map<int, float> best;
      for (int i = 0; i < count; ++i) {
        const int back = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(v, 10)));
        ScoredEdge edge;
        edge.start_vertex = static_cast<int16_t>(v - back);
        edge.end_vertex = static_cast<int16_t>(v);
        edge.score = -static_cast<float>(rng() % 1000) / 100.0f;
        in->by_vertex[v].push_back(edge);
        auto it = best.emplace(edge.start_vertex, edge.score).first;
        it->second = std::max(it->second, edge.score);
        ++in->edge_count;
      }
      for (const auto& b : best) {
        ScoredEdge edge;
        edge.start_vertex = static_cast<int16_t>(b.first);
        edge.end_vertex = static_cast<int16_t>(v);
        edge.score = b.second;
        in->kept[v].push_back(edge);
      }
    }
    return in;
  }();
  return *input;
}

void SetEdgeCounter(benchmark::State& state, int edges) {
  state.counters["ns_per_edge"] =
      benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void LatticeAndToEndRecorder(benchmark::State& state) {
  const Input& input = GetInput();
  EdgeLattice lattice;
  LatticeBestPathToEndRecorder recorder;
  lattice.SetMaxEdgesPerVertex(kLimit);
  recorder.SetMaxEdgesPerVertex(kLimit);
  for (auto _ : state) {
    lattice.Truncate(0);
    recorder.Truncate(0);
    float sum = 0.0f;
    for (int v = 1; v <= kVertices; ++v) {
      for (const ScoredEdge& edge : input.by_vertex[v]) {
        lattice.AddEdge(edge);
        recorder.AddEdge(edge);
      }
      sum += recorder.GetBestScore(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  SetEdgeCounter(state, input.edge_count);
}
BENCHMARK(LatticeAndToEndRecorder);

void FlatVectorDynamicProgram(benchmark::State& state) {
  const Input& input = GetInput();
  std::vector<ScoredEdge> edges;
  std::vector<float> best;
  edges.reserve(static_cast<size_t>(input.edge_count));
  for (auto _ : state) {
    edges.clear();
    float sum = 0.0f;
    for (int v = 1; v <= kVertices; ++v) {
      edges.insert(edges.end(), input.kept[v].begin(), input.kept[v].end());
      best.assign(static_cast<size_t>(v) + 1, -1000.0f);
      best[static_cast<size_t>(v)] = 0.0f;
      for (size_t i = edges.size(); i-- > 0;) {
        const ScoredEdge& e = edges[i];
        const float from = best[static_cast<size_t>(e.end_vertex)];
        if (from == -1000.0f) continue;
        float& to = best[static_cast<size_t>(e.start_vertex)];
        to = std::max(to, from + e.score);
      }
      sum += best[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  SetEdgeCounter(state, input.edge_count);
}
BENCHMARK(FlatVectorDynamicProgram);

}  // namespace
