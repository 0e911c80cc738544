/*
 * Finds token edges that fit the input only after some edits and adds them to the token lattice.
 * Decode handles one vertex: it cuts stale columns, lets the model append new ones, feeds them to
 * the dictionary iterator, filters the resulting states by edit count and turns the rest into
 * edges whose input paths sit in the shared pool. The columns, the two maps and the iterator must
 * stay in step, because a path step is looked up again by column and candidate index. With
 * keep_min_edits_ set, a vertex's generated-token edges must be in the lattice before Decode,
 * since they set its limit.
 */
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "base/port/logging.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The mark the token dictionaries give to the tokens they generate from the input text.
constexpr uint32_t kGeneratedTokenBit = 0x800000;

}  // namespace

AutoCorrector::AutoCorrector(const InputLattice* input_lattice, const SeparatorManager* separators,
                             const TokenDictionaryInterface* dictionary,
                             InputPathPool* input_path_pool, TokenLattice* token_lattice,
                             const std::string& model_name,
                             const proto::CorrectionModelSetting& model_setting, int max_edits,
                             bool keep_min_edits)
    : input_lattice_(input_lattice),
      input_path_pool_(input_path_pool),
      token_lattice_(token_lattice),
      separators_(separators),
      max_edits_(max_edits),
      keep_min_edits_(keep_min_edits),
      vertex_to_column_(1, 0),
      column_to_vertex_(1, 0) {
  if (Registerer<CorrectionModelInterface>::HasName(model_name)) {
    model_.reset(Registerer<CorrectionModelInterface>::CreateByName(model_name, model_setting));
  } else {
    LOG(ERROR) << "Unknown correction model class: " << ClassNameForLog(model_name);
  }
  Reset();
  SetTokenDictionary(dictionary);
}

AutoCorrector::~AutoCorrector() = default;

// Leaves the two maps and the iterator alone; Truncate is what cuts those.
void AutoCorrector::Reset() {
  columns_.assign(1, std::vector<CorrectionCandidate>());
  min_edits_.assign(1, 0);
}

void AutoCorrector::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  bfs_iterator_.reset();
  // A cached path is keyed by a state id of the old iterator, which means nothing to the new one.
  has_correction_ = false;
  token_dictionary_ = dictionary;
  if (dictionary == nullptr) return;
  bfs_iterator_.reset(dictionary->CreateBFSIterator());
  if (bfs_iterator_ != nullptr) bfs_iterator_->SetPruner(this);
}

// The limit itself passes: with a maximum of 2, a state scored 2 stays and one scored 3 is pruned.
bool AutoCorrector::ShouldPrune(int32_t /*start_column*/, int32_t /*column*/, float score) {
  return score > static_cast<float>(max_edits_);
}

// A vertex may own several columns, but only its last one maps back to it. If columns 4 and 5 are
// made for vertex 3, column 5 gives 3 and column 4 gives -1.
int AutoCorrector::ColumnVertex(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= column_to_vertex_.size()) return -1;
  return column_to_vertex_[static_cast<size_t>(column)];
}

