// Bitmap features: the ink rendered with a disc pen into a byte image of fixed height, square
// patches of that image around every point, and the Sobel and basin-fill blocks of the image
// resized to a square. The image primitives (pen, line, area resampling, centring, patch copy)
// serve other feature families too.
//
// A byte image is width x height bytes, row-major, 0 background and 255 full ink.

#ifndef RESEARCH_HANDWRITING_FEATURES_BITMAP_H_
#define RESEARCH_HANDWRITING_FEATURES_BITMAP_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/imagedata.pb.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// --- Ink-level operations.

// Renders the strokes (size-normalised first unless bitmap_normalize_size is off) into
// `inkfeatures` bitmap, with the scale (bitmap height - pen height) in bitmap_scale. The width is
// pen height + round(scale * largest x), at least 1 and at most 100 * scale beyond the pen.
void RenderInkBitmap(const Ink& ink, const InkFeatureSettings& settings, InkFeatures* inkfeatures);

// Appends to every point's context values, per context radius, the patch of the rendered bitmap
// around the point resampled to context_patch_size squared (and their pairwise products with
// context_quadratic_features). Points without a PointFeatures entry get nothing.
void ExtractBitmapPatchFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                InkFeatures* inkfeatures);

// --- Image operations.

// Scales `source` to fit target_width x target_height with its aspect kept and centres it on a
// black image of that size. A source without pixels (or whose bytes do not match its size)
// gives a black image, with an ERROR.
void ResizeImageKeepingAspect(const Image& source, int32_t target_width, int32_t target_height,
                              Image* output);

// Area-averaging resampling; `target` must hold target_width * target_height bytes, all of
// which are overwritten.
void ResampleImage(const uint8_t* source, int32_t source_width, int32_t source_height,
                   uint8_t* target, int32_t target_width, int32_t target_height);

// Fills the target with `fill` and copies the source so that its top-left corner lands at
// ((target width - source width) / 2, (target height - source height) / 2).
void CenterImage(const uint8_t* source, int32_t src_width, int32_t src_height, uint8_t* target,
                 int32_t target_width, int32_t target_height, uint8_t fill);

// Copies the (2 half + 1)-square window centred at (center_x, center_y) into `patch`; window
// pixels outside the image leave the patch as it was.
void CopyImagePatch(int32_t center_x, int32_t center_y, const uint8_t* image, int32_t width,
                    int32_t height, uint8_t* patch, int32_t half);

// A pen_height x pen_height disc: 255 where (i - h)^2 + (j - h)^2 <= h^2, h = pen_height / 2.
std::vector<uint8_t> MakeDiskPen(int32_t pen_height);

// Adds the pen to the image with its pixel (0, 0) at (center_x - (pen_width + 1) / 2,
// center_y - (pen_height + 1) / 2), saturating at 255; pixels outside the image are skipped.
void StampPen(int32_t center_x, int32_t center_y, const uint8_t* pen, int32_t pen_width,
              int32_t pen_height, uint8_t* image, int32_t width, int32_t height);

// Stamps the pen at every pixel of the digital line from (x0, y0) to (x1, y1), both ends
// included. Only the part of the line whose stamps can reach the image is walked.
void DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* pen,
                 int32_t pen_width, int32_t pen_height, uint8_t* image, int32_t width,
                 int32_t height);

// Appends side^2 values byte / 255 to the context values, then with `products` the products of
// every pair a <= b of patch positions, byte_b * (byte_a / 65025).
void AppendPatchValues(const uint8_t* patch, int32_t side, PointFeatures* point, bool products);

// --- Float images for the feature-vector blocks.

class FloatImage {
 public:
  // Values are bytes * (1/255); bytes the image lacks count as 0.
  explicit FloatImage(const Image& image);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<float>& values() const { return values_; }

  // k quarter turns clockwise (y down): k = 1 maps new (x', y') to old (y', height - 1 - x').
  // Other k than 1, 2 and 3 change nothing.
  void Rotate(int k);
  // Kind 0 (vertical) or 1 (horizontal) 3x3 Sobel correlation with zeros outside, offset 0.5.
  // Other kinds log an ERROR and leave the features empty.
  void SobelFilter(int kind);
  // Basin fill with the open side below the image: per column, then per row, the water depth
  // summed and scaled by 1/height and 1/width.
  void FillProfile();
  // `features` becomes the last filter's features plus the offset.
  void GetFeatures(std::vector<float>* features) const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<float> values_;
  std::vector<float> work_;
  std::vector<float> features_;
  float offset_ = 0.0f;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_BITMAP_H_
