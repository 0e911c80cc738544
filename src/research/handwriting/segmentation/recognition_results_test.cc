/*
 * Checks how decoded lattices and engine candidates become the results of a response: cuts and
 * label type, ink ranges per visible piece, word list promotion and timings. Each test sets up a
 * Fixture, whose ResultContext points at the fixture's own inks, cuts, mapping, specs and
 * response, then calls the functions under test and reads the response, marks or log back.
 * AddResult comes before BuildExternalSegmentation, because it stores the cuts that the ranges are
 * worked out from. The decoding tests hand in small lattices built by hand, and time is a plain
 * number set by the test, so costs and durations can be compared with known values.
 */
#include "research/handwriting/segmentation/recognition_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mobile/thread/threadpool.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/hwr_decoder.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/recording_hmm_engine_testing.h"
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeCuts;

// Lets unique_ptr give a rewriter back to the registry that created it instead of deleting it.
struct Release {
  void operator()(LabelRewriter* r) const { LabelRewriterRegistry::Release(r); }
};
using Rewriter = std::unique_ptr<LabelRewriter, Release>;

Rewriter MakeRewriter(const std::string& name) {
  return Rewriter(LabelRewriterRegistry::Create(name, true));
}

// An ink of `points[s]` points in stroke s; point p of stroke s is at (100 s + p, s).
Ink MakeInk(const std::vector<int>& points) {
  Ink ink;
  for (size_t s = 0; s < points.size(); ++s) {
    Stroke* stroke = ink.add_strokes();
    for (int p = 0; p < points[s]; ++p) {
      // A point's coordinates tell where it came from: (203, 2) is point 3 of stroke 2. Comparing
      // points therefore also compares their places in the ink. No times are set.
      stroke->add_x(100.0f * s + p);
      stroke->add_y(static_cast<float>(s));
    }
  }
  return ink;
}

// A context over one ink whose working ink is the same ink (identity mapping).
struct Fixture {
  // Copies ink and cuts, so temporaries may be passed. The context and the mark_time lambda hold
  // addresses inside this object, so a Fixture must stay where it was built and not be copied or
  // moved.
  explicit Fixture(const Ink& input, const Cuts& working_cuts, bool preprocessed_cuts = false)
      : ink(input), cuts(working_cuts) {
    for (const Stroke& stroke : ink.strokes()) {
      mapping.emplace_back();
      // The entry for this stroke was just appended, so size() - 1 is the stroke's own index and
      // each point maps to itself.
      for (int p = 0; p < stroke.x_size(); ++p) {
        mapping.back().emplace_back(static_cast<int32_t>(mapping.size() - 1), p);
      }
    }
    overlapping.set_return_preprocessed_ink(preprocessed_cuts);
    spec.set_label_type("codepoints");
    context.response = &response;
    context.spec = &spec;
    context.overlapping_spec = &overlapping;
    context.label_rewriter = codepoints.get();
    context.graphemes_rewriter = graphemes.get();
    context.ink = &ink;
    context.working_ink = &ink;
    context.cuts = &cuts;
    context.ink_mapping = &mapping;
    // Notes the name with the current value of `clock`; a test moves `clock` itself, so no real
    // time enters.
    context.mark_time = [this](const std::string& name) { marks.emplace_back(name, clock); };
  }

  Ink ink;
  Cuts cuts;
  // mapping[s][p] is the stroke and point of the input ink that point p of working stroke s stands
  // for.
  PointMapping mapping;
  RecognitionResponse response;
  RecognizerSpec spec;
  OverlappingSpec overlapping;
  Rewriter codepoints = MakeRewriter("codepoints");
  Rewriter graphemes = MakeRewriter("graphemes");
  StepMarks marks;
  // In seconds: a step of 0.0025 is reported as 2.5ms.
  double clock = 0;
  // The request is left unset here; ranges are built all the same, and a test that wants to refuse
  // them supplies its own request.
  ResultContext context;
};

