#include "research/handwriting/segmentation/lattice_pruning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

IntervalSet SetOf(const std::vector<int>& members) {
  IntervalSet set;
  for (int m : members) set.Add({m, m + 1});
  return set;
}

RecognizerSpec PruneSpec(double p1, double p2) {
  RecognizerSpec spec;
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  if (p1 != 0) o->set_option_16(p1);
  if (p2 != 0) o->set_prune_ratio(p2);
  // "c" weighs 1, "half" 0.5; unnamed features weigh the default 1.
  varkel::DecoderWeights* w = spec.mutable_decoder_weights();
  varkel::DecoderWeights::Weight* c = w->add_weight();
  c->set_name("c");
  c->set_weight(1.0);
  varkel::DecoderWeights::Weight* half = w->add_weight();
  half->set_name("half");
  half->set_weight(0.5);
  return spec;
}

// Labelled edges between (source, target) groups: edges of one group are consecutive.
class PruneFixture {
 public:
  PruneFixture() : lattice_(SetOf({0, 1, 2, 3})) {
    for (int i = 0; i < 3; ++i) {
      states_.push_back(lattice_.GetOrAddState(lattice_.begin_, SetOf({i}), 0, -1).first);
    }
    states_.push_back(lattice_.end_);
  }
  // An edge of group g (begin_ -> state g) with cost `cost` on feature "c".
  LatticeEdge* Edge(int group, double cost, bool kept = false) {
    edges_.push_back(std::make_unique<LatticeEdge>());
    LatticeEdge* e = edges_.back().get();
    e->source_ = lattice_.begin_;
    e->target_ = states_[group % states_.size()];
    e->features.emplace_back(lattice_.GetOrAddFeatureIndex("c"), cost);
    e->kept = kept;
    e->label = std::to_string(cost);
    return e;
  }
  std::vector<std::string> Prune(const RecognizerSpec& spec) {
    lattice_.PruneEdgesByCost(spec, &edges_);
    std::vector<std::string> labels;
    for (const auto& e : edges_) labels.push_back(e->label);
    return labels;
  }

  SegmentationLattice lattice_;
  std::vector<LatticeState*> states_;
  OwnedEdges edges_;
};

std::vector<std::string> Labels(std::initializer_list<double> costs) {
  std::vector<std::string> labels;
  for (double c : costs) labels.push_back(std::to_string(c));
  return labels;
}

