/*
 * Turns handwriting ink into a grid of stroke-direction strengths. An ink is scaled into an image
 * box, optionally linked with pen-up strokes, resampled and smoothed, then each point's direction
 * is drawn into per-direction planes, which are pooled into grid cells with Gaussian weights and
 * square-rooted. The square variant can also even out the ink with a quadratic mapping; the
 * variable-width variant widens the image with the ink, and the pointwise extractor looks up each
 * point's cell in its result. Two buffers outlive a call: a locked process-wide cache of square
 * cell weights and a per-thread plane buffer, which must be cleared before drawing because drawing
 * accumulates.
 */
#include "research/handwriting/features/eight_direction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/saturating_cast.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

// Single-precision machine epsilon, 2^-23. SolveQuadraticThroughPoints treats a smaller pivot as
// zero.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr double kPi = 3.14159265358979323846;
// The flattest aspect a size-normalised ink gives (its height is at least 1 % of its width).
constexpr float kMinAspect = 0.01f;

// Taking the shorter list keeps index reads in range when a stroke has unequal numbers of x and y
// values.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

// Drawing, pooling and the dimensionality all size their data from this count, so a new kind of
// plane must be added here.
int32_t PlaneCount(const EightDirectionFeatureSettings& s) {
  return s.direction_planes() + (s.endpoint_planes() ? 2 : 0);
}

// When hi is below lo the result is lo, because the lower bound is applied last.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// The geometry of the variable-width variant: width W and columns C for aspect `aspect`.
void VariableGeometry(float aspect, const EightDirectionFeatureSettings& s, int32_t* width,
                      int32_t* columns) {
  // The floor prevents a division by zero and caps the width at about 100 times image_size.
  aspect = std::max(aspect, kMinAspect);
  const int32_t size = s.image_size();
  *width = std::max(1, SaturatingFloatToInt(std::ceil(static_cast<float>(size) / aspect)));
  // Whole cells round the width up to a multiple of the cell size. With image_size 64, grid_size 8
  // and aspect 0.6, the width starts as ceil(106.7) = 107, k is 8, columns become 14 and the width
  // grows to 112. Without whole cells the width stays 107 and columns are ceil(13.3) = 14.
  if (s.whole_cells()) {
    const int32_t k = std::max(1, size / std::max(1, s.grid_size()));
    *columns = static_cast<int32_t>((static_cast<int64_t>(*width) + k - 1) / k);
    *width = k * *columns;
  } else {
    *columns =
        std::max(1, SaturatingFloatToInt(std::ceil(static_cast<float>(s.grid_size()) / aspect)));
  }
}

// The process-wide cache of square geometries; entries never change once inserted.
const CellWeights* CachedCellWeights(int32_t columns, int32_t rows, int32_t width, int32_t height,
                                     int32_t radius) {
  // Both objects are allocated once and not deleted, so returned pointers stay usable until the
  // process ends, even during static destruction.
  static Mutex* const mutex = new Mutex;
  static auto* const cache = new std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>,
                                          std::unique_ptr<CellWeights>>;
  // The lock also covers Build, so threads asking for the same new geometry build it once and none
  // sees a half-filled entry.
  ScopedMutexLock lock(mutex);
  // operator[] inserts a null pointer for an unseen key, which is how the first use is recognised
  // below.
  auto& entry = (*cache)[std::make_tuple(columns, rows, width, height, radius)];
  if (entry == nullptr) {
    entry.reset(new CellWeights);
    entry->Build(columns, rows, width, height, radius);
  }
  return entry.get();
}

// Adds one image row to the cells: first its weighted sums per cell column (pixels within the
// radius only), then those sums times each cell row's weight. Separable, so a row costs
// O(positive pixels x window + window x columns).
void AddRowToCells(const float* row, int32_t y, const CellWeights& w, float* out,
                   std::vector<float>* column_sums) {
  // The caller reuses this buffer for successive rows, so the sums of the previous row must go
  // first.
  std::fill(column_sums->begin(), column_sums->end(), 0.0f);
  bool any = false;
  for (int32_t x = 0; x < w.width; ++x) {
    const float v = row[x];
    // Written as a negation so that NaN is skipped along with zero and negative values.
    if (!(v > 0.0f)) continue;
    any = true;
    const int32_t cell = x / w.cell_width;
    // The radius counts cells, not pixels: with cell_width 8 and radius 1, pixel 20 lies in cell 2
    // and feeds columns 1 to 3. Pixels left over when the width is not a multiple of the cell size
    // get a cell index past the last column, and the bounds trim it.
    const int32_t j_end = std::min(w.columns - 1, cell + w.radius);
    for (int32_t j = std::max(0, cell - w.radius); j <= j_end; ++j) {
      (*column_sums)[j] += v * w.horizontal[static_cast<size_t>(j) * w.width + x];
    }
  }
  if (!any) return;
  const int32_t cell = y / w.cell_height;
  const int32_t i_end = std::min(w.rows - 1, cell + w.radius);
  // The same window rule applied to rows. It has to match the window in CellWeights::Build, or the
  // normalizer would divide by the weight of different pixels.
  for (int32_t i = std::max(0, cell - w.radius); i <= i_end; ++i) {
    const float vy = w.vertical[static_cast<size_t>(i) * w.height + y];
    float* cells = out + static_cast<size_t>(i) * w.columns;
    for (int32_t j = 0; j < w.columns; ++j) cells[j] += vy * (*column_sums)[j];
  }
}

