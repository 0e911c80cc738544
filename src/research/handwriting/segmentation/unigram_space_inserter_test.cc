/*
 * Tests space insertion on small hand-built lattices and the gap cost on its own. Most lattice
 * tests start from Chain, run an inserter over it and read the result through SpaceEdge and Named,
 * which turn edges into values that compare directly. GapCost is checked against the formula
 * written out in the test, then bit for bit against the output of a Python script. Exact
 * comparison of doubles is intended throughout, so the order of arithmetic in the inserter
 * matters.
 */
#include "research/handwriting/segmentation/unigram_space_inserter.h"

#include <cstring>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "research/handwriting/features/preprocessing_test_util.h"

#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

const char kZwsp[] = "\xe2\x80\x8b";
typedef std::vector<std::pair<std::string, double>> F;

// The range is half open, and equal bounds give the empty set, which the last test relies on.
IntervalSet Set(int begin, int end) {
  IntervalSet set;
  if (end > begin) set.Add({begin, end});
  return set;
}

std::vector<std::pair<std::string, double>> Named(const SegmentationLattice& lattice,
                                                  const LatticeEdge& edge) {
  // Feature ids depend on the order of registration, so they are mapped back to names; the order
  // of the features on the edge is kept and compared as well.
  F named;
  for (const auto& f : edge.features) named.emplace_back(lattice.feature_names[f.first], f.second);
  return named;
}

// Three strokes side by side, 10 high: x 0-10, 20-30 and 60-70, one substroke each. The chain
// begin -> A (stroke 0) -> B (strokes 0, 1) -> end, one labelled edge per step.
struct Chain {
  // The end state consumes substrokes 0 to 2. AddSubInkEdge hands back the state it reached, from
  // which the next step continues; the last one completes the set, so its state need not be kept.
  Chain() : lattice(Set(0, 3)) {
    LatticeState* added = nullptr;
    lattice.AddSubInkEdge(lattice.begin_, Set(0, 1), "a", false, &added);
    a = added;
    lattice.AddSubInkEdge(a, Set(1, 2), "b", false, &added);
    b = added;
    lattice.AddSubInkEdge(b, Set(2, 3), "c", false, &added);
    for (const auto& e : lattice.edges()) {
      // A feature unrelated to spaces, so that a test can see it arrive on the copied edges.
      e->features.emplace_back(lattice.GetOrAddFeatureIndex("x"), 2.0);
    }
  }
  const Ink ink = hw_testing::MakeInk("0,0 10,10|20,0 30,10|60,0 70,10");
  // Each cut is a stroke and a point index, so these two start strokes 1 and 2 at their first
  // point and split no stroke.
  const Cuts cuts = hw_testing::MakeCuts({{1, 0}, {2, 0}});
  SegmentationLattice lattice;
  LatticeState* a;
  LatticeState* b;
};

// The space edge out of `state` with `label`, or null.
const LatticeEdge* SpaceEdge(const LatticeState* state, const std::string& label) {
  for (const LatticeEdge* e : state->out_edges) {
    // An ink edge could carry the same label; the null sub-ink tells the space edge apart.
    if (e->label == label && e->sub_ink_info == nullptr) return e;
  }
  return nullptr;
}

// The inserter's spatial cost without pauses: 1 - min(gap * 1.4 / size * 0.5, 2).
double SpatialCost(double gap, double size) { return 1.0 - std::min(gap * 1.4 / size * 0.5, 2.0); }

