#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/port/logging.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using lib::lattice::ClampEdgeLimit;

namespace {

// A vertex scoring kNoBestPathScore has no recorded path and passes nothing on.
void Relax(float from, float edge_score, float* to) {
  if (from == kNoBestPathScore) return;
  *to = std::max(*to, from + edge_score);
}

}  // namespace

void LatticeBestPathFromStartRecorder::AddEdge(const ScoredEdge& edge) {
  AddEdges(edge.start_vertex, edge.end_vertex, &edge.score, 1);
}

void LatticeBestPathFromStartRecorder::AddEdges(int start, int end, const float* scores, size_t n) {
  if (n == 0) return;
  const int last = static_cast<int>(scores_.size()) - 1;
  if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index " << end << " smaller than " << last;
    return;
  }
  if (start < 0 || start >= end) return;
  if (end > last) scores_.resize(static_cast<size_t>(end) + 1, kNoBestPathScore);
  const float from = scores_[static_cast<size_t>(start)];
  float* to = &scores_[static_cast<size_t>(end)];
  for (size_t i = 0; i < n; ++i) Relax(from, scores[i], to);
}

float LatticeBestPathFromStartRecorder::GetBestScore(int vertex) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= scores_.size()) return kNoBestPathScore;
  return scores_[static_cast<size_t>(vertex)];
}

void LatticeBestPathFromStartRecorder::Truncate(int vertex) {
  if (vertex < 0 || static_cast<size_t>(vertex) >= scores_.size()) return;
  scores_.resize(static_cast<size_t>(std::max(vertex, 1)));
}

void LatticeBestPathToEndRecorder::LogRefusedEdge(int end, int last) {
  LOG(ERROR) << "Can't add edge end_vertex_index equals to " << end << " smaller than " << last;
}

void LatticeBestPathToEndRecorder::ResetStartIndex(size_t count) {
  if (start_index_.size() < count) start_index_.resize(count);
  std::fill_n(start_index_.begin(), count, -1);
}

void LatticeBestPathToEndRecorder::IndexList(const EntryList& list) {
  const std::vector<ScoredEdge>& entries = list.elements();
  // The spare slot of a full list holds a start that has no visible entry.
  for (const ScoredEdge& entry : entries) {
    if (static_cast<size_t>(entry.start_vertex) < start_index_.size()) {
      start_index_[static_cast<size_t>(entry.start_vertex)] = -1;
    }
  }
  const size_t visible = std::min(list.limit(), entries.size());
  for (size_t i = 0; i < visible; ++i) {
    const size_t start = static_cast<size_t>(entries[i].start_vertex);
    if (start < start_index_.size()) start_index_[start] = static_cast<int32_t>(i);
  }
}

void LatticeBestPathToEndRecorder::AddEdge(const ScoredEdge& edge) {
  const int last = NewestVertex();
  const int start = edge.start_vertex;
  const int end = edge.end_vertex;
  if (end < last) {
    LogRefusedEdge(end, last);
    return;
  }
  // Such an edge adds nothing and keeps the entries of the newest vertex findable.
  if (start < 0 || start >= end) return;
  scores_stale_ = true;
  const size_t e = static_cast<size_t>(end);
  if (end == last) {
    // The entry of this start, when there is one; otherwise the edge makes a new entry.
    const size_t position = EntryPosition(e, start);
    if (position != SIZE_MAX) {
      EntryList* list = lists_[e].get();
      ScoredEdge& entry = (*list->mutable_elements())[position];
      if (edge.score > entry.score) {
        entry.score = edge.score;
        // A raised entry may break the heap order; the next push rebuilds it.
        list->set_heap(false);
      }
      return;
    }
  } else {
    // The previous newest vertex is complete.
    ResetStartIndex(e + 1);
  }
  if (lists_.size() <= e) lists_.resize(e + 1);
  if (lists_[e] == nullptr) lists_[e] = pool_.New(static_cast<size_t>(max_edges_per_vertex_));
  EntryList* list = lists_[e].get();
  const size_t before = list->elements().size();
  list->Push(edge);
  vertex_count_ = std::max(vertex_count_, end + 1);
  if (before < list->limit()) {
    // Appended in arrival order; nothing else moved.
    start_index_[static_cast<size_t>(start)] = static_cast<int32_t>(before);
  } else {
    IndexList(*list);
  }
}

void LatticeBestPathToEndRecorder::AddEdges(int start, int end, const float* scores, size_t n) {
  if (n == 0) return;
  ScoredEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  // Until one of them makes the start's entry, the edges go in one at a time; after that each
  // only raises the entry, as AddEdge would.
  size_t i = 0;
  size_t position = SIZE_MAX;
  while (i < n) {
    edge.score = scores[i++];
    AddEdge(edge);
    // A refused edge is refused again, and logged once.
    if (i == n || end != NewestVertex() || start < 0 || start >= end) return;
    position = EntryPosition(static_cast<size_t>(end), start);
    if (position != SIZE_MAX) break;
  }
  EntryList* list = lists_[static_cast<size_t>(end)].get();
  ScoredEdge& entry = (*list->mutable_elements())[position];
  bool raised = false;
  for (; i < n; ++i) {
    if (scores[i] > entry.score) {
      entry.score = scores[i];
      raised = true;
    }
  }
  // A raised entry may break the heap order; the next push rebuilds it.
  if (raised) list->set_heap(false);
}