// The points of `ink` named by the ranges, in order, as "x,y" texts.
std::vector<std::string> RangePoints(const Ink& ink, const ExternalSegment& piece) {
  std::vector<std::string> out;
  for (const ExternalInkRange& range : piece.ink_range()) {
    for (int s = range.start_stroke(); s <= range.end_stroke(); ++s) {
      // Start and end points apply to the first and last stroke of a range, both inclusive;
      // strokes between them are taken whole.
      const int first = s == range.start_stroke() ? range.start_point() : 0;
      const int last = s == range.end_stroke() ? range.end_point() : ink.strokes(s).x_size() - 1;
      for (int p = first; p <= last; ++p) {
        out.push_back(std::to_string(ink.strokes(s).x(p)) + "," +
                      std::to_string(ink.strokes(s).y(p)));
      }
    }
  }
  return out;
}

// Writes points in the same text form as RangePoints, so the two lists can be compared directly.
// Stroke borders are not part of the list.
std::vector<std::string> InkPoints(const Ink& ink) {
  std::vector<std::string> out;
  for (const Stroke& stroke : ink.strokes()) {
    for (int p = 0; p < stroke.x_size(); ++p) {
      out.push_back(std::to_string(stroke.x(p)) + "," + std::to_string(stroke.y(p)));
    }
  }
  return out;
}

// Gives "(0,4-2,2)" for a range from stroke 0, point 4 to stroke 2, point 2, and joins several
// ranges without a separator.
std::string Ranges(const ExternalSegment& piece) {
  std::string out;
  for (const ExternalInkRange& r : piece.ink_range()) {
    out += "(" + std::to_string(r.start_stroke()) + "," + std::to_string(r.start_point()) + "-" +
           std::to_string(r.end_stroke()) + "," + std::to_string(r.end_point()) + ")";
  }
  return out;
}

