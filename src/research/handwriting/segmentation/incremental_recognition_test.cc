// Incremental recognition against the one-shot road over the same ink.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The English setting's corrector registers from its header.
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/engine_data_kit.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_edge_source.h"
#include "research/handwriting/segmentation/lattice_interface.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/overlapping_testing.h"
#include "research/handwriting/segmentation/recognition_context.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hmm_testing::ScopedLogCapture;
using overlapping_testing::BuiltInReader;
using overlapping_testing::StrokeSpec;
using overlapping_testing::SyntheticWord;

// Counts the sub-inks it recognizes (through the recognizer it owns).
class CountingRecognizer : public AbstractRecognizer {
 public:
  // Takes ownership of `inner` but only borrows `calls`, so the counter must outlive the
  // recognizer.
  CountingRecognizer(std::unique_ptr<AbstractRecognizer> inner, std::atomic<int>* calls)
      : inner_(std::move(inner)), calls_(calls) {}
  // Init and RecognizeImpl are deliberately empty overrides: they neither count nor reach the
  // wrapped recognizer, so only work that arrives through RecognizeInk is seen.
  void Init(const RecognizerSpec& /*spec*/) override {}
  void RecognizeImpl(const RecognitionRequest& /*request*/,
                     RecognitionResponse* /*response*/) override {}
  void RecognizeInk(const Ink& ink, RecognitionResponse* response) override {
    // Edges are recognized on several worker threads at once, which is why the counter is atomic.
    ++*calls_;
    inner_->RecognizeInk(ink, response);
  }

 private:
  std::unique_ptr<AbstractRecognizer> inner_;
  std::atomic<int>* calls_;
};

// A spec whose word-level preprocessing leaves earlier points as they were when strokes are
// added, without cost pruning and backward costs.
RecognizerSpec IncrementalSpec() {
  // The step-by-step comparison depends on these settings. A kept sub-ink is not recognized again,
  // so its features can equal those of a one-shot run only if later strokes leave its prepared
  // points unchanged.
  RecognizerSpec spec = StrokeSpec(4);
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  o->set_option_16(0.0);
  o->set_prune_ratio(0.0);
  o->set_enable_unigram_backwards_relative_size(false);
  o->set_enable_unigram_backwards_relative_position(false);
  o->set_enable_unigram_whitespace(false);
  o->set_enable_unigram_zwsp(false);
  return spec;
}

// A ready recognizer whose per-edge recognizer counts into `calls` (may be null).
std::unique_ptr<OverlappingRecognizer> Build(const RecognizerSpec& spec, std::atomic<int>* calls) {
  // Stands in when the caller passes no counter. It is static because the recognizer keeps the
  // pointer after this function has returned, and it is shared by every recognizer built that way.
  static std::atomic<int> unused{0};
  return overlapping_testing::BuildRecognizer(
      spec, overlapping_testing::IncrementalReader(),
      [calls](std::unique_ptr<AbstractRecognizer> edge) {
        return std::unique_ptr<AbstractRecognizer>(
            new CountingRecognizer(std::move(edge), calls != nullptr ? calls : &unused));
      });
}

// States by key, and edges as "source -> target label feature=value ...", each sorted.
std::vector<std::string> Describe(const SegmentationLattice& lattice) {
  // Turns a lattice into lines of text that do not depend on the order in which states and edges
  // were created, so an incrementally grown lattice can be compared with one built in a single
  // run.
  std::vector<std::string> states, edges;
  for (const auto& state : lattice.states()) states.push_back("state " + state->Key());
  for (const auto& edge : lattice.edges()) {
    std::string text =
        "edge " + edge->source().Key() + " -> " + edge->target().Key() + " " + edge->label;
    for (const auto& feature : edge->features) {
      char value[32];
      // Seventeen significant digits are enough to tell any two doubles apart, so equal text means
      // equal feature values.
      snprintf(value, sizeof(value), "%.17g", feature.second);
      // Features are written by name, because an index has meaning only within its own lattice's
      // name table. Their order on the edge is not sorted and therefore counts in the comparison.
      text += " " + lattice.feature_names[feature.first] + "=" + value;
    }
    edges.push_back(text);
  }
  // States and edges are sorted separately and joined afterwards, with the end state's key as the
  // last line. Two lattices that differ only in which state is the end are thus told apart.
  std::sort(states.begin(), states.end());
  std::sort(edges.begin(), edges.end());
  states.insert(states.end(), edges.begin(), edges.end());
  states.push_back("end " + lattice.end_->Key());
  return states;
}

