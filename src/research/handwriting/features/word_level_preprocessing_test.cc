/*
 * Checks that word-level preprocessing equals its steps called one by one in the intended order.
 * For each case one ink goes through WordLevelPreprocess and another through the hand-written
 * chain, and both points and mapping must agree exactly. Further tests cover times, an ink without
 * strokes, the route through FeatureExtractor and the options that end the process. Expected
 * chains spell out parameter values the settings leave unset, so they also pin the defaults.
 */
#include "research/handwriting/features/word_level_preprocessing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/features/matra.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/slope_slant.h"
#include "research/handwriting/features/time_repair.h"
#include "research/handwriting/segmentation/multi_line.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::InkBitDifference;
using hw_testing::MakeInk;

// Two lines of writing with a hooked stroke and a headline across the top of the first line.
Ink TestInk() {
  // Nine strokes: the headline at y = 0, four strokes between y = 10 and 30, and four between 60
  // and 80. The hook is the short final segment from 35,10 to 35.5,9.5. Stroke counts checked
  // later rest on this number.
  Ink ink = MakeInk(
      "0,0 40,0 80,0|0,10 5,30 10,10 15,30 20,10|25,10 30,30 35,10 35.5,9.5|40,10 45,30 "
      "50,10|55,10 60,30 65,10 70,30 75,10 80,30|0,60 5,80 10,60 15,80|20,60 25,80 30,60 "
      "35,80|40,60 45,80 50,60|55,60 60,80 70,60");
  // The guide is 40 high while the ink reaches down to y = 80, so the guide's height and the ink's
  // own height are different things to normalise by.
  WritingGuide* guide = ink.mutable_writing_guide();
  guide->set_writing_area_top(0);
  guide->set_writing_area_height(40);
  guide->set_writing_area_width(100);
  return ink;
}

// Runs a step from a copy of the ink into the ink.
void FromCopy(Ink* ink, const std::function<void(const Ink&, Ink*)>& step) {
  // The steps take a const source and a separate destination; without the copy both would be the
  // same object and a step could read points it had already changed.
  const Ink copy = *ink;
  step(copy, ink);
}

void Normalize(Ink* ink) {
  FromCopy(ink, [](const Ink& in, Ink* out) { NormalizeSize(in, 0.0f, false, out); });
}

void ResampleBoth(Ink* ink, PointMapping* mapping) {
  // ResampleWithMapping writes to `mapping`, so it reads the previous state from a copy, as the
  // code under test does.
  const PointMapping in = *mapping;
  FromCopy(ink, [&](const Ink& from, Ink* out) {
    ResampleWithMapping(from, in, 0.1, 20, out, mapping);
  });
}