TEST(HwExternalSegmentationTest, PiecesCoverExactlyTheirSymbolsInk) {
  // Strokes of 10, 6, 8 and 5 points; cut 3 lies at point 0 of stroke 3.
  const Ink ink = MakeInk({10, 6, 8, 5});
  // A cut is the first point of the substroke after it, so five cuts make substrokes 0 to 5:
  // (0,0-0,3), (0,4-0,9), (1,0-2,2), (2,3-2,7), (3,0-3,1) and (3,2-3,4). Substroke 2 goes on over
  // a pen lift, as no cut separates strokes 1 and 2.
  const Cuts cuts = MakeCuts({{0, 4}, {1, 0}, {2, 3}, {3, 0}, {3, 2}});
  // The symbols joined must spell the label, and substrokes[i] belongs to symbols[i]. Pieces
  // follow visible characters instead: "e" and the two-byte combining accent after it form one
  // piece, which takes substrokes 0 and 1 and so covers all of stroke 0.
  struct Case {
    const char* name;
    const char* label;
    std::vector<std::string> symbols;
    std::vector<std::vector<int>> substrokes;  // per symbol
    std::vector<std::string> pieces;           // "text:ranges"
  } cases[] = {
      {"one symbol per character",
       "abc",
       {"a", "b", "c"},
       {{0}, {1, 2}, {3, 4, 5}},
       {"a:(0,0-0,3)", "b:(0,4-2,2)", "c:(2,3-3,4)"}},
      {"substrokes 1, 2 and 4: two ranges", "x", {"x"}, {{1, 2, 4}}, {"x:(0,4-2,2)(3,0-3,1)"}},
      {"a cut at point 0 ends a run with the stroke before", "x", {"x"}, {{3}}, {"x:(2,3-2,7)"}},
      {"a run up to the last substroke ends with the ink", "x", {"x"}, {{5}}, {"x:(3,2-3,4)"}},
      {"two internal symbols make one visible character",
       "e\xCC\x81z",
       {"e", "\xCC\x81", "z"},
       {{0}, {1}, {2}},
       {"e\xCC\x81:(0,0-0,9)", "z:(1,0-2,2)"}},
      {"unsorted and repeated substrokes", "x", {"x"}, {{2, 1, 1}}, {"x:(0,4-0,9)(0,4-2,2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With an identity mapping and one ink in both roles, the expected ranges are the same whether
    // cuts are mapped or not.
    for (bool preprocessed : {false, true}) {
      Fixture f(ink, cuts, preprocessed);
      RecognitionResult* result = AddResult(f.context, c.label, 1.0f);
      for (size_t i = 0; i < c.substrokes.size(); ++i) {
        Segment* segment = result->mutable_segmentation()->add_segments();
        // start and end are positions in the symbol sequence, so segment i spans i to i + 1.
        segment->set_start(static_cast<int>(i));
        segment->set_end(static_cast<int>(i) + 1);
        for (int s : c.substrokes[i]) segment->add_substrokes(s);
      }
      BuildExternalSegmentation(f.context, c.symbols, result);
      // Must hold before c.pieces[k] is read in the loop.
      ASSERT_EQ(result->external_segmentation().segment_size(), static_cast<int>(c.pieces.size()));
      size_t first_symbol = 0;
      for (int k = 0; k < result->external_segmentation().segment_size(); ++k) {
        const ExternalSegment& piece = result->external_segmentation().segment(k);
        EXPECT_EQ(piece.label() + ":" + Ranges(piece), c.pieces[k]);
        // Oracle: the sub-ink of the piece's substrokes, point for point.
        std::vector<int> substrokes;
        // Finds the symbols of this piece by counting bytes. For the accented "e", 1 byte is less
        // than 3, so the accent's 2 bytes are added and the loop stops with two symbols; the next
        // piece starts at the third.
        size_t last_symbol = first_symbol;
        std::string text;
        while (text.size() < piece.label().size()) text += c.symbols[last_symbol++];
        for (size_t s = first_symbol; s < last_symbol; ++s) {
          substrokes.insert(substrokes.end(), c.substrokes[s].begin(), c.substrokes[s].end());
        }
        first_symbol = last_symbol;
        std::sort(substrokes.begin(), substrokes.end());
        // unique removes only neighbours that are equal, hence the sort before it. The oracle then
        // gets each substroke once.
        substrokes.erase(std::unique(substrokes.begin(), substrokes.end()), substrokes.end());
        Ink expected;
        ExtractSubInk(ink, result->segmentation().cuts(), substrokes, &expected);
        // For {2, 1, 1} the sorted list is 1, 1, 2. The second 1 does not continue the first, so
        // it starts a new range that goes on through 2, and the points of substroke 1 are named
        // twice. The oracle has them once, so only the range text is checked for this case.
        if (std::string(c.name) != "unsorted and repeated substrokes") {
          EXPECT_EQ(RangePoints(ink, piece), InkPoints(expected)) << piece.label();
        }
      }
    }
  }
}

TEST(HwExternalSegmentationTest, MappedCutsNameTheInputInk) {
  // The working ink keeps every other point of the input: cuts are mapped back.
  const Ink input = MakeInk({10, 6});
  // Built on the working ink so that the mapping has 5 and 3 entries; the ink is exchanged for the
  // input afterwards. Both ink pointers of the context refer to f.ink and see the exchange.
  Fixture f(MakeInk({5, 3}), MakeCuts({{0, 2}, {1, 0}, {1, 2}}));
  f.ink = input;
  for (int s = 0; s < 2; ++s) {
    // Working point p stands for input point 2p, so the cut at (0,2) is reported at (0,4) and the
    // one at (1,2) at (1,4).
    for (size_t p = 0; p < f.mapping[s].size(); ++p) f.mapping[s][p] = {s, 2 * static_cast<int>(p)};
  }
  RecognitionResult* result = AddResult(f.context, "ab", -2.0f);
  EXPECT_EQ(result->segmentation().cuts().cuts(0).point(), 4);
  EXPECT_EQ(result->segmentation().cuts().cuts(1).stroke(), 1);
  EXPECT_EQ(result->segmentation().cuts().cuts(2).point(), 4);
  for (const auto& substrokes : std::vector<std::vector<int>>{{0, 1}, {2, 3}}) {
    Segment* segment = result->mutable_segmentation()->add_segments();
    for (int s : substrokes) segment->add_substrokes(s);
  }
  BuildExternalSegmentation(f.context, {"a", "b"}, result);
  ASSERT_EQ(result->external_segmentation().segment_size(), 2);
  // The mapping reaches only input point 8 of stroke 0, yet the range goes to 9: it runs up to the
  // next cut, at the start of stroke 1. Likewise the last piece ends at the input's last point, 5,
  // and not at 4.
  EXPECT_EQ(Ranges(result->external_segmentation().segment(0)), "(0,0-0,9)");
  EXPECT_EQ(Ranges(result->external_segmentation().segment(1)), "(1,0-1,5)");
  Ink expected;
  ExtractSubInk(input, result->segmentation().cuts(), std::vector<int>{2, 3}, &expected);
  EXPECT_EQ(RangePoints(input, result->external_segmentation().segment(1)), InkPoints(expected));

  // Cuts that stay in the working ink: ranges name its points, to its own last point.
  const Ink working = MakeInk({5, 3});
  // From here input and working ink differ, and the cuts stay at (0,2), (1,0) and (1,2) without
  // mapping.
  f.context.working_ink = &working;
  f.overlapping.set_return_preprocessed_ink(true);
  // Adding a second result leaves `result` valid, since a repeated message field keeps its
  // elements at fixed addresses. Its segments are copied next.
  RecognitionResult* unmapped = AddResult(f.context, "ab", -2.0f);
  *unmapped->mutable_segmentation()->mutable_segments() = result->segmentation().segments();
  BuildExternalSegmentation(f.context, {"a", "b"}, unmapped);
  ASSERT_EQ(unmapped->external_segmentation().segment_size(), 2);
  // Stroke 1 of the working ink has 3 points, so the range ends at 2 instead of the input's 5.
  EXPECT_EQ(Ranges(unmapped->external_segmentation().segment(1)), "(1,0-1,2)");
  ExtractSubInk(working, unmapped->segmentation().cuts(), std::vector<int>{2, 3}, &expected);
  EXPECT_EQ(RangePoints(working, unmapped->external_segmentation().segment(1)),
            InkPoints(expected));
}

// One result goes through all the calls, so those that must build nothing come before the one that
// succeeds; after that the field would already be set.
TEST(HwExternalSegmentationTest, WhenNothingIsBuilt) {
  const Ink ink = MakeInk({4});
  const Cuts cuts = MakeCuts({{0, 2}});
  RecognitionRequest request;
  request.set_enable_external_segmentation(false);
  Fixture f(ink, cuts);
  RecognitionResult* result = AddResult(f.context, "ab", 0.0f);
  result->mutable_segmentation()->add_segments()->add_substrokes(0);
  result->mutable_segmentation()->add_segments()->add_substrokes(1);
  f.context.request = &request;
  BuildExternalSegmentation(f.context, {"a", "b"}, result);
  EXPECT_FALSE(result->has_external_segmentation()) << "the request does not ask for it";
  request.set_enable_external_segmentation(true);
  // No symbols for two segments is accepted quietly, unlike the wrong count at the end: the empty
  // list is handled before the sizes are compared.
  BuildExternalSegmentation(f.context, {}, result);
  EXPECT_FALSE(result->has_external_segmentation()) << "no symbols";
  // The count fits the two segments here, but "x" does not begin the label "ab".
  BuildExternalSegmentation(f.context, {"x", "y"}, result);
  EXPECT_FALSE(result->has_external_segmentation()) << "no prefix matches";
  BuildExternalSegmentation(f.context, {"a", "b"}, result);
  EXPECT_EQ(result->external_segmentation().segment_size(), 2);
  // One symbol for two segments is a caller's error and ends the process. The death test runs in a
  // child process, so this one carries on.
  EXPECT_DEATH(BuildExternalSegmentation(f.context, {"a"}, result),
               "Check failed: internal_symbols.size\\(\\) == "
               "result->segmentation\\(\\).segments_size\\(\\) ");
}

TEST(HwDecodeResultsTest, CutsAndLabelType) {
  Fixture f(MakeInk({4, 4}), MakeCuts({{0, 2}, {1, 3}}));
  f.spec.set_label_type("graphemes");
  // With the flag off the label type comes from the spec; with it on "codepoints" is reported
  // whatever the spec says.
  f.overlapping.set_segmentation_in_codepoints(false);
  EXPECT_EQ(AddResult(f.context, "a", 0.5f)->segmentation().label_type(), "graphemes");
  f.overlapping.set_segmentation_in_codepoints(true);
  const RecognitionResult* result = AddResult(f.context, "a", 0.5f);
  EXPECT_EQ(result->segmentation().label_type(), "codepoints");
  EXPECT_EQ(result->label(), "a");
  EXPECT_EQ(result->score(), 0.5f);
  EXPECT_EQ(result->segmentation().cuts().SerializeAsString(), f.cuts.SerializeAsString());

  // A cut beyond the mapping is a broken invariant.
  f.mapping[1].resize(3);
  // The second cut is at stroke 1, point 3, and the shortened mapping has only points 0 to 2
  // there.
  EXPECT_DEATH(AddResult(f.context, "a", 0.0f),
               "Check failed: point < ink_mapping\\[stroke\\].size\\(\\) ");
  f.mapping.resize(1);
  // Now stroke 1 has no mapping at all; the stroke is checked before its points are looked up.
  EXPECT_DEATH(AddResult(f.context, "a", 0.0f), "Check failed: stroke < ink_mapping.size\\(\\) ");
  f.overlapping.set_return_preprocessed_ink(true);
  // Unmapped cuts do not consult the mapping, so the shortened one does no harm and the point
  // stays 3.
  EXPECT_EQ(AddResult(f.context, "a", 0.0f)->segmentation().cuts().cuts(1).point(), 3);
}

// The substrokes from begin up to but not including end; begin >= end gives the empty set.
IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// A lattice over `num_substrokes` substrokes: edges (from, to, label, cost) between prefix
// states, the cost as feature "f".
std::unique_ptr<SegmentationLattice> MakeLattice(
    int num_substrokes, const std::vector<std::tuple<int, int, std::string, double>>& edges,
    bool with_ink = true) {
  auto lattice = std::make_unique<SegmentationLattice>(Span(0, num_substrokes));
  const int32_t f = lattice->GetOrAddFeatureIndex("f");
  for (const auto& e : edges) {
    // State n means that substrokes 0 to n - 1 are covered, so an edge from 1 to 3 consumes
    // substrokes 1 and 2. State 0 is the lattice's own begin_.
    const int from = std::get<0>(e), to = std::get<1>(e);
    LatticeState* source =
        from == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Span(0, from), 0, -1).first;
    LatticeEdge* edge;
    // An edge that moves forward carries ink, and AddSubInkEdge finds its target state itself.
    // Otherwise the target is looked up here and the edge gets no ink.
    if (with_ink && to > from) {
      LatticeState* added = nullptr;
      edge = lattice->AddSubInkEdge(source, Span(from, to), std::get<2>(e), false, &added);
    } else {
      LatticeState* target =
          to == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Span(0, to), 0, -1).first;
      edge = lattice->AddEdge(source, target, nullptr, std::get<2>(e));
    }
    // Several edges may join the same two states, which gives competing labels for the same ink.
    edge->features.emplace_back(f, std::get<3>(e));
  }
  return lattice;
}

