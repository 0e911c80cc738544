/*
 * Checks shifting, scaling, centring and flipping against small inks whose results can be worked
 * out by hand. MakeInk parses text in which a bar separates strokes, the function under test
 * changes the ink or fills `output`, and InkText turns the result back into text for comparison.
 * Guides and baselines are put on the ink before the call, since the guide can set the frame and
 * both can move with the points. `output` is reused between calls, so the later expectations also
 * rely on its former contents being replaced.
 */
#include "research/handwriting/features/size_normalization.h"

#include <gtest/gtest.h>

#include <string>

#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkText;
using hw_testing::MakeInk;

// Sets just the four area fields, so a test that needs a reference line sets it separately. The
// guide is created if the ink has none.
void SetGuide(float left, float top, float width, float height, Ink* ink) {
  WritingGuide* guide = ink->mutable_writing_guide();
  guide->set_writing_area_left(left);
  guide->set_writing_area_top(top);
  guide->set_writing_area_width(width);
  guide->set_writing_area_height(height);
}

// The four lines get different values so that a mix-up between them would show. The values are
// stored even when `computed` is false, which lets a test see that they were not moved.
void SetBaselines(bool computed, Ink* ink) {
  BaselinesFeatures* b = ink->mutable_ink_features()->mutable_baselines_features();
  b->set_baseline(10);
  b->set_midline(20);
  b->set_descender_line(30);
  b->set_ascender_line(40);
  b->set_is_computed(computed);
}

// A point becomes (p - shift) * scale: 30,40 gives (30 - 10) * 0.5 = 10 and (40 - 10) * 0.5 = 15.
// The reference line and the baselines follow the same rule in y, as in (16 - 10) * 0.5 = 3.
TEST(HwPreprocSizeTest, ShiftAndScaleMovesGuideAndBaselines) {
  Ink ink = MakeInk("10,20 30,40");
  SetGuide(5, 6, 100, 50, &ink);
  SetBaselines(true, &ink);
  ink.mutable_writing_guide()->set_reference_line_y(16);
  ShiftAndScaleInk(10, 10, 0.5f, &ink);
  EXPECT_EQ(InkText(ink), "0,5 10,15");
  const WritingGuide& g = ink.writing_guide();
  EXPECT_EQ(g.writing_area_left(), -5.0f);  // shifted, not scaled
  EXPECT_EQ(g.writing_area_top(), -4.0f);
  EXPECT_EQ(g.writing_area_width(), 50.0f);
  EXPECT_EQ(g.writing_area_height(), 25.0f);
  EXPECT_EQ(g.reference_line_y(), 3.0f);
  const BaselinesFeatures& b = ink.ink_features().baselines_features();
  EXPECT_EQ(b.baseline(), 0.0f);
  EXPECT_EQ(b.midline(), 5.0f);
  EXPECT_EQ(b.descender_line(), 10.0f);
  EXPECT_EQ(b.ascender_line(), 15.0f);

  // No guide: one is made with origin (-dx, -dy) and size zero; the reference line at 0 and
  // baselines not computed stay.
  Ink bare = MakeInk("1,1");
  SetBaselines(false, &bare);
  ShiftAndScaleInk(3, 4, 2, &bare);
  ASSERT_TRUE(bare.has_writing_guide());
  EXPECT_EQ(bare.writing_guide().writing_area_left(), -3.0f);
  EXPECT_EQ(bare.writing_guide().writing_area_top(), -4.0f);
  EXPECT_EQ(bare.writing_guide().writing_area_width(), 0.0f);
  EXPECT_TRUE(bare.writing_guide().has_writing_area_height());
  EXPECT_FALSE(bare.writing_guide().has_reference_line_y());
  EXPECT_EQ(bare.ink_features().baselines_features().baseline(), 10.0f);
}

TEST(HwPreprocSizeTest, NormalizeSizeCases) {
  struct Case {
    std::string ink;
    float margin;
    bool keep_first_x;
    std::string expected;
  };
  // The height of the ink is the unit, so 200 x 50 becomes 4 x 1. The margin is a fraction of the
  // height added on both sides: 0.25 on a height of 1 puts the top at 0.25 / 1.5 = 0.166667. With
  // keep_first_x the first point's x is the origin, so x = 0 after a start at 5 gives -5 / 10 =
  // -0.5.
  const Case cases[] = {
      {"100,100 300,150", 0, false, "0,0 4,1"},    // 200 x 50
      {"100,100 600,100", 0, false, "0,0 100,0"},  // flat: h is 1 % of the width
      {"7,9", 0, false, "0,0"},                    // one point: h = 1
      {"0,0 0,1", 0.25f, false, "0,0.166667 0,0.833333"},
      {"5,0 0,10", 0, true, "0,0 -0.5,1"},
      {"|5,0 0,10", 0, true, "|0.5,0 0,1"},  // stroke 0 empty: the box's min x
  };
  for (const Case& c : cases) {
    Ink output;
    NormalizeSize(MakeInk(c.ink), c.margin, c.keep_first_x, &output);
    EXPECT_EQ(InkText(output), c.expected) << c.ink;
  }
}

