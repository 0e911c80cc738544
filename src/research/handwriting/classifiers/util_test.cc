/*
 * Tests the extraction of sub-inks, the sorting of requests into kinds and the outlier filter.
 * Most cases are table rows: an ink is built from text or by Numbered, passed through the
 * function, and turned back into text for comparison. In that text a point is "x,y", spaces
 * separate points and bars separate strokes. Fields the text does not show, such as times,
 * pressures, the pen flag and the language, are checked separately.
 */
#include "research/handwriting/classifiers/util.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeCuts;
using hw_testing::MakeInk;

// One stroke of n points (i, 10 * stroke) with times 100 * stroke + i.
Ink Numbered(std::vector<int> points_per_stroke) {
  // The coordinates name a point's origin, so the expected text shows which points were copied:
  // "5,0" is point 5 of stroke 0, and "0,10" is point 0 of stroke 1.
  Ink ink;
  for (size_t s = 0; s < points_per_stroke.size(); ++s) {
    Stroke* stroke = ink.add_strokes();
    for (int i = 0; i < points_per_stroke[s]; ++i) {
      stroke->add_x(i);
      stroke->add_y(10 * s);
      stroke->add_t(100 * s + i);
    }
  }
  return ink;
}

// Point features whose first value is the point's x.
void AddFeatures(Ink* ink) {
  // One feature stroke per stroke and one entry per point is the shape ExtractSubInk requires
  // before it copies features.
  for (const Stroke& stroke : ink->strokes()) {
    StrokeFeatures* features = ink->mutable_ink_features()->add_strokes();
    for (float x : stroke.x()) features->add_points()->add_values(x);
  }
}

std::string FeatureText(const Ink& ink) {
  // Values are joined without a separator, which stays readable only while each is a single digit.
  // Stroke features with no points at the front leave no bar, as the bar depends on text already
  // being there.
  std::string text;
  for (const StrokeFeatures& stroke : ink.ink_features().strokes()) {
    if (!text.empty()) text += "|";
    for (const PointFeatures& point : stroke.points()) {
      text += std::to_string(static_cast<int>(point.values(0)));
    }
  }
  return text;
}

TEST(SubInkTest, ExtractSubInk) {
  // Substroke i runs from cut i - 1 up to, but not including, cut i. With cuts (0, 3) and (0, 7)
  // on ten points, id 0 is points 0 to 2 and id 2 is points 7 to 9, and the missing id 1 splits
  // them into two output strokes.
  struct Case {
    const char* name;
    Ink ink;
    Cuts cuts;
    std::vector<int> ids;
    const char* expected;
  } cases[] = {
      {"[0] without cuts is the whole ink", Numbered({3, 2}), Cuts(), {0}, "0,0 1,0 2,0|0,10 1,10"},
      {"[1, 2] across strokes",
       Numbered({10, 6}),
       MakeCuts({{0, 5}, {1, 0}}),
       {1, 2},
       "5,0 6,0 7,0 8,0 9,0|0,10 1,10 2,10 3,10 4,10 5,10"},
      {"[0, 2] on one stroke",
       Numbered({10}),
       MakeCuts({{0, 3}, {0, 7}}),
       {0, 2},
       "0,0 1,0 2,0|7,0 8,0 9,0"},
      {"no ids", Numbered({3}), Cuts(), {}, ""},
      {"ids -1 and c + 1 are skipped", Numbered({4}), MakeCuts({{0, 2}}), {-1, 1, 2}, "2,0 3,0"},
      {"a cut past its stroke's end", Numbered({3, 2}), MakeCuts({{0, 9}}), {0}, "0,0 1,0 2,0"},
      {"a cut past its stroke's end starts the next stroke",
       Numbered({3, 2}),
       MakeCuts({{0, 9}}),
       {1},
       "0,10 1,10"},
      {"a cut past the last stroke", Numbered({3}), MakeCuts({{4, 0}}), {0, 1}, "0,0 1,0 2,0"},
      {"a negative cut", Numbered({3}), MakeCuts({{-2, -5}}), {1}, "0,0 1,0 2,0"},
      {"an empty stroke in a run", Numbered({2, 0, 2}), Cuts(), {0}, "0,0 1,0|0,20 1,20"},
      {"duplicate ids make two runs", Numbered({2}), Cuts(), {0, 0}, "0,0 1,0|0,0 1,0"},
  };
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    // The output starts with a point and a language so that the checks below fail if old content
    // survives the call.
    Ink output = MakeInk("9,9");
    output.set_language("stale");
    ExtractSubInk(c.ink, c.cuts, c.ids, &output);
    EXPECT_EQ(InkText(output), c.expected) << c.name;
    EXPECT_FALSE(output.has_language()) << c.name;
    // The word "skipped" in a case's name decides whether the error line is expected, so renaming
    // a case changes what is checked. The counts in the message fit that one row: ids -1 and 2 are
    // refused with one cut, where 0 and 1 are valid.
    const bool skips = std::string(c.name).find("skipped") != std::string::npos;
    EXPECT_EQ(log.Contains("ExtractSubInk: skipped 2 substroke ids outside 0..1"), skips)
        << c.name << log.text();
    if (!skips) {
      EXPECT_FALSE(log.Contains("ExtractSubInk")) << c.name;
    }
  }
}

