#include "i18n/input/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <algorithm>
#include <limits>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/decoder/state_arbiter.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

constexpr int kKeyIterator = 0;
constexpr int kValueIterator = 1;
// State ids count modulo this before the shift, so they never overflow 64 bits.
constexpr uint64_t kStateCounterModulus = (uint64_t{1} << 50) - 1;
// The best-path counts start here at vertex 0; only their differences matter.
constexpr int32_t kInitialCount = 1000;
// At most this many path texts are kept.
constexpr size_t kMaxPathTexts = 256;
// At most this many state texts are kept at a vertex.
constexpr size_t kMaxStateTexts = 8;

bool IsLiteral(const TokenEdge& edge) { return (edge.token.id & kDirectCodePointBit) != 0; }

}  // namespace

ConfidentStateDecoder::ConfidentStateDecoder(
    const TokenLattice* token_lattice, GenerationModelInterface* model,
    const SeparatorManager* separators, const SelectedTokenRecorder* selections,
    TokenBuilder* token_builder, LatticeBestPathFromStartRecorder* state_from_start,
    LatticeBestPathToEndRecorder* state_to_end, LatticeBestPathToEndRecorder* /*token_to_end*/,
    const StateDecoderSettings& /*settings*/, TokenPathPool* pool, StateLattice* state_lattice,
    const proto::SubStateDecoderSetting& setting)
    : token_lattice_(token_lattice),
      separators_(separators),
      selections_(selections),
      token_builder_(token_builder),
      state_from_start_(state_from_start),
      state_to_end_(state_to_end),
      state_lattice_(state_lattice),
      pool_(pool),
      setting_(setting),
      languages_(setting.bfs_int_set().begin(), setting.bfs_int_set().end()),
      iterator_kind_(setting.search_side()) {
  if (model != nullptr) SetGenerationModel(model);
}

ConfidentStateDecoder::~ConfidentStateDecoder() = default;

int ConfidentStateDecoder::GetDataSourceIndex(const DecodingState& state) {
  const uint64_t source = state.entry_id & kDataSourceMask;
  return source == kDataSourceMask ? -1 : static_cast<int>(source);
}

void ConfidentStateDecoder::GetEarliestUpdatedVertex(int, int* out) {
  if (out != nullptr) *out = StateDecoder::kNoVertex;
}

void ConfidentStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  model_ = model;
  token_iterator_.reset(model != nullptr ? model->CreateTokenIterator(0) : nullptr);
  // The texts kept came from the old iterator.
  path_texts_.clear();
  state_texts_.clear();
  if (model != nullptr && iterator_kind_ != kKeyIterator && iterator_kind_ != kValueIterator) {
    LOG(ERROR) << "Unknown iterator type : " << iterator_kind_;
    return;
  }
  bfs_iterator_.reset();
  if (model != nullptr) {
    const BFSIteratorOptions options;
    bfs_iterator_.reset(iterator_kind_ == kKeyIterator ? model->CreateBFSKeyIterator(options)
                                                       : model->CreateBFSValueIterator(options));
  }
  model_reset_ = true;
}

int ConfidentStateDecoder::LastBoundaryBefore(int vertex) const {
  return separators_ != nullptr ? separators_->LastWordBoundaryBefore(vertex) : 0;
}

uint64_t ConfidentStateDecoder::NextStateId(uint64_t source) {
  const uint64_t id =
      (((state_counter_ % kStateCounterModulus) + 1) << 14) | (source & kDataSourceMask);
  ++state_counter_;
  return id;
}

void ConfidentStateDecoder::TruncateTables(int vertex) {
  const int a = std::max(vertex, 1);
  if (ConfidentTracksBoundaries(setting_)) {
    while (!boundaries_.empty() && boundaries_.back() >= a) boundaries_.pop_back();
    if (boundaries_.empty()) boundaries_.push_back(0);
  }
  const size_t keep = static_cast<size_t>(a);
  if (best_score_.size() > keep) best_score_.resize(keep);
  if (best_edge_.size() > keep) best_edge_.resize(keep);
  if (bit21_count_.size() > keep) bit21_count_.resize(keep);
  if (bfs_iterator_ != nullptr) bfs_iterator_->TruncateColumns(a);
}

