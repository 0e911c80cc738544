/*
 * Checks resampling and pen-up insertion through a compact text form in which bars separate
 * strokes, spaces separate points and commas separate coordinates. Inks are built from such text,
 * run through the functions and compared as text, with mappings printed in the same layout.
 * Captured log entries show which early exit or skip was taken. One test chains both operations,
 * and the death tests cover the size checks that end the process.
 */
#include "research/handwriting/features/resampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkBitDifference;
using hw_testing::InkText;
using hw_testing::MakeInk;

// Prints each entry as "stroke,point": lists {(0,0), (0,1)} and {(2,0)} give "0,0 0,1|2,0". An
// empty list leaves nothing between its bars, so the number of lists stays visible.
std::string MappingText(const PointMapping& mapping) {
  std::string out;
  for (size_t s = 0; s < mapping.size(); ++s) {
    if (s > 0) out += "|";
    for (size_t i = 0; i < mapping[s].size(); ++i) {
      if (i > 0) out += " ";
      out += std::to_string(mapping[s][i].first) + "," + std::to_string(mapping[s][i].second);
    }
  }
  return out;
}

TEST(HwPreprocResampleTest, MatchesThePythonTranscriptionBitForBit) {
  int checked = 0;
  for (const auto& c : hw_testing::ReadOracleCases("resample")) {
    Ink output;
    hmm_testing::ScopedLogCapture log;
    Resample(c.input, std::stod(c.a), std::stoi(c.b), &output);
    EXPECT_EQ(InkBitDifference(output, c.expected), "") << "factor " << c.b;
    ++checked;
  }
  // Without this count the test would also pass if no cases were read.
  EXPECT_EQ(checked, 150);
}

// The expected value is segments plus one, because the first input point is always emitted. With
// three points and factor 20 the limit is 60, so the 10 segments of a length-1 stroke are not cut;
// with two points and factor 1 the limit is 2, which leaves one segment.
TEST(HwPreprocResampleTest, PointCounts) {
  struct Case {
    std::string ink;
    int32_t factor;
    int expected_points;
  };
  const Case cases[] = {
      {"0,0 1,0", 0, 11},                               // length 1, spacing 0.1: N = 10
      {"0,0 0.5,0 1,0", 20, 11}, {"0,0 10,0", 20, 40},  // N = min(100, 2 * 20 - 1)
      {"0,0 10,0", 0, 101},                             // factor 0 or negative: no limit
      {"0,0 10,0", -1, 101},     {"0,0 10,0", 1, 2},   {"3,3", 20, 1},  // one point
      {"3,3 3,3 3,3", 20, 1},                                           // all points equal
      {"0,0 inf,0", 20, 1},  // a length that is not finite
      {"0,0 nan,0", 0, 1},
  };
  for (const Case& c : cases) {
    Ink output;
    Resample(MakeInk(c.ink), 0.1, c.factor, &output);
    ASSERT_EQ(output.strokes_size(), 1) << c.ink;
    EXPECT_EQ(output.strokes(0).x_size(), c.expected_points) << c.ink << " " << c.factor;
    EXPECT_EQ(output.strokes(0).y_size(), c.expected_points) << c.ink;
  }
  Ink output;
  Resample(MakeInk("0,0 1,0"), 0.1, 0, &output);
  // The tolerance covers both the repeated addition of the step and the conversion to float.
  for (int i = 0; i <= 10; ++i) EXPECT_NEAR(output.strokes(0).x(i), 0.1 * i, 1e-6) << i;
}

