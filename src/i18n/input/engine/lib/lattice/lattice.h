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
#include <utility>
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

// Hands out bounded lists (gtl::TopN) and takes them back emptied for reuse, so a lattice that is
// truncated and grown again on every keystroke allocates nothing.
template <typename List>
class BoundedListPool {
 public:
  std::unique_ptr<List> New(size_t limit) {
    std::unique_ptr<List> list;
    if (spare_.empty()) {
      list.reset(new List(limit));
      list->mutable_elements()->reserve(std::min(limit + 1, kReservedEdgesPerList));
    } else {
      list = std::move(spare_.back());
      spare_.pop_back();
      list->set_limit(limit);
    }
    return list;
  }

  // Empties the list and keeps it; *list becomes null.
  void Drop(std::unique_ptr<List>* list) {
    if (*list == nullptr) return;
    (*list)->Clear();
    spare_.push_back(std::move(*list));
  }

 private:
  std::vector<std::unique_ptr<List>> spare_;
};

// Which vertex reaches which, over the connections recorded so far. Row b of each table holds
// bits 0 to b - 1; the rows lie one after another in one word vector, and a truncation keeps the
// storage, so a lattice that is truncated and grown again reuses it.
class LatticeConnectivity {
 public:
  // Records the connection start -> end (0 <= start < end).
  void AddConnection(int start, int end) {
    if (end >= row_count_) Grow(end + 1);
    int16_t& earliest = earliest_start_[static_cast<size_t>(end)];
    earliest = static_cast<int16_t>(std::min<int>(earliest, start));
    uint64_t* direct = &direct_[RowOffset(end)];
    if (GetBit(direct, start)) return;
    uint64_t* row = &reachable_[RowOffset(end)];
    const uint64_t* from = &reachable_[RowOffset(start)];
    for (size_t i = 0, n = RowWords(start); i < n; ++i) row[i] |= from[i];
    SetBit(row, start);
    SetBit(direct, start);
  }

  // Whether `to` is reachable from `from`.
  bool IsConnected(int from, int to) const {
    if (from < 0 || to < from || to >= row_count_) return false;
    if (from == to) return true;
    return GetBit(&reachable_[RowOffset(to)], from);
  }

  // Whether the connection from -> to itself was recorded.
  bool HasDirectConnection(int from, int to) const {
    if (from < 0 || to <= from || to >= row_count_) return false;
    return GetBit(&direct_[RowOffset(to)], from);
  }

  int16_t GetEarliestStartVertex(int vertex) const {
    if (vertex < 0 || vertex >= row_count_) return kNoEarliestStart;
    return earliest_start_[static_cast<size_t>(vertex)];
  }

  // Number of rows of each table.
  int RowCount() const { return row_count_; }

  // Keeps the first n rows of every table.
  // The storage stays: rows are cleared when they are grown again.
  void Resize(int n) {
    if (n < 0 || n >= row_count_) return;
    row_count_ = n;
  }

  // Forgets every connection into `vertex`.
  void Disconnect(int vertex) {
    if (vertex < 0 || vertex >= row_count_) return;
    std::fill_n(&reachable_[RowOffset(vertex)], RowWords(vertex), 0);
    std::fill_n(&direct_[RowOffset(vertex)], RowWords(vertex), 0);
    earliest_start_[static_cast<size_t>(vertex)] = kNoEarliestStart;
  }

 private:
  // Words of row b: enough for bits 0 to b - 1.
  static size_t RowWords(int b) { return (static_cast<size_t>(b) + 63) / 64; }
  // Words of rows 0 to b - 1: rows 64q + 1 to 64q + 64 take q + 1 words each.
  static size_t RowOffset(int b) {
    if (b <= 1) return 0;
    const size_t m = static_cast<size_t>(b) - 1;
    const size_t q = m / 64;
    const size_t r = m % 64;
    return 32 * q * (q + 1) + r * (q + 1);
  }
  static bool GetBit(const uint64_t* row, int bit) {
    return ((row[static_cast<size_t>(bit) / 64] >> (bit % 64)) & 1) != 0;
  }
  static void SetBit(uint64_t* row, int bit) {
    row[static_cast<size_t>(bit) / 64] |= uint64_t{1} << (bit % 64);
  }
  void Grow(int n) {
    const size_t words = RowOffset(n);
    if (reachable_.size() < words) {
      reachable_.resize(words);
      direct_.resize(words);
    }
    if (earliest_start_.size() < static_cast<size_t>(n)) earliest_start_.resize(n);
    const size_t first = RowOffset(row_count_);
    std::fill(reachable_.begin() + first, reachable_.begin() + words, 0);
    std::fill(direct_.begin() + first, direct_.begin() + words, 0);
    std::fill(earliest_start_.begin() + row_count_, earliest_start_.begin() + n, kNoEarliestStart);
    row_count_ = n;
  }