TEST(HwPruneEdgesByCostTest, Cases) {
  struct Case {
    const char* name;
    double p1, p2;
    std::vector<int> groups;
    std::vector<double> costs;
    std::vector<bool> kept;
    std::vector<std::string> result;
  };
  const std::vector<int> one_group(8, 0);
  const std::vector<double> one_to_eight = {8, 1, 7, 2, 6, 3, 5, 4};
  const Case cases[] = {
      {"p1 0.5: k = 4, threshold 5", 0.5, 0, one_group, one_to_eight, {}, Labels({1, 2, 3, 5, 4})},
      {"defaults keep all", 0, 0, one_group, one_to_eight, {}, Labels({8, 1, 7, 2, 6, 3, 5, 4})},
      {"p2 = 1 keeps all", 0.5, 1, one_group, one_to_eight, {}, Labels({8, 1, 7, 2, 6, 3, 5, 4})},
      {"p1 1: the cheapest only", 1, 0, one_group, one_to_eight, {}, Labels({1})},
      // Groups 0 (costs 1, 9) and 1 (costs 7, 8): group 1 keeps its cheapest.
      {"every piece keeps one", 1, 0, {0, 0, 1, 1}, {1, 9, 8, 7}, {}, Labels({1, 7})},
      {"first of equal cheapest", 1, 0, {0, 1, 1}, {1, 5, 5}, {}, Labels({1, 5})},
      // Kept edges neither count nor go: the threshold is over 1 ... 4 only.
      {"kept edges stay",
       0.5,
       0,
       {0, 0, 0, 0, 0, 0},
       {100, 1, 2, 3, 4, -50},
       {true, false, false, false, false, true},
       Labels({100, 1, 2, 3, -50})},
      // A kept edge splits a run: the edges after it form a run of their own.
      {"kept edge ends a run", 1, 0, {0, 0, 0}, {1, 0, 5}, {false, true, false}, Labels({1, 0, 5})},
      {"huge product prunes nothing",
       1e300,
       0,
       one_group,
       one_to_eight,
       {},
       Labels({8, 1, 7, 2, 6, 3, 5, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PruneFixture f;
    for (size_t i = 0; i < c.costs.size(); ++i) {
      f.Edge(c.groups[i], c.costs[i], !c.kept.empty() && c.kept[i]);
    }
    EXPECT_EQ(f.Prune(PruneSpec(c.p1, c.p2)), c.result);
  }
}

TEST(HwPruneEdgesByCostTest, WeightedCost) {
  // Costs: 2 x 0.5 = 1 and 1 x 3 = 3 (an unnamed feature weighs the default 1).
  PruneFixture f;
  LatticeEdge* a = f.Edge(0, 0);
  a->features = {{f.lattice_.GetOrAddFeatureIndex("half"), 2}};
  a->label = "a";
  LatticeEdge* b = f.Edge(0, 0);
  b->features = {{f.lattice_.GetOrAddFeatureIndex("other"), 3}};
  b->label = "b";
  LatticeEdge* none = f.Edge(0, 0);
  none->features.clear();
  none->label = "none";
  EXPECT_EQ(f.Prune(PruneSpec(1, 0)), (std::vector<std::string>{"none"}));
}

TEST(HwPruneEdgesByCostTest, MatchesSortReference) {
  std::mt19937 rng(105);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    PruneFixture f;
    const int n = std::uniform_int_distribution<int>(0, 30)(rng);
    std::vector<int> groups;
    std::vector<double> costs;
    std::vector<bool> kept;
    int group = 0;
    for (int i = 0; i < n; ++i) {
      if (rng() % 3 == 0) ++group;
      groups.push_back(group);
      costs.push_back(std::uniform_int_distribution<int>(0, 9)(rng) * 0.5);
      kept.push_back(rng() % 5 == 0);
      f.Edge(group, costs.back(), kept.back());
      f.edges_.back()->label = std::to_string(i);
    }
    const double p1 = std::uniform_real_distribution<double>(-0.5, 1.5)(rng);
    const double p2 = rng() % 2 ? 0.0 : std::uniform_real_distribution<double>(-1, 3)(rng);

    // Reference: sort the unkept costs, threshold at n - k, walk the runs.
    std::vector<double> unkept;
    for (int i = 0; i < n; ++i) {
      if (!kept[i]) unkept.push_back(costs[i]);
    }
    const double product = unkept.size() * (1 + (1 - p1) / (p2 - 1));
    std::vector<std::string> expected;
    if (!(product >= 1 && product < 2147483648.0)) {
      for (int i = 0; i < n; ++i) expected.push_back(std::to_string(i));
    } else {
      const size_t k = std::min(unkept.size(), static_cast<size_t>(product));
      std::vector<double> sorted = unkept;
      std::sort(sorted.begin(), sorted.end());
      const double threshold = sorted[sorted.size() - k];
      for (int i = 0; i < n;) {
        if (kept[i]) {
          expected.push_back(std::to_string(i++));
          continue;
        }
        int end = i + 1;
        while (end < n && !kept[end] && groups[end] % 4 == groups[i] % 4) ++end;
        int best = i;
        bool any = false;
        for (int j = i; j < end; ++j) {
          if (costs[j] < costs[best]) best = j;
          any |= costs[j] <= threshold;
        }
        for (int j = i; j < end; ++j) {
          if (any ? costs[j] <= threshold : j == best) expected.push_back(std::to_string(j));
        }
        i = end;
      }
    }
    EXPECT_EQ(f.Prune(PruneSpec(p1, p2)), expected);
  }
}

// --- The sub-ink score.

struct ScoreFixture {
  ScoreFixture(const std::string& ink_text, const Cuts& c, int limit)
      : ink(MakeInk(ink_text)), cuts(c), lattice(SetOf(All(c))) {
    spec.MutableExtension(overlapping_spec)->set_max_substrokes_per_edge(limit);
  }
  static std::vector<int> All(const Cuts& c) {
    std::vector<int> all;
    for (int i = 0; i <= c.cuts_size(); ++i) all.push_back(i);
    return all;
  }
  double Score(const LatticeState* source, const std::vector<int>& members) {
    PruneContext context(spec, ink, cuts, lattice);
    LatticeState* added = nullptr;
    LatticeEdge* edge =
        lattice.AddSubInkEdge(const_cast<LatticeState*>(source), SetOf(members), "", false, &added);
    return ScoreSubInkForPruning(&context, *edge);
  }
  RecognizerSpec spec;
  Ink ink;
  Cuts cuts;
  SegmentationLattice lattice;
};

Cut TypedCut(int stroke, int point, Cut::CutType type) {
  Cut cut = hw_testing::MakeCut(stroke, point);
  cut.set_type(type);
  return cut;
}

TEST(HwScoreSubInkTest, Cases) {
  // One stroke of 8 points and a second stroke; cuts 0 ... 2 inside stroke 0, cut 3 at stroke 1.
  Cuts cuts;
  *cuts.add_cuts() = TypedCut(0, 2, Cut::MINIMUM);
  *cuts.add_cuts() = TypedCut(0, 4, Cut::STROKE_BOUNDARY);
  *cuts.add_cuts() = TypedCut(0, 6, Cut::STROKE_BOUNDARY);
  *cuts.add_cuts() = TypedCut(1, 0, Cut::BETWEEN);
  // Points 4 and 5 (substroke 2) are vertical: zero width.
  const char* ink = "0,0 2,0 3,0 4,0 5,0 5,3 6,0 9,0|10,10 20,20";
  ScoreFixture f(ink, cuts, 9);

  EXPECT_EQ(f.Score(f.lattice.begin_, {0, 1, 2, 3, 4}), -1.7976931348623157e308);

  // Substroke 2 alone, from a middle state: f = 1/9, s = 1, c0 = 2, rest 0 (zero width).
  LatticeState* middle = f.lattice.GetOrAddState(f.lattice.begin_, SetOf({0, 1}), 0, -1).first;
  const double substroke2 = 2.891209014548607 * static_cast<double>(1.0f / 9.0f) +
                            0.7354997005001171 + -0.1259621541308428 * 2;
  EXPECT_DOUBLE_EQ(f.Score(middle, {2}), substroke2);

  // Substrokes {0, 1, 4} from begin_: f = 3/9, strokes 0 and 1 (s = 2), gap 1 -> 4 in no stroke
  // (4 starts stroke 1), run ends at cut 1 (type 0), run start at cut 3 (type 3); the box spans
  // x 0 ... 20, y 0 ... 20 of the ink's 0 ... 20: rh = rw = 1. The pieces do not cross: X = 0.
  const double expected = 2.891209014548607 * static_cast<double>(3.0f / 9.0f) +
                          0.7354997005001171 * 2 + -0.1259621541308428 + 0.5991676074798545 +
                          -1.1186180806407648 + -0.6034108368571334 + 1.7976450367890766;
  EXPECT_DOUBLE_EQ(f.Score(f.lattice.begin_, {0, 1, 4}), expected);

  // Piece {1, 3} to end_: cut 0 (type 1) starts and cut 1 (type 0) ends run {1}, cut 2 (type 0)
  // starts and cut 3 (type 3) ends run {3}; both begin in stroke 0, with a gap: g = 1.
  const double to_end = 2.891209014548607 * static_cast<double>(2.0f / 9.0f) + 0.7354997005001171 +
                        0.3929713755098917 + -0.1259621541308428 * 2 + 0.5991676074798545 +
                        0.06817815717817259 - 0.5265330010631663;
  LatticeState* rest = f.lattice.GetOrAddState(f.lattice.begin_, SetOf({0, 2, 4}), 0, -1).first;
  // Piece {1, 3}: points 2..3 and 6..7; box x 3 ... 9, y 0 ... 0: zero height, rh = rw = 0.
  EXPECT_DOUBLE_EQ(f.Score(rest, {1, 3}), to_end);
}

TEST(HwScoreSubInkTest, DotsAndCrossings) {
  // Two crossing segments and a dot, all in one piece of a two-substroke ink.
  Cuts cuts;
  *cuts.add_cuts() = TypedCut(2, 0, Cut::STROKE_BOUNDARY);
  ScoreFixture f("0,0 10,10|0,10 10,0|5,20|30,30 40,40", cuts, 4);
  LatticeState* added = nullptr;
  (void)added;
  const double score = f.Score(f.lattice.begin_, {0});
  // f = 1/4, s = 1, c0 = 1 (cut 0 ends the run), begin; X = 1, D = 0; box 0..10 x 0..10 of
  // 0..40: rh = rw = 0.25.
  const double expected = 2.891209014548607 * 0.25 + 0.7354997005001171 - 0.1259621541308428 -
                          1.1186180806407648 - 0.18033225838885278 - 0.6034108368571334 * 0.25 +
                          1.7976450367890766 * 0.25;
  EXPECT_DOUBLE_EQ(score, expected);
}

// --- Structural pruning.

// An ink of `strokes` strokes of 9 points (a seeded random walk), cut at each stroke start and
// at points 3 and 6 of every stroke (types 0, 1 and 3): 3 × strokes substrokes.
struct PruneInput {
  Ink ink;
  Cuts cuts;
  int substrokes;
};

PruneInput RandomInk(std::mt19937* rng, int strokes) {
  PruneInput in;
  std::uniform_real_distribution<float> step(-3.0f, 5.0f);
  float x = 0, y = 0;
  for (int s = 0; s < strokes; ++s) {
    Stroke* stroke = in.ink.add_strokes();
    for (int p = 0; p < 9; ++p) {
      x += step(*rng);
      y += step(*rng) - 1.0f;
      stroke->add_x(x);
      stroke->add_y(y);
    }
    for (int point : {0, 3, 6}) {
      if (s == 0 && point == 0) continue;
      *in.cuts.add_cuts() = TypedCut(
          s, point, point == 0 ? Cut::STROKE_BOUNDARY : (point == 3 ? Cut::MINIMUM : Cut::BETWEEN));
    }
  }
  in.substrokes = in.cuts.cuts_size() + 1;
  return in;
}

IntervalSet Range(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// Prefix states; edges over one to four substrokes; a segmenter copy of some states reads the
// same sub-inks again (an edge into it and its out edges), so sub-inks are shared.
void BuildPruneLattice(std::mt19937* rng, int n, SegmentationLattice* lattice) {
  auto prefix = [lattice, n](int k) {
    return k == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Range(0, k), 0, -1).first;
  };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j <= std::min(n, i + 4); ++j) {
      if (j > i + 1 && (*rng)() % 3 == 0) continue;
      LatticeState* added = nullptr;
      lattice->AddSubInkEdge(prefix(i), Range(i, j), "", false, &added);
    }
  }
  for (int i = 2; i < n - 1; i += 3) {
    LatticeState* copy = lattice->GetOrAddState(lattice->begin_, Range(0, i), 0, 1).first;
    lattice->AddEdge(prefix(i - 1), copy,
                     lattice->sub_ink_infos_by_key.at(Range(i - 1, i).ToString()), "");
    lattice->AddEdge(copy, prefix(i + 1),
                     lattice->sub_ink_infos_by_key.at(Range(i, i + 1).ToString()), "");
  }
}

