/*
 * Runs the enabled preprocessing steps over one ink, each working on what the previous step left
 * in `output`. Time repair, flipping, slope correction and line joining come first; then the point
 * mapping is created, and the later steps that add or drop points receive it so that it follows
 * them. The order is part of the result, because lengths, angles and medians are measured on the
 * ink as it stands at that moment.
 */
#include "research/handwriting/features/word_level_preprocessing.h"

#include "base/port/logging.h"
#include "research/handwriting/features/matra.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/slope_slant.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/features/time_repair.h"
#include "research/handwriting/segmentation/multi_line.h"

namespace research_handwriting {

void WordLevelPreprocess(const Ink& input, const WordLevelPreprocessingSettings& s, Ink* output,
                         PointMapping* mapping) {
  *output = input;
  mapping->clear();
  if (output->strokes_size() == 0) return;
  // Scratch input for steps that take separate source and destination inks. It must be refilled
  // from `output` before each such call, or the step would work on an older state.
  Ink copy;
  if (s.sanitize_t()) {
    SanitizeTime(input, static_cast<float>(s.sanitize_t_min_increasing_fraction()),
                 s.hallucinated_time_step(), s.erase_duplicates(), output);
  }
  // Taken after SanitizeTime, which may rewrite the strokes. When that step ran, stroke 0 already
  // has one time per point and starts at 0, so neither branch below changes the times.
  const Stroke& first = output->strokes(0);
  if (first.t_size() != first.x_size()) {
    // A negative step switches invention off and leaves the times as they came.
    if (s.hallucinated_time_step() >= 0) HallucinateTime(s.hallucinated_time_step(), output);
  } else if (s.start_time_at_zero()) {
    ShiftTimeToZero(output);
  }
  if (s.tip_dynamics()) {
    if (!s.sanitize_t() || !s.erase_duplicates()) {
      LOG(FATAL) << "TipDyamics needs sanitize_t = erase_duplicates = true";
    }
    copy = *output;
    ApplyTipDynamics(copy, s.tip_dynamics_settings(), output);
  }
  if (s.flip_horizontally()) FlipHorizontally(output);
  if (s.baseline_slope_correction()) {
    copy = *output;
    CorrectSlopeByBaselineFit(copy, s.baseline_slope_correction_step(),
                              s.baseline_slope_correction_num_steps(),
                              s.baseline_slope_correction_penalty(), output);
  }
  if (s.image_based_slope_correction()) {
    LOG(FATAL) << "Not supported on Android: image_based_slope_correction";
  }
  if (s.projection_slope_correction()) {
    CorrectSlope(s.projection_slope_correction_range(), s.projection_slope_correction_penalty(),
                 output);
  }
  if (s.image_based_slant_correction()) {
    LOG(FATAL) << "Not supported on Android: image_based_slant_correction";
  }
  if (s.multi_line_heuristic()) {
    const int lines = ApplyMultiLineHeuristic(s.multi_line_threshold(), output);
    if (lines >= 2) LOG(INFO) << "multi-line heuristic found " << lines << " lines.";
  }
  // The mapping starts as the identity on the current ink, so its indices refer to points after
  // duplicates were erased and lines joined, not to points of `input`.
  InitPointMapping(*output, mapping);
  if (s.resample_ramner()) LOG(FATAL) << "Not supported on Android: resample_ramner";
  if (s.smooth_ink_bezier()) LOG(FATAL) << "Not supported on Android: smooth_ink_bezier";
  if (s.smooth_ink_bezier_direct()) {
    LOG(FATAL) << "Not supported on Android: smooth_ink_bezier_direct";
  }
  const float margin = s.normalize_size_margin();
  const bool keep_first_x = s.x_origin_at_first_point();
  // At most one size normalisation runs, and the earlier flag wins: with normalize_size on, the
  // guide-based options are ignored.
  if (s.normalize_size()) {
    copy = *output;
    NormalizeSize(copy, margin, keep_first_x, output);
  } else if (s.normalize_size_by_writing_guide()) {
    copy = *output;
    NormalizeSizeWithWritingGuide(copy, margin, keep_first_x, output);
  } else if (s.normalize_size_bounded_by_writing_guide()) {
    NormalizeSizeBounded(s.bounded_size_factor(), keep_first_x, output);
  } else if (s.normalize_size_by_first_stroke()) {
    copy = *output;
    NormalizeSizeWithGuideAndFirstStroke(copy, margin, keep_first_x, s.first_stroke_height_weight(),
                                         output);
  } else if (s.normalize_size_by_first_n_strokes() > 0) {
    copy = *output;
    NormalizeSizeWithGuideAndStrokes(copy, margin, keep_first_x, s.first_n_strokes_height_weight(),
                                     s.normalize_size_by_first_n_strokes(), output);
  }
  if (s.subtract_median_y()) {
    copy = *output;
    CenterYOnMedian(copy, output);
  }
  // The mapping follows the points that hook removal drops, so it stays one entry per point.
  if (s.dehook()) {
    copy = *output;
    DehookInk(copy, s.dehook_max_angle(), s.dehook_max_length(), output, mapping);
  }
  if (s.slant_correction()) {
    copy = *output;
    CorrectSlant(copy, s.slant_correction_step(), s.slant_correction_num_steps(),
                 s.slant_correction_penalty(), output);
  }
  // Pen-up strokes are added before resampling and smoothing, so those steps treat them like
  // written strokes.
  if (s.add_pen_up_strokes()) {
    copy = *output;
    AddPenUpStrokes(copy, output, mapping);
  }
  if (s.resample()) {
    copy = *output;
    // The old mapping is copied because the call below reads it while writing the new one into the
    // same object.
    const PointMapping input_mapping = *mapping;
    ResampleWithMapping(copy, input_mapping, s.resample_distance(), s.resample_max_factor(), output,
                        mapping);
  }
  if (s.box_smoothing()) {
    copy = *output;
    SmoothInk(copy, s.smoothing_half_width(), output);
  }
  // Not an alternative to the box filter: with both flags set, this smooths the box filter's
  // result again, with the same half width.
  if (s.gaussian_smoothing()) {
    copy = *output;
    GaussianSmoothInk(copy, s.smoothing_half_width(), output);
  }
  // The mapping is passed along so that a removed stroke loses its mapping entry too.
  if (s.remove_matra_strokes()) RemoveMatraStrokes(output, s.matra_score_threshold(), mapping);
}

}  // namespace research_handwriting
