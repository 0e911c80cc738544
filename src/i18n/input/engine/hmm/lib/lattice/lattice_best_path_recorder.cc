#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

#include <algorithm>
#include <cstddef>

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
  const int last = static_cast<int>(scores_.size()) - 1;
  const int end = edge.end_vertex;
  if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index " << end << " smaller than " << last;
    return;
  }
  const int start = edge.start_vertex;
  if (start < 0 || start >= end) return;
  if (end > last) scores_.resize(static_cast<size_t>(end) + 1, kNoBestPathScore);
  Relax(scores_[static_cast<size_t>(start)], edge.score, &scores_[static_cast<size_t>(end)]);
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

int LatticeBestPathToEndRecorder::FindNewestEntry(int start) const {
  const size_t newest = static_cast<size_t>(NewestVertex());
  if (static_cast<size_t>(start) >= start_index_.size() || newest >= lists_.size() ||
      lists_[newest] == nullptr) {
    return -1;
  }
  // Only a visible entry of the same start counts; anything else makes the edge a new entry.
  const int position = start_index_[static_cast<size_t>(start)];
  const EntryList& list = *lists_[newest];
  if (position < 0 || static_cast<size_t>(position) >= std::min(list.limit(), list.elements().size()) ||
      list.elements()[static_cast<size_t>(position)].start_vertex != start) {
    return -1;
  }
  return position;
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
  best_scores_.clear();
  const size_t e = static_cast<size_t>(end);
  if (end == last) {
    const int position = FindNewestEntry(start);
    if (position >= 0) {
      EntryList* list = lists_[e].get();
      ScoredEdge& entry = (*list->mutable_elements())[static_cast<size_t>(position)];
      if (edge.score > entry.score) {
        entry.score = edge.score;
        // A raised entry may break the heap order; the next push rebuilds it.
        list->set_heap(false);
      }
      return;
    }
  } else {
    // The previous newest vertex is complete.
    start_index_.assign(e + 1, -1);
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

void LatticeBestPathToEndRecorder::ComputeBestScores() {
  const int last = NewestVertex();
  best_scores_.assign(static_cast<size_t>(last) + 1, kNoBestPathScore);
  best_scores_[static_cast<size_t>(last)] = 0.0f;
  const size_t top = std::min(static_cast<size_t>(last) + 1, lists_.size());
  for (size_t i = top; i-- > 1;) {
    const EntryList* list = lists_[i].get();
    if (list == nullptr) continue;
    const float from = best_scores_[i];
    const std::vector<ScoredEdge>& entries = list->elements();
    const size_t visible = std::min(list->limit(), entries.size());
    for (size_t k = 0; k < visible; ++k) {
      Relax(from, entries[k].score, &best_scores_[static_cast<size_t>(entries[k].start_vertex)]);
    }
  }
}

float LatticeBestPathToEndRecorder::GetBestScore(int vertex) {
  if (vertex < 0 || vertex > NewestVertex()) return kNoBestPathScore;
  if (best_scores_.empty()) ComputeBestScores();
  return best_scores_[static_cast<size_t>(vertex)];
}

void LatticeBestPathToEndRecorder::Truncate(int vertex) {
  if (vertex < 0) return;
  if (vertex_count_ == 0 ? vertex != 0 : vertex > NewestVertex()) return;
  while (lists_.size() > static_cast<size_t>(vertex)) {
    pool_.Drop(&lists_.back());
    lists_.pop_back();
  }
  vertex_count_ = vertex;
  best_scores_.clear();
  start_index_.assign(static_cast<size_t>(std::max(vertex, 1)), -1);
  const int newest = vertex - 1;
  if (newest > 0 && static_cast<size_t>(newest) < lists_.size() && lists_[newest] != nullptr) {
    IndexList(*lists_[static_cast<size_t>(newest)]);
  }
}

void LatticeBestPathToEndRecorder::SetMaxEdgesPerVertex(int n) {
  if (vertex_count_ > 0) Truncate(0);
  best_scores_.clear();
  max_edges_per_vertex_ = static_cast<int>(ClampEdgeLimit(n));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
