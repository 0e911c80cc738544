/*
 * Exercises LabelLattice on small lattices whose recognizer responses are filled in by hand, then
 * on built lattices with random responses. The usual path is that OneEdge makes a single
 * unlabelled edge with its responses, Spec sets the number of recognizers and segmenters,
 * LabelLattice rewrites the lattice in place, and Labels and Named turn the new edges into values
 * that are compared exactly. Edges are looked up again after the call, because the ones put in
 * have been replaced. Feature ids depend on registration order, so expected features are written
 * by name.
 */
#include "research/handwriting/segmentation/lattice_labelling.h"

#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "research/handwriting/segmentation/delayed_strokes_lattice.h"
#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

// Has two roles here: a result with this label carries a recognizer's garbage score, and an edge
// with this label is the fallback for ink that got no other label.
const char kGarbage[] = "\xe2\x8a\xa5";

// The pairs are half-open: {0, 2} covers substrokes 0 and 1, and {1, 3} covers 1 and 2.
IntervalSet Set(std::initializer_list<std::pair<int, int>> intervals) {
  IntervalSet set;
  for (const auto& i : intervals) set.Add({i.first, i.second});
  return set;
}

// A spec with `base` base recognizers (produce_garbage per entry) and `segmenters` segmenters.
RecognizerSpec Spec(const std::vector<bool>& garbage, int segmenters) {
  RecognizerSpec spec;
  spec.set_recognizer_type("overlapping");
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  for (bool g : garbage) {
    RecognizerSpec* base = o->add_base_recognizer();
    base->set_recognizer_type("zeqo");
    // Only false is written; a true entry leaves the field unset and relies on its default.
    if (!g) base->MutableExtension(zeqo_spec)->set_produce_garbage(false);
  }
  // Segmenter ids run from 0 to `segmenters` inclusive, so adding 2 gives ids 0, 1 and 2.
  for (int i = 0; i < segmenters; ++i) o->add_additional_segmenter_spec();
  return spec;
}

typedef std::vector<std::pair<std::string, float>> Results;

// A two-substroke lattice with one unlabelled edge over both substrokes; its sub-ink holds
// one response per entry of `responses`.
struct OneEdge {
  explicit OneEdge(const std::vector<Results>& responses) : lattice(Set({{0, 2}})) {
    LatticeState* added = nullptr;
    // The empty label marks the edge as still to be labelled. Its ink is the whole lattice, so it
    // runs straight from the begin state to the end state.
    edge = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &added);
    for (const Results& results : responses) {
      // A response is added even for an empty entry: LabelLattice demands one response per base
      // recognizer, and one that found nothing still counts.
      RecognitionResponse* response = edge->sub_ink_info->labels.add_response();
      for (const auto& r : results) {
        RecognitionResult* result = response->add_result();
        result->set_label(r.first);
        result->set_score(r.second);
      }
    }
  }
  SegmentationLattice lattice;
  // Owned by `lattice` and meant for adjusting the input. LabelLattice puts new edges in its
  // place, so don't use this pointer after the call.
  LatticeEdge* edge;
};

// The edge's features by name, in order.
std::vector<std::pair<std::string, double>> Named(const SegmentationLattice& lattice,
                                                  const LatticeEdge& edge) {
  std::vector<std::pair<std::string, double>> named;
  // The first member of a feature is an index into feature_names. The order is kept, so
  // comparisons also pin the order in which LabelLattice emits features.
  for (const auto& f : edge.features) named.emplace_back(lattice.feature_names[f.first], f.second);
  return named;
}

std::vector<std::string> Labels(const SegmentationLattice& lattice) {
  std::vector<std::string> labels;
  for (const auto& e : lattice.edges()) labels.push_back(e->label);
  return labels;
}

// Counts symbols by code point: "ab" has 2, and a single character of three UTF-8 bytes has 1.
const LabelRewriter kCodepoints;
const std::map<std::string, std::string> kNoClasses;
const std::map<std::string, double> kNoPriors;

