/*
 * Holds the state of recognizing one ink and the steps that change it. The ink is cleaned,
 * preprocessed and cut into substrokes; a lattice is built over these, the sub-ink behind its
 * edges is recognized in parallel tasks, and labels, costs, spaces and pre-context are added.
 * Steps hand data on through members such as working_ink_, cuts_ and lattice_, so they depend on
 * their order: Init, cutting, lattice, edges, labels. For incremental use, a new preparation is
 * held as pending, compared with the old one, and the previous lattice is cut back, merged and
 * adopted. A refusal writes an empty answer and sets refused_, which the later steps here do not
 * test.
 */
#include "research/handwriting/segmentation/recognition_context.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/port/callback.h"
#include "base/port/logging.h"
#include "base/port/timer.h"
#include "mobile/thread/threadpool.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_cost_delegate.h"
#include "research/handwriting/segmentation/lattice_interface.h"
#include "research/handwriting/segmentation/lattice_labelling.h"
#include "research/handwriting/segmentation/lattice_numbering.h"
#include "research/handwriting/segmentation/lattice_pruning.h"
#include "research/handwriting/segmentation/relative_size_costs.h"
#include "research/handwriting/segmentation/segmenter.h"
#include "research/handwriting/segmentation/unigram_space_inserter.h"
#include "research/handwriting/segmentation/whole_stroke_heuristics.h"
#include "research/handwriting/service/recognizer.h"
#include "research/handwriting/util/ink_util.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {

namespace {

// The pre-context keeps at most this many symbols, the last ones.
constexpr int32_t kMaxPreContextSymbols = 100;

// An ink's input_type as a decimal int32 of digits only.
bool ParseInputType(const std::string& text, int64_t* value) {
  // Ten characters is the length of 2147483647, so the sum below stays under 10^10 and cannot
  // overflow an int64.
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // "4294967296" passes the length test but is refused here. On every false return *value is left
  // unwritten.
  if (v > 2147483647) return false;
  *value = v;
  return true;
}

// Recognizes `ink` into `response` through the cache: a copy of the cached response for the
// ink's fingerprint, else the recognizer's, which is then cached. The lock is never held while
// the recognizer runs.
void RecognizeThroughCache(AbstractRecognizer* recognizer, const Ink& ink,
                           RecognitionResponse* response, EdgeResultCache* cache,
                           Mutex* cache_mutex) {
  const unsigned long long key = FingerprintInk(ink);
  {
    ScopedMutexLock lock(cache_mutex);
    std::vector<RecognitionResponse*>* cached = cache->Lookup(key);
    if (cached != nullptr) {
      // The cached message is only borrowed, so it is copied out before the entry is released, all
      // under the lock.
      response->CopyFrom(*cached->front());
      cache->Release(key, cached);
      return;
    }
  }
  // Two tasks that miss on the same key both run the recognizer; the later one replaces the
  // earlier entry below.
  recognizer->RecognizeInk(ink, response);
  // The cache gets its own heap copy, so the caller can go on changing `response` without touching
  // the cached result.
  auto* entry = new std::vector<RecognitionResponse*>{new RecognitionResponse(*response)};
  ScopedMutexLock lock(cache_mutex);
  // Another task may have cached the same key meanwhile; its entry goes.
  cache->Remove(key);
  cache->InsertPinned(key, entry, 1);
  cache->GarbageCollect();
  cache->Release(key, entry);
}

// Takes the pre-context chain out of a lattice of an earlier run: the ink's edges from the chain's
// last state start at begin_ again, so that the pre-context is inserted once into the new lattice.
// False when the lattice has no chain.
bool RemovePrecontextChain(SegmentationLattice* lattice) {
  std::set<const LatticeState*> chain;
  std::set<const LatticeEdge*> chain_edges;
  LatticeState* last = lattice->begin_;
  // Follows the chain one symbol at a time. A step belongs to it when its edge has no sub-ink, its
  // target has consumed no substrokes and the target's pre-context count is exactly one higher.
  // For a pre-context of two symbols the walk goes from count 0 at begin_ to 1 and 2, and `last`
  // ends at 2.
  for (bool found = true; found;) {
    found = false;
    for (LatticeEdge* edge : last->out_edges) {
      LatticeState* next = edge->target_;
      if (edge->sub_ink_info != nullptr || !next->consumed.empty() ||
          next->num_pre_context_consumed != last->num_pre_context_consumed + 1 ||
          chain.count(next) != 0) {
        continue;
      }
      chain_edges.insert(edge);
      chain.insert(next);
      last = next;
      found = true;
      // `last` has moved on, so the loop over the old state's edges must end before the search
      // restarts from the new state.
      break;
    }
  }
  if (last == lattice->begin_) return false;
  // The ink's edges are moved to begin_ before the states are taken out; otherwise their source_
  // would point to a destroyed state.
  for (const auto& edge : lattice->edges()) {
    if (edge->source_ == last && chain_edges.count(edge.get()) == 0) {
      edge->source_ = lattice->begin_;
    }
  }
  lattice->TakeOutEdges([&chain_edges](const LatticeEdge* e) { return chain_edges.count(e) != 0; });
  // Ownership passes to this local, which keeps the states alive while their keys are read below
  // and destroys them on return.
  const OwnedStates chain_states =
      lattice->TakeOutStates([&chain](const LatticeState* s) { return chain.count(s) != 0; });
  // Both indexes hold entries for these states and would be left with dangling pointers if the
  // entries stayed.
  for (const std::unique_ptr<LatticeState>& state : chain_states) {
    lattice->states_by_key.erase(state->Key());
    // The chain's states all have an empty consumed set and so share one list; just their own
    // pointers are removed from it.
    auto& same = lattice->states_by_consumed[state->consumed.ToString()];
    same.erase(std::remove(same.begin(), same.end(), state.get()), same.end());
  }
  return true;
}

}  // namespace