TEST(HwDecodeResultsTest, BeamRoadSegmentsStartAfterThePreContext) {
  // Three cuts make substrokes 0 to 3, the same number as the lattice below has.
  Fixture f(MakeInk({4, 4}), MakeCuts({{0, 1}, {0, 2}, {1, 0}}));
  f.context.pre_context = "abc";
  f.context.num_precontext_symbols = 3;
  // Pre-context symbols are states of their own ahead of the ink: build them as a chain over
  // three extra leading substrokes that have no ink.
  auto lattice = std::make_unique<SegmentationLattice>(Span(0, 4));
  const int32_t fid = lattice->GetOrAddFeatureIndex("f");
  LatticeState* state = lattice->begin_;
  for (int k = 1; k <= 3; ++k) {
    LatticeState* next = lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
    // These edges get no feature, so the pre-context adds nothing to the cost of a path.
    lattice->AddEdge(state, next, nullptr, std::string(1, "abc"[k - 1]));
    state = next;
  }
  LatticeState* added = nullptr;
  lattice->AddSubInkEdge(state, Span(3, 4), "z", false, &added)->features.emplace_back(fid, 2.0);
  HWRDecoder decoder(nullptr, f.spec);
  ThreadPool pool(2);
  // The workers run before decoding gets the pool and are joined at the end of the test.
  pool.StartWorkers();
  DecodeAndroid(f.context, lattice.get(), &decoder, &pool);
  ASSERT_EQ(f.response.result_size(), 1);
  const RecognitionResult& result = f.response.result(0);
  EXPECT_EQ(result.label(), "z");
  // The spec names no decoder weights, and the feature value 2.0 comes out unchanged as the score.
  EXPECT_EQ(result.score(), 2.0f);
  ASSERT_EQ(result.segmentation().segments_size(), 1);
  // Positions are counted after the pre-context: the symbol at 3 to 4 of the whole path becomes 0
  // to 1. The substroke below keeps its lattice number, 3.
  EXPECT_EQ(result.segmentation().segments(0).start(), 0);
  EXPECT_EQ(result.segmentation().segments(0).end(), 1);
  ASSERT_EQ(result.segmentation().segments(0).substrokes_size(), 1);
  EXPECT_EQ(result.segmentation().segments(0).substrokes(0), 3);
  EXPECT_EQ(f.marks.size(), 1u);
  EXPECT_EQ(f.marks[0].first, "DecodeAndroid");
  pool.JoinAll();
}

