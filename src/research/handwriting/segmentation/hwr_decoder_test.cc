/*
 * Tests the beam decoder by comparing its n-best lists with answers worked out independently.
 * Lattices are built from edge lists or directly, decoded through one helper that also captures
 * the log, and compared by text, cost and path. The main reference is an exhaustive walk over
 * every begin-to-end path that repeats the decoder's arithmetic in the same order, because costs
 * are compared without tolerance. Further tests compare runs with different worker counts and
 * check small cases: ties, dead ends, width limits, end costs and a one-state lattice. The fixture
 * supplies the running thread pool and the toy language model that these tests share.
 */
#include "research/handwriting/segmentation/hwr_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "research/handwriting/language/char_lm_test_util.h"
#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

// Wider than the number of paths of the oracle's lattices.
constexpr int kMaxBeamForTest = 1000;

// The range is half-open, so Span(0, 2) covers substrokes 0 and 1. When begin is not below end, no
// interval is added and the set stays empty.
IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// The toy character model in a file, for HwrProdLM::Init.
class ToyModel {
 public:
  // mkstemp overwrites the X characters of its argument with the name it chose, so the path can be
  // copied only after the call. The descriptor stays open until the destructor, and the file must
  // exist whenever New() loads from it by path.
  ToyModel() {
    char name[] = "/tmp/hwr_decoder_test_XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    const std::string bytes = ToyModelFile();
    // A short write would leave a truncated model behind, so the byte count is checked here and
    // not left to show up as a load failure later.
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~ToyModel() {
    close(fd_);
    unlink(path_.c_str());
  }
  // A loaded model (lm1 weight 0.5, end weight 2), owned by the caller.
  HwrProdLM* New() const {
    // The spec is local to the call, so each returned model is loaded separately from the same
    // file. This lets a test hand one model to a decoder, which takes ownership of it, and keep
    // another for its own cost calculations.
    RecognizerSpec spec;
    spec.set_lm_path(path_);
    auto* w = spec.mutable_decoder_weights();
    w->add_weight()->set_name("lm1");
    // The indices 0 and 1 refer to the entries in the order they were added, so reordering the
    // add_weight calls would swap the two weights.
    w->mutable_weight(0)->set_weight(0.5);
    w->add_weight()->set_name("lm1_end");
    w->mutable_weight(1)->set_weight(2.0);
    HwrProdLM* lm = new HwrProdLM;
    hmm_testing::ScopedLogCapture quiet;
    EXPECT_TRUE(lm->Init(spec));
    // Init succeeding is not taken as enough: without a model in place, the language-model rounds
    // would no longer test what they are meant to.
    EXPECT_TRUE(lm->has_model());
    return lm;
  }

 private:
  int fd_;
  std::string path_;
};

// A lattice over `n` substrokes (prefix states) with the given edges: (from, to, label,
// features by name).
struct EdgeSpec {
  // Both numbers are prefix lengths: state k has consumed substrokes 0 to k-1. State 0 is the
  // lattice's begin state, and state n is its end state in a lattice over n substrokes.
  int from, to;
  std::string label;
  std::vector<std::pair<std::string, double>> features;
};

// States come into being as the edges name them, and asking again for the same prefix returns the
// state already there. A prefix that no edge names is therefore not created, and the order of the
// edge list also decides the order of each state's out-edges, on which tie-breaking depends.
std::unique_ptr<SegmentationLattice> MakeLattice(int n, const std::vector<EdgeSpec>& edges) {
  std::unique_ptr<SegmentationLattice> lattice(new SegmentationLattice(Span(0, n)));
  auto state = [&lattice](int k) {
    return k == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
  };
  for (const EdgeSpec& e : edges) {
    LatticeEdge* edge = lattice->AddEdge(state(e.from), state(e.to), nullptr, e.label);
    for (const auto& f : e.features) {
      // A name listed twice on one edge gives two entries with the same index. Both count, since
      // the edge cost is a sum over the entries.
      edge->features.push_back({lattice->GetOrAddFeatureIndex(f.first), f.second});
    }
  }
  return lattice;
}

// Zero and negative arguments have special meanings here. Spec(0, 20) leaves the beam width unset,
// so the decoder uses its default of 100, while Spec(-1, 20) really stores -1 and exercises the
// lower limit. A negative max_results leaves that field unset and makes even a beam width of 0 be
// stored.
RecognizerSpec Spec(int beam_width, int max_results) {
  RecognizerSpec spec;
  if (beam_width != 0 || max_results < 0) spec.set_beam_width(beam_width);
  if (max_results >= 0) spec.set_max_results(max_results);
  return spec;
}

// Costs are compared exactly and paths by edge pointer, so two results can be equal only if they
// come from the same lattice object, unless the pointers have first been replaced by positions.
struct Result {
  std::string text;
  double cost;
  std::vector<const LatticeEdge*> path;
  bool operator==(const Result& o) const {
    return text == o.text && cost == o.cost && path == o.path;
  }
};

// The edge pointers are copied, not the edges, so the results may be used only while the lattice
// that owns the edges is alive.
std::vector<Result> Results(const std::vector<DecoderState>& nbest) {
  std::vector<Result> out;
  out.reserve(nbest.size());
  for (const DecoderState& s : nbest) {
    out.push_back({s.Decoded(), s.cost, {s.path.begin(), s.path.end()}});
  }
  return out;
}

// The decode with `workers` tasks per step; `processed` gets the logged processed count.
std::vector<DecoderState> Decode(HWRDecoder* decoder, SegmentationLattice* lattice,
                                 ThreadPool* pool, int workers, long* processed = nullptr,
                                 std::string* log_text = nullptr) {
  // The worker count is set outside the decoder and would carry over to later decodes, so it goes
  // back to the fixture's 4 once this decode is done.
  SetNumWorkerThreads(workers);
  std::vector<DecoderState> nbest;
  // The capture has to start before the decode, because the processed count is available to the
  // tests only through the log line read below.
  hmm_testing::ScopedLogCapture log;
  decoder->TimeSyncDecode(lattice, &nbest, pool);
  SetNumWorkerThreads(4);
  const std::string text = log.text();
  if (log_text != nullptr) *log_text = text;
  // The searched prefix is 22 characters long, so the number begins at `at` + 22. atol stops at
  // the first character that is not a digit: "Done after processing 2 states." gives 2. If the
  // line is missing, the expectation fails and `processed` keeps its earlier value.
  const size_t at = text.find("Done after processing ");
  EXPECT_NE(at, std::string::npos);
  if (processed != nullptr && at != std::string::npos) {
    *processed = std::atol(text.c_str() + at + 22);
  }
  return nbest;
}

// The decoder needs a running pool, so the workers start in the constructor and are joined before
// the pool member is destroyed. Decodes that ask for 1 or 2 workers still use these four threads,
// with fewer tasks per step.
class HwBeamDecoderTest : public ::testing::Test {
 protected:
  HwBeamDecoderTest() : pool_(4) { pool_.StartWorkers(); }
  ~HwBeamDecoderTest() override { pool_.JoinAll(); }
  ThreadPool pool_;
  ToyModel model_;
};

// ---------------------------------------------------------------------------------------------
// The exhaustive oracle: every begin->end path with the decoder's arithmetic, the cheapest per
// text, ascending, then the whole-text rescoring.

struct OraclePath {
  std::string text;
  double cost;
  std::vector<const LatticeEdge*> path;
};

// Walks the lattice depth first, changing `prefix` and `history` in place and putting both back
// after each edge. A path is recorded on reaching the end state, and the walk does not go past it;
// a state without out-edges simply returns, so dead ends add nothing. The lattice must have no
// cycles, or the recursion would not finish.
void Enumerate(const SegmentationLattice& lattice, const LatticeState* state, const HwrProdLM* lm,
               const std::vector<double>& weights, double default_weight, OraclePath* prefix,
               std::deque<std::string>* history, std::vector<OraclePath>* out) {
  if (state == lattice.end_) {
    out->push_back(*prefix);
    return;
  }
  for (const LatticeEdge* edge : state->out_edges) {
    // LabelCost advances the history it is given. Without these copies, the next sibling edge
    // would be costed as if it followed this edge's label.
    const OraclePath saved = *prefix;
    const std::deque<std::string> saved_history = *history;
    // The language-model cost stays a float until it joins the double sum. Widening it earlier
    // would round differently and break the exact comparison with the decoder.
    float lm_cost = 0;
    if (lm != nullptr) {
      lm->LabelCost(edge->label, history, &lm_cost);
      // The cost of ending the text is charged once per path, on the edge that enters the end
      // state, and after that edge's label has been added to the history.
      if (&edge->target() == lattice.end_) lm_cost = lm_cost + lm->EndCost(history);
    }
    double edge_cost = 0;
    for (const auto& f : edge->features) {
      // A feature index beyond the weight table takes the default weight instead of reading past
      // the table.
      edge_cost +=
          (static_cast<size_t>(f.first) < weights.size() ? weights[f.first] : default_weight) *
          f.second;
    }
    // The order of these additions matters, since floating-point addition is not associative: in
    // doubles, (0.1 + 0.2) + 0.3 and 0.1 + (0.2 + 0.3) differ in the last bit.
    prefix->cost = edge_cost + prefix->cost + lm_cost;
    prefix->text += edge->label;
    prefix->path.push_back(edge);
    Enumerate(lattice, &edge->target(), lm, weights, default_weight, prefix, history, out);
    *prefix = saved;
    *history = saved_history;
  }
}

// Keeps the cheapest path of each text, sorts by cost, applies the language-model rescoring and
// only then cuts the list to its limit. `moves` is incremented whenever rescoring changes the
// order, so the caller can check that this branch was reached. A null `lm` skips both the
// language-model costs and the rescoring.
std::vector<Result> OracleNbest(const SegmentationLattice& lattice, const RecognizerSpec& spec,
                                const HwrProdLM* lm, int* moves) {
  // Weights by name, the later entry of a name winning; others take the default.
  std::map<std::string, double> by_name;
  for (const auto& w : spec.decoder_weights().weight()) by_name[w.name()] = w.weight();
  const double default_weight = spec.decoder_weights().default_weight();
  std::vector<double> weights;
  for (const std::string& name : lattice.feature_names) {
    auto it = by_name.find(name);
    weights.push_back(it == by_name.end() ? default_weight : it->second);
  }
  std::vector<OraclePath> paths;
  OraclePath prefix{"", 0.0, {}};
  std::deque<std::string> history;
  if (lm != nullptr) lm->Start(&history);
  Enumerate(lattice, lattice.begin_, lm, weights, default_weight, &prefix, &history, &paths);
  // The decoder under test runs with this same beam width. With more paths than that it could
  // prune one that the exhaustive walk keeps, and a difference would no longer point to an error.
  EXPECT_LE(paths.size(), static_cast<size_t>(kMaxBeamForTest));
  std::map<std::string, OraclePath> best;
  for (const OraclePath& p : paths) {
    auto it = best.find(p.text);
    // On equal cost the path found first stays, whereas the decoder prefers the newer one. The
    // random real-valued features make such ties unlikely; the tie rule has its own cases in other
    // tests.
    if (it == best.end() || p.cost < it->second.cost) best[p.text] = p;
  }
  std::vector<Result> sorted;
  sorted.reserve(best.size());
  for (const auto& entry : best) {
    sorted.push_back({entry.first, entry.second.cost, entry.second.path});
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Result& a, const Result& b) { return a.cost < b.cost; });
  // Rescoring needs three results, because a moved result is given a cost halfway between its two
  // new neighbours. The first result is left out of the loop and keeps its place.
  if (lm != nullptr && sorted.size() >= 3) {
    size_t best_at = 1;
    double best_cost = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
      // Each text is costed as a single label from an empty history, not from the one that Start
      // sets up, so this cost differs in kind from the path's running cost.
      std::deque<std::string> empty;
      float c = 0;
      lm->LabelCost(sorted[i].text, &empty, &c);
      const double rescored = sorted[i].cost + static_cast<double>(0.65f * c);
      if (i == 1 || rescored < best_cost) {
        best_at = i;
        best_cost = rescored;
      }
      // Added and taken away again, as the decoder does.
      sorted[i].cost = rescored - static_cast<double>(0.65f * c);
    }
    // A best result already in second place needs no move. Otherwise the ones between shift down
    // by one: with costs 1, 2, 4, 5 and the last one best, the order becomes 1, moved, 2, 4, and
    // the moved result's cost becomes (1 + 2) / 2 = 1.5, which keeps the list ascending.
    if (best_at > 1) {
      ++*moves;
      Result moved = sorted[best_at];
      sorted.erase(sorted.begin() + best_at);
      sorted.insert(sorted.begin() + 1, moved);
      sorted[1].cost =
          (static_cast<float>(sorted[0].cost) + static_cast<float>(sorted[2].cost)) / 2.0f;
    }
  }
  // Negative limits are raised to 0 before the cast, since a negative value turned into size_t
  // would be huge. Limits of 0 and below then keep one result.
  const size_t keep = std::max<size_t>(1, static_cast<size_t>(std::max(0, spec.max_results())));
  if (sorted.size() > keep) sorted.resize(keep);
  return sorted;
}

