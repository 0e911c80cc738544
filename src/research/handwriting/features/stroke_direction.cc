/*
 * Turns every pair of consecutive points in a stroke into one row of angle weights, then resamples
 * all rows to the configured height and stores the image. A first pass over the strokes sizes the
 * row buffer and a second fills it, so both must count segments alike.
 */
#include "research/handwriting/features/stroke_direction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/features/bitmap.h"

namespace research_handwriting {

void ComputeStrokeDirectionImage(const Ink& ink, const InkFeatureSettings& settings,
                                 InkFeatures* ink_features) {
  CHECK(settings.stroke_direction_features());
  const int32_t width = settings.stroke_direction_bins();
  const int32_t target_rows = settings.stroke_direction_rows();
  CHECK(width > 0 && target_rows > 0) << "The stroke direction image needs rows and bins.";
  int64_t height = 0;
  for (const Stroke& stroke : ink.strokes()) {
    // Strokes with fewer than two usable points add nothing, and the clamp keeps an empty stroke
    // from adding -1.
    height += std::max(std::min(stroke.x_size(), stroke.y_size()) - 1, 0);
  }
  std::vector<uint8_t> rows(static_cast<size_t>(height * width), 0);
  int64_t row = 0;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    // The row advances in the loop header, so a segment skipped for a non-finite angle still keeps
    // its zero row.
    for (int j = 0; j + 1 < n; ++j, ++row) {
      const double angle = std::atan2(static_cast<double>(stroke.y(j + 1)) - stroke.y(j),
                                      static_cast<double>(stroke.x(j + 1)) - stroke.x(j));
      if (!std::isfinite(angle)) continue;
      // Maps -pi..pi onto 0..width. With 9 bins, pi/4 gives v = 5.625, so m = 159.375 and columns
      // 5 and 6 get 95 and 159.
      const double v = std::fmod(angle * (width * 0.5) * 0.3183098861837907 + width * 0.5,
                                 static_cast<double>(width));
      const int32_t floor = static_cast<int32_t>(v);
      CHECK(floor >= 0);
      CHECK(floor <= width);
      const double m = 255.0 * (v - floor);
      uint8_t* pixels = rows.data() + row * width;
      pixels[floor % width] = static_cast<uint8_t>(static_cast<int>(255.0 - m));
      pixels[(floor + 1) % width] = static_cast<uint8_t>(static_cast<int>(m));
    }
  }
  CHECK(row == height);
  std::string resampled(static_cast<size_t>(width) * target_rows, '\0');
  if (height > 0) {
    ResampleImage(rows.data(), width, static_cast<int32_t>(height),
                  reinterpret_cast<uint8_t*>(&resampled[0]), width, target_rows);
  }
  ink_features->clear_stroke_direction_image();
  Image* image = ink_features->mutable_stroke_direction_image();
  image->set_width(width);
  image->set_height(target_rows);
  image->set_pixels(resampled);
}

}  // namespace research_handwriting