TEST(HwUnigramSpacesTest, SpacesAfterEachStateWithNormalisedRatios) {
  Chain c;
  // The flags are leading space off, " " on, U+200B off and ratio on.
  UnigramSpaceInserter inserter(1.4, false, true, false, true, c.ink, c.cuts);
  inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
  lattice_testing::ExpectValidLattice(c.lattice);
  // Without the leading space the begin state gets none, and the end state must stay without out
  // edges.
  EXPECT_EQ(SpaceEdge(c.lattice.begin_, " "), nullptr);
  EXPECT_TRUE(c.lattice.end_->out_edges.empty());
  const LatticeEdge* after_a = SpaceEdge(c.a, " ");
  const LatticeEdge* after_b = SpaceEdge(c.b, " ");
  ASSERT_NE(after_a, nullptr);
  ASSERT_NE(after_b, nullptr);
  // Gaps 10 (sizes 10 + 50) and 30 (30 + 10): mean 20.
  EXPECT_EQ(Named(c.lattice, *after_a), (F{{"LengthBonus", 1.0},
                                           {"UnigramSpaceOffset", 1.0},
                                           {"UnigramWhitespaceCost", SpatialCost(10, 60)},
                                           {"UnigramWhitespaceRatioCost", -0.5}}));
  // Here the ink before spans 0-30 and the ink after 60-70: 1 - 30 * 1.4 / 40 * 0.5 = 0.475, with
  // ratio -30 / 20.
  EXPECT_EQ(Named(c.lattice, *after_b), (F{{"LengthBonus", 1.0},
                                           {"UnigramSpaceOffset", 1.0},
                                           {"UnigramWhitespaceCost", SpatialCost(30, 40)},
                                           {"UnigramWhitespaceRatioCost", -1.5}}));
  // The space state copies the state's out edges, features and sub-ink included.
  const LatticeState& space = after_a->target();
  EXPECT_EQ(space.label, " ");
  ASSERT_EQ(space.out_edges.size(), 1u);
  EXPECT_EQ(space.out_edges[0]->label, "b");
  EXPECT_EQ(&space.out_edges[0]->target(), c.b);
  // Compares pointers: the copied edge shares the sub-ink information of the edge it was copied
  // from.
  EXPECT_EQ(space.out_edges[0]->sub_ink_info, c.a->out_edges[0]->sub_ink_info);
  EXPECT_EQ(Named(c.lattice, *space.out_edges[0]), (F{{"x", 2.0}}));
  // A second pass finds the space states and adds nothing.
  const size_t edges = c.lattice.edges().size();
  inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
  EXPECT_EQ(c.lattice.edges().size(), edges);
}

TEST(HwUnigramSpacesTest, LeadingSpaceAndZeroWidthSpace) {
  Chain c;
  UnigramSpaceInserter inserter(1.4, true, false, true, true, c.ink, c.cuts);
  inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
  // The begin state is in the list because the leading space is on, and it applies to U+200B as
  // well.
  for (const LatticeState* s : {c.lattice.begin_, c.a, c.b}) {
    const LatticeEdge* zwsp = SpaceEdge(s, kZwsp);
    ASSERT_NE(zwsp, nullptr);
    EXPECT_EQ(Named(c.lattice, *zwsp), (F{{"LengthBonus", 1.0}, {"UnigramZWSP", 1.0}}));
    EXPECT_EQ(SpaceEdge(s, " "), nullptr);
  }
  // The ratio name is registered though no edge carries it.
  EXPECT_EQ(c.lattice.feature_index.count("UnigramWhitespaceRatioCost"), 1u);

  Chain leading;
  UnigramSpaceInserter with_space(1.4, true, true, false, true, leading.ink, leading.cuts);
  with_space.InsertSpaces(leading.ink, leading.cuts, &leading.lattice);
  const LatticeEdge* first = SpaceEdge(leading.lattice.begin_, " ");
  ASSERT_NE(first, nullptr);
  // The leading space takes no part in the gap statistics, so it keeps cost 1 and ratio 0 although
  // the other states have positive gaps.
  EXPECT_EQ(Named(leading.lattice, *first), (F{{"LengthBonus", 1.0},
                                               {"UnigramSpaceOffset", 1.0},
                                               {"UnigramWhitespaceCost", 1.0},
                                               {"UnigramWhitespaceRatioCost", 0.0}}));
}

TEST(HwUnigramSpacesTest, BothLabelsShareOneSpaceState) {
  Chain c;
  UnigramSpaceInserter inserter(1.4, false, true, true, false, c.ink, c.cuts);
  inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
  // Both labels reach the same state: the " " edge made it, so U+200B adds nothing.
  ASSERT_NE(SpaceEdge(c.a, " "), nullptr);
  EXPECT_EQ(SpaceEdge(c.a, kZwsp), nullptr);
  lattice_testing::ExpectValidLattice(c.lattice);
}