// Random lattices of at most 7 states (every state on a begin->end path), labels whose texts
// meet across segmentations, random double features and weights (a name listed twice, one on
// no edge, one without weight), with and without the toy model.
std::unique_ptr<SegmentationLattice> RandomLattice(std::mt19937* rng, RecognizerSpec* spec) {
  const char* kLabels[] = {"a", "b", "ab", "\xc3\xb1"};
  const char* kNames[] = {"f0", "f1", "f2", "f3"};
  std::uniform_real_distribution<double> value(-1.0, 3.0);
  const int n = 1 + static_cast<int>((*rng)() % 6);
  std::vector<EdgeSpec> edges;
  for (int j = 1; j <= n; ++j) {
    for (int i = 0; i < j; ++i) {
      // The chain of neighbouring states always gets one or two edges. Other pairs are linked
      // about one time in three.
      const bool needed = i == j - 1;  // a chain keeps every state on a path
      const int count = needed ? 1 + static_cast<int>((*rng)() % 2)
                               : ((*rng)() % 3 == 0 ? 1 + static_cast<int>((*rng)() % 2) : 0);
      for (int c = 0; c < count; ++c) {
        EdgeSpec e{i, j, kLabels[(*rng)() % 4], {}};
        // The bound is drawn again on each pass. It is at least 1 and at most 3, so an edge gets
        // one to three features, and the number of draws depends on the values drawn.
        for (int f = 0; f < 1 + static_cast<int>((*rng)() % 3); ++f) {
          e.features.push_back({kNames[(*rng)() % 4], value(*rng)});
        }
        edges.push_back(e);
      }
    }
  }
  auto* weights = spec->mutable_decoder_weights();
  weights->set_default_weight(value(*rng));
  for (const char* name : {"f0", "f1", "f2", "unused", "f1"}) {
    auto* w = weights->add_weight();
    w->set_name(name);
    w->set_weight(value(*rng));
  }
  return MakeLattice(n, edges);
}