void ConfidentStateDecoder::ForgetStateTexts(int vertex) {
  if (state_texts_.size() > static_cast<size_t>(vertex)) state_texts_.resize(vertex);
}

void ConfidentStateDecoder::Truncate(int vertex) {
  if (vertex < 0) return;
  if (vertex == 0) path_texts_.clear();
  ForgetStateTexts(vertex);
  TruncateTables(vertex);
  if (!ConfidentTracksBoundaries(setting_)) return;
  const int first = boundaries_.back() + 1;
  if (bfs_iterator_ != nullptr) bfs_iterator_->TruncateColumns(first);
  for (int v = first; v < vertex; ++v) DecodeVertex(v, true);
}

void ConfidentStateDecoder::DecodeVertex(int vertex, bool update) {
  if (vertex < 0) return;
  if (!update) ForgetStateTexts(vertex);
  TruncateTables(vertex);
  if (vertex > 1 && model_reset_ && HasTokenEdgesBefore(vertex)) {
    LOG(ERROR) << "Must decode from start vertex if generation model is reset, " << vertex;
    return;
  }
  model_reset_ = false;
  if (vertex == 0 || vertex >= token_lattice_->GetVertexCount()) return;
  UpdateVertex(vertex, update);
  EmitState(vertex, update);
}

bool ConfidentStateDecoder::HasTokenEdgesBefore(int vertex) const {
  const int end = std::min(vertex, token_lattice_->GetVertexCount());
  for (int v = 1; v < end; ++v) {
    if (token_lattice_->GetEdgeCount(v) > 0) return true;
  }
  return false;
}

void ConfidentStateDecoder::UpdateVertex(int vertex, bool update) {
  const size_t rows = static_cast<size_t>(vertex) + 1;
  if (best_edge_.size() < rows) best_edge_.resize(rows, -1);
  if (best_score_.size() < rows) best_score_.resize(rows, 0.0f);
  if (bit21_count_.size() < rows) bit21_count_.resize(rows, kInitialCount);
  best_edge_[vertex] = -1;
  const int lower = LastBoundaryBefore(vertex);
  for (int n = 0; n < token_lattice_->GetEdgeCount(vertex); ++n) {
    const TokenEdge& edge = token_lattice_->GetEdge(vertex, n);
    if (!edge.is_confident || (edge.token.id & kSingleTokenOnlyBit) != 0) continue;
    if (!languages_.empty() && languages_.count(edge.token.language) == 0) continue;
    if (selections_ != nullptr && !selections_->IsTokenEdgeCompatible(edge)) continue;
    const int start = edge.start_vertex;
    if (start < lower) continue;
    if (ConfidentTracksBoundaries(setting_) && update &&
        (boundaries_.empty() || start < boundaries_.back())) {
      continue;
    }
    if (ConfidentBestPathFallback(setting_) &&
        (ConfidentInputTexts(setting_) || HasTokenValue(edge)) &&
        (start == 0 || best_edge_[start] != -1)) {
      const float score = best_score_[start] + edge.score;
      const int32_t count =
          bit21_count_[start] + ((edge.matched_token.id & kInitialTokenBit) != 0 ? 1 : 0);
      if (best_edge_[vertex] == -1 || count < bit21_count_[vertex] ||
          (count == bit21_count_[vertex] && score > best_score_[vertex])) {
        best_edge_[vertex] = n;
        best_score_[vertex] = score;
        bit21_count_[vertex] = count;
      }
    }
    if (!ConfidentLexiconMatch(setting_)) break;
    if (bfs_iterator_ == nullptr) continue;
    BFSColumnInput input;
    input.source_column = start;
    input.target_column = vertex;
    input.score = edge.score;
    input.text = edge.token.text.data();
    input.text_length = static_cast<int32_t>(edge.token.text.size());
    input.unit_count = 0;
    input.tag = n;
    input.start_from_root = start == lower;
    input.extend_states = true;
    input.extendable = true;
    bfs_iterator_->AddColumn(iterator_kind_ == kValueIterator ? -1 : TokenCategoryOf(edge.token.id),
                             input);
  }
}