// Two additional segmenters give ids 0 to 2, hence 3 numbered length bonuses and 3 * 3
// transitions. With the plain bonus, 4 names for each of 2 recognizers, no_char_class and the 2
// prior names, that makes 24. The whole vector is compared, so an extra or moved name fails too.
TEST(HwLatticeLabellingTest, RegistersTheNamesInOrder) {
  OneEdge one({{{"a", 1.0f}}, {{"a", 2.0f}}});
  LabelLattice(&one.lattice, Spec({true, true}, 2), kNoClasses, {{"a", 0.5}}, kCodepoints);
  const std::vector<std::string> expected = {"LengthBonus",
                                             "LengthBonus0",
                                             "LengthBonus1",
                                             "LengthBonus2",
                                             "SegmenterTransitions0_0",
                                             "SegmenterTransitions0_1",
                                             "SegmenterTransitions0_2",
                                             "SegmenterTransitions1_0",
                                             "SegmenterTransitions1_1",
                                             "SegmenterTransitions1_2",
                                             "SegmenterTransitions2_0",
                                             "SegmenterTransitions2_1",
                                             "SegmenterTransitions2_2",
                                             "Character0",
                                             "NotFound0",
                                             "Garbage0",
                                             "GarbageNotFound0",
                                             "Character1",
                                             "NotFound1",
                                             "Garbage1",
                                             "GarbageNotFound1",
                                             "no_char_class",
                                             "char_prior",
                                             "no_char_prior"};
  EXPECT_EQ(one.lattice.feature_names, expected);
  // Without priors the last two are not registered.
  OneEdge two({{{"a", 1.0f}}});
  LabelLattice(&two.lattice, Spec({true}, 0), kNoClasses, kNoPriors, kCodepoints);
  EXPECT_EQ(two.lattice.feature_names,
            (std::vector<std::string>{"LengthBonus", "LengthBonus0", "SegmenterTransitions0_0",
                                      "Character0", "NotFound0", "Garbage0", "GarbageNotFound0",
                                      "no_char_class"}));
}

// Ink without a usable label must still leave one edge, or the path through it would be lost. The
// three cases are garbage from one recognizer, no results at all, and garbage from both. The
// outcome is the same in each: a fixed cost of 1000000 that ignores the garbage scores.
TEST(HwLatticeLabellingTest, GarbageFallback) {
  const std::vector<std::vector<Results>> kCases = {
      {{{kGarbage, 0.5f}}, {}},
      {{}, {}},
      {{{kGarbage, 0.5f}}, {{kGarbage, 0.25f}}},
  };
  for (const auto& responses : kCases) {
    OneEdge one(responses);
    // Set so that the test can see them go: the fallback edge has neither segmenter ids nor the
    // "cut" feature of the edge it replaces.
    one.edge->segmenter_id = 1;
    one.edge->previous_segmenter_id = 0;
    one.edge->features.emplace_back(one.lattice.GetOrAddFeatureIndex("cut"), 3.0);
    RecognizerSpec spec = Spec({true, true}, 2);
    // Recognizer 1 is told not to produce characters, and the expected fallback cost appears under
    // recognizer 0 alone.
    spec.MutableExtension(overlapping_spec)
        ->mutable_base_recognizer(1)
        ->MutableExtension(zeqo_spec)
        ->set_produce_characters(false);
    LabelLattice(&one.lattice, spec, kNoClasses, kNoPriors, kCodepoints);
    ASSERT_EQ(one.lattice.edges().size(), 1u);
    const LatticeEdge& e = *one.lattice.edges()[0];
    EXPECT_EQ(e.label, kGarbage);
    EXPECT_FALSE(e.kept);
    EXPECT_EQ(e.segmenter_id, -1);
    EXPECT_EQ(e.previous_segmenter_id, -1);
    EXPECT_EQ(Named(one.lattice, e), (std::vector<std::pair<std::string, double>>{
                                         {"Character0", 1000000.0}, {"LengthBonus", 1.0}}));
    lattice_testing::ExpectValidLattice(one.lattice);
  }
}

