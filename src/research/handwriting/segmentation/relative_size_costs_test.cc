/*
 * Checks the relative boxes and costs against a Python reference bit by bit, then on hand-computed
 * cases, and checks which lattice edges receive features. The feature tests share one path:
 * TwoStrokes builds a lattice with known boxes, Geometries supplies the typical boxes, the
 * function under test appends to the edges, and Named turns feature indices into names.
 */
#include "research/handwriting/segmentation/relative_size_costs.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

// Reads the hex digits as the bit pattern of a float, so a value arrives from the script without
// decimal rounding: "3f800000" gives 1.0f.
float Float(const std::string& hex) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// Comparing bits is stricter than ==: 0.0 and -0.0 differ, and a NaN equals a NaN with the same
// bits.
uint64_t Bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof(bits));
  return bits;
}

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

BoundingBox Box(float min_x, float min_y, float max_x, float max_y) {
  BoundingBox box;
  box.set_min_x(min_x);
  box.set_min_y(min_y);
  box.set_max_x(max_x);
  box.set_max_y(max_y);
  return box;
}

BoundingBox BoxAt(const std::vector<std::string>& fields, size_t at) {
  return Box(Float(fields[at]), Float(fields[at + 1]), Float(fields[at + 2]),
             Float(fields[at + 3]));
}

TEST(HwRelativeCostsTest, MatchTheNumpyReferenceBitForBit) {
  const std::string output = hw_testing::RunCommand(
      std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
      "/src/research/handwriting/segmentation/relative_costs_oracle.py 145 400");
  std::stringstream lines(output);
  int count = 0, formed = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // Columns: 0 is "r" for the right anchor, 1 to 4 the reference, 5 to 8 the character, 9 to 12
    // the typical box, then either "-" or the relative box in 13 to 16 and the two costs as double
    // bits in 17 and 18.
    const std::vector<std::string> f = hw_testing::SplitFields(line, '\t');
    ASSERT_GE(f.size(), 14u) << line;
    const BoundingBox b = BoxAt(f, 1), e = BoxAt(f, 5), m = BoxAt(f, 9);
    BoundingBox r;
    const bool ok = RelativeBox(b, e, f[0] == "r", &r);
    ASSERT_EQ(ok, f[13] != "-") << line;
    if (!ok) continue;
    ++formed;
    ASSERT_EQ(f.size(), 19u);
    const BoundingBox expected = BoxAt(f, 13);
    EXPECT_EQ(Bits(r.min_x()), Bits(expected.min_x())) << line;
    EXPECT_EQ(Bits(r.min_y()), Bits(expected.min_y())) << line;
    EXPECT_EQ(Bits(r.max_x()), Bits(expected.max_x())) << line;
    EXPECT_EQ(Bits(r.max_y()), Bits(expected.max_y())) << line;
    EXPECT_EQ(Bits(RelativeSizeCost(m, r)), std::stoull(f[17], nullptr, 16)) << line;
    EXPECT_EQ(Bits(RelativePositionCost(m, r)), std::stoull(f[18], nullptr, 16)) << line;
  }
  // A script that prints nothing would leave the loop without a single check, so the row count is
  // checked, and more than half of the rows must have formed a box.
  EXPECT_EQ(count, 400);
  EXPECT_GT(formed, 200);
}

TEST(HwRelativeCostsTest, RelativeBoxRefusesALowReference) {
  // Starts with a recognisable value so that a write by a refused call shows. 10 is exactly a
  // fifth of 50, so the limit itself is refused below.
  BoundingBox r = Box(9, 9, 9, 9);
  // Reference height 10; a character of height 50, then of width 50.
  EXPECT_FALSE(RelativeBox(Box(0, 0, 5, 10), Box(0, 0, 1, 50), true, &r));
  EXPECT_FALSE(RelativeBox(Box(0, 0, 5, 10), Box(0, 0, 50, 1), true, &r));
  EXPECT_EQ(r.min_x(), 9.0f);
  EXPECT_FALSE(RelativeBox(Box(0, 0, 5, 0), Box(0, 0, 0, 0), true, &r));
  // From the right edge 8 and in heights of 8, min x is (10 - 8) / 8 = 0.25 and max y is 6 / 8 =
  // 0.75; from the left edge min x is 10 / 8 = 1.25.
  ASSERT_TRUE(RelativeBox(Box(0, 0, 8, 8), Box(10, 2, 14, 6), true, &r));
  EXPECT_EQ(r.min_x(), 0.25f);
  EXPECT_EQ(r.max_y(), 0.75f);
  ASSERT_TRUE(RelativeBox(Box(0, 0, 8, 8), Box(10, 2, 14, 6), false, &r));
  EXPECT_EQ(r.min_x(), 1.25f);
}

