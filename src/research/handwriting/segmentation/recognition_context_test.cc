#include "research/handwriting/segmentation/recognition_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mobile/thread/threadpool.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/overlapping_testing.h"
#include "research/handwriting/segmentation/segmenter.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "research/handwriting/util/util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hmm_testing::ScopedLogCapture;
using overlapping_testing::BuildRecognizer;
using overlapping_testing::BuiltInReader;
using overlapping_testing::BuiltInSpec;
using overlapping_testing::StrokeSpec;
using overlapping_testing::SyntheticWord;

// MutableExtension creates the extension when it is absent, so a write through the result always
// lands in the spec. The pointer belongs to `spec` and must not outlive it.
OverlappingSpec* Overlapping(RecognizerSpec* spec) {
  return spec->MutableExtension(overlapping_spec);
}

// Copies the ink, so later changes to the argument do not reach the request. A context keeps a
// pointer to its request, so tests that build one store the result in a local first; a temporary
// is enough only where RecognizeImpl finishes within the same statement.
RecognitionRequest RequestFor(const Ink& ink) {
  RecognitionRequest request;
  *request.mutable_ink() = ink;
  return request;
}

// Names come out in the order the steps were marked, so comparing the whole vector checks the
// order of the steps as well as their presence.
std::vector<std::string> MarkNames(const RecognitionContext& context) {
  std::vector<std::string> names;
  for (const auto& mark : context.timings()) names.push_back(mark.first);
  return names;
}

// The results of a response as "label:score" lines.
std::string Results(const RecognitionResponse& response) {
  std::string text;
  for (const RecognitionResult& result : response.result()) {
    // std::to_string prints six decimals, so scores that differ only beyond the sixth compare as
    // equal.
    text += result.label() + ":" + std::to_string(result.score()) + "\n";
  }
  return text;
}