TEST(HwDecodeResultsTest, MalayalamKeepsOnlyTheValidResultsInOrder) {
  Fixture f(MakeInk({4}), Cuts());
  f.spec.add_languages("ml");
  // Costs order the four texts; the lone virama and the lone vowel sign after it are invalid.
  const std::string ka = "\xE0\xB4\x95", virama = "\xE0\xB5\x8D", sign = "\xE0\xB4\xBE",
                    nga = "\xE0\xB4\x99";
  // Four edges over the single substroke make four paths. The cheapest, the virama with cost 1,
  // would win by cost alone; what remains after the filter is in cost order, 2 before 4.
  auto lattice =
      MakeLattice(1, {{0, 1, virama, 1.0}, {0, 1, ka, 2.0}, {0, 1, sign, 3.0}, {0, 1, nga, 4.0}});
  HWRDecoder decoder(nullptr, f.spec);
  ThreadPool pool(1);
  pool.StartWorkers();
  DecodeAndroid(f.context, lattice.get(), &decoder, &pool);
  std::vector<std::string> labels;
  for (const RecognitionResult& r : f.response.result()) labels.push_back(r.label());
  EXPECT_EQ(labels, (std::vector<std::string>{ka, nga}));

  // Without a valid one, all stay.
  auto invalid = MakeLattice(1, {{0, 1, virama, 1.0}, {0, 1, sign, 3.0}});
  DecodeAndroid(f.context, invalid.get(), &decoder, &pool);
  EXPECT_EQ(f.response.result_size(), 2);

  // Forced alignment is refused on this road.
  f.spec.set_forced_alignment(true);
  hmm_testing::ScopedLogCapture capture;
  DecodeAndroid(f.context, lattice.get(), &decoder, &pool);
  // Results of the call before are gone as well: a refused request leaves no results, and the
  // failed condition is its debug text.
  EXPECT_EQ(f.response.result_size(), 0);
  EXPECT_EQ(f.response.status(), RecognitionResponse::FAILURE);
  EXPECT_EQ(f.response.debug_info().text(), "!spec_->forced_alignment()");
  pool.JoinAll();
}

