// RecognitionContext: the state of one recognition between the overlapping recognizer and its
// response. It prepares the ink (validity, fingerprint, outliers, word-level preprocessing,
// features, cuts, pre-context), runs the steps of the lattice pipeline on its own lattice and
// keeps the step-time marks. Refusals (no strokes, too many substrokes, an unsupported option)
// go into the response: debug text, status 1, no results; refused() tells the caller to stop.
//
//   RecognitionContext context(&request, &response, spec, overlapping_spec);
//   context.Init();
//   ...  // the recognizer calls the preparation and pipeline steps in their order
//   if (context.refused()) return;
//
// The edge recognition step runs RecognizeEdgesTask on the recognizer's pool: each task takes
// every n-th sub-ink of the lattice, and the tasks share the edge result cache under its mutex,
// which is never held while a character is recognized. A context is used by one thread at a
// time; its working ink, cuts and lattice are read by the edge tasks while the caller waits.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_CONTEXT_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_CONTEXT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/mutex.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/segmentation/edge_result_cache.h"
#include "research/handwriting/segmentation/recognition_results.h"

class CompletionCounter;
class ThreadPool;

namespace research_handwriting {

class AbstractRecognizer;
class CostDelegate;
class LabelRewriter;
class LatticeInterface;
class Segmenter;
class SegmentationLattice;
class SingleCharLatticeConverter;

// The most substrokes a request may be cut into.
constexpr int32_t kMaxSubstrokes = 250;

// What one edge recognition task reads. Pointers are not owned.
struct EdgeRecognizerInput {
  // Element 0 recognizes every sub-ink.
  const std::vector<std::unique_ptr<AbstractRecognizer>>* recognizers = nullptr;
  const Ink* ink = nullptr;
  const Cuts* cuts = nullptr;
  int32_t num_tasks = 1;
  CompletionCounter* counter = nullptr;
  SegmentationLattice* lattice = nullptr;
  const std::string* input_type_hint = nullptr;
  // Null when there is no cache.
  EdgeResultCache* cache = nullptr;
  Mutex* cache_mutex = nullptr;
};

// Recognizes the sub-ink infos task_index, task_index + num_tasks, ... of the lattice that are
// not kept: box, time range and one response each, from the cache when it has the sub-ink's
// fingerprint. Counts the counter down by one at the end.
void RecognizeEdgesTask(EdgeRecognizerInput input, int task_index);

class RecognitionContext {
 public:
  // A one-shot request; nothing is owned.
  RecognitionContext(const RecognitionRequest* request, RecognitionResponse* response,
                     const RecognizerSpec& spec, const OverlappingSpec& overlapping_spec);
  // Incremental recognition over a copy of `ink` (a guide and pre-context, no strokes yet), with
  // a response of its own.
  RecognitionContext(const Ink& ink, const RecognizerSpec& spec,
                     const OverlappingSpec& overlapping_spec);
  ~RecognitionContext();
  RecognitionContext(const RecognitionContext&) = delete;
  RecognitionContext& operator=(const RecognitionContext&) = delete;

  // Appends (name, monotonic seconds, microsecond resolution) to the marks.
  void MarkTime(const std::string& name);

  // --- Preparation, in this order.
  // Takes the request's ink (refused as "invalid ink in input" when IsValidInk fails), keys it
  // by its fingerprint as received (response ink_hash), drops outliers and empty strokes.
  void Init();
  // Stroke count and key; feedback and forced-alignment labels by their lengths only.
  void LogRequest();
  // True (refused: "no strokes in input") when the ink has no strokes.
  bool CheckNoStrokes();
  // Word-level preprocessing, features and cuts: by `segmenter` when `segmenters` is empty,
  // else by every segmenter of `segmenters`, merged at equal positions.
  void PreprocessFeaturizeAndCut(const InkReader& ink_reader, Segmenter* segmenter,
                                 const std::vector<std::unique_ptr<Segmenter>>& segmenters);
  // True (refused: "too many substrokes, no recognition attempt") above kMaxSubstrokes. The
  // refusal stays with the context (over_substroke_limit): its ink only grows.
  bool CheckSubstrokeLimit();
  bool over_substroke_limit() const { return over_substroke_limit_; }
  void SetRewriters(const LabelRewriter* label_rewriter, const LabelRewriter* graphemes_rewriter,
                    const LabelRewriter* codepoints_rewriter);
  // The ink's pre-context, control characters as spaces, its last word only when the engine
  // section asks for it, at most its last 100 symbols.
  void SetPreContext();

  // Records a refusal: ERROR `message`, debug text, status 1; the request goes no further.
  void SetEmptyAnswer(const std::string& message);
  bool refused() const { return refused_; }

  // "numsym", "lower" or "upper" as the request ink's input_type says, "numeric" for the input
  // types 2, 3, 18, 4098 and 8194, else empty.
  std::string InputTypeHint() const;