void AutoCorrector::Decode(int d) {
  if (model_ == nullptr || max_edits_ == 0 || bfs_iterator_ == nullptr) return;
  if (d < 1 || d > input_lattice_->GetLastVertex()) return;
  // Decoding a vertex again replaces its columns instead of stacking new ones on top.
  Truncate(d);
  const int old_last = static_cast<int>(columns_.size()) - 1;
  model_->GenerateCandidates(*input_lattice_, *separators_, vertex_to_column_, d, &columns_);
  const int last = static_cast<int>(columns_.size()) - 1;
  // Vertices skipped since the last decoded one get -1, which Truncate steps over when it looks
  // for a column to keep.
  vertex_to_column_.resize(static_cast<size_t>(d) + 1, -1);
  vertex_to_column_[static_cast<size_t>(d)] = last;
  column_to_vertex_.resize(static_cast<size_t>(last) + 1, -1);
  column_to_vertex_[static_cast<size_t>(last)] = d;
  bool any = false;
  // AddColumn stands first so that it runs for each new column; with the operands swapped, the
  // first non-empty column would stop the others from reaching the iterator.
  for (int k = old_last + 1; k <= last; ++k) any = AddColumn(k) || any;
  if (!any) return;
  if (keep_min_edits_) {
    min_edits_.resize(static_cast<size_t>(d) + 1, kNoEdits);
    // The limit starts from the edges already in the lattice and may be lowered in the loop below.
    min_edits_[static_cast<size_t>(d)] = MinEditsAt(d);
  }
  bfs_iterator_->SelectColumn(last);
  has_correction_ = false;

  std::vector<TokenEdge>& edges = edges_;
  edges.clear();
  for (; !bfs_iterator_->IsEnd(); bfs_iterator_->Next()) {
    TokenDictionaryBFSIterator::StateId state, back;
    float score = 0.0f;
    if (!bfs_iterator_->GetCurrentStateId(&state) || !bfs_iterator_->GetStateScore(state, &score) ||
        !bfs_iterator_->GetStateBackPointer(state, &back)) {
      continue;
    }
    const int edits = static_cast<int>(score);
    const int start = ColumnVertex(back.first);
    // Zero edits is the plain reading of the input, which is no correction. A start of -1 means
    // the state does not begin at a vertex's last column.
    if (start < 0 || start >= d || edits == 0) continue;
    // An iterator may ignore its pruner: a state over the limit still makes no edge.
    if (edits < 0 || edits > max_edits_) continue;
    const size_t s = static_cast<size_t>(start);
    // Ties pass. With 1 edit known at the start and 2 at d, a state of 1 edit stays (2) and one of
    // 2 is dropped (3). A start holding kNoEdits can't pass, as adding an edit puts it above any
    // limit here.
    if (keep_min_edits_ && (s >= min_edits_.size() || edits + min_edits_[s] > min_edits_[d])) {
      continue;
    }
    TokenValue token;
    // Checked before the path is built, because building one appends to the input-path pool.
    if (!bfs_iterator_->GetToken(&token) || (token.id & kGeneratedTokenBit) == 0) continue;
    const CorrectionPath* path = GetCurrentCorrection();
    if (path == nullptr) continue;
    // A strictly smaller total makes the edges gathered so far too costly, so they are dropped: if
    // d stood at 2 and this state totals 1, collecting starts over at 1. This waits until the path
    // is known to exist, so a failed one can't lower the limit.
    if (keep_min_edits_ && edits + min_edits_[s] < min_edits_[d]) {
      edges.clear();
      min_edits_[d] = edits + min_edits_[s];
    }
    TokenEdge& edge = edges.emplace_back();
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(d);
    edge.score = bfs_iterator_->GetScore() + path->path_score;
    edge.token = token;
    // Moved only after the copy above; the other order would copy from a moved-from token.
    edge.matched_token = std::move(token);
    edge.input_path_offset = static_cast<uint32_t>(path->input_path_offset);
    edge.input_path_length = static_cast<uint32_t>(path->input_path_length);
    edge.secondary_score = path->secondary_score;
    edge.edit_count = static_cast<int16_t>(edits);
    edge.is_confident = 0;
    edge.is_corrected = 1;
  }
  // Start vertex ascending, score descending; the first of equals stays first. The edges stay in
  // place: their sort keys are sorted.
  order_.clear();
  for (size_t i = 0; i < edges.size(); ++i) {
    order_.push_back({edges[i].start_vertex, edges[i].score, static_cast<uint32_t>(i)});
  }
  std::stable_sort(order_.begin(), order_.end(), [](const EdgeOrder& a, const EdgeOrder& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.score > b.score;
  });
  // The first edge of each (start, text) goes in.
  added_.Reset(edges.size());
  int16_t start = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    const TokenEdge& edge = edges[order_[i].index];
    // The test for i == 0 is needed because the first edge may start at vertex 0, which equals the
    // initial value of start, and its group must still be opened.
    if (i == 0 || edge.start_vertex != start) {
      start = edge.start_vertex;
      added_.NextGroup();
    }
    // Within a start vertex the scores descend, so the edge kept for a text is its best-scored
    // one.
    if (added_.Insert(edges, order_[i].index)) token_lattice_->AddEdge(edge);
  }
}

void AutoCorrector::TextSet::Reset(size_t count) {
  // A power of two lets a mask replace the modulo, and at least half the slots stay free, so
  // probing in Insert ends. For 20 edges, 16 grows to 64, the first size not below 40.
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (slots_.size() < size) slots_.assign(size, Slot());
}