DecodingState* ConfidentStateDecoder::FindConfidentStateAt(int vertex) {
  StateLattice::EdgeList* list = state_lattice_->GetMutableEdgeList(vertex);
  for (int i = 0; i < state_lattice_->GetEdgeCount(vertex); ++i) {
    DecodingState& state = (*list->mutable_elements())[static_cast<size_t>(i)];
    if (state.GetStateType() == kConfidentState) return &state;
  }
  return nullptr;
}

void ConfidentStateDecoder::EmitState(int vertex, bool update) {
  DecodingState state;
  if (!MakeBfsState(vertex, &state) &&
      !(ConfidentBestPathFallback(setting_) && MakeBestPathState(vertex, &state))) {
    return;
  }
  if (update) {
    DecodingState* old = FindConfidentStateAt(vertex);
    if (old != nullptr) *old = state;
    return;
  }
  state_lattice_->AddEdge(state);
  RecordStateEdge(state, kFallbackScore, state_from_start_, state_to_end_);
}

bool ConfidentStateDecoder::GetReversedPath(uint64_t key, PathInfo* info) {
  if (!ReadBFSStatePath(*bfs_iterator_, *token_lattice_, key, &info->path, &info->start_vertex,
                        &info->weight)) {
    return false;
  }
  info->has_non_literal_token = false;
  for (const auto& step : info->path) {
    if (!IsLiteral(token_lattice_->GetEdge(step.first, step.second))) {
      info->has_non_literal_token = true;
    }
  }
  info->key_entries_read = false;
  return true;
}

bool ConfidentStateDecoder::IsEntryOfItsKey(PathInfo* info, const GenerationEntry& entry) {
  if (iterator_kind_ != kKeyIterator) return true;
  // The key iterator follows the token texts in typing order from a key's first byte, while keys
  // run last typed first: it may stand on the word of another path. The entries of the path's
  // own key, pushed as the dictionary decoders push it, are the ones it may offer. Merging them
  // is the costly part, and most entries asked about are not of the key at all: the merged
  // entries' ids are among the unmerged entries' ids, so those are read first. An entry that no
  // other entry of the key can merge with is a merged entry itself. A key of one token whose text
  // may be kept is merged at once: the fill asks for its text, which the same merge gives.
  if (!info->key_entries_read) {
    info->key_entries_read = true;
    info->key_entries_merged = ReadKeyEntriesWithText(info) || !ReadKeyEntries(false, info);
  }
  // The ids are sorted as they are read: only their membership is asked.
  const auto in = [&entry](const std::vector<uint64_t>& ids) {
    return std::binary_search(ids.begin(), ids.end(), entry.entry_id);
  };
  const auto has = [info, &in] { return in(info->key_entries); };
  if (!info->key_entries_merged) {
    if (!has()) return false;
    if (!in(info->shared_key_entries)) return true;
    info->key_entries_merged = true;
    ReadKeyEntries(true, info);
  }
  return has();
}

bool ConfidentStateDecoder::ReadKeyEntries(bool merged, PathInfo* info) {
  info->key_entries.clear();
  info->shared_key_entries.clear();
  if (token_iterator_ == nullptr) return false;
  token_iterator_->Reset();
  std::string scratch;
  bool read = true;
  // Only the whole key's entries are read: the shorter keys on the way are passed through.
  for (size_t k = 0; k < info->path.size() && read; ++k) {
    const TokenEdge& edge = token_lattice_->GetEdge(info->path[k].first, info->path[k].second);
    const std::string& text = LexiconKeyText(edge, &scratch);
    const int category = TokenCategoryOf(edge.token.id);
    const int length = static_cast<int>(text.size());
    const bool last = k + 1 == info->path.size();
    if (!last) {
      read = token_iterator_->PushThrough(category, text.data(), length, nullptr);
    } else if (merged) {
      read = token_iterator_->Push(category, text.data(), length);
    } else {
      read = token_iterator_->PushThroughShared(category, text.data(), length, &info->key_entries,
                                                &info->shared_key_entries);
    }
  }
  for (; read && merged && !token_iterator_->IsEnd(); token_iterator_->Next()) {
    GenerationEntry own;
    if (token_iterator_->GetEntry(&own)) info->key_entries.push_back(own.entry_id);
  }
  std::sort(info->key_entries.begin(), info->key_entries.end());
  std::sort(info->shared_key_entries.begin(), info->shared_key_entries.end());
  return read;
}