// Handles every num_tasks-th sub-ink, starting at task_index: with 3 tasks and 8 infos, task 1
// takes 1, 4 and 7. No info belongs to two tasks, so the infos are written without a lock. All
// tasks share the first recognizer, which therefore has to accept concurrent RecognizeInk calls
// when the pool has several threads.
void RecognizeEdgesTask(EdgeRecognizerInput input, int task_index) {
  Ink sub_ink;
  std::vector<int> substrokes;
  AbstractRecognizer* recognizer = input.recognizers->front().get();
  const OwnedSubInkInfos& infos = input.lattice->sub_ink_infos();
  const int num_infos = static_cast<int>(infos.size());
  const int stride = std::max(1, input.num_tasks);
  for (int d = task_index; d < num_infos; d += stride) {
    SubInkInfo* info = infos[d].get();
    // A kept info retains the labels, bounding box and time range it already has; going on would
    // add a second response to it.
    if (info->kept) continue;
    info->substrokes.ToVector(&substrokes);
    ExtractSubInk(*input.ink, *input.cuts, substrokes, &sub_ink);
    InkBoundingBox(sub_ink, &info->bounding_box);
    info->SetTimeRange(sub_ink);
    RecognitionResponse* response = info->labels.add_response();
    if (input.cache == nullptr) {
      recognizer->RecognizeInk(sub_ink, response);
    } else {
      RecognizeThroughCache(recognizer, sub_ink, response, input.cache, input.cache_mutex);
    }
  }
  // This must be the task's last action: once the count reaches 0 the waiting caller may return,
  // and the counter and other locals that `input` points to are gone.
  if (input.counter != nullptr) input.counter->Add(-1);
}

// Request, response and both specs are borrowed and must outlive their use here. The request may
// be null, and the methods that read it test for that.
RecognitionContext::RecognitionContext(const RecognitionRequest* request,
                                       RecognitionResponse* response, const RecognizerSpec& spec,
                                       const OverlappingSpec& overlapping_spec)
    : request_(request), response_(response), spec_(&spec), overlapping_spec_(&overlapping_spec) {
  // A weight of 0 or one without a finite inverse gives 1.0 (logged by LmScale).
  lm_scale_ = LmScale(spec.decoder_weights());
}

// For an ink without a request: the context owns the response, so the steps that write to
// response_ work unchanged, and it keeps its own copy of the ink.
RecognitionContext::RecognitionContext(const Ink& ink, const RecognizerSpec& spec,
                                       const OverlappingSpec& overlapping_spec)
    : RecognitionContext(nullptr, nullptr, spec, overlapping_spec) {
  own_response_.reset(new RecognitionResponse);
  response_ = own_response_.get();
  ink_ = ink;
}

RecognitionContext::~RecognitionContext() = default;

// Only ink_ grows; working_ink_, cuts_ and the lattice still describe the ink before this stroke
// until the preparation is run again.
void RecognitionContext::AppendStroke(const Stroke& stroke) { *ink_.add_strokes() = stroke; }

