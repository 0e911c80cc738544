/*
 * Runs the segmenter kinds from SegmenterSpec to cuts and compares the result with hand-computed
 * lists, with a second model of the velocity rule, or with small log-linear models whose log-odds
 * is one chosen feature. For the basic kinds, Make creates and initialises a segmenter,
 * RunSegmenter feeds it an ink and CutTexts turns the cuts into short strings. The classifier
 * kinds need one more step: after Init a model is handed over with SetCutClassifier, and
 * segmenting without it ends the process.
 */
#include "research/handwriting/segmentation/segmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "learning/lib/zeqo/models/loglin/compiled_small_loglin_classifiers.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_model_testing.h"
#include "research/handwriting/segmentation/basic_segmenters.h"
#include "research/handwriting/segmentation/classifier_segmenters.h"
#include "research/handwriting/segmentation/matra_segmenter.h"
#include "research/handwriting/segmentation/monotonic_segmenters.h"
#include "research/handwriting/segmentation/segmenter_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeCut;
using hw_testing::MakeCuts;
using hw_testing::MakeInk;

// "stroke,point,type" per cut.
std::vector<std::string> CutTexts(const Cuts& cuts) {
  // The type is printed as its number, so "0,3,1" is a minimum at point 3 of stroke 0, and a
  // trailing 3 marks a between cut. Scores are left out and checked separately.
  std::vector<std::string> texts;
  for (const Cut& c : cuts.cuts()) {
    texts.push_back(std::to_string(c.stroke()) + "," + std::to_string(c.point()) + "," +
                    std::to_string(c.type()));
  }
  return texts;
}

SegmenterSpec Kind(SegmenterSpec::Segmenter kind) {
  SegmenterSpec spec;
  spec.set_segmenter(kind);
  return spec;
}

std::unique_ptr<Segmenter> Make(const SegmenterSpec& spec) {
  std::unique_ptr<Segmenter> segmenter(CreateSegmenter(spec.segmenter(), true));
  EXPECT_NE(segmenter, nullptr) << spec.segmenter();
  if (segmenter != nullptr) {
    EXPECT_TRUE(segmenter->Init(spec));
  }
  return segmenter;
}

std::vector<std::string> RunSegmenter(const SegmenterSpec& spec, const Ink& ink) {
  std::unique_ptr<Segmenter> segmenter = Make(spec);
  Cuts cuts;
  *cuts.add_cuts() = MakeCut(9, 9);  // cleared by every kind but kind 6
  // The leftover cut gets score 1 so that it passes the score check below when the kind leaves
  // `cuts` alone; it then shows up as "9,9,0".
  cuts.mutable_cuts(0)->set_score(1.0f);
  segmenter->Segment(ink, &cuts);
  for (const Cut& c : cuts.cuts()) EXPECT_FLOAT_EQ(c.score(), 1.0f);
  return CutTexts(cuts);
}

void RegisterKeyFourAgain() {
  // The macro runs when the function is called, not at program start, so the duplicate key is met
  // inside the child process of the death test and the test's own registry stays as it was.
  REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, NoSegmenter,
                             SegmenterSpec::MINIMA_AND_BETWEEN);
}

void RegisterKeyEightAgain() {
  REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, NoSegmenter, SegmenterSpec::MATRA);
}

