/*
 * Turns ink strokes into a byte image, and turns byte images into feature values. RenderInkBitmap
 * has to run before ExtractBitmapPatchFeatures: the first stores the bitmap and its scale in the
 * InkFeatures message, the second reads both back to cut a patch around each point. Drawing goes
 * from strokes through DrawPenLine to StampPen, which clips per pixel; resizing goes through
 * ResampleImage, whose two AreaWalk passes do the averaging. FloatImage is a separate path: it
 * copies an Image into floats, can be rotated, and keeps the result of the latest filter until
 * GetFeatures reads it.
 */
#include "research/handwriting/features/bitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/port/logging.h"
#include "research/handwriting/features/saturating_cast.h"
#include "research/handwriting/features/size_normalization.h"

namespace research_handwriting {
namespace {

// The ink's strokes only, size-normalised as rendering and patches expect.
Ink NormalizedStrokes(const Ink& ink, const InkFeatureSettings& settings, bool normalize) {
  // Works on a copy that carries nothing but the strokes, so the caller's ink keeps its own
  // coordinates.
  Ink copy;
  *copy.mutable_strokes() = ink.strokes();
  if (normalize) {
    NormalizeSizeInPlace(settings.word_level_preprocessing_settings().normalize_size_margin(),
                         false, &copy);
  }
  return copy;
}

// Taking the shorter of the two lists keeps every index valid for both x and y when their lengths
// differ.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

uint8_t RoundToByte(double value) {
  const double rounded = std::round(value);
  // The negated comparison also sends NaN to 0. Both range tests come before the cast because
  // converting an out-of-range double to uint8_t is undefined.
  if (!(rounded > 0.0)) return 0;
  if (rounded >= 255.0) return 255;
  return static_cast<uint8_t>(rounded);
}

// The image's pixels when their count matches its size, else null (with width and height 0).
const uint8_t* Pixels(const Image& image, int32_t* width, int32_t* height) {
  const uint64_t w = image.width(), h = image.height();
  // Both sides are bounded before they are multiplied, so w * h stays below 2^62 and cannot wrap
  // in 64 bits.
  if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX || image.pixels().size() != w * h) {
    *width = *height = 0;
    return nullptr;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  // The pointer refers to the image's own string, so it is valid only while that image lives and
  // its pixels are unchanged.
  return reinterpret_cast<const uint8_t*>(image.pixels().data());
}

// One pass of the area walk over `count` source values (read through `in`) into `out` target
// slots of ratio `ratio` = targets per source; `store` receives each finished target value.
template <typename In, typename Store>
void AreaWalk(int32_t count, int32_t targets, In in, Store store) {
  // `position` is the filled fraction of the current target slot and `sum` its weighted total so
  // far. With 2 sources a, b and 3 targets the ratio is 1.5: a fills slot 0 and half of slot 1, b
  // completes slot 1 as 0.5a + 0.5b and then fills slot 2.
  const double ratio = static_cast<double>(targets) / count;
  double position = 0.0;
  double sum = 0.0;
  int64_t target = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double value = in(i);
    const double end = position + ratio;
    if (end < 1.0) {
      sum += ratio * value;
      position = end;
      continue;
    }
    sum += (1.0 - position) * value;
    if (target < targets) store(target, sum);
    ++target;
    const double whole = std::floor(end);
    // When enlarging, one source value can cover several whole slots; these take it unweighted,
    // and the remaining fraction starts the next slot.
    for (double k = 1.0; k < whole && target < targets; k += 1.0) store(target++, value);
    sum = value * (end - whole);
    position = end - whole;
  }
  // Rounding can leave the last slot just short of full. With 10 sources and 1 target, adding 0.1
  // ten times gives slightly less than 1, so the loop stores nothing and this line does. The same
  // bound keeps a slot filled too early from being written past the end.
  if (target < targets) store(target, sum);
}

}  // namespace

