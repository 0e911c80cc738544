/*
 * Checks the ink functions with GoogleTest, mostly by tables of small inks written as text beside
 * the results expected of them. Helpers build inks and cuts from short literals and turn inks and
 * boxes back into text, so that many results compare as strings. Log output is captured where a
 * warning or error belongs to the behaviour, and death tests match the messages of failed CHECKs.
 * The crossing count is also compared with the output of a Python script read through a pipe.
 * Tests share constants and helpers but no mutable data.
 */
#include "research/handwriting/util/ink_util.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeCut;
using hw_testing::MakeCuts;
using hw_testing::MakeInk;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Must stay the same text as the warning in SetBox, since the tests search the captured log for
// it.
constexpr char kEmptyWarning[] = "Ink is empty. Returning an empty bounding box.";

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// Prints six decimals, so boxes are compared to that precision. An unset field prints like a zero,
// which is why presence is checked separately.
std::string BoxText(const BoundingBox& box) {
  return std::to_string(box.min_x()) + " " + std::to_string(box.min_y()) + " " +
         std::to_string(box.max_x()) + " " + std::to_string(box.max_y());
}

// ---------------------------------------------------------------------------------------------
// Bounding boxes.

TEST(InkUtilBoxTest, BoundingBoxes) {
  // "|" makes two strokes without points and warns like an ink without strokes. In "|2,2|" the
  // empty strokes neither widen the box nor warn, because one point is enough.
  struct Case {
    const char* ink;
    float min_x, min_y, max_x, max_y;
    bool warns;
  } cases[] = {
      {"", 0, 0, 0, 0, true},       {"|", 0, 0, 0, 0, true},
      {"3,4", 3, 4, 3, 4, false},   {"1,5 4,2|-1,3", -1, 2, 4, 5, false},
      {"|2,2|", 2, 2, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ink);
    // Declared inside the loop so that each case counts its own warnings.
    hmm_testing::ScopedLogCapture log;
    BoundingBox box;
    // A leftover value that must not survive into the result.
    box.set_min_x(99);
    InkBoundingBox(MakeInk(c.ink), &box);
    EXPECT_TRUE(box.has_min_x() && box.has_min_y() && box.has_max_x() && box.has_max_y());
    BoundingBox expected;
    expected.set_min_x(c.min_x);
    expected.set_min_y(c.min_y);
    expected.set_max_x(c.max_x);
    expected.set_max_y(c.max_y);
    EXPECT_EQ(BoxText(box), BoxText(expected));
    EXPECT_EQ(Count(log.text(), kEmptyWarning), c.warns ? 1 : 0) << log.text();
  }
}

TEST(InkUtilBoxTest, StrokeBoxes) {
  hmm_testing::ScopedLogCapture log;
  BoundingBox box;
  StrokeBoundingBox(Stroke(), &box);
  EXPECT_EQ(BoxText(box), BoxText(BoundingBox()));
  EXPECT_TRUE(log.Contains(kEmptyWarning));

  // Starts with more boxes than the ink has strokes, to show that the vector also shrinks.
  std::vector<BoundingBox> boxes(5);
  StrokeBoundingBoxes(MakeInk("0,0 2,1|5,5"), &boxes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].max_x(), 2.0f);
  EXPECT_EQ(boxes[1].min_x(), 5.0f);
}

TEST(InkUtilBoxTest, ContainsMaxSideAndScale) {
  BoundingBox box;
  box.set_min_x(0);
  box.set_min_y(0);
  box.set_max_x(3);
  box.set_max_y(2);
  // The corner and the left edge count as inside; the next point misses the right edge by 0.0001.
  EXPECT_TRUE(BoundingBoxContains(3, 2, box));
  EXPECT_TRUE(BoundingBoxContains(0, 1, box));
  EXPECT_FALSE(BoundingBoxContains(3.0001f, 1, box));
  EXPECT_FALSE(BoundingBoxContains(kNaN, 1, box));
  EXPECT_FALSE(BoundingBoxContains(1, kNaN, box));
  // Width 3 beats height 2 here; once max_y is 5, height wins, so both branches run.
  EXPECT_EQ(BoundingBoxMaxSide(box), 3.0);
  box.set_max_y(5);
  EXPECT_EQ(BoundingBoxMaxSide(box), 5.0);

  // No field is set beforehand, so the presence flags below can only come from the scaling.
  BoundingBox empty;
  ScaleBoundingBox(2.0f, &empty);
  EXPECT_TRUE(empty.has_min_x() && empty.has_min_y() && empty.has_max_x() && empty.has_max_y());
  EXPECT_EQ(BoxText(empty), BoxText(BoundingBox()));
  ScaleBoundingBox(0.5f, &box);
  EXPECT_EQ(box.max_x(), 1.5f);
}