TEST(HwSegmenterRegistryTest, Keys) {
  // The classes are referenced here, so their registrations are linked in.
  StrokeBoundarySegmenter linked_basic;
  ClassifierSegmenter linked_classifier;
  MatraSegmenter linked_matra;
  MonotonicSegmenter linked_monotonic;
  // Key 2 is a value of the enum without a creator, so CreateSegmenter must return null for it;
  // the loop skips numbers the enum does not know.
  const std::vector<int> registered = {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
  for (int key = 0; key <= 15; ++key) {
    if (!SegmenterSpec_Segmenter_IsValid(key)) continue;
    const auto kind = static_cast<SegmenterSpec_Segmenter>(key);
    Segmenter* segmenter = CreateSegmenter(kind, true);
    const bool expected = std::find(registered.begin(), registered.end(), key) != registered.end();
    EXPECT_EQ(segmenter != nullptr, expected) << key;
    if (segmenter != nullptr) {
      // Before Init, spec() shows the defaults of the message and not the key the segmenter was
      // made with. Cases below that set no spacing rely on these defaults.
      const SegmenterSpec& spec = segmenter->spec();
      EXPECT_EQ(spec.segmenter(), SegmenterSpec::MINIMA_AND_BETWEEN);
      EXPECT_EQ(spec.max_cuts_between(), 1);
      EXPECT_EQ(spec.min_points_between_cuts(), 3);
      EXPECT_FLOAT_EQ(spec.matra_threshold(), 3.5f);
    }
    SegmenterRegistry::Release(segmenter);
  }
  SegmenterRegistry::Release(nullptr);
  EXPECT_DEATH(RegisterKeyFourAgain(),
               "Check failed: id_to_creator\\(\\).find\\(id\\) == id_to_creator\\(\\).end\\(\\) "
               "Key 4 is already registered.");
  EXPECT_DEATH(RegisterKeyEightAgain(), "Key 8 is already registered.");
  EXPECT_DEATH(AddCut(0, 0, 1.0, 0, nullptr), "Check failed: cuts != nullptr ");
}

TEST(HwSegmenterRegistryTest, AddCutNarrowsScore) {
  Cuts cuts;
  AddCut(2, 7, 0.1, Cut::VELOCITY_MINIMUM, &cuts);
  ASSERT_EQ(cuts.cuts_size(), 1);
  EXPECT_EQ(cuts.cuts(0).stroke(), 2);
  EXPECT_EQ(cuts.cuts(0).point(), 7);
  // As doubles, 0.1f and 0.1 differ, so comparing with 0.1 here would fail.
  EXPECT_EQ(cuts.cuts(0).score(), 0.1f);
  EXPECT_EQ(cuts.cuts(0).type(), Cut::VELOCITY_MINIMUM);
}

TEST(HwBasicSegmenterTest, Cases) {
  struct Case {
    const char* name;
    SegmenterSpec spec;
    const char* ink;
    std::vector<std::string> cuts;
  };
  auto with = [](SegmenterSpec::Segmenter kind, int m, int between) {
    SegmenterSpec spec = Kind(kind);
    spec.set_min_points_between_cuts(m);
    spec.set_max_cuts_between(between);
    return spec;
  };
  // Stored y is largest at point 3, and the minima kinds cut there: a minimum here is a peak in y
  // and a maximum a dip, as `valley` shows. Point 3 has exactly three points on either side, which
  // the default spacing needs; the six-point ink further down has no such point and gets no cut.
  const char* peak7 = "0,0 1,1 2,2 3,3 4,2 5,1 6,0";
  const char* plateau = "0,0 1,0 2,0 3,5 4,5 5,5 6,5 7,0 8,0 9,0";
  const char* valley = "0,5 1,5 2,5 3,0 4,0 5,0 6,0 7,5 8,5 9,5";
  // In the last row the turning points 5 and 9 split the 14 points into 0..5, 5..9 and 9..14, the
  // end being the point count and not the last index. One between cut goes to the middle of each,
  // rounded down: 0 + 5 / 2 = 2, 5 + 4 / 2 = 7 and 9 + 5 / 2 = 11.
  const Case cases[] = {
      {"stroke starts, one stroke", Kind(SegmenterSpec::STROKE_BOUNDARY), "0,0 1,1", {}},
      {"stroke starts, three strokes",
       Kind(SegmenterSpec::STROKE_BOUNDARY),
       "0,0|1,1|2,2",
       {"1,0,0", "2,0,0"}},
      {"every point",
       Kind(SegmenterSpec::EVERY_POINT),
       "0,0 1,1 2,2|3,3 4,4",
       {"0,1,9", "0,2,9", "1,0,9", "1,1,9"}},
      {"nothing", Kind(SegmenterSpec::NO), "0,0|1,1", {"9,9,0"}},
      // 10 points, max_cuts_between = 1, m = 3: one between cut at 5; = 5: at 3 and 6.
      {"strokes and between",
       Kind(SegmenterSpec::STROKES_AND_BETWEEN),
       "0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0|0,0 1,0 2,0 3,0",
       {"0,5,3", "1,0,0"}},
      {"strokes and between, five",
       with(SegmenterSpec::STROKES_AND_BETWEEN, 3, 5),
       "0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0",
       {"0,3,3", "0,6,3"}},
      {"7-point minimum", Kind(SegmenterSpec::MINIMA), peak7, {"0,3,1"}},
      {"6 points: none", Kind(SegmenterSpec::MINIMA), "0,0 1,1 2,2 3,2 4,1 5,0", {}},
      {"minimum and boundary",
       Kind(SegmenterSpec::MINIMA),
       "0,0 1,1 2,2 3,3 4,2 5,1 6,0|0,0",
       {"0,3,1", "1,0,0"}},
      // Equal neighbours: the later of two equal points is the turning point.
      {"m = 1 plateau", with(SegmenterSpec::MINIMA, 1, 1), plateau, {"0,5,1"}},
      {"m = 1 maximum", with(SegmenterSpec::MINIMA_AND_MAXIMA, 1, 1), valley, {"0,5,2"}},
      {"minima only ignore maxima", with(SegmenterSpec::MINIMA, 1, 1), valley, {}},
      // Key 4 on the 7-point peak: gaps 0..3 and 3..7 are too short for a between cut at m = 3.
      {"minima and between", Kind(SegmenterSpec::MINIMA_AND_BETWEEN), peak7, {"0,3,1"}},
      {"minima and between, m = 1",
       with(SegmenterSpec::MINIMA_AND_BETWEEN, 1, 1),
       plateau,
       {"0,2,3", "0,5,1", "0,7,3"}},
      {"both turning points and between",
       with(SegmenterSpec::MINIMA_AND_MAXIMA_AND_BETWEEN, 1, 1),
       "0,5 1,5 2,5 3,0 4,0 5,0 6,0 7,5 8,5 9,5 10,5 11,5 12,0 13,0",
       {"0,2,3", "0,5,2", "0,7,3", "0,9,1", "0,11,3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunSegmenter(c.spec, MakeInk(c.ink)), c.cuts);
  }
}

TEST(HwBasicSegmenterTest, AddCutsBetween) {
  struct Case {
    int between, m, end, start, n;
    std::vector<std::string> cuts;
  } cases[] = {
      {1, 3, 10, 0, 1, {"4,5,3"}}, {5, 3, 10, 0, 2, {"4,3,3", "4,6,3"}},
      {1, 3, 4, 0, 0, {}},         {5, 3, 12, 2, 2, {"4,5,3", "4,8,3"}},
      {1, 3, 2, 0, -1, {}},
  };
  // The expected counts fit min(between, (end - start) / m - 1) in integer division, with the cuts
  // (end - start) / (n + 1) apart. For a length of 10, m = 3 and up to 5 cuts, that is 10 / 3 - 1
  // = 2 cuts, 10 / 3 = 3 apart: 3 and 6. Starting at 2 shifts them to 5 and 8.
  for (const auto& c : cases) {
    MinimaAndBetweenSegmenter segmenter;
    SegmenterSpec spec;
    spec.set_max_cuts_between(c.between);
    spec.set_min_points_between_cuts(c.m);
    ASSERT_TRUE(segmenter.Init(spec));
    Cuts cuts;
    // The end comes before the start in the argument list. The last case returns -1 and appends
    // nothing, so the result is not simply the number of cuts added.
    EXPECT_EQ(segmenter.AddCutsBetween(4, c.end, c.start, 1.0, &cuts), c.n);
    EXPECT_EQ(CutTexts(cuts), c.cuts);
  }
}

TEST(HwBasicSegmenterTest, SpacingBelowOneIsRefused) {
  for (auto kind :
       {SegmenterSpec::MINIMA, SegmenterSpec::MINIMA_AND_MAXIMA, SegmenterSpec::MINIMA_AND_BETWEEN,
        SegmenterSpec::VELOCITY_MINIMA, SegmenterSpec::MINIMA_AND_MAXIMA_AND_BETWEEN,
        SegmenterSpec::STROKES_AND_BETWEEN}) {
    SegmenterSpec spec = Kind(kind);
    spec.set_min_points_between_cuts(0);
    std::unique_ptr<Segmenter> segmenter(CreateSegmenter(kind, true));
    hmm_testing::ScopedLogCapture log;
    // Creation succeeds and the refusal comes from Init, so the segmenter still exists and can be
    // run below.
    EXPECT_FALSE(segmenter->Init(spec)) << kind;
    EXPECT_TRUE(log.Contains("min_points_between_cuts must be at least 1"));
    // Segmenting anyway neither divides by zero nor leaves the stroke.
    Cuts cuts;
    segmenter->Segment(MakeInk("0,0 1,1 2,0 3,1|4,4"), &cuts);
  }
  // Kinds that never read min_points_between_cuts take any value.
  SegmenterSpec every = Kind(SegmenterSpec::EVERY_POINT);
  every.set_min_points_between_cuts(-5);
  EXPECT_TRUE(EveryPointSegmenter().Init(every));
}

// --- Velocity minima.

Ink TimedInk(const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& y,
             const std::vector<std::vector<float>>& t) {
  // The three lists are filled independently, so their lengths within a stroke may differ; `y` and
  // `t` need at least as many strokes as `x`.
  Ink ink;
  for (size_t s = 0; s < x.size(); ++s) {
    Stroke* stroke = ink.add_strokes();
    for (float v : x[s]) stroke->add_x(v);
    for (float v : y[s]) stroke->add_y(v);
    for (float v : t[s]) stroke->add_t(v);
  }
  return ink;
}

// The velocity rule as a window property: p is a cut when p >= 1, its speed is defined, it lies
// m points after the stroke's last cut, no point within 60 time units on either side is slower,
// and the stroke holds points more than 60 units before and after it (times ascending).
std::vector<std::string> VelocityModel(const Ink& ink, int m) {
  std::vector<std::string> cuts;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& st = ink.strokes(s);
    const int n = st.x_size();
    // The largest double stands for an undefined speed. The last point keeps it because no segment
    // follows, so it can be neither a cut nor slower than another point.
    std::vector<double> v(n, std::numeric_limits<double>::max());
    for (int i = 0; i + 1 < n; ++i) {
      // Differences are rounded to float before the division in double. Speeds are compared
      // exactly below, so another precision could break or create ties and move a cut.
      const double dt = static_cast<float>(st.t(i + 1) - st.t(i));
      if (dt < 2.220446049250313e-16) continue;
      const double vx = static_cast<float>(st.x(i + 1) - st.x(i)) / dt;
      const double vy = static_cast<float>(st.y(i + 1) - st.y(i)) / dt;
      // Horizontal speed counts with a tenth of its square, and the result is divided by dt once
      // more. For dx = 0, dy = 10 and dt = 5 this gives vy = 2 and v = 0.4; with dt = 10 it gives
      // vy = 1 and v = 0.1.
      v[i] = std::sqrt(vy * vy + 0.1 * vx * vx) / dt;
    }
    // Starting at 0 treats the stroke start like a cut, so the first candidate is point m.
    int last = 0;
    for (int p = 1; p < n; ++p) {
      if (p - last < m || v[p] == std::numeric_limits<double>::max()) continue;
      bool ok = true, before = false, after = false;
      for (int k = 0; k < n; ++k) {
        // A gap of exactly 60 still belongs to the window. Equal speeds do not rule a point out;
        // the earlier one is reached first and, once cut, blocks the next m - 1 points.
        const float gap = k < p ? st.t(p) - st.t(k) : st.t(k) - st.t(p);
        if (k == p) continue;
        if (gap > 60.0f) {
          (k < p ? before : after) = true;
        } else if (v[k] < v[p]) {
          ok = false;
        }
      }
      if (ok && before && after) {
        cuts.push_back(std::to_string(s) + "," + std::to_string(p) + ",4");
        last = p;
      }
    }
    // The start of the next stroke comes after this stroke's own cuts, since the lists are
    // compared in order; stroke 0 gets no boundary.
    if (s + 1 < ink.strokes_size()) cuts.push_back(std::to_string(s + 1) + ",0,0");
  }
  return cuts;
}

TEST(HwBasicSegmenterTest, VelocityMinimaMatchModel) {
  std::mt19937 rng(5);
  int with_cuts = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<float>> x, y, t;
    const int strokes = std::uniform_int_distribution<int>(1, 3)(rng);
    float time = 0;
    for (int s = 0; s < strokes; ++s) {
      x.emplace_back();
      y.emplace_back();
      t.emplace_back();
      const int n = std::uniform_int_distribution<int>(1, 30)(rng);
      for (int i = 0; i < n; ++i) {
        x.back().push_back(std::uniform_int_distribution<int>(0, 40)(rng));
        y.back().push_back(std::uniform_int_distribution<int>(0, 40)(rng));
        // Steps of 0 can occur and give points without a speed; time runs on from stroke to
        // stroke.
        time += std::uniform_int_distribution<int>(0, 25)(rng);
        t.back().push_back(time);
      }
    }
    const Ink ink = TimedInk(x, y, t);
    SegmenterSpec spec = Kind(SegmenterSpec::VELOCITY_MINIMA);
    spec.set_min_points_between_cuts(std::uniform_int_distribution<int>(1, 4)(rng));
    const std::vector<std::string> cuts = RunSegmenter(spec, ink);
    EXPECT_EQ(cuts, VelocityModel(ink, spec.min_points_between_cuts()));
    // Stroke boundaries alone give strokes - 1 cuts, so a larger count means a velocity cut. The
    // check after the loop asks for more than 50 such rounds, or the comparison could pass on
    // boundaries alone.
    with_cuts += cuts.size() > static_cast<size_t>(strokes - 1);
  }
  EXPECT_GT(with_cuts, 50);
}

TEST(HwBasicSegmenterTest, VelocityEdgeCases) {
  SegmenterSpec spec = Kind(SegmenterSpec::VELOCITY_MINIMA);
  // Without times: the key-4 cuts and the WARNING.
  const Ink untimed = MakeInk("0,0 1,1 2,2 3,3 4,2 5,1 6,0 7,0 8,0 9,0|0,0 1,1");
  {
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(RunSegmenter(spec, untimed),
              RunSegmenter(Kind(SegmenterSpec::MINIMA_AND_BETWEEN), untimed));
    EXPECT_TRUE(
        log.Contains("Ink has no time information, use minima and between segmenter instead."));
  }
  // No strokes: no cut.
  EXPECT_TRUE(RunSegmenter(spec, Ink()).empty());
  // All points within 60 units of the first: no cut.
  std::vector<float> xs, ys, ts;
  // Times run from 0 to 19 * 3 = 57, so the rule's demand for points more than 60 units before and
  // after a cut fails everywhere.
  for (int i = 0; i < 20; ++i) {
    xs.push_back(i);
    ys.push_back(i % 3 == 0 ? 0 : 5);
    ts.push_back(i * 3.0f);
  }
  EXPECT_TRUE(RunSegmenter(spec, TimedInk({xs}, {ys}, {ts})).empty());
  // A later stroke with too few times or y values keeps only its boundary.
  std::vector<float> slow_t;
  slow_t.reserve(20);
  // At 40 units a step the window reaches one neighbour on each side, as 80 is already outside, so
  // the strokes last long enough for velocity cuts when their data is complete.
  for (int i = 0; i < 20; ++i) slow_t.push_back(i * 40.0f);
  Ink ink = TimedInk({xs, xs, xs}, {ys, ys, ys}, {slow_t, slow_t, slow_t});
  // Strokes 1 and 2 still have 20 x values but 5 times or 5 y values; reading by the number of x
  // values would run past the shorter list.
  ink.mutable_strokes(1)->mutable_t()->Truncate(5);
  ink.mutable_strokes(2)->mutable_y()->Truncate(5);
  const std::vector<std::string> cuts = RunSegmenter(spec, ink);
  for (const std::string& c : cuts) {
    if (c[0] == '1' || c[0] == '2') {
      EXPECT_EQ(c.substr(1), ",0,0") << c;
    }
  }
}

// --- Cut features.

TEST(HwCutFeaturesTest, StrokeBoundaryFeatures) {
  const Ink ink = MakeInk("0,0 10,10|10,0 20,10|20,0 40,20");
  BoundingBox box;
  InkBoundingBox(ink, &box);  // 0..40 x 0..20
  // Four values for each of two strokes before and two after the start of stroke 1, scaled by the
  // box of 40 by 20. Stroke -1 does not exist and gives four zeros; stroke 1, from (10,0) to
  // (20,10), gives 0.25, 0, 0.5, 0.5.
  const std::vector<double> values = *StrokeBoundaryFeatures(ink, 1, box, 2, 2);
  const std::vector<double> expected = {0,    0, 0,   0,   0,   0, 0.25, 0.5,
                                        0.25, 0, 0.5, 0.5, 0.5, 0, 1,    1};
  EXPECT_EQ(values, expected);

  hmm_testing::ScopedLogCapture log;
  // One point and an empty stroke: the box has no width or height, so the divisor is 1.0 and the
  // point becomes (3 - 3) / 1 = 0. The empty stroke adds four zeros, which keeps the vector at its
  // length.
  const Ink dot = MakeInk("3,4|");
  InkBoundingBox(dot, &box);
  EXPECT_EQ(*StrokeBoundaryFeatures(dot, 1, box, 1, 1),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(log.Contains("0-width ink found; using x_len = 1.0"));
  EXPECT_TRUE(log.Contains("0-height ink found; using y_len = 1.0"));
  EXPECT_TRUE(log.Contains("skipping empty stroke"));
  EXPECT_TRUE(StrokeBoundaryFeatures(dot, 1, box, -3, 1)->empty());
}

TEST(HwCutFeaturesTest, CutWindowFeatures) {
  // One stroke 0..8 along x, cuts at points 2 (type 1) and 5 (type 3); box 0..8 x 0..4.
  const Ink ink = MakeInk("0,0 1,4 2,0 3,4 4,0 5,4 6,0 7,4 8,0");
  Cuts cuts = MakeCuts({{0, 2}, {0, 5}});
  cuts.mutable_cuts(0)->set_type(Cut::MINIMUM);
  cuts.mutable_cuts(1)->set_type(Cut::BETWEEN);
  BoundingBox box;
  InkBoundingBox(ink, &box);
  // The order of this list is the order of the one-hot slots. The length follows from it: 3 for
  // the cut before the window, then 4 coordinates and 3 slots per substroke, so 3 + 2 * 7 = 17
  // values for cut 0 and 3 + 3 * 7 = 24 for cut 1.
  const std::vector<int32_t> types = {Cut::STROKE_BOUNDARY, Cut::MINIMUM, Cut::BETWEEN};
  // Cut 0, one before and one after: no cut -1, so the leading one-hot stays 0; substroke 0
  // (points 0..1, cut 0 after it: type 1), substroke 1 (points 2..4, cut 1 after it: type 3).
  const std::vector<double> expected = {0, 0, 0, 0, 0, 0.125, 1, 0, 1, 0, 0.25, 0, 0.5, 0, 0, 0, 1};
  EXPECT_EQ(*CutWindowFeatures(ink, cuts, 0, box, 1, 1, types), expected);
  // Cut 1 with one before: the one-hot of cut 0, then substroke 1, then substroke 2 (the last:
  // points 5..8, no one-hot), then substroke 3 beyond the ink: zeros.
  const std::vector<double> last = {0, 1, 0, 0.25, 0, 0.5, 0, 0, 0, 1, 0.625, 1,
                                    1, 0, 0, 0,    0, 0,   0, 0, 0, 0, 0,     0};
  EXPECT_EQ(*CutWindowFeatures(ink, cuts, 1, box, 1, 2, types), last);

  hmm_testing::ScopedLogCapture log;
  const std::vector<int32_t> missing = {Cut::STROKE_BOUNDARY};
  // With none before, the leading slot describes cut 0 itself. Its type 1 is not in the list, so
  // the slot stays 0 and a message is logged; the length is 1 + 4 + 1 = 6.
  const std::vector<double> partial = *CutWindowFeatures(ink, cuts, 0, box, 0, 1, missing);
  EXPECT_EQ(partial, (std::vector<double>{0, 0.25, 0, 0.5, 0, 0}));
  EXPECT_TRUE(log.Contains("cut type 1 not found"));
  // An empty ink still gives the full 3 + 7 = 10 values, so the vector fits the same model input.
  EXPECT_EQ(*CutWindowFeatures(Ink(), cuts, 0, box, 0, 1, types), std::vector<double>(10, 0.0));
  EXPECT_TRUE(log.Contains("skipping empty ink"));
}

// --- Classifier segmenters.

// Two classes over `inputs` features: class 1's log-odds is `scale` times feature `feature`.
std::unique_ptr<zeqo::SmallLogLinClassifier> LogOddsModel(uint32_t inputs, int feature,
                                                          float scale) {
  zeqo::loglin_testing::ModelSpec spec;
  spec.num_classes = 2;
  spec.num_inputs = inputs;
  spec.output_scale = scale;
  // The weights of class 0 stay 0 and class 1 has a single 1, so subtracting the scores leaves the
  // scaled feature. A negative `feature` leaves both rows at 0.
  spec.output_rows.assign(2, std::vector<uint8_t>(inputs, 0));
  if (feature >= 0) spec.output_rows[1][feature] = 1;
  std::unique_ptr<zeqo::SmallLogLinClassifier> model(new zeqo::SmallLogLinClassifier);
  EXPECT_TRUE(model->LoadModel(zeqo::loglin_testing::SerializeModel(spec)));
  return model;
}

SegmenterSpec ClassifierSpec(int before, int after, double threshold) {
  SegmenterSpec spec = Kind(SegmenterSpec::CLASSIFIER);
  spec.set_classifier_segmenter_num_strokes_before(before);
  spec.set_classifier_segmenter_num_strokes_after(after);
  spec.set_classifier_segmenter_cut_threshold(threshold);
  return spec;
}

// The log-odds the model gives the features of the stroke start before stroke `i`.
double LogOdds(const zeqo::SmallLogLinClassifier& model, const Ink& ink, int i) {
  BoundingBox box;
  InkBoundingBox(ink, &box);
  const std::vector<double> f = *StrokeBoundaryFeatures(ink, i, box, 1, 1);
  std::vector<float> scores;
  model.Classify(std::vector<float>(f.begin(), f.end()), &scores);
  return scores[1] - scores[0];
}

TEST(HwClassifierSegmenterTest, CutsWhereLogOddsReachThreshold) {
  // Strokes start at x = 0, 10, 20, 30 of a 0..40 box: log-odds 2 x / 40 (feature 4, the first
  // x of the stroke after the boundary).
  const Ink ink = MakeInk("0,0 5,5|10,0 15,5|20,0 25,5|30,0 40,5");
  std::unique_ptr<zeqo::SmallLogLinClassifier> oracle = LogOddsModel(8, 4, 2.0f);
  // The threshold is taken from the model's own output and not written as 1.0, which is expected
  // to hold within 1e-5; this makes the comparison at stroke 2 an exact tie.
  const double at_two = LogOdds(*oracle, ink, 2);
  EXPECT_NEAR(at_two, 1.0, 1e-5);
  EXPECT_NEAR(LogOdds(*oracle, ink, 3), 1.5, 1e-5);

  ClassifierSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(ClassifierSpec(1, 1, at_two)));
  segmenter.SetCutClassifier(LogOddsModel(8, 4, 2.0f));
  Cuts cuts = MakeCuts({{7, 7}});
  // Stroke 1 has a log-odds of 2 * 10 / 40 = 0.5, below the threshold, and gets no cut.
  segmenter.Segment(ink, &cuts);
  // The earlier cut stays first; stroke 2 is kept at equality with the negated threshold.
  EXPECT_EQ(CutTexts(cuts), (std::vector<std::string>{"7,7,0", "2,0,8", "3,0,8"}));
  // Scores are the negated log-odds, so a likelier cut has a lower score: about -1 for stroke 2
  // and -1.5 for stroke 3.
  EXPECT_EQ(cuts.cuts(1).score(), static_cast<float>(-at_two));
  EXPECT_EQ(cuts.cuts(2).score(), static_cast<float>(-LogOdds(*oracle, ink, 3)));

  Cuts none;
  segmenter.Segment(MakeInk("0,0 1,1"), &none);
  segmenter.Segment(Ink(), &none);
  EXPECT_EQ(none.cuts_size(), 0);
}

TEST(HwClassifierSegmenterTest, RefusedSpecsAndClassifiers) {
  struct Case {
    const char* name;
    SegmenterSpec spec;
    const char* error;
  };
  // Presence is checked and not the value: a threshold of 0 is legal when set, and clearing the
  // field makes Init refuse the spec.
  SegmenterSpec no_before = ClassifierSpec(1, 1, 0);
  no_before.clear_classifier_segmenter_num_strokes_before();
  SegmenterSpec no_after = ClassifierSpec(1, 1, 0);
  no_after.clear_classifier_segmenter_num_strokes_after();
  SegmenterSpec no_threshold = ClassifierSpec(1, 1, 0);
  no_threshold.clear_classifier_segmenter_cut_threshold();
  const Case cases[] = {
      {"num_strokes_before", no_before,
       "Check failed: segmenter_spec.has_classifier_segmenter_num_strokes_before() "},
      {"num_strokes_after", no_after,
       "Check failed: segmenter_spec.has_classifier_segmenter_num_strokes_after() "},
      {"cut_threshold", no_threshold,
       "Check failed: segmenter_spec.has_classifier_segmenter_cut_threshold() "},
      {"negative", ClassifierSpec(-1, 1, 0), "negative classifier_segmenter_num_strokes_before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmm_testing::ScopedLogCapture log;
    ClassifierSegmenter segmenter;
    EXPECT_FALSE(segmenter.Init(c.spec));
    EXPECT_TRUE(log.Contains(c.error)) << log.text();
  }

  // A classifier that does not take the 24 cut features of 3 + 3 strokes (8 inputs, or 3
  // classes): ERROR, no cuts, the process lives on.
  const Ink ink = MakeInk("0,0|10,0|20,0");
  for (int variant = 0; variant < 2; ++variant) {
    ClassifierSegmenter segmenter;
    // With the threshold at -100 a low log-odds is no likely reason for an empty result, which
    // points to the model's shape: first 8 inputs with two classes, then the right 24 inputs with
    // three.
    ASSERT_TRUE(segmenter.Init(ClassifierSpec(3, 3, -100)));
    if (variant == 0) {
      segmenter.SetCutClassifier(LogOddsModel(8, 0, 1.0f));
    } else {
      zeqo::loglin_testing::ModelSpec three;
      three.num_classes = 3;
      three.num_inputs = 24;
      three.output_rows.assign(3, std::vector<uint8_t>(24, 0));
      std::unique_ptr<zeqo::SmallLogLinClassifier> model(new zeqo::SmallLogLinClassifier);
      ASSERT_TRUE(model->LoadModel(zeqo::loglin_testing::SerializeModel(three)));
      segmenter.SetCutClassifier(std::move(model));
    }
    hmm_testing::ScopedLogCapture log;
    Cuts cuts;
    segmenter.Segment(ink, &cuts);
    EXPECT_EQ(cuts.cuts_size(), 0);
    EXPECT_TRUE(log.Contains("does not fit cut features of 24 values")) << log.text();
  }

  // A missing model is fatal, unlike one of the wrong shape, which is logged.
  ClassifierSegmenter unloaded;
  ASSERT_TRUE(unloaded.Init(ClassifierSpec(1, 1, 0)));
  Cuts cuts;
  EXPECT_DEATH(unloaded.Segment(ink, &cuts),
               "Check failed: cut_classifier_ != nullptr cut_classifier_ not loaded");
}

TEST(HwClassifierSegmenterTest, BuiltInSegmenterModel) {
  // The built-in bundle's configuration over the compiled-in model: 24 features per stroke start.
  std::unique_ptr<zeqo::SmallLogLinClassifier> model(
      new zeqo::SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter);
  ASSERT_TRUE(model->LoadModel(""));
  ASSERT_EQ(model->input_count(), 24u);
  ClassifierSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(ClassifierSpec(3, 3, -4.41597270966)));
  segmenter.SetCutClassifier(std::move(model));
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    Ink ink;
    const int strokes = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int s = 0; s < strokes; ++s) {
      Stroke* stroke = ink.add_strokes();
      for (int p = std::uniform_int_distribution<int>(0, 5)(rng); p > 0; --p) {
        stroke->add_x(std::uniform_int_distribution<int>(0, 100)(rng));
        stroke->add_y(std::uniform_int_distribution<int>(0, 100)(rng));
      }
    }
    Cuts cuts;
    segmenter.Segment(ink, &cuts);
    for (int i = 0; i < cuts.cuts_size(); ++i) {
      EXPECT_EQ(cuts.cuts(i).type(), Cut::CLASSIFIER);
      EXPECT_EQ(cuts.cuts(i).point(), 0);
      EXPECT_GE(cuts.cuts(i).stroke(), 1);
      // A cut needs a log-odds of at least -4.41597270966 and its score is the negated log-odds,
      // so this is the upper limit. Both sides are floats, which keeps a tie from failing on
      // rounding.
      EXPECT_LE(cuts.cuts(i).score(), static_cast<float>(4.41597270966));
      if (i > 0) {
        EXPECT_LT(cuts.cuts(i - 1).stroke(), cuts.cuts(i).stroke());
      }
    }
  }
}

