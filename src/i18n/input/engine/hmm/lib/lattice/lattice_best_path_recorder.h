// Two recorders that follow a lattice while it is built and answer, for any vertex, the score of
// the best path between that vertex and one end of the lattice. Both take the edges in order of
// end vertex (every edge ends at the newest vertex or beyond it) and are truncated together with
// the lattice whose edges they record.
//
// A vertex outside the recorded range, or one that no recorded path joins to the end in question,
// scores kNoBestPathScore.

#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/lib/lattice/lattice.h"
#include "util/gtl/top_n.h"

namespace i18n_input {
namespace engine {
namespace hmm {

constexpr float kNoBestPathScore = -1000.0f;

// The best score of a path from vertex 0 to each vertex, kept up to date edge by edge.
class LatticeBestPathFromStartRecorder {
 public:
  LatticeBestPathFromStartRecorder() : scores_(1, 0.0f) {}

  // Refused with an ERROR line when the edge ends before the last recorded vertex; an edge whose
  // start is negative or not below its end adds nothing.
  void AddEdge(const ScoredEdge& edge);
  // AddEdge of the edges start -> end with each of the n scores in turn; a refused run logs once.
  void AddEdges(int start, int end, const float* scores, size_t n);
  float GetBestScore(int vertex) const;
  // Keeps the scores of the vertices below `vertex`, and always that of vertex 0.
  void Truncate(int vertex);

 private:
  // Indexed by vertex; vertex 0 scores 0.0.
  std::vector<float> scores_;
};

// The best score of a path from each vertex to the newest vertex, over the edges it kept: per end
// vertex at most N entries, one per start vertex holding the best score seen from that start.
// The scores are computed on the first read after a change.
class LatticeBestPathToEndRecorder {
 public:
  LatticeBestPathToEndRecorder() = default;
  LatticeBestPathToEndRecorder(const LatticeBestPathToEndRecorder&) = delete;
  LatticeBestPathToEndRecorder& operator=(const LatticeBestPathToEndRecorder&) = delete;

  // Refused with an ERROR line when the edge ends before the newest vertex; an edge whose start is
  // negative or not below its end adds nothing.
  void AddEdge(const ScoredEdge& edge);
  // AddEdge of the edges start -> end with each of the n scores in turn; a refused run logs once.
  void AddEdges(int start, int end, const float* scores, size_t n);
  float GetBestScore(int vertex);
  // The score of the visible entry from `start` in the list of `end`, when `end` is the newest
  // vertex and the entry exists.
  bool GetNewestEntryScore(int end, int start, float* out) const;
  // Drops the vertices from `vertex` on; `vertex` - 1 becomes the newest.
  void Truncate(int vertex);
  // Forgets every recorded vertex, then limits the lists created from now on to n entries
  // (negative counts as 0; at most 32767).
  void SetMaxEdgesPerVertex(int n);
  void ComputeBestScores();

 private:
  using EntryList = gtl::TopN<ScoredEdge, ScoredEdgeComparator>;

  int NewestVertex() const { return vertex_count_ == 0 ? 0 : vertex_count_ - 1; }
  static void LogRefusedEdge(int end, int last);
  // After a push that may have moved entries: every visible entry of the list gets its position.
  void IndexList(const EntryList& list);
  // Entries 0 to count - 1 become -1.
  void ResetStartIndex(size_t count);
  // The position of the start's entry in the list of the newest vertex `e`, when it is visible
  // and still holds that start; SIZE_MAX otherwise. `start` is not negative.
  size_t EntryPosition(size_t e, int start) const;

  // Best-to-end scores by vertex, up to the newest; recomputed on the first read after a change.
  std::vector<float> best_scores_;
  bool scores_stale_ = true;
  // By start vertex below the newest: the position of its entry in the newest vertex's list; -1:
  // none. Kept exact through every push that moves entries, so a start never gets two entries.
  // Vectors here keep their storage across truncations.
  std::vector<int32_t> start_index_;
  // By end vertex; null when the vertex has no entries.
  std::vector<std::unique_ptr<EntryList>> lists_;
  lib::lattice::BoundedListPool<EntryList> pool_;
  // The visible entries of the vertices 1 to complete_vertices_ - 1, which are below the newest
  // and no longer change, by end vertex: those of vertex v are complete_entries_[offsets[v],
  // offsets[v + 1]).
  std::vector<ScoredEdge> complete_entries_;
  std::vector<uint32_t> complete_offsets_ = std::vector<uint32_t>(2, 0);
  int complete_vertices_ = 1;
  int vertex_count_ = 0;
  int max_edges_per_vertex_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_RECORDER_H_