// Exchanges the current preparation with the arguments, so the caller ends up holding the old one
// and can give it back through KeepPendingPreparation. An earlier refusal is forgotten as well.
void RecognitionContext::SetAsidePreparation(Ink* ink, Cuts* cuts, PointMapping* mapping) {
  working_ink_.Swap(ink);
  cuts_.Swap(cuts);
  ink_mapping_.swap(*mapping);
  refused_ = false;
}

// The current, newer preparation becomes the pending one and the one set aside becomes current
// again, so that the two can be compared. Everything is swapped, not copied, so the arguments do
// not keep their contents.
void RecognitionContext::KeepPendingPreparation(Ink* ink, Cuts* cuts, PointMapping* mapping) {
  working_ink_.Swap(&pending_ink_);
  cuts_.Swap(&pending_cuts_);
  ink_mapping_.swap(pending_ink_mapping_);
  working_ink_.Swap(ink);
  cuts_.Swap(cuts);
  ink_mapping_.swap(*mapping);
  has_pending_ = true;
}

// Compares the current preparation with the pending one, so it belongs between
// KeepPendingPreparation and CommitPendingPreparation. The stored count later tells where the
// previous lattice is cut back and merged.
int32_t RecognitionContext::CountMatchingSegments() {
  num_matching_segments_ =
      CountMatchingLeadingSegments(working_ink_, cuts_, pending_ink_, pending_cuts_);
  return num_matching_segments_;
}

// Makes the pending preparation current and drops the old one, which the swaps have left in the
// pending members. Without a pending preparation nothing changes and the result is false.
bool RecognitionContext::CommitPendingPreparation() {
  if (!has_pending_) return false;
  working_ink_.Swap(&pending_ink_);
  cuts_.Swap(&pending_cuts_);
  ink_mapping_.swap(pending_ink_mapping_);
  pending_ink_.Clear();
  pending_cuts_.Clear();
  pending_ink_mapping_.clear();
  has_pending_ = false;
  // The cuts of the committed ink.
  num_substrokes_ = cuts_.cuts_size() + 1;
  return true;
}

// Returns the cached interface until the lattice is marked as changed. CreateSegmentationLattice
// sets that mark, while pruning, labelling and inserting do not, so this is to be called once
// those steps are done. Without a lattice the result is an interface on which Convert was never
// run.
const LatticeInterface* RecognitionContext::BuildLatticeInterface() {
  if (lattice_interface_ != nullptr && !lattice_changed_) return lattice_interface_.get();
  lattice_changed_ = false;
  const varkel::DecoderWeights& decoder_weights = spec_->decoder_weights();
  std::map<int32_t, double> weights;
  if (lattice_ != nullptr) {
    BuildFeatureWeightMap(decoder_weights, WeightNameRepeat::kFirstWins, lattice_.get(), &weights);
  }
  // The weight is reduced to float precision before being widened again, so 0.1 arrives as about
  // 0.1000000015.
  const double default_weight =
      static_cast<double>(static_cast<float>(decoder_weights.default_weight()));
  // The interfaces handed out keep no pointer to the delegate they were converted with.
  cost_delegate_.reset(new CostDelegate(weights, default_weight, lm_scale_));
  // The swap comes first so that the reset destroys the interface of two builds ago. A pointer
  // handed out earlier thus stays valid through one further rebuild.
  lattice_interface_.swap(previous_lattice_interface_);
  lattice_interface_.reset(new SingleCharLatticeConverter(cost_delegate_.get()));
  if (lattice_ != nullptr) lattice_interface_->Convert(*lattice_, &cuts_, ink_.strokes_size());
  return lattice_interface_.get();
}

// Current interface first, then the one before it; either is null until enough builds have taken
// place. Both remain owned by the context.
std::pair<const LatticeInterface*, const LatticeInterface*> RecognitionContext::LatticeInterfaces()
    const {
  return {lattice_interface_.get(), previous_lattice_interface_.get()};
}

// The timings are finished while the response is still reachable; then the context lets go of it.
// No step that writes to response_ may run after this.
void RecognitionContext::CloseTimings() {
  TimingTable table;
  FinishTimings(MakeResultContext(), &timings_, &table);
  response_ = nullptr;
  own_response_.reset();
}

void RecognitionContext::MarkTime(const std::string& name) {
  timings_.emplace_back(name, timer_internal::NowSeconds());
}