SegmenterSpec PostFilteringSpec(SegmenterSpec::Segmenter base, double threshold) {
  SegmenterSpec spec = Kind(SegmenterSpec::POST_FILTERING_CLASSIFIER);
  spec.set_post_filtering_num_substrokes_before(1);
  spec.set_post_filtering_num_substrokes_after(1);
  spec.set_post_filtering_cut_threshold(threshold);
  spec.mutable_post_filtering_base_segmenter_spec()->set_segmenter(base);
  spec.add_post_filtering_cut_types_used(Cut::STROKE_BOUNDARY);
  spec.add_post_filtering_cut_types_used(Cut::MINIMUM);
  return spec;
}

TEST(HwClassifierSegmenterTest, PostFilteringKeepsBaseTypes) {
  // Minima base: cuts (0, 3, type 1) and (1, 0, type 0). Features: 2 + 6 x 2 = 14; class 1's
  // log-odds is the start x of the substroke after the cut (feature 2 + 6 + 0).
  const Ink ink = MakeInk("0,0 1,1 2,2 3,3 4,2 5,1 6,0|10,0 12,0");
  std::unique_ptr<PostFilteringClassifierSegmenter> segmenter(new PostFilteringClassifierSegmenter);
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(segmenter->Init(PostFilteringSpec(SegmenterSpec::MINIMA, 0.5)));
  EXPECT_TRUE(log.Contains("got base segmenter 1"));
  segmenter->SetCutClassifier(LogOddsModel(14, 8, 1.0f));
  Cuts cuts;
  segmenter->Segment(ink, &cuts);
  // Cut (0, 3) starts at x 3 / 12 = 0.25 < 0.5: dropped; (1, 0) at 10 / 12: kept, type 0.
  EXPECT_EQ(CutTexts(cuts), (std::vector<std::string>{"1,0,0"}));
  EXPECT_NEAR(cuts.cuts(0).score(), -10.0 / 12, 1e-5);

  // Init is called again on the same object, and a new model is handed over after it. With -1 as
  // threshold both 0.25 and 0.83 pass, and the cuts keep the types 1 and 0 of the base segmenter.
  ASSERT_TRUE(segmenter->Init(PostFilteringSpec(SegmenterSpec::MINIMA, -1)));
  segmenter->SetCutClassifier(LogOddsModel(14, 8, 1.0f));
  cuts.Clear();
  segmenter->Segment(ink, &cuts);
  EXPECT_EQ(CutTexts(cuts), (std::vector<std::string>{"0,3,1", "1,0,0"}));
}

