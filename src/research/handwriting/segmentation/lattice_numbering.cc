/*
 * Numbers a lattice's states in topological order by using up their in-edges, and splits states
 * where edges of different segmenters meet. Expansion numbers first, then gives each merged state
 * its copies, moves the edges over and drops the originals. The lattice looks states up in two
 * indexes, which are brought back in step last.
 */
#include "research/handwriting/segmentation/lattice_numbering.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "base/port/timer.h"

namespace research_handwriting {

void NumberStates(SegmentationLattice* lattice) {
  ScopedTimer timer("NumberStates");
  for (const auto& state : lattice->states()) {
    state->set_id(kUnsetId);
    state->pending_in_edges = static_cast<int32_t>(state->in_edges.size());
  }
  std::vector<LatticeState*> stack = {lattice->begin_};
  int32_t count = 0;
  while (!stack.empty()) {
    LatticeState* state = stack.back();
    stack.pop_back();
    state->set_id(count++);
    for (LatticeEdge* edge : state->out_edges) {
      // Only a drop to zero pushes a state, so one without in-edges, other than begin_, stays
      // unnumbered, and so does whatever waits for it.
      if (--edge->target_->pending_in_edges == 0) stack.push_back(edge->target_);
    }
  }
  lattice->num_states = count;

  // Named as the lattice's members, for the texts of the checks.
  const LatticeState* begin_ = lattice->begin_;
  const LatticeState* end_ = lattice->end_;
  const OwnedEdges& edges_ = lattice->edges();
  CHECK_NE(begin_->id(), kUnsetId);
  CHECK_NE(end_->id(), kUnsetId);
  // An edge between two unnumbered states fails here too: both ends hold kUnsetId, and equal ids
  // do not rise.
  for (size_t i = 0; i < edges_.size(); ++i) {
    CHECK_LT(edges_[i]->source().id(), edges_[i]->target().id());
  }
  lattice->SortByIds();
}

namespace {

// Deletes the edges of `removed` from the lattice's edge list and refills the states' lists.
void RemoveEdges(SegmentationLattice* lattice, const std::vector<LatticeEdge*>& removed) {
  const std::set<const LatticeEdge*> gone(removed.begin(), removed.end());
  lattice->TakeOutEdges([&gone](const LatticeEdge* edge) { return gone.count(edge) != 0; });
}

// A copy of `from`'s sub-ink, label, segmenter ids and features on a new edge.
LatticeEdge* CopyEdge(SegmentationLattice* lattice, const LatticeEdge& from, LatticeState* source,
                      LatticeState* target) {
  LatticeEdge* edge = lattice->AddEdge(source, target, from.sub_ink_info, from.label);
  edge->segmenter_id = from.segmenter_id;
  edge->previous_segmenter_id = from.previous_segmenter_id;
  edge->features = from.features;
  edge->segmenter_ids = from.segmenter_ids;
  return edge;
}

}  // namespace

void ExpandMergedStatesLattice(SegmentationLattice* lattice) {
  ScopedTimer timer("ExpandMergedStatesLattice");
  NumberStates(lattice);

  // Gathered before anything is added, since new states would disturb the walk over states(). The
  // list stays right: copied edges keep their segmenter_id, so splitting one state does not change
  // which segmenters enter the next.
  std::vector<std::pair<LatticeState*, std::vector<int32_t>>> merged;
  for (const auto& state : lattice->states()) {
    if (state.get() == lattice->end_) continue;
    std::set<int32_t> segmenters;
    for (const LatticeEdge* edge : state->in_edges) segmenters.insert(edge->segmenter_id);
    if (segmenters.size() >= 2) {
      merged.emplace_back(state.get(), std::vector<int32_t>(segmenters.begin(), segmenters.end()));
    }
  }

  const IntervalSet nothing;
  for (const auto& entry : merged) {
    LatticeState* state = entry.first;
    const std::vector<int32_t>& segmenters = entry.second;
    std::map<int32_t, LatticeState*> copies;
    for (int32_t segmenter : segmenters) {
      const std::pair<LatticeState*, bool> added =
          lattice->GetOrAddState(state, nothing, 0, segmenter);
      // The copy's key differs from the original's only in the segmenter. A state already there
      // would mix its own edges into the split.
      CHECK(added.second) << "Couldn't expand merged state";
      copies[segmenter] = added.first;
    }
    std::vector<LatticeEdge*> removed;
    // Copies of the lists: adding edges must not disturb the walk.
    const std::vector<LatticeEdge*> in_edges = state->in_edges;
    const std::vector<LatticeEdge*> out_edges = state->out_edges;
    for (LatticeEdge* edge : in_edges) {
      CopyEdge(lattice, *edge, edge->source_, copies[edge->segmenter_id]);
      removed.push_back(edge);
    }
    // An in-edge goes to one copy, an out-edge to all of them. With in-edges of segmenters 0 and 2
    // and one out-edge, three edges become four, and the paths through the state remain two.
    for (LatticeEdge* edge : out_edges) {
      for (int32_t segmenter : segmenters) {
        CopyEdge(lattice, *edge, copies[segmenter], edge->target_)->previous_segmenter_id =
            segmenter;
      }
      removed.push_back(edge);
    }
    // Done in each turn because the next merged state may be the target of these edges and must
    // find the copies in its in_edges.
    RemoveEdges(lattice, removed);
  }

  std::set<const LatticeState*> gone;
  for (const auto& entry : merged) gone.insert(entry.first);
  OwnedStates dead =
      lattice->TakeOutStates([&gone](const LatticeState* state) { return gone.count(state) != 0; });
  for (const std::unique_ptr<LatticeState>& state : dead) {
    lattice->states_by_key.erase(state->Key());
  }
  SegmentationLattice::DeleteStates(&dead);
  // Copies share the original's consumed set, so erasing by that string would lose them too.
  lattice->states_by_consumed.clear();
  for (const std::unique_ptr<LatticeState>& state : lattice->states()) {
    lattice->states_by_consumed[state->consumed.ToString()].push_back(state.get());
  }
}

}  // namespace research_handwriting