RecognizerSpec StructuralSpec(double share) {
  RecognizerSpec spec;
  if (share != 0) spec.MutableExtension(overlapping_spec)->set_prune_ratio(share);
  return spec;
}

// Random lattices at shares 0.1, 0.5, 1 and 2: at most n edges go, no state loses its last in or
// out edge, kept edges stay first in their order, the survivors follow by falling recomputed
// score, and a removed edge's sub-ink is still read by an edge or gone from list and index.
TEST(HwLatticePruningTest, RandomLattices) {
  std::mt19937 rng(204);
  size_t removed_total = 0, shared_kept = 0;
  for (int round = 0; round < 40; ++round) {
    for (double share : {0.1, 0.5, 1.0, 2.0}) {
      std::mt19937 build = rng;
      const PruneInput in = RandomInk(&build, 2 + round % 4);
      SegmentationLattice lattice(Range(0, in.substrokes));
      BuildPruneLattice(&build, in.substrokes, &lattice);
      std::vector<const LatticeEdge*> kept;
      std::vector<std::string> expected;  // the kept edges, then the survivors by falling score
      for (size_t i = 0; i < lattice.edges().size(); ++i) {
        LatticeEdge* edge = lattice.edges()[i].get();
        edge->label = "e" + std::to_string(i);
        if (build() % 5 == 0) {
          edge->kept = true;
          kept.push_back(edge);
          expected.push_back(edge->label);
        }
      }
      const size_t candidates = lattice.edges().size() - kept.size();
      const size_t n = std::min(candidates, static_cast<size_t>(candidates * share));
      std::map<const LatticeState*, std::pair<size_t, size_t>> degree;
      for (const auto& s : lattice.states()) {
        degree[s.get()] = {s->in_edges.size(), s->out_edges.size()};
      }
      std::map<std::string, int> readers;  // sub-ink key -> edges reading it, before
      std::vector<std::string> keys_before;
      for (const auto& e : lattice.edges()) ++readers[e->sub_ink_info->substrokes.ToString()];
      // The greedy walk over plain degree counts, with the scores of a context of its own.
      {
        PruneContext context(StructuralSpec(share), in.ink, in.cuts, lattice);
        std::vector<std::pair<double, size_t>> ranked;
        for (size_t i = 0; i < lattice.edges().size(); ++i) {
          if (!lattice.edges()[i]->kept) {
            ranked.push_back({-ScoreSubInkForPruning(&context, *lattice.edges()[i]), i});
          }
        }
        std::sort(ranked.begin(), ranked.end());
        std::map<const LatticeState*, std::pair<size_t, size_t>> left = degree;
        size_t removed = 0;
        for (const auto& r : ranked) {
          const LatticeEdge* e = lattice.edges()[r.second].get();
          if (removed < n && left[&e->source()].second >= 2 && left[&e->target()].first >= 2) {
            ++removed;
            --left[&e->source()].second;
            --left[&e->target()].first;
          } else {
            expected.push_back(e->label);
          }
        }
      }
      // With n at 0 the lattice stays as it is.
      if (n == 0) {
        expected.clear();
        for (const auto& e : lattice.edges()) expected.push_back(e->label);
      }
      const size_t before = lattice.edges().size();
      hmm_testing::ScopedLogCapture log;
      PruneSegmentationLattice(&lattice, StructuralSpec(share), in.ink, in.cuts);
      lattice_testing::ExpectValidLattice(lattice);
      ASSERT_LE(before - lattice.edges().size(), n);
      removed_total += before - lattice.edges().size();
      EXPECT_EQ(log.Contains("PruneSegmentationLattice size_before: "), n > 0);
      for (const auto& s : lattice.states()) {
        EXPECT_TRUE(degree[s.get()].first == 0 || !s->in_edges.empty()) << s->Key();
        EXPECT_TRUE(degree[s.get()].second == 0 || !s->out_edges.empty()) << s->Key();
      }
      std::vector<std::string> order;
      for (const auto& e : lattice.edges()) order.push_back(e->label);
      EXPECT_EQ(order, expected);
      PruneContext context(StructuralSpec(share), in.ink, in.cuts, lattice);
      double last = std::numeric_limits<double>::infinity();
      std::map<std::string, int> readers_after;
      for (size_t i = 0; i < lattice.edges().size(); ++i) {
        ++readers_after[lattice.edges()[i]->sub_ink_info->substrokes.ToString()];
        if (i < kept.size() || n == 0) continue;
        const double score = ScoreSubInkForPruning(&context, *lattice.edges()[i]);
        EXPECT_LE(score, last);
        last = score;
      }
      for (const auto& entry : readers) {
        const bool listed = lattice.sub_ink_infos_by_key.count(entry.first) != 0;
        EXPECT_EQ(listed, readers_after.count(entry.first) != 0) << entry.first;
        shared_kept += listed && readers_after[entry.first] < entry.second;
      }
      EXPECT_EQ(lattice.sub_ink_infos().size(), readers_after.size());
    }
    rng.discard(100);
  }
  EXPECT_GT(removed_total, 500u);
  EXPECT_GT(shared_kept, 0u);  // a sub-ink that lost a reader and stayed
}