// The first `strokes` strokes of `word` under `pre_context`, no strokes for 0.
Ink Prefix(const Ink& word, int strokes, const std::string& pre_context) {
  // An empty pre-context leaves the field unset instead of storing an empty string. `strokes` must
  // not exceed the number of strokes in the word.
  Ink ink;
  if (!pre_context.empty()) ink.set_pre_context(pre_context);
  for (int s = 0; s < strokes; ++s) *ink.add_strokes() = word.strokes(s);
  return ink;
}

// Moves every point of the stroke `dx` to the right.
Stroke Shifted(Stroke stroke, float dx) {
  // The stroke is taken by value, so the caller's word keeps its original points. A negative `dx`
  // moves the copy to the left.
  for (int i = 0; i < stroke.x_size(); ++i) stroke.set_x(i, stroke.x(i) + dx);
  return stroke;
}

// Each sub-ink whose `kept` flag is false adds one, which gives the number of recognitions a step
// should have needed.
int CountNotKept(const SegmentationLattice& lattice) {
  int n = 0;
  for (const auto& info : lattice.sub_ink_infos()) n += !info->kept;
  return n;
}

// Adds one stroke at a time to a single context and, after each step, builds the lattice of the
// same strokes from scratch with a second recognizer. The two descriptions must match, and the
// call counter must show that the incremental side recognized just the sub-inks it did not keep.
TEST(HwIncrementalRecognitionTest, EveryStepGivesTheOneShotLattice) {
  for (const std::string pre_context : {"", "ab"}) {
    SCOPED_TRACE("pre-context '" + pre_context + "'");
    std::atomic<int> calls{0};
    std::unique_ptr<OverlappingRecognizer> incremental = Build(IncrementalSpec(), &calls);
    std::unique_ptr<OverlappingRecognizer> one_shot = Build(IncrementalSpec(), nullptr);
    ASSERT_NE(incremental, nullptr);
    ASSERT_NE(one_shot, nullptr);
    // Edge recognition runs on the recognizer's workers.
    const ThreadPool* pool = incremental->pool();
    ASSERT_NE(pool, nullptr);
    const Ink word = SyntheticWord(6, 3);
    // The context begins with the pre-context and no strokes, so the first step already runs along
    // the incremental route.
    std::unique_ptr<RecognitionContext> context(
        incremental->CreateRecognitionContext(Prefix(word, 0, pre_context)));
    int reused = 0;
    for (int k = 1; k <= word.strokes_size(); ++k) {
      SCOPED_TRACE("stroke " + std::to_string(k));
      const int32_t matching = incremental->AddStroke(context.get(), word.strokes(k - 1));
      // Each earlier stroke forms one segment that the new stroke leaves unchanged, so adding the
      // third stroke reports 2.
      EXPECT_EQ(matching, k == 1 ? 0 : k - 1);
      // Set back to zero just before the pipeline runs, so the count below belongs to this step
      // alone.
      calls = 0;
      incremental->RunIncrementalLatticePipeline(context.get());
      ASSERT_NE(context->Lattice(), nullptr);
      EXPECT_FALSE(context->refused());
      // Kept sub-inks are never recognized again.
      EXPECT_EQ(calls.load(), CountNotKept(*context->Lattice()));
      // The sub-inks that caused no recognition call are the reused ones: 10 sub-inks and 4 calls
      // would add 6.
      reused += static_cast<int>(context->Lattice()->sub_ink_infos().size()) - calls.load();

      RecognitionRequest request;
      *request.mutable_ink() = Prefix(word, k, pre_context);
      RecognitionResponse response;
      // The reference context is given pointers to the request and the response. Both are declared
      // before it and so are destroyed after it.
      RecognitionContext reference(&request, &response, one_shot->spec(),
                                   *one_shot->overlapping_spec());
      // Preparation comes before the lattice pipeline and can fail, in which case there would be
      // nothing to compare.
      ASSERT_TRUE(one_shot->PrepareContext(&reference));
      one_shot->RunLatticePipeline(&reference);
      EXPECT_EQ(Describe(*context->Lattice()), Describe(*reference.lattice()));
      EXPECT_EQ(context->num_precontext_symbols(), reference.num_precontext_symbols());

      // One chain of pre-context states, whatever the number of steps.
      int chain = 0;
      // A pre-context state has consumed some of the earlier text but no ink. The pre-context "ab"
      // must give two such states after every step; a larger number would mean that a step had
      // added the chain again.
      for (const auto& state : context->Lattice()->states()) {
        chain += state->consumed.empty() && state->num_pre_context_consumed > 0;
      }
      EXPECT_EQ(chain, static_cast<int>(pre_context.size()));
    }
    // Without this check the test would also pass if every step rebuilt the whole lattice.
    EXPECT_GT(reused, 0);
  }
}