// Every refusal has to look the same to the caller: FAILURE, the message as debug text, no results
// and a log line with the message.
TEST(HwRecognitionContextTest, RefusalsEndInTheResponse) {
  // Both strokes lie thousands of units away from a 100 by 100 writing area, so the outlier step
  // is expected to drop them all and leave an ink without strokes.
  Ink outliers = hw_testing::MakeInk("5000,5000 5001,5002|-4000,9000 -4001,9001");
  outliers.mutable_writing_guide()->set_writing_area_width(100.0f);
  outliers.mutable_writing_guide()->set_writing_area_height(100.0f);
  Ink uneven = hw_testing::MakeInk("0,0 1,1 2,2");
  // The stroke now has four x values but only three y values, which makes the ink invalid rather
  // than empty.
  uneven.mutable_strokes(0)->add_x(3.0f);
  RecognizerSpec whitespace = StrokeSpec(0);
  Overlapping(&whitespace)->set_enable_whitespace(true);
  struct Case {
    const char* name;
    Ink ink;
    RecognizerSpec spec;
    const char* message;
  };
  // 251 strokes is one more than kMaxSubstrokes. The last two messages differ in their capitals,
  // "not on Android" and "Not on android"; the text is compared exactly, so they cannot be
  // swapped.
  const Case cases[] = {
      {"no strokes", Ink(), StrokeSpec(0), "no strokes in input"},
      {"empty strokes", hw_testing::MakeInk("||"), StrokeSpec(0), "no strokes in input"},
      {"all outliers", outliers, StrokeSpec(0), "no strokes in input"},
      {"uneven x and y", uneven, StrokeSpec(0), "invalid ink in input"},
      {"251 substrokes", SyntheticWord(251, 1), StrokeSpec(0),
       "too many substrokes, no recognition attempt"},
      {"neither on the device nor through an engine", SyntheticWord(3, 1), BuiltInSpec(),
       "not on Android"},
      {"whitespace lattices", SyntheticWord(3, 1), whitespace, "Not on android"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(c.spec);
    ASSERT_NE(recognizer, nullptr);
    RecognitionResponse response;
    ScopedLogCapture log;
    recognizer->RecognizeImpl(RequestFor(c.ink), &response);
    EXPECT_EQ(response.status(), RecognitionResponse::FAILURE);
    EXPECT_EQ(response.debug_info().text(), c.message);
    EXPECT_EQ(response.result_size(), 0);
    EXPECT_TRUE(log.Contains(c.message));
    // A refused request folds no timings in.
    EXPECT_TRUE(recognizer->step_timings().empty());
    // The invalid ink is left out, so nothing is claimed about its key. The all-outliers case
    // matters most here: its strokes are dropped, yet the key must still match the ink that
    // contains them.
    if (std::string(c.message) != "invalid ink in input") {
      // The key is the fingerprint of the ink as received.
      EXPECT_EQ(response.ink_hash(), InkFingerprintString(c.ink));
    }
  }
}

// Tests both sides of the limit. Without further cuts inside a stroke, n strokes give n
// substrokes, so 250 just passes and 251 is refused. The count is still recorded when the context
// refuses.
TEST(HwRecognitionContextTest, SubstrokeLimit) {
  std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(StrokeSpec(0));
  ASSERT_NE(recognizer, nullptr);
  for (int strokes : {250, 251}) {
    SCOPED_TRACE(strokes);
    const RecognitionRequest request = RequestFor(SyntheticWord(strokes, 2));
    RecognitionResponse response;
    RecognitionContext context(&request, &response, recognizer->spec(),
                               *recognizer->overlapping_spec());
    EXPECT_EQ(recognizer->PrepareContext(&context), strokes == 250);
    EXPECT_EQ(context.num_substrokes(), strokes);
    EXPECT_EQ(context.refused(), strokes == 251);
  }
}

// The incremental road keeps the one-shot road's substroke limit: once a stroke takes the ink
// over it, every further stroke is refused at once, neither kept nor prepared again.
TEST(HwRecognitionContextTest, SubstrokeLimitOfIncrementalRecognition) {
  RecognizerSpec spec = StrokeSpec(0);
  // A cut at every point: the limit is reached within a few strokes.
  Overlapping(&spec)->mutable_segmenter_spec()->set_segmenter(SegmenterSpec::EVERY_POINT);
  std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(spec);
  ASSERT_NE(recognizer, nullptr);
  const Ink word = SyntheticWord(60, 4);
  // The recognizer hands over ownership of the new context. It is declared after the recognizer,
  // so it is destroyed first.
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  ScopedLogCapture log;
  int accepted = 0;
  // A negative return means refusal and ends the loop without counting that stroke. Afterwards
  // `accepted` is both the number of strokes taken and the index of the first one refused.
  while (accepted < word.strokes_size() &&
         recognizer->AddStroke(context.get(), word.strokes(accepted)) >= 0) {
    ++accepted;
  }
  // Also keeps the loop below in range: with at most 39 accepted, its highest index is 39 + 10 =
  // 49, within the 60 strokes of the word.
  ASSERT_LT(accepted, 40);
  EXPECT_EQ(context->response()->debug_info().text(),
            "too many substrokes, no recognition attempt");
  // The stroke that went over the limit is in the ink; the one-shot road refuses that ink too.
  const int strokes = context->ink().strokes_size();
  EXPECT_EQ(strokes, accepted + 1);
  RecognitionResponse one_shot;
  recognizer->RecognizeImpl(RequestFor(context->ink()), &one_shot);
  EXPECT_EQ(one_shot.debug_info().text(), "too many substrokes, no recognition attempt");
  // Starts at accepted + 1 because the stroke at `accepted` is already in the ink, being the one
  // that crossed the limit.
  for (int k = accepted + 1; k < accepted + 11; ++k) {
    // Cleared before each stroke, so that the count of one entry below applies to a single
    // AddStroke call.
    log.Clear();
    EXPECT_EQ(recognizer->AddStroke(context.get(), word.strokes(k)), -1);
    EXPECT_EQ(context->ink().strokes_size(), strokes);
    // Refused before any preparation: the refusal is the only line.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.Contains("too many substrokes, no recognition attempt"));
  }
  // The lattice of the last accepted stroke stays usable.
  recognizer->RunIncrementalLatticePipeline(context.get());
  EXPECT_NE(context->BuildLatticeInterface(), nullptr);
}

// Cuts at fixed positions, whatever the ink.
class FixedSegmenter : public Segmenter {
 public:
  explicit FixedSegmenter(std::vector<Cut> cuts) : cuts_(std::move(cuts)) {}
  // Appends in the given order without sorting or clearing, so tests can hand the context cuts
  // that are out of order.
  void Segment(const Ink& /*ink*/, Cuts* cuts) override {
    for (const Cut& cut : cuts_) *cuts->add_cuts() = cut;
  }

 private:
  std::vector<Cut> cuts_;
};

// Type and score are set besides the position because merging has to carry both over for each
// segmenter.
Cut TypedCut(int stroke, int point, Cut::CutType type, float score) {
  Cut cut = hw_testing::MakeCut(stroke, point);
  cut.set_type(type);
  cut.set_score(score);
  return cut;
}

// Checks sorting, merging at equal positions and the per-segmenter lists. The ids expected in the
// merged cuts are the indexes into `segmenters`, so the order in which the segmenters are added
// matters.
TEST(HwRecognitionContextTest, CutsOfSeveralSegmentersMerge) {
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(BuiltInReader()));
  std::vector<std::unique_ptr<Segmenter>> segmenters;
  // Both segmenters list a later position before an earlier one, so the expected order can only
  // come from sorting. Position (2, 7) occurs in both, with different types and scores, to force a
  // merge.
  segmenters.emplace_back(new FixedSegmenter(
      {TypedCut(2, 7, Cut::MINIMUM, 1.5f), TypedCut(1, 0, Cut::STROKE_BOUNDARY, 0.5f)}));
  segmenters.emplace_back(
      new FixedSegmenter({TypedCut(2, 9, Cut::BETWEEN, 3.5f), TypedCut(2, 7, Cut::MAXIMUM, 2.5f)}));
  const RecognizerSpec spec = StrokeSpec(0);
  const RecognitionRequest request = RequestFor(SyntheticWord(3, 3));
  RecognitionResponse response;
  RecognitionContext context(&request, &response, spec, spec.GetExtension(overlapping_spec));
  context.Init();
  // The single segmenter may be null here because the list is not empty and takes its place.
  context.PreprocessFeaturizeAndCut(reader, nullptr, segmenters);
  // Four cuts go in and the two at (2, 7) become one, which leaves three. Three cuts split the ink
  // into four substrokes.
  ASSERT_EQ(context.cuts().cuts_size(), 3);
  EXPECT_EQ(context.num_substrokes(), 4);
  struct Expected {
    int stroke, point;
    Cut::CutType type;
    std::vector<int> ids;
    std::vector<int> types;
    std::vector<float> scores;
  };
  // The merged cut at (2, 7) takes its own type, MINIMUM, from segmenter 0, the lowest id there.
  // Its three lists run in parallel: entry 0 is id 0, MINIMUM, 1.5 and entry 1 is id 1, MAXIMUM,
  // 2.5.
  const Expected expected[] = {
      {1, 0, Cut::STROKE_BOUNDARY, {0}, {Cut::STROKE_BOUNDARY}, {0.5f}},
      {2, 7, Cut::MINIMUM, {0, 1}, {Cut::MINIMUM, Cut::MAXIMUM}, {1.5f, 2.5f}},
      {2, 9, Cut::BETWEEN, {1}, {Cut::BETWEEN}, {3.5f}},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Cut& cut = context.cuts().cuts(i);
    EXPECT_EQ(cut.stroke(), expected[i].stroke);
    EXPECT_EQ(cut.point(), expected[i].point);
    EXPECT_EQ(cut.type(), expected[i].type);
    EXPECT_EQ(std::vector<int>(cut.segmenter_ids().begin(), cut.segmenter_ids().end()),
              expected[i].ids);
    EXPECT_EQ(std::vector<int>(cut.segmenter_types().begin(), cut.segmenter_types().end()),
              expected[i].types);
    EXPECT_EQ(std::vector<float>(cut.segmenter_scores().begin(), cut.segmenter_scores().end()),
              expected[i].scores);
  }
  // One call of PreprocessFeaturizeAndCut accounts for the last three marks; merging the
  // segmenters adds no mark of its own.
  EXPECT_EQ(MarkNames(context), (std::vector<std::string>{"Init", "PreprocessWordLevel",
                                                          "FeatureExtractWordLevel", "Cut"}));
  // An ink that asks for no segmentation stays one substroke.
  RecognitionRequest whole = request;
  // Set on a copy, since the first context still points to `request`. The segmenters are the same
  // as before, so the missing cuts can only be due to this flag.
  whole.mutable_ink()->set_skip_segmentation(true);
  RecognitionContext unsegmented(&whole, &response, spec, spec.GetExtension(overlapping_spec));
  unsegmented.Init();
  unsegmented.PreprocessFeaturizeAndCut(reader, nullptr, segmenters);
  EXPECT_EQ(unsegmented.cuts().cuts_size(), 0);
  EXPECT_EQ(unsegmented.num_substrokes(), 1);
}

