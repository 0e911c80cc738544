// Test kit: checks the invariants of a SegmentationLattice; reads its owning lists as plain
// pointers.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_TESTING_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {
namespace lattice_testing {

// The objects of an owning list, as plain pointers in its order.
template <typename T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<T*> pointers;
  pointers.reserve(list.size());
  for (const std::unique_ptr<T>& object : list) pointers.push_back(object.get());
  return pointers;
}

// Every edge once in its source's out_edges and its target's in_edges and in no other list; both
// ends and every listed edge belong to the lattice; registered keys are unique and name their
// state; the feature tables are inverse; the only state with end_'s consumed set is end_.
inline void ExpectValidLattice(const SegmentationLattice& lattice) {
  SCOPED_TRACE(lattice.DebugString());
  const std::vector<LatticeState*> state_list = Pointers(lattice.states());
  const std::vector<LatticeEdge*> edge_list = Pointers(lattice.edges());
  const std::set<const LatticeState*> states(state_list.begin(), state_list.end());
  const std::set<const LatticeEdge*> edges(edge_list.begin(), edge_list.end());
  EXPECT_EQ(states.size(), lattice.states().size()) << "a state listed twice";
  EXPECT_EQ(edges.size(), lattice.edges().size()) << "an edge listed twice";
  EXPECT_TRUE(states.count(lattice.begin_));
  EXPECT_TRUE(states.count(lattice.end_));

  std::map<const LatticeEdge*, int> outs, ins;
  for (const LatticeState* state : state_list) {
    for (const LatticeEdge* edge : state->out_edges) {
      ++outs[edge];
      EXPECT_EQ(&edge->source(), state) << "out edge of another source";
    }
    for (const LatticeEdge* edge : state->in_edges) {
      ++ins[edge];
      EXPECT_EQ(&edge->target(), state) << "in edge of another target";
    }
  }
  for (const LatticeEdge* edge : edge_list) {
    EXPECT_TRUE(states.count(&edge->source()));
    EXPECT_TRUE(states.count(&edge->target()));
    EXPECT_EQ(outs[edge], 1);
    EXPECT_EQ(ins[edge], 1);
  }
  for (const auto& listed : outs) EXPECT_TRUE(edges.count(listed.first)) << "stale out edge";
  for (const auto& listed : ins) EXPECT_TRUE(edges.count(listed.first)) << "stale in edge";

  std::set<std::string> keys;
  for (const LatticeState* state : state_list) {
    EXPECT_TRUE(keys.insert(state->Key()).second) << "two states keyed " << state->Key();
    if (state != lattice.end_) {
      EXPECT_NE(state->consumed, lattice.end_->consumed) << "a second end: " << state->Key();
    }
  }
  for (const auto& entry : lattice.states_by_key) {
    EXPECT_TRUE(states.count(entry.second)) << entry.first;
    EXPECT_EQ(entry.second->Key(), entry.first);
  }
  for (const auto& entry : lattice.states_by_consumed) {
    for (const LatticeState* state : entry.second) {
      EXPECT_TRUE(states.count(state)) << entry.first;
      EXPECT_EQ(state->consumed.ToString(), entry.first);
    }
  }
  const std::vector<SubInkInfo*> infos = Pointers(lattice.sub_ink_infos());
  for (const auto& entry : lattice.sub_ink_infos_by_key) {
    EXPECT_EQ(entry.second->substrokes.ToString(), entry.first);
    EXPECT_NE(std::find(infos.begin(), infos.end(), entry.second), infos.end());
  }
  EXPECT_EQ(lattice.feature_index.size(), lattice.feature_names.size());
  for (size_t i = 0; i < lattice.feature_names.size(); ++i) {
    auto it = lattice.feature_index.find(lattice.feature_names[i]);
    ASSERT_NE(it, lattice.feature_index.end()) << lattice.feature_names[i];
    EXPECT_EQ(it->second, static_cast<int32_t>(i));
  }
}

}  // namespace lattice_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_TESTING_H_
