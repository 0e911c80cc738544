#include "i18n/input/engine/hmm/internal/decoder/dictionary_state_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"
#include "strings/util.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Refuses the pushes below which no state could change what the walk's vertex keeps: a state
// changes nothing when the full state list of the vertex drops it, it raises neither the vertex's
// best score from the start nor the to-end entry of its start vertex (which exists), and its
// start is already connected to the vertex. Its total is at most from_start(c) + the best token
// path from c to the token's start + the path so far + the key's bound + the bonuses, for every
// start c the path can still reach; that is compared with what the vertex keeps, less a slack
// for the rounding of the float sums. While the word boundary may still move, nothing is refused:
// a refused subtree would not move it.
class DictionaryStateDecoder::ScoreBound : public PushBoundInterface {
 public:
  explicit ScoreBound(const Context* context) : context_(context) {}

  // Whether the walks take the model's key bound: only a walk without a beam keeps every state
  // that could change what a vertex keeps.
  bool Wanted() const {
    return context_->settings.beam == 0.0f && context_->state_lattice != nullptr;
  }
  // Sets the arbiter's bound for the walk from `vertex`, or none.
  void Prepare(int vertex, GenerationModelInterface* model, StateArbiter* arbiter);
  bool active() const { return active_; }
  // After the states of one match from `start`: whether they changed what the limits read.
  void AfterStates(int start);
  bool Refuses(int start, float path_score, float key_bound) override;

 private:
  static constexpr float kNone = -std::numeric_limits<float>::infinity();

  float Path(int c, int s) const {
    return columns_[static_cast<size_t>(s)][static_cast<size_t>(c)];
  }
  // Brings the path columns below the vertex up to the token lattice's edges.
  void UpdateColumns(const TokenLattice& tokens);
  // The to-end entry of the start, +inf without a to-end recorder; kNone when the start has no
  // entry or no connection to the vertex.
  float EntryOf(int start) const;
  // The total a dictionary state must beat to enter the vertex's state list; kNone while the
  // list keeps every state.
  float Top() const;
  float BestFromStart() const;
  void ComputeLimits();

  const Context* const context_;
  const StateArbiter* arbiter_ = nullptr;
  std::shared_ptr<const KeyScoreBound> table_;
  bool active_ = false;
  int vertex_ = 0;
  size_t width_ = 0;
  // The greatest word boundary a push could still move the arbiter's boundary to.
  int last_boundary_ = 0;
  float bonus_ = 0.0f;
  // Column s: the best token path score from every c <= s to s; kNone without a path. A column
  // reads only the edges ending at c + 1 .. s, so it is kept across walks while the edge stamps
  // of the vertices up to s stay.
  std::vector<std::vector<float>> columns_;
  std::vector<uint64_t> column_stamps_;
  const TokenLattice* column_lattice_ = nullptr;
  // Whether a state may have start c: c = 0 or c connected from 0.
  std::vector<char> reachable_;
  // Per token start s: the best from_start(c) + path(c, s) over the starts c a state may have.
  std::vector<float> from_start_;
  // What the limits were computed from.
  std::vector<float> entries_;
  float top_ = kNone;
  float best_from_start_ = kNone;
  // Per token start s: the greatest state score bound that changes nothing.
  std::vector<float> limits_;
  bool stale_ = true;
};

void DictionaryStateDecoder::ScoreBound::Prepare(int vertex, GenerationModelInterface* model,
                                                 StateArbiter* arbiter) {
  const Context& context = *context_;
  active_ = false;
  arbiter_ = arbiter;
  table_ = Wanted() && vertex > 0 ? model->GetKeyScoreBound() : nullptr;
  if (table_ == nullptr) {
    arbiter->SetPushBound(nullptr, nullptr);
    return;
  }
  arbiter->SetPushBound(table_.get(), this);
  active_ = true;
  vertex_ = vertex;
  width_ = static_cast<size_t>(vertex) + 1;
  bonus_ = std::max(0.0f, context.settings.initial_token_bonus) + context.settings.total_bonus;
  const TokenLattice& tokens = *context.token_lattice;
  last_boundary_ = 0;
  for (int s = 1; s < vertex && context.separators != nullptr; ++s) {
    if (context.separators->IsWordBoundary(s)) last_boundary_ = s;
  }
  UpdateColumns(tokens);
  reachable_.assign(width_, 0);
  // A match from a start that vertex 0 does not reach makes no state.
  for (int c = 0; c < vertex; ++c) {
    reachable_[static_cast<size_t>(c)] = c == 0 || context.state_lattice->IsConnected(0, c);
  }
  from_start_.assign(width_, kNone);
  entries_.assign(width_, kNone);
  for (int c = 0; c < vertex; ++c) {
    entries_[static_cast<size_t>(c)] = EntryOf(c);
    if (!reachable_[c]) continue;
    const float from =
        context.state_from_start != nullptr ? context.state_from_start->GetBestScore(c) : 0.0f;
    for (int s = c; s < vertex; ++s) {
      if (Path(c, s) == kNone) continue;
      from_start_[static_cast<size_t>(s)] =
          std::max(from_start_[static_cast<size_t>(s)], from + Path(c, s));
    }
  }
  top_ = Top();
  best_from_start_ = BestFromStart();
  limits_.assign(width_, kNone);
  stale_ = true;
}

