// Eight-direction features: the ink normalised into a square (linearly, then by a monotone
// quadratic warp per axis), joined by pen-up strokes, resampled and smoothed, drawn into
// direction planes, thickened, and summed over a coarse grid of cells with Gaussian weights.
//
// Planes are P = direction_planes + 2 * endpoint_planes images of image_size rows by W columns,
// row-major; grid features are P x R x C values, plane-major, then row, then column.

#ifndef RESEARCH_HANDWRITING_FEATURES_EIGHT_DIRECTION_H_
#define RESEARCH_HANDWRITING_FEATURES_EIGHT_DIRECTION_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// --- Normalisation.

// Scales (keeping the aspect when keep_aspect_ratio, else by image_size) and centres the ink in a
// box_width x image_size box.
void LinearNormalizeToBox(const EightDirectionFeatureSettings& settings, int32_t box_width,
                          Ink* ink);
// Warps x and y of `target` by monotone quadratics taking the statistics ink's mean to the middle
// of the frame and four one-sided spreads either side to its ends. Nothing when the warp is off,
// the statistics ink has no points or a statistic is not finite.
void NonlinearNormalize(const Ink& statistics, Ink* target,
                        const EightDirectionFeatureSettings& settings);
// The quadratic c0 + c1 x + c2 x^2 through (left, new_left), (middle, mid target) and (right,
// new_right), refitted so that it increases over [left, right].
void FitMonotoneQuadratic(float left, float middle, float right, float new_left, float new_right,
                          float* a, float* b, float* c);
// Single-precision Gauss-Jordan solve with partial pivoting; a pivot below float epsilon ends it.
void SolveQuadraticThroughPoints(float left, float middle, float right, float new_left,
                                 float new_right, float* a, float* b, float* c);
// Linear normalisation into 64 x 64 and the warp, resampled at spacing 1, with default settings.
void EightDirectionNormalizeInk(const Ink& input, Ink* output);

// --- Features.

// The square block: P x grid_size x grid_size values.
void ExtractEightDirectionFeatures(const Ink& ink, const EightDirectionFeatureSettings& settings,
                                   std::vector<float>* features);
// The variable-width block: the width follows the ink's aspect (no warp).
void ExtractVariableWidthEightDirectionFeatures(const Ink& ink,
                                                const EightDirectionFeatureSettings& settings,
                                                std::vector<float>* features);
// For every point and every block of eight_direction_feature_settings, appends direction_planes
// values of the point's variable-width cell to its PointFeatures values. Strokes and points without
// a features entry are skipped.
void AppendPointwiseEightDirectionFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                           InkFeatures* ink_features);
int64_t EightDirectionFeaturesDimensionality(const InkFeatureSettings& settings);
// Copies the settings and turns the legacy fields (32 to 34, 48 to 54) into blocks.
void UpgradeLegacyEightDirectionSettings(const InkFeatureSettings& input,
                                         InkFeatureSettings* output);

// --- Steps.

void ComputeDirectionPlanes(const Ink& ink, std::vector<float>* planes,
                            const EightDirectionFeatureSettings& settings, int32_t width);
void ThickenPlanes(const std::vector<float>& input, std::vector<float>* output,
                   const EightDirectionFeatureSettings& settings, int32_t width);
void MapPlanesToCells(const std::vector<float>& planes, std::vector<float>* features,
                      const EightDirectionFeatureSettings& settings, int32_t width,
                      int32_t columns);
void SqrtInPlace(std::vector<float>* values);

// Separable Gaussian weights of a cell geometry: vertical R x H, horizontal C x W, and the
// normaliser R x C over the pixels within `radius` cells.
struct CellWeights {
  int32_t columns = 0, rows = 0, width = 0, height = 0, radius = 0;
  int32_t cell_height = 1, cell_width = 1;
  std::vector<float> vertical, horizontal, normalizer;
  void Build(int32_t columns, int32_t rows, int32_t width, int32_t height, int32_t radius);
};

// The point's variable-width cell (row * C + column) and the cell count R x C.
void PointCell(float x, float y, const Ink& ink, const EightDirectionFeatureSettings& settings,
               int32_t* base, int32_t* stride);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_EIGHT_DIRECTION_H_
