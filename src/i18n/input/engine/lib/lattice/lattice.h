// The lattice every decoder of the engine builds: vertices numbered from 0 with 16-bit indices,
// and edges that each go from a start vertex to a strictly greater end vertex. For every vertex it
// keeps the edges ending there, bounded to the best N by `Comparator` (a `gtl::TopN`), and a
// connectivity table telling which vertices reach which.
//
// Callers add edges in nondecreasing order of end vertex (each edge ends at the last vertex or
// beyond it); the reachability row of a vertex is taken from its start vertices when a connection
// is recorded, so a later connection only extends the row of its own end vertex.
//
// Vertex arguments outside the lattice, negative ones included, answer false, 0 or nothing.

#ifndef I18N_INPUT_ENGINE_LIB_LATTICE_LATTICE_H_
#define I18N_INPUT_ENGINE_LIB_LATTICE_LATTICE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/port/logging.h"
#include "util/gtl/top_n.h"

namespace i18n_input {
namespace engine {
namespace lib {
namespace lattice {

// Largest vertex index; edges hold int16 vertices.
constexpr int kMaxLatticeVertex = 0x7fff;
// Earliest start of a vertex without recorded connections.
constexpr int16_t kNoEarliestStart = 0x7fff;
// Largest number of edges kept per vertex; edge indices are int16.
constexpr int kMaxEdgesPerVertexLimit = 0x7fff;
// A new list reserves room for at most this many edges up front and grows past it on demand, so a
// huge limit from a setting allocates nothing by itself.
constexpr size_t kReservedEdgesPerList = 16;

// A limit from a setting, as the bounded lists take it: negative counts as 0, and the largest is
// the largest int16.
inline size_t ClampEdgeLimit(int n) {
  return static_cast<size_t>(std::min(std::max(n, 0), kMaxEdgesPerVertexLimit));
}

// How the lattice reads the vertices of an edge record; edges held by pointer are read through it.
template <typename Edge>
struct LatticeEdgeAccess {
  static int StartVertex(const Edge& e) { return e.start_vertex; }
  static int EndVertex(const Edge& e) { return e.end_vertex; }
};
template <typename Edge>
struct LatticeEdgeAccess<Edge*> {
  static int StartVertex(const Edge* e) { return e->start_vertex; }
  static int EndVertex(const Edge* e) { return e->end_vertex; }
};

// Which vertex reaches which, over the connections recorded so far.
class LatticeConnectivity {
 public:
  // Records the connection start -> end (0 <= start < end).
  void AddConnection(int start, int end) {
    const size_t e = static_cast<size_t>(end);
    if (earliest_start_.size() < e + 1) earliest_start_.resize(e + 1, kNoEarliestStart);
    earliest_start_[e] = static_cast<int16_t>(std::min<int>(earliest_start_[e], start));
    if (direct_.size() > e && GetBit(direct_[e], start)) return;
    if (reachable_.size() < e + 1) reachable_.resize(e + 1);
    std::vector<uint64_t>& row = reachable_[e];
    const size_t words = WordsFor(end);
    if (row.size() < words) row.resize(words, 0);
    const std::vector<uint64_t>& from = reachable_[static_cast<size_t>(start)];
    for (size_t i = 0; i < from.size() && i < row.size(); ++i) row[i] |= from[i];
    SetBit(&row, start);
    if (direct_.size() < e + 1) direct_.resize(e + 1);
    if (direct_[e].size() < words) direct_[e].resize(words, 0);
    SetBit(&direct_[e], start);
  }

  // Whether `to` is reachable from `from`.
  bool IsConnected(int from, int to) const {
    if (from < 0 || to < from || static_cast<size_t>(to) >= reachable_.size()) return false;
    if (from == to) return true;
    return GetBit(reachable_[static_cast<size_t>(to)], from);
  }

  int16_t GetEarliestStartVertex(int vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) >= earliest_start_.size()) {
      return kNoEarliestStart;
    }
    return earliest_start_[static_cast<size_t>(vertex)];
  }

  // Number of reachability rows.
  int RowCount() const { return static_cast<int>(reachable_.size()); }

  // Keeps the first n entries of every table.
  void Resize(int n) {
    const size_t size = static_cast<size_t>(n);
    if (reachable_.size() > size) reachable_.resize(size);
    if (direct_.size() > size) direct_.resize(size);
    if (earliest_start_.size() > size) earliest_start_.resize(size);
  }

  // Forgets every connection into `vertex` (which is inside the tables).
  void Disconnect(int vertex) {
    const size_t v = static_cast<size_t>(vertex);
    if (v < reachable_.size()) std::vector<uint64_t>().swap(reachable_[v]);
    if (v < direct_.size()) std::vector<uint64_t>().swap(direct_[v]);
    if (v < earliest_start_.size()) earliest_start_[v] = kNoEarliestStart;
  }

 private:
  static size_t WordsFor(int bits) { return (static_cast<size_t>(bits) + 63) / 64; }
  static bool GetBit(const std::vector<uint64_t>& row, int bit) {
    const size_t word = static_cast<size_t>(bit) / 64;
    return word < row.size() && ((row[word] >> (bit % 64)) & 1) != 0;
  }
  static void SetBit(std::vector<uint64_t>* row, int bit) {
    (*row)[static_cast<size_t>(bit) / 64] |= uint64_t{1} << (bit % 64);
  }