TEST(HwUnigramSpacesTest, NothingWhenDisabled) {
  Chain c;
  const size_t states = c.lattice.states().size(), edges = c.lattice.edges().size();
  // The leading space is switched on, yet with both labels off it has no edge to add. The ratio
  // name is still registered, since that depends on its own flag.
  UnigramSpaceInserter inserter(1.4, true, false, false, true, c.ink, c.cuts);
  inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
  EXPECT_EQ(c.lattice.states().size(), states);
  EXPECT_EQ(c.lattice.edges().size(), edges);
  EXPECT_EQ(c.lattice.feature_index.count("UnigramWhitespaceRatioCost"), 1u);
}

TEST(HwUnigramSpacesTest, SplitStatesOverlapsAndBadInput) {
  // One stroke cut at point 2: the state after substroke 0 ends inside the stroke.
  {
    SegmentationLattice lattice(Set(0, 2));
    LatticeState* added = nullptr;
    lattice.AddSubInkEdge(lattice.begin_, Set(0, 1), "a", false, &added);
    LatticeState* mid = added;
    lattice.AddSubInkEdge(mid, Set(1, 2), "b", false, &added);
    // The jump from x 1 to x 50 would earn a cheap space, so its absence can come only from the
    // rule against spaces inside a stroke.
    const Ink ink = hw_testing::MakeInk("0,0 1,1 50,0 51,1");
    const Cuts cuts = hw_testing::MakeCuts({{0, 2}});
    UnigramSpaceInserter inserter(1.4, false, true, false, true, ink, cuts);
    inserter.InsertSpaces(ink, cuts, &lattice);
    EXPECT_EQ(SpaceEdge(mid, " "), nullptr);
  }
  // Overlapping boxes: gap <= 0, cost 1.0 and ratio 0.
  {
    Chain c;
    // The strokes span x 0-10, 5-30 and 20-70. After a the gap is 5 - 10 = -5 and after b 20 - 30
    // = -10, so no gap enters the mean and the ratio has nothing to divide by.
    const Ink ink = hw_testing::MakeInk("0,0 10,10|5,0 30,10|20,0 70,10");
    UnigramSpaceInserter inserter(1.4, false, true, false, true, ink, c.cuts);
    inserter.InsertSpaces(ink, c.cuts, &c.lattice);
    const LatticeEdge* e = SpaceEdge(c.a, " ");
    ASSERT_NE(e, nullptr);
    // The indexes rely on the order in which AddSpaceEdges lists the features: the whitespace cost
    // third, the ratio fourth.
    EXPECT_EQ(Named(c.lattice, *e)[2],
              (std::pair<std::string, double>{"UnigramWhitespaceCost", 1.0}));
    EXPECT_EQ(Named(c.lattice, *e)[3],
              (std::pair<std::string, double>{"UnigramWhitespaceRatioCost", 0.0}));
  }
  // A cut naming a stroke the ink lacks, an ink without strokes, pre-context states: nothing.
  {
    Chain c;
    // Stroke 7 does not exist among three. One such cut discards all counts, so even the leading
    // space is left out.
    const Cuts bad = hw_testing::MakeCuts({{1, 0}, {7, 0}});
    UnigramSpaceInserter inserter(1.4, true, true, false, false, c.ink, bad);
    const size_t edges = c.lattice.edges().size();
    inserter.InsertSpaces(c.ink, bad, &c.lattice);
    EXPECT_EQ(c.lattice.edges().size(), edges);
    const Ink none;
    UnigramSpaceInserter empty(1.4, true, true, false, false, none, Cuts());
    // The lattice still has its ink edges here; the inserter stops because its own ink has no
    // strokes.
    empty.InsertSpaces(none, Cuts(), &c.lattice);
    EXPECT_EQ(c.lattice.edges().size(), edges);
  }
  {
    Chain c;
    c.a->num_pre_context_consumed = 0;
    // State b counts as holding pre-context symbols and a does not, so the same pass must skip one
    // and serve the other.
    c.b->num_pre_context_consumed = 2;
    UnigramSpaceInserter inserter(1.4, false, true, false, false, c.ink, c.cuts);
    inserter.InsertSpaces(c.ink, c.cuts, &c.lattice);
    EXPECT_NE(SpaceEdge(c.a, " "), nullptr);
    EXPECT_EQ(SpaceEdge(c.b, " "), nullptr);
  }
}