void RenderInkBitmap(const Ink& ink, const InkFeatureSettings& settings, InkFeatures* inkfeatures) {
  CHECK(inkfeatures->strokes_size() == ink.strokes_size()) << "inkfeatures do not match ink";
  const Ink normalized = NormalizedStrokes(ink, settings, settings.bitmap_normalize_size());
  // Pen-up strokes count towards the width although they are not drawn. A NaN coordinate never
  // replaces the maximum, since std::max keeps its first argument when the comparison is false.
  double largest_x = std::numeric_limits<double>::lowest();
  bool any_point = false;
  for (const Stroke& stroke : normalized.strokes()) {
    for (int i = 0; i < PointCount(stroke); ++i) {
      any_point = true;
      largest_x = std::max(largest_x, static_cast<double>(stroke.x(i)));
    }
  }
  const int32_t pen_height = settings.bitmap_pen_height();
  CHECK(pen_height > 0) << "Pen size is non positive.";
  CHECK(settings.bitmap_height() > 0) << "Bitmap height should be positive.";
  // Together with the checks above this keeps the scale at 1 or more.
  CHECK(pen_height < settings.bitmap_height()) << "Pen height must be smaller than bitmap height";
  const std::vector<uint8_t> pen = MakeDiskPen(pen_height);
  const int32_t height = settings.bitmap_height();
  const int32_t scale = height - pen_height;
  inkfeatures->set_bitmap_scale(scale);

  // A size-normalised ink is at most 100 times as wide as high; wider raw ink is clipped.
  const double widest = std::round(100.0 * scale);
  double extent = any_point ? std::round(scale * largest_x) : 1.0;
  // Also catches NaN, and ink lying wholly at or left of zero. The cap on the next line has to
  // precede the cast to int32_t, as huge raw coordinates would not fit.
  if (!(extent >= 1.0)) extent = 1.0;
  extent = std::min(extent, std::max(widest, 1.0));
  const int32_t width = pen_height + static_cast<int32_t>(extent);
  std::string pixels(static_cast<size_t>(width) * height, '\0');
  uint8_t* image = reinterpret_cast<uint8_t*>(&pixels[0]);

  // Chosen to match the shift in StampPen. For a pen of 3 the centre is 2 and StampPen subtracts
  // (3 + 1) / 2 = 2, so coordinate 0 puts the pen's first column at image column 0. With height
  // 32, y = 1 maps to 2 + 29 = 31 and covers rows 29 to 31, the last ones.
  const int32_t center = pen_height / 2 + 1;
  const float offset = static_cast<float>(center);
  const float t = static_cast<float>(scale);
  auto map = [offset, t](float v) { return SaturatingFloatToInt(offset + t * v); };
  for (const Stroke& stroke : normalized.strokes()) {
    if (!stroke.pen_down()) continue;
    const int n = PointCount(stroke);
    // A stroke of one point has no segment, so the loop below never draws it.
    if (n == 1 && settings.bitmap_draw_dots()) {
      StampPen(SaturatingFloatToInt(stroke.x(0)), SaturatingFloatToInt(stroke.y(0)), pen.data(),
               pen_height, pen_height, image, width, height);
    }
    // Neighbouring segments both stamp their shared point. The disc holds only 0 and 255 and
    // StampPen saturates, so the second stamp changes nothing.
    for (int i = 1; i < n; ++i) {
      DrawPenLine(map(stroke.x(i - 1)), map(stroke.y(i - 1)), map(stroke.x(i)), map(stroke.y(i)),
                  pen.data(), pen_height, pen_height, image, width, height);
    }
  }
  Image* bitmap = inkfeatures->mutable_bitmap();
  bitmap->set_width(width);
  bitmap->set_height(height);
  // `image` points into `pixels`, so the move has to come after all drawing.
  bitmap->set_pixels(std::move(pixels));
}

void ExtractBitmapPatchFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                InkFeatures* inkfeatures) {
  const Ink normalized_ink = NormalizedStrokes(ink, settings, true);
  CHECK(inkfeatures->strokes_size() == normalized_ink.strokes_size())
      << "Inkfeatures do not match ink";
  const int32_t side = settings.context_patch_size();
  if (side <= 0) return;
  const bool products = settings.context_quadratic_features();
  const double g = inkfeatures->bitmap_scale();
  int32_t width, height;
  // Null when no usable bitmap is stored. The patches then stay black, and every point still gets
  // its full number of values.
  const uint8_t* image = Pixels(inkfeatures->bitmap(), &width, &height);
  std::vector<uint8_t> resampled(static_cast<size_t>(side) * side);
  for (const int32_t half : settings.context_radii()) {
    // The bound keeps the window at 32769 pixels a side or less. A radius outside it adds no
    // values at all, which shortens the vector of every point.
    if (half < 0 || half > 1 << 14) continue;  // refused when the settings are loaded
    const int32_t window = 2 * half + 1;
    std::vector<uint8_t> patch(static_cast<size_t>(window) * window);
    for (int s = 0; s < normalized_ink.strokes_size(); ++s) {
      const Stroke& stroke = normalized_ink.strokes(s);
      StrokeFeatures* features = inkfeatures->mutable_strokes(s);
      const int n = std::min(PointCount(stroke), features->points_size());
      for (int i = 0; i < n; ++i) {
        // CopyImagePatch leaves pixels outside the image alone, so without this reset a point near
        // the border would keep parts of the previous point's patch.
        std::fill(patch.begin(), patch.end(), 0);
        if (image != nullptr) {
          CopyImagePatch(SaturatingFloatToInt(g * stroke.x(i)),
                         SaturatingFloatToInt(g * stroke.y(i)), image, width, height, patch.data(),
                         half);
        }
        // Every window is brought to the same side, so each radius adds the same number of values:
        // 9 for a side of 3, or 9 + 45 with products.
        ResampleImage(patch.data(), window, window, resampled.data(), side, side);
        AppendPatchValues(resampled.data(), side, features->mutable_points(i), products);
      }
    }
  }
}

void ResizeImageKeepingAspect(const Image& source, int32_t target_width, int32_t target_height,
                              Image* output) {
  // The output is cleared before the source is read, so the two must be different messages.
  output->Clear();
  const int32_t w_out = std::max(target_width, 0), h_out = std::max(target_height, 0);
  std::string pixels(static_cast<size_t>(w_out) * h_out, '\0');
  int32_t w, h;
  const uint8_t* src = Pixels(source, &w, &h);
  if (src == nullptr) {
    LOG(ERROR) << "Cannot resize an image of " << source.width() << " x " << source.height()
               << " with " << source.pixels().size() << " bytes.";
  } else if (w_out > 0 && h_out > 0) {
    int32_t new_w, new_h;
    // The smaller of the two scale factors decides. A 10 x 5 source in 32 x 32 has factors 3.2 and
    // 6.4, so the width becomes 32 and the height 3.2 * 5 + 0.5 = 16.5, truncated to 16.
    if (static_cast<double>(w_out) / w > static_cast<double>(h_out) / h) {
      new_w = SaturatingFloatToInt(static_cast<double>(w) * h_out / h + 0.5);
      new_h = h_out;
    } else {
      new_w = w_out;
      new_h = SaturatingFloatToInt(static_cast<double>(w_out) / w * h + 0.5);
    }
    // Keeps rounding from exceeding the target, which CenterImage would answer with a failed
    // CHECK. A very flat source can round to height 0: 1000 x 1 in 32 x 32 gives 0.532, hence 0,
    // and the output is black.
    new_w = std::min(new_w, w_out);
    new_h = std::min(new_h, h_out);
    std::vector<uint8_t> resized(static_cast<size_t>(new_w) * new_h);
    ResampleImage(src, w, h, resized.data(), new_w, new_h);
    CenterImage(resized.data(), new_w, new_h, reinterpret_cast<uint8_t*>(&pixels[0]), w_out, h_out,
                0);
  }
  output->set_width(w_out);
  output->set_height(h_out);
  output->set_pixels(std::move(pixels));
}

