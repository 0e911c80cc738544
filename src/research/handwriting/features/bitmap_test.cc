/*
 * Checks the bitmap code bottom up: image primitives first, then lines, whole renderings with
 * their patches, and last the basin fill and rotation. Results are compared with independent
 * references where there are any: oracle lines for Sobel, an exact area average for resampling,
 * and an unclipped walk for lines. Other tests use small images whose values can be worked out by
 * hand. Render and Profile wrap the call order the code needs, so the tables below only state
 * inputs and expected results.
 */
#include "research/handwriting/features/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;
using hw_testing::OracleLines;
using hw_testing::ParseNumbers;
using hw_testing::SplitFields;

// The byte count is not compared with w * h; some tests pass too few bytes on purpose.
Image MakeImage(int w, int h, const std::vector<uint8_t>& bytes) {
  Image image;
  image.set_width(w);
  image.set_height(h);
  image.set_pixels(std::string(bytes.begin(), bytes.end()));
  return image;
}

// Converts the string's chars to unsigned values, so a pixel of 200 compares as 200 even where
// char is signed.
std::vector<uint8_t> Bytes(const Image& image) {
  return std::vector<uint8_t>(image.pixels().begin(), image.pixels().end());
}

// ---------------------------------------------------------------------------------------------
// Image primitives.

TEST(HwBitmapImageTest, SobelMatchesScipyCorrelate) {
  int cases = 0;
  for (const std::string& line : OracleLines("bitmap_oracle.py", "sobel")) {
    // The fields are the size, the bytes, and the expected features of kind 0 and kind 1.
    const auto parts = SplitFields(line, '|');
    ASSERT_EQ(parts.size(), 4u);
    const auto size = ParseNumbers<int>(parts[0]);
    const FloatImage image(MakeImage(size[0], size[1], ParseNumbers<uint8_t>(parts[1])));
    for (int kind = 0; kind < 2; ++kind) {
      FloatImage filtered = image;
      filtered.SobelFilter(kind);
      std::vector<float> features;
      filtered.GetFeatures(&features);
      const auto expected = ParseNumbers<float>(parts[2 + kind]);
      ASSERT_EQ(features.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(features[i], expected[i], 1e-6) << line << " kind " << kind << " at " << i;
      }
    }
    ++cases;
  }
  // Without this count the test would also pass if the oracle gave no lines at all.
  EXPECT_EQ(cases, 40);
}

TEST(HwBitmapImageTest, SobelOfAUniformImageAndAnUnsupportedKind) {
  FloatImage image(MakeImage(5, 4, std::vector<uint8_t>(20, 255)));
  image.SobelFilter(0);
  std::vector<float> f;
  image.GetFeatures(&f);
  // Column 2 is far enough from both sides that only the missing row matters. In the top row the
  // positive kernel row falls outside, leaving -0.5 + 0.5 = 0.
  EXPECT_NEAR(f[2], 0.0, 1e-6);          // top row: 0.5 - 0.5 v
  EXPECT_NEAR(f[1 * 5 + 2], 0.5, 1e-6);  // inside
  EXPECT_NEAR(f[3 * 5 + 2], 1.0, 1e-6);  // bottom row: 0.5 + 0.5 v

  hmm_testing::ScopedLogCapture log;
  image.SobelFilter(2);
  image.GetFeatures(&f);
  // `f` still held the 20 values of the first filter, so this also shows that GetFeatures shrinks
  // the vector.
  EXPECT_TRUE(f.empty());
  EXPECT_TRUE(log.Contains("Unsupported Sobel filtering requested: 2"));
}

// The area average in exact arithmetic: target pixel (X, Y) covers source
// [X w / W, (X + 1) w / W) x [Y h / H, (Y + 1) h / H).
double ExactAverage(const std::vector<uint8_t>& src, int w, int h, int W, int H, int X, int Y) {
  // Adds up each source pixel weighted by its overlap with the target pixel, then divides by the
  // target pixel's area in source units. For 3 pixels reduced to 2, target 0 covers source 0 to
  // 1.5: all of pixel 0 and half of pixel 1, divided by 1.5.
  long double sum = 0;
  for (int y = 0; y < h; ++y) {
    const long double oy =
        std::max(0.0L, std::min<long double>(y + 1, (Y + 1) * (long double)h / H) -
                           std::max<long double>(y, Y * (long double)h / H));
    if (oy <= 0) continue;
    for (int x = 0; x < w; ++x) {
      const long double ox =
          std::max(0.0L, std::min<long double>(x + 1, (X + 1) * (long double)w / W) -
                             std::max<long double>(x, X * (long double)w / W));
      sum += ox * oy * src[y * w + x];
    }
  }
  return static_cast<double>(sum / ((long double)w / W * h / H));
}