TEST(SubInkTest, CopiesTimesPenAndFeatures) {
  Ink ink = Numbered({4, 3});
  // Stroke 0 keeps times 0 and 1 for its four points. Substroke 1 starts at point 1, so point 1 is
  // the only copied point of that stroke with a time.
  ink.mutable_strokes(0)->mutable_t()->Truncate(2);  // short times
  ink.mutable_strokes(1)->set_pen_down(false);
  // Pressure is not among the fields a sub-ink receives, so the output must have none although the
  // input stroke does.
  ink.mutable_strokes(1)->add_pressure(1);
  AddFeatures(&ink);
  Ink output;
  ExtractSubInk(ink, MakeCuts({{0, 1}}), std::vector<int>{1}, &output);
  ASSERT_EQ(output.strokes_size(), 2);
  EXPECT_EQ(output.strokes(0).t_size(), 1) << "only points below the time count";
  EXPECT_EQ(output.strokes(0).t(0), 1.0f);
  EXPECT_FALSE(output.strokes(0).has_pen_down());
  EXPECT_TRUE(output.strokes(1).has_pen_down());
  EXPECT_FALSE(output.strokes(1).pen_down());
  EXPECT_EQ(output.strokes(1).t_size(), 3);
  EXPECT_EQ(output.strokes(1).pressure_size(), 0);
  // Stroke 0 lost its point 0 to the cut, and its features shift with the points; stroke 1 is
  // complete.
  EXPECT_EQ(FeatureText(output), "123|012");

  // Features short in one stroke: none are copied.
  ink.mutable_ink_features()->mutable_strokes(1)->mutable_points()->RemoveLast();
  ExtractSubInk(ink, MakeCuts({{0, 1}}), std::vector<int>{1}, &output);
  // One entry missing in stroke 1 switches features off for the whole ink, although stroke 0 still
  // matches. As `output` is reused, this also shows that the features of the first call were
  // cleared.
  EXPECT_FALSE(output.has_ink_features());
  EXPECT_EQ(output.strokes_size(), 2);
}

TEST(SubInkTest, RepeatedIdsAreSortedAndSubInkMessages) {
  const Ink ink = Numbered({10});
  const Cuts cuts = MakeCuts({{0, 3}, {0, 7}});
  google::protobuf::RepeatedField<int32_t> ids;
  // Added in falling order: without the sort, points 7 to 9 would come first.
  ids.Add(2);
  ids.Add(0);
  Ink output;
  ExtractSubInk(ink, cuts, ids, &output);
  EXPECT_EQ(InkText(output), "0,0 1,0 2,0|7,0 8,0 9,0");

  SubInk sub_ink;
  *sub_ink.mutable_ink() = ink;
  *sub_ink.mutable_cuts() = cuts;
  // Id 1 lies between the two cuts. The point a cut names belongs to the substroke after it, so
  // point 3 is in and point 7 is out.
  sub_ink.add_substroke_ids(1);
  SubInkToInk(sub_ink, &output);
  EXPECT_EQ(InkText(output), "3,0 4,0 5,0 6,0");
}

TEST(RequestTest, RequestKinds) {
  // The two mixed rows are neither kind of request, and RequestToInk must hand back their full
  // ink.
  struct Case {
    const char* name;
    bool cuts;
    std::vector<int> ids;
    bool whole, character;
    const char* ink;
  } cases[] = {
      {"whole ink", false, {}, true, false, "0,0 1,0 2,0 3,0"},
      {"char request", true, {1}, false, true, "2,0 3,0"},
      {"ids without cuts", false, {1}, false, false, "0,0 1,0 2,0 3,0"},
      {"cuts without ids", true, {}, false, false, "0,0 1,0 2,0 3,0"},
  };
  for (const Case& c : cases) {
    RecognitionRequest request;
    *request.mutable_ink() = Numbered({4});
    // The language marks which path was taken: a plain copy of the ink carries it, a sub-ink does
    // not.
    request.mutable_ink()->set_language("zh");
    if (c.cuts) *request.mutable_cuts() = MakeCuts({{0, 2}});
    for (int id : c.ids) request.add_substroke_ids(id);
    EXPECT_EQ(IsWholeInkRequest(request), c.whole) << c.name;
    EXPECT_EQ(IsCharRequest(request), c.character) << c.name;
    Ink output;
    RequestToInk(request, &output);
    EXPECT_EQ(InkText(output), c.ink) << c.name;
    EXPECT_EQ(output.has_language(), !c.character) << c.name;
  }
}