// Empties the set without touching the slots, since older group numbers no longer match. Number 0
// is kept for slots never filled.
void AutoCorrector::TextSet::NextGroup() {
  if (++group_ == 0) {
    // The group numbers wrapped: no slot may look filled.
    std::fill(slots_.begin(), slots_.end(), Slot());
    group_ = 1;
  }
}

// Slots hold indices, not texts, so the edges must not change or move within a group. NextGroup
// must have been called first.
bool AutoCorrector::TextSet::Insert(const std::vector<TokenEdge>& edges, uint32_t index) {
  const std::string& text = edges[index].token.text;
  const size_t mask = slots_.size() - 1;
  size_t at = std::hash<std::string_view>()(text) & mask;
  for (; slots_[at].group == group_; at = (at + 1) & mask) {
    if (edges[slots_[at].index].token.text == text) return false;
  }
  slots_[at] = {group_, index};
  return true;
}

// The result tells whether the column has candidates, even if some were skipped here.
bool AutoCorrector::AddColumn(int k) {
  const std::vector<CorrectionCandidate>& column = columns_[static_cast<size_t>(k)];
  for (size_t i = 0; i < column.size(); ++i) {
    const CorrectionCandidate& candidate = column[i];
    BFSColumnInput input;
    input.source_column = candidate.source_column;
    input.target_column = k;
    input.score = candidate.edit_count;
    input.text = candidate.text.data();
    input.text_length = static_cast<int32_t>(candidate.text.size());
    input.unit_count = 1;
    // BuildCorrection uses this index to find the candidate again in columns_, so a column's order
    // must not change once it is handed over.
    input.tag = static_cast<int32_t>(i);
    input.start_from_root = candidate.can_start;
    input.extend_states = separators_->GetSeparator(ColumnVertex(candidate.source_column)) <= 0;
    // With a separator at the source vertex no state may be extended, and an empty text then has
    // nothing to contribute.
    if (!input.extend_states && candidate.text.empty()) continue;
    input.extendable = true;
    input.input_type = candidate.input_type;
    input.category = candidate.category;
    input.language = candidate.language_id;
    bfs_iterator_->AddColumn(input);
  }
  return !column.empty();
}

// Takes the start's count unchanged, as these edges count as adding no edits: starts with counts 2
// and 0 give 0. Without a usable edge the result is kNoEdits.
int AutoCorrector::MinEditsAt(int d) const {
  int best = kNoEdits;
  const int count = token_lattice_->GetEdgeCount(d);
  for (int i = 0; i < count; ++i) {
    const TokenEdge& edge = token_lattice_->GetEdge(d, i);
    if ((edge.token.id & kGeneratedTokenBit) == 0 || edge.start_vertex < 0 ||
        static_cast<size_t>(edge.start_vertex) >= min_edits_.size()) {
      continue;
    }
    best = std::min(best, min_edits_[static_cast<size_t>(edge.start_vertex)]);
  }
  return best;
}

const CorrectionPath* AutoCorrector::GetCurrentCorrection() {
  TokenDictionaryBFSIterator::StateId state;
  if (!bfs_iterator_->GetCurrentStateId(&state)) {
    LOG(ERROR) << "Can't get bfs status id.";
    return nullptr;
  }
  // Several tokens of one state share a single path, so its run is stored in the pool once.
  if (has_correction_ && current_correction_.state_id.first == state.first &&
      current_correction_.state_id.second == state.second) {
    return &current_correction_;
  }
  has_correction_ = false;
  return BuildCorrection(state);
}