TEST(HwWordLevelPreprocessTest, StepsComposeInOrder) {
  // `set` changes the default settings and `steps` applies the same work by hand. Only the order
  // inside `steps` matters; the setters just switch flags.
  const struct {
    const char* name;
    std::function<void(WordLevelPreprocessingSettings*)> set;
    // The separately tested steps, from the ink with its times.
    std::function<void(Ink*, PointMapping*)> steps;
  } kCases[] = {
      {"defaults", [](WordLevelPreprocessingSettings*) {},
       [](Ink* ink, PointMapping* mapping) {
         // The 13.0 here, like the 0.1 and 20 in ResampleBoth, must match the defaults of the
         // settings message, since this case sets nothing.
         ApplyMultiLineHeuristic(13.0, ink);
         InitPointMapping(*ink, mapping);
         Normalize(ink);
         ResampleBoth(ink, mapping);
       }},
      {"compiled-in: guide and first stroke, first x kept, no resampling",
       [](WordLevelPreprocessingSettings* s) {
         // Needed for the first-stroke option to take effect, because normalize_size is tested
         // first in the chain of normalisations.
         s->set_normalize_size(false);
         s->set_resample(false);
         s->set_multi_line_heuristic(false);
         s->set_x_origin_at_first_point(true);
         s->set_normalize_size_by_first_stroke(true);
       },
       [](Ink* ink, PointMapping* mapping) {
         InitPointMapping(*ink, mapping);
         FromCopy(ink, [](const Ink& in, Ink* out) {
           NormalizeSizeWithGuideAndFirstStroke(in, 0.0f, true, 0.5f, out);
         });
       }},
      {"own size before the guide's",
       [](WordLevelPreprocessingSettings* s) {
         // normalize_size stays on by default, so this flag must have no effect and the expected
         // chain uses the ink's own size, with the margin of 0.1.
         s->set_normalize_size_by_writing_guide(true);
         s->set_normalize_size_margin(0.1f);
         s->set_resample(false);
       },
       [](Ink* ink, PointMapping* mapping) {
         ApplyMultiLineHeuristic(13.0, ink);
         InitPointMapping(*ink, mapping);
         FromCopy(ink, [](const Ink& in, Ink* out) { NormalizeSize(in, 0.1f, false, out); });
       }},
      {"hooks removed before resampling",
       [](WordLevelPreprocessingSettings* s) {
         s->set_dehook(true);
         s->set_dehook_max_length(0.1f);
         s->set_multi_line_heuristic(false);
       },
       [](Ink* ink, PointMapping* mapping) {
         // Hook removal edits the mapping before ResampleBoth copies it, so the resampled points
         // are traced through the shortened strokes. The angle 1.5707964 is pi/2, which the
         // settings leave at its default.
         InitPointMapping(*ink, mapping);
         Normalize(ink);
         FromCopy(ink,
                  [&](const Ink& in, Ink* out) { DehookInk(in, 1.5707964f, 0.1f, out, mapping); });
         ResampleBoth(ink, mapping);
       }},
      {"headline removed, pen-up strokes, median and slant",
       [](WordLevelPreprocessingSettings* s) {
         s->set_remove_matra_strokes(true);
         s->set_add_pen_up_strokes(true);
         s->set_subtract_median_y(true);
         s->set_slant_correction(true);
         s->set_resample(false);
         s->set_multi_line_heuristic(false);
       },
       [](Ink* ink, PointMapping* mapping) {
         // Slant correction comes before the pen-up strokes although its flag is set after theirs,
         // and the headline goes last, when pen-up strokes are already present.
         InitPointMapping(*ink, mapping);
         Normalize(ink);
         FromCopy(ink, [](const Ink& in, Ink* out) { CenterYOnMedian(in, out); });
         FromCopy(ink, [](const Ink& in, Ink* out) { CorrectSlant(in, 0.1f, 10.0f, 1.0f, out); });
         FromCopy(ink, [&](const Ink& in, Ink* out) { AddPenUpStrokes(in, out, mapping); });
         RemoveMatraStrokes(ink, 3.5f, mapping);
       }},
  };
  Ink timed = TestInk();
  // TestInk has no times, so WordLevelPreprocess invents them at the default step of 20. The
  // expected ink must start with the same times for the bit comparison to hold.
  HallucinateTime(20.0f, &timed);
  for (const auto& c : kCases) {
    WordLevelPreprocessingSettings settings;
    c.set(&settings);
    Ink output;
    PointMapping mapping;
    WordLevelPreprocess(TestInk(), settings, &output, &mapping);
    Ink expected = timed;
    PointMapping expected_mapping;
    c.steps(&expected, &expected_mapping);
    EXPECT_EQ(InkBitDifference(output, expected), "") << c.name;
    EXPECT_EQ(mapping, expected_mapping) << c.name;
    // The headline case drops a stroke of the 17 with pen-up strokes.
    ASSERT_EQ(mapping.size(), static_cast<size_t>(output.strokes_size())) << c.name;
    // Nine strokes plus eight pen-up strokes between them make 17, so fewer than 17 shows that a
    // stroke was removed. Without pen-up strokes the count may not exceed the original nine.
    EXPECT_LT(output.strokes_size(), settings.add_pen_up_strokes() ? 17 : 10) << c.name;
    for (int s = 0; s < output.strokes_size(); ++s) {
      // One mapping entry per point is the rule callers rely on to trace a result point back.
      EXPECT_EQ(mapping[s].size(), static_cast<size_t>(output.strokes(s).x_size())) << c.name;
    }
  }
}