// Copies the request's ink, since the filters below change it; without a request the ink given to
// the constructor is used. An invalid ink ends in an empty answer before a key is computed.
void RecognitionContext::Init() {
  MarkTime("Init");
  if (request_ != nullptr) ink_ = request_->ink();
  if (!IsValidInk(ink_)) {
    // Nothing reads an ink whose strokes disagree in their counts or hold non-finite values.
    ink_.Clear();
    SetEmptyAnswer("invalid ink in input");
    return;
  }
  // The key is taken before filtering, so it identifies the ink as it was received.
  ink_key_ = InkFingerprintString(ink_);
  response_->set_ink_hash(ink_key_);
  if (FilterInkOutliers(&ink_)) {
    LOG(INFO) << "Ink has extreme outliers, continuing with"
              << " filtered ink. key = " << ink_key_ << " device = " << ink_.device();
  }
  // Runs after the filter, so a stroke that lost all its points there goes too. An ink of nothing
  // but empty strokes is then caught by CheckNoStrokes.
  RemoveEmptyStrokes(&ink_);
}

void RecognitionContext::LogRequest() {
  LOG(INFO) << "Recognition request with " << ink_.strokes_size() << " strokes "
            << "ink_hash=" << ink_key_;
  if (request_ == nullptr) return;
  // Typed text stays out of the log: lengths only.
  if (!request_->feedback().empty()) {
    LOG(INFO) << "Request contains feedback: " << request_->feedback().size() << " bytes";
  }
  for (const std::string& label : request_->forced_alignment_labels()) {
    LOG(INFO) << "forced_alignment_labels: " << label.size() << " bytes";
  }
  // This is only logged; recognition goes on.
  if (!IsWholeInkRequest(*request_)) LOG(ERROR) << "Unexpected recognition request.";
}

bool RecognitionContext::CheckNoStrokes() {
  if (ink_.strokes_size() > 0) return false;
  SetEmptyAnswer("no strokes in input");
  return true;
}

// Fills working_ink_, ink_mapping_ and cuts_ from ink_, which itself stays unchanged. When
// `segmenters` is not empty it takes precedence over `segmenter`, which may then be null.
void RecognitionContext::PreprocessFeaturizeAndCut(
    const InkReader& ink_reader, Segmenter* segmenter,
    const std::vector<std::unique_ptr<Segmenter>>& segmenters) {
  const FeatureExtractor* extractor = ink_reader.feature_extractor();
  CHECK(extractor != nullptr) << "the ink reader is not initialised";
  MarkTime("PreprocessWordLevel");
  extractor->PreprocessWordLevel(ink_, &working_ink_, &ink_mapping_);
  MarkTime("FeatureExtractWordLevel");
  // The features are collected in a separate message and swapped in afterwards, because the
  // extraction reads the ink they end up in.
  InkFeatures features;
  extractor->ExtractWordLevelInkFeatures(working_ink_, &features);
  working_ink_.mutable_ink_features()->Swap(&features);
  MarkTime("Cut");
  if (request_ != nullptr && working_ink_.skip_segmentation()) {
    // The whole ink is one substroke.
  } else if (segmenters.empty()) {
    cuts_.Clear();
    CHECK(segmenter != nullptr) << "Check failed: elem_ "
                                << "Attempting to dereference an invalid proxy. Bailing out.";
    segmenter->Segment(working_ink_, &cuts_);
  } else {
    CutBySeveralSegmenters(segmenters);
  }
  *response_->mutable_ink() = overlapping_spec_->return_preprocessed_ink() ? working_ink_ : ink_;
  // Only the response's copy loses the features; working_ink_ keeps them for the later steps.
  if (overlapping_spec_->strip_ink_features()) response_->mutable_ink()->clear_ink_features();
  // Each cut separates two substrokes, so 4 cuts make 5 substrokes and no cuts make 1.
  num_substrokes_ = cuts_.cuts_size() + 1;
  LOG(INFO) << "num_substrokes=" << num_substrokes_;
}