bool ConfidentStateDecoder::ReadKeyEntriesWithText(PathInfo* info) {
  // A key of one token is the key LookupPathText asks for the path's text: its merge answers
  // both, and the fill then finds the text kept.
  if (info->path.size() != 1 || token_iterator_ == nullptr || !KeepingPathTexts()) return false;
  const TokenEdge& edge = token_lattice_->GetEdge(info->path[0].first, info->path[0].second);
  std::string scratch;
  const std::string& key = LexiconKeyText(edge, &scratch);
  if (key.empty()) return false;
  const int category = TokenCategoryOf(edge.token.id);
  const std::string memo_key = PathTextKey(category, key);
  if (path_texts_.size() >= kMaxPathTexts) path_texts_.clear();
  if (path_texts_.count(memo_key) != 0) {
    ReadKeyEntries(true, info);
    return true;
  }
  info->key_entries.clear();
  info->shared_key_entries.clear();
  token_iterator_->Reset();
  std::string text;
  const bool found = LookupKeyText(category, key, &text, &info->key_entries);
  path_texts_[memo_key] = {found, std::move(text)};
  std::sort(info->key_entries.begin(), info->key_entries.end());
  return true;
}

bool ConfidentStateDecoder::MakeBfsState(int vertex, DecodingState* state) {
  if (!ConfidentLexiconMatch(setting_) || bfs_iterator_ == nullptr || model_ == nullptr) {
    return false;
  }
  bfs_iterator_->SelectColumn(vertex);
  if (bfs_iterator_->IsEnd()) return false;
  const int lower = LastBoundaryBefore(vertex);
  const GenerationEntry* first = nullptr;
  size_t stride = 0;
  const size_t count = EntriesInPlace(bfs_iterator_.get(), true, &copies_, &first, &stride);
  // The entries of paths from `lower` that could be chosen, each path read once per run of its
  // state's entries. The chosen one is the first in column order of those with the best total
  // that belong to their path's key: asked in order of total, the question stops at it, and the
  // paths of worse entries need not read their keys.
  uint32_t paths = 0;
  // The places are written in turn; those past `taken` are left as they are, for the next
  // column.
  if (order_.size() < count) order_.resize(count);
  Ranked* const ranked = order_.data();
  size_t taken = 0;
  const PathInfo* info = nullptr;
  uint64_t last_key = 0;
  // The place in `order_` of the best ranked entry so far: the first of the best totals.
  size_t best_at = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const GenerationEntry& entry = EntryAt(first, stride, k);
    if (info == nullptr || entry.state_id != last_key) {
      if (paths == paths_.size()) paths_.emplace_back();
      if (!GetReversedPath(entry.state_id, &paths_[paths])) {
        LOG(ERROR) << "Update token path info fail.";
        // The summary no longer matches the last key read.
        info = nullptr;
        continue;
      }
      info = &paths_[paths];
      ++paths;
      last_key = entry.state_id;
    }
    if (info->start_vertex != lower) continue;
    const float total = info->weight + entry.payload_score + entry.score;
    if (!(total > std::numeric_limits<float>::lowest())) continue;
    // A later entry ranks higher only with a greater total.
    if (taken == 0 || total > ranked[best_at].total) best_at = taken;
    ranked[taken++] = Ranked(total, k, paths - 1);
  }
  if (taken == 0) return false;
  const Ranked* top = &ranked[best_at];
  // Column order breaks ties: the first among equal totals ranks higher.
  const auto worse = [](const Ranked& a, const Ranked& b) {
    return a.total < b.total || (a.total == b.total && a.index > b.index);
  };
  // The top candidate usually belongs to its key: scans find the best ranked below the last one
  // refused; after a few refusals a heap orders the rest.
  constexpr int kScansBeforeHeap = 4;
  const Ranked* refused = nullptr;
  const Ranked* chosen = nullptr;
  for (int scan = 0; scan < kScansBeforeHeap && chosen == nullptr; ++scan) {
    if (refused != nullptr) {
      top = nullptr;
      for (const Ranked* r = ranked; r != ranked + taken; ++r) {
        if (worse(*r, *refused) && (top == nullptr || worse(*top, *r))) top = r;
      }
      if (top == nullptr) return false;
    }
    if (IsEntryOfItsKey(&paths_[top->path], EntryAt(first, stride, top->index))) {
      chosen = top;
    } else {
      refused = top;
    }
  }
  Ranked best_ranked(0.0f, 0, 0);
  if (chosen != nullptr) {
    best_ranked = *chosen;
  } else {
    const Ranked last = *refused;
    Ranked* end =
        std::remove_if(ranked, ranked + taken, [&](const Ranked& r) { return !worse(r, last); });
    std::make_heap(ranked, end, worse);
    while (end != ranked && chosen == nullptr) {
      const Ranked next = ranked[0];
      std::pop_heap(ranked, end, worse);
      --end;
      if (!IsEntryOfItsKey(&paths_[next.path], EntryAt(first, stride, next.index))) continue;
      best_ranked = next;
      chosen = &best_ranked;
    }
  }
  if (chosen == nullptr) return false;
  const float best = best_ranked.total;
  const GenerationEntry& best_entry = EntryAt(first, stride, best_ranked.index);
  const PathInfo* best_path = &paths_[best_ranked.path];
  const int offset = StoreBfsPath(*best_path, vertex);
  if (offset < 0) return false;
  state->entry_id =
      NextStateId(static_cast<uint64_t>(model_->GetDictionaryIndexOfEntry(best_entry.entry_id)));
  state->provider = this;
  state->flags = EntryStateFlags(best_entry) |
                 (!best_path->has_non_literal_token ? DecodingState::kWordStateFlag : 0) |
                 (best_entry.exact_match != 0 ? DecodingState::kCompleteKeyFlag : 0);
  state->word_id = static_cast<int32_t>(best_entry.value_word);
  state->aux_value = static_cast<int32_t>(best_entry.value_word2);
  state->set_token_path(static_cast<uint32_t>(offset),
                        static_cast<uint32_t>(best_path->path.size()));
  state->start_vertex = static_cast<int16_t>(lower);
  state->end_vertex = static_cast<int16_t>(vertex);
  state->path_score = best - best_entry.score;
  state->entry_score = best_entry.score;
  state->total_score = best;
  state->extra_score = 0.0f;
  return true;
}

