// Every preprocessing step over inks that never passed validation: empty strokes anywhere, short
// y, t and pressure arrays, non-finite values and host pen-up flags. Run under ASan and UBSan,
// these catch any read past an array or undefined conversion.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "research/handwriting/features/bitmap.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/matra.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/slope_slant.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/features/time_repair.h"
#include "research/handwriting/segmentation/multi_line.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

std::vector<Ink> MalformedInks() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<Ink> inks;
  inks.push_back(Ink());
  inks.push_back(MakeInk("|"));
  // Empty strokes at the start, in the middle and at the end, where code that takes a stroke's
  // first point or looks at its neighbour would read nothing.
  inks.push_back(MakeInk("|0,0 1,1||2,2|"));
  Ink short_y = MakeInk("0,0 1,1 2,2|3,3 4,4");
  // Leaves three x against two y in the first stroke and two x against none in the second, so
  // x_size() alone is no bound for reading y.
  short_y.mutable_strokes(0)->mutable_y()->RemoveLast();
  short_y.mutable_strokes(1)->clear_y();
  inks.push_back(short_y);
  Ink short_t = MakeInk("0,0 1,1 2,2|3,3");
  // One t and one pressure for three points here, two of each for the single point of the next
  // stroke: the side arrays come out both shorter and longer than x.
  short_t.mutable_strokes(0)->add_t(5);
  short_t.mutable_strokes(0)->add_pressure(1);
  short_t.mutable_strokes(1)->add_t(1);
  short_t.mutable_strokes(1)->add_t(2);
  short_t.mutable_strokes(1)->add_pressure(1);
  short_t.mutable_strokes(1)->add_pressure(2);
  inks.push_back(short_t);
  Ink pen_up = MakeInk("0,0 1,1|1,1 2,2|2,2 3,3");
  pen_up.mutable_strokes(0)->set_pen_down(false);
  pen_up.mutable_strokes(2)->set_pen_down(false);
  inks.push_back(pen_up);
  Ink odd = MakeInk("0,0 1,1|2,2 3,3");
  odd.mutable_strokes(0)->set_x(1, kNaN);
  odd.mutable_strokes(1)->set_y(0, kInf);
  // Finite, yet divided by the guide width of 1e-30 set below it leaves the range of float.
  odd.mutable_strokes(1)->set_x(1, -1e38f);
  for (float t : {kNaN, kInf}) odd.mutable_strokes(0)->add_t(t);
  odd.mutable_writing_guide()->set_writing_area_height(kNaN);
  odd.mutable_writing_guide()->set_writing_area_width(1e-30f);
  inks.push_back(odd);
  // Each coordinate fits in a float but the extent does not: 3e38 - -3e38 is 6e38, above the float
  // limit of about 3.4e38, so a width or height computed in float becomes infinite.
  Ink huge = MakeInk("-3e38,-3e38 3e38,3e38");
  huge.mutable_writing_guide()->set_writing_area_height(1e-3f);
  huge.mutable_writing_guide()->set_writing_area_width(1e-3f);
  inks.push_back(huge);
  return inks;
}

