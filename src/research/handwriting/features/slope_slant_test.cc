#include "research/handwriting/features/slope_slant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeInk;

// A line of ten "letters": a vertical bar 10 high and a short foot each.
Ink TextLine() {
  Ink ink;
  for (int letter = 0; letter < 10; ++letter) {
    Stroke* stroke = ink.add_strokes();
    for (int i = 0; i <= 10; ++i) {
      stroke->add_x(letter * 8.0f);
      stroke->add_y(static_cast<float>(i));
    }
    stroke->add_x(letter * 8.0f + 3);
    stroke->add_y(10);
  }
  return ink;
}

// The mean lean dx / dy of each stroke's vertical bar (its first 11 points).
double Lean(const Ink& ink) {
  double sum = 0;
  for (const Stroke& s : ink.strokes()) sum += (s.x(10) - s.x(0)) / (s.y(10) - s.y(0));
  return sum / ink.strokes_size();
}

TEST(HwWordLevelSlantTest, UndoesAShear) {
  for (double shear : {0.3, -0.3}) {
    Ink sheared;
    ShearInk(TextLine(), shear, &sheared);
    ASSERT_TRUE(IsHorizontallyElongated(sheared));
    Ink corrected;
    CorrectSlant(sheared, 0.05f, 10, 0.0f, &corrected);
    EXPECT_NEAR(Lean(corrected), 0.0, 0.1) << shear;
  }
  // A 10 x 10 character is not elongated: copied.
  const Ink character = MakeInk("0,0 10,10|0,10 10,0");
  EXPECT_FALSE(IsHorizontallyElongated(character));
  Ink out;
  CorrectSlant(character, 0.05f, 10, 0.0f, &out);
  EXPECT_EQ(out.SerializeAsString(), character.SerializeAsString());
  EXPECT_FALSE(IsHorizontallyElongated(Ink()));
}

// A line of ten letters "o": 6 x 10 boxes, 4 apart, each drawn as one closed stroke.
Ink LetterLine() {
  Ink ink;
  for (int letter = 0; letter < 10; ++letter) {
    const float left = letter * 10.0f;
    *ink.add_strokes() = MakeInk(std::to_string(left) + ",0 " + std::to_string(left + 6) + ",0 " +
                                 std::to_string(left + 6) + ",10 " + std::to_string(left) + ",10 " +
                                 std::to_string(left) + ",0")
                             .strokes(0);
  }
  return ink;
}

TEST(HwWordLevelSlopeTest, UndoesARotation) {
  constexpr double kDegree = 0.017453292519943295;
  for (double degrees : {4.0, -4.0, 6.0, -6.0, 9.0, -9.0}) {
    Ink ink = LetterLine();
    RotateInkAroundCentroid(degrees * kDegree, &ink);
    const float angle = CorrectSlope(15, 0.0f, &ink);
    EXPECT_NEAR(angle, -degrees * kDegree, 1.0 * kDegree) << degrees;
  }
  Ink straight = LetterLine();
  EXPECT_EQ(CorrectSlope(15, 0.02f, &straight), 0.0f);
  // A character is not elongated: unchanged, angle 0.
  Ink character = MakeInk("0,0 10,10|0,10 10,0");
  const Ink copy = character;
  EXPECT_EQ(CorrectSlope(15, 0.0f, &character), 0.0f);
  EXPECT_EQ(character.SerializeAsString(), copy.SerializeAsString());
}