TEST(HwDecodeResultsTest, EngineRoadQuotesWordsAndStripsTheMarkers) {
  // The two cuts lie at the starts of strokes 1 and 2, so each stroke is one substroke and gets
  // one lattice edge.
  Fixture f(MakeInk({4, 4, 4}), MakeCuts({{1, 0}, {2, 0}}));
  // Without this the labels would reach the engine without braces around the words.
  f.spec.mutable_hmm_engine()->set_insert_word_markers(true);
  auto log = std::make_shared<std::vector<std::string>>();
  hw_testing::RecordingHmmEngine engine(log);
  // Vertices: { g } { d } after the markers; the engine's candidates end with a word end.
  engine.candidates = {{"{good}{day}", {0, 6}}, {"{god}", {0, 6}}};
  VantrelHmmDecoder decoder;
  ASSERT_TRUE(decoder.Init(f.spec, &engine));
  auto lattice = MakeLattice(3, {{0, 1, "g", 0.0}, {1, 2, " ", 0.0}, {2, 3, "d", 0.0}});
  hmm_testing::ScopedLogCapture capture;
  DecodeAndroidByHMM(f.context, lattice.get(), &decoder);
  EXPECT_EQ(lattice->edges()[0]->label, "{g");
  // The labels are changed in the caller's lattice. A space turns into the end of one word and the
  // start of the next, while the first and last edges get the outer braces.
  EXPECT_EQ(lattice->edges()[1]->label, "}{");
  EXPECT_EQ(lattice->edges()[2]->label, "d}");
  ASSERT_EQ(f.response.result_size(), 2);
  // Of "{good}{day}" the inner "}{" becomes a space and the outer braces go.
  EXPECT_EQ(f.response.result(0).label(), "good day");
  EXPECT_EQ(f.response.result(0).score(), 0.0f);
  EXPECT_EQ(f.response.result(1).label(), "god");
  // The second candidate scores below the first, 0 and then -1, and the order of the engine is
  // kept.
  EXPECT_EQ(f.response.result(1).score(), -1.0f);
  EXPECT_EQ(f.response.result(0).segmentation().segments_size(), 0);
  EXPECT_EQ(f.response.result(0).segmentation().label_type(), "codepoints");
  EXPECT_EQ(f.response.result(0).segmentation().cuts().cuts_size(), 2);
  EXPECT_FALSE(f.response.result(0).has_external_segmentation());
  EXPECT_TRUE(capture.Contains("Inserting {,}"));
  EXPECT_FALSE(capture.Contains("good")) << "recognized text in the log";
  // Braces need not balance: the "}}{" gives one space, not two, and the missing last brace does
  // not matter.
  EXPECT_EQ(RemoveWordMarkers("{a}{b}}{c"), "a b c");
}