// The number returned by AddStroke refers to what the last pipeline run committed, not to strokes
// still waiting. The test also fixes what an empty context gives and that a step without new
// strokes changes nothing.
TEST(HwIncrementalRecognitionTest, StrokesCountAgainstTheCommittedPreparation) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Build(IncrementalSpec(), nullptr);
  ASSERT_NE(recognizer, nullptr);
  const Ink word = SyntheticWord(5, 9);
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  // Nothing yet: no lattice, an interface without positions, no results.
  EXPECT_EQ(context->Lattice(), nullptr);
  // Even without a lattice the call returns an interface that can be queried; it just has no
  // positions.
  EXPECT_EQ(context->BuildLatticeInterface()->NumPositions(), 0);
  recognizer->RunIncrementalLatticePipeline(context.get());
  EXPECT_EQ(context->Lattice(), nullptr);
  recognizer->Decode(context.get());
  EXPECT_EQ(context->response()->result_size(), 0);

  EXPECT_EQ(recognizer->AddStroke(context.get(), word.strokes(0)), 0);
  // Still 0, although a stroke was added before it: no step has run yet, so there is no committed
  // segment to match.
  EXPECT_EQ(recognizer->AddStroke(context.get(), word.strokes(1)), 0);
  recognizer->RunIncrementalLatticePipeline(context.get());
  SegmentationLattice* lattice = context->Lattice();
  ASSERT_NE(lattice, nullptr);
  const LatticeInterface* interface = context->BuildLatticeInterface();
  EXPECT_GT(interface->NumPositions(), 0);
  // A step without a new stroke keeps the lattice and the interface.
  recognizer->RunIncrementalLatticePipeline(context.get());
  // Pointers are compared here, so a rebuilt lattice with equal content would fail the check.
  EXPECT_EQ(context->Lattice(), lattice);
  EXPECT_EQ(context->BuildLatticeInterface(), interface);

  // Two strokes far to the right before one step: both count the two committed segments.
  EXPECT_EQ(recognizer->AddStroke(context.get(), Shifted(word.strokes(2), 300.0f)), 2);
  // The answer is 2 and not 3, because the stroke added just before has not been through the
  // pipeline.
  EXPECT_EQ(recognizer->AddStroke(context.get(), Shifted(word.strokes(3), 400.0f)), 2);
  EXPECT_EQ(context->num_matching_segments(), 2);
  recognizer->RunIncrementalLatticePipeline(context.get());
  // n cuts separate n + 1 segments, so four strokes lying apart must give three cuts.
  EXPECT_EQ(context->cuts().cuts_size() + 1, 4);
  EXPECT_TRUE(context->pending_ink().strokes().empty());
  int kept = 0;
  for (const auto& info : context->Lattice()->sub_ink_infos()) {
    // Substrokes 0 and 1 belong to the two strokes of the first step. A sub-ink ending at 1 or
    // earlier was already known, while one that covers 1 and 2 reaches into a new stroke and has
    // to be recognized.
    EXPECT_EQ(info->kept, info->substrokes.last() <= 1) << info->substrokes.ToString();
    kept += info->kept;
  }
  EXPECT_GT(kept, 0);
  recognizer->Decode(context.get());
  EXPECT_GT(context->response()->result_size(), 0);
}

