/*
 * Checks numbering and expansion on small hand-built lattices with known ids and keys, then on
 * random ones against answers worked out separately. Random numbering is compared with a plain
 * Kahn walk, and random expansion with the multiset of paths collected before it. The generators
 * have fixed seeds, so a failing round can be repeated.
 */
#include "research/handwriting/segmentation/lattice_numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "research/handwriting/segmentation/lattice_testing.h"

namespace research_handwriting {
namespace {

using lattice_testing::ExpectValidLattice;
using lattice_testing::Pointers;

IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// The state that consumed substrokes [0, k).
LatticeState* Prefix(SegmentationLattice* lattice, int k) {
  // A second call with the same k finds the existing state, so tests can name a state by k alone.
  // The -1 becomes the last part of the key, where an expansion copy has its segmenter.
  return lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
}

LatticeEdge* Connect(SegmentationLattice* lattice, LatticeState* from, LatticeState* to,
                     const std::string& label = "") {
  // Numbering and expansion do not look into the sub-ink, so null is enough here. Paths
  // dereferences it and needs edges made by AddSubInkEdge.
  return lattice->AddEdge(from, to, nullptr, label);
}

TEST(HwLatticeNumberingTest, ChainAndDiamond) {
  SegmentationLattice chain(Span(0, 2));
  LatticeState* a = Prefix(&chain, 1);
  Connect(&chain, chain.begin_, a);
  Connect(&chain, a, chain.end_);
  // begin_ takes 0 and uses up a's one in-edge; a takes 1 and does the same for end_, which takes
  // 2.
  NumberStates(&chain);
  EXPECT_EQ(chain.num_states, 3);
  EXPECT_EQ(chain.begin_->id(), 0);
  EXPECT_EQ(a->id(), 1);
  EXPECT_EQ(chain.end_->id(), 2);

  // begin lists its edge to a first: the stack numbers b next.
  SegmentationLattice diamond(Span(0, 3));
  LatticeState* da = Prefix(&diamond, 1);
  LatticeState* db = Prefix(&diamond, 2);
  Connect(&diamond, diamond.begin_, da);
  Connect(&diamond, diamond.begin_, db);
  Connect(&diamond, da, diamond.end_);
  // end_ has two in-edges: the one from b leaves its count at 1, and only the one from a brings it
  // to 0.
  Connect(&diamond, db, diamond.end_);
  NumberStates(&diamond);
  EXPECT_EQ(diamond.num_states, 4);
  EXPECT_EQ(diamond.begin_->id(), 0);
  EXPECT_EQ(db->id(), 1);
  EXPECT_EQ(da->id(), 2);
  EXPECT_EQ(diamond.end_->id(), 3);
  // a was created first, so b standing before it shows the sort by id.
  const std::vector<LatticeState*> order = {diamond.begin_, db, da, diamond.end_};
  EXPECT_EQ(Pointers(diamond.states()), order);
  // Renumbering gives the same.
  NumberStates(&diamond);
  EXPECT_EQ(Pointers(diamond.states()), order);
  ExpectValidLattice(diamond);
}

// The count of lone starts at 0, but no edge ever drops it there, so it is not pushed. Having no
// edges, it also gives the rising check nothing to fail on.
TEST(HwLatticeNumberingTest, UnreachedStatesStayUnsetAndLast) {
  SegmentationLattice lattice(Span(0, 3));
  LatticeState* lone = Prefix(&lattice, 2);
  LatticeState* a = Prefix(&lattice, 1);
  Connect(&lattice, lattice.begin_, a);
  Connect(&lattice, a, lattice.end_);
  NumberStates(&lattice);
  EXPECT_EQ(lattice.num_states, 3);
  EXPECT_EQ(lone->id(), kUnsetId);
  EXPECT_EQ(lattice.states().back().get(), lone);
}

// The patterns contain the local names end_ and edges_ of NumberStates, so renaming those breaks
// this test.
TEST(HwLatticeNumberingDeathTest, UnreachedEndAndFallingEdges) {
  EXPECT_DEATH(
      {
        SegmentationLattice lattice(Span(0, 3));
        Connect(&lattice, lattice.begin_, Prefix(&lattice, 1));
        NumberStates(&lattice);
      },
      "Check failed: end_->id\\(\\) != kUnsetId ");
  // end_ is reached here, so the first two checks pass and the stray edge between unreached states
  // is what fails.
  EXPECT_DEATH(
      {
        SegmentationLattice lattice(Span(0, 3));
        LatticeState* lone = Prefix(&lattice, 1);
        Connect(&lattice, lattice.begin_, lattice.end_);
        Connect(&lattice, lone, Prefix(&lattice, 2));
        NumberStates(&lattice);
      },
      "Check failed: edges_\\[i\\]->source\\(\\).id\\(\\) < edges_\\[i\\]->target\\(\\).id\\(\\) ");
}

// Number of states Kahn's algorithm takes out from begin_, over a plain copy of the adjacency.
int KahnCount(const SegmentationLattice& lattice) {
  // Counted from edges() alone, not from the states' lists or pending_in_edges, so a mistake in
  // those shows up as a difference.
  std::map<const LatticeState*, int> pending;
  for (const auto& edge : lattice.edges()) ++pending[&edge->target()];
  std::vector<const LatticeState*> ready = {lattice.begin_};
  int count = 0;
  while (!ready.empty()) {
    const LatticeState* state = ready.back();
    ready.pop_back();
    ++count;
    for (const auto& edge : lattice.edges()) {
      if (&edge->source() == state && --pending[&edge->target()] == 0) {
        ready.push_back(&edge->target());
      }
    }
  }
  return count;
}

// Random prefix lattices built in shuffled order: every state reached has a rising id, states_
// is sorted, num_states is Kahn's count, and edges leaving one state keep their insertion order.
TEST(HwLatticeNumberingTest, RandomLatticesAgreeWithKahn) {
  std::mt19937 rng(83);
  for (int round = 0; round < 500; ++round) {
    const int n = 2 + static_cast<int>(rng() % 7);
    SegmentationLattice lattice(Span(0, n));
    std::vector<int> ks;
    for (int k = 1; k < n; ++k) ks.push_back(k);
    std::shuffle(ks.begin(), ks.end(), rng);
    for (int k : ks) Prefix(&lattice, k);
    std::vector<std::pair<int, int>> spans;
    for (int j = 1; j <= n; ++j) {
      // The source lies in 0 ... j - 1, so by induction every state can be reached from begin_.
      // That is why num_states must be n + 1 below.
      spans.push_back({static_cast<int>(rng() % j), j});  // every state gets an in-edge
      for (int i = 0; i < j; ++i) {
        // May repeat the span pushed above, which gives parallel edges between the same two
        // states.
        if (rng() % 3 == 0) spans.push_back({i, j});
      }
    }
    std::shuffle(spans.begin(), spans.end(), rng);
    std::map<const LatticeEdge*, size_t> inserted;
    for (const auto& span : spans) {
      LatticeState* from = span.first == 0 ? lattice.begin_ : Prefix(&lattice, span.first);
      LatticeState* to = span.second == n ? lattice.end_ : Prefix(&lattice, span.second);
      // Only the order of these numbers matters: the map grows by one with each new edge, so they
      // rise in insertion order.
      inserted[Connect(&lattice, from, to)] = inserted.size();
    }
    const int expected = KahnCount(lattice);
    NumberStates(&lattice);
    ASSERT_EQ(lattice.num_states, expected);
    ASSERT_EQ(lattice.num_states, n + 1);
    for (size_t i = 0; i < lattice.states().size(); ++i) {
      ASSERT_EQ(lattice.states()[i]->id(), static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < lattice.edges().size(); ++i) {
      const LatticeEdge* edge = lattice.edges()[i].get();
      ASSERT_LT(edge->source().id(), edge->target().id());
      if (i == 0) continue;
      const LatticeEdge* before = lattice.edges()[i - 1].get();
      ASSERT_LE(before->source().id(), edge->source().id());
      // Edges of one source tie in the sort by source id, and a stable sort leaves ties in
      // insertion order.
      if (&before->source() == &edge->source()) {
        ASSERT_LT(inserted[before], inserted[edge]);
      }
    }
    ExpectValidLattice(lattice);
  }
}

// ---------------------------------------------------------------------------------------------
// Merged-state expansion.

TEST(HwLatticeNumberingTest, ExpandsAStateOfTwoSegmenters) {
  SegmentationLattice lattice(Span(0, 3));
  LatticeState* a = Prefix(&lattice, 1);
  LatticeState* s = Prefix(&lattice, 2);
  LatticeEdge* e0 = Connect(&lattice, lattice.begin_, s, "x");
  e0->segmenter_id = 0;
  e0->features = {{0, 1.5}};
  e0->segmenter_ids = {1};
  // s is entered by segmenter 0 from begin_ and by segmenter 2 from a, while a is entered by 2
  // alone, so only s is split.
  Connect(&lattice, lattice.begin_, a)->segmenter_id = 2;
  LatticeEdge* e2 = Connect(&lattice, a, s, "y");
  e2->segmenter_id = 2;
  // No segmenter here is 7, so finding it on the copy shows that in-edges keep their
  // previous_segmenter_id.
  e2->previous_segmenter_id = 7;
  LatticeEdge* out = Connect(&lattice, s, lattice.end_, "z");
  out->segmenter_id = 0;
  out->features = {{1, 2.0}};
  // Entered by one segmenter twice: not merged.
  ExpandMergedStatesLattice(&lattice);
  ExpectValidLattice(lattice);
  const std::vector<LatticeState*> states = Pointers(lattice.states());
  EXPECT_EQ(std::find(states.begin(), states.end(), s), states.end());
  ASSERT_EQ(lattice.states_by_consumed.at("[0, 2)").size(), 2u);
  LatticeState* copy0 = lattice.states_by_key.at(":[0, 2)::0:0");
  LatticeState* copy2 = lattice.states_by_key.at(":[0, 2)::0:2");
  // This is the original's key, which must have left the index.
  EXPECT_EQ(lattice.states_by_key.count(":[0, 2)::0:-1"), 0u);
  ASSERT_EQ(copy0->in_edges.size(), 1u);
  EXPECT_EQ(copy0->in_edges[0]->label, "x");
  EXPECT_EQ(copy0->in_edges[0]->features, (std::vector<std::pair<int32_t, double>>{{0, 1.5}}));
  EXPECT_EQ(copy0->in_edges[0]->segmenter_ids, std::vector<int32_t>{1});
  ASSERT_EQ(copy2->in_edges.size(), 1u);
  EXPECT_EQ(copy2->in_edges[0]->previous_segmenter_id, 7);
  EXPECT_EQ(&copy2->in_edges[0]->source(), a);
  ASSERT_EQ(lattice.end_->in_edges.size(), 2u);
  for (const LatticeState* copy : {copy0, copy2}) {
    ASSERT_EQ(copy->out_edges.size(), 1u);
    const LatticeEdge* edge = copy->out_edges[0];
    // Only the previous id comes from the copy; the edge's own segmenter stays 0 on both.
    EXPECT_EQ(edge->previous_segmenter_id, copy->segmenter_id);
    EXPECT_EQ(edge->segmenter_id, 0);
    EXPECT_EQ(edge->label, "z");
    EXPECT_EQ(edge->features, (std::vector<std::pair<int32_t, double>>{{1, 2.0}}));
  }
  EXPECT_EQ(lattice.edges().size(), 5u);  // begin->a, two copies in, two copies out
  NumberStates(&lattice);
  EXPECT_EQ(lattice.num_states, 5);
}

TEST(HwLatticeNumberingTest, OneSegmenterIsNotMerged) {
  SegmentationLattice lattice(Span(0, 3));
  LatticeState* a = Prefix(&lattice, 1);
  LatticeState* s = Prefix(&lattice, 2);
  for (auto edge : {Connect(&lattice, lattice.begin_, a), Connect(&lattice, lattice.begin_, s),
                    Connect(&lattice, a, s), Connect(&lattice, s, lattice.end_)}) {
    // s has two in-edges, but the set of their segmenters is {1}, short of the two that make a
    // merged state.
    edge->segmenter_id = 1;
  }
  const std::vector<LatticeEdge*> edges = Pointers(lattice.edges());
  ExpandMergedStatesLattice(&lattice);
  EXPECT_EQ(lattice.states().size(), 4u);
  EXPECT_EQ(s->in_edges.size(), 2u);
  const std::vector<LatticeEdge*> after = Pointers(lattice.edges());
  // Compared as sets because numbering sorts the edge list; the same pointers show that no edge
  // was replaced by a copy.
  EXPECT_EQ(std::set<LatticeEdge*>(after.begin(), after.end()),
            std::set<LatticeEdge*>(edges.begin(), edges.end()));
}

// Leaves out the states and previous_segmenter_id, which expansion is meant to change.
typedef std::vector<std::tuple<std::string, std::string, int32_t>> Path;

// Every begin->end path as its (sub-ink set, label, segmenter) sequence.
void Paths(const LatticeState* state, const LatticeState* end, Path* prefix,
           std::multiset<Path>* paths) {
  if (state == end) {
    // Edges that are alike can give equal paths, so a multiset is needed to notice a lost or added
    // duplicate.
    paths->insert(*prefix);
    return;
  }
  for (const LatticeEdge* edge : state->out_edges) {
    prefix->emplace_back(edge->sub_ink_info->substrokes.ToString(), edge->label,
                         edge->segmenter_id);
    Paths(&edge->target(), end, prefix, paths);
    // Undoes the push, so the caller gets its prefix back unchanged and the test below can use one
    // Path for both walks.
    prefix->pop_back();
  }
}

// Lattices of three segmenters, each cutting the ink at its own random cuts and joining up to
// three pieces per edge, over shared states: expansion keeps every path one to one, the edges
// leaving a copy carry its segmenter, and no state is entered by two segmenters.
TEST(HwLatticeNumberingTest, ExpansionKeepsEveryPath) {
  std::mt19937 rng(66);
  int merged_lattices = 0;
  for (int round = 0; round < 200; ++round) {
    const int n = 3 + static_cast<int>(rng() % 5);
    SegmentationLattice lattice(Span(0, n));
    for (int32_t segmenter = 0; segmenter < 3; ++segmenter) {
      std::vector<int> cuts = {0};
      for (int k = 1; k < n; ++k) {
        if (rng() % 2 == 0) cuts.push_back(k);
      }
      cuts.push_back(n);
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Cuts {0, 2, 5} give the edges 0-2, 0-5 and 2-5. Segmenters that cut at the same k meet
        // in one prefix state, which is what makes it merged.
        for (size_t j = i + 1; j < cuts.size() && j <= i + 3; ++j) {
          LatticeState* from = cuts[i] == 0 ? lattice.begin_ : Prefix(&lattice, cuts[i]);
          LatticeState* added = nullptr;
          LatticeEdge* edge = lattice.AddSubInkEdge(from, Span(cuts[i], cuts[j]),
                                                    std::string(1, 'a' + rng() % 3), false, &added);
          edge->segmenter_id = segmenter;
        }
      }
    }
    std::multiset<Path> before, after;
    Path prefix;
    Paths(lattice.begin_, lattice.end_, &prefix, &before);
    const size_t states = lattice.states().size();
    ExpandMergedStatesLattice(&lattice);
    ExpectValidLattice(lattice);
    Paths(lattice.begin_, lattice.end_, &prefix, &after);
    ASSERT_EQ(after, before);
    // Splitting a state into k copies adds k - 1 states, so a higher count means that something
    // was split.
    if (lattice.states().size() > states) ++merged_lattices;
    for (const auto& state : lattice.states()) {
      std::set<int32_t> entering;
      for (const LatticeEdge* edge : state->in_edges) entering.insert(edge->segmenter_id);
      if (state.get() != lattice.end_) {
        ASSERT_LE(entering.size(), 1u) << state->Key();
      }
      if (state->segmenter_id == -1) continue;
      // Equality also demands that the copy has an in-edge at all.
      ASSERT_EQ(entering, std::set<int32_t>{state->segmenter_id});
      for (const LatticeEdge* edge : state->out_edges) {
        ASSERT_EQ(edge->previous_segmenter_id, state->segmenter_id);
      }
    }
    NumberStates(&lattice);
    EXPECT_EQ(lattice.num_states, static_cast<int32_t>(lattice.states().size()));
  }
  // Keeps the path comparison meaningful: with few merged states expansion would have little to
  // change.
  EXPECT_GT(merged_lattices, 150);
}

}  // namespace
}  // namespace research_handwriting