// `results` and `expected` are label and score pairs in list order. logs_match is also true for a
// match that already stands high enough and is not moved; it is false when no result lies below
// the position, even if the last one is a word.
struct WordListCase {
  const char* name;
  std::vector<std::pair<std::string, float>> results;
  int position;
  std::vector<std::pair<std::string, float>> expected;
  bool logs_match;
};

// The first match is moved up to the position and scored between its new neighbours: at position
// 2, between 1 and 2, it gets 1.5. At position 0 there is no upper neighbour, so it gets the old
// first score minus 1, such as 0.5 - 1 = -0.5.
TEST(HwWordListTest, PromotesTheFirstWordBelowThePosition) {
  // Entries are in folded form, where a sharp s is "ss". A result is folded and loses its leading
  // space for the comparison only; the label returned stays as it was.
  const std::set<std::string> wordlist = {"hello", "word", "strasse"};
  const WordListCase cases[] = {
      {"three results at position 2: nothing below it",
       {{"a", 0}, {"b", 1}, {"word", 2}},
       2,
       {{"a", 0}, {"b", 1}, {"word", 2}},
       false},
      {"five results, the last a word, at position 2",
       {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"word", 4}},
       2,
       {{"a", 0}, {"b", 1}, {"word", 1.5f}, {"c", 2}, {"d", 3}},
       true},
      {"position 0: the old first minus 1",
       {{"a", 0.5f}, {"b", 1}, {"c", 2}, {"word", 3}},
       0,
       {{"word", -0.5f}, {"a", 0.5f}, {"b", 1}, {"c", 2}},
       true},
      {"a position below 0 counts as 0",
       {{"a", 0.5f}, {"word", 3}},
       -4,
       {{"word", -0.5f}, {"a", 0.5f}},
       true},
      {"a match above the position stays",
       {{"a", 0}, {"word", 1}, {"c", 2}, {"d", 3}},
       2,
       {{"a", 0}, {"word", 1}, {"c", 2}, {"d", 3}},
       true},
      {"a leading space and case folding",
       {{"a", 0},
        {"b", 1},
        {"c", 2},
        {" Stra\xC3\x9F"
         "E",
         3}},
       1,
       {{"a", 0},
        {" Stra\xC3\x9F"
         "E",
         0.5f},
        {"b", 1},
        {"c", 2}},
       true},
      {"the mean in single precision",
       {{"a", 0.1f}, {"b", 0.2f}, {"c", 0.7f}, {"hello", 9}},
       1,
       {{"a", 0.1f}, {"hello", (0.1f + 0.2f) * 0.5f}, {"b", 0.2f}, {"c", 0.7f}},
       true},
      {"no word", {{"a", 0}, {"b", 1}, {"c", 2}}, 0, {{"a", 0}, {"b", 1}, {"c", 2}}, false},
  };
  for (const WordListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(MakeInk({2}), Cuts());
    // Filled in directly, since promotion looks at labels and scores and needs no segmentation.
    for (const auto& r : c.results) {
      RecognitionResult* result = f.response.add_result();
      result->set_label(r.first);
      result->set_score(r.second);
    }
    hmm_testing::ScopedLogCapture capture;
    PostProcessWithWordlist(f.context, wordlist, c.position);
    std::vector<std::pair<std::string, float>> actual;
    for (const RecognitionResult& r : f.response.result())
      actual.emplace_back(r.label(), r.score());
    // Scores are compared exactly, so an expected mean has to be computed in float like the one in
    // the table.
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(capture.Contains("first candidate in the wordlist is '"), c.logs_match)
        << capture.text();
    // The quote in the pattern keeps the message's own "wordlist" from matching.
    EXPECT_FALSE(capture.Contains("word'")) << "result text in the log";
    // The step is marked even when nothing was moved.
    ASSERT_EQ(f.marks.size(), 1u);
    EXPECT_EQ(f.marks[0].first, "PostProcessWithWordlist");
  }
}

