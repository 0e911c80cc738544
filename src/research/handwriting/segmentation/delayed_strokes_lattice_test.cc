/*
 * Builds segmentation lattices from small inks, cuts and specs and checks their edges, states and
 * features against hand-written or brute-force expectations. A lattice test passes a spec through
 * Create, which wraps it, builds the lattice and validates it; Edges then flattens the result into
 * strings whose order is the creation order, so both content and order are compared. The sequence
 * tests call the ordering functions directly, because the lattice is made by sliding windows over
 * those substroke orders. The cut feature tests skip the builder and attach features to edges
 * added by hand. Randomness comes from a fixed seed, so a failing round can be repeated.
 */
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/delayed_strokes.h"
#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeCut;
using hw_testing::MakeCuts;
using hw_testing::MakeInk;
using lattice_testing::ExpectValidLattice;

// Substroke indices in the order an ordering visits them; n cuts give n + 1 substrokes, numbered
// from 0.
typedef std::vector<int> Sequence;

// Each member m becomes the half-open interval [m, m + 1), so {2, 3, 5} covers 2 up to but not
// including 4, and 5. The order of the members does not matter, which lets the brute force pass
// slices of a reordered sequence.
IntervalSet SetOf(const std::vector<int>& members) {
  IntervalSet set;
  for (int m : members) set.Add({m, m + 1});
  return set;
}

// "source consumed -> sub-ink @segmenter" per edge, in edges_ order.
std::vector<std::string> Edges(const SegmentationLattice& lattice) {
  std::vector<std::string> edges;
  // Walking the edges without sorting them is deliberate: the expectations compare creation order
  // as well as content. An edge from the begin state prints an empty source, "{}", and one built
  // without several segmenters prints "@-1".
  for (const auto& edge : lattice.edges()) {
    edges.push_back("{" + edge->source().consumed.ToString() + "} " +
                    edge->sub_ink_info->substrokes.ToString() + " @" +
                    std::to_string(edge->segmenter_id));
  }
  return edges;
}

// The lattice builder reads its options from the overlapping_spec extension and dies without it,
// so even a default OverlappingSpec has to be set explicitly here.
RecognizerSpec SpecWith(const OverlappingSpec& o) {
  RecognizerSpec spec;
  *spec.MutableExtension(overlapping_spec) = o;
  return spec;
}

std::unique_ptr<SegmentationLattice> Create(const OverlappingSpec& o, const Ink& ink,
                                            const Cuts& cuts) {
  // The unique_ptr takes over the created lattice, and validation runs before any test looks at
  // it, so a broken structure is reported even when the strings a test compares happen to match.
  std::unique_ptr<SegmentationLattice> lattice(CreateDelayedStrokesLattice(SpecWith(o), ink, cuts));
  ExpectValidLattice(*lattice);
  return lattice;
}

// With the spatial order off, the written order is the one left, so the expected edges come from a
// single sequence per segmenter. The limit is the largest number of substrokes one edge may take,
// called L in the tests below.
OverlappingSpec TimeOnly(int limit) {
  OverlappingSpec o;
  o.set_enable_spatial_substroke_order(false);
  o.set_max_substrokes_per_edge(limit);
  return o;
}

// Cut with the segmenters that proposed it (types and scores per segmenter).
Cut SegmenterCut(int stroke, int point, const std::vector<int>& segmenters) {
  Cut cut = MakeCut(stroke, point);
  // The three repeated fields are parallel: entry i of ids, types and scores belongs together. The
  // score 0.5 + g makes the segmenter readable from a feature value, so {1, 0} stores the scores
  // 1.5 and 0.5 in that order.
  for (int g : segmenters) {
    cut.add_segmenter_ids(g);
    cut.add_segmenter_types(Cut::BETWEEN);
    cut.add_segmenter_scores(0.5f + g);
  }
  return cut;
}

