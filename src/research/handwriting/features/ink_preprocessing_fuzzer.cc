// Runs every preprocessing step (smoothing, time repair, resampling, size normalisation, slope,
// slant, hooks, headlines, line joining) and the bitmap and eight-direction features over a
// parsed ink, whatever its strokes, times and guide; the pointwise, stroke-direction and
// char-global features over an ink that IsValidInk accepts.

#include <cstddef>
#include <cstdint>

#include <vector>

#include "research/handwriting/features/bitmap.h"
#include "research/handwriting/features/char_global.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/matra.h"
#include "research/handwriting/features/pointwise.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/slope_slant.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/features/stroke_direction.h"
#include "research/handwriting/features/time_repair.h"
#include "research/handwriting/segmentation/multi_line.h"
#include "research/handwriting/util/ink_util.h"

// The input size doubles as a source of two settings further down, so no bytes have to be split
// off from the serialized ink. A message with missing required fields still gets through the
// partial parse, and bytes that do not parse end the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace research_handwriting;
  Ink ink;
  if (!ink.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  Ink out;
  // In this first chain each step reads what the step before left in out, and most calls pass out
  // as input and output at once, which exercises in-place use.
  SanitizeTime(ink, 0.5f, 20.0f, true, &out);
  GaussianSmoothInk(out, 3, &out);
  SmoothInk(out, 2, &out);
  PointMapping mapping;
  // The mapping is set up after smoothing, so that it starts from the strokes that AddPenUpStrokes
  // and the resampling then change along with it.
  InitPointMapping(out, &mapping);
  AddPenUpStrokes(out, &out, &mapping);
  if (out.strokes_size() > 0) ResampleWithMapping(out, mapping, 0.1, 20, &out, &mapping);
  NormalizeSize(ink, 0.1f, true, &out);
  NormalizeSizeWithWritingGuide(ink, 0, true, &out);
  NormalizeSizeWithGuideAndStrokes(ink, 0, true, 0.5f, 2, &out);
  NormalizeSizeBounded(2.0f, true, &out);
  CenterYOnMedian(out, &out);
  FlipHorizontally(&out);
  Ink corrected = ink;
  CorrectSlope(15, 0.02f, &corrected);
  CorrectSlopeByBaselineFit(ink, 0.05f, 5, 0.0f, &out);
  CorrectSlant(ink, 0.05f, 5, 0.0f, &out);
  // The mapping still describes the resampled ink here and has to be rebuilt for the parsed one.
  InitPointMapping(ink, &mapping);
  DehookInk(ink, 2.3561945f, 0.2f, &out, &mapping);
  corrected = ink;
  InitPointMapping(corrected, &mapping);
  // Without one mapping list per stroke this call would log an error and return before any
  // scoring, hence the fresh copy and mapping just above.
  RemoveMatraStrokes(&corrected, 3.5f, &mapping);
  corrected = ink;
  ApplyMultiLineHeuristic(13.0, &corrected);

  std::vector<float> features;
  ExtractEightDirectionFeatures(ink, EightDirectionFeatureSettings(), &features);
  InkFeatureSettings settings;
  settings.add_context_radii(1);
  settings.add_eight_direction_feature_settings()->set_whole_cells(true);
  // One entry per stroke and one per x value is the shape that ComputePointwiseFeatures checks for
  // later.
  InkFeatures ink_features;
  for (const Stroke& stroke : ink.strokes()) {
    StrokeFeatures* stroke_features = ink_features.add_strokes();
    for (int i = 0; i < stroke.x_size(); ++i) stroke_features->add_points();
  }
  settings.set_bitmap_normalize_size(size % 2 == 0);
  RenderInkBitmap(ink, settings, &ink_features);
  ExtractBitmapPatchFeatures(ink, settings, &ink_features);
  AppendPointwiseEightDirectionFeatures(ink, settings, &ink_features);

  // The pointwise code ends the process on broken invariants, such as a stroke with 2 x values and
  // 1 y value, so refused inks stop here.
  if (!IsValidInk(ink)) return 0;
  InkFeatureSettings pointwise;
  pointwise.set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V4);
  pointwise.set_relative_height_features(true);
  pointwise.set_bridge_pen_up_directions(true);
  pointwise.set_augmented_delta_features(true);
  pointwise.mutable_augmented_delta_feature_settings()->add_deltas(2);
  pointwise.mutable_augmented_delta_feature_settings()->add_directions(
      AugmentedDeltaFeatureSettings::CENTERED);
  pointwise.mutable_augmented_delta_feature_settings()->set_zero_partial_deltas(size % 3 == 0);
  // ComputePointwiseFeatures requires points without values, while the eight-direction call above
  // was given these same points to append to.
  for (StrokeFeatures& stroke_features : *ink_features.mutable_strokes()) {
    for (PointFeatures& point : *stroke_features.mutable_points()) point.clear_values();
  }
  ComputePointwiseFeatures(ink, pointwise, &ink_features);
  pointwise.set_stroke_direction_features(true);
  ComputeStrokeDirectionImage(ink, pointwise, &ink_features);
  pointwise.mutable_char_global_features_settings()->set_dot_and_intersection_features(true);
  ExtractCharGlobalFeatures(ink, pointwise, &ink_features);
  return 0;
}