TEST_F(HwBeamDecoderTest, EqualsExhaustiveEnumeration) {
  std::mt19937 rng(85);
  int rescored_moves = 0;
  for (int round = 0; round < 200; ++round) {
    for (int max_results : {1, 3, 20}) {
      for (bool with_lm : {false, true}) {
        RecognizerSpec spec = Spec(kMaxBeamForTest, max_results);
        // Drawing from a copy gives the six combinations of a round the same lattice and weights,
        // so they differ only in result limit and language model.
        std::mt19937 copy = rng;
        std::unique_ptr<SegmentationLattice> lattice = RandomLattice(&copy, &spec);
        // The decoder deletes the model passed to it, so the oracle needs one of its own.
        std::unique_ptr<HwrProdLM> oracle_lm(with_lm ? model_.New() : nullptr);
        HWRDecoder decoder(with_lm ? model_.New() : nullptr, spec);
        const std::vector<DecoderState> nbest = Decode(&decoder, lattice.get(), &pool_, 4);
        // The decoder registered the weighted names; the oracle sees the same table.
        const std::vector<Result> expected =
            OracleNbest(*lattice, spec, oracle_lm.get(), &rescored_moves);
        // This has to be an assertion that stops the test, because the loop below indexes both
        // lists by the expected size.
        ASSERT_EQ(Results(nbest).size(), expected.size()) << round;
        for (size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ(nbest[i].Decoded(), expected[i].text) << round << " " << i;
          EXPECT_EQ(nbest[i].cost, expected[i].cost) << round << " " << i;
          EXPECT_TRUE(Results(nbest)[i].path == expected[i].path) << round << " " << i;
        }
      }
    }
    // The generator itself is used nowhere else in the loop, so without this step every round
    // would repeat the first lattice.
    rng.discard(1000);
  }
  // Guards against a run in which the rescoring never moved anything and the comparison proved
  // nothing about it.
  EXPECT_GT(rescored_moves, 0);
}

