#include "research/handwriting/features/matra.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeInk;

google::protobuf::RepeatedField<float> Scores(const Ink& ink) {
  std::vector<BoundingBox> boxes;
  StrokeBoundingBoxes(ink, &boxes);
  google::protobuf::RepeatedField<float> scores;
  ComputeMatraScores(ink, boxes, &scores);
  return scores;
}

TEST(HwWordLevelMatraTest, Straightness) {
  EXPECT_EQ(StrokeStraightness(MakeInk("0,0 5,5").strokes(0)), 0.0f);
  EXPECT_EQ(StrokeStraightness(MakeInk("0,0 1,1 0,0").strokes(0)), FLT_MAX);
  EXPECT_EQ(StrokeStraightness(MakeInk("0,0 5,0 10,0").strokes(0)), 0.0f);
  // One inner point 3 away from a chord of 10: 3 / 3 points / 10.
  EXPECT_FLOAT_EQ(StrokeStraightness(MakeInk("0,0 5,3 10,0").strokes(0)), 0.1f);
}

TEST(HwWordLevelMatraTest, Scores) {
  // One stroke: 0.5 + flatness + rank 1 + straightness + width 1 + 0 (it reaches below the middle).
  const auto one = Scores(MakeInk("0,10 10,10 20,11"));
  ASSERT_EQ(one.size(), 1);
  const double flatness = 1 - 4 * std::atan2(1.0, 20.0);
  const double straightness =
      1 - 4 * (10 * (1 / std::hypot(20.0, 1.0)) / 3 / std::hypot(20.0, 1.0));
  EXPECT_NEAR(one.Get(0), 0.5 + flatness + 1 + straightness + 1, 1e-5);

  // A headline across the top of a three-stroke word, drawn in the middle: about 5.
  const Ink word = MakeInk("0,10 2,20 4,12|-1,0 10,0 21,0|16,10 18,20 20,12");
  const auto scores = Scores(word);
  ASSERT_EQ(scores.size(), 3);
  EXPECT_NEAR(scores.Get(1), 5.0, 1e-5);
  EXPECT_LT(scores.Get(0), 3.5);
  EXPECT_LT(scores.Get(2), 3.5);

  // Equal widths both rank 1: no rank term; two-point strokes are fully straight.
  const auto equal = Scores(MakeInk("0,0 5,5|10,0 15,5"));
  const double diagonal = std::max(0.0, 1 - 4 * std::atan2(5.0, 5.0));
  EXPECT_NEAR(equal.Get(0), 0.5 + diagonal + 0 + 1 + 0, 1e-6);
  EXPECT_TRUE(Scores(Ink()).empty());
}

TEST(HwWordLevelMatraTest, Removal) {
  Ink word = MakeInk("0,10 2,20 4,12|-1,0 10,0 21,0|16,10 18,20 20,12");
  PointMapping mapping;
  InitPointMapping(word, &mapping);
  RemoveMatraStrokes(&word, 3.5f, &mapping);
  EXPECT_EQ(InkText(word), "0,10 2,20 4,12|16,10 18,20 20,12");
  ASSERT_EQ(mapping.size(), 2u);
  EXPECT_EQ(mapping[1][0], std::make_pair(2, 0));

  // None would remain, a single stroke, or a mapping of another shape: unchanged.
  for (float threshold : {-1.0f}) {
    Ink ink = MakeInk("0,10 2,20|-1,0 21,0");
    InitPointMapping(ink, &mapping);
    RemoveMatraStrokes(&ink, threshold, &mapping);
    EXPECT_EQ(ink.strokes_size(), 2);
    EXPECT_EQ(mapping.size(), 2u);
  }
  Ink single = MakeInk("-1,0 21,0");
  InitPointMapping(single, &mapping);
  RemoveMatraStrokes(&single, 0.0f, &mapping);
  EXPECT_EQ(single.strokes_size(), 1);
  Ink ink = MakeInk("0,10 2,20 4,12|-1,0 10,0 21,0|16,10 18,20 20,12");
  PointMapping short_mapping(2);
  hmm_testing::ScopedLogCapture log;
  RemoveMatraStrokes(&ink, 3.5f, &short_mapping);
  EXPECT_EQ(ink.strokes_size(), 3);
  EXPECT_EQ(log.entries().size(), 1u);
}

}  // namespace
}  // namespace research_handwriting