// A recognizer that lacks a label is charged the highest score it gave, plus a NotFound indicator.
// For "a", recognizer 1 knows only "b" at 7 and "c" at 3, so Character1 is 7 with NotFound1 set.
// Neither recognizer gave a garbage score, so Garbage is filled from the same maximum and marked
// by GarbageNotFound.
TEST(HwLatticeLabellingTest, NotFoundTakesTheMaximumScore) {
  OneEdge one({{{"a", 2.5f}, {"b", 1.0f}}, {{"b", 7.0f}, {"c", 3.0f}}});
  LabelLattice(&one.lattice, Spec({true, true}, 0), kNoClasses, kNoPriors, kCodepoints);
  ASSERT_EQ(Labels(one.lattice), (std::vector<std::string>{"a", "b", "c"}));
  typedef std::vector<std::pair<std::string, double>> F;
  EXPECT_EQ(Named(one.lattice, *one.lattice.edges()[0]), (F{{"Character0", 2.5},
                                                            {"GarbageNotFound0", 1.0},
                                                            {"Garbage0", 2.5},
                                                            {"NotFound1", 1.0},
                                                            {"Character1", 7.0},
                                                            {"GarbageNotFound1", 1.0},
                                                            {"Garbage1", 7.0},
                                                            {"LengthBonus", 1.0}}));
  // Both recognizers know "b", so no NotFound feature appears; indicators are left out rather than
  // written as 0. The class map is empty, and so no_char_class is registered but put on no edge.
  EXPECT_EQ(Named(one.lattice, *one.lattice.edges()[1]), (F{{"Character0", 1.0},
                                                            {"GarbageNotFound0", 1.0},
                                                            {"Garbage0", 2.5},
                                                            {"Character1", 7.0},
                                                            {"GarbageNotFound1", 1.0},
                                                            {"Garbage1", 7.0},
                                                            {"LengthBonus", 1.0}}));
}

TEST(HwLatticeLabellingTest, GarbageScoresAndEmptyRecognizers) {
  const double kLowest = std::numeric_limits<double>::lowest();
  // Recognizer 1 answers nothing: its maximum stays the lowest double.
  OneEdge one({{{"a", 2.0f}, {kGarbage, 4.0f}}, {}});
  // Recognizer 1 has produce_garbage off, which is why neither Garbage1 nor GarbageNotFound1 is
  // expected. Recognizer 0 did give a garbage score, so Garbage0 is that 4.0 and needs no
  // indicator.
  LabelLattice(&one.lattice, Spec({true, false}, 0), kNoClasses, kNoPriors, kCodepoints);
  // Garbage gets no edge of its own once a real label exists; its score only becomes a feature.
  ASSERT_EQ(Labels(one.lattice), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Named(one.lattice, *one.lattice.edges()[0]),
            (std::vector<std::pair<std::string, double>>{{"Character0", 2.0},
                                                         {"Garbage0", 4.0},
                                                         {"NotFound1", 1.0},
                                                         {"Character1", kLowest},
                                                         {"LengthBonus", 1.0}}));
}

// The cheapest labels stay: with limit 3 the costs 1, 2 and 3 keep "b", "d" and "e", while "c" at
// 4 and "a" at 5 go. Zero and negative limits mean no limit, and a limit equal to the number of
// labels drops nothing. Without a cut the edges come out from "a" to "e", not by cost.
TEST(HwLatticeLabellingTest, PerEdgeLimit) {
  const Results five = {{"a", 5.0f}, {"b", 1.0f}, {"c", 4.0f}, {"d", 2.0f}, {"e", 3.0f}};
  const struct {
    int limit;
    std::vector<std::string> labels;
  } kCases[] = {
      {3, {"b", "d", "e"}},
      {0, {"a", "b", "c", "d", "e"}},
      {-1, {"a", "b", "c", "d", "e"}},
      {5, {"a", "b", "c", "d", "e"}},
      {1, {"b"}},
  };
  for (const auto& c : kCases) {
    OneEdge one({five});
    RecognizerSpec spec = Spec({false}, 0);
    spec.MutableExtension(overlapping_spec)->set_max_labels_per_edge(c.limit);
    LabelLattice(&one.lattice, spec, kNoClasses, kNoPriors, kCodepoints);
    EXPECT_EQ(Labels(one.lattice), c.labels) << c.limit;
  }
  // Equal costs: the label that sorts first stays.
  OneEdge tie({{{"y", 1.0f}, {"x", 1.0f}, {"z", 1.0f}}});
  // The input order is y, x, z, so keeping "x" and "y" shows that ties are settled by label and
  // not by position in the response.
  RecognizerSpec spec = Spec({false}, 0);
  spec.MutableExtension(overlapping_spec)->set_max_labels_per_edge(2);
  LabelLattice(&tie.lattice, spec, kNoClasses, kNoPriors, kCodepoints);
  EXPECT_EQ(Labels(tie.lattice), (std::vector<std::string>{"x", "y"}));
}