TEST(HwTimingsTest, LinesSummaryAndTable) {
  Fixture f(MakeInk({2}), Cuts());
  TimingTable table;
  // A mark is the start of its step, which lasts until the next mark: Init takes 100.0025 - 100.0,
  // or 2.5 ms, and the others 3.5 and 4.0 ms.
  const std::vector<std::pair<std::string, double>> steps = {
      {"Init", 100.0}, {"RecognizeEdgesParallel", 100.0025}, {"DecodeAndroid", 100.006}};
  for (const auto& step : steps) {
    f.clock = step.second;
    f.context.mark_time(step.first);
  }
  // FinishTimings sets the closing mark "End" at this clock, which ends DecodeAndroid and makes
  // the total 10 ms.
  f.clock = 100.010;
  hmm_testing::ScopedLogCapture capture;
  FinishTimings(f.context, &f.marks, &table);
  const std::string log = capture.text();
  // The request share is 2.5 of 10 ms. The table was empty, so the overall share is the same; the
  // overall time is in seconds with two decimals, which turns 0.0025 into 0.00.
  EXPECT_NE(log.find(" 1  request 25.00%    2.5ms  overall 25.00%    0.00s  Init"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" 2  request 35.00%    3.5ms  overall 35.00%    0.00s  "
                     "RecognizeEdgesParallel"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" 3  request 40.00%    4.0ms  overall 40.00%    0.00s  DecodeAndroid"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("    request          10.0ms  overall           0.01s  Total"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("End"), std::string::npos) << "the last mark gets no line";
  // BaseReco is the time of RecognizeEdgesParallel. The 4.0 ms of DecodeAndroid do not enter the
  // Decode figure.
  EXPECT_EQ(f.response.debug_info().text(), "timings: BaseReco:3.5ms Decode:-1000.0ms");
  EXPECT_EQ(table.count("End"), 0u);
  EXPECT_NEAR(table["total"], 0.010, 1e-9);
  EXPECT_NEAR(table["Init"], 0.0025, 1e-9);

  // A second request adds to the table; its overall shares are of the new total.
  StepMarks second = {{"Init", 5.0}, {"DecodeAndroid", 5.010}};
  capture.Clear();
  // PrintTimings adds no closing mark, so the last mark given only ends the step before it: Init
  // gets 10 ms and DecodeAndroid nothing.
  PrintTimings(second, &table);
  EXPECT_NEAR(table["total"], 0.020, 1e-9);
  EXPECT_NEAR(table["Init"], 0.0125, 1e-9);
  // Init now has 2.5 + 10 = 12.5 ms of 20 ms overall, hence 62.50%, while it is all of this
  // request.
  EXPECT_NE(capture.text().find(" 1  request 100.00%   10.0ms  overall 62.50%    0.01s  Init"),
            std::string::npos)
      << capture.text();
  // An empty list of marks leaves the table as it is.
  PrintTimings(StepMarks(), &table);
  EXPECT_NEAR(table["total"], 0.020, 1e-9);
}

}  // namespace
}  // namespace research_handwriting