TEST(HwBitmapImageTest, ResampleIsTheAreaAverage) {
  // The fixed seed makes every run test the same sizes and pixels.
  std::mt19937 rng(62);
  for (int c = 0; c < 100; ++c) {
    const int w = 1 + rng() % 40, h = 1 + rng() % 40, W = 1 + rng() % 40, H = 1 + rng() % 40;
    std::vector<uint8_t> src(w * h);
    for (auto& b : src) b = rng() % 256;
    // Prefilled with 77 so that a pixel ResampleImage failed to write would tend to show up.
    std::vector<uint8_t> dst(W * H, 77);
    ResampleImage(src.data(), w, h, dst.data(), W, H);
    for (int Y = 0; Y < H; ++Y) {
      for (int X = 0; X < W; ++X) {
        // Rounding to a byte accounts for up to 0.5 of the tolerance; the rest leaves room for
        // floating-point error in the two passes.
        ASSERT_NEAR(dst[Y * W + X], ExactAverage(src, w, h, W, H, X, Y), 1.0)
            << w << "x" << h << " -> " << W << "x" << H << " at " << X << "," << Y;
      }
    }
    // The weights of each target pixel add up to 1, so a uniform image has to come back exactly,
    // not just within the tolerance.
    const std::vector<uint8_t> uniform(w * h, 93);
    ResampleImage(uniform.data(), w, h, dst.data(), W, H);
    EXPECT_EQ(dst, std::vector<uint8_t>(W * H, 93)) << w << "x" << h << " -> " << W << "x" << H;
  }
  const std::vector<uint8_t> two = {10, 20, 30, 41};
  std::vector<uint8_t> one(1);
  ResampleImage(two.data(), 2, 2, one.data(), 1, 1);
  EXPECT_EQ(one[0], 25);  // 25.25
  const std::vector<uint8_t> half = {0, 1, 0, 0};
  // The average is 1 / 4 = 0.25, which rounds down.
  ResampleImage(half.data(), 2, 2, one.data(), 1, 1);
  EXPECT_EQ(one[0], 0);
  const std::vector<uint8_t> halves = {1, 1, 0, 0};
  ResampleImage(halves.data(), 2, 2, one.data(), 1, 1);
  EXPECT_EQ(one[0], 1);  // 0.5 rounds away from zero
}

TEST(HwBitmapImageTest, ResizeKeepsAspectAndCentres) {
  Image out;
  ResizeImageKeepingAspect(MakeImage(10, 5, std::vector<uint8_t>(50, 200)), 32, 32, &out);
  ASSERT_EQ(out.width(), 32u);
  ASSERT_EQ(out.height(), 32u);
  const auto bytes = Bytes(out);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The scale is 32 / 10 = 3.2, so the content is 32 x 16 and starts at row (32 - 16) / 2 = 8.
      EXPECT_EQ(bytes[y * 32 + x], (y >= 8 && y < 24) ? 200 : 0) << x << "," << y;
    }
  }
  // A tall source fills the height.
  ResizeImageKeepingAspect(MakeImage(2, 8, std::vector<uint8_t>(16, 100)), 16, 16, &out);
  // 2 x 8 doubles to 4 x 16, which starts at column (16 - 4) / 2 = 6; column 5 is still
  // background.
  EXPECT_EQ(Bytes(out)[0 * 16 + 6], 100);
  EXPECT_EQ(Bytes(out)[0 * 16 + 5], 0);
  // Bytes that do not match the size: black, with an error.
  hmm_testing::ScopedLogCapture log;
  ResizeImageKeepingAspect(MakeImage(10, 5, std::vector<uint8_t>(49, 200)), 4, 4, &out);
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(log.entries().size(), 1u);
}