// The weights of a geometry: cached for square ones, else built into `own`.
const CellWeights* WeightsFor(int32_t columns, int32_t rows, int32_t width, int32_t height,
                              int32_t radius, std::unique_ptr<CellWeights>* own) {
  if (width == height && columns == rows) {
    return CachedCellWeights(columns, rows, width, height, radius);
  }
  // The width of such a geometry follows the ink's aspect, so caching it would add an entry for
  // each new width. The result lives only as long as `own`.
  own->reset(new CellWeights);
  (*own)->Build(columns, rows, width, height, radius);
  return own->get();
}

// True when every value of the row is +0.0: most rows of most planes are.
bool AllZeroBits(const float* row, int32_t width) {
  uint32_t bits = 0;
  for (int32_t x = 0; x < width; ++x) {
    uint32_t b;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules. Minus
    // zero has its sign bit set, so it counts as non-zero and merely costs the row its shortcut.
    std::memcpy(&b, &row[x], sizeof(b));
    bits |= b;
  }
  return bits == 0;
}

// Grid features of the planes, thickened first when `thicken`; the thickened planes are made
// one row at a time (3 x 3 maximum = vertical maximum of horizontal maxima), never stored.
void PlanesToCells(const std::vector<float>& planes, std::vector<float>* features,
                   const EightDirectionFeatureSettings& s, int32_t width, int32_t columns,
                   bool thicken) {
  const int32_t rows = s.grid_size(), height = s.image_size(), radius = s.sampling_reach();
  const int32_t count = PlaneCount(s);
  features->assign(
      static_cast<size_t>(std::max(count, 0)) * std::max(rows, 0) * std::max(columns, 0), 0.0f);
  // The output has already been sized and zeroed, so a degenerate geometry still returns a vector
  // of the expected length.
  if (rows <= 0 || columns <= 0 || width <= 0 || height <= 0 || count <= 0) return;
  std::unique_ptr<CellWeights> own;
  const CellWeights& weights = *WeightsFor(columns, rows, width, height, radius, &own);
  const size_t plane_size = static_cast<size_t>(width) * height;
  const size_t cells = static_cast<size_t>(rows) * columns;
  std::vector<float> column_sums(columns);
  std::vector<float> row_max, thick(thicken ? width : 0);
  std::vector<char> row_has;
  if (thicken) {
    row_max.assign(plane_size, 0.0f);
    row_has.assign(height, 0);
  }
  // Stops at the last complete plane in the input; the features of absent planes stay 0.
  for (int32_t p = 0; p < count && (p + 1) * plane_size <= planes.size(); ++p) {
    const float* plane = &planes[p * plane_size];
    float* out = &(*features)[p * cells];
    if (!thicken) {
      for (int32_t y = 0; y < height; ++y) {
        AddRowToCells(plane + static_cast<size_t>(y) * width, y, weights, out, &column_sums);
      }
    } else {
      for (int32_t y = 0; y < height; ++y) {
        const float* in = plane + static_cast<size_t>(y) * width;
        // row_max is not cleared between planes, so a row skipped here still holds maxima of an
        // earlier plane. The row_has test in the second pass is what keeps those stale values out.
        row_has[y] = !AllZeroBits(in, width);
        if (!row_has[y]) continue;
        // Horizontal maxima (with 0): the ends by hand, the inside in one straight loop.
        float* m = &row_max[static_cast<size_t>(y) * width];
        m[0] = std::max(0.0f, in[0]);
        if (width > 1) {
          m[0] = std::max(m[0], in[1]);
          // The last pixel has only a left neighbour. With a width of 1 this branch is skipped,
          // since in[width - 2] would lie before the row.
          m[width - 1] = std::max(std::max(0.0f, in[width - 1]), in[width - 2]);
        }
        for (int32_t x = 1; x + 1 < width; ++x) {
          m[x] = std::max(std::max(std::max(0.0f, in[x - 1]), in[x]), in[x + 1]);
        }
      }
      // Needs the finished horizontal maxima of the row below as well as the one above, hence a
      // second pass over the rows.
      for (int32_t y = 0; y < height; ++y) {
        const int32_t y0 = std::max(0, y - 1), y1 = std::min(height - 1, y + 1);
        bool any = false;
        for (int32_t yy = y0; yy <= y1; ++yy) any |= row_has[yy] != 0;
        // A row with no ink in itself or its neighbours adds nothing, so the pooling is skipped.
        if (!any) continue;
        std::fill(thick.begin(), thick.end(), 0.0f);
        for (int32_t yy = y0; yy <= y1; ++yy) {
          if (!row_has[yy]) continue;
          const float* m = &row_max[static_cast<size_t>(yy) * width];
          for (int32_t x = 0; x < width; ++x) thick[x] = std::max(thick[x], m[x]);
        }
        AddRowToCells(thick.data(), y, weights, out, &column_sums);
      }
    }
    for (size_t k = 0; k < cells; ++k) {
      // Dividing by the summed weights turns the cell into a weighted average: a plane filled with
      // ones gives 1 in the cells at the border too, where fewer pixels contribute. Cells of zero
      // total weight are left undivided.
      const float n = weights.normalizer[k];
      if (n > 0.0f) out[k] /= n;
    }
  }
}