// An empty stroke in an empty context is refused with -1 and a failure status. Running the
// pipeline afterwards must leave the context without a lattice, and the next valid stroke must be
// accepted as though it were the first.
TEST(HwIncrementalRecognitionTest, RefusedStroke) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Build(IncrementalSpec(), nullptr);
  ASSERT_NE(recognizer, nullptr);
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  ScopedLogCapture log;
  EXPECT_EQ(recognizer->AddStroke(context.get(), Stroke()), -1);
  EXPECT_EQ(context->response()->status(), RecognitionResponse::FAILURE);
  EXPECT_EQ(context->response()->debug_info().text(), "no strokes in input");
  EXPECT_EQ(context->num_matching_segments(), -1);
  recognizer->RunIncrementalLatticePipeline(context.get());
  EXPECT_EQ(context->Lattice(), nullptr);
  // The refusal does not stay with the context.
  EXPECT_EQ(recognizer->AddStroke(context.get(), SyntheticWord(1, 2).strokes(0)), 0);
  recognizer->RunIncrementalLatticePipeline(context.get());
  EXPECT_NE(context->Lattice(), nullptr);
}

// A malformed stroke must be turned away without disturbing what the context already holds.
TEST(HwIncrementalRecognitionTest, AnInvalidStrokeKeepsTheEarlierStrokes) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Build(IncrementalSpec(), nullptr);
  ASSERT_NE(recognizer, nullptr);
  const Ink word = SyntheticWord(2, 2);
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  ScopedLogCapture log;
  EXPECT_EQ(recognizer->AddStroke(context.get(), word.strokes(0)), 0);
  recognizer->RunIncrementalLatticePipeline(context.get());
  ASSERT_NE(context->Lattice(), nullptr);
  Stroke uneven = word.strokes(1);
  // One x value more than the stroke had leaves the coordinate lists with different lengths.
  uneven.add_x(1.0f);
  Stroke non_finite = word.strokes(1);
  // Here the lengths still agree, but one coordinate is not a number, which tests a separate
  // condition from the uneven stroke.
  non_finite.set_y(0, std::nanf(""));
  for (const Stroke& bad : {uneven, non_finite}) {
    EXPECT_EQ(recognizer->AddStroke(context.get(), bad), -1);
    EXPECT_EQ(context->response()->debug_info().text(), "invalid ink in input");
  }
  // The first stroke and its lattice are still there, and the next valid stroke joins them.
  EXPECT_EQ(context->ink().strokes_size(), 1);
  EXPECT_NE(context->Lattice(), nullptr);
  // The exact count is left open, since this spec is used here only to show that a valid stroke is
  // accepted again after the two refusals.
  EXPECT_GE(recognizer->AddStroke(context.get(), word.strokes(1)), 0);
  EXPECT_EQ(context->ink().strokes_size(), 2);
  recognizer->RunIncrementalLatticePipeline(context.get());
  EXPECT_NE(context->Lattice(), nullptr);
}