// A sub-ink 10 high over x in [min_x, max_x], written from min_time to max_time.
struct Info : SubInkInfo {
  Info(float min_x, float max_x, float min_time_in, float max_time_in) {
    bounding_box.set_min_x(min_x);
    bounding_box.set_max_x(max_x);
    bounding_box.set_min_y(0.0f);
    bounding_box.set_max_y(10.0f);
    min_time = min_time_in;
    max_time = max_time_in;
  }
};

TEST(HwUnigramSpacesTest, GapCostPauses) {
  const Ink ink = hw_testing::MakeInk("0,0 10,10|30,0 40,10");
  const Cuts cuts = hw_testing::MakeCuts({{1, 0}});
  const UnigramSpaceInserter inserter(1.4, false, true, false, false, ink, cuts);
  // after_start is the pause itself, since the ink before ends at 100 and the ink after starts
  // that much later. The long-pause term needs more than 1000, so the case of exactly 1000 gets
  // none.
  const struct {
    float after_start;
    double long_term;
  } kCases[] = {{1500.0f, 1.0}, {900.0f, 0.0}, {1000.0f, 0.0}};
  for (const auto& c : kCases) {
    const Info before(0, 10, 0.0f, 100.0f);
    const Info after(30, 40, 100.0f + c.after_start, 200.0f + c.after_start);
    // Both outputs start with values the call must overwrite, so a result left unset would show.
    double gap = -1.0;
    bool splits = true;
    const double cost = inserter.GapCost(Set(0, 1), before, after, &gap, &splits);
    EXPECT_FALSE(splits);
    EXPECT_EQ(gap, 20.0);
    // The span runs from the first time of the ink before, 0, to the last time of the ink after.
    const double pause = c.after_start, span = 200.0 + c.after_start;
    // Repeats the inserter's operations in the same order, as the comparison is exact. A pause of
    // 900 in a span of 1100 gives 1 - 0.7 - 0.409, about -0.109; a pause of 1500 in 1700 gives 1 -
    // 0.7 - 1.441, about -1.141.
    const double expected =
        1.0 - std::min(20.0 * 1.4 / 20.0 * 0.5, 2.0) - (c.long_term + pause / span * 0.5);
    EXPECT_EQ(cost, expected) << c.after_start;
  }
  // No times: no timing terms.
  double gap = 0.0;
  bool splits = true;
  // A zero pause fails both timing conditions, so only the spatial part is left: 1 - 0.7.
  EXPECT_EQ(inserter.GapCost(Set(0, 1), Info(0, 10, 0, 0), Info(30, 40, 0, 0), &gap, &splits),
            1.0 - 20.0 * 1.4 / 20.0 * 0.5);
  // A wide gap is capped at 2.
  EXPECT_EQ(inserter.GapCost(Set(0, 1), Info(0, 10, 0, 0), Info(1000, 1010, 0, 0), &gap, &splits),
            -1.0);
}

// Comparing bits catches a difference in the last place and tells 0.0 from -0.0, which == does
// not.
uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof(bits));
  return bits;
}

// The text holds the 32 bits of a float in hexadecimal, so the value arrives without any decimal
// rounding.
float FloatOf(const std::string& hex) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

