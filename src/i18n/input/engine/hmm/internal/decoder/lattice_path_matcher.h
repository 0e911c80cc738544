// A depth-first walk over a lattice: from one vertex backwards through the edges ending there,
// extending the path while an arbiter accepts the next edge, and reporting every prefix that the
// arbiter calls a match to a delegate.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

// Decides which edges may extend a backward path and when the pushed edges form a match.
template <typename Edge, typename Iterator>
class LatticeTraverseArbiter {
 public:
  virtual ~LatticeTraverseArbiter() {}
  // Whether the edges pushed so far form a match; on true the iterator is stored in *out.
  virtual bool GetMatch(Iterator* out) = 0;
  // Whether the edge may extend the current path; on true the arbiter has taken it.
  virtual bool Push(const Edge& edge) = 0;
  // Takes back the last pushed edge.
  virtual bool Pop() = 0;
  // Forgets everything pushed.
  virtual void Reset() = 0;
  // Offers edges[first, count) in order, as Push, up to the first one taken: its index, or -1.
  // `edges` are all the visible edges of one vertex, which stay as they are until Reset.
  virtual int32_t PushFirst(const Edge* edges, int32_t first, int32_t count) {
    for (int32_t i = first; i < count; ++i) {
      if (Push(edges[i])) return i;
    }
    return -1;
  }
};

template <typename Lattice, typename Iterator>
class LatticePathMatcher {
 public:
  // One edge of the path: its end vertex and its index among the visible edges ending there.
  using PathElement = std::pair<int16_t, int32_t>;
  using Path = std::vector<PathElement>;
  using Edge = typename std::decay<decltype(std::declval<const Lattice&>().GetEdge(0, 0))>::type;
  using Arbiter = LatticeTraverseArbiter<Edge, Iterator>;

  class Delegate {
   public:
    virtual ~Delegate() {}
    virtual void OnBegin() {}
    virtual void OnEnd() = 0;
    // A match of the current path; false stops the walk.
    virtual bool OnMatch(Iterator iterator, const LatticePathMatcher& matcher) = 0;
  };

  // None of the three is owned.
  LatticePathMatcher(const Lattice* lattice, Delegate* delegate, Arbiter* arbiter)
      : lattice_(lattice), delegate_(delegate), arbiter_(arbiter) {}

  // One walk from `vertex`. A vertex outside the lattice starts no walk.
  void Run(int vertex) {
    if (vertex < 0 || vertex >= lattice_->GetVertexCount()) return;
    delegate_->OnBegin();
    path_.clear();
    kept_ = 0;
    arbiter_->Reset();
    if (PushFirstFrom(static_cast<int16_t>(vertex), 0)) {
      while (!path_.empty()) {
        Iterator match;
        if (arbiter_->GetMatch(&match)) {
          const bool go_on = delegate_->OnMatch(match, *this);
          kept_ = path_.size();
          if (!go_on) break;
        }
        if (PushFirstFrom(last_start_, 0)) continue;
        // Backtrack to the next sibling that the arbiter takes.
        while (!path_.empty()) {
          const PathElement last = path_.back();
          path_.pop_back();
          if (path_.size() < kept_) kept_ = path_.size();
          arbiter_->Pop();
          if (PushFirstFrom(last.first, last.second + 1)) break;
        }
      }
    }
    delegate_->OnEnd();
  }

  // The current path: the edge ending at the walk's vertex first.
  const Path& path() const { return path_; }
  // How many leading elements of the path are as they were at the walk's previous match (0 at
  // its first): a delegate that keeps per-depth sums of the path extends them from there.
  size_t kept_depth() const { return kept_; }
  const Lattice& lattice() const { return *lattice_; }
  // The start vertex of the path's last edge; meaningful while the path is not empty.
  int16_t last_start() const { return last_start_; }

 private:
  // Pushes the first edge of `vertex` from index `first` on that the arbiter accepts. The
  // vertex's visible edges lie in index order, so they are offered at once.
  bool PushFirstFrom(int16_t vertex, int32_t first) {
    int count = 0;
    const Edge* edges = lattice_->GetEdges(vertex, &count);
    if (first >= count) return false;
    const int32_t taken = arbiter_->PushFirst(edges, first, count);
    if (taken < 0) return false;
    path_.emplace_back(vertex, taken);
    last_start_ = static_cast<int16_t>(edges[taken].start_vertex);
    return true;
  }

  Path path_;
  // The start vertex of the path's last edge.
  int16_t last_start_ = 0;
  size_t kept_ = 0;
  const Lattice* const lattice_;
  Delegate* const delegate_;
  Arbiter* const arbiter_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_