// ---------------------------------------------------------------------------------------------
// Cut positions.

TEST(InkUtilCutTest, SegmentStartAndComparisons) {
  EXPECT_EQ(SegmentStartStroke(Cuts(), 0), 0);
  // Two cuts make three segments: segment 1 starts at (0, 3) and segment 2 at (2, 0).
  const Cuts cuts = MakeCuts({{0, 3}, {2, 0}});
  EXPECT_EQ(SegmentStartStroke(cuts, 1), 0);
  EXPECT_EQ(SegmentStartStroke(cuts, 2), 2);

  Cut a = MakeCut(1, 2), b = MakeCut(1, 2);
  // These fields are set on `a` only; equality and order must ignore them.
  a.set_score(0.5);
  a.set_type(Cut::MINIMUM);
  a.add_segmenter_ids(3);
  EXPECT_TRUE(CutEquals(a, b));
  EXPECT_FALSE(CutLess(a, b));
  // The stroke decides before the point: 9 is greater than 0, yet stroke 1 comes first.
  EXPECT_TRUE(CutLess(MakeCut(1, 9), MakeCut(2, 0)));
  EXPECT_TRUE(CutLess(MakeCut(1, 1), MakeCut(1, 2)));
  EXPECT_TRUE(CutHasSegmenter(a, 3));
  // An id of 0 must not be found merely because it is the default of an integer.
  EXPECT_FALSE(CutHasSegmenter(a, 0));
  EXPECT_FALSE(CutHasSegmenter(b, 0));
}

