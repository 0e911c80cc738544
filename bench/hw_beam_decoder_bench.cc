// The beam decoder over labelled lattices of synthetic 5- and 10-character inks (30 substrokes,
// edges over one to two characters' worth of substrokes, 20 labels per edge, one feature each)
// with an order-5 character model of wamerican, beam width 100: HWRDecoder::TimeSyncDecode at 1
// and 4 workers, beside PlainBeam, a single-threaded beam that collects every step's
// candidates, keeps the cheapest per (state, history, text) in a hash map, sorts them and cuts
// to the width, with the same language-model calls and the same cost arithmetic.

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "mobile/thread/threadpool.h"
#include "research/handwriting/language/hwr_prodlm.h"
#include "research/handwriting/language/trie_writer.h"
#include "research/handwriting/segmentation/hwr_decoder.h"
#include "research/handwriting/segmentation/lattice_numbering.h"
#include "research/handwriting/util/util.h"

// The decoder and the numbering log a line per call: this benchmark drops the log.
extern "C" int __android_log_write(int, const char*, const char*) { return 0; }

namespace {

using research_handwriting::DecoderState;
using research_handwriting::HWRDecoder;
using research_handwriting::HwrProdLM;
using research_handwriting::IntervalSet;
using research_handwriting::LatticeEdge;
using research_handwriting::LatticeState;
using research_handwriting::SegmentationLattice;

constexpr int kSubstrokes = 30;
constexpr int kLabelsPerEdge = 20;
constexpr int kBeamWidth = 100;

const std::string& ModelPath() {
  static const std::string* path = [] {
    std::ifstream in("/usr/share/dict/american-english");
    std::vector<std::string> words;
    for (std::string w; std::getline(in, w);) words.push_back(w);
    std::string bytes, error;
    research_handwriting::WriteCharLmFile(research_handwriting::CountCharLm(words, 5), &bytes,
                                          &error);
    char name[] = "/tmp/hw_beam_decoder_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      abort();
    }
    close(fd);
    return new std::string(name);
  }();
  return *path;
}

research_handwriting::RecognizerSpec Spec() {
  research_handwriting::RecognizerSpec spec;
  spec.set_lm_path(ModelPath());
  spec.set_beam_width(kBeamWidth);
  auto* w = spec.mutable_decoder_weights();
  w->add_weight()->set_name("ink");
  w->mutable_weight(0)->set_weight(1.0);
  return spec;
}

HwrProdLM* NewModel() {
  HwrProdLM* lm = new HwrProdLM;
  if (!lm->Init(Spec())) abort();
  return lm;
}

IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// Prefix states; edges over 1 to 2 characters' worth of substrokes, each with 20 random
// lowercase labels and an ink cost that favours the spans of whole characters.
std::unique_ptr<SegmentationLattice> MakeLattice(int characters) {
  std::mt19937 rng(characters);
  std::uniform_real_distribution<double> cost(0.0, 6.0);
  const int per_character = kSubstrokes / characters;
  std::unique_ptr<SegmentationLattice> lattice(new SegmentationLattice(Span(0, kSubstrokes)));
  const int32_t ink = lattice->GetOrAddFeatureIndex("ink");
  std::vector<LatticeState*> states(kSubstrokes + 1);
  states[0] = lattice->begin_;
  for (int k = 1; k < kSubstrokes; ++k) {
    states[k] = lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
  }
  states[kSubstrokes] = lattice->end_;
  for (int i = 0; i < kSubstrokes; ++i) {
    for (int j = i + 1; j <= std::min(kSubstrokes, i + 2 * per_character); ++j) {
      const bool whole = i % per_character == 0 && (j - i) % per_character == 0;
      for (int l = 0; l < kLabelsPerEdge; ++l) {
        LatticeEdge* edge =
            lattice->AddEdge(states[i], states[j], nullptr, std::string(1, 'a' + rng() % 26));
        edge->features.push_back({ink, cost(rng) + (whole ? 0.0 : 4.0)});
      }
    }
  }
  return lattice;
}

struct PlainState {
  int64_t id;
  double cost;
  std::string decoded;
  std::deque<std::string> history;
};

// The reference: per step, expand the states at t, carry the others, keep the cheapest per
// (state, history, text), sort and cut to the width.
std::vector<PlainState> PlainBeam(SegmentationLattice* lattice, const HwrProdLM& lm) {
  research_handwriting::NumberStates(lattice);
  const int64_t end = lattice->end_->id();
  std::vector<PlainState> beam(1);
  beam[0].id = 0;
  beam[0].cost = 0;
  lm.Start(&beam[0].history);
  const int64_t n = static_cast<int64_t>(lattice->states().size());
  for (int64_t t = 0; t + 1 < n; ++t) {
    std::vector<PlainState> candidates;
    for (const PlainState& s : beam) {
      if (s.id != t || s.id == end) {
        candidates.push_back(s);
        continue;
      }
      for (const LatticeEdge* edge : lattice->states()[t]->out_edges) {
        PlainState next{edge->target().id(), 0, s.decoded + edge->label, s.history};
        float lm_cost = 0;
        lm.LabelCost(edge->label, &next.history, &lm_cost);
        if (next.id == end) lm_cost = lm_cost + lm.EndCost(&next.history);
        double edge_cost = 0;
        for (const auto& f : edge->features) edge_cost += 1.0 * f.second;
        next.cost = edge_cost + s.cost + lm_cost;
        candidates.push_back(std::move(next));
      }
    }
    std::unordered_map<std::string, size_t> best;
    std::vector<PlainState> merged;
    for (PlainState& c : candidates) {
      std::string key = std::to_string(c.id) + '\x01' + c.decoded;
      for (const std::string& h : c.history) key += '\x01' + h;
      auto it = best.find(key);
      if (it == best.end()) {
        best.emplace(std::move(key), merged.size());
        merged.push_back(std::move(c));
      } else if (c.cost <= merged[it->second].cost) {
        merged[it->second] = std::move(c);
      }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const PlainState& a, const PlainState& b) { return a.cost < b.cost; });
    if (merged.size() > static_cast<size_t>(kBeamWidth)) merged.resize(kBeamWidth);
    beam.swap(merged);
  }
  return beam;
}

ThreadPool* Pool() {
  static ThreadPool* pool = [] {
    ThreadPool* p = new ThreadPool(4);
    p->StartWorkers();
    return p;
  }();
  return pool;
}

void BM_Decoder(benchmark::State& state) {
  const int characters = static_cast<int>(state.range(0));
  research_handwriting::SetNumWorkerThreads(static_cast<int32_t>(state.range(1)));
  std::unique_ptr<SegmentationLattice> lattice = MakeLattice(characters);
  HWRDecoder decoder(NewModel(), Spec());
  std::vector<DecoderState> nbest;
  for (auto _ : state) {
    decoder.TimeSyncDecode(lattice.get(), &nbest, Pool());
    benchmark::DoNotOptimize(nbest.data());
  }
  research_handwriting::SetNumWorkerThreads(4);
}
BENCHMARK(BM_Decoder)
    ->Args({5, 1})
    ->Args({5, 4})
    ->Args({10, 1})
    ->Args({10, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PlainBeam(benchmark::State& state) {
  std::unique_ptr<SegmentationLattice> lattice = MakeLattice(static_cast<int>(state.range(0)));
  std::unique_ptr<HwrProdLM> lm(NewModel());
  for (auto _ : state) {
    std::vector<PlainState> beam = PlainBeam(lattice.get(), *lm);
    benchmark::DoNotOptimize(beam.data());
  }
}
BENCHMARK(BM_PlainBeam)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
