/*
 * Checks which edges get a partial-stroke feature and under which name. Both tests build a small
 * lattice over three substrokes, add edges by hand, run the heuristic with the shared cuts and
 * then read the features of the edges. The cuts put a break inside stroke 0, so an edge over
 * substroke 0 alone is partial and one over substrokes 0 and 1 is whole.
 */
#include "research/handwriting/segmentation/whole_stroke_heuristics.h"

#include <string>

#include <gtest/gtest.h>

#include "research/handwriting/util/ink_test_util.h"
#include "testing/utf8_testing.h"
#include "util/utf8/rune.h"

namespace research_handwriting {
namespace {

using hmm_testing::Utf8;

// The end is exclusive: Set(0, 1) holds substroke 0 only, Set(0, 2) holds substrokes 0 and 1.
IntervalSet Set(int begin, int end) {
  IntervalSet set;
  set.Add({begin, end});
  return set;
}

// Substroke 0 ends inside stroke 0 (cut at point 2); substrokes 1 and 2 are whole strokes' ends.
const Cuts kCuts = hw_testing::MakeCuts({{0, 2}, {1, 0}});

TEST(HwWholeStrokeTest, LabelsOfPartialStrokeEdges) {
  const struct {
    std::string label;
    const char* feature;  // null: none
  } kCases[] = {
      {"a", nullptr},
      {"A", nullptr},
      {Utf8(0x01C5), nullptr},  // title case
      {"7", "PartialStrokeOther"},
      {"?", "PartialStrokeOther"},
      {Utf8(0x4E2D), "PartialStrokeOther"},
      {Utf8(0x0915), "PartialStrokeDevanagari"},
      {Utf8(0xFEE0), "PartialStrokeConnectedArabic"},
      {Utf8(0xFEDD), "PartialStrokeIsolatedArabic"},
      {Utf8(0x0644), "PartialStrokeUnknownArabic"},
      {Utf8(0x0627), "PartialStrokeOther"},
      {Utf8(0x0660), "PartialStrokeOther"},
      {"7a", "PartialStrokeOther"},  // judged by the first character
      {"a7", nullptr},
      {Utf8(0x0644) + "a", "PartialStrokeUnknownArabic"},
  };
  for (const auto& c : kCases) {
    SegmentationLattice lattice(Set(0, 3));
    LatticeState* added = nullptr;
    LatticeEdge* partial = lattice.AddSubInkEdge(lattice.begin_, Set(0, 1), c.label, false, &added);
    LatticeEdge* whole = lattice.AddSubInkEdge(lattice.begin_, Set(0, 2), c.label, false, &added);
    // This feature has to survive in slot 0, so the indicator is looked for in slot 1, and a cased
    // label leaves a size of 1.
    partial->features.emplace_back(lattice.GetOrAddFeatureIndex("before"), 2.0);
    InsertWholeStrokeHeuristics(&lattice, kCuts);
    EXPECT_FALSE(partial->sub_ink_info->whole_strokes);
    EXPECT_TRUE(whole->sub_ink_info->whole_strokes);
    EXPECT_TRUE(whole->features.empty()) << c.label;
    if (c.feature == nullptr) {
      EXPECT_EQ(partial->features.size(), 1u) << c.label;
    } else {
      ASSERT_EQ(partial->features.size(), 2u) << c.label;
      EXPECT_EQ(lattice.feature_names[partial->features[1].first], c.feature) << c.label;
      EXPECT_EQ(partial->features[1].second, 1.0);
    }
  }
}

TEST(HwWholeStrokeTest, RegistersFiveConsecutiveNamesAndSkipsKeptAndEmpty) {
  SegmentationLattice lattice(Set(0, 3));
  // Takes index 0 before the heuristic runs, which shows that the new names follow those already
  // present.
  EXPECT_EQ(lattice.GetOrAddFeatureIndex("Character0"), 0);
  LatticeState* added = nullptr;
  LatticeEdge* kept = lattice.AddSubInkEdge(lattice.begin_, Set(0, 1), "7", false, &added);
  kept->kept = true;
  // Saved now because the next AddSubInkEdge call is given the same output pointer.
  LatticeState* first = added;
  LatticeEdge* empty = lattice.AddSubInkEdge(lattice.begin_, Set(0, 1), "", false, &added);
  // The label alone would qualify, so only the null sub-ink keeps this edge without a feature.
  LatticeEdge* inkless = lattice.AddEdge(lattice.begin_, first, nullptr, "7");
  InsertWholeStrokeHeuristics(&lattice, kCuts);
  EXPECT_EQ(lattice.feature_names,
            (std::vector<std::string>{"Character0", "PartialStrokeOther", "PartialStrokeDevanagari",
                                      "PartialStrokeIsolatedArabic", "PartialStrokeConnectedArabic",
                                      "PartialStrokeUnknownArabic"}));
  EXPECT_TRUE(kept->features.empty());
  EXPECT_TRUE(empty->features.empty());
  EXPECT_TRUE(inkless->features.empty());
  // Kept sub-inks get their coverage too, and a second run appends again to unkept edges.
  EXPECT_FALSE(kept->sub_ink_info->whole_strokes);
  kept->kept = false;
  InsertWholeStrokeHeuristics(&lattice, kCuts);
  InsertWholeStrokeHeuristics(&lattice, kCuts);
  // The run made while the edge was kept added nothing, so the two later runs give two entries.
  // The names are found again instead of added, which leaves 1 + 5 = 6.
  EXPECT_EQ(kept->features.size(), 2u);
  EXPECT_EQ(lattice.feature_names.size(), 6u);
}

}  // namespace
}  // namespace research_handwriting