TEST(HwBitmapImageTest, PenPatchAndCentre) {
  // With h = 1 the corners are at squared distance 2 and stay out, which leaves a plus of five
  // pixels.
  EXPECT_EQ(MakeDiskPen(3), (std::vector<uint8_t>{0, 255, 0, 255, 255, 255, 0, 255, 0}));
  EXPECT_EQ(MakeDiskPen(1), std::vector<uint8_t>{255});

  std::vector<uint8_t> image(4 * 3);
  // Pixels count from 1, so a 0 in the patch can only mean a position outside the image.
  for (int i = 0; i < 12; ++i) image[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> patch(9, 0);
  CopyImagePatch(0, 0, image.data(), 4, 3, patch.data(), 1);
  // The window starts at (-1, -1): its first row and column miss the image, and the rest shows
  // image rows 0 and 1.
  EXPECT_EQ(patch, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 0, 5, 6}));
  std::vector<uint8_t> far(9, 7);
  // No column of this window overlaps the image, so the 7s have to survive.
  CopyImagePatch(std::numeric_limits<int32_t>::max(), -5, image.data(), 4, 3, far.data(), 1);
  EXPECT_EQ(far, std::vector<uint8_t>(9, 7));

  std::vector<uint8_t> target(5 * 4);
  const std::vector<uint8_t> two_by_one = {9, 8};
  CenterImage(two_by_one.data(), 2, 1, target.data(), 5, 4, 3);
  // Left is (5 - 2) / 2 = 1 and top is (4 - 1) / 2 = 1.
  EXPECT_EQ(target[1 * 5 + 1], 9);
  EXPECT_EQ(target[1 * 5 + 2], 8);
  EXPECT_EQ(target[0], 3);

  // Stamps add and saturate.
  std::vector<uint8_t> canvas(5 * 5, 200);
  const auto pen = MakeDiskPen(3);
  StampPen(2, 2, pen.data(), 3, 3, canvas.data(), 5, 5);
  // 200 + 255 is limited to 255 and does not wrap. The pen's corner lands on pixel 0 but is 0
  // itself, so the 200 there stays.
  EXPECT_EQ(canvas[1 * 5 + 1], 255);  // pen centre lands at (2 - 2 + 1, ...)
  EXPECT_EQ(canvas[0], 200);
  // The pen would start at column -102, so the loop begins past the pen's width and never runs.
  // The call only has to return without touching memory outside the canvas.
  StampPen(-100, 3, pen.data(), 3, 3, canvas.data(), 5, 5);  // outside: nothing
}

TEST(HwBitmapImageTest, PatchValues) {
  const std::vector<uint8_t> patch = {255, 0, 51, 102};
  PointFeatures point;
  AppendPatchValues(patch.data(), 2, &point, true);
  // Four positions give 4 single values and 4 * 5 / 2 = 10 products, in the order (0, 0), (0, 1),
  // (0, 2), (0, 3), (1, 1) and so on. The bytes 51 and 102 stand for 0.2 and 0.4, so the last
  // product is 0.16.
  ASSERT_EQ(point.context_values_size(), 4 + 10);
  EXPECT_FLOAT_EQ(point.context_values(0), 1.0f);
  EXPECT_FLOAT_EQ(point.context_values(2), 0.2f);
  EXPECT_FLOAT_EQ(point.context_values(4), 1.0f);      // (0, 0)
  EXPECT_FLOAT_EQ(point.context_values(4 + 2), 0.2f);  // (0, 2)
  EXPECT_FLOAT_EQ(point.context_values(13), 0.16f);    // (3, 3)
}

TEST(HwBitmapDeathTest, CentreChecks) {
  std::vector<uint8_t> a(16), b(16);
  EXPECT_DEATH(CenterImage(a.data(), 4, 1, b.data(), 3, 5, 0),
               "Check failed: src_width <= target_width Source image cannot be wider than target");
  // Both sides are too large here; the message shows that the width is checked first.
  EXPECT_DEATH(CenterImage(a.data(), 4, 4, b.data(), 3, 3, 0),
               "Check failed: src_width <= target_width");
  EXPECT_DEATH(
      CenterImage(a.data(), 1, 4, b.data(), 3, 3, 0),
      "Check failed: src_height <= target_height Source image cannot be higher than target");
}

// ---------------------------------------------------------------------------------------------
// Lines.