void ResampleImage(const uint8_t* source, int32_t source_width, int32_t source_height,
                   uint8_t* target, int32_t target_width, int32_t target_height) {
  if (target_width <= 0 || target_height <= 0) return;
  if (source_width <= 0 || source_height <= 0) {
    std::fill(target, target + static_cast<size_t>(target_width) * target_height, 0);
    return;
  }
  // Holds the source with only its width resampled. Keeping doubles between the passes means that
  // rounding to bytes happens once, at the end.
  std::vector<double> rows(static_cast<size_t>(source_height) * target_width, 0.0);
  for (int32_t y = 0; y < source_height; ++y) {
    const uint8_t* in = source + static_cast<size_t>(y) * source_width;
    double* out = &rows[static_cast<size_t>(y) * target_width];
    AreaWalk(
        source_width, target_width, [in](int32_t i) { return static_cast<double>(in[i]); },
        [out](int64_t t, double v) { out[t] = v; });
  }
  std::fill(target, target + static_cast<size_t>(target_width) * target_height, 0);
  for (int32_t x = 0; x < target_width; ++x) {
    AreaWalk(
        source_height, target_height,
        [&rows, x, target_width](int32_t i) {
          return rows[static_cast<size_t>(i) * target_width + x];
        },
        [target, x, target_width](int64_t t, double v) {
          target[static_cast<size_t>(t) * target_width + x] = RoundToByte(v);
        });
  }
}

void CenterImage(const uint8_t* source, int32_t src_width, int32_t src_height, uint8_t* target,
                 int32_t target_width, int32_t target_height, uint8_t fill) {
  CHECK(src_width <= target_width) << "Source image cannot be wider than target";
  CHECK(src_height <= target_height) << "Source image cannot be higher than target";
  std::fill(target, target + static_cast<size_t>(target_width) * target_height, fill);
  // An odd remainder goes to the right or bottom: a width of 2 in 5 leaves 1 column on the left
  // and 2 on the right.
  const int32_t left = (target_width - src_width) / 2;
  const int32_t top = (target_height - src_height) / 2;
  for (int32_t y = 0; y < src_height; ++y) {
    std::copy(source + static_cast<size_t>(y) * src_width,
              source + static_cast<size_t>(y + 1) * src_width,
              target + static_cast<size_t>(y + top) * target_width + left);
  }
}

void CopyImagePatch(int32_t center_x, int32_t center_y, const uint8_t* image, int32_t width,
                    int32_t height, uint8_t* patch, int32_t half) {
  // 64-bit arithmetic, because centres near the int32 limits would overflow when shifted by
  // `half`.
  const int64_t side = 2 * static_cast<int64_t>(half) + 1;
  const int64_t left = static_cast<int64_t>(center_x) - half;
  const int64_t top = static_cast<int64_t>(center_y) - half;
  // Ranges in patch coordinates that lie inside the image. With centre 0, half 1 and width 4,
  // `left` is -1 and the range is 1 to 3, so patch columns 1 and 2 take image columns 0 and 1. A
  // window wholly outside gives an empty range.
  const int64_t x_begin = std::max<int64_t>(0, -left),
                x_end = std::min<int64_t>(side, width - left);
  const int64_t y_begin = std::max<int64_t>(0, -top), y_end = std::min<int64_t>(side, height - top);
  for (int64_t y = y_begin; y < y_end; ++y) {
    for (int64_t x = x_begin; x < x_end; ++x) {
      patch[y * side + x] = image[(top + y) * width + left + x];
    }
  }
}