// Direction planes of the call, in a buffer kept per thread: a character's planes are over
// 100 KB, and a fresh allocation of that size costs more than drawing them.
std::vector<float>* PlaneScratch() {
  // The returned buffer is cleared but keeps its last size; ComputeDirectionPlanes resizes it if
  // the geometry changed. A second call on the same thread wipes the planes, so the first result
  // must be used up before then.
  thread_local std::vector<float> planes;
  std::fill(planes.begin(), planes.end(), 0.0f);
  return &planes;
}

}  // namespace

// Scales both axes by one factor and centres the ink in a box of box_width by image_size. For x 0
// to 20 and y 0 to 40 in a 64 by 64 box with the aspect kept, the scale is min(1.6, 3.2) = 1.6 and
// shift_x is 16, so x runs from 16 to 48 and y from 0 to 64.
void LinearNormalizeToBox(const EightDirectionFeatureSettings& s, int32_t box_width, Ink* ink) {
  BoundingBox box;
  InkBoundingBox(*ink, &box);
  const double height = s.image_size();
  const double w = box.max_x() - box.min_x(), h = box.max_y() - box.min_y();
  // The floor of 1 on each extent lets a dot or a straight line through without dividing by zero.
  // With keep_aspect_ratio off, the factor is the image height whatever the extent of the ink.
  const double scale = s.keep_aspect_ratio()
                           ? std::min(height / std::max(h, 1.0), box_width / std::max(w, 1.0))
                           : height;
  const float sum_x = box.max_x() + box.min_x();
  const float sum_y = box.max_y() + box.min_y();
  // Half the coordinate sum is the centre of the bounding box, so this shift sends that centre to
  // the middle of the target box.
  const double shift_x = (box_width - sum_x * scale) * 0.5;
  const double shift_y = (height - sum_y * scale) * 0.5;
  for (Stroke& stroke : *ink->mutable_strokes()) {
    for (float& x : *stroke.mutable_x()) x = static_cast<float>(x * scale + shift_x);
    for (float& y : *stroke.mutable_y()) y = static_cast<float>(y * scale + shift_y);
  }
}

// Finds a + b*x + c*x*x that takes left to new_left, right to new_right and middle to the midpoint
// of the two, by Gauss-Jordan elimination on the 3 by 4 system. The three inputs must be distinct
// for a unique solution.
void SolveQuadraticThroughPoints(float left, float middle, float right, float new_left,
                                 float new_right, float* a, float* b, float* c) {
  const float xs[3] = {left, middle, right};
  const float ys[3] = {new_left, (new_left + new_right) / 2.0f, new_right};
  float m[3][4];
  for (int r = 0; r < 3; ++r) {
    m[r][0] = 1.0f;
    m[r][1] = xs[r];
    m[r][2] = xs[r] * xs[r];
    m[r][3] = ys[r];
  }
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r) {
      // Choosing the largest remaining entry as pivot limits rounding error, which matters because
      // the columns hold 1, x and x squared and differ widely in size.
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    }
    // Also true for a NaN pivot. Elimination then stops rather than divide by it, and the outputs
    // are read from the rows as far as they were reduced.
    if (!(std::fabs(m[pivot][col]) >= kEpsilon)) break;
    if (pivot != col) std::swap(m[pivot], m[col]);
    const float p = m[col][col];
    for (int k = col; k < 4; ++k) m[col][k] /= p;
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const float factor = m[r][col];
      for (int k = col; k < 4; ++k) m[r][k] -= factor * m[col][k];
    }
  }
  *a = m[0][3];
  *b = m[1][3];
  *c = m[2][3];
}