// Merges the cuts of all segmenters into one ordered list. If segmenter 0 cuts stroke 0 at point 5
// and segmenter 1 cuts it at points 5 and 9, and the cuts at 5 count as equal, the result is two
// cuts: the first with ids 0 and 1, the second with id 1.
void RecognitionContext::CutBySeveralSegmenters(
    const std::vector<std::unique_ptr<Segmenter>>& segmenters) {
  std::vector<Cut> all;
  for (size_t k = 0; k < segmenters.size(); ++k) {
    Cuts cuts;
    segmenters[k]->Segment(working_ink_, &cuts);
    for (Cut& cut : *cuts.mutable_cuts()) {
      cut.add_segmenter_ids(static_cast<int32_t>(k));
      all.push_back(std::move(cut));
    }
  }
  // Ordering by stroke, then point, puts cuts at the same place next to each other, which the
  // merge below relies on as it compares with the last cut only. The id as last key keeps the ids
  // of a merged cut ascending.
  std::stable_sort(all.begin(), all.end(), [](const Cut& a, const Cut& b) {
    if (a.stroke() != b.stroke()) return a.stroke() < b.stroke();
    if (a.point() != b.point()) return a.point() < b.point();
    return a.segmenter_ids(0) < b.segmenter_ids(0);
  });
  cuts_.Clear();
  for (const Cut& cut : all) {
    Cut* last = cuts_.cuts_size() > 0 ? cuts_.mutable_cuts(cuts_.cuts_size() - 1) : nullptr;
    if (last != nullptr && CutEquals(*last, cut)) {
      last->add_segmenter_ids(cut.segmenter_ids(0));
    } else {
      // The copied cut already carries its segmenter id, so only type and score remain to be
      // added.
      last = cuts_.add_cuts();
      *last = cut;
    }
    // Types and scores are appended once per contributing cut, in the same order as the ids, so
    // that entries at the same index belong together.
    last->add_segmenter_types(cut.type());
    last->add_segmenter_scores(cut.score());
  }
}

// Exactly kMaxSubstrokes is still accepted. The separate flag lets this refusal be told apart from
// the others.
bool RecognitionContext::CheckSubstrokeLimit() {
  if (num_substrokes_ <= kMaxSubstrokes) return false;
  over_substroke_limit_ = true;
  SetEmptyAnswer("too many substrokes, no recognition attempt");
  return true;
}

// The rewriters are borrowed. SetPreContext needs the codepoints rewriter, while labelling and
// InsertPrecontext dereference the label rewriter, so this call comes before them.
void RecognitionContext::SetRewriters(const LabelRewriter* label_rewriter,
                                      const LabelRewriter* graphemes_rewriter,
                                      const LabelRewriter* codepoints_rewriter) {
  label_rewriter_ = label_rewriter;
  graphemes_rewriter_ = graphemes_rewriter;
  codepoints_rewriter_ = codepoints_rewriter;
}

void RecognitionContext::SetPreContext() {
  if (ink_.has_pre_context()) pre_context_ = ink_.pre_context();
  // Done before the search for the last word, so that a line break separates words too: "foo", a
  // newline and "bar" become "foo bar" and then "bar".
  UTF8ReplaceControlWithSpace(&pre_context_);
  if (spec_->hmm_engine().pre_context_last_word_only()) {
    const size_t space = pre_context_.rfind(' ');
    // A trailing space leaves nothing: "foo " becomes "". Without any space the whole text is
    // kept.
    if (space != std::string::npos) pre_context_.erase(0, space + 1);
  }
  CHECK(codepoints_rewriter_ != nullptr) << "SetRewriters must come first";
  const int32_t symbols = codepoints_rewriter_->NumSymbols(pre_context_);
  if (symbols > kMaxPreContextSymbols) {
    // The limit counts symbols, not bytes: of 250 symbols, those from 150 up to 250 are kept. The
    // result goes to a separate string because pre_context_ is still being read.
    std::string last;
    codepoints_rewriter_->SymbolSubstring(pre_context_, symbols - kMaxPreContextSymbols, symbols,
                                          &last);
    pre_context_.swap(last);
  }
  if (!pre_context_.empty()) {
    LOG(INFO) << "Received pre_context=" << pre_context_.size() << " bytes";
  }
}

void RecognitionContext::SetEmptyAnswer(const std::string& message) {
  ::research_handwriting::SetEmptyAnswer(message, response_);
  refused_ = true;
}

// Gives a named type as it is and maps certain numeric types to "numeric": "2" gives "numeric",
// while "1", "+2" or a missing type gives "".
std::string RecognitionContext::InputTypeHint() const {
  if (request_ == nullptr || !request_->ink().has_input_type()) return "";
  const std::string& type = request_->ink().input_type();
  if (type == "numsym" || type == "lower" || type == "upper") return type;
  int64_t value = 0;
  if (ParseInputType(type, &value) &&
      (value == 2 || value == 3 || value == 18 || value == 4098 || value == 8194)) {
    return "numeric";
  }
  return "";
}