// Holds no expectation on any result: a step passes by returning. Because `out` is shared by the
// steps for one ink, most of them also start with the previous step's output still in it.
TEST(HwPreprocMalformedTest, EveryStepRunsCleanly) {
  hmm_testing::ScopedLogCapture log;
  for (const Ink& ink : MalformedInks()) {
    Ink out;
    SmoothInk(ink, 3, &out);
    GaussianSmoothInk(ink, 2, &out);
    // Twice 1 << 30 is 2^31, and so is the int32_t maximum of the next call plus one. Neither fits
    // in 32 signed bits, so window arithmetic in int would overflow.
    GaussianSmoothInk(ink, 1 << 30, &out);
    SmoothInk(ink, std::numeric_limits<int32_t>::max(), &out);
    Ink in_place = ink;
    ShiftTimeToZero(&in_place);
    HallucinateTime(20.0f, &in_place);
    SanitizeTime(ink, 0.5f, 20.0f, true, &out);
    SanitizeTime(ink, 0.9f, 20.0f, false, &out);
    PointMapping mapping;
    InitPointMapping(ink, &mapping);
    Resample(ink, 0.1, 20, &out);
    Resample(ink, 0.1, 0, &out);
    // Must stay directly ahead of ResampleWithMapping, which takes `out` and `mapping` as a pair;
    // a step writing to `out` in between would leave them describing different inks.
    AddPenUpStrokes(ink, &out, &mapping);
    Ink resampled;
    PointMapping resampled_mapping;
    if (out.strokes_size() > 0) {
      ResampleWithMapping(out, mapping, 0.1, 20, &resampled, &resampled_mapping);
    }
    NormalizeSize(ink, 0.1f, true, &out);
    NormalizeSizeWithWritingGuide(ink, 0, true, &out);
    NormalizeSizeWithGuideAndStrokes(ink, 0, true, 0.5f, 3, &out);
    NormalizeSizeWithGuideAndFirstStroke(ink, 0, true, 0.5f, &out);
    in_place = ink;
    NormalizeSizeBounded(2.0f, true, &in_place);
    CenterYOnMedian(ink, &out);
    in_place = ink;
    FlipHorizontally(&in_place);
    // Slope, slant, hooks and headlines.
    in_place = ink;
    CorrectSlope(15, 0.02f, &in_place);
    CorrectSlopeByBaselineFit(ink, 0.05f, 5, 0.0f, &out);
    CorrectSlant(ink, 0.05f, 5, 0.0f, &out);
    // The mapping went through AddPenUpStrokes above, so it is built afresh to match `ink` again.
    // The same is done before RemoveMatraStrokes, after DehookInk has had it.
    InitPointMapping(ink, &mapping);
    DehookInk(ink, 2.3561945f, 0.2f, &out, &mapping);
    in_place = ink;
    InitPointMapping(in_place, &mapping);
    RemoveMatraStrokes(&in_place, 3.5f, &mapping);
    in_place = ink;
    ApplyMultiLineHeuristic(13.0, &in_place);
    // Runs on the result of the call before, not on a fresh copy, and with a negative argument.
    ApplyMultiLineHeuristic(-1.0, &in_place);
    // Feature families over the same inks.
    std::vector<float> features;
    ExtractEightDirectionFeatures(ink, EightDirectionFeatureSettings(), &features);
    EightDirectionFeatureSettings variable;
    variable.set_whole_cells(true);
    ExtractVariableWidthEightDirectionFeatures(ink, variable, &features);
    EightDirectionNormalizeInk(ink, &out);
    InkFeatureSettings settings;
    settings.add_context_radii(2);
    settings.add_eight_direction_feature_settings();
    InkFeatures ink_features;
    // The feature steps below get one entry per stroke and one per x value. For the ink with short
    // y that means more point entries than complete points.
    for (const Stroke& stroke : ink.strokes()) {
      StrokeFeatures* sf = ink_features.add_strokes();
      for (int i = 0; i < stroke.x_size(); ++i) sf->add_points();
    }
    RenderInkBitmap(ink, settings, &ink_features);
    ExtractBitmapPatchFeatures(ink, settings, &ink_features);
    AppendPointwiseEightDirectionFeatures(ink, settings, &ink_features);
    // Renders a second time into the same ink_features, now with the size flag off, so the step
    // also meets a message that has already been used.
    settings.set_bitmap_normalize_size(false);
    RenderInkBitmap(ink, settings, &ink_features);
    // Steps whose output is their input.
    in_place = ink;
    // Input and output are the same object here, so a step that cleared its output before reading
    // its input would lose the ink. Each call also works on what the previous one left.
    SanitizeTime(in_place, 0.5f, 20.0f, true, &in_place);
    Resample(in_place, 0.1, 20, &in_place);
    AddPenUpStrokes(in_place, &in_place);
    CenterYOnMedian(in_place, &in_place);
  }
}

}  // namespace
}  // namespace research_handwriting