TEST(HwUnigramSpacesTest, GapCostMatchesTheNumpyReference) {
  // The interpreter and source directory are macros that the build must define. The last argument
  // matches the number of lines expected below.
  const std::string output =
      hw_testing::RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                             "/src/research/handwriting/segmentation/gap_cost_oracle.py 162 400");
  const Ink ink = hw_testing::MakeInk("0,0 10,10|30,0 40,10");
  const Cuts cuts = hw_testing::MakeCuts({{1, 0}});
  std::stringstream lines(output);
  int count = 0, positive = 0;
  // The counter advances with each line handled, so output that ends early fails the final count.
  for (std::string line; std::getline(lines, line); ++count) {
    const std::vector<std::string> f = hw_testing::SplitFields(line, '\t');
    // Field 0 is the scale, 1-4 and 5-8 are the two boxes, 9-10 and 11-12 their times, 13 the
    // expected gap and 14 the expected cost.
    ASSERT_EQ(f.size(), 15u) << line;
    const uint64_t scale_bits = std::stoull(f[0], nullptr, 16);
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof(scale));
    SubInkInfo before, after;
    SubInkInfo* infos[2] = {&before, &after};
    for (int k = 0; k < 2; ++k) {
      // The second box starts four fields after the first and its times two fields after the first
      // pair: k = 1 reads fields 5-8, then 11 and 12.
      infos[k]->bounding_box.set_min_x(FloatOf(f[1 + 4 * k]));
      infos[k]->bounding_box.set_min_y(FloatOf(f[2 + 4 * k]));
      infos[k]->bounding_box.set_max_x(FloatOf(f[3 + 4 * k]));
      infos[k]->bounding_box.set_max_y(FloatOf(f[4 + 4 * k]));
      infos[k]->min_time = FloatOf(f[9 + 2 * k]);
      infos[k]->max_time = FloatOf(f[10 + 2 * k]);
    }
    // The scale is fixed at construction, so each line needs its own inserter. The ink and cuts
    // serve only to make the set holding substroke 0 end at a stroke boundary; the measured boxes
    // come from the line.
    const UnigramSpaceInserter inserter(scale, false, true, false, false, ink, cuts);
    double gap = 0.0;
    bool splits = true;
    const double cost = inserter.GapCost(Set(0, 1), before, after, &gap, &splits);
    EXPECT_FALSE(splits);
    EXPECT_EQ(DoubleBits(gap), std::stoull(f[13], nullptr, 16)) << line;
    EXPECT_EQ(DoubleBits(cost), std::stoull(f[14], nullptr, 16)) << line;
    positive += gap > 0.0;
  }
  EXPECT_EQ(count, 400);
  // More than half of the cases must have a positive gap, or the comparison would mostly exercise
  // the early return with cost 1.
  EXPECT_GT(positive, 200);
}

TEST(HwUnigramSpacesTest, SubInkInfoForASet) {
  const Ink ink = hw_testing::MakeInk("0,0 10,10|20,5 30,15");
  Ink timed = ink;
  for (int s = 0; s < 2; ++s) {
    // Stroke 1 gets times 100 and 101, which differ from those of stroke 0, so a time range taken
    // from the wrong stroke would show.
    for (int i = 0; i < 2; ++i) timed.mutable_strokes(s)->add_t(100.0f * s + i);
  }
  const Cuts cuts = hw_testing::MakeCuts({{1, 0}});
  SubInkInfo info;
  ComputeSubInkInfoForSet(timed, cuts, Set(1, 2), &info);
  EXPECT_EQ(info.substrokes, Set(1, 2));
  EXPECT_EQ(info.bounding_box.min_x(), 20.0f);
  EXPECT_EQ(info.bounding_box.max_y(), 15.0f);
  EXPECT_EQ(info.min_time, 100.0f);
  EXPECT_EQ(info.max_time, 101.0f);
  // The same info object is filled again, so values left from the call before would fail. This ink
  // has no times, and the time range must fall back to 0.
  ComputeSubInkInfoForSet(ink, cuts, Set(0, 2), &info);
  EXPECT_EQ(info.bounding_box.max_x(), 30.0f);
  EXPECT_EQ(info.max_time, 0.0f);
  ComputeSubInkInfoForSet(ink, cuts, Set(0, 0), &info);
  EXPECT_EQ(info.bounding_box.max_x(), 0.0f);
  // An unset field would also read as 0; this tells a box set to zero from an empty message.
  EXPECT_TRUE(info.bounding_box.has_max_x());
}

}  // namespace
}  // namespace research_handwriting