// The current lattice becomes the previous one, ready for TruncatePreviousLattice, and a new one
// is built from working_ink_ and cuts_, which must be up to date by now.
void RecognitionContext::CreateSegmentationLattice() {
  MarkTime("CreateSegmentationLattice");
  lattice_changed_ = true;
  precontext_fed_ = false;
  lattice_.swap(previous_lattice_);
  // The lattice of two runs ago goes.
  lattice_.reset(CreateDelayedStrokesLattice(*spec_, working_ink_, cuts_));
}

void RecognitionContext::ExpandMergedStatesIfNeeded() {
  if (overlapping_spec_->additional_segmenter_spec_size() > 0) {
    ExpandMergedStatesLattice(lattice_.get());
  }
}

// Needs a previous lattice and the count from CountMatchingSegments. The chain goes first, then
// the lattice is cut back to one below that count: 3 matching segments give 2.
// MergeIntoPreviousLattice passes the same number, so both work at the same place.
void RecognitionContext::TruncatePreviousLattice() {
  // The pipeline inserts the pre-context again at its end; the engine was fed that chain.
  precontext_fed_ = RemovePrecontextChain(previous_lattice_.get());
  previous_lattice_->TruncateToSubstroke(num_matching_segments_ - 1);
}

void RecognitionContext::MergeIntoPreviousLattice() {
  previous_lattice_->MergeFrom(lattice_.get(), num_matching_segments_ - 1);
}

void RecognitionContext::AdoptPreviousLattice() {
  // The fresh lattice goes only after the merge has taken what it needs.
  lattice_ = std::move(previous_lattice_);
}

void RecognitionContext::PruneSegmentationLattice() {
  MarkTime("PruneSegmentationLattice");
  ::research_handwriting::PruneSegmentationLattice(lattice_.get(), *spec_, working_ink_, cuts_);
}

// Splits the lattice's sub-inks among the tasks and returns only when all are done, since the
// tasks hold pointers to locals of this call. With a cache, cache_mutex must be given too.
void RecognitionContext::RecognizeEdgesParallel(
    int32_t num_tasks, const std::vector<std::unique_ptr<AbstractRecognizer>>& recognizers,
    ThreadPool* pool, EdgeResultCache* cache, Mutex* cache_mutex) {
  MarkTime("RecognizeEdgesParallel");
  CHECK(!recognizers.empty() && recognizers.front() != nullptr) << "no per-edge recognizer";
  num_tasks = std::max(1, num_tasks);
  // The caller's own unit keeps the count above 0 until every task is scheduled.
  CompletionCounter counter(1);
  // With 4 tasks the count is 5. Finished tasks can bring it down to 1 at the lowest while others
  // are still being scheduled; giving up the caller's unit below then lets it reach 0.
  counter.Add(num_tasks);
  const std::string hint = InputTypeHint();
  EdgeRecognizerInput input;
  input.recognizers = &recognizers;
  input.ink = &working_ink_;
  input.cuts = &cuts_;
  input.num_tasks = num_tasks;
  input.counter = &counter;
  input.lattice = lattice_.get();
  input.input_type_hint = &hint;
  input.cache = cache;
  input.cache_mutex = cache_mutex;
  for (int i = 0; i < num_tasks; ++i) {
    if (pool != nullptr) {
      // The callback holds its own copy of `input`, but the pointers in it still lead to this
      // frame.
      pool->Schedule(NewCallback(&RecognizeEdgesTask, input, i));
    } else {
      // Without a pool the tasks run here one after the other, so the count has dropped to the
      // caller's unit before the wait.
      RecognizeEdgesTask(input, i);
    }
  }
  counter.Add(-1);
  counter.Wait();
}

void RecognitionContext::LabelLatticeAndPrune(
    const std::map<std::string, std::string>& char_classes,
    const std::map<std::string, double>& class_priors) {
  MarkTime("LabelLatticeAndPrune");
  LabelLattice(lattice_.get(), *spec_, char_classes, class_priors, *label_rewriter_);
}

void RecognitionContext::InsertWholeStrokeHeuristics() {
  if (!overlapping_spec_->enable_whole_stroke_heuristics()) return;
  MarkTime("InsertWholeStrokeHeuristics");
  ::research_handwriting::InsertWholeStrokeHeuristics(lattice_.get(), cuts_);
}

