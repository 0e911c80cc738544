/*
 * Checks the box and Gaussian ink filters against stored expected results, against the kernel's
 * own arithmetic and against small inks worked out by hand. Comparison is exact: bit differences,
 * printed points or serialized bytes. The Gaussian filter has kernels for half widths 1 to 7 only,
 * so several tests pin what happens outside that range, reading the outcome from both the output
 * and the captured log.
 */
#include "research/handwriting/features/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkBitDifference;
using hw_testing::InkText;
using hw_testing::MakeInk;

TEST(HwPreprocSmoothingTest, MatchesThePythonTranscriptionBitForBit) {
  const auto cases = hw_testing::ReadOracleCases("");
  int checked = 0;
  for (const auto& c : cases) {
    if (c.kind != "box" && c.kind != "gauss") continue;
    const int n = std::stoi(c.a);
    Ink output;
    hmm_testing::ScopedLogCapture log;
    if (c.kind == "box") {
      SmoothInk(c.input, n, &output);
    } else {
      GaussianSmoothInk(c.input, n, &output);
      // The warning must appear exactly when no kernel exists, so a missing warning for n = 8
      // fails just as a stray one for n = 7 does.
      EXPECT_EQ(log.Contains("Invalid filter size"), n < 1 || n > 7) << n;
    }
    EXPECT_EQ(InkBitDifference(output, c.expected), "") << c.kind << " " << n;
    ++checked;
  }
  // Without this count the loop would also pass if no case were read or all were skipped by kind.
  EXPECT_EQ(checked, 300);
}

TEST(HwPreprocSmoothingTest, GaussianRowsArePowersOfTheFirstWeight) {
  for (int n = 1; n <= 7; ++n) {
    const std::vector<double> kernel = GaussianKernel(n);
    ASSERT_EQ(kernel.size(), 2u * n + 1) << n;
    EXPECT_EQ(kernel[n], 1.0);
    const double w1 = kernel[n + 1];
    // A Gaussian weight at distance k is the weight at distance 1 raised to k squared. For n = 3,
    // 0.600383^4 is about 0.129931 and 0.600383^9 about 0.010136; the tolerance covers the
    // six-decimal rounding.
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(kernel[n - k], kernel[n + k]) << n << " " << k;
      EXPECT_NEAR(kernel[n + k] / std::pow(w1, k * k), 1.0, 2e-4) << n << " " << k;
    }
  }
  EXPECT_TRUE(GaussianKernel(0).empty());
  EXPECT_TRUE(GaussianKernel(8).empty());
  const std::vector<double> three = {0.010136, 0.129931, 0.600383, 1.0,
                                     0.600383, 0.129931, 0.010136};
  EXPECT_EQ(GaussianKernel(3), three);
}

TEST(HwPreprocSmoothingTest, Cases) {
  const Ink ink = MakeInk("0,0 3,6 6,0 9,3|5,5|1,1 2,4");
  struct Case {
    int n;
    bool gaussian;
    std::string expected;
  };
  // Windows are cut at the stroke ends and never reach into the next stroke. With n = 1 the second
  // point averages 0,0 3,6 6,0 to 3,2, and the last averages only 6,0 and 9,3 to 7.5,1.5.
  const Case cases[] = {
      {0, false, "0,0 3,6 6,0 9,3|5,5|1,1 2,4"},
      {-3, false, "0,0 3,6 6,0 9,3|5,5|1,1 2,4"},
      {0, true, "0,0 3,6 6,0 9,3|5,5|1,1 2,4"},
      // The first point under the box filter of n = 1 is the mean of points 0 and 1.
      {1, false, "1.5,3 3,2 6,3 7.5,1.5|5,5|1.5,2.5 1.5,2.5"},
      // A window wider than every stroke: each point is its stroke's mean.
      {1000, false, "4.5,2.25 4.5,2.25 4.5,2.25 4.5,2.25|5,5|1.5,2.5 1.5,2.5"},
      {1000, true, "4.5,2.25 4.5,2.25 4.5,2.25 4.5,2.25|5,5|1.5,2.5 1.5,2.5"},
  };
  for (const Case& c : cases) {
    Ink output;
    hmm_testing::ScopedLogCapture log;
    if (c.gaussian) {
      GaussianSmoothInk(ink, c.n, &output);
      EXPECT_TRUE(log.Contains("Invalid filter size"));
    } else {
      SmoothInk(ink, c.n, &output);
    }
    EXPECT_EQ(InkText(output), c.expected) << c.n << " " << c.gaussian;
  }
}

TEST(HwPreprocSmoothingTest, GaussianEightIsTheBoxFilterAndOtherFieldsStay) {
  Ink ink = MakeInk("0,0 1,5 2,1 8,8 3,3 4,9 9,9 0,2 5,5 1,1||7,7");
  ink.mutable_strokes(0)->set_pen_down(false);
  for (int i = 0; i < 10; ++i) ink.mutable_strokes(0)->add_t(i * 10.0f);
  ink.mutable_strokes(0)->add_pressure(0.5f);
  Ink gaussian, box;
  {
    hmm_testing::ScopedLogCapture log;
    GaussianSmoothInk(ink, 8, &gaussian);
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.Contains("Invalid filter size"));
  }
  SmoothInk(ink, 8, &box);
  EXPECT_EQ(gaussian.SerializeAsString(), box.SerializeAsString());
  EXPECT_FALSE(box.strokes(0).pen_down());
  EXPECT_EQ(box.strokes(0).t_size(), 10);
  EXPECT_EQ(box.strokes(0).t(9), 90.0f);
  EXPECT_EQ(box.strokes(0).pressure_size(), 1);
  // Guards against both filters agreeing merely because neither moved a point.
  EXPECT_NE(InkText(box), InkText(ink));
}

}  // namespace
}  // namespace research_handwriting