TEST(HwWordLevelPreprocessTest, TimesAndEdgeInks) {
  WordLevelPreprocessingSettings settings;
  // With these three defaults off, only the time handling and the identity mapping remain visible
  // in the output.
  settings.set_normalize_size(false);
  settings.set_resample(false);
  settings.set_multi_line_heuristic(false);
  Ink output;
  PointMapping mapping;
  // No times: 20 times the point's index in the whole ink.
  WordLevelPreprocess(MakeInk("0,0 1,1|2,2 3,3 4,4"), settings, &output, &mapping);
  // Stroke 1 holds points 2, 3 and 4 of the ink, hence 40, 60 and 80.
  EXPECT_EQ(std::vector<float>(output.strokes(1).t().begin(), output.strokes(1).t().end()),
            (std::vector<float>{40, 60, 80}));
  EXPECT_EQ(mapping, (PointMapping{{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}, {1, 2}}}));
  // Times already there start at zero.
  Ink timed = MakeInk("0,0 1,1");
  timed.mutable_strokes(0)->add_t(500);
  timed.mutable_strokes(0)->add_t(530);
  WordLevelPreprocess(timed, settings, &output, &mapping);
  EXPECT_EQ(output.strokes(0).t(1), 30.0f);
  // No strokes: a copy and an empty mapping.
  Ink empty;
  empty.set_language("xx");
  // Filled beforehand so that the check below proves the mapping is cleared even on the early
  // return for an ink without strokes.
  mapping = {{{1, 1}}};
  WordLevelPreprocess(empty, WordLevelPreprocessingSettings(), &output, &mapping);
  EXPECT_EQ(output.language(), "xx");
  EXPECT_TRUE(mapping.empty());
  // Through the extractor with its word_level_preprocessing_settings, and the line count at INFO.
  FeatureExtractorProto proto;
  proto.set_bitmap_dimensionality(1024);
  proto.mutable_settings()->mutable_word_level_preprocessing_settings()->set_resample(false);
  FeatureExtractor extractor;
  ASSERT_TRUE(extractor.InitFromProto(proto));
  // Capture begins after InitFromProto, so the messages examined come from preprocessing and not
  // from loading.
  hmm_testing::ScopedLogCapture log;
  extractor.PreprocessWordLevel(TestInk(), &output, &mapping);
  EXPECT_TRUE(log.Contains("multi-line heuristic found 2 lines.")) << log.text();
  // Joining the two lines moves points but neither merges nor drops strokes, and no enabled step
  // here changes their number.
  EXPECT_EQ(output.strokes_size(), TestInk().strokes_size());
}

TEST(HwWordLevelPreprocessDeathTest, OptionsNotInThisBuild) {
  // The first two cases differ only in erase_duplicates. Without it the settings check ends the
  // process; with it that check passes and ApplyTipDynamics is reached, which ends it with its own
  // message.
  const struct {
    std::function<void(WordLevelPreprocessingSettings*)> set;
    const char* text;
  } kCases[] = {
      {[](WordLevelPreprocessingSettings* s) {
         s->set_tip_dynamics(true);
         s->set_sanitize_t(true);
       },
       "TipDyamics needs sanitize_t = erase_duplicates = true"},
      {[](WordLevelPreprocessingSettings* s) {
         s->set_tip_dynamics(true);
         s->set_sanitize_t(true);
         s->set_erase_duplicates(true);
       },
       "not supported in Android"},
      {[](WordLevelPreprocessingSettings* s) { s->set_image_based_slope_correction(true); },
       "Not supported on Android: image_based_slope_correction"},
      {[](WordLevelPreprocessingSettings* s) { s->set_image_based_slant_correction(true); },
       "Not supported on Android: image_based_slant_correction"},
      {[](WordLevelPreprocessingSettings* s) { s->set_resample_ramner(true); },
       "Not supported on Android: resample_ramner"},
      {[](WordLevelPreprocessingSettings* s) { s->set_smooth_ink_bezier(true); },
       "Not supported on Android: smooth_ink_bezier"},
      {[](WordLevelPreprocessingSettings* s) { s->set_smooth_ink_bezier_direct(true); },
       "Not supported on Android: smooth_ink_bezier_direct"},
  };
  for (const auto& c : kCases) {
    WordLevelPreprocessingSettings settings;
    c.set(&settings);
    Ink output;
    PointMapping mapping;
    // The death check runs the statement in a child process, so the loop goes on to the next
    // option. The text is matched as a pattern against the child's error output.
    EXPECT_DEATH(WordLevelPreprocess(TestInk(), settings, &output, &mapping), c.text);
  }
}

}  // namespace
}  // namespace research_handwriting