TEST(HwRecognitionContextTest, ResponseInk) {
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(BuiltInReader()));
  std::vector<std::unique_ptr<Segmenter>> segmenters;
  segmenters.emplace_back(new FixedSegmenter({}));
  const RecognitionRequest request = RequestFor(SyntheticWord(2, 4));
  // Variant 0 returns the ink of the context, variant 1 the preprocessed ink with its features,
  // and variant 2 the preprocessed ink without them.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    RecognizerSpec spec = StrokeSpec(0);
    Overlapping(&spec)->set_return_preprocessed_ink(variant >= 1);
    Overlapping(&spec)->set_strip_ink_features(variant == 2);
    RecognitionResponse response;
    RecognitionContext context(&request, &response, spec, spec.GetExtension(overlapping_spec));
    context.Init();
    context.PreprocessFeaturizeAndCut(reader, nullptr, segmenters);
    // Without features in the working ink, variants 1 and 2 would give the same response and the
    // stripping would go untested.
    ASSERT_TRUE(context.working_ink().has_ink_features());
    if (variant == 0) {
      EXPECT_EQ(response.ink().SerializeAsString(), context.ink().SerializeAsString());
    } else {
      // A copy is stripped for the comparison; the working ink itself must keep its features even
      // when the response goes without them.
      Ink working = context.working_ink();
      if (variant == 2) working.clear_ink_features();
      EXPECT_EQ(response.ink().SerializeAsString(), working.SerializeAsString());
      EXPECT_EQ(response.ink().has_ink_features(), variant == 1);
    }
  }
}