TEST(HwLatticeCreationTest, NoCutsDefaultSpec) {
  hmm_testing::ScopedLogCapture log;
  auto lattice = Create(OverlappingSpec(), MakeInk("0,0 1,1 2,2"), Cuts());
  // Without cuts the whole ink is substroke 0, so the one edge leads straight from begin to end.
  EXPECT_EQ(lattice->DebugString(), "states:2 edges:1 subink_infos:1");
  EXPECT_EQ(Edges(*lattice), (std::vector<std::string>{"{} [0, 1) @-1"}));
  EXPECT_EQ(&lattice->edges()[0]->target(), lattice->end_);
  EXPECT_TRUE(log.Contains("LatticeSize at sequence 0 states:2 edges:1 subink_infos:1"));
  // The default spec yields two sequences, both {0}. The second adds no edge because the same edge
  // exists already, hence the same sizes in both log lines.
  EXPECT_TRUE(log.Contains("LatticeSize at sequence 1 states:2 edges:1 subink_infos:1"));
}

// Each case lists its edges in creation order. For three substrokes and a large L, position 0
// starts three edges, position 1 two and position 2 one, which makes the six edges of the first
// case. In the spatial case the sequence [1, 0] adds only two edges to the three of [0, 1], since
// taking both substrokes from the begin state is the same edge in either order.
TEST(HwLatticeCreationTest, PartLatticesEdgeForEdge) {
  struct Case {
    const char* name;
    OverlappingSpec spec;
    Ink ink;
    Cuts cuts;
    std::vector<std::string> edges;  // in creation order
    const char* size;
  };
  // One additional spec makes two segmenters, numbered 0 and 1. Segmenter 0 owns the first and
  // third cut and segmenter 1 the second, so their stretches are {0}, {1, 2}, {3} and {0, 1}, {2,
  // 3}. Both have an edge over [0, 4), and these share one sub-ink, which is why nine edges need
  // only eight sub-ink infos.
  OverlappingSpec several = TimeOnly(9);
  several.add_additional_segmenter_spec();
  Cuts several_cuts;
  *several_cuts.add_cuts() = SegmenterCut(0, 3, {0});
  *several_cuts.add_cuts() = SegmenterCut(0, 5, {1});
  *several_cuts.add_cuts() = SegmenterCut(0, 7, {0});
  const std::vector<Case> cases = {
      {"two cuts, written order",
       TimeOnly(9),
       MakeInk("0,0 1,0 2,0 3,0 4,0 5,0"),
       MakeCuts({{0, 2}, {0, 4}}),
       {"{} [0, 1) @-1", "{} [0, 2) @-1", "{} [0, 3) @-1", "{[0, 1)} [1, 2) @-1",
        "{[0, 1)} [1, 3) @-1", "{[0, 2)} [2, 3) @-1"},
       "states:4 edges:6 subink_infos:6"},
      // Substroke 1 lies left of substroke 0: the spatial order is [1, 0].
      {"spatial [1, 0]",
       OverlappingSpec(),
       MakeInk("10,0 11,0 0,0 1,0"),
       MakeCuts({{0, 2}}),
       {"{} [0, 1) @-1", "{} [0, 2) @-1", "{[0, 1)} [1, 2) @-1", "{} [1, 2) @-1",
        "{[1, 2)} [0, 1) @-1"},
       "states:4 edges:5 subink_infos:3"},
      {"one cut, written order",
       TimeOnly(9),
       MakeInk("0,0 1,0 2,0"),
       MakeCuts({{0, 1}}),
       {"{} [0, 1) @-1", "{} [0, 2) @-1", "{[0, 1)} [1, 2) @-1"},
       "states:3 edges:3 subink_infos:3"},
      {"sequence shorter than L",
       TimeOnly(2),
       MakeInk("0,0 1,0 2,0 3,0"),
       MakeCuts({{0, 1}, {0, 2}}),
       {"{} [0, 1) @-1", "{} [0, 2) @-1", "{[0, 1)} [1, 2) @-1", "{[0, 1)} [1, 3) @-1",
        "{[0, 2)} [2, 3) @-1"},
       "states:4 edges:5 subink_infos:5"},
      {"several segmenters",
       several,
       MakeInk("0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0"),
       several_cuts,
       {"{} [0, 1) @0", "{} [0, 3) @0", "{} [0, 4) @0", "{[0, 1)} [1, 3) @0", "{[0, 1)} [1, 4) @0",
        "{[0, 3)} [3, 4) @0", "{} [0, 2) @1", "{} [0, 4) @1", "{[0, 2)} [2, 4) @1"},
       "states:5 edges:9 subink_infos:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lattice = Create(c.spec, c.ink, c.cuts);
    EXPECT_EQ(Edges(*lattice), c.edges);
    EXPECT_EQ(lattice->DebugString(), c.size);
    for (const auto& edge : lattice->edges()) {
      EXPECT_TRUE(edge->label.empty());
      EXPECT_TRUE(edge->features.empty());
      EXPECT_TRUE(edge->segmenter_ids.empty());
      // A state that has consumed everything must be the end state itself, not an equal copy;
      // otherwise paths would finish in a state that end_ does not represent.
      const bool completes = edge->target().consumed == lattice->end_->consumed;
      EXPECT_EQ(completes, &edge->target() == lattice->end_);
    }
  }
}

TEST(HwLatticeCreationTest, SeveralSegmentersCopySegmenterIdsAndCutFeatures) {
  OverlappingSpec o = TimeOnly(9);
  o.set_enable_cut_features(true);
  // These ids are unrelated to the segmenter's position in the spec: edges of segmenter 0 must
  // carry {4} and those of segmenter 1 {7, 8}.
  o.mutable_segmenter_spec()->add_segmenter_ids(4);
  SegmenterSpec* second = o.add_additional_segmenter_spec();
  second->add_segmenter_ids(7);
  second->add_segmenter_ids(8);
  Cuts cuts;
  *cuts.add_cuts() = SegmenterCut(0, 2, {1, 0});
  auto lattice = Create(o, MakeInk("0,0 1,0 2,0 3,0"), cuts);
  std::map<std::string, std::vector<std::string>> features;
  for (const auto& edge : lattice->edges()) {
    // The source state is left out of the key. That is enough here, as with two substrokes each
    // sub-ink of a segmenter has just one possible source.
    const std::string key =
        edge->sub_ink_info->substrokes.ToString() + " @" + std::to_string(edge->segmenter_id);
    const std::vector<int32_t> ids =
        edge->segmenter_id == 0 ? std::vector<int32_t>{4} : std::vector<int32_t>{7, 8};
    EXPECT_EQ(edge->segmenter_ids, ids);
    for (const auto& f : edge->features) {
      // An edge stores a feature as an index and a value; the index is resolved through the
      // lattice's feature_names. Edges without features never create a key, so the comparison
      // below also proves that [0, 1) and [0, 2) have none.
      features[key].push_back(lattice->feature_names[f.first] + "=" + std::to_string(f.second));
    }
  }
  // Only the edges starting after the cut carry features; segmenter 1 is entry 0 of the cut.
  EXPECT_EQ(features,
            (std::map<std::string, std::vector<std::string>>{
                {"[1, 2) @0", {"Cut3_0=0.500000", "Cut3_1_0=1.500000", "Cut3_0_1=0.500000"}},
                {"[1, 2) @1", {"Cut3_1=1.500000", "Cut3_1_0=1.500000", "Cut3_0_1=0.500000"}}}));
}

TEST(HwLatticeCreationTest, PositionsWithoutStateStartNoEdge) {
  // L = 0: no edge at all. Several segmenters with L = 1: segmenter 1's boundaries lie two
  // substrokes apart, so its edges stop where no edge reached.
  auto none = Create(TimeOnly(0), MakeInk("0,0 1,0 2,0"), MakeCuts({{0, 1}, {0, 2}}));
  // The begin and end states exist even when no edge connects them.
  EXPECT_EQ(none->DebugString(), "states:2 edges:0 subink_infos:0");

  // With L = 1, segmenter 0 gets its four single-substroke edges. Segmenter 1 has only the cut
  // after substroke 1, so its first boundary is two substrokes away and beyond the limit; no state
  // is reached from which it could go on.
  OverlappingSpec o = TimeOnly(1);
  o.add_additional_segmenter_spec();
  Cuts cuts;
  *cuts.add_cuts() = SegmenterCut(0, 1, {0});
  *cuts.add_cuts() = SegmenterCut(0, 2, {0, 1});
  *cuts.add_cuts() = SegmenterCut(0, 3, {0});
  auto lattice = Create(o, MakeInk("0,0 1,0 2,0 3,0 4,0"), cuts);
  std::vector<std::string> of_one;
  for (const std::string& e : Edges(*lattice)) {
    // Comparing the last two characters is enough to pick out segmenter 1, because "@-1" ends in
    // "-1" and does not match.
    if (e.substr(e.size() - 2) == "@1") of_one.push_back(e);
  }
  EXPECT_TRUE(of_one.empty());
  EXPECT_EQ(lattice->edges().size(), 4u);

  // Huge L: an edge may take the whole rest of the sequence, no overflow.
  auto wide = Create(TimeOnly(2147483647), MakeInk("0,0 1,0 2,0"), MakeCuts({{0, 1}}));
  // With the limit at the largest int, adding it to a position in 32-bit arithmetic would overflow
  // from position 1 on. The edge count must equal that of an ordinary large limit: two substrokes
  // give three edges.
  EXPECT_EQ(wide->DebugString(), "states:3 edges:3 subink_infos:3");
}

TEST(HwLatticeCreationTest, MissingOverlappingSpecIsFatal) {
  // A default RecognizerSpec has no extension set, and the process must stop at the check instead
  // of building with default options.
  EXPECT_DEATH(CreateDelayedStrokesLattice(RecognizerSpec(), MakeInk("0,0"), Cuts()),
               "Check failed: spec.HasExtension\\(overlapping_spec\\) ");
}

// --- One-segmenter brute force.

void RandomStrokes(std::mt19937* rng, Ink* ink) {
  // Every stroke gets at least one point, so each stroke after the first has a point 0 at which
  // RandomCuts can put its boundary cut.
  std::uniform_int_distribution<int> strokes(1, 4), points(1, 6), coordinate(0, 50);
  ink->Clear();
  for (int s = strokes(*rng); s > 0; --s) {
    Stroke* stroke = ink->add_strokes();
    for (int p = points(*rng); p > 0; --p) {
      // x and y are drawn in separate statements, which fixes the order of the draws and keeps the
      // ink reproducible for a given seed.
      stroke->add_x(coordinate(*rng));
      stroke->add_y(coordinate(*rng));
    }
  }
}

Cuts RandomCuts(std::mt19937* rng, const Ink& ink) {
  // Every stroke start after the first is a cut; inner points are cut at random.
  Cuts cuts;
  std::bernoulli_distribution inner(0.4);
  // Cuts come out sorted by stroke and then point, so cut i separates substrokes i and i + 1. The
  // very first point gets no cut because substroke 0 starts there anyway.
  for (int s = 0; s < ink.strokes_size(); ++s) {
    for (int p = 0; p < ink.strokes(s).x_size(); ++p) {
      if ((p == 0 && s > 0) || (p > 0 && inner(*rng))) {
        Cut* cut = cuts.add_cuts();
        cut->set_stroke(s);
        cut->set_point(p);
        cut->set_type(p == 0 ? Cut::STROKE_BOUNDARY : Cut::MINIMUM);
        cut->set_score(p == 0 ? 1.0f : 0.25f);
      }
    }
  }
  return cuts;
}

// Compares the builder with a direct enumeration over 300 random inks and option sets. The
// sequences come from ComputeSubstrokeSequences itself, so the test covers how edges follow from
// sequences; of the sequences it checks only that each is a permutation of 0 to n - 1.
TEST(HwLatticeCreationTest, BruteForceOneSegmenter) {
  std::mt19937 rng(66);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Ink ink;
    RandomStrokes(&rng, &ink);
    const Cuts cuts = RandomCuts(&rng, ink);
    const int n = cuts.cuts_size() + 1;
    OverlappingSpec o;
    o.set_max_substrokes_per_edge(std::uniform_int_distribution<int>(1, 5)(rng));
    o.set_enable_written_order(rng() % 4 != 0);
    o.set_enable_spatial_substroke_order(rng() % 2 == 0);
    o.set_enable_substroke_time_order(rng() % 2 == 0);
    o.set_pairwise_reordering_swapping(rng() % 3 == 0);
    o.set_spatial_order_top_weight(rng() % 2 ? 0.5f : 0.0f);

    std::vector<Sequence> sequences;
    ComputeSubstrokeSequences(o, ink, cuts, n, &sequences);
    for (const Sequence& s : sequences) {
      Sequence sorted = s;
      std::sort(sorted.begin(), sorted.end());
      Sequence identity(n);
      for (int i = 0; i < n; ++i) identity[i] = i;
      EXPECT_EQ(sorted, identity) << "not a permutation";
    }
    // Every window of at most L positions from each prefix, first occurrence in loop order.
    std::vector<std::string> expected;
    std::set<std::string> seen;
    const size_t limit = o.max_substrokes_per_edge();
    for (const Sequence& s : sequences) {
      // p substrokes are consumed already and k is the last one the edge takes. For the sequence
      // {1, 0} and a limit of 2 this gives "{} [1, 2)", "{} [0, 2)" and then "{[1, 2)} [0, 1)".
      for (size_t p = 0; p < s.size(); ++p) {
        const std::string prefix = SetOf(Sequence(s.begin(), s.begin() + p)).ToString();
        for (size_t k = p; k < s.size() && k < p + limit; ++k) {
          const std::string edge = "{" + prefix + "} " +
                                   SetOf(Sequence(s.begin() + p, s.begin() + k + 1)).ToString() +
                                   " @-1";
          // The set rejects an edge that an earlier sequence produced, while the vector keeps the
          // order of first occurrence, the order in which the lattice has to list its edges.
          if (seen.insert(edge).second) expected.push_back(edge);
        }
      }
    }
    auto lattice = Create(o, ink, cuts);
    // ASSERT ends the test at the first mismatch, so the checks below run only on a lattice whose
    // edges are the expected ones.
    ASSERT_EQ(Edges(*lattice), expected);
    std::set<std::string> pieces;
    for (const auto& edge : lattice->edges()) {
      pieces.insert(edge->sub_ink_info->substrokes.ToString());
      // Following an edge must consume exactly its source's substrokes plus its own.
      IntervalSet reached = edge->source().consumed;
      for (const auto& i : edge->sub_ink_info->substrokes) reached.Add(i);
      EXPECT_EQ(edge->target().consumed, reached);
    }
    // Edges over the same substrokes share a sub-ink info, so there are as many infos as distinct
    // pieces.
    EXPECT_EQ(lattice->sub_ink_infos().size(), pieces.size());
  }
}