// No run is appended to the pool until the whole path has been checked, so a failure leaves no
// partial run behind.
const CorrectionPath* AutoCorrector::BuildCorrection(
    const TokenDictionaryBFSIterator::StateId& state) {
  path_buffer_.clear();
  edge_buffer_.clear();
  unit_buffer_.clear();
  if (!bfs_iterator_->GetStatePath(state, &path_buffer_) || path_buffer_.empty()) return nullptr;
  const int c = ColumnVertex(path_buffer_[0].first);
  if (c < 0) return nullptr;
  // Built in place; valid once has_correction_ is set at the end.
  CorrectionPath* const path = &current_correction_;
  *path = CorrectionPath();
  path->state_id = state;
  for (const std::pair<int32_t, int32_t>& step : path_buffer_) {
    if (step.first < 0 || static_cast<size_t>(step.first) >= columns_.size()) return nullptr;
    const std::vector<CorrectionCandidate>& column = columns_[static_cast<size_t>(step.first)];
    if (step.second < 0 || static_cast<size_t>(step.second) >= column.size()) return nullptr;
    const CorrectionCandidate& candidate = column[static_cast<size_t>(step.second)];
    path->path_score += candidate.score;
    // A candidate without input edges still counts with its score, added above.
    if (!model_->GetInputEdges(*input_lattice_, *separators_, candidate, &edge_buffer_)) continue;
    for (const InputEdgeRef& ref : edge_buffer_) {
      if (ref.vertex < 0 || ref.vertex > input_lattice_->GetLastVertex() ||
          input_lattice_->GetEdgeList(ref.vertex) == nullptr || ref.edge_index < 0 ||
          ref.edge_index >= input_lattice_->GetEdgeCount(ref.vertex)) {
        return nullptr;
      }
      unit_buffer_.push_back(static_cast<uint32_t>(ref.edge_index));
      path->secondary_score += input_lattice_->GetEdge(ref.vertex, ref.edge_index).secondary_score;
    }
  }
  // The pool only grows here, and the row reference is taken afterwards because resizing may move
  // the rows.
  if (input_path_pool_->size() < static_cast<size_t>(c) + 1) input_path_pool_->resize(c + 1);
  std::vector<int16_t>& row = (*input_path_pool_)[static_cast<size_t>(c)];
  // A token edge names its run with an 8-bit length and a 24-bit offset.
  if (unit_buffer_.size() > kMaxInputPathLength || row.size() >= kInputPathOffsetLimit) {
    LOG(ERROR) << "Correction input path of " << unit_buffer_.size() << " edges at offset "
               << row.size() << " of vertex " << c << " cannot be stored; no edge made.";
    return nullptr;
  }
  // Read before appending: a row of 7 entries that gains 3 gives offset 7 and length 3.
  path->input_path_offset = static_cast<int32_t>(row.size());
  for (uint32_t unit : unit_buffer_) row.push_back(static_cast<int16_t>(unit));
  path->input_path_length = static_cast<int32_t>(unit_buffer_.size());
  has_correction_ = true;
  return path;
}

// Vertex 0 and its column survive any call. With vertex_to_column_ at {0, 2, -1, 5}, Truncate(3)
// steps back over vertex 2 to vertex 1, keeps columns 0 to 2 and leaves {0, 2}.
void AutoCorrector::Truncate(int v) {
  if (v < 0) return;
  if (v == 0) {
    if (vertex_to_column_.size() > 1) {
      column_to_vertex_.resize(static_cast<size_t>(vertex_to_column_[0]) + 1, 0);
      vertex_to_column_.resize(1);
    }
    TruncateColumns(1);
  } else if (static_cast<size_t>(v) < vertex_to_column_.size()) {
    int u = v - 1;
    while (u > 0 && vertex_to_column_[static_cast<size_t>(u)] < 0) --u;
    const int column = std::max(vertex_to_column_[static_cast<size_t>(u)], 0);
    column_to_vertex_.resize(static_cast<size_t>(column) + 1, 0);
    vertex_to_column_.resize(static_cast<size_t>(u) + 1);
    // The columns after u's go too, also when v - 1 had none of its own.
    TruncateColumns(column + 1);
  } else if (static_cast<size_t>(v) == vertex_to_column_.size()) {
    // The maps already end before v, so only columns beyond the last mapped one can be left to
    // remove.
    const int k = vertex_to_column_[static_cast<size_t>(v) - 1];
    if (k >= 0) TruncateColumns(k + 1);
  }
  // Edit counts are kept per vertex.
  const size_t keep = static_cast<size_t>(std::max(v, 1));
  if (min_edits_.size() > keep) min_edits_.resize(keep);
}

// Keeps the first c columns in both the iterator and columns_. The cached path goes too, since its
// state may lie in a removed column.
void AutoCorrector::TruncateColumns(int c) {
  if (bfs_iterator_ != nullptr) {
    bfs_iterator_->TruncateColumns(c);
    has_correction_ = false;
  }
  if (columns_.size() > static_cast<size_t>(c)) columns_.resize(static_cast<size_t>(c));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
