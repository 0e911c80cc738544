#include "research/handwriting/segmentation/multi_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "research/handwriting/segmentation/multi_line_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeInk;

// `count` strokes spread over the box (x0, y0)-(x1, y1): stroke k a diagonal across slice k.
StrokeList Strokes(float x0, float y0, float x1, float y1, int count) {
  StrokeList strokes;
  for (int k = 0; k < count; ++k) {
    Stroke* s = strokes.Add();
    s->add_x(x0 + (x1 - x0) * k / count);
    s->add_y(k % 2 ? y0 : y1);
    s->add_x(x0 + (x1 - x0) * (k + 1) / count);
    s->add_y(k % 2 ? y1 : y0);
  }
  return strokes;
}

TEST(HwWordLevelMultiLineTest, Scores) {
  // A wrapped word: 1.5 + 1.1 + 2 + 3 + 2.5 + 0.7 + 0 + 1.5 + 2.59 + 2.55 + 0 + 3.5.
  const double wrapped = LineBreakScore(Strokes(0, 0, 100, 20, 5), Strokes(0, 40, 90, 60, 5));
  const double s9 = 2 * (std::atan2(40.0f, -5.0f) - 0.4f);
  EXPECT_NEAR(wrapped, 1.5 + 1.1 + 2 + 3 + 2.5 + 0.7 + 1.5 + s9 + 2.55 + 3.4999999403953552, 1e-5);
  EXPECT_NEAR(wrapped, 20.94, 0.01);
  // Side by side: -1.
  EXPECT_EQ(LineBreakScore(Strokes(0, 0, 50, 20, 2), Strokes(60, 0, 100, 20, 2)), -1.0);
  // Above: -1.
  EXPECT_EQ(LineBreakScore(Strokes(0, 40, 100, 60, 2), Strokes(0, 0, 90, 20, 2)), -1.0);
  // Single strokes, the second wide and flat: s7 = 3 (-1 - 1 - 0.8 - 0.5) - 3 = -12.9.
  const double single = LineBreakScore(Strokes(0, 0, 100, 20, 1), Strokes(0, 40, 90, 41, 1));
  const double both_many = LineBreakScore(Strokes(0, 0, 100, 20, 2), Strokes(0, 40, 90, 41, 2));
  EXPECT_NEAR(single - both_many, 3 * (-1.0 - 1.0 - 0.8 - 0.5) - 3 - 3 * 0.8 + 0.0, 1e-4)
      << "A is wide too: a = -1.8";
}

TEST(HwWordLevelMultiLineTest, Lines) {
  Ink empty;
  EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &empty), 0);
  Ink one = MakeInk("0,0 10,10");
  EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &one), 1);
  EXPECT_EQ(InkText(one), "0,0 10,10");
  Ink side = MakeInk("0,0 10,20|12,0 22,20|30,0 40,20");
  const std::string before = InkText(side);
  EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &side), 1);
  EXPECT_EQ(InkText(side), before);

  // A wrapped word of five strokes per line: the second line moves right by 100 + 0.2 (20 + 20).
  Ink wrapped;
  *wrapped.mutable_strokes() = Strokes(0, 0, 100, 20, 5);
  for (const Stroke& s : Strokes(0, 40, 90, 60, 5)) *wrapped.add_strokes() = s;
  const Ink original = wrapped;
  EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &wrapped), 2);
  for (int s = 5; s < 10; ++s) {
    EXPECT_FLOAT_EQ(wrapped.strokes(s).x(0), original.strokes(s).x(0) + 108) << s;
  }
  for (int s = 0; s < 5; ++s) EXPECT_EQ(wrapped.strokes(s).x(0), original.strokes(s).x(0));
  // The lines now sit on one level: the second line's box is beside the first's.
  EXPECT_LT(std::fabs(wrapped.strokes(7).y(0) - original.strokes(7).y(0) + 40), 20.0f);

  // Three lines are joined back to front.
  Ink three;
  for (float top : {0.0f, 40.0f, 80.0f}) {
    for (const Stroke& s : Strokes(0, top, 100, top + 20, 5)) *three.add_strokes() = s;
  }
  EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &three), 3);
  EXPECT_GT(three.strokes(10).x(0), three.strokes(9).x(1));
  EXPECT_GT(three.strokes(5).x(0), three.strokes(4).x(1));
}