// Two substrokes: stroke 0 spans (0,0)-(8,8), stroke 1 (10,2)-(14,6). Edge `first` reads stroke 0
// from the begin state, `second` stroke 1 into the end state, `whole` both.
struct TwoStrokes {
  TwoStrokes(const std::string& first_label, const std::string& second_label) {
    IntervalSet all;
    all.Add({0, 2});
    lattice.reset(new SegmentationLattice(all));
    IntervalSet s0, s1;
    s0.Add({0, 1});
    s1.Add({1, 2});
    LatticeState* added = nullptr;
    // The order matters: `added` receives the target state of the first edge, and the second edge
    // starts there. `whole` gets no box of its own, since it leaves the begin state and enters the
    // end state and so is skipped in both directions.
    first = lattice->AddSubInkEdge(lattice->begin_, s0, first_label, false, &added);
    second = lattice->AddSubInkEdge(added, s1, second_label, false, &added);
    whole = lattice->AddSubInkEdge(lattice->begin_, all, first_label, false, &added);
    first->sub_ink_info->bounding_box = Box(0, 0, 8, 8);
    second->sub_ink_info->bounding_box = Box(10, 2, 14, 6);
  }
  std::unique_ptr<SegmentationLattice> lattice;
  LatticeEdge* first;
  LatticeEdge* second;
  LatticeEdge* whole;
  const Ink ink = hw_testing::MakeInk("0,0 8,8|10,2 14,6");
  const Cuts cuts = hw_testing::MakeCuts({{1, 0}});
};

std::vector<std::pair<std::string, double>> Named(const SegmentationLattice& lattice,
                                                  const LatticeEdge& edge) {
  std::vector<std::pair<std::string, double>> named;
  // An edge stores an index into the lattice's feature_names with the value; the order of the
  // features on the edge is kept.
  for (const auto& f : edge.features) named.emplace_back(lattice.feature_names[f.first], f.second);
  return named;
}

std::map<std::string, CharacterGeometry> Geometries(
    std::initializer_list<std::pair<const char*, BoundingBox>> entries) {
  std::map<std::string, CharacterGeometry> geometries;
  for (const auto& e : entries) *geometries[e.first].mutable_bounding_box() = e.second;
  return geometries;
}

typedef std::vector<std::pair<std::string, double>> F;

TEST(HwRelativeCostsTest, ForwardCases) {
  const struct {
    const char* name;
    BoundingBox typical;
    F second;
  } kCases[] = {
      {"exact",
       Box(0.25f, 0.25f, 0.75f, 0.75f),
       {{"UnigramRelativeSize", 0.0}, {"UnigramRelativePosition", 0.0}}},
      {"shifted",
       Box(0.5f, 0.25f, 1.0f, 0.75f),
       {{"UnigramRelativeSize", 0.0}, {"UnigramRelativePosition", 0.0625}}},
      {"all zero", Box(0, 0, 0, 0), {{"CharGeometryNotFound", 1.0}}},
  };
  // Stroke 1 seen from stroke 0 is (0.25, 0.25)-(0.75, 0.75). The shifted typical box has the same
  // size but its centre lies 0.25 further right, so the position cost is 0.25^2 = 0.0625. An
  // all-zero typical box counts as no geometry.
  for (const auto& c : kCases) {
    TwoStrokes t("x", "a");
    AddUnigramRelativeCosts(Geometries({{"a", c.typical}}), t.ink, t.cuts, true, true,
                            t.lattice.get());
    EXPECT_TRUE(t.first->features.empty()) << c.name;  // leaves the begin state
    EXPECT_TRUE(t.whole->features.empty()) << c.name;
    EXPECT_EQ(Named(*t.lattice, *t.second), c.second) << c.name;
  }
  // A label without geometry: only the not-found feature.
  TwoStrokes missing("x", "zz");
  AddUnigramRelativeCosts(Geometries({{"a", Box(0, 0, 1, 1)}}), missing.ink, missing.cuts, true,
                          true, missing.lattice.get());
  EXPECT_EQ(Named(*missing.lattice, *missing.second), (F{{"CharGeometryNotFound", 1.0}}));
}