TEST(InkUtilCutTest, NextCut) {
  // The trailing bar adds an empty stroke, so the strokes have 3, 1 and 0 points.
  const Ink ink = MakeInk("0,0 1,1 2,2|3,3|");
  struct Case {
    int stroke, point, next_stroke, next_point;
  } cases[] = {
      {0, 0, 0, 1},
      {0, 2, 1, 0},  // last point of a stroke
      {1, 0, 2, 0},  // into the empty last stroke
      {2, 0, 3, 0},  // past the ink
      {7, 4, 8, 0},  // a stroke the ink lacks is never read
      {-1, 0, 0, 0},
      {0, INT32_MAX, 1, 0},  // no overflow
      {INT32_MAX, 5, INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    Cut cut = MakeCut(c.stroke, c.point);
    // Score and segmenter id must travel with the cut while its position changes.
    cut.set_score(0.25f);
    cut.add_segmenter_ids(1);
    Cut next;
    NextCut(cut, ink, &next);
    EXPECT_EQ(next.stroke(), c.next_stroke) << c.stroke << "," << c.point;
    EXPECT_EQ(next.point(), c.next_point) << c.stroke << "," << c.point;
    EXPECT_EQ(next.score(), 0.25f);
    EXPECT_EQ(next.segmenter_ids_size(), 1);
  }
  // Source and result are the same object, the way the segment comparison calls it.
  Cut in_place = MakeCut(0, 2);
  NextCut(in_place, ink, &in_place);
  EXPECT_EQ(in_place.stroke(), 1);
  EXPECT_EQ(in_place.point(), 0);
}

TEST(InkUtilCutTest, PointsEqual) {
  // The expectations build on each other: every step adds a field to the same two strokes, so
  // their order matters.
  Stroke a, b;
  for (float v : {1.0f, 2.0f}) {
    a.add_x(v);
    a.add_y(v);
    b.add_x(v);
    b.add_y(v);
  }
  EXPECT_TRUE(PointsEqual(a, 1, b, 1));
  EXPECT_FALSE(PointsEqual(a, 0, b, 1));
  EXPECT_FALSE(PointsEqual(a, 2, b, 2)) << "out of range";
  EXPECT_FALSE(PointsEqual(a, -1, b, 0));
  // One time for two points: point 0 has a time from here on, point 1 has none.
  a.add_t(5);
  EXPECT_FALSE(PointsEqual(a, 0, b, 0)) << "times on one side only";
  b.add_t(5);
  EXPECT_TRUE(PointsEqual(a, 0, b, 0));
  // x and y of point 1 are equal on both sides; the missing time alone decides.
  EXPECT_FALSE(PointsEqual(a, 1, b, 1)) << "index past the times";
  b.add_pressure(1);
  EXPECT_FALSE(PointsEqual(a, 0, b, 0)) << "pressure on one side only";
  a.add_pressure(kNaN);
  EXPECT_TRUE(PointsEqual(a, 0, b, 0)) << "NaN compares equal";
  // The other side still holds 1 here, so NaN is compared with a number, not with another NaN.
  a.set_x(0, kNaN);
  EXPECT_TRUE(PointsEqual(a, 0, b, 0));
}

TEST(InkUtilCutTest, CountMatchingLeadingSegments) {
  const Ink ink = MakeInk("0,0 1,0 2,0 3,0|0,1 1,1 2,1");
  // The three segments run from (0, 0) to (0, 1), from (0, 2) to (0, 3) and from (1, 0) to (1, 2).
  const Cuts cuts = MakeCuts({{0, 2}, {1, 0}});
  Ink extended = ink;
  *extended.add_strokes() = MakeInk("5,5 6,6").strokes(0);
  // The cut at (2, 0) ends the third segment at (1, 2), the same place where the shorter ink
  // simply stops, so all three segments match.
  const Cuts extended_cuts = MakeCuts({{0, 2}, {1, 0}, {2, 0}});
  Ink first_differs = ink;
  first_differs.mutable_strokes(0)->set_x(0, 9);
  // The walk stops before a segment's end and matches that point by position only, so this change
  // leaves the count at 3.
  Ink last_differs = ink;
  last_differs.mutable_strokes(0)->set_x(1, 9);  // the last point of segment 0
  // Shared strokes of different lengths with the same segment ends: the second segment
  // starts at (1, 0) in one ink and at (0, 4) in the other.
  const Ink longer = MakeInk("0,0 1,0 2,0 3,0 4,0 5,0|0,1 1,1 2,1");
  // Segments 0 and 1 end at (0, 1) and (0, 3) in both inks, and the last ones both end at (1, 2).
  // Only the start of the last segment tells them apart, which gives 2.
  const Cuts longer_cuts = MakeCuts({{0, 2}, {0, 4}});

  struct Case {
    const char* name;
    // References are enough: the named inks outlive the table, and brace initialisation keeps the
    // temporary Cuts() alive as long as the array.
    const Ink& first;
    const Cuts& first_cuts;
    const Ink& second;
    const Cuts& second_cuts;
    int expected;
  } cases[] = {
      {"identical", ink, cuts, ink, cuts, 3},
      {"extension", ink, cuts, extended, extended_cuts, 3},
      {"no strokes", Ink::default_instance(), Cuts(), ink, cuts, 0},
      {"first point differs", ink, cuts, first_differs, cuts, 0},
      {"last point of a segment differs", ink, cuts, last_differs, cuts, 3},
      {"strokes of different lengths", ink, cuts, longer, longer_cuts, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountMatchingLeadingSegments(c.first, c.first_cuts, c.second, c.second_cuts),
              c.expected)
        << c.name;
    // The walk follows the first ink's positions, so the swapped call checks that the result does
    // not depend on which ink leads.
    EXPECT_EQ(CountMatchingLeadingSegments(c.second, c.second_cuts, c.first, c.first_cuts),
              c.expected)
        << c.name << " swapped";
  }
}

TEST(InkUtilCutTest, CountMatchingLeadingSegmentsStopsAtCutsTheInkLacks) {
  // The first case matches segment 0 before the bad cut stops it. Out of order, cut (0, 1) ends
  // segment 1 at (0, 0), before its start (1, 1); nothing is compared there and the count still
  // reaches 3.
  const Ink ink = MakeInk("0,0 1,0 2,0 3,0|0,1 1,1 2,1");
  struct Case {
    const char* name;
    Cuts cuts;
    int expected;
  } cases[] = {
      {"past the stroke's end", MakeCuts({{0, 2}, {0, 9}}), 1},
      {"past the last stroke", MakeCuts({{5, 0}}), 0},
      {"at (0, 0)", MakeCuts({{0, 0}}), 0},
      {"negative", MakeCuts({{-1, 2}}), 0},
      {"negative point", MakeCuts({{1, -3}}), 0},
      {"out of order", MakeCuts({{1, 1}, {0, 1}}), 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountMatchingLeadingSegments(ink, c.cuts, ink, c.cuts), c.expected) << c.name;
  }
  // An empty stroke inside a segment has no point to compare.
  const Ink with_empty = MakeInk("0,0 1,0||0,1 1,1");
  // The only segment ends at (2, 1), and the walk reaches (1, 0) in the empty stroke on the way,
  // so even an ink compared with itself gives 0.
  EXPECT_EQ(CountMatchingLeadingSegments(with_empty, Cuts(), with_empty, Cuts()), 0);
}

// ---------------------------------------------------------------------------------------------
// Counts.

TEST(InkUtilCountTest, Intersections) {
  // In the single-stroke case the first segment runs along y = 0 to x = 4 and the third falls
  // along x = 2, so they cross at (2, 0).
  struct Case {
    const char* ink;
    int expected;
  } cases[] = {
      {"0,0 2,2|0,2 2,0", 1},    // an X
      {"0,0 2,2|2,2 4,0", 0},    // touching at an end point
      {"0,0 2,2|1,1 3,0", 0},    // an end on the other segment
      {"0,0 4,0 2,2 2,-2", 1},   // one stroke over itself
      {"0,0 4,0|1,0 3,0", 0},    // collinear overlap
      {"0,0 2,2 4,0", 0},        // neighbouring segments
      {"0,0|1,1", 0},            // no segments
      {"0,0 2,2|0,2 nan,0", 0},  // NaN counts nothing
  };
  for (const Case& c : cases) EXPECT_EQ(CountIntersections(MakeInk(c.ink)), c.expected) << c.ink;
}

// The crossing count against a brute force in exact integer arithmetic.
TEST(InkUtilCountTest, IntersectionsAgreeWithThePythonBruteForce) {
  // Needs python3 on the path and HMM_SOURCE_DIR defined by the build as a string literal, since
  // it is joined to the path here.
  const std::string command = std::string("python3 ") + HMM_SOURCE_DIR +
                              "/src/research/handwriting/util/intersections_oracle.py";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  // A script that ends with an error fails the test before its output is parsed.
  ASSERT_EQ(pclose(pipe), 0);
  int inks = 0, crossings = 0;
  size_t pos = 0;
  while (pos < output.size()) {
    const size_t end = output.find('\n', pos);
    const std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    // Each line holds an ink in the form MakeInk reads, a semicolon and the expected count.
    const size_t semicolon = line.find(';');
    const int expected = std::stoi(line.substr(semicolon + 1));
    EXPECT_EQ(CountIntersections(MakeInk(line.substr(0, semicolon))), expected) << line;
    ++inks;
    crossings += expected;
  }
  // Without these two totals, empty output or inks that hardly cross would pass unnoticed.
  EXPECT_EQ(inks, 200);
  EXPECT_GT(crossings, 200);
}

TEST(InkUtilCountTest, Dots) {
  // The dots are 1,1, the tripled 2,2 and 5,5. The stroke from 3,3 to 4,4 moves, and the empty
  // stroke has no point.
  EXPECT_EQ(CountDots(MakeInk("1,1|2,2 2,2 2,2|3,3 4,4||5,5")), 3);
  EXPECT_EQ(CountDots(MakeInk("")), 0);
}

// ---------------------------------------------------------------------------------------------
// Transforms.

TEST(InkUtilTransformTest, CentroidAndRotation) {
  // Four points: x sums to 9 and y to 5, hence 2.25 and 1.25, which floating point holds exactly.
  Ink ink = MakeInk("0,0 4,0|4,2 1,3");
  double cx, cy;
  InkCentroid(ink, &cx, &cy);
  EXPECT_EQ(cx, 2.25);
  EXPECT_EQ(cy, 1.25);
  InkCentroid(Ink(), &cx, &cy);
  EXPECT_TRUE(std::isnan(cx) && std::isnan(cy));

  for (double angle : {0.0, std::nan("")}) {
    Ink same = ink;
    RotateInkAroundCentroid(angle, &same);
    // Comparing the serialised bytes shows that no coordinate was even rounded.
    EXPECT_EQ(same.SerializeAsString(), ink.SerializeAsString());
  }
  Ink rotated = ink;
  // Half a turn mirrors each point through the centroid, so x becomes 4.5 - x and y becomes 2.5 -
  // y: (4, 0) goes to (0.5, 2.5).
  RotateInkAroundCentroid(M_PI, &rotated);
  for (int s = 0; s < ink.strokes_size(); ++s) {
    for (int j = 0; j < ink.strokes(s).x_size(); ++j) {
      EXPECT_NEAR(rotated.strokes(s).x(j), 2 * 2.25 - ink.strokes(s).x(j), 1e-5);
      EXPECT_NEAR(rotated.strokes(s).y(j), 2 * 1.25 - ink.strokes(s).y(j), 1e-5);
    }
  }

  Ink quarter = MakeInk("1,0");
  // RotateInk only overwrites existing points, so the output begins as a copy with the right
  // shape.
  Ink out = quarter;
  RotateInk(quarter, M_PI / 2, 0, 0, &out);
  EXPECT_NEAR(out.strokes(0).x(0), 0, 1e-7);
  EXPECT_NEAR(out.strokes(0).y(0), 1, 1e-7);
}

TEST(InkUtilTransformTest, ShearAndTranspose) {
  const Ink ink = MakeInk("1,2 3,4");
  Ink out;
  ShearInk(ink, 0.0, &out);
  EXPECT_EQ(out.SerializeAsString(), ink.SerializeAsString());
  // 1 + 0.5 * 2 is 2 and 3 + 0.5 * 4 is 5. `out` still holds the earlier result, which must be
  // replaced, not added to.
  ShearInk(ink, 0.5, &out);
  EXPECT_EQ(InkText(out), "2,2 5,4");
  TransposeInk(ink, &out);
  EXPECT_EQ(InkText(out), "2,1 4,3");
}

TEST(InkUtilTransformDeathTest, RotateNeedsAnOutputShapedLikeTheInput) {
  const Ink ink = MakeInk("1,2 3,4|5,6");
  Ink fewer = MakeInk("1,2");
  // The expected text is a regular expression, so the parentheses of the CHECK message are
  // escaped.
  EXPECT_DEATH(RotateInk(ink, 1.0, 0, 0, &fewer),
               "Check failed: input_ink.strokes_size\\(\\) == output_ink->strokes_size\\(\\)");
  // Two strokes pass the first CHECK; stroke 0 then has one point against two and trips the
  // second.
  Ink shorter = MakeInk("1,2|5,6");
  EXPECT_DEATH(RotateInk(ink, 1.0, 0, 0, &shorter),
               "Check failed: stroke.x_size\\(\\) == rotated_stroke->x_size\\(\\)");
}

// ---------------------------------------------------------------------------------------------
// Copies.

TEST(InkUtilCopyTest, CopyInkProperties) {
  // Only these fields are set in the source, so the others show what an absent field does to the
  // target.
  Ink source = MakeInk("1,1");
  source.set_language("zh");
  source.set_option_12(true);
  source.set_option_17(4);
  Ink target = MakeInk("2,2|3,3");
  target.set_option_12(false);
  target.mutable_ink_features()->set_stroke_count(2);
  // Must be gone after the copy, because the source has no guide and its default replaces this
  // one.
  target.mutable_writing_guide()->set_writing_area_width(50);
  CopyInkProperties(source, &target);
  EXPECT_TRUE(target.has_writing_guide()) << "a default guide, present";
  EXPECT_EQ(target.writing_guide().writing_area_width(), 0.0f);
  EXPECT_EQ(target.language(), "zh");
  EXPECT_EQ(target.option_17(), 4);
  EXPECT_TRUE(target.has_device() && target.has_pre_context() && target.has_option_19());
  EXPECT_FALSE(target.option_12()) << "option_12 is not copied";
  EXPECT_EQ(target.strokes_size(), 2);
  EXPECT_EQ(target.ink_features().stroke_count(), 2);
}

TEST(InkUtilCopyTest, CopyStrokesAndCoordinates) {
  Ink source = MakeInk("1,1 2,2");
  source.mutable_strokes(0)->add_t(3);
  source.mutable_strokes(0)->add_t(4);
  source.mutable_strokes(0)->set_pen_down(false);
  Ink target = MakeInk("7,7|8,8");
  target.set_language("en");
  // Appends, so the copy becomes stroke 2 and the strokes already there stay. Times and the pen
  // flag are left behind.
  CopyStrokeCoordinates(source, &target);
  EXPECT_EQ(InkText(target), "7,7|8,8|1,1 2,2");
  EXPECT_EQ(target.strokes(2).t_size(), 0);
  EXPECT_FALSE(target.strokes(2).has_pen_down());

  // Replaces the whole list and this time brings the times along, while the language remains.
  CopyStrokes(source, &target);
  EXPECT_EQ(InkText(target), "1,1 2,2");
  EXPECT_EQ(target.strokes(0).t_size(), 2);
  EXPECT_EQ(target.language(), "en");
  // Copying an ink onto itself must not empty it.
  CopyStrokes(target, &target);
  EXPECT_EQ(InkText(target), "1,1 2,2");
}

TEST(InkUtilCopyDeathTest, NullOutputs) {
  const Ink ink = MakeInk("1,1");
  EXPECT_DEATH(CopyStrokes(ink, nullptr), "Check failed: output_ink != nullptr");
  EXPECT_DEATH(CopyStrokeCoordinates(ink, nullptr), "Check failed: output_ink != nullptr");
  EXPECT_DEATH(CopyInkProperties(ink, nullptr), "Check failed: target_ink != nullptr");
}

// ---------------------------------------------------------------------------------------------
// Validation.

TEST(InkUtilValidTest, IsValidInk) {
  // Each change is applied to a new "1,1|2,2 3,3", where stroke 0 has one point and stroke 1 has
  // two, so one time on stroke 1 is too few and three pressures on stroke 0 are too many.
  struct Case {
    const char* name;
    std::function<void(Ink*)> change;
    bool valid;
  } cases[] = {
      {"as made", [](Ink*) {}, true},
      {"with times and pressures",
       [](Ink* ink) {
         for (int j = 0; j < 2; ++j) {
           ink->mutable_strokes(1)->add_t(j);
           ink->mutable_strokes(1)->add_pressure(j);
         }
       },
       true},
      {"short y", [](Ink* ink) { ink->mutable_strokes(1)->mutable_y()->RemoveLast(); }, false},
      {"short t", [](Ink* ink) { ink->mutable_strokes(1)->add_t(0); }, false},
      {"long pressure",
       [](Ink* ink) {
         for (int j = 0; j < 3; ++j) ink->mutable_strokes(0)->add_pressure(j);
       },
       false},
      {"NaN x", [](Ink* ink) { ink->mutable_strokes(1)->set_x(0, kNaN); }, false},
      {"infinite y",
       [](Ink* ink) { ink->mutable_strokes(0)->set_y(0, std::numeric_limits<float>::infinity()); },
       false},
      {"infinite t",
       [](Ink* ink) { ink->mutable_strokes(0)->add_t(-std::numeric_limits<float>::infinity()); },
       false},
  };
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    Ink ink = MakeInk("1,1|2,2 3,3");
    c.change(&ink);
    EXPECT_EQ(IsValidInk(ink), c.valid) << c.name;
    // A rejected ink logs exactly one line and an accepted one none.
    EXPECT_EQ(Count(log.text(), "Invalid ink: stroke "), c.valid ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace research_handwriting
