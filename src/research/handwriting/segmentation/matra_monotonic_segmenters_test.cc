/*
 * Checks the matra and monotonic segmenters by turning their cuts into short strings and comparing
 * these with expected text. Hand-written inks with literal results come first, then 500 random
 * inks whose results must equal, line by line, what a Python script prints for the same input.
 * Both paths run through Segment, which also checks that old cuts are cleared and that each score
 * is 1. The random test passes floats as bit patterns, so neither side sees rounded coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/features/matra.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/segmentation/matra_segmenter.h"
#include "research/handwriting/segmentation/monotonic_segmenters.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// Joins the cuts as stroke,point,type with a space between them, so one string comparison covers
// number, order and content. A matra cut inside stroke 0 at point 6 reads "0,6,3", a stroke
// boundary before stroke 1 reads "1,0,0", and no cuts give "". The score is left out because
// Segment checks it.
std::string CutText(const Cuts& cuts) {
  std::string text;
  for (const Cut& c : cuts.cuts()) {
    if (!text.empty()) text += ' ';
    text += std::to_string(c.stroke()) + "," + std::to_string(c.point()) + "," +
            std::to_string(c.type());
  }
  return text;
}

SegmenterSpec MatraSpec(int n, bool edge) {
  SegmenterSpec spec;
  spec.set_segmenter(SegmenterSpec::MATRA);
  spec.set_min_points_between_cuts(n);
  spec.set_matra_alternative_strategy(edge);
  return spec;
}

// The cut put in beforehand would show up as a leading "9,9,..." if a segmenter appended to the
// list without clearing it.
std::string Segment(Segmenter* segmenter, const Ink& ink) {
  Cuts cuts;
  *cuts.add_cuts() = hw_testing::MakeCut(9, 9);  // cleared first
  segmenter->Segment(ink, &cuts);
  for (const Cut& c : cuts.cuts()) EXPECT_EQ(c.score(), 1.0f);
  return CutText(cuts);
}

// Builds a new segmenter for each call, so no state carries over between cases. The spec has to be
// one that Init accepts; SpacingZero calls Segment directly for the refused one.
std::string Matra(const SegmenterSpec& spec, const Ink& ink) {
  MatraSegmenter segmenter;
  EXPECT_TRUE(segmenter.Init(spec));
  return Segment(&segmenter, ink);
}

// A flat stroke of `points` points from x0 along y (the headline), as ink text.
std::string Headline(int points, float x0, float y) {
  std::string text;
  // Points are one unit apart, so with x0 = 0 a point's index equals its x, and expected cuts can
  // be read as coordinates.
  for (int i = 0; i < points; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(x0 + i) + "," + std::to_string(y);
  }
  return text;
}

// Scores come from the same two calls that MatraSegmenter makes, so a threshold set from this
// value equals the segmenter's own score exactly.
float Score(const Ink& ink, int stroke) {
  std::vector<BoundingBox> boxes;
  StrokeBoundingBoxes(ink, &boxes);
  google::protobuf::RepeatedField<float> scores;
  ComputeMatraScores(ink, boxes, &scores);
  return scores.Get(stroke);
}

TEST(HwMatraSegmenterTest, Cases) {
  // Ink: a 40-point headline over three short vertical strokes.
  const std::string below = "|5,1 5,20|12.5,1 12.5,20|30,1 30,20";
  const Ink headline40 = MakeInk(Headline(40, 0, 0) + below);
  // The table presupposes that the long flat stroke scores above 3.5 and a vertical one below. If
  // scoring changes, this stops the test before many cut mismatches hide the cause.
  ASSERT_GT(Score(headline40, 0), 3.5f);
  ASSERT_LT(Score(headline40, 1), 3.5f);
  struct Case {
    const char* name;
    SegmenterSpec spec;
    Ink ink;
    const char* cuts;
  };
  SegmenterSpec at_score = MatraSpec(3, false);
  // The segmenter compares strictly both ways, so a score equal to the threshold makes no inner
  // cut.
  at_score.set_matra_threshold(Score(headline40, 0));
  // Even cuts: 40 / 3 = 13 is capped at 6 pieces, giving 40 * j / 6 = 6, 13, 20, 26, 33; 40 / 10 =
  // 4 pieces gives 10, 20, 30; 5 / 3 = 1 piece gives none. Edge cuts need more than N points on
  // both sides: with N = 8, point 6 fails (6 - 0), 13 passes, and 31 passes with 18 before it and
  // 9 after. An edge at 37.5 gives point 38, and 40 - 38 = 2 is not above 3.
  const Case cases[] = {
      // One stroke: inner cuts only, no boundary.
      {"one stroke", MatraSpec(3, false), MakeInk(Headline(40, 0, 0)),
       "0,6,3 0,13,3 0,20,3 0,26,3 0,33,3"},
      {"40 points, N = 3: six pieces", MatraSpec(3, false), headline40,
       "0,6,3 0,13,3 0,20,3 0,26,3 0,33,3 1,0,0 2,0,0 3,0,0"},
      {"40 points, N = 10: four pieces", MatraSpec(10, false), headline40,
       "0,10,3 0,20,3 0,30,3 1,0,0 2,0,0 3,0,0"},
      {"5 points: none", MatraSpec(3, false), MakeInk(Headline(5, 0, 0) + "|1,1 1,9|3,1 3,9"),
       "1,0,0 2,0,0"},
      {"threshold equal to the score: no headline", at_score, headline40, "1,0,0 2,0,0 3,0,0"},
      // Edges at x 5, 12.5 and 30: the first point right of each, 6, 13 and 31.
      {"edges", MatraSpec(3, true), headline40, "0,6,3 0,13,3 0,31,3 1,0,0 2,0,0 3,0,0"},
      // Edge 12.5 within N = 8 of the cut at 6 is refused; 30 is measured from 6.
      {"edge too close to the last cut", MatraSpec(8, true), headline40,
       "0,13,3 0,31,3 1,0,0 2,0,0 3,0,0"},
      {"edge too close to the end", MatraSpec(3, true),
       MakeInk(Headline(40, 0, 0) + "|5,1 5,20|37.5,1 37.5,20"), "0,6,3 1,0,0 2,0,0"},
      // Equal x_min from adjacent strokes is one boundary; from distant ones it is tested twice
      // but cuts once.
      {"equal edges, adjacent", MatraSpec(3, true),
       MakeInk(Headline(40, 0, 0) + "|5,1 5,20|5,1 6,20"), "0,6,3 1,0,0 2,0,0"},
      {"equal edges, distant", MatraSpec(3, true),
       MakeInk(Headline(40, 0, 0) + "|5,1 5,20|20,1 20,20|5,1 6,20"),
       "0,6,3 0,21,3 1,0,0 2,0,0 3,0,0"},
      {"no strokes", MatraSpec(3, false), Ink(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Matra(c.spec, c.ink), c.cuts);
  }
}

TEST(HwMatraSegmenterTest, SpacingZero) {
  hmm_testing::ScopedLogCapture log;
  MatraSegmenter even;
  // A refused Init returns before it copies the threshold and strategy, so this segmenter runs on
  // the member defaults: 3.5 and even cuts.
  EXPECT_FALSE(even.Init(MatraSpec(0, false)));
  EXPECT_TRUE(log.Contains("min_points_between_cuts must be at least 1"));
  // Used anyway: no inner cut, no division by zero.
  const Ink ink = MakeInk(Headline(40, 0, 0) + "|5,1 5,20|30,1 30,20");
  EXPECT_EQ(Segment(&even, ink), "1,0,0 2,0,0");
  // The edge strategy takes any N.
  EXPECT_EQ(Matra(MatraSpec(0, true), ink), "0,6,3 0,31,3 1,0,0 2,0,0");
  EXPECT_EQ(Matra(MatraSpec(-3, true), ink), "0,6,3 0,31,3 1,0,0 2,0,0");
}

// --- Monotonic.

std::string Monotonic(const Ink& ink, bool overwrite) {
  std::unique_ptr<Segmenter> segmenter;
  if (overwrite) {
    segmenter.reset(new MonotonicAndOverwriteSegmenter);
  } else {
    segmenter.reset(new MonotonicSegmenter);
  }
  EXPECT_TRUE(segmenter->Init(SegmenterSpec()));
  return Segment(segmenter.get(), ink);
}

TEST(HwMonotonicSegmenterTest, Cases) {
  struct Case {
    const char* name;
    const char* ink;
    const char* monotonic;
    const char* overwrite;
  };
  // In "side by side" the first stroke reaches 0.75 * 10 = 7.5 and the second's quarter point is
  // 0.75 * 20 + 0.25 * 30 = 22.5, hence a forward cut. Going backward, 22.5 lies right of the
  // first's centre, 5, so both sweeps agree on stroke 1.
  const Case cases[] = {
      {"one stroke", "0,0 10,10", "", ""},
      {"side by side", "0,0 10,10|20,0 30,10", "1,0,6", "1,0,6"},
      // The second starts left of the first's three-quarter point (7.5): 0.75 * 5 + 0.25 * 15
      // = 7.5 is not greater, so no forward cut.
      {"quarter point not past", "0,0 10,10|5,5 15,10", "", ""},
      {"quarter point past", "0,0 10,10|6,5 15,10", "1,0,6", "1,0,6"},
      // A new line below restarts the forward reach: stroke 2 is right of stroke 1 only.
      {"new line", "0,0 100,10|0,20 10,30|20,20 30,30", "1,0,6 2,0,6", "1,0,6 2,0,6"},
      // Stroke 2 returns to the upper left of the box after stroke 1 ended at its lower right:
      // an overwrite cut, and the backward sweep restarted before it finds stroke 1, which the
      // sweep over the whole ink does not.
      {"overwrite", "0,0 10,10|20,0 40,40|1,1 10,10", "", "1,0,6 2,0,7"},
      {"no strokes", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ink ink = MakeInk(c.ink);
    EXPECT_EQ(Monotonic(ink, false), c.monotonic);
    EXPECT_EQ(Monotonic(ink, true), c.overwrite);
  }
}

TEST(HwMonotonicSegmenterTest, Sweeps) {
  const Ink ink = MakeInk("0,0 10,10|20,0 30,10|40,0 50,10");
  // The stroke a sweep starts from is never reported itself: starting at 1 leaves only 2, and
  // starting at 3, the stroke count, leaves nothing. Backward, an end of 2 looks at strokes 0 and
  // 1 only.
  EXPECT_EQ(ForwardMonotonicCuts(ink, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ForwardMonotonicCuts(ink, 1), (std::vector<int32_t>{2}));
  EXPECT_TRUE(ForwardMonotonicCuts(ink, 3).empty());
  EXPECT_EQ(BackwardMonotonicCuts(ink, 3), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(BackwardMonotonicCuts(ink, 2), (std::vector<int32_t>{1}));
  EXPECT_TRUE(BackwardMonotonicCuts(ink, 0).empty());
  EXPECT_DEATH(ForwardMonotonicCuts(ink, -1), "Check failed: starting_stroke >= 0 ");
  EXPECT_DEATH(BackwardMonotonicCuts(ink, 4),
               "Check failed: ending_stroke <= input_ink.strokes_size\\(\\) ");
  // An empty stroke never counts as an overwrite.
  const std::vector<float> grid = {0, 1, 2, 3, 4, 5};
  EXPECT_FALSE(IsOverwrite(Stroke(), ink.strokes(0), grid, grid));
  EXPECT_FALSE(IsOverwrite(ink.strokes(1), Stroke(), grid, grid));
}

// --- Reference comparison on random inks.

std::string Hex(float v) {
  // Eight hex digits and the terminator fit. Sending the bits avoids any rounding in a decimal
  // form, which could flip a strict comparison near a threshold.
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%08x", hw_testing::BitsOf(v));
  return buffer;
}

// Mixes the situations the segmenters branch on: empty strokes, new lines, jumps back to the upper
// left, headlines, and plain strokes moving right. An empty stroke leaves the position unchanged.
Ink RandomInk(std::mt19937* rng) {
  std::uniform_int_distribution<int> strokes(1, 12), kind(0, 9), points(1, 6);
  std::uniform_real_distribution<float> jitter(-3, 3);
  Ink ink;
  float x = 0, y = 0;
  for (int s = strokes(*rng); s > 0; --s) {
    Stroke* stroke = ink.add_strokes();
    const int k = kind(*rng);
    if (k == 0) continue;  // empty
    if (k == 1) {
      y += 40;  // new line
      x = 0;
    } else if (k == 2) {
      x = jitter(*rng);  // back to the upper left
      y = jitter(*rng);
    }
    const bool headline = k == 3;
    // Headlines get 25 to 50 points, enough for several pieces; other strokes get 1 to 6.
    const int n = headline ? 20 + points(*rng) * 5 : points(*rng);
    for (int i = 0; i < n; ++i) {
      stroke->add_x(headline ? x + i : x + jitter(*rng) + 2 * i);
      stroke->add_y(headline ? y : y + jitter(*rng) + 4 * i);
    }
    // A headline does not advance x, so the next strokes fall under it and their left edges can
    // cut it. Others advance by 5 to 11.
    x += headline ? 0 : 8 + jitter(*rng);
  }
  return ink;
}

TEST(HwMonotonicSegmenterTest, MatchesPythonReferenceOnRandomInks) {
  // The fixed seed makes a run repeatable. Distributions may differ between standard libraries,
  // which does no harm because the expected lines are computed in the same run.
  std::mt19937 rng(231);
  std::string cases;
  std::vector<std::string> expected;
  for (int id = 0; id < 500; ++id) {
    const Ink ink = RandomInk(&rng);
    const int n = std::uniform_int_distribution<int>(1, 5)(rng);
    std::vector<BoundingBox> boxes;
    StrokeBoundingBoxes(ink, &boxes);
    google::protobuf::RepeatedField<float> scores;
    ComputeMatraScores(ink, boxes, &scores);
    SegmenterSpec even = MatraSpec(n, false), edge = MatraSpec(n, true);
    const float threshold = id % 3 == 0 ? 2.5f : 3.5f;
    even.set_matra_threshold(threshold);
    edge.set_matra_threshold(threshold);
    std::string line = std::to_string(id) + "\t" + std::to_string(n) + "\t" + Hex(threshold) + "\t";
    for (int i = 0; i < scores.size(); ++i) line += (i ? " " : "") + Hex(scores.Get(i));
    // The stroke count goes before the colon because an ink with one empty stroke and an ink with
    // none both have no point text: "1:" against "0:".
    line += "\t" + std::to_string(ink.strokes_size()) + ":";
    for (int s = 0; s < ink.strokes_size(); ++s) {
      if (s > 0) line += ";";
      for (int j = 0; j < ink.strokes(s).x_size(); ++j) {
        line += (j ? " " : "") + Hex(ink.strokes(s).x(j)) + "," + Hex(ink.strokes(s).y(j));
      }
    }
    cases += line + "\n";
    const std::string mono = Monotonic(ink, false), over = Monotonic(ink, true);
    expected.push_back(std::to_string(id) + "\t" + mono + "\t" + over + "\t" + Matra(even, ink) +
                       "\t" + Matra(edge, ink));
    // Monotonic and overwrite cuts sit at point 0 of a later stroke, ascending.
    Cuts parsed;
    std::unique_ptr<Segmenter> both(new MonotonicAndOverwriteSegmenter);
    both->Segment(ink, &parsed);
    for (int i = 0; i < parsed.cuts_size(); ++i) {
      EXPECT_EQ(parsed.cuts(i).point(), 0);
      EXPECT_GT(parsed.cuts(i).stroke(), 0);
      if (i > 0) {
        // Equality is allowed because one stroke can carry both a monotonic and an overwrite cut.
        EXPECT_LE(parsed.cuts(i - 1).stroke(), parsed.cuts(i).stroke());
      }
    }
  }
  // mkstemp writes the final name into this array, so it must be writable; the command and the
  // removal then use that name.
  char path[] = "/tmp/hw_segmenter_cases_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "w");
  std::fwrite(cases.data(), 1, cases.size(), file);
  // Closing flushes the buffered cases, so it has to come before the script reads the file. It
  // also closes fd.
  std::fclose(file);
  const std::string output =
      hw_testing::RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                             "/src/research/handwriting/segmentation/segmenter_oracle.py " + path);
  std::remove(path);
  std::vector<std::string> lines;
  std::stringstream in(output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), expected.size());
  int differing = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The increment runs for every mismatch, but only the first five are printed; the final check
    // still sees the full count.
    if (lines[i] != expected[i] && ++differing <= 5) {
      ADD_FAILURE() << "reference: " << lines[i] << "\nC++:       " << expected[i];
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace research_handwriting