TEST(HwPreprocResampleTest, LogsAndProperties) {
  Ink empty;
  // Holds a point beforehand so that an output cleared or overwritten by the empty-ink exit would
  // be noticed.
  Ink untouched = MakeInk("9,9");
  {
    hmm_testing::ScopedLogCapture log;
    Resample(empty, 0.1, 20, &untouched);
    EXPECT_TRUE(log.Contains("Resampling empty ink. Y U NO STROKES?"));
  }
  EXPECT_EQ(InkText(untouched), "9,9");

  Ink ink = MakeInk("0,0 1,0||0,1");
  ink.set_pre_context("ab");
  ink.mutable_ink_features()->set_stroke_count(3);
  ink.set_option_12(true);
  // An explicit false can be told apart from an unset flag, so the checks below cover both copying
  // the flag and leaving it unset.
  ink.mutable_strokes(0)->set_pen_down(false);
  ink.mutable_strokes(0)->add_t(0);
  ink.mutable_strokes(0)->add_t(100);
  ink.mutable_strokes(0)->add_pressure(1);  // not one per point: dropped
  Ink output;
  hmm_testing::ScopedLogCapture log;
  // Length 1 at spacing 0.5 gives 2 segments, hence 3 points, and the middle one gets time 50,
  // halfway between 0 and 100.
  Resample(ink, 0.5, 20, &output);
  const std::string warning =
      "Resampling has found extracted point features in the ink. This usually means that the "
      "point features have been extracted at word level and this resampling is happening at "
      "char level. Please expect that resampling will wipe out the point features and the "
      "point features will be extracted again at char level.";
  // The feature warning is logged before the stroke loop, so it is entry 0 and the empty stroke's
  // warning follows it.
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].text.find(warning) != std::string::npos, true)
      << log.entries()[0].text;
  EXPECT_TRUE(log.Contains("Empty stroke in ink. It will be ignored."));
  EXPECT_EQ(output.pre_context(), "ab");
  EXPECT_FALSE(output.has_ink_features());
  EXPECT_FALSE(output.has_option_12());
  // The empty middle stroke is gone, so output stroke 1 is input stroke 2.
  EXPECT_EQ(InkText(output), "0,0 0.5,0 1,0|0,1");
  EXPECT_TRUE(output.strokes(0).has_pen_down());
  EXPECT_FALSE(output.strokes(0).pen_down());
  EXPECT_FALSE(output.strokes(1).has_pen_down());
  ASSERT_EQ(output.strokes(0).t_size(), 3);
  EXPECT_EQ(output.strokes(0).t(1), 50.0f);
  EXPECT_EQ(output.strokes(0).pressure_size(), 0);
}

TEST(HwPreprocResampleTest, BadSpacingCopies) {
  const Ink ink = MakeInk("0,0 1,0|2,2");
  PointMapping mapping;
  InitPointMapping(ink, &mapping);
  // Zero, negative and NaN values fail the `> 0` test; HUGE_VAL is positive infinity and fails the
  // finiteness test.
  for (double spacing : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    Ink output;
    PointMapping out_mapping;
    hmm_testing::ScopedLogCapture log;
    ResampleWithMapping(ink, mapping, spacing, 20, &output, &out_mapping);
    EXPECT_EQ(log.entries().size(), 1u) << spacing;
    EXPECT_EQ(InkText(output), "0,0 1,0|2,2") << spacing;
    // The mapping must be copied along with the ink, or its lists would no longer match the output
    // strokes.
    EXPECT_EQ(MappingText(out_mapping), "0,0 0,1|1,0") << spacing;
  }
}