void DictionaryStateDecoder::ScoreBound::UpdateColumns(const TokenLattice& tokens) {
  size_t kept = column_lattice_ == &tokens ? std::min(columns_.size(), width_ - 1) : 0;
  column_lattice_ = &tokens;
  // Column 0 reads no edge.
  for (size_t s = 1; s < kept; ++s) {
    if (column_stamps_[s] != tokens.GetEdgeStamp(static_cast<int>(s))) kept = s;
  }
  if (kept == 0) {
    columns_.assign(1, std::vector<float>(1, 0.0f));
    column_stamps_.assign(1, 0);
    kept = 1;
  }
  // A column reads the columns before it: every later one is stale too.
  columns_.resize(kept);
  column_stamps_.resize(kept);
  for (size_t s = kept; s + 1 < width_; ++s) {
    const int end = static_cast<int>(s);
    std::vector<float> column(s + 1, kNone);
    column[s] = 0.0f;
    const int n = tokens.GetEdgeCount(end);
    for (int c = 0; c < end; ++c) {
      float best = kNone;
      for (int i = 0; i < n; ++i) {
        const TokenEdge& edge = tokens.GetEdge(end, i);
        const int from = edge.start_vertex;
        if (from < c || from >= end || Path(c, from) == kNone) continue;
        best = std::max(best, Path(c, from) + edge.score);
      }
      column[static_cast<size_t>(c)] = best;
    }
    columns_.push_back(std::move(column));
    column_stamps_.push_back(tokens.GetEdgeStamp(end));
  }
}

float DictionaryStateDecoder::ScoreBound::EntryOf(int start) const {
  const Context& context = *context_;
  if (!context.state_lattice->HasDirectConnection(start, vertex_)) return kNone;
  float entry = std::numeric_limits<float>::infinity();
  if (context.state_to_end != nullptr &&
      !context.state_to_end->GetNewestEntryScore(vertex_, start, &entry)) {
    return kNone;
  }
  return entry;
}

float DictionaryStateDecoder::ScoreBound::Top() const {
  const StateLattice::EdgeList* list = context_->state_lattice->GetEdgeList(vertex_);
  // Only a full heap with its spare drops a state without a trace.
  if (list == nullptr || list->limit() == 0 || !list->is_heap() ||
      list->elements().size() != list->limit() + 1) {
    return kNone;
  }
  const DecodingState& worst = list->elements()[0];
  // A confident state ranks above every dictionary state.
  return worst.GetStateType() == StateInfoProviderInterface::kConfidentState
             ? std::numeric_limits<float>::infinity()
             : worst.total_score;
}

float DictionaryStateDecoder::ScoreBound::BestFromStart() const {
  return context_->state_from_start != nullptr ? context_->state_from_start->GetBestScore(vertex_)
                                               : std::numeric_limits<float>::infinity();
}

void DictionaryStateDecoder::ScoreBound::AfterStates(int start) {
  // Bit by bit: a NaN is the same as before.
  const auto changed = [](float* kept, float now) {
    uint32_t before;
    uint32_t after;
    std::memcpy(&before, kept, sizeof(before));
    std::memcpy(&after, &now, sizeof(after));
    if (before == after) return false;
    *kept = now;
    return true;
  };
  bool moved = false;
  if (start >= 0 && start < vertex_)
    moved = changed(&entries_[static_cast<size_t>(start)], EntryOf(start));
  moved = changed(&top_, Top()) || moved;
  moved = changed(&best_from_start_, BestFromStart()) || moved;
  stale_ = stale_ || moved;
}

