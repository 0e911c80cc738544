/*
 * Finds the cheapest label sequences through a segmentation lattice with a beam search run by
 * several threads. TimeSyncDecode numbers the lattice states and walks them in that order; at each
 * step the ExpandStates tasks share out the current beam, cost the outgoing edges with feature
 * weights and language model, and insert the results into the next beam under a mutex. Search
 * states are recycled through a pool: whoever takes a state, or gets one back from an insertion,
 * must pass it on or return it. Paths that reach the end state are finally sorted, rescored,
 * stripped of repeated texts and copied out.
 */
#include "research/handwriting/segmentation/hwr_decoder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "base/port/callback.h"
#include "base/port/logging.h"
#include "research/handwriting/segmentation/lattice_numbering.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {

namespace {

constexpr int32_t kDefaultBeamWidth = 100;
// The constructor makes 2 * width + 2 states up front, so this cap also bounds that allocation, at
// 20002 states.
constexpr int32_t kMaxBeamWidth = 10000;

std::string Describe(int64_t id, double cost, const std::string& decoded) {
  // The first call only measures. The buffer gets one byte more than the result because snprintf
  // also writes a terminating NUL, which the last resize drops.
  const int size = std::snprintf(nullptr, 0, "lattice_state_id:%" PRId64 " cost:%f decoded:'%s'",
                                 id, cost, decoded.c_str());
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(&out[0], out.size(), "lattice_state_id:%" PRId64 " cost:%f decoded:'%s'", id, cost,
                decoded.c_str());
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace

// Lengths in bytes, one per edge in path order. Extend appends an edge and its label together, so
// they also mark where each label lies in decoded_: "ab" then "c" gives {2, 1}.
std::vector<int32_t> DecoderState::LabelLengths() const {
  std::vector<int32_t> lengths;
  lengths.reserve(path.size());
  for (const LatticeEdge* edge : path) lengths.push_back(static_cast<int32_t>(edge->label.size()));
  return lengths;
}

std::vector<SubInkInfo*> DecoderState::SubInkInfos() const {
  std::vector<SubInkInfo*> infos;
  infos.reserve(path.size());
  for (const LatticeEdge* edge : path) infos.push_back(edge->sub_ink_info);
  return infos;
}

std::string DecoderState::DebugString() const { return Describe(lattice_state_id, cost, decoded_); }

// Leaves the lattice state, cost and tie-break fields as they were; ResetState sets those.
void DecoderState::Clear() {
  path.clear();
  history.clear();
  decoded_.clear();
}

// Assigns over whatever a recycled state still held. Only the path and the text are set: the
// caller must fill in history, lattice state, cost and the tie-break fields before the state is
// inserted.
void DecoderState::Extend(const DecoderState& parent, LatticeEdge* edge) {
  path = parent.path;
  path.push_back(edge);
  decoded_ = parent.decoded_;
  decoded_ += edge->label;
}

HWRDecoder::HWRDecoder(HwrProdLM* language_model, const RecognizerSpec& spec)
    : beam_width_(kDefaultBeamWidth),
      language_model_(language_model),
      spec_(spec),
      default_weight_(spec.decoder_weights().default_weight()) {
  if (spec_.has_beam_width()) {
    beam_width_ = spec_.beam_width();
    if (beam_width_ < 1 || beam_width_ > kMaxBeamWidth) {
      // A width of 0 becomes 1 and 20000 becomes 10000, so the beam can hold at least one state.
      const int32_t limited = beam_width_ < 1 ? 1 : kMaxBeamWidth;
      LOG(WARNING) << "Beam width " << beam_width_ << " out of range; using " << limited;
      beam_width_ = limited;
    }
  }
  // Two full beams plus two extra states; the default width gives 202.
  const int32_t pooled = 2 * beam_width_ + 2;
  pool_.reserve(static_cast<size_t>(pooled));
  for (int32_t i = 0; i < pooled; ++i) pool_.push_back(MakeState());
}

HWRDecoder::~HWRDecoder() = default;

// Mapping needs a language model and stops the program without one, while decoding works with none
// and then counts no model cost.
bool HWRDecoder::MapLM(int fd, int64_t offset, int64_t length) {
  CHECK(language_model_ != nullptr) << "'prod_lm_' Must be non NULL";
  return language_model_->MapLM(fd, offset, length);
}

// states_ owns every state for the decoder's lifetime; the pool and the beams hold bare pointers.
// It takes no lock itself: apart from the constructor, callers hold pool_mutex_.
DecoderState* HWRDecoder::MakeState() {
  states_.push_back(std::make_unique<DecoderState>());
  return states_.back().get();
}

// The state still has its previous content, so the caller must reset or extend it before use.
DecoderState* HWRDecoder::TakeState() {
  ScopedMutexLock lock(&pool_mutex_);
  if (pool_.empty()) {
    LOG(WARNING) << "Creating new decoder state!";
    return MakeState();
  }
  DecoderState* state = pool_.back();
  pool_.pop_back();
  return state;
}

void HWRDecoder::ReturnState(DecoderState* state) {
  ScopedMutexLock lock(&pool_mutex_);
  pool_.push_back(state);
}

void HWRDecoder::ReturnStates(const std::vector<DecoderState*>& states) {
  ScopedMutexLock lock(&pool_mutex_);
  pool_.insert(pool_.end(), states.begin(), states.end());
}

void HWRDecoder::ResetState(DecoderState* state, int64_t number) const {
  state->Clear();
  if (language_model_ != nullptr) language_model_->Start(&state->history);
  state->lattice_state_id = number;
  state->cost = 0;
  state->beam_position_ = 0;
  state->edge_index_ = 0;
}

// Higher cost is worse. On equal cost the state from the earlier beam position is worse, then the
// one from the earlier edge: of two equal states from positions 3 and 5, the one from 3 loses.
// Ranks thus don't depend on which thread inserted first.
bool HWRDecoder::Worse(const DecoderState* a, const DecoderState* b) {
  if (a->cost != b->cost) return a->cost > b->cost;
  if (a->beam_position_ != b->beam_position_) return a->beam_position_ < b->beam_position_;
  return a->edge_index_ < b->edge_index_;
}

// Feature ids that are negative or beyond the table take the default weight. With weights {2, 0.5}
// and default 1, the features (0, 3) and (5, 4) cost 2 * 3 + 1 * 4 = 10.
double HWRDecoder::EdgeCost(const LatticeEdge& edge, const std::vector<double>& weights) const {
  double cost = 0;
  for (const std::pair<int32_t, double>& feature : edge.features) {
    const double weight = feature.first >= 0 && static_cast<size_t>(feature.first) < weights.size()
                              ? weights[static_cast<size_t>(feature.first)]
                              : default_weight_;
    cost += weight * feature.second;
  }
  return cost;
}

// Called with the step mutex held. Once the beam is full, its worst cost is published for tasks to
// read without the lock. Within a step that bound only falls, so an outdated reading is too high:
// it lets a hopeless candidate through to the heap, which rejects it, but loses no good one.
DecoderState* HWRDecoder::InsertIntoBeam(DecoderState* candidate, std::vector<DecoderState*>* beam,
                                         std::atomic<double>* reject_above) const {
  DecoderState* back = InsertIntoHeap(candidate, beam);
  if (static_cast<int32_t>(beam->size()) == beam_width_) {
    reject_above->store(beam->front()->cost, std::memory_order_relaxed);
  }
  return back;
}

// Returns the state that is left over: the candidate if rejected, the duplicate it replaced, the
// worst state it pushed out, or null if the beam had room. The caller then owns that state.
DecoderState* HWRDecoder::InsertIntoHeap(DecoderState* candidate,
                                         std::vector<DecoderState*>* beam) const {
  // A max-heap on rank: the worst state on top.
  auto better = [](const DecoderState* a, const DecoderState* b) { return Worse(b, a); };
  if (static_cast<int32_t>(beam->size()) == beam_width_ && Worse(candidate, beam->front())) {
    return candidate;
  }
  // Paths with the same lattice state, model history and text have the same continuations at the
  // same cost, so only the better one is kept and duplicates don't crowd the beam.
  for (DecoderState*& kept : *beam) {
    if (kept->lattice_state_id != candidate->lattice_state_id ||
        kept->history != candidate->history || kept->decoded_ != candidate->decoded_) {
      continue;
    }
    if (Worse(candidate, kept)) return candidate;
    DecoderState* replaced = kept;
    kept = candidate;
    // The replacement sits in the middle of the heap with a new rank, so the heap order has to be
    // rebuilt.
    std::make_heap(beam->begin(), beam->end(), better);
    return replaced;
  }
  beam->push_back(candidate);
  std::push_heap(beam->begin(), beam->end(), better);
  if (static_cast<int32_t>(beam->size()) > beam_width_) {
    std::pop_heap(beam->begin(), beam->end(), better);
    DecoderState* worst = beam->back();
    beam->pop_back();
    return worst;
  }
  return nullptr;
}

// Task `index` takes every num_tasks-th position: with 3 tasks and 7 states, task 1 takes
// positions 1 and 4. Each parent thus belongs to one task, which may write to it without a lock.
void HWRDecoder::ExpandStates(ExpansionInput* input, int index) {
  const std::vector<DecoderState*>& current = *input->current_beam;
  DecoderState* spare = TakeState();
  std::deque<std::string> history;
  // The comparison is strict because a state that ties with the worst cost may still win on beam
  // position or edge, which only the heap decides.
  auto insert = [input, this](DecoderState* state) {
    // Costlier than a full beam's costliest state: rejected whatever the beam holds now.
    if (state->cost > input->reject_above.load(std::memory_order_relaxed)) return state;
    ScopedMutexLock lock(input->step_mutex);
    return InsertIntoBeam(state, input->next_beam, &input->reject_above);
  };
  for (size_t position = static_cast<size_t>(index); position < current.size();
       position += static_cast<size_t>(input->num_tasks)) {
    DecoderState* parent = current[position];
    parent->beam_position_ = static_cast<int32_t>(position);
    // Paths at the end state are complete: carried to the last beam, never expanded.
    if (parent->lattice_state_id > input->step || parent->lattice_state_id == input->end_number) {
      // Marks a state that was carried over without taking an edge; real edge indexes start at 0.
      parent->edge_index_ = -1;
      DecoderState* back = insert(parent);
      // What comes back may be a different state that the parent displaced.
      if (back != nullptr) ReturnState(back);
      continue;
    }
    const LatticeState& from = *input->lattice->states()[static_cast<size_t>(input->step)];
    for (size_t e = 0; e < from.out_edges.size(); ++e) {
      LatticeEdge* edge = from.out_edges[e];
      const int64_t target = edge->target().id();
      // The cost first, on a scratch history: a candidate that a full beam rejects anyway is
      // never built.
      history = parent->history;
      float lm_cost = 0;
      if (language_model_ != nullptr) {
        language_model_->LabelCost(edge->label, &history, &lm_cost);
        // The end cost depends on the history with this label included, so it must follow
        // LabelCost.
        if (target == input->end_number) lm_cost = lm_cost + language_model_->EndCost(&history);
      }
      const double cost = EdgeCost(*edge, *input->weights) + parent->cost + lm_cost;
      if (cost > input->reject_above.load(std::memory_order_relaxed)) continue;
      // The last insertion kept its state and displaced nothing, so a new spare is needed.
      if (spare == nullptr) spare = TakeState();
      DecoderState* next = spare;
      next->Extend(*parent, edge);
      // Swapping avoids copying the strings. The scratch deque receives the recycled state's old
      // history, which the next edge overwrites.
      next->history.swap(history);
      next->lattice_state_id = target;
      next->cost = cost;
      next->beam_position_ = static_cast<int32_t>(position);
      next->edge_index_ = static_cast<int32_t>(e);
      spare = insert(next);
    }
    // The parent is free only now, after its last edge, since Extend copies from it. If the task
    // has no spare, it keeps the parent as one and saves a trip to the pool.
    if (spare != nullptr) {
      ReturnState(parent);
    } else {
      spare = parent;
    }
  }
  if (spare != nullptr) ReturnState(spare);
  // Must stay last: once the count reaches zero, TimeSyncDecode goes on and `input`, a local of
  // its loop, is gone.
  input->counter->Add(-1);
}

// Scores each text except the first again as a single label and moves the best of them to second
// place. The first result keeps its place, and with fewer than three there is nothing to reorder.
void HWRDecoder::Rescore(std::vector<DecoderState*>* beam) const {
  if (language_model_ == nullptr || beam->size() < 3) return;
  const float kWeight = 0.65f;
  std::vector<float> added(beam->size(), 0.0f);
  size_t best = 1;
  for (size_t i = 1; i < beam->size(); ++i) {
    // A new history for each text, so that no text is scored as the continuation of another.
    std::deque<std::string> empty;
    float cost = 0;
    language_model_->LabelCost((*beam)[i]->decoded_, &empty, &cost);
    added[i] = kWeight * cost;
    (*beam)[i]->cost += added[i];
    // The current best lies at or before i, so its cost already includes its own addition and the
    // two are comparable. Ties keep the earlier one.
    if ((*beam)[i]->cost < (*beam)[best]->cost) best = i;
  }
  // The additions serve only for choosing; costs go back to their search values, up to rounding.
  for (size_t i = 1; i < beam->size(); ++i) (*beam)[i]->cost -= added[i];
  if (best <= 1) return;
  // Moves one state and keeps the others in order: with best = 3, the order 0 1 2 3 4 becomes 0 3
  // 1 2 4.
  std::rotate(beam->begin() + 1, beam->begin() + static_cast<std::ptrdiff_t>(best),
              beam->begin() + static_cast<std::ptrdiff_t>(best) + 1);
  // The promoted state gets a cost midway between its new neighbours so that costs still rise
  // along the list: between 10 and 14 it gets 12.
  const float first = static_cast<float>((*beam)[0]->cost);
  const float second = static_cast<float>((*beam)[2]->cost);
  (*beam)[1]->cost = (first + second) / 2.0f;
}

void HWRDecoder::TimeSyncDecode(SegmentationLattice* lattice, std::vector<DecoderState>* nbest,
                                ThreadPool* pool) {
  nbest->clear();
  NumberStates(lattice);
  // After the numbering a state's id is its position in states_ (only unreached states, which
  // have no edges, are unset).

  std::vector<double> weights;
  for (const varkel::DecoderWeights_Weight& entry : spec_.decoder_weights().weight()) {
    const size_t id = static_cast<size_t>(lattice->GetOrAddFeatureIndex(entry.name()));
    // Ids skipped by the spec get the default weight: id 4 on an empty table makes five entries,
    // the first four at the default.
    if (weights.size() < id + 1) weights.resize(id + 1, default_weight_);
    weights[id] = entry.weight();
  }

  const int64_t end_number = lattice->end_->id();
  std::vector<DecoderState*> current, next;
  // One place beyond the width, because an insertion pushes the candidate before removing the
  // worst.
  current.reserve(static_cast<size_t>(beam_width_) + 1);
  next.reserve(static_cast<size_t>(beam_width_) + 1);
  DecoderState* initial = TakeState();
  ResetState(initial, lattice->begin_->id());
  current.push_back(initial);

  const int32_t num_tasks = NumWorkerThreads();
  // Besides the two beams each task holds a spare state: with more tasks than the two extra
  // states made up front, the pool is topped up here so that no step has to make a state.
  {
    ScopedMutexLock lock(&pool_mutex_);
    // The pool is compared with one added for the initial state already taken. For width 100 and 8
    // tasks, 210 are wanted, so a pool of 201 grows to 209.
    const size_t wanted = 2 * static_cast<size_t>(beam_width_) + 2 + static_cast<size_t>(num_tasks);
    while (pool_.size() + 1 < wanted) pool_.push_back(MakeState());
  }
  const int64_t n = static_cast<int64_t>(lattice->states().size());
  int64_t processed = 0;
  // Processing order: by cost, and on equal cost in the order of the last step.
  auto older_first = [](const DecoderState* a, const DecoderState* b) {
    if (a->cost != b->cost) return a->cost < b->cost;
    return Worse(a, b);
  };
  for (int64_t t = 0; t + 1 < n; ++t) {
    processed += static_cast<int64_t>(current.size());
    // A step with nothing to expand would only carry every state over in order.
    if (std::none_of(current.begin(), current.end(), [t, end_number](const DecoderState* s) {
          return s->lattice_state_id == t && t != end_number;
        })) {
      continue;
    }
    // The beam arrives in heap order, which depends on how the tasks interleaved. Sorting fixes
    // each state's position, and with it the tie-breaks of the next step.
    std::sort(current.begin(), current.end(), older_first);
    // Starts at one for this thread, and the tasks are added before any is scheduled, so the count
    // can't reach zero until all tasks have finished and this thread has dropped its share.
    CompletionCounter counter(1);
    Mutex step_mutex;
    ExpansionInput input;
    input.current_beam = &current;
    input.step = static_cast<int32_t>(t);
    input.next_beam = &next;
    input.step_mutex = &step_mutex;
    input.lattice = lattice;
    input.counter = &counter;
    input.num_tasks = num_tasks;
    input.end_number = end_number;
    input.weights = &weights;
    // Nothing is rejected by cost until the next beam is full.
    input.reject_above.store(std::numeric_limits<double>::infinity());
    counter.Add(num_tasks);
    for (int32_t i = 0; i < num_tasks; ++i) {
      pool->Schedule(NewCallback(this, &HWRDecoder::ExpandStates, &input, static_cast<int>(i)));
    }
    counter.Add(-1);
    counter.Wait();
    // After the wait every old parent has been carried over or recycled by a task, so the old
    // beam's pointers are simply dropped.
    current.swap(next);
    next.clear();
  }

  // Only complete paths leave the search.
  std::vector<DecoderState*> unfinished;
  auto complete_end = std::stable_partition(
      current.begin(), current.end(),
      [end_number](const DecoderState* s) { return s->lattice_state_id == end_number; });
  unfinished.assign(complete_end, current.end());
  current.erase(complete_end, current.end());
  ReturnStates(unfinished);
  // Best first. Here ties put the better-ranked state in front, the reverse of the processing
  // order used between steps.
  std::sort(current.begin(), current.end(),
            [](const DecoderState* a, const DecoderState* b) { return Worse(b, a); });
  if (current.empty()) {
    LOG(INFO) << "Done after processing " << processed << " states. "
              << " Final state: none";
  } else {
    // The text is the user's: its length only.
    const DecoderState& best = *current.front();
    LOG(INFO) << "Done after processing " << processed << " states. "
              << " Final state: lattice_state_id:" << best.lattice_state_id
              << " cost:" << std::to_string(best.cost) << " decoded: " << best.decoded_.size()
              << " bytes";
  }

  Rescore(&current);

  std::set<std::string> texts;
  for (const DecoderState* state : current) {
    // Paths with the same text can survive with different histories; the first in the list is the
    // one kept.
    if (!texts.insert(state->decoded_).second) continue;
    // A copy, so the result outlives the state's return to the pool. Its path still points to
    // edges of the lattice.
    nbest->push_back(*state);
    if (static_cast<int64_t>(nbest->size()) >= spec_.max_results()) break;
  }
  // Returns the whole beam, including repeated texts and states past the result limit.
  ReturnStates(current);
}

}  // namespace research_handwriting