// Each case starts from the identity mapping, so a mapping entry names a point of the case's own
// input text. In the first case three strokes become five, and the entries "0,1 1,0" belong to the
// pen-up stroke from (1,0) to (2,0).
TEST(HwPreprocPenUpTest, Cases) {
  struct Case {
    std::string ink;
    std::string expected;
    std::string pen_flags;  // d down, u up
    std::string mapping;
  };
  const Case cases[] = {
      {"0,0 1,0|2,0 3,0|4,0", "0,0 1,0|1,0 2,0|2,0 3,0|3,0 4,0|4,0", "dudud",
       "0,0 0,1|0,1 1,0|1,0 1,1|1,1 2,0|2,0"},
      {"0,0", "0,0", "-", "0,0"},  // one stroke: a copy, mapping untouched
      // Empty strokes are skipped; the next joins from the last stroke with points.
      {"0,0 1,0||2,0", "0,0 1,0|1,0 2,0|2,0", "dud", "0,0 0,1|0,1 2,0|2,0"},
      // An empty first stroke is kept; nothing before the first stroke with points to join.
      {"|2,0|3,0", "|2,0|2,0 3,0|3,0", "ddud", "|1,0|1,0 2,0|2,0"},
  };
  for (const Case& c : cases) {
    const Ink ink = MakeInk(c.ink);
    PointMapping mapping;
    InitPointMapping(ink, &mapping);
    Ink output;
    hmm_testing::ScopedLogCapture log;
    AddPenUpStrokes(ink, &output, &mapping);
    EXPECT_EQ(InkText(output), c.expected) << c.ink;
    std::string flags;
    for (const Stroke& s : output.strokes()) {
      // '-' marks a flag that is not set at all, as in the single-stroke case, where the ink is
      // copied without setting flags.
      flags += !s.has_pen_down() ? '-' : s.pen_down() ? 'd' : 'u';
    }
    EXPECT_EQ(flags, c.pen_flags) << c.ink;
    EXPECT_EQ(MappingText(mapping), c.mapping) << c.ink;
    // Only empty strokes after the first are reported.
    EXPECT_EQ(log.Contains("Empty stroke!"), c.ink.find("||") != std::string::npos) << c.ink;
  }
  Ink empty_output;
  hmm_testing::ScopedLogCapture log;
  // This overload passes a null mapping, so it also runs the path without one.
  AddPenUpStrokes(Ink(), &empty_output);
  EXPECT_TRUE(log.Contains("Input ink is empty."));
}

// Output strokes 1 and 3 are the pen-up strokes. The first joins strokes that both have one time
// and one pressure per point, so it takes times 10 and 30 and pressure 0. The second meets a
// stroke with two times and no pressures for its single point, so it carries neither.
TEST(HwPreprocPenUpTest, TimesAndPressures) {
  Ink ink = MakeInk("0,0 1,0|2,0|3,0");
  for (float t : {0, 10}) ink.mutable_strokes(0)->add_t(t);
  ink.mutable_strokes(1)->add_t(30);
  ink.mutable_strokes(0)->add_pressure(0.5f);
  ink.mutable_strokes(0)->add_pressure(0.5f);
  ink.mutable_strokes(1)->add_pressure(0.7f);
  ink.mutable_strokes(2)->add_t(50);
  ink.mutable_strokes(2)->add_t(60);  // not one per point
  Ink output;
  AddPenUpStrokes(ink, &output);
  ASSERT_EQ(output.strokes_size(), 5);
  ASSERT_EQ(output.strokes(1).t_size(), 2);
  EXPECT_EQ(output.strokes(1).t(0), 10.0f);
  EXPECT_EQ(output.strokes(1).t(1), 30.0f);
  ASSERT_EQ(output.strokes(1).pressure_size(), 2);
  EXPECT_EQ(output.strokes(1).pressure(0), 0.0f);
  EXPECT_EQ(output.strokes(3).t_size(), 0);
  EXPECT_EQ(output.strokes(3).pressure_size(), 0);
}

TEST(HwPreprocPenUpTest, InputWithPenUpStrokesIsCopied) {
  Ink ink = MakeInk("0,0|0,0 1,1|1,1");
  ink.mutable_strokes(1)->set_pen_down(false);
  // The entry 7,7 names no point of this ink, so a mapping that was rebuilt or extended would show
  // up in the comparison.
  PointMapping mapping = {{{7, 7}}, {}, {}};
  Ink output;
  hmm_testing::ScopedLogCapture log;
  AddPenUpStrokes(ink, &output, &mapping);
  EXPECT_TRUE(log.Contains("Input contains pen up strokes already."));
  // Comparing the serialized form also proves that no pen flag was set on strokes 0 and 2.
  EXPECT_EQ(output.SerializeAsString(), ink.SerializeAsString());
  EXPECT_EQ(MappingText(mapping), "7,7||");
}