TEST(HwRelativeCostsTest, SizeIsCappedAndSwitchesRegisterTheirNames) {
  TwoStrokes t("x", "a");
  // The character twice as wide and high as its typical box, seen from stroke 0: (10,0)-(26,16).
  t.second->sub_ink_info->bounding_box = Box(10, 0, 26, 16);
  // The relative box is (0.25, 0)-(2.25, 2), so against a typical box of 1 by 1 the cost would be
  // 1 + 1 = 2 before the cap.
  AddUnigramRelativeCosts(Geometries({{"a", Box(0.25f, 0, 1.25f, 1)}}), t.ink, t.cuts, true, false,
                          t.lattice.get());
  EXPECT_EQ(Named(*t.lattice, *t.second), (F{{"UnigramRelativeSize", 1.0}}));
  // The not-found name is registered although no edge uses it here, while the name of the
  // switched-off feature is absent.
  EXPECT_EQ(t.lattice->feature_names,
            (std::vector<std::string>{"UnigramRelativeSize", "CharGeometryNotFound"}));

  TwoStrokes only_position("x", "a");
  AddUnigramRelativeCosts(Geometries({{"a", Box(0.25f, 0.25f, 0.75f, 0.75f)}}), only_position.ink,
                          only_position.cuts, false, true, only_position.lattice.get());
  EXPECT_EQ(only_position.lattice->feature_names,
            (std::vector<std::string>{"UnigramRelativePosition", "CharGeometryNotFound"}));
  EXPECT_EQ(Named(*only_position.lattice, *only_position.second),
            (F{{"UnigramRelativePosition", 0.0}}));
}

TEST(HwRelativeCostsTest, BackwardCases) {
  TwoStrokes t("a", "x");
  // Seen from stroke 1 (height 4, left edge 10): stroke 0 is (-2.5, -0.5)-(-0.5, 1.5).
  AddUnigramBackwardsRelativeCosts(Geometries({{"a", Box(-2.5f, -0.5f, -0.5f, 1.5f)}}), t.ink,
                                   t.cuts, true, true, t.lattice.get());
  EXPECT_EQ(Named(*t.lattice, *t.first),
            (F{{"UnigramBackwardsRelativeSize", 0.0}, {"UnigramBackwardsRelativePosition", 0.0}}));
  EXPECT_TRUE(t.second->features.empty());  // enters the end state
  EXPECT_TRUE(t.whole->features.empty());
  EXPECT_EQ(t.lattice->feature_names, (std::vector<std::string>{"UnigramBackwardsRelativeSize",
                                                                "UnigramBackwardsRelativePosition",
                                                                "BackwardsCharGeometryNotFound"}));
}

TEST(HwRelativeCostsTest, KeptAndInklessEdgesAreSkipped) {
  TwoStrokes t("x", "a");
  t.second->kept = true;
  // Starts after the first edge and not at the begin state, so the missing sub-ink is what makes
  // the forward pass skip it.
  LatticeEdge* inkless = t.lattice->AddEdge(t.first->target_, t.lattice->end_, nullptr, "a");
  AddUnigramRelativeCosts(Geometries({{"a", Box(0, 0, 1, 1)}}), t.ink, t.cuts, true, true,
                          t.lattice.get());
  EXPECT_TRUE(t.second->features.empty());
  EXPECT_TRUE(inkless->features.empty());
}

}  // namespace
}  // namespace research_handwriting