  // --- Incremental recognition. Each added stroke is prepared with the whole ink into a pending
  // preparation, compared against the committed one; a lattice step commits it and rebuilds the
  // lattice over what changed.
  // Appends a copy of `stroke` to the input ink.
  void AppendStroke(const Stroke& stroke);
  // Exchanges the committed preparation with the given (empty) objects, so that it is prepared
  // afresh; a new preparation also starts without an earlier refusal.
  void SetAsidePreparation(Ink* ink, Cuts* cuts, PointMapping* mapping);
  // The fresh preparation becomes pending and the one set aside committed again; the objects
  // given receive the old pending preparation.
  void KeepPendingPreparation(Ink* ink, Cuts* cuts, PointMapping* mapping);
  // The number of leading cut segments the pending preparation shares with the committed one.
  int32_t CountMatchingSegments();
  // The pending preparation becomes the committed one; false (nothing changes) when there is
  // none since the last commit.
  bool CommitPendingPreparation();
  // A new single-character lattice interface of the lattice (none: no positions), owned by the
  // context. The one handed out before stays valid until the next call; the one before it is
  // freed. Without a lattice step since the last call, the current interface is returned again.
  const LatticeInterface* BuildLatticeInterface();
  // The interfaces the context holds now: the last one handed out and the one before (null
  // where there is none).
  std::pair<const LatticeInterface*, const LatticeInterface*> LatticeInterfaces() const;
  // The labelled lattice of the last lattice step; null before the first.
  SegmentationLattice* Lattice() const { return lattice_.get(); }
  // Marks "End", logs this context's own timing table, writes the summary into the response and
  // frees the response; only destruction may follow.
  void CloseTimings();
  int32_t num_matching_segments() const { return num_matching_segments_; }
  const Ink& pending_ink() const { return pending_ink_; }

  // --- The lattice pipeline, in this order.
  void CreateSegmentationLattice();
  void ExpandMergedStatesIfNeeded();
  // Incremental recognition only (a previous lattice is kept).
  bool has_previous_lattice() const { return previous_lattice_ != nullptr; }
  void TruncatePreviousLattice();
  void MergeIntoPreviousLattice();
  void AdoptPreviousLattice();
  void PruneSegmentationLattice();
  // Runs `num_tasks` RecognizeEdgesTask on `pool` and waits for all of them.
  void RecognizeEdgesParallel(int32_t num_tasks,
                              const std::vector<std::unique_ptr<AbstractRecognizer>>& recognizers,
                              ThreadPool* pool, EdgeResultCache* cache, Mutex* cache_mutex);
  void LabelLatticeAndPrune(const std::map<std::string, std::string>& char_classes,
                            const std::map<std::string, double>& class_priors);
  void InsertWholeStrokeHeuristics();
  void InsertUnigramRelativeSizeCosts(const std::map<std::string, CharacterGeometry>* geometries);
  void InsertUnigramBackwardsRelativeSizeCosts(
      const std::map<std::string, CharacterGeometry>* geometries);
  void InsertUnigramSpaces();
  // Refuses ("Not on android") the bigram relative-size, whitespace and zero-width-space options.
  void RefuseUnsupportedOptions();
  void InsertPrecontext();

  // Whether the space step expects a space between the pre-context and the ink.
  bool PreSpaceFlag() const;

  // What the result steps read of this context.
  ResultContext MakeResultContext();

  const RecognitionRequest* request() const { return request_; }
  RecognitionResponse* response() const { return response_; }
  const Ink& ink() const { return ink_; }
  const std::string& ink_key() const { return ink_key_; }
  const Ink& working_ink() const { return working_ink_; }
  const PointMapping& ink_mapping() const { return ink_mapping_; }
  const Cuts& cuts() const { return cuts_; }
  int32_t num_substrokes() const { return num_substrokes_; }
  const std::string& pre_context() const { return pre_context_; }
  void set_pre_context(const std::string& text) { pre_context_ = text; }
  int32_t num_precontext_symbols() const { return num_precontext_symbols_; }
  double lm_scale() const { return lm_scale_; }
  SegmentationLattice* lattice() const { return lattice_.get(); }
  const StepMarks& timings() const { return timings_; }
  StepMarks* mutable_timings() { return &timings_; }

 private:
  // Cuts of several segmenters merged: sorted by stroke, point and segmenter id; one cut per
  // position listing each segmenter's id, type and score.
  void CutBySeveralSegmenters(const std::vector<std::unique_ptr<Segmenter>>& segmenters);

  const RecognitionRequest* request_ = nullptr;
  RecognitionResponse* response_ = nullptr;
  const RecognizerSpec* spec_ = nullptr;
  const OverlappingSpec* overlapping_spec_ = nullptr;
  const LabelRewriter* label_rewriter_ = nullptr;
  const LabelRewriter* graphemes_rewriter_ = nullptr;
  const LabelRewriter* codepoints_rewriter_ = nullptr;
  StepMarks timings_;
  Ink ink_;
  std::string ink_key_;
  Ink working_ink_;
  PointMapping ink_mapping_;
  Cuts cuts_;
  Ink pending_ink_;
  Cuts pending_cuts_;
  PointMapping pending_ink_mapping_;
  int32_t num_matching_segments_ = -1;
  int32_t num_substrokes_ = 0;
  std::string pre_context_;
  int32_t num_precontext_symbols_ = 0;
  // This run continues a lattice that held the pre-context chain (its edges were fed before).
  bool precontext_fed_ = false;
  double lm_scale_ = 1.0;
  std::unique_ptr<SegmentationLattice> lattice_;
  std::unique_ptr<SingleCharLatticeConverter> lattice_interface_;
  std::unique_ptr<SingleCharLatticeConverter> previous_lattice_interface_;
  std::unique_ptr<CostDelegate> cost_delegate_;
  std::unique_ptr<SegmentationLattice> previous_lattice_;
  // The response of an incremental context.
  std::unique_ptr<RecognitionResponse> own_response_;
  // A pending preparation waits for a lattice step.
  bool has_pending_ = false;
  // The lattice changed since the last lattice interface.
  bool lattice_changed_ = false;
  bool refused_ = false;
  // A preparation was refused for its substrokes.
  bool over_substroke_limit_ = false;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_CONTEXT_H_