// The interface's edges as "start-end label score" lines.
std::string Edges(const LatticeInterface& interface) {
  std::string text;
  for (int32_t p = 0; p < interface.NumPositions(); ++p) {
    for (int32_t i = 0; i < interface.NumEdges(p); ++i) {
      const LatticeInterfaceEdge* e = interface.GetEdge(p, i);
      char line[96];
      // The label is printed by its stated length and not as a terminated string. Nine significant
      // digits are enough to tell any two floats apart.
      snprintf(line, sizeof(line), "%d-%d %.*s %.9g\n", e->start, e->end, e->label_length, e->label,
               e->score);
      text += line;
    }
  }
  return text;
}

// Three specs are run over the same ink: the base, one with a second entry for an existing name,
// and one whose first entry is changed. The scores in the interface must follow the first entry.
// The beam decoder's tests expect the opposite for path costs, where the later entry of a name
// wins, so the two rules must not be mixed up.
TEST(HwIncrementalRecognitionTest, FirstDecoderWeightOfANameWins) {
  const RecognizerSpec base = IncrementalSpec();
  ASSERT_GT(base.decoder_weights().weight_size(), 0);
  const std::string name = base.decoder_weights().weight(0).name();
  // Both start as full copies of the base, so each differs from it in just one weight entry.
  RecognizerSpec first_twice = base, changed = base;
  // A later weight of the same name changes nothing; the first one does.
  auto* later = first_twice.mutable_decoder_weights()->add_weight();
  later->set_name(name);
  // The large difference makes sure that using this entry would change the printed scores visibly.
  later->set_weight(base.decoder_weights().weight(0).weight() + 50.0);
  changed.mutable_decoder_weights()->mutable_weight(0)->set_weight(
      base.decoder_weights().weight(0).weight() + 50.0);
  std::vector<std::string> texts;
  for (const RecognizerSpec* spec :
       std::vector<const RecognizerSpec*>{&base, &first_twice, &changed}) {
    std::unique_ptr<OverlappingRecognizer> recognizer = Build(*spec, nullptr);
    ASSERT_NE(recognizer, nullptr);
    std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
    const Ink word = SyntheticWord(3, 4);
    for (const Stroke& stroke : word.strokes()) recognizer->AddStroke(context.get(), stroke);
    recognizer->RunIncrementalLatticePipeline(context.get());
    texts.push_back(Edges(*context->BuildLatticeInterface()));
  }
  // Two empty texts would be equal as well, so the base must have produced edges for the next
  // comparison to mean anything.
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_NE(texts[2], texts[0]);
}

// Each step with a new stroke yields a new interface, and the context keeps the two most recent. A
// caller may therefore still read the previous interface after asking for the next one, but not
// the one before that.
TEST(HwIncrementalRecognitionTest, ThreeInterfacesKeepTheLastTwo) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Build(IncrementalSpec(), nullptr);
  ASSERT_NE(recognizer, nullptr);
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  const Ink word = SyntheticWord(3, 5);
  std::vector<const LatticeInterface*> interfaces;
  std::vector<std::string> texts;
  for (const Stroke& stroke : word.strokes()) {
    ASSERT_GE(recognizer->AddStroke(context.get(), stroke), 0);
    recognizer->RunIncrementalLatticePipeline(context.get());
    interfaces.push_back(context->BuildLatticeInterface());
    // The text is taken while the interface is the newest one, so it can serve as the reference
    // after later calls.
    texts.push_back(Edges(*interfaces.back()));
  }
  // The second is still whole after the third call (ASan reads it).
  EXPECT_EQ(Edges(*interfaces[1]), texts[1]);
  // Shows that the second and third interfaces differ, so the check above did not read the newest
  // one by mistake.
  EXPECT_NE(texts[1], texts[2]);
#if defined(__SANITIZE_ADDRESS__)
  // Built only under AddressSanitizer, which turns the read of the freed first interface into a
  // reported abort. Elsewhere such a read is undefined and cannot be tested.
  EXPECT_DEATH(interfaces[0]->NumPositions(), "heap-use-after-free");