TEST(HwPreprocSizeTest, WithWritingGuide) {
  Ink ink = MakeInk("20,30 40,80");
  Ink output;
  {
    hmm_testing::ScopedLogCapture log;
    NormalizeSizeWithWritingGuide(ink, 0, false, &output);
    EXPECT_TRUE(log.Contains("Ink doesn't have writing guide. Use NormalizeSize."));
    EXPECT_EQ(InkText(output), "0,0 0.4,1");
  }
  SetGuide(0, 10, 200, 100, &ink);
  // The guide's top and height set the frame: y = 30 gives (30 - 10) / 100 = 0.2, while x is
  // measured from the ink's left edge at 20. The margin of 0.3 gives the same result as the margin
  // of 0 below.
  NormalizeSizeWithWritingGuide(ink, 0.3f, false, &output);
  EXPECT_EQ(InkText(output), "0,0.2 0.2,0.7");
  NormalizeSizeWithWritingGuide(ink, 0, true, &output);
  EXPECT_EQ(InkText(output), "0,0.2 0.2,0.7");

  // Blend of the guide height with the first stroke's height.
  Ink two = MakeInk("10,10 10,30|50,10 50,90");
  SetGuide(0, 10, 200, 100, &two);
  // With H = 60 the end of the first stroke lands at 20 / 60 = 0.333333. The weight of 1 in the
  // next call drops the guide's share and leaves the common height of both strokes.
  NormalizeSizeWithGuideAndFirstStroke(two, 0, false, 0.5f, &output);  // H = 0.5*20 + 0.5*100
  EXPECT_EQ(InkText(output), "0,0 0,0.333333|0.666667,0 0.666667,1.33333");
  NormalizeSizeWithGuideAndStrokes(two, 0, false, 1.0f, 2, &output);  // H = 80
  EXPECT_EQ(InkText(output), "0,0 0,0.25|0.5,0 0.5,1");
  // The leading strokes have no points: dx = 0, H is the guide's.
  Ink leading_empty = MakeInk("|50,10 50,90");
  SetGuide(0, 10, 200, 100, &leading_empty);
  NormalizeSizeWithGuideAndStrokes(leading_empty, 0, true, 0.5f, 1, &output);
  EXPECT_EQ(InkText(output), "|0.5,0 0.5,0.8");
  // A flat first stroke keeps the guide's height.
  Ink flat = MakeInk("10,10 30,10");
  SetGuide(0, 10, 200, 100, &flat);
  // Blending in a height of 0 would give H = 50 and an x of 0.4; the expected 0.2 is 20 / 100.
  NormalizeSizeWithGuideAndFirstStroke(flat, 0, false, 0.5f, &output);
  EXPECT_EQ(InkText(output), "0,0 0.2,0");
}

TEST(HwPreprocSizeTest, Bounded) {
  struct Case {
    float top, height;  // of the word, in a guide at top 0 of height 100
    std::string expected;
  };
  const Case cases[] = {
      {20, 40, "0.25,0.25 0.25,0.75"},  // 1/80, centred
      {20, 70, "0,0.2 0,0.9"},          // 1/100, the guide's frame
      {20, 120, "0,0 0,1"},             // 1/120, its own height
  };
  // The divisor is the guide height of 100 held between the word's height and twice that height:
  // 40 allows at most 80, 70 allows 100, and 120 needs at least 120.
  for (const Case& c : cases) {
    Ink ink = MakeInk("10," + std::to_string(c.top) + " 10," + std::to_string(c.top + c.height));
    SetGuide(0, 0, 300, 100, &ink);
    NormalizeSizeBounded(2.0f, false, &ink);
    EXPECT_EQ(InkText(ink), c.expected) << c.height;
    // The guide is scaled with the points, so its new height shows which divisor was used, for
    // instance 100 / 80 = 1.25.
    EXPECT_FLOAT_EQ(ink.writing_guide().writing_area_height(),
                    100.0f / (c.height < 50    ? 80.0f
                              : c.height < 100 ? 100.0f
                                               : c.height));
  }
  Ink no_guide = MakeInk("10,20 10,60");
  NormalizeSizeBounded(0.5f, false, &no_guide);  // factor below 1 counts as 1
  EXPECT_EQ(InkText(no_guide), "0,0 0,1");
}

TEST(HwPreprocSizeTest, CenterYOnMedianAndFlip) {
  Ink ink = MakeInk("0,4 1,1|2,3 3,2");
  SetBaselines(true, &ink);
  Ink output;
  // The returned median is also what was subtracted: y = 4 becomes 1, and the ascender line goes
  // from 40 to 37.
  EXPECT_EQ(CenterYOnMedian(ink, &output), 3.0f);  // the upper median of 1 2 3 4
  EXPECT_EQ(InkText(output), "0,1 1,-2|2,0 3,-1");
  EXPECT_EQ(output.ink_features().baselines_features().ascender_line(), 37.0f);

  Ink empty = MakeInk("|");
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(CenterYOnMedian(empty, &output), 0.0f);
  EXPECT_TRUE(log.Contains("Ink empty, cannot compute median."));
  EXPECT_EQ(output.strokes_size(), 2);

  Ink flip = MakeInk("1,0 4,1|2,2");
  SetGuide(5, 5, 5, 5, &flip);
  FlipHorizontally(&flip);
  // Points are mirrored within the ink's own x range of 1 to 4, so x becomes 5 - x. Strokes and
  // points keep their order, and the guide stays where it was.
  EXPECT_EQ(InkText(flip), "4,0 1,1|3,2");
  EXPECT_EQ(flip.writing_guide().writing_area_left(), 5.0f);
}

TEST(HwPreprocSizeDeathTest, StrokeCountMustBePositive) {
  Ink ink = MakeInk("0,0");
  SetGuide(0, 0, 10, 10, &ink);
  Ink output;
  // The failed CHECK ends the process, so googletest runs the call in a child process and matches
  // the message on its standard error.
  EXPECT_DEATH(NormalizeSizeWithGuideAndStrokes(ink, 0, false, 0.5f, 0, &output),
               "Check failed: first_n_strokes > 0");
}

}  // namespace
}  // namespace research_handwriting