// Keeps the mapping from folding the ink over itself. The slope b + 2*c*x is linear in x, so
// testing it at both ends covers the whole interval.
void FitMonotoneQuadratic(float left, float middle, float right, float new_left, float new_right,
                          float* a, float* b, float* c) {
  SolveQuadraticThroughPoints(left, middle, right, new_left, new_right, a, b, c);
  if ((*b) + 2.0 * (*c) * left < 0) {
    // The weights are 1 - 1/sqrt(2) and 1/sqrt(2); a middle placed there makes the slope at left
    // exactly zero. On 0 to 1 mapped to 0 to 1, a middle of 0.9 gives b of about -3.44, and the
    // refit at 0.7071 gives x squared.
    const float refit = static_cast<float>(0.2928932188134524 * left + 0.7071067811865476 * right);
    SolveQuadraticThroughPoints(left, refit, right, new_left, new_right, a, b, c);
  }
  if ((*b) + 2.0 * (*c) * right < 0) {
    // The mirror case: with the middle at 0.2929 of the interval the slope at right is zero, as in
    // 1 - (1 - x)^2.
    const float refit = static_cast<float>(0.7071067811865476 * left + 0.2928932188134524 * right);
    SolveQuadraticThroughPoints(left, refit, right, new_left, new_right, a, b, c);
  }
  // Rounding can leave the zero slope of a refit slightly negative, hence the tolerance; a larger
  // violation aborts.
  CHECK((*b) + 2.0 * (*c) * left >= -0.0001);
  CHECK((*b) + 2.0 * (*c) * right >= -0.0001);
}

// Measures mean and spread on `statistics` but moves the points of `target`, so the ink that sets
// the mapping can differ from the ink that receives it. Each axis gets its own quadratic, which
// puts the mean near the image centre and evens out a lopsided spread.
void NonlinearNormalize(const Ink& statistics, Ink* target,
                        const EightDirectionFeatureSettings& s) {
  if (!s.nonlinear_normalization()) return;
  int64_t n = 0;
  float sum_x = 0.0f, sum_y = 0.0f;
  for (const Stroke& stroke : statistics.strokes()) {
    for (int i = 0; i < PointCount(stroke); ++i, ++n) {
      sum_x += stroke.x(i);
      sum_y += stroke.y(i);
    }
  }
  // With no points there is no mean to divide out, and the target stays as it is.
  if (n == 0) return;
  const float mx = sum_x / n, my = sum_y / n;
  double left = 0, right = 0, up = 0, down = 0;
  int64_t n_left = 0, n_right = 0, n_up = 0, n_down = 0;
  for (const Stroke& stroke : statistics.strokes()) {
    for (int i = 0; i < PointCount(stroke); ++i) {
      const double dx = stroke.x(i) - mx, dy = stroke.y(i) - my;
      // The spread is taken separately on each side of the mean, so a long tail on one side does
      // not widen the other. A point exactly on the mean counts as right or down.
      if (stroke.x(i) < mx) {
        left += dx * dx;
        ++n_left;
      } else {
        right += dx * dx;
        ++n_right;
      }
      if (stroke.y(i) < my) {
        up += dy * dy;
        ++n_up;
      } else {
        down += dy * dy;
        ++n_down;
      }
    }
  }
  auto spread = [](double sum, int64_t count) {
    // Root mean square distance from the mean, at least 1. The floor holds the three fit positions
    // apart even when the points share a coordinate.
    return static_cast<float>(std::sqrt(std::max(1.0, sum / std::max<int64_t>(count, 1))));
  };
  const float s_left = spread(left, n_left), s_right = spread(right, n_right);
  const float s_up = spread(up, n_up), s_down = spread(down, n_down);
  const float bx = std::max(1.0f, 4.0f * (s_left + s_right));
  const float by = std::max(1.0f, 4.0f * (s_up + s_down));
  // Overflowed or NaN coordinates would trip the CHECKs in FitMonotoneQuadratic, so such ink is
  // left unmapped.
  if (!std::isfinite(mx) || !std::isfinite(my) || !std::isfinite(bx) || !std::isfinite(by)) return;
  const float size = static_cast<float>(s.image_size());
  float x_lo = -0.25f * size, x_hi = 1.25f * size, y_lo = x_lo, y_hi = x_hi;
  // The longer axis maps to -0.25 to 1.25 of the image size and the shorter to a narrower range
  // around the centre. For size 64 and a ratio of 1/3, sin(30 degrees) is 0.5, c is 0.7071 * 48 =
  // 33.9, and the range is about -1.9 to 65.9. A ratio of 1 gives both axes the same range.
  if (by > bx) {
    const float c = static_cast<float>(std::sqrt(std::sin(static_cast<float>(bx / by) * kPi / 2))) *
                    0.75f * size;
    x_lo = 0.5f * size - c;
    x_hi = 0.5f * size + c;
  } else {
    const float c = static_cast<float>(std::sqrt(std::sin(static_cast<float>(by / bx) * kPi / 2))) *
                    0.75f * size;
    y_lo = 0.5f * size - c;
    y_hi = 0.5f * size + c;
  }
  float ax, bxc, cx, ay, byc, cy;
  // The fit spans four spreads on each side of the mean. Points can still land outside the image;
  // ComputeDirectionPlanes clamps them to the border.
  FitMonotoneQuadratic(mx - 4 * s_left, mx, mx + 4 * s_right, x_lo, x_hi, &ax, &bxc, &cx);
  FitMonotoneQuadratic(my - 4 * s_up, my, my + 4 * s_down, y_lo, y_hi, &ay, &byc, &cy);
  for (Stroke& stroke : *target->mutable_strokes()) {
    for (float& x : *stroke.mutable_x()) x = ax + bxc * x + cx * x * x;
    for (float& y : *stroke.mutable_y()) y = ay + byc * y + cy * y * y;
  }
}