void DictionaryStateDecoder::ScoreBound::ComputeLimits() {
  stale_ = false;
  for (int s = 0; s < vertex_; ++s) {
    const float from = from_start_[static_cast<size_t>(s)];
    float limit = std::min(top_ - from, best_from_start_ - from);
    for (int c = 0; c <= s && limit != kNone; ++c) {
      if (!reachable_[c]) continue;
      const float path = Path(c, s);
      if (path != kNone) limit = std::min(limit, entries_[static_cast<size_t>(c)] - path);
    }
    limits_[static_cast<size_t>(s)] = limit;
  }
}

bool DictionaryStateDecoder::ScoreBound::Refuses(int start, float path_score, float key_bound) {
  if (start < 0 || start >= vertex_ || arbiter_->boundary() < last_boundary_) return false;
  if (stale_) ComputeLimits();
  const float limit = limits_[static_cast<size_t>(start)];
  if (limit == kNone) return false;
  const float score = (path_score + key_bound) + bonus_;
  // The sums here and those of the states differ in order and rounding: the slack covers
  // a few hundred roundings of numbers of that size.
  const float slack = 0.0625f + (std::fabs(score) + std::fabs(limit)) * (1.0f / 4096.0f);
  return score + slack <= limit;
}

DictionaryStateDecoder::DictionaryStateDecoder(const Context& context,
                                               GenerationModelInterface* model)
    : context_(context),
      bound_(new ScoreBound(&context_)),
      delegate_(new TokenLatticeMatcherDelegate(this)) {
  SetGenerationModel(model);
}

DictionaryStateDecoder::~DictionaryStateDecoder() {
  matcher_.reset();
  arbiter_.reset();
}

bool EntryStateDecoderBase::GetString(const DecodingState& state, std::string* out) {
  return model_ != nullptr && out != nullptr && model_->GetValueString(state.entry_id, out);
}

bool EntryStateDecoderBase::GetEntryData(const DecodingState& state, int16_t* out) {
  return model_ != nullptr && out != nullptr && model_->GetValueAttribute(state.entry_id, out);
}

int EntryStateDecoderBase::GetDataSourceIndex(const DecodingState& state) {
  return model_ != nullptr ? model_->GetDictionaryIndexOfEntry(state.entry_id)
                           : static_cast<int>(state.entry_id & 0xff);
}

void DictionaryStateDecoder::Decode(int vertex) {
  Truncate(vertex);
  if (matcher_ == nullptr) return;
  if (vertex >= 0 && vertex < context_.token_lattice->GetVertexCount()) {
    bound_->Prepare(vertex, model_, arbiter_.get());
  }
  matcher_->Run(vertex);
}

void DictionaryStateDecoder::GetEarliestUpdatedVertex(int, int* out) {
  if (out != nullptr) *out = StateDecoder::kNoVertex;
}

void DictionaryStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  model_ = model;
  matcher_.reset();
  arbiter_.reset();
  if (model == nullptr) return;
  arbiter_.reset(new StateArbiter(model, context_.separators, context_.selections,
                                  context_.settings.max_uncertain_tokens, context_.settings.beam));
  arbiter_->KeepVertexDigestsOf(context_.token_lattice);
  matcher_.reset(new Matcher(context_.token_lattice, delegate_.get(), arbiter_.get()));
  // Called after every data refresh: the model's key bound is built (when it has to be) now
  // rather than on the next key.
  if (bound_->Wanted()) model->GetKeyScoreBound();
}

bool T13nDictionaryStateDecoder::GetString(const DecodingState& state, std::string* out) {
  if (!DictionaryStateDecoder::GetString(state, out)) return false;
  ReplaceAllInPlace("%", 1, "", 0, out);
  return true;
}

void DictionaryStateDecoder::TokenLatticeMatcherDelegate::OnBegin() {
  valid_ = 0;
  sums_.clear();
  indices_.clear();
}