TEST(HwRecognitionContextTest, PreContext) {
  std::string long_text;
  // Gives 50 one-byte letters followed by 100 two-byte ones, 250 bytes in all. The last 100
  // symbols are therefore the 200 bytes from offset 50 on; a limit counted in bytes would keep
  // only 50 symbols.
  for (int i = 0; i < 150; ++i) long_text += (i < 50 ? "a" : "\xc3\xa9");
  struct Case {
    std::string text;
    bool last_word_only;
    std::string expected;
  };
  // "hello " with last_word_only gives an empty pre-context, because nothing follows its last
  // space. Tab and newline each turn into one space, so "a\tb\nc" keeps its length.
  const Case cases[] = {
      {long_text, false, long_text.substr(50)},
      {"hello world", true, "world"},
      {"hello ", true, ""},
      {"hello world", false, "hello world"},
      {"a\tb\nc", false, "a b c"},
      {"", false, ""},
  };
  const LabelRewriter codepoints;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecognizerSpec spec = StrokeSpec(0);
    if (c.last_word_only) spec.mutable_hmm_engine()->set_pre_context_last_word_only(true);
    Ink ink = SyntheticWord(1, 5);
    ink.set_pre_context(c.text);
    const RecognitionRequest request = RequestFor(ink);
    RecognitionResponse response;
    RecognitionContext context(&request, &response, spec, spec.GetExtension(overlapping_spec));
    context.Init();
    context.SetRewriters(&codepoints, &codepoints, &codepoints);
    // Capturing starts after Init and SetRewriters, so only lines logged by SetPreContext are
    // examined.
    ScopedLogCapture log;
    context.SetPreContext();
    EXPECT_EQ(context.pre_context(), c.expected);
    // Logged by its length only.
    EXPECT_EQ(log.Contains("Received pre_context=" + std::to_string(c.expected.size()) + " bytes"),
              !c.expected.empty());
    // An empty string is contained in every text, so the check that the text stays out of the log
    // makes sense only for a non-empty pre-context.
    if (c.expected.size() > 3) {
      EXPECT_FALSE(log.Contains(c.expected)) << log.text();
    }
  }
}

TEST(HwRecognitionContextTest, InputTypeHint) {
  // The number must be the whole string and fit its type: "18a" gives no hint although it begins
  // with 18, and 99999999999 is beyond 32 bits. The words are matched with their case, so "UPPER"
  // gives none either.
  const std::pair<const char*, const char*> cases[] = {
      {"numsym", "numsym"},
      {"lower", "lower"},
      {"upper", "upper"},
      {"2", "numeric"},
      {"3", "numeric"},
      {"18", "numeric"},
      {"4098", "numeric"},
      {"8194", "numeric"},
      {"17", ""},
      {"0", ""},
      {"-2", ""},
      {"18a", ""},
      {"", ""},
      {"99999999999", ""},
      {"UPPER", ""},
  };
  const RecognizerSpec spec = StrokeSpec(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    RecognitionRequest request;
    request.mutable_ink()->set_input_type(c.first);
    RecognitionResponse response;
    RecognitionContext context(&request, &response, spec, spec.GetExtension(overlapping_spec));
    // Asked without Init, so the hint has to come from the request itself and not from the
    // prepared ink.
    EXPECT_EQ(context.InputTypeHint(), c.second);
  }
  // No input_type, or no request: no hint.
  RecognitionRequest plain;
  RecognitionResponse response;
  EXPECT_EQ(RecognitionContext(&plain, &response, spec, spec.GetExtension(overlapping_spec))
                .InputTypeHint(),
            "");
  EXPECT_EQ(RecognitionContext(Ink(), spec, spec.GetExtension(overlapping_spec)).InputTypeHint(),
            "");
}