// Runs the normalisation steps alone, with default settings and a box 64 wide, on a copy so that
// the input is untouched.
void EightDirectionNormalizeInk(const Ink& input, Ink* output) {
  const EightDirectionFeatureSettings s;
  Ink copy;
  *copy.mutable_strokes() = input.strokes();
  LinearNormalizeToBox(s, 64, &copy);
  Ink statistics;
  Resample(copy, 1.0, 0, &statistics);
  NonlinearNormalize(statistics, &copy, s);
  output->Clear();
  // The quadratic stretches some parts and squeezes others, so the points are spaced again after
  // it.
  Resample(copy, 1.0, 0, output);
}

// Splits the movement at each point between two neighbouring sector directions and adds the shares
// to the point's pixel. Values add up where strokes cross or points share a pixel.
void ComputeDirectionPlanes(const Ink& ink, std::vector<float>* planes,
                            const EightDirectionFeatureSettings& s, int32_t width) {
  const int32_t height = s.image_size();
  const int32_t count = PlaneCount(s);
  const int32_t d = s.direction_sectors();
  const size_t plane_size = static_cast<size_t>(width) * height;
  // Planes of the right size are not cleared here, so the caller must pass them zeroed or the new
  // ink is added to the old.
  if (planes->size() != plane_size * count) planes->assign(plane_size * count, 0.0f);
  if (count <= 0 || d <= 0 || width <= 0 || height <= 0) return;
  auto add = [&](int32_t plane, int32_t column, int32_t row, float value) {
    if (plane < 0 || plane >= count) return;
    (*planes)[plane * plane_size + static_cast<size_t>(row) * width + column] += value;
  };
  for (const Stroke& stroke : ink.strokes()) {
    const float weight = stroke.pen_down() ? 1.0f : s.pen_up_weight();
    const int m = PointCount(stroke);
    for (int j = 0; j < m; ++j) {
      // Inner points use the difference between both neighbours, halved below; end points use
      // their single neighbour. A one-point stroke has no movement and leaves the direction shares
      // at 0.
      const int prev = j > 0 ? j - 1 : 0;
      const int next = j + 1 < m ? j + 1 : j;
      float dx = stroke.x(next) - stroke.x(prev);
      float dy = stroke.y(next) - stroke.y(prev);
      if (next - prev >= 2) {
        dx /= static_cast<float>(next - prev);
        dy /= static_cast<float>(next - prev);
      }
      const int32_t column = Clamp(SaturatingFloatToInt(std::floor(stroke.x(j))), 0, width - 1);
      const int32_t row = Clamp(SaturatingFloatToInt(std::floor(stroke.y(j))), 0, height - 1);
      // Rounds the angle to the nearest sector. With 8 sectors, 60 degrees gives floor(1.33 + 0.5)
      // = 1, the 45 degree sector.
      const int32_t k = SaturatingFloatToInt(std::floor(std::atan2(dy, dx) * d / (2 * kPi) + 0.5));
      // atan2 is negative for half of the directions and % keeps the sign, so d is added before
      // the second %: with 8 sectors, -90 degrees gives k = -2 and l = 6.
      const int32_t l = static_cast<int32_t>(((static_cast<int64_t>(k) % d) + d) % d);
      const int32_t next_l = (l + 1) % d;
      const float alpha_l = static_cast<float>(l * 2 * kPi / d);
      const float alpha_m = static_cast<float>(next_l * 2 * kPi / d);
      const float sin_l = std::sin(alpha_l), cos_l = std::cos(alpha_l);
      const float sin_m = std::sin(alpha_m), cos_m = std::cos(alpha_m);
      float u = sin_m * cos_l - cos_m * sin_l;
      // u is the sine of the angle between the two axes. With a single sector they coincide and u
      // is 0, so 1 stands in to avoid the division by zero.
      if (u == 0.0f) u = 1.0f;
      // Solves for the multiples of the two axes that add up to (dx, dy). A unit step at 60
      // degrees with 8 sectors gives 0.707 on the 45 degree axis and 0.366 on the 90 degree axis.
      // Negative shares are cut to 0, as the features are later square-rooted.
      const float z_l = std::max(0.0f, (dx * sin_m - dy * cos_m) / u);
      const float z_m = std::max(0.0f, (dy * cos_l - dx * sin_l) / u);
      // The modulo folds sectors onto fewer planes. With 8 sectors, 4 planes and no endpoint
      // planes, sectors 2 and 6 share plane 2, so a stroke looks the same drawn in either
      // direction.
      add(l % count, column, row, z_l * weight);
      add(next_l % count, column, row, z_m * weight);
      if (s.endpoint_planes()) {
        if (m == 1) {
          add(d - 1, column, row, 1.0f);
          add(d - 2, column, row, 1.0f);
        } else if (j == 0 || j == m - 1) {
          add(d - 1, column, row, 1.0f);
        }
      }
    }
  }
}