  // Row b: bit a set when b is reachable from a; only bits below b are used. Empty rows belong to
  // vertices without connections.
  std::vector<std::vector<uint64_t>> reachable_;
  // Row b: bit a set when the connection a -> b was recorded.
  std::vector<std::vector<uint64_t>> direct_;
  // The smallest start among the connections into each vertex.
  std::vector<int16_t> earliest_start_;
};

// Every instance has kBounded true: each vertex keeps its best N edges.
template <typename Edge, typename Comparator, bool kBounded>
class Lattice {
  static_assert(kBounded, "only lattices with bounded per-vertex lists are built");

 public:
  using EdgeList = gtl::TopN<Edge, Comparator>;
  using Access = LatticeEdgeAccess<Edge>;

  Lattice() = default;
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  int GetVertexCount() const { return vertex_count_; }

  // Vertex count - 1; 0 when empty.
  int16_t GetLastVertex() const {
    return vertex_count_ == 0 ? 0 : static_cast<int16_t>(vertex_count_ - 1);
  }

  // The limit of the lists created from now on; existing lists keep theirs.
  void SetMaxEdgesPerVertex(int n) { max_edges_per_vertex_ = static_cast<int>(ClampEdgeLimit(n)); }
  int GetMaxEdgesPerVertex() const { return max_edges_per_vertex_; }

  // Adds the edge into the list of its end vertex and records its connection, also when the full
  // list does not keep it. False, with nothing changed, when its start is negative or not below
  // its end.
  bool AddEdge(const Edge& edge) {
    const int start = Access::StartVertex(edge);
    const int end = Access::EndVertex(edge);
    if (start < 0 || start >= end) return false;
    const size_t e = static_cast<size_t>(end);
    if (lists_.size() < e + 1) lists_.resize(e + 1);
    if (lists_[e] == nullptr) {
      const size_t limit = static_cast<size_t>(max_edges_per_vertex_);
      lists_[e].reset(new EdgeList(limit));
      lists_[e]->mutable_elements()->reserve(std::min(limit + 1, kReservedEdgesPerList));
    }
    lists_[e]->Push(edge);
    vertex_count_ = std::max(vertex_count_, end + 1);
    connectivity_.AddConnection(start, end);
    return true;
  }

  // Number of visible edges ending at the vertex.
  int GetEdgeCount(int vertex) const {
    const EdgeList* list = GetList(vertex);
    if (list == nullptr) return 0;
    return static_cast<int>(std::min(list->limit(), list->elements().size()));
  }

  // The index-th visible edge ending at the vertex: in arrival order until the list fills, in
  // its heap order (worst kept edge first) afterwards. An index outside is a broken invariant of
  // the caller.
  const Edge& GetEdge(int vertex, int index) const {
    CHECK(index >= 0 && index < GetEdgeCount(vertex))
        << "vertex " << vertex << " index " << index << " count " << GetEdgeCount(vertex);
    return GetList(vertex)->elements()[static_cast<size_t>(index)];
  }

  // The bounded list of the vertex, or null when it has none. Decoders that reorder their own
  // lists reach them here.
  EdgeList* GetMutableEdgeList(int vertex) { return const_cast<EdgeList*>(GetList(vertex)); }
  const EdgeList* GetEdgeList(int vertex) const { return GetList(vertex); }

  bool IsConnected(int from, int to) const { return connectivity_.IsConnected(from, to); }

  // Smallest start vertex among the connections into the vertex; 0x7fff when there is none.
  int16_t GetEarliestStartVertex(int vertex) const {
    return connectivity_.GetEarliestStartVertex(vertex);
  }

  // Drops every vertex from the given one on.
  void Truncate(int vertex) {
    if (vertex < 0 || vertex >= vertex_count_) return;
    if (lists_.size() > static_cast<size_t>(vertex)) lists_.resize(static_cast<size_t>(vertex));
    connectivity_.Resize(vertex);
    vertex_count_ = vertex;
  }

  void Clear() {
    if (vertex_count_ == 0) return;
    lists_.clear();
    connectivity_.Resize(0);
    vertex_count_ = 0;
  }

  // Inside the range (start, end), drops the lists of the vertices that cannot reach end, and
  // the connections into the vertices that cannot reach the last row. False, with nothing
  // changed, unless end is the last vertex and start is not negative.
  bool PruneDisconnected(int start, int end) {
    if (start < 0 || end != GetLastVertex()) return false;
    for (int v = start + 1; v < end; ++v) {
      if (end != 0 && !IsConnected(v, end) && static_cast<size_t>(v) < lists_.size()) {
        lists_[static_cast<size_t>(v)].reset();
      }
    }
    const int last_row = connectivity_.RowCount() - 1;
    const int stop = std::min(end + 1, last_row);
    for (int v = start + 1; v < stop; ++v) {
      if (!IsConnected(v, last_row)) connectivity_.Disconnect(v);
    }
    return true;
  }

 private:
  const EdgeList* GetList(int vertex) const {
    if (vertex < 0 || vertex >= vertex_count_ || static_cast<size_t>(vertex) >= lists_.size()) {
      return nullptr;
    }
    return lists_[static_cast<size_t>(vertex)].get();
  }

  std::vector<std::unique_ptr<EdgeList>> lists_;
  LatticeConnectivity connectivity_;
  int vertex_count_ = 0;
  int max_edges_per_vertex_ = 0;
};

}  // namespace lattice
}  // namespace lib
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_LATTICE_LATTICE_H_