TEST(HwLatticeLabellingTest, LimitWeighsNamesRegisteredDuringTheCall) {
  // "vowel" is weighted 100 by the decoder weights, so "a" (class vowel) loses to "b".
  OneEdge one({{{"a", 1.0f}, {"b", 2.0f}}});
  RecognizerSpec spec = Spec({false}, 0);
  spec.MutableExtension(overlapping_spec)->set_max_labels_per_edge(1);
  // On score alone "a" would win with 1.0 against 2.0. Class names are registered only as labels
  // occur, so weights matched to names once before labelling would miss "vowel" and keep the wrong
  // label.
  varkel::DecoderWeights_Weight* w = spec.mutable_decoder_weights()->add_weight();
  w->set_name("vowel");
  w->set_weight(100.0);
  LabelLattice(&one.lattice, spec, {{"a", "vowel"}, {"b", "consonant"}}, kNoPriors, kCodepoints);
  EXPECT_EQ(Labels(one.lattice), (std::vector<std::string>{"b"}));
}

// Class and prior are looked up by the whole label. "ca" gets no_char_prior although "c" has a
// prior. A label of several symbols without a class of its own also counts the classes of its
// symbols: "ab" is two symbols of class x, so x_partial is 2. The single symbol "q" has no class
// and therefore no partial features.
TEST(HwLatticeLabellingTest, ClassesPartialsAndPriors) {
  const std::map<std::string, std::string> classes = {
      {"a", "x"}, {"b", "x"}, {"c", "y"}, {"\xe4\xb8\xad", "cjk"}};
  OneEdge one({{{"ab", 1.0f},
                {"ca", 1.0f},
                {"c", 1.0f},
                {"q", 1.0f},
                {"\xe4\xb8\xad", 1.0f},
                {"d", 1.0f}}});
  LabelLattice(&one.lattice, Spec({false}, 0), classes, {{"c", 0.25}}, kCodepoints);
  typedef std::vector<std::pair<std::string, double>> F;
  std::map<std::string, F> by_label;
  for (const auto& e : one.lattice.edges()) {
    F named = Named(one.lattice, *e);
    // With one recognizer and no garbage, Character0 is the first feature, and it is the same for
    // each label here.
    named.erase(named.begin());  // Character0
    by_label[e->label] = named;
  }
  EXPECT_EQ(by_label["ab"], (F{{"no_char_class", 1.0},
                               {"x_partial", 2.0},
                               {"no_char_prior", 1.0},
                               {"LengthBonus", 2.0}}));
  // Partial features by ascending id: x_partial was registered before y_partial.
  EXPECT_EQ(by_label["ca"], (F{{"no_char_class", 1.0},
                               {"x_partial", 1.0},
                               {"y_partial", 1.0},
                               {"no_char_prior", 1.0},
                               {"LengthBonus", 2.0}}));
  EXPECT_EQ(by_label["c"], (F{{"y", 1.0}, {"char_prior", 0.25}, {"LengthBonus", 1.0}}));
  EXPECT_EQ(by_label["q"],
            (F{{"no_char_class", 1.0}, {"no_char_prior", 1.0}, {"LengthBonus", 1.0}}));
  // Three bytes but one symbol: the length bonus is 1 and the class is found directly, without
  // partial features.
  EXPECT_EQ(by_label["\xe4\xb8\xad"],
            (F{{"cjk", 1.0}, {"no_char_prior", 1.0}, {"LengthBonus", 1.0}}));
}

