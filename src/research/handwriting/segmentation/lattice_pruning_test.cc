#include "research/handwriting/segmentation/lattice_pruning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"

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
    LatticeEdge* e = new LatticeEdge;
    e->source_ = lattice_.begin_;
    e->target_ = states_[group % states_.size()];
    e->features.emplace_back(lattice_.GetOrAddFeatureIndex("c"), cost);
    e->kept = kept;
    e->label = std::to_string(cost);
    edges_.push_back(e);
    return e;
  }
  std::vector<std::string> Prune(const RecognizerSpec& spec) {
    lattice_.PruneEdgesByCost(spec, &edges_);
    std::vector<std::string> labels;
    for (const LatticeEdge* e : edges_) labels.push_back(e->label);
    return labels;
  }
  ~PruneFixture() { SegmentationLattice::DeleteEdges(&edges_); }

  SegmentationLattice lattice_;
  std::vector<LatticeState*> states_;
  std::vector<LatticeEdge*> edges_;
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
      {"p1 0.5: k = 4, threshold 5", 0.5, 0, one_group, one_to_eight, {},
       Labels({1, 2, 3, 5, 4})},
      {"defaults keep all", 0, 0, one_group, one_to_eight, {}, Labels({8, 1, 7, 2, 6, 3, 5, 4})},
      {"p2 = 1 keeps all", 0.5, 1, one_group, one_to_eight, {}, Labels({8, 1, 7, 2, 6, 3, 5, 4})},
      {"p1 1: the cheapest only", 1, 0, one_group, one_to_eight, {}, Labels({1})},
      // Groups 0 (costs 1, 9) and 1 (costs 7, 8): group 1 keeps its cheapest.
      {"every piece keeps one", 1, 0, {0, 0, 1, 1}, {1, 9, 8, 7}, {}, Labels({1, 7})},
      {"first of equal cheapest", 1, 0, {0, 1, 1}, {1, 5, 5}, {}, Labels({1, 5})},
      // Kept edges neither count nor go: the threshold is over 1 ... 4 only.
      {"kept edges stay", 0.5, 0, {0, 0, 0, 0, 0, 0}, {100, 1, 2, 3, 4, -50},
       {true, false, false, false, false, true}, Labels({100, 1, 2, 3, -50})},
      // A kept edge splits a run: the edges after it form a run of their own.
      {"kept edge ends a run", 1, 0, {0, 0, 0}, {1, 0, 5}, {false, true, false},
       Labels({1, 0, 5})},
      {"huge product prunes nothing", 1e300, 0, one_group, one_to_eight, {},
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
    LatticeEdge* edge = lattice.AddSubInkEdge(const_cast<LatticeState*>(source), SetOf(members),
                                              "", false, &added);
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
  const double substroke2 =
      2.891209014548607 * static_cast<double>(1.0f / 9.0f) + 0.7354997005001171 +
      -0.1259621541308428 * 2;
  EXPECT_DOUBLE_EQ(f.Score(middle, {2}), substroke2);

  // Substrokes {0, 1, 4} from begin_: f = 3/9, strokes 0 and 1 (s = 2), gap 1 -> 4 in no stroke
  // (4 starts stroke 1), run ends at cut 1 (type 0), run start at cut 3 (type 3); the box spans
  // x 0 ... 20, y 0 ... 20 of the ink's 0 ... 20: rh = rw = 1. The pieces do not cross: X = 0.
  const double expected = 2.891209014548607 * static_cast<double>(3.0f / 9.0f) +
                          0.7354997005001171 * 2 + -0.1259621541308428 +
                          0.5991676074798545 + -1.1186180806407648 + -0.6034108368571334 +
                          1.7976450367890766;
  EXPECT_DOUBLE_EQ(f.Score(f.lattice.begin_, {0, 1, 4}), expected);

  // Piece {1, 3} to end_: cut 0 (type 1) starts and cut 1 (type 0) ends run {1}, cut 2 (type 0)
  // starts and cut 3 (type 3) ends run {3}; both begin in stroke 0, with a gap: g = 1.
  const double to_end = 2.891209014548607 * static_cast<double>(2.0f / 9.0f) +
                        0.7354997005001171 + 0.3929713755098917 + -0.1259621541308428 * 2 +
                        0.5991676074798545 + 0.06817815717817259 - 0.5265330010631663;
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

}  // namespace
}  // namespace research_handwriting