#endif
  // Closing and freeing the context frees the rest (LSan).
  context->CloseTimings();
  context.reset();
}

// Timings are collected per context and logged when that context is closed; the recognizer's own
// list must stay empty.
TEST(HwIncrementalRecognitionTest, ClosingTimesThisContextAlone) {
  std::unique_ptr<OverlappingRecognizer> recognizer = Build(IncrementalSpec(), nullptr);
  ASSERT_NE(recognizer, nullptr);
  std::unique_ptr<RecognitionContext> context(recognizer->CreateRecognitionContext(Ink()));
  const Ink word = SyntheticWord(2, 1);
  for (const Stroke& stroke : word.strokes()) recognizer->AddStroke(context.get(), stroke);
  recognizer->RunIncrementalLatticePipeline(context.get());
  // The capture starts after the pipeline has run, so the stage names found below must come from
  // the closing itself.
  ScopedLogCapture log;
  context->CloseTimings();
  // Closing also ends access to the response, so results have to be read before this point.
  EXPECT_EQ(context->response(), nullptr);
  EXPECT_TRUE(log.Contains("RecognizeEdgesParallel")) << log.text();
  EXPECT_TRUE(log.Contains("Total")) << log.text();
  EXPECT_TRUE(recognizer->step_timings().empty());
}

namespace engine = i18n_input::engine::hmm;

// The host's bulk lattice feed: the engine's handwriting feeder over the lattice from vertex 0.
engine::VertexRange FeedLattice(engine::HmmEngine* hmm_engine, const LatticeInterface& lattice,
                                std::vector<int>* segmentation) {
  // Starting at vertex 0 offers the whole lattice on every call. What can stay in the engine is
  // left to the feeder, and the caller gets back the vertex range together with the segmentation.
  engine::HandwritingFeedOptions options;
  options.start_vertex = 0;
  return engine::FeedHandwritingEdges(hmm_engine, LatticeEdgeSource(lattice), options, segmentation)
      .range;
}

// The English engine data kit of a small word list and corpus, enrolled in a factory.
class EnglishKit {
 public:
  // Writes the word list and corpus, builds the kit files from them and enrols first the data
  // scheme and then the English settings. The order matters, since the schemes are read back from
  // files that WriteKit creates. It must succeed before Engine() is called.
  bool Write(std::string* error) {
    using i18n_input::engine::storage_testing::WriteFile;
    WriteFile(dir_.File("words"), "a\nab\nabc\ncab\nbad\nbead\nface\nfade\ndeaf\nhead\nbe\n");
    WriteFile(dir_.File("corpus"), "a bad head. be a cab. face the deaf bead.\nfade\n");
    engine::data_kit::Sources sources;
    sources.word_list = dir_.File("words");
    sources.corpus = {dir_.File("corpus")};
    if (!engine::data_kit::WriteKit(sources, dir_.path(), "", "", nullptr, error)) return false;
    using i18n_input::engine::storage_testing::ReadFileOrDie;
    return factory_.GetDataManager()->EnrollDataScheme(
               ReadFileOrDie(dir_.File("data_scheme.pb"))) &&
           factory_.GetSettingManager()->SetSettingScheme(
               engine::data_kit::kEnglishSettingId, engine::kDefaultUserId,
               ReadFileOrDie(dir_.File(
                   engine::data_kit::SettingSchemeFileName(engine::data_kit::kEnglishSettingId))));
  }
  std::unique_ptr<engine::HmmEngine> Engine() {
    std::unique_ptr<engine::HmmEngine> e(
        factory_.CreateEngine(engine::data_kit::kEnglishSettingId, engine::kDefaultUserId));
    // An engine that was created but failed to initialize is reported as null, so callers need
    // just one check.
    if (e != nullptr && !e->initialized()) e.reset();
    return e;
  }