// Valid ids here are 0 to 2. A transition needs both ids valid and is named current first:
// segmenter 1 after 0 is SegmenterTransitions1_0. The length bonus looks at the current id alone,
// so {0, 9} loses its transition but still uses LengthBonus0.
TEST(HwLatticeLabellingTest, SegmenterFeaturesAndLengthBonus) {
  const struct {
    int32_t segmenter, previous;
    bool unit_bonus;
    std::vector<std::pair<std::string, double>> features;
  } kCases[] = {
      {-1, -1, false, {{"LengthBonus", 2.0}}},
      {-1, 1, false, {{"LengthBonus", 2.0}}},
      {1, -1, false, {{"LengthBonus1", 2.0}}},
      {1, 0, false, {{"SegmenterTransitions1_0", 1.0}, {"LengthBonus1", 2.0}}},
      {2, 2, true, {{"SegmenterTransitions2_2", 1.0}, {"LengthBonus2", 1.0}}},
      // Ids the RecognizerSpec has no segmenter for count as none.
      {3, 0, false, {{"LengthBonus", 2.0}}},
      {-7, 0, false, {{"LengthBonus", 2.0}}},
      {0, 9, false, {{"LengthBonus0", 2.0}}},
  };
  for (const auto& c : kCases) {
    OneEdge one({{{"ab", 1.0f}}});
    one.edge->segmenter_id = c.segmenter;
    one.edge->previous_segmenter_id = c.previous;
    RecognizerSpec spec = Spec({false}, 2);
    // With this option on, the two symbols of "ab" earn a bonus of 1 instead of 2.
    spec.set_option_39(c.unit_bonus);
    LabelLattice(&one.lattice, spec, kNoClasses, kNoPriors, kCodepoints);
    ASSERT_EQ(one.lattice.edges().size(), 1u);
    auto named = Named(one.lattice, *one.lattice.edges()[0]);
    // Drops Character0, which comes first, and leaves only the features under test.
    named.erase(named.begin());
    EXPECT_EQ(named, c.features) << c.segmenter << " " << c.previous;
    // The new edge carries the id as it was given, even 3 or -7; being out of range affects only
    // the features.
    EXPECT_EQ(one.lattice.edges()[0]->segmenter_id, c.segmenter);
  }
}