std::vector<uint8_t> MakeDiskPen(int32_t pen_height) {
  const int32_t p = std::max(pen_height, 0);
  // The disc is centred on index h. An even size has one row and column fewer after the centre
  // than before it: size 4 spans offsets -2 to 1.
  const int64_t h = p / 2;
  std::vector<uint8_t> pen(static_cast<size_t>(p) * p, 0);
  for (int32_t i = 0; i < p; ++i) {
    for (int32_t j = 0; j < p; ++j) {
      if ((i - h) * (i - h) + (j - h) * (j - h) <= h * h) pen[static_cast<size_t>(i) * p + j] = 255;
    }
  }
  return pen;
}

void StampPen(int32_t center_x, int32_t center_y, const uint8_t* pen, int32_t pen_width,
              int32_t pen_height, uint8_t* image, int32_t width, int32_t height) {
  const int64_t left = static_cast<int64_t>(center_x) - (pen_width + 1) / 2;
  const int64_t top = static_cast<int64_t>(center_y) - (pen_height + 1) / 2;
  for (int64_t y = std::max<int64_t>(0, -top); y < pen_height && top + y < height; ++y) {
    for (int64_t x = std::max<int64_t>(0, -left); x < pen_width && left + x < width; ++x) {
      // The sum is formed as int, at most 510, so it cannot wrap before it is limited to 255.
      uint8_t& pixel = image[(top + y) * width + left + x];
      pixel = static_cast<uint8_t>(std::min(255, pixel + pen[y * pen_width + x]));
    }
  }
}

void DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* pen,
                 int32_t pen_width, int32_t pen_height, uint8_t* image, int32_t width,
                 int32_t height) {
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  // Exact diagonals count as y-major; the minor axis therefore never moves more than the major
  // one.
  const bool x_major = std::llabs(dy) < std::llabs(dx);
  // Major and minor axes: start, step direction and length; the range of major coordinates
  // whose stamps can touch the image.
  const int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
  const int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int64_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
  // Lengths reach 2^32 - 1, and their product below still fits an unsigned 64-bit integer but not
  // a signed one.
  const uint64_t length = static_cast<uint64_t>(std::llabs(x_major ? dx : dy));
  const uint64_t minor_length = static_cast<uint64_t>(std::llabs(x_major ? dy : dx));
  const int64_t major_pen = x_major ? pen_width : pen_height;
  const int64_t major_size = x_major ? width : height;
  // For a pen of 3, lo is 0: a centre at 0 starts the pen at -2 and its last column lands on 0.
  // With image size 10, hi is 11, where the pen starts at column 9.
  const int64_t lo = (major_pen + 1) / 2 - major_pen + 1;  // leftmost centre still touching
  const int64_t hi = major_size - 1 + (major_pen + 1) / 2;
  // Steps i = 0 .. length whose major coordinate major0 + major_step * i lies in [lo, hi].
  int64_t first, last;
  if (major_step > 0) {
    first = lo - major0;
    last = hi - major0;
  } else {
    first = major0 - hi;
    last = major0 - lo;
  }
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, static_cast<int64_t>(length));
  if (first > last) return;
  // The walk's state after `first` steps, in closed form: the error starts at length / 2 and
  // loses minor_length per step, gaining length at each of the m minor steps that keep it >= 0.
  const uint64_t error0 = length / 2;
  const uint64_t i = static_cast<uint64_t>(first);
  const uint64_t drop = i * minor_length;
  // Rounds the division up. With length 5, minor length 2 and 3 steps, error0 is 2 and drop 6, so
  // minor_steps is (6 - 2 + 4) / 5 = 1 and the error 2 + 5 - 6 = 1; stepping gives 2, 0, 3, 1. A
  // zero length has zero drop, so the division by it is not reached.
  const uint64_t minor_steps = drop > error0 ? (drop - error0 + length - 1) / length : 0;
  int64_t error = static_cast<int64_t>(error0 + minor_steps * length - drop);
  int64_t major = major0 + major_step * first;
  int64_t minor = minor0 + minor_step * static_cast<int64_t>(minor_steps);
  const int64_t len = static_cast<int64_t>(length), minor_len = static_cast<int64_t>(minor_length);
  for (int64_t step = first;; ++step) {
    const int64_t x = x_major ? major : minor, y = x_major ? minor : major;
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
      StampPen(static_cast<int32_t>(x), static_cast<int32_t>(y), pen, pen_width, pen_height, image,
               width, height);
    }
    // Tested after the stamp and before the advance, so the last pixel is drawn and a line of
    // length 0 gets one stamp.
    if (step == last) break;
    major += major_step;
    error -= minor_len;
    // One correction is enough, because the minor length never exceeds the major one.
    if (error < 0) {
      minor += minor_step;
      error += len;
    }
  }
}