// Lattices full of ties (integer features, repeated labels): 1, 2 and 4 workers give the same
// n-best lists, bit for bit and path for path, and the same processed counts.
TEST_F(HwBeamDecoderTest, AnyWorkerCountGivesTheSameResults) {
  std::mt19937 rng(4);
  const char* kLabels[] = {"a", "b", "a", "ab"};
  for (int round = 0; round < 40; ++round) {
    const int n = 3 + static_cast<int>(rng() % 6);
    std::vector<EdgeSpec> edges;
    for (int j = 1; j <= n; ++j) {
      for (int i = std::max(0, j - 3); i < j; ++i) {
        // As the bound is redrawn on each pass, a pair of states gets one to three parallel edges.
        // With whole-number features of 0 to 2 and a label that appears twice in the table, equal
        // costs and equal texts are common.
        for (int c = 0; c < 1 + static_cast<int>(rng() % 3); ++c) {
          edges.push_back({i, j, kLabels[rng() % 4], {{"f", static_cast<double>(rng() % 3)}}});
        }
      }
    }
    for (int width : {1, 2, 3, 5, 100}) {
      for (bool with_lm : {false, true}) {
        std::vector<Result> first;
        long first_processed = -1;
        for (int workers : {1, 2, 4}) {
          // Decoding numbers the states and may add feature names, so each run starts from a newly
          // built lattice.
          std::unique_ptr<SegmentationLattice> lattice = MakeLattice(n, edges);
          RecognizerSpec spec = Spec(width, 20);
          HWRDecoder decoder(with_lm ? model_.New() : nullptr, spec);
          long processed = 0;
          std::vector<Result> got =
              Results(Decode(&decoder, lattice.get(), &pool_, workers, &processed));
          // Paths compared by edge position, the lattices being separate objects.
          std::vector<Result> normalised;
          for (const Result& r : got) {
            Result copy = r;
            const std::vector<LatticeEdge*> edges = lattice_testing::Pointers(lattice->edges());
            // Each pointer is replaced by the edge's 1-based position in its own lattice, so the
            // third edge becomes 3 in every run. These values are only compared and must not be
            // dereferenced.
            for (const LatticeEdge*& e : copy.path) {
              e = reinterpret_cast<const LatticeEdge*>(std::find(edges.begin(), edges.end(), e) -
                                                       edges.begin() + 1);
            }
            normalised.push_back(copy);
          }
          ASSERT_FALSE(normalised.empty());
          // The single-worker run comes first in the list and sets the reference for the other
          // two.
          if (workers == 1) {
            first = normalised;
            first_processed = processed;
          } else {
            ASSERT_TRUE(normalised == first) << round << " width " << width << " x" << workers;
            ASSERT_EQ(processed, first_processed);
          }
        }
      }
    }
  }
}