TEST(HwLatticeLabellingTest, BaseRecognizersAndForcedAlignment) {
  OneEdge one({{{"a", 1.0f}, {"bc", 0.5f}}, {{"a", 3.0f}, {"d", 2.0f}}});
  // Together with forced alignment this narrows the edge to recognizer 1. "bc", which only
  // recognizer 0 gave, gets no edge, and "a" has Character1 at 3.0 without any Character0.
  one.edge->segmenter_ids = {1};
  RecognizerSpec spec = Spec({false, false}, 0);
  spec.set_forced_alignment(true);
  LabelLattice(&one.lattice, spec, kNoClasses, kNoPriors, kCodepoints);
  ASSERT_EQ(Labels(one.lattice), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(
      Named(one.lattice, *one.lattice.edges()[0]),
      (std::vector<std::pair<std::string, double>>{{"Character1", 3.0}, {"LengthBonus", 1.0}}));
  EXPECT_EQ(one.lattice.edges()[0]->segmenter_ids, std::vector<int32_t>{1});
}

TEST(HwLatticeLabellingTest, RepeatedLabelsAndStrayGarbageAreIgnored) {
  hmm_testing::ScopedLogCapture log;
  OneEdge one({{{"a", 1.0f}, {"a", 0.5f}, {kGarbage, 0.1f}, {"b", 9.0f}, {kGarbage, 0.2f}}});
  LatticeState* added = nullptr;
  // A second sub-ink with its own repeated label shows that the error is gathered over the whole
  // call rather than logged per sub-ink. The repeats are the second "a" and the second "c"; both
  // garbage results count as garbage, not as a repeat.
  LatticeEdge* second =
      one.lattice.AddSubInkEdge(one.lattice.begin_, Set({{0, 1}}), "", false, &added);
  RecognitionResponse* response = second->sub_ink_info->labels.add_response();
  for (int i = 0; i < 2; ++i) {
    RecognitionResult* r = response->add_result();
    r->set_label("c");
    r->set_score(1.0f + i);
  }
  LabelLattice(&one.lattice, Spec({false}, 0), kNoClasses, kNoPriors, kCodepoints);
  EXPECT_EQ(Labels(one.lattice), (std::vector<std::string>{"a", "b", "c"}));
  // The first score wins even where a later one is cheaper: "a" keeps 1.0 over 0.5.
  EXPECT_EQ(one.lattice.edges()[0]->features[0].second, 1.0);  // the first score of "a"
  EXPECT_EQ(one.lattice.edges()[2]->features[0].second, 1.0);
  int errors = 0;
  for (const auto& e : log.entries()) errors += e.priority == 6;
  EXPECT_EQ(errors, 1) << log.text();
  EXPECT_TRUE(log.Contains("ignored 2 results repeating a label")) << log.text();
  EXPECT_TRUE(log.Contains("and 2 garbage results")) << log.text();
}

TEST(HwLatticeLabellingTest, KeptEdges) {
  SegmentationLattice lattice(Set({{0, 3}}));
  LatticeState* added = nullptr;
  // Kept: a labelled edge with results, one without (dropped), a fallback without results
  // (copied) and one without sub-ink (copied).
  LatticeEdge* with_results =
      lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "a", false, &added);
  with_results->sub_ink_info->labels.add_response()->add_result()->set_label("a");
  // Later calls overwrite `added`, so the state that has consumed {0} is saved here as a source
  // and target for further edges.
  LatticeState* one = added;
  LatticeEdge* without = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "b", false, &added);
  // A response without results. It is what separates "b", which is dropped, from the garbage edge
  // over the same ink, which stays.
  without->sub_ink_info->labels.add_response();
  LatticeEdge* fallback =
      lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), kGarbage, false, &added);
  LatticeEdge* inkless = lattice.AddEdge(lattice.begin_, one, nullptr, "p");
  for (LatticeEdge* e : {with_results, without, fallback, inkless}) {
    e->kept = true;
    // A marker for the copies: kept edges must come through with this feature alone and gain no
    // scores or length bonus.
    e->features.emplace_back(lattice.GetOrAddFeatureIndex("old"), 2.0);
  }
  // Unkept: one over the rest.
  LatticeEdge* fresh = lattice.AddSubInkEdge(one, Set({{1, 3}}), "", false, &added);
  fresh->sub_ink_info->labels.add_response()->add_result()->set_label("z");
  LabelLattice(&lattice, Spec({false}, 0), kNoClasses, kNoPriors, kCodepoints);
  // Kept edges hold their relative order, and the newly labelled "z" follows them.
  ASSERT_EQ(Labels(lattice), (std::vector<std::string>{"a", kGarbage, "p", "z"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lattice.edges()[i]->kept);
    EXPECT_EQ(Named(lattice, *lattice.edges()[i]),
              (std::vector<std::pair<std::string, double>>{{"old", 2.0}}));
  }
  EXPECT_FALSE(lattice.edges()[3]->kept);
  lattice_testing::ExpectValidLattice(lattice);
}

TEST(HwLatticeLabellingTest, LogsTheSizes) {
  hmm_testing::ScopedLogCapture log;
  OneEdge one({{{"a", 1.0f}, {"b", 2.0f}}});
  LabelLattice(&one.lattice, Spec({false}, 0), kNoClasses, kNoPriors, kCodepoints);
  // Two labels turn one edge into two, while the states and the sub-ink are shared and their
  // counts stay at 2 and 1.
  EXPECT_TRUE(
      log.Contains("LabelLattice size_before: states:2 edges:1 subink_infos:1 "
                   "size_after: states:2 edges:2 subink_infos:1"))
      << log.text();
  // The elapsed time differs between runs, so only the text around it is matched.
  EXPECT_TRUE(log.Contains("LabelLattice: ")) << log.text();
  EXPECT_TRUE(log.Contains(" ms (elapsed)")) << log.text();
}