void AppendPatchValues(const uint8_t* patch, int32_t side, PointFeatures* point, bool products) {
  const int64_t n = static_cast<int64_t>(side) * side;
  for (int64_t a = 0; a < n; ++a)
    point->add_context_values(static_cast<float>(patch[a] * (1.0 / 255)));
  if (!products) return;
  // Starting b at a takes each unordered pair once, giving n(n + 1) / 2 products. The divisor
  // 65025 is 255 squared, so they stay within 0 to 1.
  for (int64_t a = 0; a < n; ++a) {
    for (int64_t b = a; b < n; ++b) {
      point->add_context_values(static_cast<float>(patch[b] * (patch[a] * (1.0 / 65025))));
    }
  }
}

FloatImage::FloatImage(const Image& image) {
  const uint64_t w = image.width(), h = image.height();
  // Images come from the renderer; a size beyond int32 is treated as empty.
  if (w > INT32_MAX || h > INT32_MAX || w * h > (uint64_t{1} << 31)) return;
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  values_.assign(w * h, 0.0f);
  const std::string& pixels = image.pixels();
  // Surplus bytes are ignored.
  const size_t n = std::min<size_t>(pixels.size(), values_.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast to uint8_t matters where char is signed: byte 255 would otherwise count as -1.
    values_[i] = static_cast<uint8_t>(pixels[i]) * 0.003921569f;
  }
}

void FloatImage::Rotate(int k) {
  // Reversing the whole array is a half turn, so k = 3 is this half turn followed by the quarter
  // turn below. Stored features are not turned; a filter has to run again after a rotation.
  if (k == 2 || k == 3) std::reverse(values_.begin(), values_.end());
  if (k != 1 && k != 3) return;
  const int32_t new_width = height_, new_height = width_;
  work_.assign(values_.size(), 0.0f);
  for (int32_t y = 0; y < new_height; ++y) {
    for (int32_t x = 0; x < new_width; ++x) {
      work_[static_cast<size_t>(y) * new_width + x] =
          values_[static_cast<size_t>(height_ - 1 - x) * width_ + y];
    }
  }
  values_.swap(work_);
  width_ = new_width;
  height_ = new_height;
}

void FloatImage::SobelFilter(int kind) {
  // Each side of a kernel sums to 0.5 in weight, so values from 0 to 1 give responses from -0.5 to
  // 0.5, which the offset moves to 0 to 1.
  static const float kKernels[2][3][3] = {
      {{0.125f, 0.25f, 0.125f}, {0, 0, 0}, {-0.125f, -0.25f, -0.125f}},
      {{-0.125f, 0, 0.125f}, {-0.25f, 0, 0.25f}, {-0.125f, 0, 0.125f}},
  };
  if (kind != 0 && kind != 1) {
    LOG(ERROR) << "Unsupported Sobel filtering requested: " << kind;
    features_.clear();
    return;
  }
  features_.assign(values_.size(), 0.0f);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      float sum = 0.0f;
      for (int r = 0; r < 3; ++r) {
        const int32_t yy = y - 1 + r;
        // Skipping a neighbour equals reading 0 there, so a uniformly inked image still responds
        // along its borders.
        if (yy < 0 || yy >= height_) continue;
        for (int c = 0; c < 3; ++c) {
          const int32_t xx = x - 1 + c;
          if (xx < 0 || xx >= width_) continue;
          sum += kKernels[kind][r][c] * values_[static_cast<size_t>(yy) * width_ + xx];
        }
      }
      features_[static_cast<size_t>(y) * width_ + x] = sum;
    }
  }
  offset_ = 0.5f;
}

