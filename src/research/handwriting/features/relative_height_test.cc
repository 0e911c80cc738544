#include "research/handwriting/features/relative_height.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;
using hw_testing::ShapedFeatures;

// "s,p,M|m,y" per entry.
std::string ExtremaText(const Ink& ink) {
  std::vector<Extremum> list;
  FindExtrema(ink, &list);
  std::string text;
  for (const Extremum& e : list) {
    if (!text.empty()) text += " ";
    text += std::to_string(e.stroke_id) + "," + std::to_string(e.point_index) + "," +
            (e.placeholder  ? "-"
             : e.is_maximum ? "M"
                            : "m");
    if (!e.placeholder) text += "," + std::to_string(static_cast<int>(e.y));
  }
  return text;
}

TEST(HwInkFeaturesRelativeHeightTest, Extrema) {
  const struct {
    const char* ink;
    const char* extrema;
  } kCases[] = {
      {"0,0 5,10 10,0", "0,0,m,0 0,1,M,10 0,2,m,0"},
      // Going down the page: a smallest-y start and a largest-y end.
      {"0,0 1,1 2,2", "0,0,m,0 0,2,M,2"},
      // Flat: the same, and no inner extreme.
      {"0,3 1,3 2,3 3,3", "0,0,m,3 0,3,M,3"},
      // A plateau: its first point is an extreme, a point equal to its predecessor never is.
      {"0,0 1,5 2,5 3,0", "0,0,m,0 0,1,M,5 0,3,m,0"},
      {"0,4", "0,0,M,4"},
      // An empty stroke holds one placeholder.
      {"0,0 1,1||2,2", "0,0,m,0 0,1,M,1 1,-1,- 2,0,M,2"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ExtremaText(MakeInk(c.ink)), c.extrema) << c.ink;
}

TEST(HwInkFeaturesRelativeHeightTest, WorkedExample) {
  const Ink ink = MakeInk("0,0 5,10 10,0");
  InkFeatureSettings settings;
  settings.set_relative_height_scales(3);
  InkFeatures features = ShapedFeatures(ink);
  ComputeRelativeHeightFeatures(ink, settings, &features);
  const std::vector<std::vector<float>> expected = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
  for (int p = 0; p < 3; ++p) {
    const auto& values = features.strokes(0).points(p).values();
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), expected[p]) << p;
  }
}

TEST(HwInkFeaturesRelativeHeightTest, Windows) {
  auto entry = [](int stroke, double y, bool placeholder = false) {
    Extremum e;
    e.stroke_id = stroke;
    e.y = y;
    e.placeholder = placeholder;
    return e;
  };
  const std::vector<Extremum> negative = {entry(0, -10), entry(0, -4), entry(0, -8)};
  // Every y negative: hi stays 0, so -5 lies at (-5 + 10) / 10.
  EXPECT_DOUBLE_EQ(RelativeHeight(negative, 1, 1, -5), 0.5);
  const std::vector<Extremum> equal = {entry(0, 3), entry(0, 3), entry(0, 3)};
  EXPECT_DOUBLE_EQ(RelativeHeight(equal, 1, 1, 3), 0.0);
  // A step to another stroke skips two entries: from entry 2 one step back reaches entry 0,
  // so the window 0..3 takes in the 100 of entry 1.
  const std::vector<Extremum> strokes = {entry(0, 0), entry(1, 100), entry(2, 4), entry(2, 8)};
  EXPECT_DOUBLE_EQ(RelativeHeight(strokes, 2, 1, 4), 4.0 / 100.0);
  // A placeholder counts for the walk but not for the range.
  const std::vector<Extremum> gap = {entry(0, 2), entry(1, 0, true), entry(2, 6)};
  EXPECT_DOUBLE_EQ(RelativeHeight(gap, 0, 2, 4), 0.5);
  // Scales far beyond the list stay inside it.
  EXPECT_DOUBLE_EQ(RelativeHeight(strokes, 3, int64_t{1} << 40, 4), 4.0 / 100.0);
  EXPECT_DEATH(RelativeHeight(strokes, 4, 1, 0),
               "Check failed: current_extrema_index < extrema_list.size\\(\\)");
}

TEST(HwInkFeaturesRelativeHeightTest, EmptyStrokesAndWideScales) {
  // The empty stroke moves the current entry by its placeholder; the last stroke is measured
  // against the first stroke's extremes two entries back.
  const Ink ink = MakeInk("0,0 1,10||5,5");
  InkFeatureSettings settings;
  settings.set_relative_height_scales(40);
  InkFeatures features = ShapedFeatures(ink);
  ComputeRelativeHeightFeatures(ink, settings, &features);
  for (const auto& stroke : features.strokes()) {
    for (const auto& point : stroke.points()) EXPECT_EQ(point.values_size(), 40);
  }
  EXPECT_FLOAT_EQ(features.strokes(2).points(0).values(1), 0.5f);
  InkFeatures none;
  ComputeRelativeHeightFeatures(Ink(), settings, &none);
  EXPECT_EQ(none.strokes_size(), 0);
}

}  // namespace
}  // namespace research_handwriting