// Replaces each pixel by the maximum of its 3 by 3 neighbourhood, with 0 as the floor. Output must
// be a different vector from input: it is zeroed first, and reading grown pixels back would spread
// them further than one step.
void ThickenPlanes(const std::vector<float>& input, std::vector<float>* output,
                   const EightDirectionFeatureSettings& s, int32_t width) {
  const int32_t height = s.image_size();
  output->assign(input.size(), 0.0f);
  if (width <= 0 || height <= 0) return;
  const size_t plane_size = static_cast<size_t>(width) * height;
  for (size_t base = 0; base + plane_size <= input.size(); base += plane_size) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const float v = input[base + static_cast<size_t>(y) * width + x];
        if (!(v > 0.0f)) continue;
        for (int32_t yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1); ++yy) {
          for (int32_t xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1); ++xx) {
            float& out = (*output)[base + static_cast<size_t>(yy) * width + xx];
            out = std::max(out, v);
          }
        }
      }
    }
  }
}

// Fills the Gaussian weight of each pixel for each cell, one axis at a time, and the total weight
// per cell. The arguments must be the ones later used to index the planes.
void CellWeights::Build(int32_t c, int32_t r, int32_t w, int32_t h, int32_t reach) {
  columns = c;
  rows = r;
  width = w;
  height = h;
  radius = reach;
  // Integer division, so 64 pixels over 8 rows give cells of 8, and at least one pixel when there
  // are more cells than pixels.
  cell_height = std::max(1, h / std::max(1, r));
  cell_width = std::max(1, w / std::max(1, c));
  // A Gaussian whose standard deviation is half the cell height, used on both axes. For a cell
  // height of 8, g is 0.25 and the weight 4 pixels from the centre is 0.25 * exp(-0.5) = 0.152.
  // The factor g cancels out when the normalizer is applied.
  const float g = 2.0f / cell_height;
  const float f = -2.0f / static_cast<float>(cell_height * cell_height);
  auto gauss = [g, f](double offset) {
    const float o = static_cast<float>(offset);
    return g * std::exp(f * (o * o));
  };
  vertical.assign(static_cast<size_t>(r) * h, 0.0f);
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t y = 0; y < h; ++y) {
      // The halves measure from pixel centre to cell centre: with cells of 8, pixel 0 is 3.5 away
      // from the centre of cell 0.
      vertical[static_cast<size_t>(i) * h + y] = gauss(y + 0.5 - (i + 0.5) * cell_height);
    }
  }
  if (w == h && c == r) {
    horizontal = vertical;
  } else {
    horizontal.assign(static_cast<size_t>(c) * w, 0.0f);
    for (int32_t j = 0; j < c; ++j) {
      for (int32_t x = 0; x < w; ++x) {
        horizontal[static_cast<size_t>(j) * w + x] = gauss(x + 0.5 - cell_width * (j + 0.5));
      }
    }
  }
  // Separable: the sum over the window's pixels is the product of the two one-axis sums.
  std::vector<double> row_sums(r, 0.0), column_sums(c, 0.0);
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t y = 0; y < h; ++y) {
      // Counts only the pixels that AddRowToCells will use for this cell.
      if (std::abs(y / cell_height - i) <= reach)
        row_sums[i] += vertical[static_cast<size_t>(i) * h + y];
    }
  }
  for (int32_t j = 0; j < c; ++j) {
    for (int32_t x = 0; x < w; ++x) {
      if (std::abs(x / cell_width - j) <= reach) {
        column_sums[j] += horizontal[static_cast<size_t>(j) * w + x];
      }
    }
  }
  normalizer.assign(static_cast<size_t>(r) * c, 0.0f);
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j < c; ++j) {
      normalizer[static_cast<size_t>(i) * c + j] = static_cast<float>(row_sums[i] * column_sums[j]);
    }
  }
}