// Two recognizers are configured but the sub-ink has one response. EXPECT_DEATH runs the call in a
// child process, so the abort doesn't end the test program. The pattern is a regular expression,
// hence the escaped parentheses.
TEST(HwLatticeLabellingDeathTest, ResponseCountMustMatch) {
  OneEdge one({{{"a", 1.0f}}});
  EXPECT_DEATH(
      LabelLattice(&one.lattice, Spec({false, false}, 0), kNoClasses, kNoPriors, kCodepoints),
      "Check failed: num_base_recos == subink_info->labels.response_size\\(\\) ");
}

// Lattices made by the lattice builder, with random responses: every unlabelled edge becomes
// 1..N labelled edges or one fallback, and the lattice stays consistent.
TEST(HwLatticeLabellingTest, BuiltLatticesWithRandomResponses) {
  // The fixed seed makes each run draw the same responses, so a failure can be repeated.
  std::mt19937 rng(86);
  const char* kLabels[] = {"a", "b", "c", "d", "e", "f", kGarbage};
  for (int round = 0; round < 20; ++round) {
    const Ink ink = hw_testing::MakeInk("0,0 1,1 2,2 3,3|10,0 11,1|20,0 21,1 22,2|30,0 31,1");
    const Cuts cuts = hw_testing::MakeCuts({{0, 2}, {1, 0}, {2, 0}, {2, 2}, {3, 0}});
    RecognizerSpec spec = Spec({true}, 0);
    // From 1 to 4; never 0, which would mean no limit and break the upper bound checked below.
    const int limit = 1 + static_cast<int>(rng() % 4);
    spec.MutableExtension(overlapping_spec)->set_max_labels_per_edge(limit);
    std::unique_ptr<SegmentationLattice> lattice(CreateDelayedStrokesLattice(spec, ink, cuts));
    ASSERT_NE(lattice, nullptr);
    ASSERT_GT(lattice->edges().size(), 3u);
    for (const auto& info : lattice->sub_ink_infos()) {
      RecognitionResponse* response = info->labels.add_response();
      std::set<std::string> used;
      // From 0 to 5 draws. With 0, or with garbage as the only label drawn, the edge has to become
      // a fallback.
      const int n = static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) {
        const std::string label = kLabels[rng() % 7];
        // Repeated labels would be ignored with an error, which another test covers, so they are
        // skipped here.
        if (!used.insert(label).second) continue;
        RecognitionResult* r = response->add_result();
        r->set_label(label);
        r->set_score(static_cast<float>(rng() % 100) / 10.0f);
      }
    }
    // Keyed by state addresses, which works because labelling replaces edges but leaves the states
    // in place. Each pair of states is taken to have one edge before the call.
    std::map<std::pair<const LatticeState*, const LatticeState*>, std::set<std::string>> before;
    for (const auto& e : lattice->edges()) {
      std::set<std::string> labels;
      for (const RecognitionResult& r : e->sub_ink_info->labels.response(0).result()) {
        // Garbage is left out, so an empty set means that a fallback is expected.
        if (r.label() != kGarbage) labels.insert(r.label());
      }
      before[{e->source_, e->target_}] = labels;
    }
    LabelLattice(lattice.get(), spec, kNoClasses, kNoPriors, kCodepoints);
    lattice_testing::ExpectValidLattice(*lattice);
    std::map<std::pair<const LatticeState*, const LatticeState*>, std::vector<std::string>> after;
    for (const auto& e : lattice->edges()) after[{e->source_, e->target_}].push_back(e->label);
    // Neither side may have a pair the other lacks: every original connection survives, and none
    // is added.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& entry : before) {
      const std::vector<std::string>& labels = after[entry.first];
      if (entry.second.empty()) {
        EXPECT_EQ(labels, std::vector<std::string>{kGarbage});
      } else {
        EXPECT_GE(labels.size(), 1u);
        // An upper bound and not an equality, because pruning by cost may remove more labels than
        // the limit does. The limit is at least 1, so its conversion to size_t keeps the value.
        EXPECT_LE(labels.size(), std::min<size_t>(limit, entry.second.size()));
        for (const std::string& l : labels) EXPECT_TRUE(entry.second.count(l)) << l;
      }
    }
  }
}

}  // namespace
}  // namespace research_handwriting