 private:
  // Members are destroyed in reverse order of declaration, so the factory goes away before the
  // directory holding the files it was set up from.
  i18n_input::engine::storage_testing::ScopedTempDir dir_;
  engine::HmmEngineFactory factory_;
};

// The built-in reader whose classes all carry letters a-z (the garbage class stays last).
InkReaderProto LetterReader() {
  InkReaderProto reader = BuiltInReader();
  AlphabetProto* alphabet = reader.mutable_alphabet();
  // The bound i + 1 leaves the last label untouched, and an empty alphabet skips the loop. The
  // letters repeat after 26 classes: class 0 is "a", class 25 is "z" and class 26 is "a" again, so
  // several classes can share a letter.
  for (int i = 0; i + 1 < alphabet->labels_size(); ++i) {
    alphabet->set_labels(i, std::string(1, static_cast<char>('a' + i % 26)));
  }
  return reader;
}

// What the engine holds: its input edges per vertex (sorted), its decoding range, and its
// candidates with their ranges, in list order.
std::vector<std::string> EngineState(engine::HmmEngine* e) {
  // Collects everything the comparison of two engines relies on into plain lines, so a mismatch is
  // readable in the test output.
  std::vector<std::string> out;
  const engine::InputLattice& lattice = e->input_decoder().lattice();
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    std::vector<std::string> edges;
    for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
      const engine::InputEdge& edge = lattice.GetEdge(v, i);
      char line[96];
      snprintf(line, sizeof(line), "input %d-%d %s %.9g %d", edge.start_vertex, edge.end_vertex,
               edge.text.c_str(), static_cast<double>(edge.score), edge.input_type);
      edges.push_back(line);
    }
    // The order of edges within a vertex may depend on how the input arrived, so it is removed
    // here. Candidates further down are not sorted, because their ranking is part of the result.
    std::sort(edges.begin(), edges.end());
    out.insert(out.end(), edges.begin(), edges.end());
  }
  const engine::VertexRange decoding = e->GetDecodingRange();
  out.push_back("decoding " + std::to_string(decoding.first) + "-" +
                std::to_string(decoding.second));
  // Asks for candidates from the first vertex to the last. If the list cannot be filled, no
  // candidate lines are added, which the caller detects separately.
  if (e->FillCandidateList(engine::VertexRange(0, engine::HmmEngineInterface::kLastVertex))) {
    for (int i = 0; i < e->GetCandidateCount(); ++i) {
      const engine::VertexRange range = e->GetCandidateRange(i);
      out.push_back("candidate " + e->GetCandidateString(i) + " " + std::to_string(range.first) +
                    "-" + std::to_string(range.second));
    }
  }
  return out;
}

// The leading run of positions whose edges were all kept (the part a feed leaves in place).
int KeptPrefix(const LatticeInterface& interface) {
  // Returns the last position before the first one with a new edge: if positions 0 to 2 are fully
  // kept and 3 has a new edge, the result is 2. A position without edges counts as kept. A new
  // edge at position 0 gives 0, the same as when position 0 alone is kept.
  int kept = 0;
  for (int32_t p = 0; p < interface.NumPositions(); ++p) {
    for (int32_t i = 0; i < interface.NumEdges(p); ++i) {
      if (!interface.GetEdge(p, i)->kept) return kept;
    }
    kept = p;
  }
  return kept;
}

// Every edge's label, byte by byte.
std::string LabelBytes(const LatticeInterface& interface) {
  std::string bytes;
  for (int32_t p = 0; p < interface.NumPositions(); ++p) {
    for (int32_t i = 0; i < interface.NumEdges(p); ++i) {
      const LatticeInterfaceEdge* edge = interface.GetEdge(p, i);
      // Reading byte by byte touches the label memory itself, so a label that had been freed with
      // an older lattice would be caught under AddressSanitizer.
      for (int32_t b = 0; b < edge->label_length; ++b) bytes.push_back(edge->label[b]);
      // The separator keeps label boundaries visible: "a" and "b" give "a|b|", whereas a single
      // "ab" gives "ab|".
      bytes.push_back('|');
    }
  }
  return bytes;
}