void FloatImage::FillProfile() {
  const int32_t w = width_, h = height_;
  // Levels: h + 1 rows, the extra row below the image open (0).
  work_.assign(static_cast<size_t>(h + 1) * w, 1.0f);
  std::fill(work_.begin() + static_cast<size_t>(h) * w, work_.end(), 0.0f);
  auto level = [this, w](int32_t r, int32_t j) -> float& {
    return work_[static_cast<size_t>(r) * w + j];
  };
  auto value = [this, w](int32_t r, int32_t j) { return values_[static_cast<size_t>(r) * w + j]; };
  std::vector<int32_t> order(w);
  // Rows go from the bottom up, as each row starts from the finished levels of the row below. An
  // inner cell starts at the lowest of its three lower neighbours, but not below its own ink; the
  // side columns are open and hold no water.
  for (int32_t r = h - 1; r >= 0; --r) {
    for (int32_t j = 0; j < w; ++j) {
      if (j == 0 || j == w - 1) {
        level(r, j) = value(r, j);
      } else {
        level(r, j) =
            std::max(value(r, j),
                     std::min({1.0f, level(r + 1, j - 1), level(r + 1, j), level(r + 1, j + 1)}));
      }
    }
    for (int32_t j = 0; j < w; ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&level, r](int32_t a, int32_t b) { return level(r, a) < level(r, b); });
    // Highest level first, so that lower cells, visited later, can lower their neighbours further.
    // The level is read at the visit and includes earlier changes.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const int32_t u = *it;
      const float v = level(r, u);
      if (u > 0 && level(r, u - 1) > v) {
        for (int32_t k = u - 1;; --k) {
          // Ink below the arriving level lets it pass on. Ink equal to or above it stops the
          // spread after the cell drops to its own value, so at level 0 an empty neighbour drains
          // but passes nothing further.
          if (value(r, k) < v) {
            level(r, k) = v;
            if (k == 0 || level(r, k - 1) <= v) break;
          } else {
            level(r, k) = value(r, k);
            break;
          }
        }
      }
      for (int32_t k = u + 1; k < w; ++k) {
        const float running = level(r, k - 1);
        if (level(r, k) <= running) break;
        if (value(r, k) >= running) {
          level(r, k) = value(r, k);
          break;
        }
        level(r, k) = running;
      }
    }
  }
  // Column sums come first, row sums from index w on. No level falls below its cell's ink, so the
  // depths are never negative.
  features_.assign(static_cast<size_t>(w) + h, 0.0f);
  const float column_scale = h > 0 ? 1.0f / h : 0.0f;
  const float row_scale = w > 0 ? 1.0f / w : 0.0f;
  for (int32_t j = 0; j < w; ++j) {
    double sum = 0.0;
    for (int32_t r = 0; r < h; ++r) sum += level(r, j) - value(r, j);
    features_[j] = static_cast<float>(sum) * column_scale;
  }
  for (int32_t r = 0; r < h; ++r) {
    double sum = 0.0;
    for (int32_t j = 0; j < w; ++j) sum += level(r, j) - value(r, j);
    features_[w + r] = static_cast<float>(sum) * row_scale;
  }
  // Clears the 0.5 that an earlier SobelFilter call may have left.
  offset_ = 0.0f;
}

void FloatImage::GetFeatures(std::vector<float>* features) const {
  features->resize(features_.size());
  // The offset is added to the copy only, so repeated calls return the same values.
  for (size_t i = 0; i < features_.size(); ++i) (*features)[i] = features_[i] + offset_;
}

}  // namespace research_handwriting
