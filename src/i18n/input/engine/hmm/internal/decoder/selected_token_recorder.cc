/*
 * Stores selections in rows_ indexed by end vertex, so a selection 2-4 sits in rows_[4] with its
 * start and tokens. A row counts as a selection only while it holds a token with a nonzero id, so
 * clearing the tokens drops it. SelectToken refuses a range that cuts through another selection,
 * which keeps the selections disjoint; the scans of IsRangeCompatible and UnselectRange rely on
 * that. Edge queries compare the range first and the token second.
 */
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"

#include <algorithm>

#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

namespace i18n_input {
namespace engine {
namespace hmm {

bool SelectedTokenRecorder::Row::HoldsSelection() const {
  for (const TokenValue& t : tokens) {
    if (t.id != 0) return true;
  }
  return false;
}

bool SelectedTokenRecorder::Row::Contains(const TokenValue& token) const {
  for (const TokenValue& t : tokens) {
    if (t.id != 0 && t == token) return true;
  }
  return false;
}

const SelectedTokenRecorder::Row* SelectedTokenRecorder::SelectedRow(int end) const {
  if (end < 0 || static_cast<size_t>(end) >= rows_.size()) return nullptr;
  const Row& row = rows_[end];
  return row.HoldsSelection() ? &row : nullptr;
}

// Bounds the scans, so that rows past the lattice's vertices are not looked at.
int SelectedTokenRecorder::KnownRows() const {
  return std::min(token_lattice_->GetVertexCount(), static_cast<int>(rows_.size()));
}

bool SelectedTokenRecorder::IsRangeSelected(const VertexRange& range) const {
  const Row* row = SelectedRow(range.second);
  return row != nullptr && row->start == range.first && row->end == range.second;
}

bool SelectedTokenRecorder::IsRangeCompatible(const VertexRange& range) const {
  if (IsRangeSelected(range)) return true;
  const int n = KnownRows();
  const int s = std::max(range.first, -1);
  // A selection ending in (first, second] overlaps the range: with 2-4 selected, 3-5 meets row 4
  // here.
  for (int j = s + 1; j <= range.second && j < n; ++j) {
    if (SelectedRow(j) != nullptr) return false;
  }
  // The nearest selection ending later decides alone, since those after it start later still: with
  // 2-4 selected, 2-3 finds start 2 below 3 and is refused.
  for (int k = std::max(range.second, -1) + 1; k < n; ++k) {
    const Row* row = SelectedRow(k);
    if (row != nullptr) return row->start >= range.second;
  }
  return true;
}

// Looks only at the end vertex, so callers check the start through IsRangeSelected first.
bool SelectedTokenRecorder::MatchesSelection(const TokenEdge& edge) const {
  const Row* row = SelectedRow(edge.end_vertex);
  return row != nullptr && row->Contains(edge.matched_token);
}

bool SelectedTokenRecorder::IsTokenEdgeCompatible(const TokenEdge& edge) const {
  if (rows_.empty()) return true;  // nothing selected: the common case, asked on every push
  const VertexRange range(edge.start_vertex, edge.end_vertex);
  if (!IsRangeSelected(range)) return IsRangeCompatible(range);
  return MatchesSelection(edge);
}

bool SelectedTokenRecorder::IsTokenEdgeSelected(const TokenEdge& edge) const {
  return IsRangeSelected(VertexRange(edge.start_vertex, edge.end_vertex)) && MatchesSelection(edge);
}

bool SelectedTokenRecorder::SelectToken(const VertexRange& range, const TokenValue& token) {
  const int s = range.first;
  const int e = range.second;
  if (e > token_lattice_->GetLastVertex() || s < 0 || s >= e) return false;
  if (!IsRangeCompatible(range)) return false;
  if (!IsRangeSelected(range)) {
    if (rows_.size() < static_cast<size_t>(e) + 1) rows_.resize(static_cast<size_t>(e) + 1);
    Row& row = rows_[e];
    // The row may still carry the range of a dropped selection, so both ends are written again.
    row.start = s;
    row.end = e;
    row.tokens.clear();
  }
  Row& row = rows_[e];
  if (token.id != 0 && !row.Contains(token)) row.tokens.push_back(token);
  return true;
}

bool SelectedTokenRecorder::UnselectRange(const VertexRange& range, int* from) {
  const int s = range.first;
  const int e = range.second;
  if (e > token_lattice_->GetLastVertex() || s >= e || s < 0) return false;
  std::vector<int> noted;
  const int n = KnownRows();
  for (int j = s + 1; j < n; ++j) {
    const Row* row = SelectedRow(j);
    if (row == nullptr) continue;
    if (IntersectRanges(std::make_pair(row->start, row->end), std::make_pair(s, e), nullptr)) {
      noted.push_back(j);
    }
    // Selections further on start later still, so none of them can overlap.
    if (row->start >= e) break;
  }
  if (noted.empty()) return false;
  if (from != nullptr) *from = rows_[noted.front()].start + 1;
  // The rows stay in place, which keeps the index equal to the end vertex.
  for (int j : noted) rows_[j].tokens.clear();
  return true;
}

void SelectedTokenRecorder::Truncate(int vertex) {
  if (vertex < 0) return;
  // Row v holds the selection ending at v, so Truncate(4) drops 2-4 and keeps 0-2.
  if (rows_.size() > static_cast<size_t>(vertex)) rows_.resize(static_cast<size_t>(vertex));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