// Pools the planes as they are; a caller wanting thick lines has to thicken them beforehand.
void MapPlanesToCells(const std::vector<float>& planes, std::vector<float>* features,
                      const EightDirectionFeatureSettings& s, int32_t width, int32_t columns) {
  PlanesToCells(planes, features, s, width, columns, false);
}

// Compresses large values, so 4 becomes 2 while 1 stays 1. A negative value would become NaN.
void SqrtInPlace(std::vector<float>* values) {
  for (float& v : *values) v = std::sqrt(v);
}

void ExtractEightDirectionFeatures(const Ink& ink, const EightDirectionFeatureSettings& s,
                                   std::vector<float>* features) {
  features->clear();
  const int32_t size = s.image_size();
  Ink unjoined;
  CopyStrokeCoordinates(ink, &unjoined);
  // Scaling precedes the joining and resampling, so the spacing of 1.0 is measured in image
  // pixels.
  LinearNormalizeToBox(s, size, &unjoined);
  Ink joined;
  AddPenUpStrokes(unjoined, &joined);
  Ink statistics;
  // The setting decides whether pen-up links count towards the mean and spread. The mapping is
  // applied to the joined ink in both cases, and pen_up_weight governs how strongly the links are
  // drawn.
  Resample(s.normalize_on_connected_ink() ? joined : unjoined, 1.0, 0, &statistics);
  NonlinearNormalize(statistics, &joined, s);
  Ink resampled;
  // Resampling follows the mapping, which changes the distance between points, and smoothing comes
  // last so that it works on the new points.
  Resample(joined, 1.0, 0, &resampled);
  BoxSmoothInk(&resampled, 2);
  std::vector<float>* planes = PlaneScratch();
  ComputeDirectionPlanes(resampled, planes, s, size);
  PlanesToCells(*planes, features, s, size, s.grid_size(), s.thicken());
  SqrtInPlace(features);
}

// Unlike the square variant, this one skips the nonlinear step and thickens regardless of the
// setting. The vector length depends on the ink, since columns grow with its width.
void ExtractVariableWidthEightDirectionFeatures(const Ink& ink,
                                                const EightDirectionFeatureSettings& s,
                                                std::vector<float>* features) {
  BoundingBox box;
  InkBoundingBox(ink, &box);
  const double w = box.max_x() - box.min_x(), h = box.max_y() - box.min_y();
  const float aspect = static_cast<float>(std::max(h, 1.0) / std::max(w, 1.0));
  int32_t width, columns;
  VariableGeometry(aspect, s, &width, &columns);
  Ink unjoined;
  CopyStrokes(ink, &unjoined);
  LinearNormalizeToBox(s, width, &unjoined);
  Ink joined;
  AddPenUpStrokes(unjoined, &joined);
  Ink resampled;
  // Here the setting chooses which ink is drawn: with it off, the pen-up links do not reach the
  // planes.
  Resample(s.normalize_on_connected_ink() ? joined : unjoined, 1.0, 0, &resampled);
  BoxSmoothInk(&resampled, 2);
  std::vector<float>* planes = PlaneScratch();
  ComputeDirectionPlanes(resampled, planes, s, width);
  PlanesToCells(*planes, features, s, width, columns, true);
  SqrtInPlace(features);
}

// Gives the cell of one raw point in the variable-width layout. It repeats the aspect, scale and
// centring steps of the extractor, so a change to either must be made in both or points will read
// the wrong cells.
void PointCell(float x, float y, const Ink& ink, const EightDirectionFeatureSettings& s,
               int32_t* base, int32_t* stride) {
  BoundingBox box;
  InkBoundingBox(ink, &box);
  const float w = box.max_x() - box.min_x(), h = box.max_y() - box.min_y();
  const float aspect = std::max(h, 1.0f) / std::max(w, 1.0f);
  int32_t width, columns;
  VariableGeometry(aspect, s, &width, &columns);
  const int32_t rows = std::max(1, s.grid_size());
  const float size = static_cast<float>(s.image_size());
  const float scale =
      s.keep_aspect_ratio() ? std::min(width / std::max(w, 1.0f), size / std::max(h, 1.0f)) : size;
  // For ink spanning x 0 to 20 and y 0 to 40, with image_size 64, grid_size 8 and the aspect kept,
  // the width is 32 with 4 columns and the scale 1.6. Point (11, 31) lands at (17.6, 49.6), column
  // 2 and row 6, so base is 6 * 4 + 2 = 26 and stride 32.
  const float px = x * scale + (width - (box.max_x() + box.min_x()) * scale) * 0.5f;
  const float py = y * scale + 0.5f * (size - (box.max_y() + box.min_y()) * scale);
  // A point on the right edge computes to `columns` itself; the clamp brings it back to the last
  // column.
  const int32_t column = Clamp(SaturatingFloatToInt(px / width * columns), 0, columns - 1);
  const int32_t row = Clamp(SaturatingFloatToInt(py / size * rows), 0, rows - 1);
  *base = row * columns + column;
  *stride = rows * columns;
  CHECK(*base < *stride);
}

void AppendPointwiseEightDirectionFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                           InkFeatures* ink_features) {
  const auto& blocks = settings.eight_direction_feature_settings();
  std::vector<std::vector<float>> edf_features(blocks.size());
  for (int i = 0; i < blocks.size(); ++i) {
    // Extracted once per block before the point loops, as the grid belongs to the whole ink and
    // the points only read from it.
    ExtractVariableWidthEightDirectionFeatures(ink, blocks.Get(i), &edf_features[i]);
  }
  // Ink strokes or points without a matching feature entry are skipped; no entries are created.
  const int strokes = std::min(ink.strokes_size(), ink_features->strokes_size());
  for (int s = 0; s < strokes; ++s) {
    const Stroke& stroke = ink.strokes(s);
    StrokeFeatures* stroke_features = ink_features->mutable_strokes(s);
    const int points = std::min(PointCount(stroke), stroke_features->points_size());
    for (int j = 0; j < points; ++j) {
      PointFeatures* point = stroke_features->mutable_points(j);
      for (int i = 0; i < blocks.size(); ++i) {
        int32_t base, stride;
        PointCell(stroke.x(j), stroke.y(j), ink, blocks.Get(i), &base, &stride);
        // Planes lie one after another, so stepping by stride reads the same cell in each
        // direction. Values are appended block by block, then plane by plane, and endpoint planes
        // are left out.
        for (int32_t e = 0; e < blocks.Get(i).direction_planes(); ++e) {
          const size_t index = static_cast<size_t>(base) + static_cast<size_t>(e) * stride;
          CHECK(index < edf_features.at(i).size())
              << "j: " << e << " stride: " << stride << " base: " << base;
          point->add_values(edf_features[i][index]);
        }
      }
    }
  }
}

int64_t EightDirectionFeaturesDimensionality(const InkFeatureSettings& settings) {
  int64_t total = 0;
  for (const auto& block : settings.eight_direction_feature_settings()) {
    // The cast makes the whole product 64-bit. A grid of 8 with 8 direction planes gives 512
    // values, or 640 with endpoint planes; this is the square layout, not the ink-dependent
    // variable width.
    total += static_cast<int64_t>(block.grid_size()) * block.grid_size() * PlaneCount(block);
  }
  return total;
}

void UpgradeLegacyEightDirectionSettings(const InkFeatureSettings& input,
                                         InkFeatureSettings* output) {
  // Input and output may be the same object, so from here on the fields are read from output.
  if (output != &input) *output = input;
  // Existing blocks take precedence over the old fields, which also makes a second call on
  // upgraded settings do nothing.
  if (!output->eight_direction_features() || output->eight_direction_feature_settings_size() > 0) {
    return;
  }
  EightDirectionFeatureSettings common;
  common.set_feature_type(EIGHT_DIRECTION);
  common.set_normalize_on_connected_ink(output->eight_direction_normalize_on_connected_ink());
  common.set_nonlinear_normalization(output->eight_direction_nonlinear_normalization());
  common.set_keep_aspect_ratio(output->eight_direction_keep_aspect_ratio());
  common.set_image_size(output->eight_direction_image_size());
  common.set_grid_size(output->eight_direction_grid_size());
  common.set_direction_sectors(output->eight_direction_sectors());
  common.set_direction_planes(output->eight_direction_planes());
  common.set_endpoint_planes(false);
  const int variant = output->eight_direction_variant();
  // A variant other than the two named ones passes both tests and yields two blocks, the pen-up
  // one first. The order of the blocks is the order of their features.
  if (variant != InkFeatureSettings::WITHOUT_PEN_UP) {
    EightDirectionFeatureSettings* block = output->add_eight_direction_feature_settings();
    *block = common;
    block->set_pen_up_weight(output->eight_direction_pen_up_weight());
  }
  if (variant != InkFeatureSettings::WITH_PEN_UP) {
    EightDirectionFeatureSettings* block = output->add_eight_direction_feature_settings();
    *block = common;
    // A weight of 0 keeps the pen-up links in the geometry but adds nothing for them to the
    // direction planes.
    block->set_pen_up_weight(0.0f);
  }
  // Clearing has to come after the blocks are built, as they take their values from these fields.
  // The eight_direction_features switch itself stays set.
  output->clear_eight_direction_pen_up_weight();
  output->clear_eight_direction_variant();
  output->clear_eight_direction_keep_aspect_ratio();
  output->clear_eight_direction_grid_size();
  output->clear_eight_direction_sectors();
  output->clear_eight_direction_planes();
  output->clear_eight_direction_image_size();
  output->clear_eight_direction_normalize_on_connected_ink();
  output->clear_eight_direction_nonlinear_normalization();
}

}  // namespace research_handwriting