// The scale is the reciprocal of the first weight named "lm1", and 1 when there is none or the
// reciprocal is not usable.
TEST(HwRecognitionContextTest, LanguageModelScale) {
  struct Case {
    std::vector<std::pair<const char*, double>> weights;
    double scale;
  };
  // With two "lm1" entries the first wins: 1 / 4 = 0.25, not 1 / 2. A weight of 0 has no
  // reciprocal, and 1 / 1e-320 overflows a double to infinity, so both fall back to 1.
  const Case cases[] = {
      {{}, 1.0},
      {{{"Character0", 3.0}}, 1.0},
      {{{"lm1", 2.0}}, 0.5},
      {{{"x", 7.0}, {"lm1", 4.0}, {"lm1", 2.0}}, 0.25},
      {{{"lm1", 0.0}}, 1.0},
      {{{"lm1", 1e-320}}, 1.0},
  };
  for (const Case& c : cases) {
    RecognizerSpec spec = StrokeSpec(0);
    // Removes whatever weights StrokeSpec brings along, so that the empty case really has none.
    spec.mutable_decoder_weights()->clear_weight();
    for (const auto& w : c.weights) {
      auto* weight = spec.mutable_decoder_weights()->add_weight();
      weight->set_name(w.first);
      weight->set_weight(w.second);
    }
    // The scale is read straight after construction; no preparation step is needed for it.
    RecognitionContext context(Ink(), spec, spec.GetExtension(overlapping_spec));
    EXPECT_DOUBLE_EQ(context.lm_scale(), c.scale);
  }
}

TEST(HwLatticePipelineTest, MarksFollowTheSwitchedSteps) {
  const std::vector<std::string> prepared = {"Init",
                                             "PreprocessWordLevel",
                                             "FeatureExtractWordLevel",
                                             "Cut",
                                             "CreateSegmentationLattice",
                                             "PruneSegmentationLattice",
                                             "RecognizeEdgesParallel",
                                             "LabelLatticeAndPrune"};
  struct Case {
    const char* name;
    std::function<void(RecognizerSpec*)> mutate;
    std::vector<std::string> after;  // the marks after "LabelLatticeAndPrune"
    bool refused;
  };
  // `after` shows which options add a step. The gap ratio alone adds none, while together with
  // whitespace it marks "ComputeMeanGap" before the refusal. A refused run ends without
  // "InsertPrecontext".
  const Case cases[] = {
      {"nothing switched on", [](RecognizerSpec*) {}, {"InsertPrecontext"}, false},
      {"whole-stroke heuristics",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_whole_stroke_heuristics(true); },
       {"InsertWholeStrokeHeuristics", "InsertPrecontext"},
       false},
      {"unigram relative size alone",
       [](RecognizerSpec* s) {
         s->clear_feature_reader();
         Overlapping(s)->set_enable_unigram_relative_size(true);
       },
       {"InsertUnigramRelativeSizeCosts", "InsertPrecontext"},
       false},
      {"backwards relative position",
       [](RecognizerSpec* s) {
         Overlapping(s)->set_enable_unigram_backwards_relative_position(true);
       },
       {"InsertUnigramBackwardsRelativeSizeCosts", "InsertPrecontext"},
       false},
      {"unigram zwsp",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_unigram_zwsp(true); },
       {"InsertUnigramSpaces", "InsertPrecontext"},
       false},
      {"gap ratio without whitespace",
       [](RecognizerSpec* s) { Overlapping(s)->set_enable_unigram_whitespace_ratio(true); },
       {"InsertPrecontext"},
       false},
      {"gap ratio with whitespace",
       [](RecognizerSpec* s) {
         Overlapping(s)->set_enable_unigram_whitespace_ratio(true);
         Overlapping(s)->set_enable_whitespace(true);
       },
       {"ComputeMeanGap"},
       true},
      {"relative size",
       [](RecognizerSpec* s) {
         s->clear_feature_reader();
         Overlapping(s)->set_enable_relative_size(true);
       },
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizerSpec spec = StrokeSpec(0);
    // Switched off before the case changes the spec, so the heuristics run only in the case that
    // turns them on, whatever StrokeSpec sets.
    Overlapping(&spec)->set_enable_whole_stroke_heuristics(false);
    c.mutate(&spec);
    std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(spec);
    ASSERT_NE(recognizer, nullptr);
    const RecognitionRequest request = RequestFor(SyntheticWord(4, 6));
    RecognitionResponse response;
    RecognitionContext context(&request, &response, recognizer->spec(),
                               *recognizer->overlapping_spec());
    // Holds for the refused cases too: those options are turned down in the lattice pipeline,
    // after the preparation has succeeded.
    ASSERT_TRUE(recognizer->PrepareContext(&context));
    recognizer->RunLatticePipeline(&context);
    std::vector<std::string> expected = prepared;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(MarkNames(context), expected);
    EXPECT_EQ(context.refused(), c.refused);
    EXPECT_EQ(response.status() == RecognitionResponse::FAILURE, c.refused);
    for (size_t i = 1; i < context.timings().size(); ++i) {
      // Equal times are allowed, since two short steps can fall within the same microsecond.
      EXPECT_LE(context.timings()[i - 1].second, context.timings()[i].second);
    }
    // Without a pre-context the begin state keeps its place.
    if (!c.refused) {
      EXPECT_EQ(context.num_precontext_symbols(), 0);
    }
  }
}

