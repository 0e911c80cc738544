// Runs every preprocessing step and the bitmap and eight-direction features over a parsed ink,
// whatever its strokes, times and guide.

#include <cstddef>
#include <cstdint>

#include <vector>

#include "research/handwriting/features/bitmap.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/features/time_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace research_handwriting;
  Ink ink;
  if (!ink.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  Ink out;
  SanitizeTime(ink, 0.5f, 20.0f, true, &out);
  GaussianSmoothInk(out, 3, &out);
  SmoothInk(out, 2, &out);
  PointMapping mapping;
  InitPointMapping(out, &mapping);
  AddPenUpStrokes(out, &out, &mapping);
  if (out.strokes_size() > 0) ResampleWithMapping(out, mapping, 0.1, 20, &out, &mapping);
  NormalizeSize(ink, 0.1f, true, &out);
  NormalizeSizeWithWritingGuide(ink, 0, true, &out);
  NormalizeSizeWithGuideAndStrokes(ink, 0, true, 0.5f, 2, &out);
  NormalizeSizeBounded(2.0f, true, &out);
  CenterYOnMedian(out, &out);
  FlipHorizontally(&out);

  std::vector<float> features;
  ExtractEightDirectionFeatures(ink, EightDirectionFeatureSettings(), &features);
  InkFeatureSettings settings;
  settings.add_context_radii(1);
  settings.add_eight_direction_feature_settings()->set_whole_cells(true);
  InkFeatures ink_features;
  for (const Stroke& stroke : ink.strokes()) {
    StrokeFeatures* stroke_features = ink_features.add_strokes();
    for (int i = 0; i < stroke.x_size(); ++i) stroke_features->add_points();
  }
  settings.set_bitmap_normalize_size(size % 2 == 0);
  RenderInkBitmap(ink, settings, &ink_features);
  ExtractBitmapPatchFeatures(ink, settings, &ink_features);
  AppendPointwiseEightDirectionFeatures(ink, settings, &ink_features);
  return 0;
}