// --- Sequences.

TEST(HwSubstrokeSequenceTest, StrokeGroupedOrderKeepsStrokesTogether) {
  // Stroke 0 holds substrokes 0 and 1, stroke 1 substroke 2, stroke 2 (a dot) substroke 3.
  const Cuts cuts = MakeCuts({{0, 2}, {1, 0}, {2, 0}});
  struct Case {
    Sequence input, grouped;
  } cases[] = {
      {{0, 3, 1, 2}, {0, 1, 3, 2}},
      {{3, 2, 1, 0}, {3, 2, 0, 1}},
      // A stroke stands where its earliest-written substroke stands, not its first one.
      {{1, 2, 0, 3}, {2, 0, 1, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The stale 9 shows that the output is replaced, not appended to; the empty input must leave
    // it empty.
    Sequence out = {9};
    ApplySubstrokeTimeOrder(cuts, c.input, &out);
    EXPECT_EQ(out, c.grouped);
  }
}

// A sequence gets one variant that swaps pairs from position 0 and one that swaps from position 1,
// and a last element without a partner stays put. The single {5} yields one variant and the empty
// sequence none, so the total is 4 + 2 + 0 + 2 + 1 = 9. Variants equal to an existing sequence are
// kept, and the originals stay in front.
TEST(HwSubstrokeSequenceTest, PairwiseSwaps) {
  hmm_testing::ScopedLogCapture log;
  std::vector<Sequence> sequences = {{0, 1, 2, 3, 4}, {}, {0, 1}, {5}};
  AddPairwiseSwappedSequences(&sequences);
  EXPECT_EQ(sequences, (std::vector<Sequence>{{0, 1, 2, 3, 4},
                                              {},
                                              {0, 1},
                                              {5},
                                              {1, 0, 3, 2, 4},
                                              {0, 2, 1, 4, 3},
                                              {1, 0},
                                              {0, 1},
                                              {5}}));
  EXPECT_TRUE(log.Contains("Swapping strokes in 4 sequences."));
  EXPECT_TRUE(log.Contains("After swapping we have 9 sequences."));

  log.Clear();
  OverlappingSpec o;
  o.set_pairwise_reordering_swapping(true);
  std::vector<Sequence> one;
  ComputeSubstrokeSequences(o, MakeInk("0,0"), Cuts(), 1, &one);
  // The written and the spatial order of a single substroke are both {0}; each gains one variant,
  // which makes four equal sequences.
  EXPECT_EQ(one, (std::vector<Sequence>{{0}, {0}, {0}, {0}}));
  EXPECT_TRUE(log.Contains("Swapping strokes in 2 sequences."));
  EXPECT_TRUE(log.Contains("After swapping we have 4 sequences."));
}

// The sort key blends the edges of a substroke's box. With 0.75 on the left edge and 0.25 on the
// right, the box from 0 to 100 gets 25 and the one from 10 to 12 gets 10.5, so the narrow one
// comes first. In the last two cases the x parts are equal, so y decides: top edges 50 and 10
// reverse the order, bottom edges 50 and 60 keep it.
TEST(HwSubstrokeSequenceTest, SpatialOrder) {
  struct Case {
    const char* name;
    const char* ink;
    Cuts cuts;
    float a, b, c;
    Sequence order;
  };
  const Case cases[] = {
      {"left to right",
       "20,0 21,0|0,0 1,0|10,0 11,0",
       MakeCuts({{1, 0}, {2, 0}}),
       0.75f,
       0,
       0,
       {1, 2, 0}},
      {"equal keys keep index order",
       "5,0 6,0|5,0 6,0|0,0",
       MakeCuts({{1, 0}, {2, 0}}),
       0.75f,
       0,
       0,
       {2, 0, 1}},
      // The wide box starts left but its quarter point lies right of the narrow one.
      {"quarter point of the box", "0,0 100,0|10,0 12,0", MakeCuts({{1, 0}}), 0.75f, 0, 0, {1, 0}},
      {"right edge only", "0,0 100,0|10,0 12,0", MakeCuts({{1, 0}}), 0.0f, 0, 0, {1, 0}},
      {"left edge only", "0,0 100,0|10,0 12,0", MakeCuts({{1, 0}}), 1.0f, 0, 0, {0, 1}},
      {"top weight", "0,50 1,50|0,10 1,10", MakeCuts({{1, 0}}), 0.75f, 1.0f, 0, {1, 0}},
      {"bottom weight", "0,50 1,50|0,10 1,60", MakeCuts({{1, 0}}), 0.75f, 0, 1.0f, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence order;
    SpatialSubstrokeOrder(MakeInk(c.ink), c.cuts, c.a, c.b, c.c, &order, -1);
    EXPECT_EQ(order, c.order);
  }
}

TEST(HwSubstrokeSequenceTest, SeveralSegmentersTwoKSequences) {
  OverlappingSpec o;
  o.add_additional_segmenter_spec();
  // Without a written order, segmenter 2 contributes only a spatial sequence, so three segmenters
  // give five sequences instead of six.
  o.add_additional_segmenter_spec()->set_enable_written_order(false);
  // Segmenter 0 cuts at 0 and 2, segmenter 1 at 1, segmenter 2 at 1 and 2.
  Cuts cuts;
  *cuts.add_cuts() = SegmenterCut(0, 1, {0});
  *cuts.add_cuts() = SegmenterCut(1, 0, {1, 2});
  *cuts.add_cuts() = SegmenterCut(2, 0, {0, 2});
  const Ink ink = MakeInk("30,0 31,0|20,0|0,0 1,0");
  std::vector<Sequence> sequences;
  std::vector<int32_t> segmenters;
  ComputeSegmenterSubstrokeSequences(o, ink, cuts, 4, &sequences, &segmenters);
  // All written orders come first and then the spatial ones, each group by ascending segmenter;
  // entry i names the segmenter of sequences[i].
  EXPECT_EQ(segmenters, (std::vector<int32_t>{0, 1, 0, 1, 2}));
  const Sequence time = {0, 1, 2, 3};
  EXPECT_EQ(sequences[0], time);
  EXPECT_EQ(sequences[1], time);
  // Stretches of segmenter 0: {0}, {1, 2}, {3}; of 1: {0, 1}, {2, 3}; of 2: {0, 1}, {2}, {3}.
  EXPECT_EQ(sequences[2], (Sequence{3, 1, 2, 0}));
  EXPECT_EQ(sequences[3], (Sequence{2, 3, 0, 1}));
  EXPECT_EQ(sequences[4], (Sequence{3, 2, 0, 1}));
}

// Each copy of the spec turns on one option only, so the message matched shows which of the two
// checks stopped the process.
TEST(HwSubstrokeSequenceTest, SeveralSegmentersRefuseGroupingAndSwapping) {
  OverlappingSpec o;
  o.add_additional_segmenter_spec();
  std::vector<Sequence> sequences;
  std::vector<int32_t> segmenters;
  OverlappingSpec grouped = o;
  grouped.set_enable_substroke_time_order(true);
  EXPECT_DEATH(ComputeSegmenterSubstrokeSequences(grouped, MakeInk("0,0"), Cuts(), 1, &sequences,
                                                  &segmenters),
               "Check failed: !overlappingspec.enable_substroke_time_order\\(\\) "
               "enable_substroke_time_order is not supported when using multiple segmenters.");
  OverlappingSpec swapped = o;
  swapped.set_pairwise_reordering_swapping(true);
  EXPECT_DEATH(ComputeSegmenterSubstrokeSequences(swapped, MakeInk("0,0"), Cuts(), 1, &sequences,
                                                  &segmenters),
               "Check failed: !overlappingspec.pairwise_reordering_swapping\\(\\) "
               "pairwise_reordering_swappig is not supported when using multiple segmenters.");
}

// --- Cut features.

TEST(HwLatticeCutFeaturesTest, RunStartsSummedByType) {
  // Cuts 0 ... 5; only cuts 1 and 4 start runs of {2, 3, 5}; cuts 3 and 5 end runs.
  Cuts cuts;
  const float scores[] = {9.0f, 0.5f, 9.0f, 7.0f, 0.25f, 7.0f};
  const Cut::CutType types[] = {Cut::MINIMUM, Cut::CLASSIFIER, Cut::MINIMUM,
                                Cut::MINIMUM, Cut::BETWEEN,    Cut::MINIMUM};
  // Cut i separates substrokes i and i + 1, so a run starting at substroke m is scored by cut m -
  // 1. The large scores 9 and 7 sit on cuts that must not count and would show up at once in a
  // sum.
  for (int i = 0; i < 6; ++i) {
    Cut* cut = cuts.add_cuts();
    *cut = MakeCut(0, i + 1);
    cut->set_score(scores[i]);
    cut->set_type(types[i]);
  }
  IntervalSet all;
  all.Add({0, 7});
  SegmentationLattice lattice(all);
  auto features = [&](const std::vector<int>& members, const Cuts& with) {
    LatticeState* added = nullptr;
    // The edge is added from the begin state by hand, so that only the feature function under test
    // writes features to it.
    LatticeEdge* edge = lattice.AddSubInkEdge(lattice.begin_, SetOf(members), "", false, &added);
    AddCutTypeFeatures(with, SetOf(members), &lattice, edge);
    std::vector<std::string> out;
    for (const auto& f : edge->features) {
      out.push_back(lattice.feature_names[f.first] + "=" + std::to_string(f.second));
    }
    return out;
  };
  // The runs {2, 3} and {5} start after cut 1 (CLASSIFIER, 0.5) and cut 4 (BETWEEN, 0.25).
  // Features come out by ascending type number, not in cut order, so Cut3 precedes Cut8.
  EXPECT_EQ(features({2, 3, 5}, cuts),
            (std::vector<std::string>{"Cut3=0.250000", "Cut8=0.500000"}));
  // A run that starts at substroke 0 has no cut before it.
  EXPECT_TRUE(features({0, 1}, cuts).empty());
  Cuts same_type = cuts;
  same_type.mutable_cuts(4)->set_type(Cut::CLASSIFIER);
  // Once both cuts have the same type, their scores add up: 0.5 + 0.25 = 0.75 in a single feature.
  EXPECT_EQ(features({2, 3, 5}, same_type), (std::vector<std::string>{"Cut8=0.750000"}));
  Cuts zero_and_nan = cuts;
  // The two cuts still differ in type, so the zero sum and the NaN sum are each dropped on their
  // own.
  zero_and_nan.mutable_cuts(1)->set_score(0.0f);
  zero_and_nan.mutable_cuts(4)->set_score(std::nanf(""));
  EXPECT_TRUE(features({2, 3, 5}, zero_and_nan).empty());
  ExpectValidLattice(lattice);
}

// A cut gives the edge's own segmenter a feature with its score, and each entry a second one named
// after its segmenter followed by the others in ascending order. For the ids {2, 0, 1} the first
// entry becomes Cut3_2_0_1 with 2.5.
TEST(HwLatticeCutFeaturesTest, SegmenterCutFeatures) {
  Cuts cuts;
  *cuts.add_cuts() = SegmenterCut(0, 1, {2, 0, 1});
  Cuts short_fields = cuts;
  // Only types and scores lose their last entry; the id list still has three, so the remaining
  // names keep mentioning segmenter 1.
  short_fields.mutable_cuts(0)->mutable_segmenter_types()->RemoveLast();
  short_fields.mutable_cuts(0)->mutable_segmenter_scores()->RemoveLast();
  struct Case {
    const Cuts* cuts;
    std::vector<int> members;
    int32_t segmenter;
    std::vector<std::string> names;
  } cases[] = {
      {&cuts,
       {1},
       1,
       {"Cut3_1=1.500000", "Cut3_2_0_1=2.500000", "Cut3_0_1_2=0.500000", "Cut3_1_0_2=1.500000"}},
      {&cuts, {0, 1}, 1, {}},
      // segmenter_types and segmenter_scores end before entry 2 (segmenter 1): nothing is read
      // past them.
      {&short_fields, {1}, 1, {"Cut3_2_0_1=2.500000", "Cut3_0_1_2=0.500000"}},
  };
  for (const Case& c : cases) {
    IntervalSet all;
    all.Add({0, 2});
    SegmentationLattice lattice(all);
    LatticeState* added = nullptr;
    LatticeEdge* edge = lattice.AddSubInkEdge(lattice.begin_, SetOf(c.members), "", false, &added);
    // The segmenter has to be set before features are added, since AddSegmenterCutFeatures dies on
    // an edge without one.
    edge->segmenter_id = c.segmenter;
    AddSegmenterCutFeatures(*c.cuts, SetOf(c.members), &lattice, edge);
    std::vector<std::string> names;
    for (const auto& f : edge->features) {
      names.push_back(lattice.feature_names[f.first] + "=" + std::to_string(f.second));
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST(HwLatticeCutFeaturesTest, SegmenterCutFeaturesNeedASegmenter) {
  Cuts cuts;
  *cuts.add_cuts() = SegmenterCut(0, 1, {0});
  IntervalSet all;
  all.Add({0, 2});
  SegmentationLattice lattice(all);
  LatticeState* added = nullptr;
  // An edge fresh from AddSubInkEdge belongs to no segmenter, which is the state the check must
  // refuse.
  LatticeEdge* edge = lattice.AddSubInkEdge(lattice.begin_, SetOf({1}), "", false, &added);
  EXPECT_DEATH(AddSegmenterCutFeatures(cuts, SetOf({1}), &lattice, edge),
               "Check failed: edge->IsAssociatedWithASegmenter\\(\\) The edge is not associated "
               "with a segmenter; every edge needs to be associated with a segmenter when "
               "multiple segmenters are used");
}

}  // namespace
}  // namespace research_handwriting