// The walk as written: stamp, step along the major axis, step along the minor one when the
// error turns negative.
void PlainLine(int x0, int y0, int x1, int y1, const std::vector<uint8_t>& pen, int p,
               std::vector<uint8_t>* image, int w, int h) {
  const int dx = x1 - x0, dy = y1 - y0;
  // Ties count as y-major, as in DrawPenLine. The two walks have to agree on this to visit the
  // same pixels.
  const bool x_major = std::abs(dy) < std::abs(dx);
  const int len = x_major ? std::abs(dx) : std::abs(dy);
  const int minor = x_major ? std::abs(dy) : std::abs(dx);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // Starts at the first end and walks every step, leaving all clipping to StampPen. That makes it
  // slow for long lines but independent of the closed form under test.
  int error = len / 2, x = x0, y = y0;
  for (int i = 0;; ++i) {
    StampPen(x, y, pen.data(), p, p, image->data(), w, h);
    if (i == len) break;
    if (x_major)
      x += sx;
    else
      y += sy;
    error -= minor;
    if (error < 0) {
      if (x_major)
        y += sy;
      else
        x += sx;
      error += len;
    }
  }
}

TEST(HwBitmapLineTest, ClippedWalkEqualsThePlainWalk) {
  std::mt19937 rng(6262);
  // Odd and even pens round differently in (p + 1) / 2: sizes 3 and 4 both shift by 2, so their
  // touching ranges differ on one side only.
  for (int p : {1, 3, 4}) {
    const auto pen = MakeDiskPen(p);
    for (int c = 0; c < 400; ++c) {
      const int w = 5 + rng() % 30, h = 5 + rng() % 30;
      // Gives values from -size to 2 * size - 1, so about a third lie before the image, a third
      // inside and a third beyond. Lines that enter, leave, cross or miss the image all get a
      // chance to occur.
      auto coordinate = [&rng](int size) { return static_cast<int>(rng() % (3 * size)) - size; };
      const int x0 = coordinate(w), y0 = coordinate(h), x1 = coordinate(w), y1 = coordinate(h);
      std::vector<uint8_t> plain(w * h, 0), clipped(w * h, 0);
      PlainLine(x0, y0, x1, y1, pen, p, &plain, w, h);
      DrawPenLine(x0, y0, x1, y1, pen.data(), p, p, clipped.data(), w, h);
      ASSERT_EQ(clipped, plain) << x0 << "," << y0 << " -> " << x1 << "," << y1 << " in " << w
                                << "x" << h << " pen " << p;
    }
  }
  // Ends far outside still draw the visible part.
  const auto pen = MakeDiskPen(1);
  std::vector<uint8_t> image(10 * 10, 0);
  // The length of 4000000000 does not fit an int32_t. Only the steps with centres 1 to 10 can
  // touch a 10-pixel row, so the walk takes ten stamps and not billions.
  DrawPenLine(-2000000000, 5, 2000000000, 5, pen.data(), 1, 1, image.data(), 10, 10);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(image[4 * 10 + x], 255) << x;  // one pixel up and left
  std::vector<uint8_t> point(9, 0);
  DrawPenLine(1, 1, 1, 1, pen.data(), 1, 1, point.data(), 3, 3);
  EXPECT_EQ(point[0], 255);  // a pen of one pixel lands at (c - 1, c - 1)
}

// ---------------------------------------------------------------------------------------------
// Rendering.

struct Rendered {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  // The number of non-zero bytes, however strong they are.
  int ink_pixels = 0;
};

Rendered Render(const Ink& ink, const InkFeatureSettings& settings) {
  InkFeatures features;
  // RenderInkBitmap insists on one stroke entry per ink stroke, even for strokes without points.
  for (int s = 0; s < ink.strokes_size(); ++s) features.add_strokes();
  RenderInkBitmap(ink, settings, &features);
  Rendered r;
  r.width = features.bitmap().width();
  r.height = features.bitmap().height();
  r.bytes = Bytes(features.bitmap());
  for (uint8_t b : r.bytes) r.ink_pixels += b != 0;
  // Checked here so that every rendering in these tests also verifies the stored scale.
  EXPECT_EQ(features.bitmap_scale(), settings.bitmap_height() - settings.bitmap_pen_height());
  return r;
}