TEST(HwLatticePipelineTest, PreSpaceFlag) {
  struct Case {
    const char* pre_context;
    bool field_21;
    bool ink_pre_space;
    bool forced_alignment;
    bool expected;
  };
  // The first two rows set all three switches and still expect false: an empty pre-context, or one
  // that already ends in a space, rules a space out. The next three rows set one switch each,
  // showing that any single one is enough for "word".
  const Case cases[] = {
      {"", true, true, true, false},      {"word ", true, true, true, false},
      {"word", true, false, false, true}, {"word", false, true, false, true},
      {"word", false, false, true, true}, {"word", false, false, false, false},
  };
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(BuiltInReader()));
  std::vector<std::unique_ptr<Segmenter>> segmenters;
  segmenters.emplace_back(new FixedSegmenter({}));
  const LabelRewriter codepoints;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pre_context) + (c.field_21 ? " 21" : "") +
                 (c.ink_pre_space ? " ink" : "") + (c.forced_alignment ? " forced" : ""));
    RecognizerSpec spec = StrokeSpec(0);
    Overlapping(&spec)->set_enable_precontext_space(c.field_21);
    spec.set_forced_alignment(c.forced_alignment);
    Ink ink = SyntheticWord(2, 7);
    ink.set_pre_context(c.pre_context);
    ink.set_enable_pre_space(c.ink_pre_space);
    const RecognitionRequest request = RequestFor(ink);
    RecognitionResponse response;
    RecognitionContext context(&request, &response, spec, spec.GetExtension(overlapping_spec));
    context.Init();
    context.PreprocessFeaturizeAndCut(reader, nullptr, segmenters);
    context.SetRewriters(&codepoints, &codepoints, &codepoints);
    // Must come before PreSpaceFlag, whose answer depends on the stored pre-context.
    context.SetPreContext();
    EXPECT_EQ(context.PreSpaceFlag(), c.expected);
  }
}

// Counts the calls of the recognizer it stands for.
class CountingRecognizer : public AbstractRecognizer {
 public:
  // `inner` is not owned and must outlive this wrapper.
  explicit CountingRecognizer(AbstractRecognizer* inner) : inner_(inner) {}
  void Init(const RecognizerSpec& /*spec*/) override {}
  // Neither counted nor passed on: the edge test expects its labels to come through RecognizeInk.
  void RecognizeImpl(const RecognitionRequest& /*request*/,
                     RecognitionResponse* /*response*/) override {}
  void RecognizeInk(const Ink& ink, RecognitionResponse* response) override {
    ++calls;
    inner_->RecognizeInk(ink, response);
  }
  // Atomic because edge tasks call RecognizeInk from pool threads.
  std::atomic<int> calls{0};