// One engine receives the interface after every stroke, and a new engine receives only the current
// one. After each step both must hold the same input edges, decoding range and candidates, which
// shows that feeding in steps leaves nothing stale behind.
TEST(HwIncrementalRecognitionTest, EveryStepFedToAnEngineGivesOneFeedOfTheWhole) {
  EnglishKit kit;
  std::string error;
  ASSERT_TRUE(kit.Write(&error)) << error;
  for (const std::string pre_context : {"", "ab"}) {
    SCOPED_TRACE("pre-context '" + pre_context + "'");
    // The built-in RecognizerSpec and reader: the first strokes' preparation changes as strokes
    // come, so some steps keep part of the lattice and others rebuild it.
    std::unique_ptr<OverlappingRecognizer> recognizer = overlapping_testing::BuildRecognizer(
        overlapping_testing::BuiltInSpec(), LetterReader(), nullptr);
    ASSERT_NE(recognizer, nullptr);
    std::unique_ptr<engine::HmmEngine> incremental = kit.Engine();
    ASSERT_NE(incremental, nullptr);
    // The fourth stroke goes back over the first.
    Ink word = SyntheticWord(6, 11);
    *word.mutable_strokes(3) = Shifted(word.strokes(3), -110.0f);
    std::unique_ptr<RecognitionContext> context(
        recognizer->CreateRecognitionContext(Prefix(word, 0, pre_context)));
    int reused = 0;
    // Remembers the last step's interface and its label bytes. The bytes must be saved while that
    // interface is current, as they are the reference for reading it again one step later.
    const LatticeInterface* previous = nullptr;
    std::string previous_edges;
    for (int k = 1; k <= word.strokes_size(); ++k) {
      SCOPED_TRACE("stroke " + std::to_string(k));
      ASSERT_GE(recognizer->AddStroke(context.get(), word.strokes(k - 1)), 0);
      recognizer->RunIncrementalLatticePipeline(context.get());
      const LatticeInterface* interface = context->BuildLatticeInterface();
      ASSERT_GT(interface->NumPositions(), 1);
      // The previous step's interface still reads as it did, also where this step rebuilt the
      // lattice it was converted from (ASan).
      if (previous != nullptr) {
        EXPECT_EQ(LabelBytes(*previous), previous_edges);
      }
      previous = interface;
      previous_edges = LabelBytes(*interface);
      // Positions 1 to the pre-context's length are its chain.
      reused += KeptPrefix(*interface) > static_cast<int>(pre_context.size());
      std::vector<int> segmentation;
      const engine::VertexRange fed = FeedLattice(incremental.get(), *interface, &segmentation);

      // A new engine is needed in every step, since one that had been fed before would carry the
      // same kind of history as the engine being tested.
      std::unique_ptr<engine::HmmEngine> fresh = kit.Engine();
      ASSERT_NE(fresh, nullptr);
      std::vector<int> fresh_segmentation;
      EXPECT_EQ(FeedLattice(fresh.get(), *interface, &fresh_segmentation), fed);
      // The segmentation is returned separately from the engine's state, so it needs its own
      // comparison.
      EXPECT_EQ(segmentation, fresh_segmentation);
      const std::vector<std::string> state = EngineState(incremental.get());
      EXPECT_EQ(state, EngineState(fresh.get()));
      // Two engines without candidates would also compare equal, so at least one line must begin
      // with the candidate prefix. rfind with position 0 matches only at the start of the line.
      EXPECT_NE(
          std::find_if(state.begin(), state.end(),
                       [](const std::string& line) { return line.rfind("candidate ", 0) == 0; }),
          state.end());
    }
    // Later steps left the engine's input over the kept strokes in place.
    EXPECT_GT(reused, 0);
  }
}

}  // namespace
}  // namespace research_handwriting