TEST(HwBitmapRenderTest, Cases) {
  InkFeatureSettings defaults;
  InkFeatureSettings dots;
  dots.set_bitmap_draw_dots(true);
  Ink pen_up = MakeInk("0,0 10,10|0,10 10,0");
  pen_up.mutable_strokes(1)->set_pen_down(false);
  InkFeatureSettings raw_dots = dots;
  raw_dots.set_bitmap_normalize_size(false);
  InkFeatureSettings raw;
  raw.set_bitmap_normalize_size(false);
  struct Case {
    const char* name;
    Ink ink;
    InkFeatureSettings settings;
    // A negative width is not compared.
    int width;
    int ink_pixels;  // -1: some
  };
  // Default height 32 and pen 3 give scale 29. An ink without extent gets the least width, 3 + 1 =
  // 4; the 2:1 ink is normalised to x = 2 and gets 3 + 58 = 61. A lone dot shows the five pixels
  // of the pen's plus.
  const Case cases[] = {
      {"empty", Ink(), defaults, 4, 0},
      {"empty strokes", MakeInk("|"), defaults, 4, 0},
      {"2:1", MakeInk("0,0 20,10"), defaults, 61, -1},
      {"single point without dots", MakeInk("5,5"), defaults, 4, 0},
      // Normalised to (0, 0): only the pen's corner pixel, background, falls in the image.
      {"normalised dot", MakeInk("5,5"), dots, 4, 0},
      // A dot at its raw coordinates; the width maps x = 10 by the scale 29.
      {"raw dot", MakeInk("10,10"), raw_dots, 3 + 290, 5},
      {"raw point without dots", MakeInk("10,10"), raw, 3 + 290, 0},
      {"pen-up stroke", pen_up, defaults, -1, -1},
  };
  for (const Case& c : cases) {
    const Rendered r = Render(c.ink, c.settings);
    EXPECT_EQ(r.height, 32) << c.name;
    EXPECT_EQ(r.bytes.size(), static_cast<size_t>(r.width) * r.height) << c.name;
    if (c.width >= 0) {
      EXPECT_EQ(r.width, c.width) << c.name;
    }
    if (c.ink_pixels >= 0) {
      EXPECT_EQ(r.ink_pixels, c.ink_pixels) << c.name;
    }
    if (c.ink_pixels < 0) {
      EXPECT_GT(r.ink_pixels, 0) << c.name;
    }
  }
  // The pen-up stroke draws nothing: only the down stroke's pixels.
  const Rendered down_only = Render(MakeInk("0,0 10,10"), defaults);
  // Both strokes span the same box, so leaving one out changes neither the normalisation nor the
  // width, and the images can be compared byte by byte.
  EXPECT_EQ(Render(pen_up, defaults).bytes, down_only.bytes);
  // Raw coordinates of a dot: stamped at the truncated point.
  // Raw coordinates of a dot: stamped at the truncated point, (2, 2), whose pen's centre lands
  // at (1, 1); the line's ends are mapped by the scale and the pen offset instead.
  const Rendered raw_dot = Render(MakeInk("50,20 50,21|2.9,2.9"), raw_dots);
  EXPECT_EQ(raw_dot.bytes[1 * raw_dot.width + 1], 255);
  EXPECT_EQ(raw_dot.bytes[0], 0);
}

TEST(HwBitmapRenderTest, StrokesSaturate) {
  const Rendered once = Render(MakeInk("0,0 10,10"), InkFeatureSettings());
  // Draws the same stroke three times over.
  const Rendered twice = Render(MakeInk("0,0 10,10|0,0 10,10|0,0 10,10"), InkFeatureSettings());
  ASSERT_EQ(once.bytes.size(), twice.bytes.size());
  for (size_t i = 0; i < once.bytes.size(); ++i) {
    EXPECT_GE(twice.bytes[i], once.bytes[i]) << i;
    if (once.bytes[i] != 0) {
      // Repeated stamps add up, so inked pixels must sit at 255 and must not have wrapped to a
      // smaller value.
      EXPECT_EQ(twice.bytes[i], 255) << i;
    }
  }
}

TEST(HwBitmapRenderTest, HugeAndNaNCoordinatesStayBounded) {
  InkFeatureSettings raw;
  raw.set_bitmap_normalize_size(false);
  raw.set_bitmap_draw_dots(true);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Ink ink = MakeInk("-1e30,-1e30 1e30,1e30|1e30,0 0,1e30|3e38,5|1,1 2,2");
  // Only the last point's x becomes NaN. It has to be ignored for the width and must not upset the
  // drawing.
  ink.mutable_strokes(3)->set_x(1, nan);
  const Rendered r = Render(ink, raw);
  // The largest x is about 3e38; the cap of 100 * 29 = 2900 applies before the width becomes an
  // integer.
  EXPECT_EQ(r.width, 3 + 2900);  // capped at the widest a normalised ink gives
  EXPECT_GT(r.ink_pixels, 0);
  // Normalised, NaN coordinates too.
  const Rendered n = Render(ink, InkFeatureSettings());
  EXPECT_EQ(n.height, 32);
}