void LatticeBestPathToEndRecorder::ComputeBestScores() {
  const int last = NewestVertex();
  const size_t count = static_cast<size_t>(last) + 1;
  if (best_scores_.size() < count) best_scores_.resize(count);
  std::fill_n(best_scores_.begin(), count, kNoBestPathScore);
  best_scores_[static_cast<size_t>(last)] = 0.0f;
  scores_stale_ = false;
  if (last == 0) return;
  // Lists below the newest vertex no longer change: their visible entries are copied once into
  // one flat array, which the pass below reads without visiting the lists.
  while (complete_vertices_ < last) {
    const size_t v = static_cast<size_t>(complete_vertices_);
    if (v < lists_.size() && lists_[v] != nullptr) {
      const std::vector<ScoredEdge>& entries = lists_[v]->elements();
      const size_t visible = std::min(lists_[v]->limit(), entries.size());
      complete_entries_.insert(complete_entries_.end(), entries.begin(),
                               entries.begin() + static_cast<std::ptrdiff_t>(visible));
    }
    ++complete_vertices_;
    complete_offsets_.push_back(static_cast<uint32_t>(complete_entries_.size()));
  }
  if (static_cast<size_t>(last) < lists_.size() && lists_[static_cast<size_t>(last)] != nullptr) {
    const EntryList& list = *lists_[static_cast<size_t>(last)];
    const size_t visible = std::min(list.limit(), list.elements().size());
    for (size_t k = 0; k < visible; ++k) {
      const ScoredEdge& entry = list.elements()[k];
      Relax(0.0f, entry.score, &best_scores_[static_cast<size_t>(entry.start_vertex)]);
    }
  }
  for (size_t i = static_cast<size_t>(last) - 1; i >= 1; --i) {
    const float from = best_scores_[i];
    if (from == kNoBestPathScore) continue;
    for (uint32_t k = complete_offsets_[i], e = complete_offsets_[i + 1]; k < e; ++k) {
      const ScoredEdge& entry = complete_entries_[k];
      float& to = best_scores_[static_cast<size_t>(entry.start_vertex)];
      to = std::max(to, from + entry.score);
    }
  }
}

float LatticeBestPathToEndRecorder::GetBestScore(int vertex) {
  if (vertex < 0 || vertex > NewestVertex()) return kNoBestPathScore;
  if (scores_stale_) ComputeBestScores();
  return best_scores_[static_cast<size_t>(vertex)];
}

bool LatticeBestPathToEndRecorder::GetNewestEntryScore(int end, int start, float* out) const {
  if (vertex_count_ == 0 || end != NewestVertex() || start < 0 || start >= end) return false;
  const size_t e = static_cast<size_t>(end);
  const size_t position = EntryPosition(e, start);
  if (position == SIZE_MAX) return false;
  *out = lists_[e]->elements()[position].score;
  return true;
}

size_t LatticeBestPathToEndRecorder::EntryPosition(size_t e, int start) const {
  const EntryList* list = e < lists_.size() ? lists_[e].get() : nullptr;
  if (list == nullptr || static_cast<size_t>(start) >= start_index_.size()) return SIZE_MAX;
  const size_t position = static_cast<size_t>(start_index_[static_cast<size_t>(start)]);
  if (position >= std::min(list->limit(), list->elements().size()) ||
      list->elements()[position].start_vertex != start) {
    return SIZE_MAX;
  }
  return position;
}

void LatticeBestPathToEndRecorder::Truncate(int vertex) {
  if (vertex < 0) return;
  if (vertex_count_ == 0 ? vertex != 0 : vertex > NewestVertex()) return;
  // Lists exist only below the vertex count; the vector keeps its size.
  const size_t end = std::min(lists_.size(), static_cast<size_t>(vertex_count_));
  for (size_t v = static_cast<size_t>(vertex); v < end; ++v) pool_.Drop(&lists_[v]);
  vertex_count_ = vertex;
  scores_stale_ = true;
  // The new newest vertex takes edges again.
  const int complete = std::max(vertex - 1, 1);
  if (complete_vertices_ > complete) {
    complete_vertices_ = complete;
    complete_offsets_.resize(static_cast<size_t>(complete) + 1);
    complete_entries_.resize(complete_offsets_.back());
  }
  ResetStartIndex(static_cast<size_t>(std::max(vertex, 1)));
  const int newest = vertex - 1;
  if (newest > 0 && static_cast<size_t>(newest) < lists_.size() && lists_[newest] != nullptr) {
    IndexList(*lists_[static_cast<size_t>(newest)]);
  }
}

void LatticeBestPathToEndRecorder::SetMaxEdgesPerVertex(int n) {
  if (vertex_count_ > 0) Truncate(0);
  scores_stale_ = true;
  max_edges_per_vertex_ = static_cast<int>(ClampEdgeLimit(n));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