// After pen-up strokes and resampling every point has one mapping entry, and lies between the
// points its segment's entries name.
TEST(HwPreprocResampleTest, MappingFollowsThePoints) {
  // Covers a corner, an empty stroke and a repeated point. The empty stroke is dropped while
  // joining, so three strokes with points and two pen-up strokes remain.
  const Ink original = MakeInk("0,0 1,0 1,2|5,5 5,6||7,0 7,0 9,0");
  PointMapping mapping;
  InitPointMapping(original, &mapping);
  Ink joined;
  // Must run before resampling: it rewrites `mapping` in place to describe `joined`, which is the
  // input of the next step.
  AddPenUpStrokes(original, &joined, &mapping);
  Ink resampled;
  PointMapping resampled_mapping;
  ResampleWithMapping(joined, mapping, 0.1, 20, &resampled, &resampled_mapping);
  ASSERT_EQ(resampled_mapping.size(), static_cast<size_t>(resampled.strokes_size()));
  for (int s = 0; s < resampled.strokes_size(); ++s) {
    const Stroke& stroke = resampled.strokes(s);
    ASSERT_EQ(resampled_mapping[s].size(), static_cast<size_t>(stroke.x_size())) << s;
    for (int i = 1; i < stroke.x_size(); ++i) {
      // Entry b names the end of the joined segment the point lies on; the entry before it in
      // the joined mapping names the segment's start.
      const auto& b = resampled_mapping[s][i];
      // Index s fits both mappings because `joined` has no empty stroke, so resampling drops none.
      const auto& joined_list = mapping[s];
      // The search starts at the second entry because the first one ends no segment; this also
      // keeps `at - 1` inside the list. At the repeated point 7,0 the walk passes the zero-length
      // segment, so 3,1 appears as a start but not as an end.
      const auto at = std::find(joined_list.begin() + 1, joined_list.end(), b);
      ASSERT_NE(at, joined_list.end()) << s << " " << i;
      const auto& a = *(at - 1);
      // The strokes are looked up separately because the two ends of a pen-up segment lie in
      // different original strokes.
      const Stroke& sa = original.strokes(a.first);
      const Stroke& sb = original.strokes(b.first);
      const float lo_x = std::min(sa.x(a.second), sb.x(b.second));
      const float hi_x = std::max(sa.x(a.second), sb.x(b.second));
      const float lo_y = std::min(sa.y(a.second), sb.y(b.second));
      const float hi_y = std::max(sa.y(a.second), sb.y(b.second));
      EXPECT_GE(stroke.x(i), lo_x - 1e-5) << s << " " << i;
      EXPECT_LE(stroke.x(i), hi_x + 1e-5) << s << " " << i;
      EXPECT_GE(stroke.y(i), lo_y - 1e-5) << s << " " << i;
      EXPECT_LE(stroke.y(i), hi_y + 1e-5) << s << " " << i;
    }
  }
  EXPECT_EQ(resampled.strokes_size(), 5);
}

// EXPECT_DEATH runs its statement in a child process, so `output` and `out` stay unchanged here
// and can be reused. Each mapping gets past the earlier checks and fails the next: one list for
// two strokes, then two empty lists, then a second list with one entry for two points.
TEST(HwPreprocResampleDeathTest, MappingChecks) {
  const Ink ink = MakeInk("0,0 1,0|2,2 3,3");
  Ink output;
  PointMapping out;
  EXPECT_DEATH(ResampleWithMapping(ink, PointMapping(1), 0.1, 20, &output, &out),
               "Check failed: input_mapping.size\\(\\) == ink.strokes_size\\(\\)");
  EXPECT_DEATH(ResampleWithMapping(ink, PointMapping(2), 0.1, 20, &output, &out),
               "Check failed: input_mapping\\[0\\].size\\(\\) == ink.strokes\\(0\\).x_size\\(\\)");
  PointMapping short_second = {{{0, 0}, {0, 1}}, {{1, 0}}};
  EXPECT_DEATH(ResampleWithMapping(ink, short_second, 0.1, 20, &output, &out),
               "Check failed: input_mapping\\[s\\].size\\(\\)");
  PointMapping one(1);
  EXPECT_DEATH(AddPenUpStrokes(ink, &output, &one),
               "Check failed: input_ink.strokes_size\\(\\) == mapping->size\\(\\)");
}

}  // namespace
}  // namespace research_handwriting