// The least-squares slope through the bottom corners of every letter.
double BaselineSlope(const Ink& ink) {
  double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (const Stroke& s : ink.strokes()) {
    for (int i : {2, 3}) {
      ++n;
      sx += s.x(i);
      sy += s.y(i);
      sxy += s.x(i) * s.y(i);
      sxx += s.x(i) * s.x(i);
    }
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(HwWordLevelSlopeTest, BaselineFitUndoesARotation) {
  constexpr double kDegree = 0.017453292519943295;
  for (double degrees : {4.0, -4.0, 6.0, -6.0, 9.0, -9.0}) {
    Ink ink = LetterLine();
    RotateInkAroundCentroid(degrees * kDegree, &ink);
    ASSERT_GT(std::fabs(BaselineSlope(ink)), std::tan(3 * kDegree)) << degrees;
    Ink corrected;
    CorrectSlopeByBaselineFit(ink, static_cast<float>(kDegree), 15, 0.0f, &corrected);
    EXPECT_LT(std::fabs(BaselineSlope(corrected)), std::tan(3 * kDegree)) << degrees;
  }
  Ink character = MakeInk("0,0 10,10|0,10 10,0");
  Ink out;
  CorrectSlopeByBaselineFit(character, 0.05f, 10, 0.0f, &out);
  EXPECT_EQ(out.SerializeAsString(), character.SerializeAsString());
}

TEST(HwWordLevelSlopeDeathTest, RangeMustBePositive) {
  Ink ink = LetterLine();
  EXPECT_DEATH(CorrectSlope(0, 0.0f, &ink), "Check failed: range > 0");
  EXPECT_DEATH(CorrectSlant(ink, 0.05f, -1, 0.0f, &ink), "Check failed: num_steps >= 0");
  Ink out;
  EXPECT_DEATH(CorrectSlopeByBaselineFit(ink, 0.05f, -1, 0.0f, &out),
               "Check failed: num_steps >= 0");
}

TEST(HwWordLevelDehookTest, Cases) {
  Stroke out;
  // Three points with a sharp turn: corners [0, 2], copied.
  const Ink corner = MakeInk("0,0 5,5 10,0");
  DehookStroke(corner.strokes(0), &out, 2.3561945f, 0.2f);
  EXPECT_EQ(out.SerializeAsString(), corner.strokes(0).SerializeAsString());
  // An empty stroke stays empty; two points are copied.
  DehookStroke(Stroke(), &out, 2.3561945f, 0.2f);
  EXPECT_EQ(out.x_size(), 0);

  // A wave with inner corners and no short end pieces keeps every point, its times and pen flag.
  Ink wave = MakeInk("0,0 10,3 20,0 30,3 40,0 50,3 60,0");
  for (int i = 0; i < 7; ++i) wave.mutable_strokes(0)->add_t(i * 10.0f);
  wave.mutable_strokes(0)->set_pen_down(false);
  DehookStroke(wave.strokes(0), &out, 0.1f, 0.01f);
  EXPECT_EQ(out.x_size(), 7);
  EXPECT_EQ(out.t_size(), 7);
  EXPECT_FALSE(out.pen_down());
}

TEST(HwWordLevelDehookTest, HooksAtBothEndsWithTheMapping) {
  // Short hooks turning back at both ends of a long zigzag.
  const Ink ink = MakeInk("1,1 0,0.5 0,0 20,10 40,0 60,10 80,0 80,0.5 79,1");
  PointMapping mapping;
  InitPointMapping(ink, &mapping);
  Ink out;
  DehookInk(ink, 2.3561945f, 0.2f, &out, &mapping);
  ASSERT_EQ(out.strokes_size(), 1);
  ASSERT_EQ(mapping[0].size(), static_cast<size_t>(out.strokes(0).x_size()));
  // The start hook goes with the corner that ends it; the end hook stops before its corner.
  EXPECT_EQ(InkText(out), "20,10 40,0 60,10 80,0");
  EXPECT_LT(out.strokes(0).x_size(), ink.strokes(0).x_size());
  // Every kept point maps to itself in the input.
  for (int i = 0; i < out.strokes(0).x_size(); ++i) {
    const int j = mapping[0][i].second;
    EXPECT_EQ(out.strokes(0).x(i), ink.strokes(0).x(j)) << i;
    EXPECT_EQ(out.strokes(0).y(i), ink.strokes(0).y(j)) << i;
  }
}

}  // namespace
}  // namespace research_handwriting