TEST(HwBitmapRenderTest, Patches) {
  InkFeatureSettings settings;
  // Radius 2 gives a 5 x 5 window and radius 0 a single pixel. Both are resampled to the same
  // side, so they add equally many values.
  settings.add_context_radii(2);
  settings.add_context_radii(0);
  const Ink ink = MakeInk("0,0 10,10|5,5");
  InkFeatures features;
  for (int s = 0; s < 2; ++s) features.add_strokes();
  RenderInkBitmap(ink, settings, &features);
  // The point entries have to exist before the extraction, which fills only entries it finds.
  features.mutable_strokes(0)->add_points();
  features.mutable_strokes(0)->add_points();
  features.mutable_strokes(1)->add_points();
  ExtractBitmapPatchFeatures(ink, settings, &features);
  for (int s = 0; s < 2; ++s) {
    for (const PointFeatures& p : features.strokes(s).points())
      EXPECT_EQ(p.context_values_size(), 18);
  }
  // The first point sits at the bitmap's corner (no pen offset): part of its patch is outside.
  settings.set_context_quadratic_features(true);
  // The copy keeps the bitmap and its scale, so no second rendering is needed. The old context
  // values have to go, because the extraction appends.
  InkFeatures quadratic = features;
  for (auto& stroke : *quadratic.mutable_strokes()) {
    for (auto& point : *stroke.mutable_points()) point.clear_context_values();
  }
  ExtractBitmapPatchFeatures(ink, settings, &quadratic);
  // Each radius adds 9 values and 9 * 10 / 2 = 45 products.
  EXPECT_EQ(quadratic.strokes(0).points(0).context_values_size(), 2 * (9 + 45));
  for (const float v : quadratic.strokes(0).points(0).context_values()) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(HwBitmapDeathTest, RenderChecks) {
  const Ink ink = MakeInk("0,0 1,1");
  // Has no stroke entries while the ink has one stroke, so both entry points stop at their first
  // check.
  InkFeatures wrong;
  EXPECT_DEATH(RenderInkBitmap(ink, InkFeatureSettings(), &wrong),
               "Check failed: inkfeatures->strokes_size\\(\\) == ink.strokes_size\\(\\) "
               "inkfeatures do not match ink");
  EXPECT_DEATH(ExtractBitmapPatchFeatures(ink, InkFeatureSettings(), &wrong),
               "Check failed: inkfeatures->strokes_size\\(\\) == normalized_ink.strokes_size\\(\\) "
               "Inkfeatures do not match ink");
  InkFeatures features;
  features.add_strokes();
  InkFeatureSettings settings;
  // Each step repairs the previous setting and breaks the next one, so the checks are reached one
  // at a time. Equal heights, the last case, would give a scale of 0.
  settings.set_bitmap_pen_height(0);
  EXPECT_DEATH(RenderInkBitmap(ink, settings, &features),
               "Check failed: pen_height > 0 Pen size is non positive.");
  settings.set_bitmap_pen_height(3);
  settings.set_bitmap_height(0);
  EXPECT_DEATH(RenderInkBitmap(ink, settings, &features),
               "Check failed: settings.bitmap_height\\(\\) > 0 Bitmap height should be positive.");
  settings.set_bitmap_height(3);
  EXPECT_DEATH(RenderInkBitmap(ink, settings, &features),
               "Check failed: pen_height < settings.bitmap_height\\(\\) Pen height must be smaller "
               "than bitmap height");
}

// ---------------------------------------------------------------------------------------------
// Basin fill and rotation.

std::vector<float> Profile(int w, int h, const std::vector<uint8_t>& bytes, int rotation = 0) {
  // The result holds one value per column and then one per row, with width and height taken after
  // the rotation.
  FloatImage image(MakeImage(w, h, bytes));
  image.Rotate(rotation);
  image.FillProfile();
  std::vector<float> f;
  image.GetFeatures(&f);
  return f;
}

TEST(HwBitmapFillTest, Cases) {
  // An empty image drains through the open bottom and sides; a full one has no room for water.
  // Both give zeros, one for each of 4 columns and 3 rows.
  EXPECT_EQ(Profile(4, 3, std::vector<uint8_t>(12, 0)), std::vector<float>(7, 0.0f));
  EXPECT_EQ(Profile(4, 3, std::vector<uint8_t>(12, 255)), std::vector<float>(7, 0.0f));
  // A closed ring of ink, 5 x 4 with a 3 x 2 hole: depth 1 inside.
  const std::vector<uint8_t> ring = {255, 255, 255, 255, 255,  //
                                     255, 0,   0,   0,   255,  //
                                     255, 0,   0,   0,   255,  //
                                     255, 255, 255, 255, 255};
  // The ring is closed on every side, so the same six pixels hold water whichever side faces down.
  for (int rotation = 0; rotation < 4; ++rotation) {
    const auto f = Profile(5, 4, ring, rotation);
    const bool turned = rotation % 2 == 1;
    const int w = turned ? 4 : 5, h = turned ? 5 : 4;
    ASSERT_EQ(f.size(), static_cast<size_t>(w + h));
    float total = 0;
    // Column values are scaled by 1 / height; multiplying by the height recovers the depths.
    for (int j = 0; j < w; ++j) total += f[j] * h;
    EXPECT_NEAR(total, 6.0f, 1e-5) << rotation;  // six pixels one deep
  }
  const auto f = Profile(5, 4, ring);
  // Column 1 has two water pixels among 4 rows, and row 1 has three among 5 columns.
  EXPECT_NEAR(f[1], 2.0f / 4, 1e-6);
  EXPECT_NEAR(f[0], 0.0f, 1e-6);
  EXPECT_NEAR(f[5 + 1], 3.0f / 5, 1e-6);
  // A bar five pixels long on the bottom row of a 7 x 3 image: only the pixel above its middle
  // holds water (level 1); its neighbours drain past the bar's ends.
  std::vector<uint8_t> bar(21, 0);
  for (int x = 1; x <= 5; ++x) bar[2 * 7 + x] = 255;
  // In the middle row, columns 1 and 5 start at 0 because they see the open corners below. They
  // drain columns 2 and 4, and the spread ends there, as an empty cell does not pass on level 0.
  // In the top row, column 3 sees those drained cells diagonally and stays empty.
  const auto b = Profile(7, 3, bar);
  const std::vector<float> expected_columns = {0, 0, 0, 1.0f / 3, 0, 0, 0};
  for (int j = 0; j < 7; ++j) EXPECT_NEAR(b[j], expected_columns[j], 1e-6) << j;
  EXPECT_NEAR(b[7 + 0], 0, 1e-6);
  EXPECT_NEAR(b[7 + 1], 1.0f / 7, 1e-6);
  EXPECT_NEAR(b[7 + 2], 0, 1e-6);
}

TEST(HwBitmapFillTest, Rotate) {
  // 3 wide, 2 high: rows (1 2 3) (4 5 6).
  const Image image = MakeImage(3, 2, {51, 102, 153, 204, 255, 0});
  auto values = [](const FloatImage& f) {
    std::vector<int> out;
    // The floats are only close to byte / 255, so they are rounded back before the comparison.
    for (float v : f.values()) out.push_back(static_cast<int>(std::lround(v * 255)));
    return out;
  };
  FloatImage quarter(image);
  quarter.Rotate(1);
  EXPECT_EQ(quarter.width(), 2);
  EXPECT_EQ(quarter.height(), 3);
  // The left column, read from the bottom up, becomes the top row: 204, 51.
  EXPECT_EQ(values(quarter), (std::vector<int>{204, 51, 255, 102, 0, 153}));
  FloatImage half(image);
  half.Rotate(2);
  EXPECT_EQ(values(half), (std::vector<int>{0, 255, 204, 153, 102, 51}));
  FloatImage three(image);
  three.Rotate(3);
  // The right column, read downwards, becomes the top row: 153, 0.
  EXPECT_EQ(values(three), (std::vector<int>{153, 0, 102, 255, 51, 204}));
  FloatImage none(image);
  // Four quarter turns are the identity anyway; the code gets there by ignoring the value.
  none.Rotate(4);
  EXPECT_EQ(values(none), (std::vector<int>{51, 102, 153, 204, 255, 0}));
  // Bytes the image lacks count as 0.
  const FloatImage short_image(MakeImage(3, 2, {255}));
  EXPECT_EQ(values(short_image), (std::vector<int>{255, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace research_handwriting