void RecognitionContext::InsertUnigramRelativeSizeCosts(
    const std::map<std::string, CharacterGeometry>* geometries) {
  const bool size = overlapping_spec_->enable_unigram_relative_size();
  const bool position = overlapping_spec_->enable_unigram_relative_position();
  if (!size && !position) return;
  MarkTime("InsertUnigramRelativeSizeCosts");
  const std::map<std::string, CharacterGeometry> none;
  // Missing geometries are passed on as an empty map, so the costs are still inserted for the
  // enabled kinds.
  AddUnigramRelativeCosts(geometries != nullptr ? *geometries : none, working_ink_, cuts_, size,
                          position, lattice_.get());
}

void RecognitionContext::InsertUnigramBackwardsRelativeSizeCosts(
    const std::map<std::string, CharacterGeometry>* geometries) {
  const bool size = overlapping_spec_->enable_unigram_backwards_relative_size();
  const bool position = overlapping_spec_->enable_unigram_backwards_relative_position();
  if (!size && !position) return;
  MarkTime("InsertUnigramBackwardsRelativeSizeCosts");
  const std::map<std::string, CharacterGeometry> none;
  AddUnigramBackwardsRelativeCosts(geometries != nullptr ? *geometries : none, working_ink_, cuts_,
                                   size, position, lattice_.get());
}

// Runs when whitespace or zero-width spaces are enabled; the ratio alone is not enough and needs
// enable_whitespace as well. PreSpaceFlag reads pre_context_, so SetPreContext has to come before
// this.
void RecognitionContext::InsertUnigramSpaces() {
  const OverlappingSpec& o = *overlapping_spec_;
  if (o.enable_unigram_whitespace() || o.enable_unigram_zwsp()) {
    MarkTime("InsertUnigramSpaces");
  } else if (o.enable_unigram_whitespace_ratio() && o.enable_whitespace()) {
    MarkTime("ComputeMeanGap");
  } else {
    return;
  }
  UnigramSpaceInserter inserter(o.unigram_space_gap_factor(), PreSpaceFlag(),
                                o.enable_unigram_whitespace(), o.enable_unigram_zwsp(),
                                o.enable_unigram_whitespace_ratio(), working_ink_, cuts_);
  inserter.InsertSpaces(working_ink_, cuts_, lattice_.get());
}

// Reports through the response and refused_ only, so the caller has to look at refused_
// afterwards.
void RecognitionContext::RefuseUnsupportedOptions() {
  const OverlappingSpec& o = *overlapping_spec_;
  if (o.enable_relative_size() || o.enable_whitespace() || o.enable_zwsp()) {
    SetEmptyAnswer("Not on android");
  }
}

void RecognitionContext::InsertPrecontext() {
  MarkTime("InsertPrecontext");
  num_precontext_symbols_ =
      lattice_->InsertPrecontext(pre_context_, *label_rewriter_, precontext_fed_);
}

// True when a space may be missing between the pre-context and the ink. An empty pre-context or
// one ending in a space gives false whatever the options say. Testing for ' ' is enough, as
// SetPreContext has turned control characters into spaces.
bool RecognitionContext::PreSpaceFlag() const {
  if (pre_context_.empty() || pre_context_.back() == ' ') return false;
  if (overlapping_spec_->enable_precontext_space()) return true;
  if (request_ != nullptr && working_ink_.enable_pre_space()) return true;
  return spec_->forced_alignment();
}

// The result points into this context and its mark_time captures `this`, so it must not outlive
// the context. It reflects the moment of the call: rewriters, pre-context and symbol count have to
// be set before.
ResultContext RecognitionContext::MakeResultContext() {
  ResultContext context;
  context.request = request_;
  context.response = response_;
  context.spec = spec_;
  context.overlapping_spec = overlapping_spec_;
  context.label_rewriter = label_rewriter_;
  context.graphemes_rewriter = graphemes_rewriter_;
  context.ink = &ink_;
  context.working_ink = &working_ink_;
  context.cuts = &cuts_;
  context.ink_mapping = &ink_mapping_;
  context.pre_context = pre_context_;
  context.num_precontext_symbols = num_precontext_symbols_;
  context.mark_time = [this](const std::string& name) { MarkTime(name); };
  return context;
}

}  // namespace research_handwriting