int ConfidentStateDecoder::StoreBfsPath(const PathInfo& info, int vertex) {
  const bool track = ConfidentTracksBoundaries(setting_);
  if (track) boundaries_.clear();
  std::vector<int16_t> indices;
  int current = vertex;
  for (const auto& step : info.path) {
    if (step.second < 0 || step.second >= token_lattice_->GetEdgeCount(current)) {
      if (track && boundaries_.empty()) boundaries_.push_back(0);
      return -1;
    }
    indices.push_back(static_cast<int16_t>(step.second));
    current = token_lattice_->GetEdge(current, step.second).start_vertex;
    if (track) boundaries_.push_front(current);
  }
  return StoreTokenPath(indices, vertex, pool_);
}

bool ConfidentStateDecoder::MakeBestPathState(int vertex, DecodingState* state) {
  const int lower = LastBoundaryBefore(vertex);
  int offset = 0;
  int length = 0;
  bool has_non_literal = false;
  if (!BacktrackBestPath(lower, vertex, &offset, &length, &has_non_literal)) return false;
  state->entry_id = NextStateId(kDataSourceMask);
  state->provider = this;
  state->flags = DecodingState::kCompleteKeyFlag;
  if (!has_non_literal || ConfidentFallbackWords(setting_)) {
    state->flags |= DecodingState::kWordStateFlag;
  }
  state->word_id = 0;
  state->aux_value = 0;
  state->set_token_path(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
  state->start_vertex = static_cast<int16_t>(lower);
  state->end_vertex = static_cast<int16_t>(vertex);
  state->path_score = best_score_[vertex];
  state->entry_score = kFallbackScore;
  state->total_score = best_score_[vertex] + kFallbackScore;
  state->extra_score = 0.0f;
  return true;
}

bool ConfidentStateDecoder::BacktrackBestPath(int lower, int vertex, int* offset, int* length,
                                              bool* has_non_literal) {
  if (static_cast<size_t>(vertex) >= best_edge_.size() || best_edge_[vertex] == -1) return false;
  const bool track = ConfidentTracksBoundaries(setting_);
  if (track) boundaries_.clear();
  std::vector<int16_t> indices;
  *has_non_literal = false;
  int b = vertex;
  while (b > lower) {
    if (static_cast<size_t>(b) >= best_edge_.size() || best_edge_[b] == -1 ||
        best_edge_[b] >= token_lattice_->GetEdgeCount(b)) {
      // An empty list would break the boundary rule of the next vertices.
      if (track && boundaries_.empty()) boundaries_.push_back(0);
      return false;
    }
    const int n = best_edge_[b];
    indices.push_back(static_cast<int16_t>(n));
    const TokenEdge& edge = token_lattice_->GetEdge(b, n);
    b = edge.start_vertex;
    if (track) boundaries_.push_front(b);
    if (!IsLiteral(edge)) *has_non_literal = true;
  }
  const int stored = StoreTokenPath(indices, vertex, pool_);
  if (stored < 0) return false;
  *offset = stored;
  *length = static_cast<int>(indices.size());
  return true;
}

bool ConfidentStateDecoder::ReadPath(uint32_t offset, uint32_t length, int end_vertex,
                                     std::vector<const TokenEdge*>* edges) const {
  edges->clear();
  if (length == 0) return true;
  if (end_vertex < 0 || static_cast<size_t>(end_vertex) >= pool_->size()) return false;
  const std::vector<int16_t>& row = (*pool_)[static_cast<size_t>(end_vertex)];
  if (uint64_t{offset} + length > row.size()) return false;
  int vertex = end_vertex;
  for (uint32_t k = 0; k < length; ++k) {
    const int n = row[offset + k];
    if (vertex <= 0 || n < 0 || n >= token_lattice_->GetEdgeCount(vertex)) return false;
    const TokenEdge& edge = token_lattice_->GetEdge(vertex, n);
    edges->push_back(&edge);
    vertex = edge.start_vertex;
  }
  return true;
}

bool ConfidentStateDecoder::GetString(const DecodingState& state, std::string* out) {
  if (out == nullptr) return false;
  const uint32_t offset = state.token_path_offset();
  const uint32_t length = state.token_path_length();
  const int end = state.end_vertex;
  if (end < 0 || static_cast<size_t>(end) >= pool_->size() || !KeepingPathTexts()) {
    return BuildStateText(offset, length, end, out);
  }
  const std::vector<int16_t>& row = (*pool_)[static_cast<size_t>(end)];
  if (uint64_t{offset} + length > row.size()) return BuildStateText(offset, length, end, out);
  const auto first = row.begin() + offset;
  const auto last = first + length;
  if (state_texts_.size() <= static_cast<size_t>(end)) state_texts_.resize(end + 1);
  std::vector<StateText>& kept = state_texts_[static_cast<size_t>(end)];
  for (const StateText& k : kept) {
    if (std::equal(k.path.begin(), k.path.end(), first, last)) {
      *out = k.text;
      return true;
    }
  }
  if (!BuildStateText(offset, length, end, out)) return false;
  if (kept.size() >= kMaxStateTexts) kept.clear();
  kept.push_back({std::vector<int16_t>(first, last), *out});
  return true;
}

bool ConfidentStateDecoder::BuildStateText(uint32_t offset, uint32_t length, int end_vertex,
                                           std::string* out) {
  std::vector<const TokenEdge*> edges;
  if (!ReadPath(offset, length, end_vertex, &edges)) return false;
  if (LookupPathText(edges, out)) return true;
  if (ConfidentInputTexts(setting_)) return GetConfidentPathText(edges, out);
  std::string text;
  std::string value;
  for (const TokenEdge* edge : edges) {
    if (!LookupTokenValue(*edge, &value)) return false;
    text.insert(0, value);
  }
  *out = text;
  return true;
}

bool ConfidentStateDecoder::KeepingPathTexts() {
  uint64_t revision = 0;
  if (model_ == nullptr || !model_->GetContentRevision(&revision)) return false;
  if (revision != kept_revision_) {
    path_texts_.clear();
    state_texts_.clear();
    kept_revision_ = revision;
  }
  return true;
}

bool ConfidentStateDecoder::LookupPathText(const std::vector<const TokenEdge*>& edges,
                                           std::string* out) {
  if (!ConfidentLexiconMatch(setting_) || token_iterator_ == nullptr) return false;
  out->clear();
  token_iterator_->Reset();
  // The key runs last typed first, as the dictionary decoders push it: the edges' order.
  std::string key;
  std::string scratch;
  int category = -1;
  for (size_t k = 0; k < edges.size(); ++k) {
    const int c = TokenCategoryOf(edges[k]->token.id);
    if (k == 0) {
      category = c;
    } else if (c != category) {
      return false;
    }
    key += LexiconKeyText(*edges[k], &scratch);
  }
  if (key.empty()) return false;
  std::string memo_key;
  const bool keep = KeepingPathTexts();
  if (keep) {
    if (path_texts_.size() >= kMaxPathTexts) path_texts_.clear();
    memo_key = PathTextKey(category, key);
    auto kept = path_texts_.find(memo_key);
    if (kept != path_texts_.end()) {
      *out = kept->second.text;
      return kept->second.found;
    }
  }
  const bool found = LookupKeyText(category, key, out, nullptr);
  if (keep) path_texts_[memo_key] = {found, *out};
  return found;
}

std::string ConfidentStateDecoder::PathTextKey(int category, const std::string& key) {
  std::string memo_key(reinterpret_cast<const char*>(&category), sizeof(category));
  memo_key += key;
  return memo_key;
}

bool ConfidentStateDecoder::LookupKeyText(int category, const std::string& key, std::string* out,
                                          std::vector<uint64_t>* ids) {
  if (!token_iterator_->Push(category, key.data(), static_cast<int>(key.size())) ||
      token_iterator_->IsEnd()) {
    return false;
  }
  const bool found = token_iterator_->GetValueString(out);
  if (!found && ids == nullptr) return false;
  GenerationEntry entry;
  if (token_iterator_->GetEntry(&entry) && ids != nullptr) ids->push_back(entry.entry_id);
  float best = entry.score;
  std::string value;
  for (token_iterator_->Next(); !token_iterator_->IsEnd(); token_iterator_->Next()) {
    GenerationEntry next;
    if (!token_iterator_->GetEntry(&next)) continue;
    if (ids != nullptr) ids->push_back(next.entry_id);
    if (found && next.score > best && token_iterator_->GetValueString(&value)) {
      best = next.score;
      *out = value;
    }
  }
  return found;
}

bool ConfidentStateDecoder::GetConfidentPathText(const std::vector<const TokenEdge*>& edges,
                                                 std::string* out) {
  if (token_dictionary_ == nullptr || token_builder_ == nullptr) return false;
  out->clear();
  for (const TokenEdge* edge : edges) {
    SegmentToken token;
    token_builder_->BuildFromTokenEdge(*edge, &token);
    out->insert(0, JoinInputUnitTexts(token, true));
  }
  return true;
}

bool ConfidentStateDecoder::LookupTokenValue(const TokenEdge& edge, std::string* out) {
  if (token_iterator_ == nullptr) return false;
  token_iterator_->Reset();
  std::string scratch;
  const std::string& text = LexiconKeyText(edge, &scratch);
  if (!token_iterator_->Push(TokenCategoryOf(edge.token.id), text.data(),
                             static_cast<int>(text.size()))) {
    return false;
  }
  if (token_iterator_->GetValueString(out)) return true;
  out->clear();
  return false;
}

bool ConfidentStateDecoder::HasTokenValue(const TokenEdge& edge) {
  std::string scratch;
  return LookupTokenValue(edge, &scratch);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