void DictionaryStateDecoder::TokenLatticeMatcherDelegate::UpdatePathInfo(const Matcher& matcher) {
  const Matcher::Path& path = matcher.path();
  const size_t depth = path.size();
  // `sums_` only grows; its first `depth` elements are the path's.
  if (sums_.size() < depth) sums_.resize(depth);
  indices_.resize(depth);
  const TokenLattice& lattice = matcher.lattice();
  for (size_t k = std::min(valid_, depth); k < depth; ++k) {
    const TokenEdge& edge = lattice.GetEdge(path[k].first, path[k].second);
    const bool initial = (edge.matched_token.id & kInitialTokenBit) != 0;
    if (k == 0) {
      // 0 + score, as a sum from nothing: a score of -0 counts as 0.
      sums_[k] = {0.0f + edge.score, initial, edge.is_corrected != 0};
    } else {
      const PathSums& last = sums_[k - 1];
      sums_[k] = {last.score + edge.score, last.initial || initial,
                  last.corrected || edge.is_corrected};
    }
    indices_[k] = static_cast<int16_t>(path[k].second);
  }
  valid_ = depth;
}

bool DictionaryStateDecoder::TokenLatticeMatcherDelegate::OnMatch(
    GenerationModelInterface::TokenIterator* iterator, const Matcher& matcher) {
  // Whatever this match makes, the sums are good only as deep as the walk kept the path.
  valid_ = std::min(valid_, matcher.kept_depth());
  const Context& context = decoder_->context_;
  const Matcher::Path& path = matcher.path();
  const int end = path.front().first;
  const int c = matcher.last_start();
  if (c < 0) return true;
  if (c != 0 && !context.state_lattice->IsConnected(0, c)) return true;
  if (context.settings.start_at_boundary &&
      (context.separators == nullptr || !context.separators->IsWordBoundary(c))) {
    return true;
  }
  UpdatePathInfo(matcher);
  const PathSums& sums = sums_[path.size() - 1];
  float g = sums.score;
  if (sums.initial) g += context.settings.initial_token_bonus;
  const bool corrected = sums.corrected;
  const int offset = StoreTokenPath(indices_, end, context.pool);
  if (offset < 0) return true;
  const float from_start =
      context.state_from_start != nullptr ? context.state_from_start->GetBestScore(c) : 0.0f;
  ScoreBound* bound = decoder_->bound_->active() ? decoder_->bound_.get() : nullptr;
  // Every state of the match has the same vertices and token path: the fields they share are
  // set once, and the states go straight into the list of their end vertex.
  DecodingState state;
  state.provider = decoder_;
  state.set_token_path(static_cast<uint32_t>(offset), static_cast<uint32_t>(indices_.size()));
  state.start_vertex = static_cast<int16_t>(c);
  state.end_vertex = static_cast<int16_t>(end);
  state.extra_score = 0.0f;
  const uint8_t match_flags =
      DecodingState::kWordStateFlag | (corrected ? DecodingState::kCorrectedFlag : 0);
  const float total_bonus = context.settings.total_bonus;
  StateLattice::EdgeList* list = nullptr;
  bool opened = false;
  bool full = false;
  scores_.clear();
  const GenerationEntry* first = nullptr;
  size_t stride = 0;
  const size_t count = EntriesInPlace(iterator, false, &copies_, &first, &stride);
  for (size_t k = 0; k < count; ++k) {
    const GenerationEntry& entry = EntryAt(first, stride, k);
    if (corrected && (entry.flags & 1) != 0) continue;
    const float path_score = g + entry.payload_score;
    const float total = from_start + (entry.score + path_score) + total_bonus;
    scores_.push_back(entry.score + path_score + total_bonus);
    if (!opened) {
      list = context.state_lattice->OpenEdges(c, end);
      opened = true;
    }
    if (list == nullptr) continue;
    // A full list drops, untouched, a state that does not rank above its worst kept one; for a
    // state that is not confident that takes a greater total than the worst's, so a smaller or
    // equal one is not built at all. Pushes keep a full list full and a heap.
    if (!full) {
      full = list->is_heap() && list->elements().size() == list->limit() + 1 &&
             decoder_->GetStateType(state) != StateInfoProviderInterface::kConfidentState;
    }
    if (full && !(total > list->elements()[0].total_score)) continue;
    state.entry_id = entry.entry_id;
    state.word_id = static_cast<int32_t>(entry.value_word);
    state.aux_value = static_cast<int32_t>(entry.value_word2);
    state.flags = EntryStateFlags(entry) | match_flags |
                  (entry.exact_match != 0 ? DecodingState::kCompleteKeyFlag : 0);
    state.path_score = path_score;
    state.entry_score = entry.score;
    state.total_score = total;
    list->Push(state);
  }
  RecordStateEdges(state.start_vertex, state.end_vertex, scores_, context.state_from_start,
                   context.state_to_end);
  if (bound != nullptr) bound->AfterStates(c);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