TEST_F(HwBeamDecoderTest, EdgeCases) {
  const double kCost = 0.25;
  const struct {
    const char* name;
    int substrokes;
    std::vector<EdgeSpec> edges;
    int beam_width;  // 0: unset
    int max_results;
    std::vector<std::string> texts;
    std::vector<size_t> path_sizes;
  } kCases[] = {
      // Width 1: the later candidate of equal cost replaces the kept one.
      {"width 1", 1, {{0, 1, "a", {}}, {0, 1, "b", {}}}, 1, 20, {"b"}, {1}},
      // Two segmentations of one text meet at the end: with equal cost the newer survives.
      {"merge", 2, {{0, 2, "ab", {}}, {0, 1, "a", {}}, {1, 2, "b", {}}}, 0, 20, {"ab"}, {2}},
      {"merge cheaper",
       2,
       {{0, 2, "ab", {}}, {0, 1, "a", {{"f", 1}}}, {1, 2, "b", {}}},
       0,
       20,
       {"ab"},
       {1}},
      // max_results at 0 still gives one result.
      {"max results 0", 1, {{0, 1, "a", {}}, {0, 1, "b", {{"f", kCost}}}}, 0, 0, {"a"}, {1}},
      {"max results 1", 1, {{0, 1, "a", {{"f", kCost}}}, {0, 1, "b", {}}}, 0, 1, {"b"}, {1}},
      // Width 0 is taken as 1.
      {"width 0", 1, {{0, 1, "a", {{"f", kCost}}}, {0, 1, "b", {}}}, -1, 20, {"b"}, {1}},
      // A dead end (state 2 without out edges) loses its paths; the end is state 3.
      {"dead end", 3, {{0, 1, "a", {}}, {1, 2, "b", {}}, {1, 3, "c", {}}}, 0, 20, {"ac"}, {2}},
  };
  // No case sets decoder weights, so features count with the default weight of 1. In "merge
  // cheaper" the two-edge path costs 1 and the direct edge 0, so the one-edge path survives
  // although the other is a tie-free rival with the same text.
  for (const auto& c : kCases) {
    std::unique_ptr<SegmentationLattice> lattice = MakeLattice(c.substrokes, c.edges);
    RecognizerSpec spec = Spec(c.beam_width, c.max_results);
    HWRDecoder decoder(nullptr, spec);
    std::string log;
    const std::vector<DecoderState> nbest =
        Decode(&decoder, lattice.get(), &pool_, 4, nullptr, &log);
    std::vector<std::string> texts;
    std::vector<size_t> sizes;
    for (const DecoderState& s : nbest) {
      texts.push_back(s.Decoded());
      sizes.push_back(s.path.size());
      // State numbers are assigned by the decode, so the end state's id is meaningful only after
      // it.
      EXPECT_EQ(s.lattice_state_id, lattice->end_->id()) << c.name;
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    // Where two segmentations give the same text, the path length is what shows which of them was
    // kept.
    EXPECT_EQ(sizes, c.path_sizes) << c.name;
    EXPECT_EQ(log.find("Creating new decoder state!"), std::string::npos) << c.name;
  }
}

// The end numbered before a dead end: paths at the end are carried to the last beam, the
// dead end's paths are no results. With no path left at the end, the n-best list is empty.
TEST_F(HwBeamDecoderTest, EndBeforeADeadEndAndNoCompletePath) {
  for (bool dead_first : {true, false}) {
    std::unique_ptr<SegmentationLattice> lattice(new SegmentationLattice(Span(0, 2)));
    // This state has consumed the first of two substrokes and gets no out-edges in either variant.
    // Only the order and cost of the edges from the begin state change.
    LatticeState* dead = lattice->GetOrAddState(lattice->begin_, Span(0, 1), 0, -1).first;
    if (dead_first) lattice->AddEdge(lattice->begin_, dead, nullptr, "d");
    lattice->AddEdge(lattice->begin_, lattice->end_, nullptr, "x");
    if (!dead_first) {
      // The path into the dead end costs -5 against 0 for "x". With a beam of one place the
      // complete path is therefore dropped, and nothing reaches the end.
      lattice->AddEdge(lattice->begin_, dead, nullptr, "d")
          ->features.push_back({lattice->GetOrAddFeatureIndex("f"), -5.0});
    }
    // Width 1 when the cheaper dead end takes the only place.
    HWRDecoder decoder(nullptr, Spec(dead_first ? 0 : 1, 20));
    std::string log;
    const std::vector<DecoderState> nbest =
        Decode(&decoder, lattice.get(), &pool_, 2, nullptr, &log);
    if (dead_first) {
      ASSERT_LT(lattice->end_->id(), dead->id());
      ASSERT_EQ(nbest.size(), 1u);
      EXPECT_EQ(nbest[0].Decoded(), "x");
    } else {
      EXPECT_TRUE(nbest.empty());
      EXPECT_NE(log.find("Done after processing 2 states.  Final state: none"), std::string::npos)
          << log;
    }
  }
}

TEST_F(HwBeamDecoderTest, EndCostAndLabelLengths) {
  // 300 does not fit in one byte, so a length cut to eight bits would show up as 44.
  const std::string long_label(300, 'a');
  std::unique_ptr<SegmentationLattice> lattice =
      MakeLattice(2, {{0, 1, long_label, {}}, {1, 2, "ab", {{"f", 0.5}}}});
  std::unique_ptr<HwrProdLM> lm(model_.New());
  HWRDecoder decoder(model_.New(), Spec(0, 20));
  std::string log;
  const std::vector<DecoderState> nbest = Decode(&decoder, lattice.get(), &pool_, 4, nullptr, &log);
  ASSERT_EQ(nbest.size(), 1u);
  EXPECT_EQ(nbest[0].LabelLengths(), (std::vector<int32_t>{300, 2}));
  EXPECT_EQ(nbest[0].SubInkInfos(), (std::vector<SubInkInfo*>{nullptr, nullptr}));
  // Both the label cost and the end cost of the multi-character label at the end.
  std::deque<std::string> history;
  lm->Start(&history);
  float first = 0, second = 0;
  lm->LabelCost(long_label, &history, &first);
  lm->LabelCost("ab", &history, &second);
  second = second + lm->EndCost(&history);
  // Follows the decoder's order of addition: the second edge's feature cost, then the cost of the
  // path so far, then the language-model cost with the end cost already included.
  const double expected = 1.0 * 0.5 + (0.0 + first) + second;
  EXPECT_EQ(nbest[0].cost, expected);
  char head[64];
  std::snprintf(head, sizeof(head), "lattice_state_id:%d cost:%f decoded:'", lattice->end_->id(),
                expected);
  EXPECT_EQ(nbest[0].DebugString(), head + long_label + "ab'");
  // The log gives the text's length, never the text.
  EXPECT_EQ(log.find(long_label), std::string::npos);
  // The two labels have 300 and 2 bytes, hence 302.
  EXPECT_NE(log.find("302 bytes"), std::string::npos) << log;
}

TEST_F(HwBeamDecoderTest, FewerThanTwoStates) {
  std::unique_ptr<SegmentationLattice> lattice = MakeLattice(1, {});
  // A lattice of its begin state alone, which is also its end.
  LatticeState* end = lattice->end_;
  // The index keys are read from the end state, so both entries are erased before the state is
  // taken out. `end_` is then pointed at the begin state so that it does not refer to a removed
  // one.
  lattice->states_by_key.erase(end->Key());
  lattice->states_by_consumed.erase(end->consumed.ToString());
  lattice->TakeOutStates([end](const LatticeState* state) { return state == end; });
  lattice->end_ = lattice->begin_;
  HWRDecoder decoder(nullptr, Spec(0, 20));
  const std::vector<DecoderState> nbest = Decode(&decoder, lattice.get(), &pool_, 4);
  // The begin state is already the end, so the empty path is a complete result with no edges and
  // no cost.
  ASSERT_EQ(nbest.size(), 1u);
  EXPECT_EQ(nbest[0].Decoded(), "");
  EXPECT_EQ(nbest[0].cost, 0.0);
}

TEST_F(HwBeamDecoderTest, BeamWidthLimits) {
  const struct {
    int set;
    int width;
  } kCases[] = {{0, 100}, {-1, 1}, {-5, 1}, {7, 7}, {20000, 10000}};
  // A value of 0 in the table means that the field is left unset, which gives the default of 100.
  // Negative widths rise to 1, and 20000 is cut to 10000.
  for (const auto& c : kCases) {
    RecognizerSpec spec;
    if (c.set != 0) spec.set_beam_width(c.set);
    hmm_testing::ScopedLogCapture log;
    HWRDecoder decoder(nullptr, spec);
    EXPECT_EQ(decoder.beam_width(), c.width) << c.set;
  }
}

// Does not use the fixture, so this test starts no worker threads before the death test creates
// its child process.
TEST(HwBeamDecoderDeathTest, MapLMWithoutAModel) {
  HWRDecoder decoder(nullptr, RecognizerSpec());
  EXPECT_DEATH(decoder.MapLM(0, 0, 1), "'prod_lm_' Must be non NULL");
}
}  // namespace
}  // namespace research_handwriting