TEST(RequestDeathTest, CharRequestToInkNeedsACharRequest) {
  RecognitionRequest request;
  // An ink alone, without cuts or ids, is a whole-ink request, so the check in CharRequestToInk
  // must abort. The expected message is a regular expression, hence the escaped parentheses.
  request.mutable_ink();
  Ink output;
  EXPECT_DEATH(CharRequestToInk(request, &output), "Check failed: IsCharRequest\\(request\\) ");
}

TEST(OutlierTest, FilterInkOutliers) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Points on the box's edge count as inside: 50,100 stays, while x = 51 and y = 101 go. In the
  // rows where the filter must not run, the point at x = 500 shows it: with width 3, for instance,
  // the box would end at x = 15.
  struct Case {
    const char* name;
    bool guide;
    float width, height;
    const char* ink;
    bool removed;
    const char* expected;
  } cases[] = {
      // Box: x in [-50, 50], y in [-100, 100].
      {"inside", true, 10, 20, "0,0 50,100|-50,-100", false, "0,0 50,100|-50,-100"},
      {"outside points", true, 10, 20, "0,0 51,0 0,0|0,101 1,1", true, "0,0 0,0|1,1"},
      {"a whole stroke outside", true, 10, 20, "0,0|60,0 70,0|1,1", true, "0,0|1,1"},
      {"NaN is outside", true, 10, 20, "0,0 nan,0", true, "0,0"},
      {"no guide", false, 10, 20, "0,0 500,0", false, "0,0 500,0"},
      {"width 3", true, 3, 10, "0,0 500,0", false, "0,0 500,0"},
      {"height 4", true, 10, 4, "0,0 500,0", false, "0,0 500,0"},
      {"zero width", true, 0, 10, "0,0 500,0", false, "0,0 500,0"},
      {"NaN height", true, 10, kNaN, "0,0 500,0", false, "0,0 500,0"},
  };
  for (const Case& c : cases) {
    Ink ink = MakeInk(c.ink);
    if (c.guide) {
      // Left and top are not set, so the box is centred on the origin.
      ink.mutable_writing_guide()->set_writing_area_width(c.width);
      ink.mutable_writing_guide()->set_writing_area_height(c.height);
    }
    EXPECT_EQ(FilterInkOutliers(&ink), c.removed) << c.name;
    EXPECT_EQ(InkText(ink), c.expected) << c.name;
  }
}

TEST(OutlierTest, KeepsTimesAndPressuresOnlyWhereTheyExist) {
  // Only the point at x = 99 falls outside, so points 0, 2 and 3 survive. The times cover points 0
  // to 2, which leaves 0 and 2, and the single pressure belongs to point 0.
  Ink ink = MakeInk("0,0 99,0 1,0 2,0");
  ink.mutable_writing_guide()->set_writing_area_width(10);
  ink.mutable_writing_guide()->set_writing_area_height(10);
  ink.mutable_writing_guide()->set_writing_area_left(-20);  // box x in [-70, 30]
  // This pointer is still used after the call: the filter edits strokes in place, and this one
  // keeps points and is not removed.
  Stroke* stroke = ink.mutable_strokes(0);
  stroke->set_pen_down(false);
  for (float t : {0.0f, 1.0f, 2.0f}) stroke->add_t(t);  // short by one
  stroke->add_pressure(0.5f);
  ASSERT_TRUE(FilterInkOutliers(&ink));
  EXPECT_EQ(InkText(ink), "0,0 1,0 2,0");
  ASSERT_EQ(stroke->t_size(), 2);
  // Time 2 follows its point from index 2 to index 1.
  EXPECT_EQ(stroke->t(1), 2.0f);
  ASSERT_EQ(stroke->pressure_size(), 1);
  EXPECT_FALSE(stroke->pen_down());

  // A point without a y value is dropped, not read.
  Ink short_y = MakeInk("0,0 1,1 2,2");
  // Point 2 would lie well inside the box, so its missing y value is the only reason for its
  // removal.
  short_y.mutable_strokes(0)->mutable_y()->RemoveLast();
  short_y.mutable_writing_guide()->set_writing_area_width(10);
  short_y.mutable_writing_guide()->set_writing_area_height(10);
  EXPECT_TRUE(FilterInkOutliers(&short_y));
  EXPECT_EQ(InkText(short_y), "0,0 1,1");
}

TEST(OutlierTest, RemoveEmptyStrokesKeepsTheOrder) {
  // Strokes with points sit behind empty ones, so both have to move forward without changing
  // places.
  Ink ink = MakeInk("|1,1||2,2 3,3|");
  RemoveEmptyStrokes(&ink);
  EXPECT_EQ(InkText(ink), "1,1|2,2 3,3");
  // With nothing to keep, the deletion covers the whole list.
  Ink empty = MakeInk("||");
  RemoveEmptyStrokes(&empty);
  EXPECT_EQ(empty.strokes_size(), 0);
}

}  // namespace
}  // namespace research_handwriting