  // Rows in use; the vectors may hold more, left over from before a truncation.
  int row_count_ = 0;
  // Row b: bit a set when b is reachable from a over recorded connections.
  std::vector<uint64_t> reachable_;
  // Row b: bit a set when the connection a -> b was recorded.
  std::vector<uint64_t> direct_;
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
    EdgeList* list = OpenEdges(Access::StartVertex(edge), Access::EndVertex(edge));
    if (list == nullptr) return false;
    list->Push(edge);
    return true;
  }

  // What AddEdge does for an edge start -> end but the push: the connection is recorded and the
  // list of `end` (made when missing) is returned, for the caller to push any number of edges
  // start -> end into it, each then counting as added by AddEdge. The list counts as changed by
  // the call, so the caller pushes before it next reads the lattice. Null, with nothing changed,
  // when the start is negative or not below the end.
  EdgeList* OpenEdges(int start, int end) {
    if (start < 0 || start >= end) return nullptr;
    const size_t e = static_cast<size_t>(end);
    if (lists_.size() < e + 1) lists_.resize(e + 1);
    if (lists_[e] == nullptr) lists_[e] = pool_.New(static_cast<size_t>(max_edges_per_vertex_));
    Touch(e);
    vertex_count_ = std::max(vertex_count_, end + 1);
    connectivity_.AddConnection(start, end);
    return lists_[e].get();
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
    if (__builtin_expect(!(index >= 0 && index < GetEdgeCount(vertex)), 0)) {
      FailEdgeIndex(vertex, index);
    }
    return GetList(vertex)->elements()[static_cast<size_t>(index)];
  }

  // The visible edges ending at the vertex, as GetEdge(vertex, 0 .. *count - 1) gives them, with
  // one look-up of the list; null with a count of 0 when there are none.
  const Edge* GetEdges(int vertex, int* count) const {
    const EdgeList* list = GetList(vertex);
    *count =
        list == nullptr ? 0 : static_cast<int>(std::min(list->limit(), list->elements().size()));
    return *count == 0 ? nullptr : list->elements().data();
  }

  // The bounded list of the vertex, or null when it has none. Decoders that reorder their own
  // lists reach them here; the list counts as changed by the call, so a caller changes it before
  // it next reads the lattice.
  EdgeList* GetMutableEdgeList(int vertex) {
    EdgeList* list = const_cast<EdgeList*>(GetList(vertex));
    if (list != nullptr) Touch(static_cast<size_t>(vertex));
    return list;
  }
  const EdgeList* GetEdgeList(int vertex) const { return GetList(vertex); }

  // A stamp of the vertex's visible edges: while it is the same, so are they, in the same order
  // at the same address. Never 0 for a vertex with edges; stamps are never reused by a lattice.
  uint64_t GetEdgeStamp(int vertex) const {
    if (GetList(vertex) == nullptr) return 0;
    return stamps_[static_cast<size_t>(vertex)];
  }

  bool IsConnected(int from, int to) const { return connectivity_.IsConnected(from, to); }
  // Whether some edge from -> to was added (and not pruned).
  bool HasDirectConnection(int from, int to) const {
    return connectivity_.HasDirectConnection(from, to);
  }

  // Smallest start vertex among the connections into the vertex; 0x7fff when there is none.
  int16_t GetEarliestStartVertex(int vertex) const {
    return connectivity_.GetEarliestStartVertex(vertex);
  }

  // Drops every vertex from the given one on.
  void Truncate(int vertex) {
    if (vertex < 0 || vertex >= vertex_count_) return;
    // Lists exist only below the vertex count; the vector keeps its size.
    const size_t end = std::min(lists_.size(), static_cast<size_t>(vertex_count_));
    for (size_t v = static_cast<size_t>(vertex); v < end; ++v) pool_.Drop(&lists_[v]);
    connectivity_.Resize(vertex);
    vertex_count_ = vertex;
  }

  void Clear() {
    if (vertex_count_ != 0) Truncate(0);
  }

  // Inside the range (start, end), drops the lists of the vertices that cannot reach end, and
  // the connections into the vertices that cannot reach the last row. False, with nothing
  // changed, unless end is the last vertex and start is not negative.
  bool PruneDisconnected(int start, int end) {
    if (start < 0 || end != GetLastVertex()) return false;
    for (int v = start + 1; v < end; ++v) {
      if (end != 0 && !IsConnected(v, end) && static_cast<size_t>(v) < lists_.size()) {
        pool_.Drop(&lists_[static_cast<size_t>(v)]);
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
  // Out of line, so that GetEdge stays small enough to inline into the walks that call it per
  // edge.
  __attribute__((noinline, cold)) void FailEdgeIndex(int vertex, int index) const {
    CHECK(index >= 0 && index < GetEdgeCount(vertex))
        << "vertex " << vertex << " index " << index << " count " << GetEdgeCount(vertex);
  }

  // The vertex's list changed (or was made): it takes a new stamp.
  void Touch(size_t vertex) {
    if (stamps_.size() <= vertex) stamps_.resize(vertex + 1, 0);
    stamps_[vertex] = ++clock_;
  }

  const EdgeList* GetList(int vertex) const {
    if (vertex < 0 || vertex >= vertex_count_ || static_cast<size_t>(vertex) >= lists_.size()) {
      return nullptr;
    }
    return lists_[static_cast<size_t>(vertex)].get();
  }

  std::vector<std::unique_ptr<EdgeList>> lists_;
  // Per vertex, the clock when its list last changed; read only while the list exists.
  std::vector<uint64_t> stamps_;
  uint64_t clock_ = 0;
  BoundedListPool<EdgeList> pool_;
  LatticeConnectivity connectivity_;
  int vertex_count_ = 0;
  int max_edges_per_vertex_ = 0;
};

}  // namespace lattice
}  // namespace lib
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_LATTICE_LATTICE_H_