// Lines of zigzag strokes, one to three lines, words jittered in place and size.
Ink RandomLines(std::mt19937* rng) {
  std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
  Ink ink;
  const int lines = 1 + (*rng)() % 3;
  for (int line = 0; line < lines; ++line) {
    const int strokes = 1 + (*rng)() % 6;
    for (int k = 0; k < strokes; ++k) {
      Stroke* stroke = ink.add_strokes();
      const float left = 25.0f * k + jitter(*rng), top = 60.0f * line + jitter(*rng);
      const int points = 2 + (*rng)() % 6;
      for (int i = 0; i < points; ++i) {
        stroke->add_x(left + 4.0f * i + jitter(*rng));
        stroke->add_y(top + (i % 2 ? 20.0f : 0.0f) + jitter(*rng));
      }
    }
  }
  return ink;
}

// The search over per-stroke boxes finds the lines the copying search finds, and moves the
// strokes by the same amounts.
TEST(HwWordLevelMultiLineTest, EqualsTheCopyingSearch) {
  std::mt19937 rng(61);
  int joined = 0;
  for (int round = 0; round < 200; ++round) {
    Ink fast = RandomLines(&rng);
    Ink copying = fast;
    const int lines = ApplyMultiLineHeuristic(13.0, &fast);
    ASSERT_EQ(lines, hw_testing::CopyingMultiLineHeuristic(13.0, &copying)) << round;
    joined += lines > 1;
    ASSERT_EQ(fast.SerializeAsString(), copying.SerializeAsString()) << round;
  }
  EXPECT_GT(joined, 50);
}

TEST(HwWordLevelMultiLineTest, InvalidInkIsLeftAlone) {
  // The wrapped word with one bad point in its first line, where the weighted means of the join
  // would meet it.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct { float x, y; } kPoints[] = {{kNaN, 5}, {-kInf, 5}, {kInf, 5}, {50, kNaN}};
  for (const auto& point : kPoints) {
    Ink wrapped;
    *wrapped.mutable_strokes() = Strokes(0, 0, 100, 20, 5);
    wrapped.mutable_strokes(2)->add_x(point.x);
    wrapped.mutable_strokes(2)->add_y(point.y);
    for (const Stroke& s : Strokes(0, 40, 90, 60, 5)) *wrapped.add_strokes() = s;
    const std::string before = wrapped.SerializeAsString();
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(ApplyMultiLineHeuristic(13.0, &wrapped), 0) << point.x << "," << point.y;
    EXPECT_EQ(wrapped.SerializeAsString(), before);
    EXPECT_TRUE(log.Contains("Invalid ink: stroke 2")) << log.text();
  }
}

TEST(HwWordLevelMultiLineDeathTest, Checks) {
  StrokeList strokes = Strokes(0, 0, 10, 10, 2);
  StrokeList out;
  EXPECT_DEATH(CopyStrokeRange(strokes, 1, 2, &out),
               "Check failed: 0 <= first && first <= last && last < strokes.size\\(\\)");
  EXPECT_DEATH(RemoveFirstStrokes(&strokes, 3), "Check failed: n <= size");
  Ink ink = MakeInk("0,0 1,1");
  EXPECT_DEATH(AppendFollowingStrokesToLine(&ink, 0, 1), "Check failed: strokes2->size\\(\\) >= n");
  Ink flat = MakeInk("0,0 0,5|1,1 2,2");  // the line's points share one x
  EXPECT_DEATH(AppendFollowingStrokesToLine(&flat, 0, 0), "Check failed: denominator > 0.0f");
}

}  // namespace
}  // namespace research_handwriting