 private:
  AbstractRecognizer* inner_;
};

// A context prepared for `request` with its lattice built and pruned.
std::unique_ptr<RecognitionContext> PrunedLattice(OverlappingRecognizer* recognizer,
                                                  const RecognitionRequest* request,
                                                  RecognitionResponse* response) {
  // The context holds both pointers, so the caller must keep the request and the response alive
  // for as long as it uses the result.
  std::unique_ptr<RecognitionContext> context(new RecognitionContext(
      request, response, recognizer->spec(), *recognizer->overlapping_spec()));
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be used
  // in a function that returns one.
  EXPECT_TRUE(recognizer->PrepareContext(context.get()));
  context->CreateSegmentationLattice();
  context->PruneSegmentationLattice();
  return context;
}

TEST(HwEdgeRecognitionTest, EverySubInkAsIfRecognizedAlone) {
  for (int workers : {1, 4}) {
    for (bool cached : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + (cached ? " workers, cache" : " workers"));
      std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(StrokeSpec(workers));
      ASSERT_NE(recognizer, nullptr);
      ThreadPool* pool = recognizer->pool();
      AbstractRecognizer* alone = recognizer->base_recognizers()[0].get();
      // The second round finds every sub-ink in the cache.
      for (int round = 0; round < 2; ++round) {
        // The same word in both rounds gives the same fingerprints, which is what lets the second
        // round be answered from the cache.
        const RecognitionRequest request = RequestFor(SyntheticWord(5, 8));
        RecognitionResponse response;
        std::unique_ptr<RecognitionContext> context =
            PrunedLattice(recognizer.get(), &request, &response);
        context->RecognizeEdgesParallel(workers, recognizer->base_recognizers(), pool,
                                        cached ? recognizer->edge_cache() : nullptr,
                                        recognizer->edge_cache_mutex());
        const OwnedSubInkInfos& infos = context->lattice()->sub_ink_infos();
        // Five strokes give five single-stroke sub-inks, so more than five means that joined
        // strokes are covered too.
        ASSERT_GT(infos.size(), 5u);
        for (const auto& info : infos) {
          std::vector<int> ids;
          info->substrokes.ToVector(&ids);
          Ink sub_ink;
          // Cut out of the same working ink and cuts that the tasks read, so the serialized
          // results can be compared byte for byte.
          ExtractSubInk(context->working_ink(), context->cuts(), ids, &sub_ink);
          RecognitionResponse expected;
          alone->RecognizeInk(sub_ink, &expected);
          // The per-edge recognizer classifies: a sub-ink gets ranked labels.
          EXPECT_GT(expected.result_size(), 0);
          ASSERT_EQ(info->labels.response_size(), 1);
          EXPECT_EQ(info->labels.response(0).SerializeAsString(), expected.SerializeAsString());
          BoundingBox box;
          InkBoundingBox(sub_ink, &box);
          EXPECT_EQ(info->bounding_box.SerializeAsString(), box.SerializeAsString());
        }
        // Taken only after the edge tasks are done and released at the end of the round. Held
        // across RecognizeEdgesParallel it would deadlock: the tasks would wait for the mutex
        // while this thread waits for them.
        ScopedMutexLock lock(recognizer->edge_cache_mutex());
        // One entry per sub-ink requires that all fingerprints of this word differ. The number
        // must not grow in the second round, since hits add no entries.
        EXPECT_EQ(recognizer->edge_cache()->Entries(), cached ? infos.size() : 0u);
        EXPECT_EQ(recognizer->edge_cache()->PinnedSize(), 0);
      }
    }
  }
}

