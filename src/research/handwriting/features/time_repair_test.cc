/*
 * Tests the time stamp repairs by building inks from text, attaching times stroke by stroke and
 * comparing the results as text. WithTimes and Times form the two ends of that path, so a whole
 * ink's times can be read in one short string. The table passes a fraction of 0.5 and a step of 20
 * to SanitizeTime, and its expected values depend on both.
 */
#include "research/handwriting/features/time_repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeInk;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets the times of stroke s; strokes separated in `times` as in `ink`.
Ink WithTimes(const std::string& ink_text, const std::vector<std::vector<float>>& times) {
  // Times are added without matching them to the points, which lets a case give a stroke too few
  // or too many. There must not be more time lists than strokes.
  Ink ink = MakeInk(ink_text);
  for (size_t s = 0; s < times.size(); ++s) {
    for (float t : times[s]) ink.mutable_strokes(s)->add_t(t);
  }
  return ink;
}

// A stroke without times still leaves its separator, so two such strokes print as "|".
std::string Times(const Ink& ink) {
  std::string out;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    if (s > 0) out += "|";
    for (int i = 0; i < ink.strokes(s).t_size(); ++i) {
      if (i > 0) out += " ";
      char buffer[32];
      snprintf(buffer, sizeof(buffer), "%g", ink.strokes(s).t(i));
      out += buffer;
    }
  }
  return out;
}

TEST(HwPreprocTimeTest, ShiftAndHallucinate) {
  Ink ink = WithTimes("0,0 1,1|2,2", {{100, 110}, {95}});
  ShiftTimeToZero(&ink);
  // The origin is stroke 0's first time, 100, for the whole ink. The later stroke's 95 therefore
  // becomes -5, as shifting alone does not clamp.
  EXPECT_EQ(Times(ink), "0 10|-5");
  Ink no_times = MakeInk("0,0|1,1");
  ShiftTimeToZero(&no_times);
  EXPECT_EQ(Times(no_times), "|");

  Ink two_three = WithTimes("0,0 1,1|2,2 3,3 4,4||5,5", {{7}});
  hmm_testing::ScopedLogCapture log;
  HallucinateTime(20.0f, &two_three);
  // The point counter runs on across strokes, and the empty third stroke uses up no index, so the
  // last point is number 5 and gets 100.
  EXPECT_EQ(Times(two_three), "0 20|40 60 80||100");
  EXPECT_TRUE(
      log.Contains("Hallucinating time for a stroke with stroke->t_size() = 1; clearing it."));
  EXPECT_EQ(log.entries().size(), 1u);
}

TEST(HwPreprocTimeTest, SanitizeCases) {
  struct Case {
    const char* name;
    std::string ink;
    std::vector<std::vector<float>> times;
    bool erase;
    std::string expected_times;
    std::string expected_points;
  };
  // In the first case the shifted times 0 10 5 20 have two increases, since the leading 0 does not
  // count as one. Two is not below 4 * 0.5, so the clamped times stay. In the mostly flat case one
  // increase is below 2.5, so 0 to 40 is respaced in steps of 10.
  const Case cases[] = {
      {"clamped, not respaced",
       "0,0 1,0 2,0 3,0",
       {{1000, 1010, 1005, 1020}},
       false,
       "0 10 10 20",
       "0,0 1,0 2,0 3,0"},
      {"flat stays flat", "0,0 1,0 2,0", {{7, 7, 7}}, false, "0 0 0", "0,0 1,0 2,0"},
      {"mostly flat respaced",
       "0,0 1,0 2,0 3,0 4,0",
       {{5, 5, 5, 5, 45}},
       false,
       "0 10 20 30 40",
       "0,0 1,0 2,0 3,0 4,0"},
      {"across strokes",
       "0,0 1,0|2,0 3,0",
       {{10, 30}, {20, 40}},
       false,
       "0 20|20 30",
       "0,0 1,0|2,0 3,0"},
      {"stroke 0 short: hallucinated",
       "0,0 1,0 2,0|3,3",
       {{1, 2}, {5}},
       false,
       "0 20 40|60",
       "0,0 1,0 2,0|3,3"},
      // A later stroke whose times do not match its points: the whole ink is hallucinated.
      {"later stroke short: hallucinated",
       "0,0 1,0|3,3 4,4",
       {{1, 2}, {5}},
       true,
       "0 20|40 60",
       "0,0 1,0|3,3 4,4"},
      {"later stroke long: hallucinated",
       "0,0 1,0|3,3",
       {{1, 2}, {5, 6, 7}},
       true,
       "0 20|40",
       "0,0 1,0|3,3"},
      {"erase equal point, equal time", "0,0 0,0 1,1", {{0, 0, 10}}, true, "0 10", "0,0 1,1"},
      {"keep equal point, later time", "0,0 0,0 1,1", {{0, 5, 10}}, true, "0 5 10", "0,0 0,0 1,1"},
      {"erase after clamping", "0,0 1,1 1,1", {{0, 10, 3}}, true, "0 10", "0,0 1,1"},
      {"NaN counts as equal", "0,0 nan,0 1,1", {{0, 0, 10}}, true, "0 10", "0,0 1,1"},
      {"empty ink", "", {}, true, "", ""},
  };
  for (const Case& c : cases) {
    Ink output;
    hmm_testing::ScopedLogCapture log;
    SanitizeTime(WithTimes(c.ink, c.times), 0.5f, 20.0f, c.erase, &output);
    EXPECT_EQ(Times(output), c.expected_times) << c.name;
    EXPECT_EQ(InkText(output), c.expected_points) << c.name;
  }
}

TEST(HwPreprocTimeTest, EraseKeepsPressuresAndResetsThePenFlag) {
  Ink ink = WithTimes("0,0 0,0 1,1 2,2", {{0, 0, 10, 20}});
  ink.mutable_strokes(0)->add_pressure(0.1f);
  ink.mutable_strokes(0)->add_pressure(0.2f);
  ink.mutable_strokes(0)->add_pressure(0.3f);  // one short
  ink.mutable_strokes(0)->set_pen_down(false);
  Ink output;
  SanitizeTime(ink, 0.5f, 20.0f, true, &output);
  ASSERT_EQ(output.strokes(0).x_size(), 3);
  // Point 1 is dropped together with its pressure 0.2. Point 3 had no pressure to begin with, so
  // three points keep two pressures, 0.1 and 0.3.
  ASSERT_EQ(output.strokes(0).pressure_size(), 2);
  EXPECT_EQ(output.strokes(0).pressure(0), 0.1f);
  EXPECT_EQ(output.strokes(0).pressure(1), 0.3f);
  // Erasing rebuilds the stroke from empty, so the flag is unset rather than false.
  EXPECT_FALSE(output.strokes(0).has_pen_down());
}

TEST(HwPreprocTimeTest, MalformedStrokesAreRepairedWithoutOverreads) {
  // y shorter than x, NaN and infinite times.
  Ink ink = WithTimes("0,0 0,0 1,1", {{0, kNaN, std::numeric_limits<float>::infinity()}});
  ink.mutable_strokes(0)->mutable_y()->RemoveLast();
  Ink output;
  SanitizeTime(ink, 0.5f, 20.0f, true, &output);
  EXPECT_EQ(output.strokes(0).t_size(), output.strokes(0).x_size());
}

TEST(HwPreprocTimeDeathTest, TipDynamicsIsNotAvailable) {
  Ink output;
  EXPECT_DEATH(ApplyTipDynamics(MakeInk("0,0"), TipDynamicsSettings(), &output),
               "not supported in Android");
}

}  // namespace
}  // namespace research_handwriting