TEST(HwClassifierSegmenterTest, PostFilteringRefusals) {
  struct Case {
    const char* name;
    SegmenterSpec spec;
    const char* error;
  };
  SegmenterSpec no_types = PostFilteringSpec(SegmenterSpec::MINIMA, 0);
  no_types.clear_post_filtering_cut_types_used();
  SegmenterSpec no_base = PostFilteringSpec(SegmenterSpec::MINIMA, 0);
  no_base.clear_post_filtering_base_segmenter_spec();
  SegmenterSpec bad_base = PostFilteringSpec(SegmenterSpec::MINIMA, 0);
  // The outer spec is in order here; the base segmenter refuses its own, and that refusal must
  // reach the caller.
  bad_base.mutable_post_filtering_base_segmenter_spec()->set_min_points_between_cuts(0);
  SegmenterSpec negative = PostFilteringSpec(SegmenterSpec::MINIMA, 0);
  negative.set_post_filtering_num_substrokes_after(-2);
  const Case cases[] = {
      {"unregistered base", PostFilteringSpec(SegmenterSpec::SEGMENTER_2, 0),
       "Check failed: base_segmenter_.reset(base_segmenter_type) failed to get base segmenter 2"},
      {"no cut types", no_types,
       "Check failed: segmenter_spec.post_filtering_cut_types_used_size() > 0 "},
      {"no base", no_base,
       "Check failed: segmenter_spec.has_post_filtering_base_segmenter_spec() "},
      {"base refuses its spec", bad_base, "min_points_between_cuts must be at least 1"},
      {"negative", negative, "negative post_filtering_num_substrokes_before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmm_testing::ScopedLogCapture log;
    PostFilteringClassifierSegmenter segmenter;
    EXPECT_FALSE(segmenter.Init(c.spec));
    EXPECT_TRUE(log.Contains(c.error)) << log.text();
  }
  // The ink has one point and no stroke start to judge, yet the missing model still ends the
  // process, so the check does not depend on finding cuts.
  PostFilteringClassifierSegmenter unloaded;
  ASSERT_TRUE(unloaded.Init(PostFilteringSpec(SegmenterSpec::MINIMA, 0)));
  Cuts cuts;
  EXPECT_DEATH(unloaded.Segment(MakeInk("0,0"), &cuts),
               "Check failed: cut_classifier_ != nullptr cut_classifier_ not loaded");
}

}  // namespace
}  // namespace research_handwriting