TEST(HwEdgeRecognitionTest, KeptAndRepeatedSubInks) {
  std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(StrokeSpec(1));
  ASSERT_NE(recognizer, nullptr);
  // Two strokes with the same points: sub-inks {0} and {1} share a fingerprint.
  Ink ink = SyntheticWord(1, 9);
  *ink.add_strokes() = ink.strokes(0);
  *ink.add_strokes() = SyntheticWord(1, 10).strokes(0);
  const RecognitionRequest request = RequestFor(ink);
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    RecognitionResponse response;
    std::unique_ptr<RecognitionContext> context =
        PrunedLattice(recognizer.get(), &request, &response);
    const OwnedSubInkInfos& infos = context->lattice()->sub_ink_infos();
    ASSERT_GE(infos.size(), 3u);
    // A kept sub-ink keeps what it holds.
    SubInkInfo* kept = infos.back().get();
    kept->kept = true;
    kept->bounding_box.set_min_x(-77.0f);
    int same_points = 0;
    std::vector<uint64_t> fingerprints;
    for (const auto& info : infos) {
      std::vector<int> ids;
      info->substrokes.ToVector(&ids);
      Ink sub_ink;
      ExtractSubInk(context->working_ink(), context->cuts(), ids, &sub_ink);
      const uint64_t f = FingerprintInk(sub_ink);
      if (!info->kept) {
        // Adds one for each earlier sub-ink with the same fingerprint. This equals the number of
        // saved calls while no fingerprint occurs more than twice: a pair adds 1, but three alike
        // would add 1 + 2 = 3 for only two saved calls.
        for (uint64_t g : fingerprints) same_points += g == f;
        fingerprints.push_back(f);
      }
    }
    std::vector<std::unique_ptr<AbstractRecognizer>> counting;
    // The vector owns the recognizer; the raw pointer is kept to read the count and is valid until
    // the end of this iteration.
    auto* counter = new CountingRecognizer(recognizer->base_recognizers()[0].get());
    counting.emplace_back(counter);
    {
      // The inner block releases the mutex before the edge tasks need it. Clearing the cache makes
      // sure that hits can come only from repeats within this run.
      ScopedMutexLock lock(recognizer->edge_cache_mutex());
      recognizer->edge_cache()->Clear();
    }
    // One task only, which keeps the call count exact. The mutex is not held during recognition,
    // so two tasks could both miss the same fingerprint and recognize it twice.
    context->RecognizeEdgesParallel(1, counting, recognizer->pool(),
                                    cached ? recognizer->edge_cache() : nullptr,
                                    recognizer->edge_cache_mutex());
    EXPECT_EQ(kept->labels.response_size(), 0);
    EXPECT_EQ(kept->bounding_box.min_x(), -77.0f);
    const int unkept = static_cast<int>(infos.size()) - 1;
    if (cached) {
      EXPECT_GE(same_points, 1);
      EXPECT_EQ(counter->calls, unkept - same_points);
    } else {
      EXPECT_EQ(counter->calls, unkept);
    }
    for (size_t i = 0; i + 1 < infos.size(); ++i) EXPECT_EQ(infos[i]->labels.response_size(), 1);
  }
}

TEST(HwEdgeRecognitionTest, MoreTasksThanSubInks) {
  std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(StrokeSpec(4));
  ASSERT_NE(recognizer, nullptr);
  const RecognitionRequest request = RequestFor(SyntheticWord(1, 11));
  RecognitionResponse response;
  std::unique_ptr<RecognitionContext> context =
      PrunedLattice(recognizer.get(), &request, &response);
  ASSERT_EQ(context->lattice()->sub_ink_infos().size(), 1u);
  // Task 0 takes the only sub-ink and tasks 1 to 7 find none. They must still count the counter
  // down, or the call would never return.
  context->RecognizeEdgesParallel(8, recognizer->base_recognizers(), recognizer->pool(),
                                  recognizer->edge_cache(), recognizer->edge_cache_mutex());
  EXPECT_EQ(context->lattice()->sub_ink_infos()[0]->labels.response_size(), 1);
}

TEST(HwLatticePipelineTest, SameResultsWithOneOrFourWorkersAndTheCache) {
  // Declared outside both loops, so the first run sets it and the other three, including those
  // with four workers, must match it exactly.
  std::string reference;
  for (int workers : {1, 4}) {
    std::unique_ptr<OverlappingRecognizer> recognizer = BuildRecognizer(StrokeSpec(workers));
    ASSERT_NE(recognizer, nullptr);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::to_string(workers) + " workers, round " + std::to_string(round));
      RecognitionResponse response;
      recognizer->RecognizeImpl(RequestFor(SyntheticWord(6, 12)), &response);
      EXPECT_NE(response.status(), RecognitionResponse::FAILURE) << response.debug_info().text();
      const std::string results = Results(response);
      EXPECT_FALSE(results.empty());
      if (reference.empty()) reference = results;
      EXPECT_EQ(results, reference);
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(response.debug_info().text().rfind("timings: BaseReco:", 0), 0u);
    }
    const std::map<std::string, double> timings = recognizer->step_timings();
    EXPECT_EQ(timings.count("RecognizeEdgesParallel"), 1u);
    EXPECT_EQ(timings.count("InsertPrecontext"), 1u);
  }
}

}  // namespace
}  // namespace research_handwriting