TEST(HwLatticePruningTest, Cases) {
  const Ink ink = MakeInk("0,0 1,1 2,2 3,3 4,4|5,0 6,1 7,0 8,1");
  Cuts cuts;
  *cuts.add_cuts() = TypedCut(0, 2, Cut::MINIMUM);
  *cuts.add_cuts() = TypedCut(1, 0, Cut::STROKE_BOUNDARY);
  *cuts.add_cuts() = TypedCut(1, 2, Cut::BETWEEN);
  // A chain keeps every edge whatever the share; only a share that leaves n at 0 logs nothing.
  const struct {
    double share;
    bool logged;
  } kChain[] = {{0, false}, {0.1, false}, {std::nan(""), false}, {-1, false}, {0.5, true},
                {1, true},  {2, true}};
  for (const auto& c : kChain) {
    SegmentationLattice lattice(Range(0, 4));
    LatticeState* from = lattice.begin_;
    for (int k = 0; k < 4; ++k) {
      LatticeState* added = nullptr;
      lattice.AddSubInkEdge(from, Range(k, k + 1), "", false, &added);
      from = added;
    }
    hmm_testing::ScopedLogCapture log;
    PruneSegmentationLattice(&lattice, StructuralSpec(c.share), ink, cuts);
    EXPECT_EQ(lattice.DebugString(), "states:5 edges:4 subink_infos:4") << c.share;
    EXPECT_EQ(log.Contains("PruneSegmentationLattice size_before: states:5 edges:4 "
                           "subink_infos:4 size_after: states:5 edges:4 subink_infos:4"),
              c.logged)
        << c.share << log.text();
  }

  // Two whole-ink edges share a sub-ink, and two paths over a state and its segmenter copy share
  // theirs. With n = 1 the first whole-ink edge (ties go to the lower position) goes and the
  // shared sub-ink stays; with every edge allowed, both go and take their sub-ink with them,
  // while the edges into the single-in-edge states stay.
  for (double share : {1.0 / 6, 2.0}) {
    SegmentationLattice lattice(Range(0, 4));
    LatticeState* a = nullptr;
    LatticeState* none = nullptr;
    lattice.AddSubInkEdge(lattice.begin_, Range(0, 2), "", false, &a);
    lattice.AddSubInkEdge(a, Range(2, 4), "", false, &none);
    LatticeState* copy = lattice.GetOrAddState(lattice.begin_, Range(0, 2), 0, 1).first;
    lattice.AddEdge(lattice.begin_, copy, lattice.sub_ink_infos_by_key.at("[0, 2)"), "");
    lattice.AddEdge(copy, lattice.end_, lattice.sub_ink_infos_by_key.at("[2, 4)"), "");
    lattice.AddSubInkEdge(lattice.begin_, Range(0, 4), "x", false, &none);
    lattice.AddEdge(lattice.begin_, lattice.end_, lattice.sub_ink_infos_by_key.at("[0, 4)"), "y");
    PruneSegmentationLattice(&lattice, StructuralSpec(share), ink, cuts);
    lattice_testing::ExpectValidLattice(lattice);
    std::vector<std::string> labels;
    for (const auto& e : lattice.edges()) labels.push_back(e->label);
    if (share < 1) {
      EXPECT_EQ(lattice.edges().size(), 5u);
      EXPECT_EQ(std::count(labels.begin(), labels.end(), "y"), 1);
      EXPECT_EQ(lattice.sub_ink_infos().size(), 3u);
    } else {
      EXPECT_EQ(lattice.edges().size(), 4u);
      EXPECT_EQ(std::count(labels.begin(), labels.end(), ""), 4);
      EXPECT_EQ(lattice.sub_ink_infos_by_key.count("[0, 4)"), 0u);
      EXPECT_EQ(lattice.sub_ink_infos().size(), 2u);
    }
  }
}

}  // namespace
}  // namespace research_handwriting
