/*
 * Builds small segmentation lattices by hand or from seeded random numbers and checks their graph
 * structure, their lookup indexes and the exact text of their state keys. Substroke sets go in
 * through Set, edges and states are added through the lattice's own calls, and the results are
 * read back as pointers, key strings or the counts in DebugString. Many tests finish with
 * ExpectValidLattice, which checks the lattice as a whole after the specific expectations. The
 * truncation tests first record what the end predicates would keep, then truncate and compare,
 * because names must be read while the objects still exist.
 */
#include "research/handwriting/segmentation/lattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice_testing.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using lattice_testing::ExpectValidLattice;

// Intervals are half-open, so {0, 3} stands for substrokes 0, 1 and 2 and prints as "[0, 3)". An
// empty list gives the empty set, which prints as an empty string.
IntervalSet Set(const std::vector<IntervalSet::Interval>& intervals) {
  IntervalSet set;
  for (const auto& x : intervals) set.Add(x);
  return set;
}

TEST(SegmentationLatticeTest, ConstructorKeysAndDebugString) {
  SegmentationLattice lattice(Set({{0, 3}}));
  ExpectValidLattice(lattice);
  EXPECT_EQ(lattice.DebugString(), "states:2 edges:0 subink_infos:0");
  // A key joins five parts with colons: previous consumed set, consumed set, label, pre-context
  // count and segmenter id. The begin state has the first three empty, then 0 and -1, hence
  // ":::0:-1". A change to this format breaks the string lookups below as well as these
  // comparisons.
  EXPECT_EQ(lattice.begin_->Key(), ":::0:-1");
  EXPECT_EQ(lattice.end_->Key(), ":[0, 3)::0:-1");
  EXPECT_EQ(lattice.states_by_key.at(":::0:-1"), lattice.begin_);
  EXPECT_EQ(lattice.states_by_consumed.at("[0, 3)").front(), lattice.end_);
  // A new state has no id until set_id is called. The unset value is the largest 32-bit integer,
  // so in an ascending order by id such a state cannot come before one with a smaller id.
  EXPECT_EQ(lattice.begin_->id(), kUnsetId);
  EXPECT_EQ(kUnsetId, 2147483647);
}

TEST(SegmentationLatticeTest, GetOrAddState) {
  SegmentationLattice lattice(Set({{0, 3}}));
  // Once the whole ink is consumed, the pre-context count and the segmenter id no longer separate
  // states. Counts 0 and 2, and segmenter 4 below, all lead to the single end_ instead of adding a
  // state.
  for (int pre_context : {0, 2}) {
    auto end = lattice.GetOrAddState(lattice.begin_, Set({{0, 3}}), pre_context, -1);
    EXPECT_EQ(end.first, lattice.end_);
    EXPECT_FALSE(end.second);
  }
  EXPECT_EQ(lattice.GetOrAddState(lattice.begin_, Set({{0, 3}}), 0, 4).first, lattice.end_);

  // A partial set gets its own state on the first request, and second reports whether it was
  // created. The same request again returns the same pointer with false.
  auto first = lattice.GetOrAddState(lattice.begin_, Set({{0, 1}}), 0, -1);
  EXPECT_TRUE(first.second);
  EXPECT_EQ(first.first->Key(), ":[0, 1)::0:-1");
  auto again = lattice.GetOrAddState(lattice.begin_, Set({{0, 1}}), 0, -1);
  EXPECT_EQ(again.first, first.first);
  EXPECT_FALSE(again.second);
  // Another segmenter: another state with the same consumed set.
  auto other = lattice.GetOrAddState(lattice.begin_, Set({{0, 1}}), 0, 2);
  EXPECT_TRUE(other.second);
  EXPECT_NE(other.first, first.first);
  EXPECT_EQ(other.first->Key(), ":[0, 1)::0:2");
  EXPECT_EQ(lattice.states_by_consumed.at("[0, 1)").size(), 2u);
  // From a state, the added set joins its consumed set.
  auto next = lattice.GetOrAddState(first.first, Set({{2, 3}}), 0, -1);
  // The gap at substroke 1 stays visible: joining [0, 1) and [2, 3) must not be widened to [0, 3),
  // which would wrongly reach the end state.
  EXPECT_EQ(next.first->consumed.ToString(), "[0, 1) [2, 3)");
  // Five states are begin, end, the two over [0, 1) that differ by segmenter, and the one over [0,
  // 1) [2, 3).
  EXPECT_EQ(lattice.states().size(), 5u);
  ExpectValidLattice(lattice);
}

// Suites whose name ends in DeathTest are run by googletest before the others, which keeps the
// forking ahead of the test below that starts threads.
TEST(SegmentationLatticeDeathTest, PreContextAndSegmenterTogetherAreFatal) {
  SegmentationLattice lattice(Set({{0, 3}}));
  // A pre-context count of 1 together with segmenter 0 breaks the rule that at most one of the two
  // may be set. The pipes are escaped because the expected text is a regular expression.
  EXPECT_DEATH(lattice.GetOrAddState(lattice.begin_, Set({{0, 1}}), 1, 0),
               "Check failed: num_pre_context_consumed == 0 \\|\\| segmenter_id == -1 For "
               "constructing pre context states, segmenter_id needs to be set to -1, and when "
               "expanding merged states, num_pre_context_consumed needs to be set to 0");
}

TEST(SegmentationLatticeTest, SubInkEdgesShareTheirSubInkInfo) {
  SegmentationLattice lattice(Set({{0, 3}}));
  LatticeState* added = nullptr;
  // The last argument reports the target only when this call created it, and is set to null
  // otherwise. Callers can therefore use it to tell new states from ones already known.
  LatticeEdge* a = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(&a->target(), added);
  EXPECT_EQ(&a->source(), lattice.begin_);
  ASSERT_NE(a->sub_ink_info, nullptr);
  EXPECT_EQ(a->sub_ink_info->substrokes.ToString(), "[0, 1)");
  EXPECT_FALSE(a->kept || a->sub_ink_info->kept);
  EXPECT_EQ(a->segmenter_id, -1);
  EXPECT_EQ(a->previous_segmenter_id, -1);
  EXPECT_FALSE(a->IsAssociatedWithASegmenter());
  // An identical call still adds a second, parallel edge. Only the target state and the SubInkInfo
  // are shared, so changing the info through one edge changes it for the other.
  LatticeEdge* b = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(b->sub_ink_info, a->sub_ink_info);
  EXPECT_EQ(&b->target(), &a->target());
  // Adding [1, 3) to [0, 1) completes the ink, so the edge goes to the existing end_ and no state
  // is reported as added.
  LatticeEdge* c = lattice.AddSubInkEdge(a->target_, Set({{1, 3}}), "", false, &added);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(&c->target(), lattice.end_);
  // Edges are counted one by one but infos by substroke set: a and b share the one for [0, 1), and
  // c brings the one for [1, 3).
  EXPECT_EQ(lattice.DebugString(), "states:3 edges:3 subink_infos:2");
  ExpectValidLattice(lattice);
}

TEST(SegmentationLatticeTest, FindOutEdge) {
  SegmentationLattice lattice(Set({{0, 4}}));
  LatticeState* added = nullptr;
  LatticeEdge* plain = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &added);
  LatticeEdge* other = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &added);
  // Two edges now read the same substrokes into the same state and differ only by segmenter id, so
  // the lookup has to compare both the set and the id.
  other->segmenter_id = 3;
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 3}}), "", false, &added);
  LatticeEdge* found = plain;
  EXPECT_TRUE(lattice.FindOutEdge(lattice.begin_, Set({{0, 2}}), -1, &found));
  EXPECT_EQ(found, plain);
  EXPECT_TRUE(lattice.FindOutEdge(lattice.begin_, Set({{0, 2}}), 3, &found));
  EXPECT_EQ(found, other);
  // A failed lookup overwrites the result with null, so the pointer found by the previous call
  // does not linger.
  EXPECT_FALSE(lattice.FindOutEdge(lattice.begin_, Set({{0, 2}}), 5, &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(lattice.FindOutEdge(lattice.begin_, Set({{1, 2}}), -1, &found));
  // The set {0, 1}, {2, 3} starts like the stored edges and has the same upper bound as [0, 3),
  // yet matches none of them. Sets must be equal in full, not just in their outer bounds.
  EXPECT_TRUE(lattice.FindOutEdge(lattice.begin_, Set({{0, 1}, {2, 3}}), -1, &found) == false);
}

TEST(SegmentationLatticeTest, FeatureIndicesAndWeights) {
  SegmentationLattice lattice(Set({{0, 1}}));
  // Starts with a stale entry to show that the output is replaced, not appended to. With no
  // features registered the result is empty.
  std::vector<double> weights = {3};
  lattice.GetFeatureWeights(varkel::DecoderWeights(), &weights);
  EXPECT_TRUE(weights.empty());
  // Indices are given out in order of first use and stay fixed for a name, so they also serve as
  // positions in feature_names and in the weight vector.
  EXPECT_EQ(lattice.GetOrAddFeatureIndex("a"), 0);
  EXPECT_EQ(lattice.GetOrAddFeatureIndex("b"), 1);
  EXPECT_EQ(lattice.GetOrAddFeatureIndex("a"), 0);
  EXPECT_EQ(lattice.feature_names, (std::vector<std::string>{"a", "b"}));
  varkel::DecoderWeights decoder_weights;
  decoder_weights.set_default_weight(0.5);
  auto* w = decoder_weights.add_weight();
  w->set_name("b");
  w->set_weight(2);
  lattice.GetFeatureWeights(decoder_weights, &weights);
  // Weights follow feature index order, not the order in the decoder weights: "a" has no entry and
  // takes the default 0.5, while "b" takes its own 2.
  EXPECT_EQ(weights, (std::vector<double>{0.5, 2}));
  ExpectValidLattice(lattice);
}

// TakeOut hands the very objects that leave to its result, in order, keeps the others in order,
// and deletes nothing until the result goes.
TEST(SegmentationLatticeTest, TakeOutMovesOwnershipInOrder) {
  struct Counted {
    Counted(int v, int* d) : value(v), deleted(d) {}
    // Counts destructions through a pointer to the caller's counter, so the test can tell a moved
    // object from one that was deleted.
    ~Counted() { ++*deleted; }
    int value;
    int* deleted;
  };
  const struct {
    int divisor;
    std::vector<size_t> leaving;
  } cases[] = {{3, {0, 3, 6}}, {1, {0, 1, 2, 3, 4, 5, 6}}, {10, {0}}, {-1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    int deleted = 0;
    std::vector<std::unique_ptr<Counted>> list;
    list.reserve(7);
    for (int v = 0; v < 7; ++v) list.push_back(std::make_unique<Counted>(v, &deleted));
    // Raw addresses are recorded before the call, so the comparisons below prove that the same
    // objects moved and that no copies were made.
    const std::vector<Counted*> before = lattice_testing::Pointers(list);
    std::vector<Counted*> expected_taken, expected_left;
    for (size_t i = 0; i < before.size(); ++i) {
      const bool leaves = std::find(c.leaving.begin(), c.leaving.end(), i) != c.leaving.end();
      (leaves ? expected_taken : expected_left).push_back(before[i]);
    }
    {
      // The inner scope sets the lifetime of the result: nothing is deleted while taken lives, and
      // when it closes the counter must equal the number of objects that left.
      const std::vector<std::unique_ptr<Counted>> taken = TakeOut(
          &list, [&c](const Counted* x) { return c.divisor > 0 && x->value % c.divisor == 0; });
      EXPECT_EQ(deleted, 0);
      EXPECT_EQ(lattice_testing::Pointers(taken), expected_taken);
      EXPECT_EQ(lattice_testing::Pointers(list), expected_left);
    }
    EXPECT_EQ(deleted, static_cast<int>(c.leaving.size()));
  }
}

TEST(SegmentationLatticeTest, RebuildEdgeListsForgetsRemovedEdges) {
  SegmentationLattice lattice(Set({{0, 2}}));
  LatticeState* added = nullptr;
  LatticeEdge* first = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  lattice.AddSubInkEdge(added, Set({{1, 2}}), "", false, &added);
  LatticeEdge* whole = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &added);
  ASSERT_EQ(lattice.edges().front().get(), first);
  // The removed edge is still owned by this list, but the begin state must already have dropped
  // its pointer to it. Otherwise DeleteEdges below would leave a dangling entry in out_edges.
  OwnedEdges removed =
      lattice.TakeOutEdges([first](const LatticeEdge* edge) { return edge == first; });
  EXPECT_EQ(lattice.begin_->out_edges, (std::vector<LatticeEdge*>{whole}));
  ExpectValidLattice(lattice);
  SegmentationLattice::DeleteEdges(&removed);
  EXPECT_TRUE(removed.empty());
  // Null is accepted by both delete functions, so a caller with nothing to delete needs no check
  // of its own.
  SegmentationLattice::DeleteEdges(nullptr);
  SegmentationLattice::DeleteStates(nullptr);
}

TEST(SegmentationLatticeTest, SubInkInfoOfAState) {
  SegmentationLattice lattice(Set({{0, 3}}));
  LatticeState* added = nullptr;
  // Passing true with a label makes the target remember the set it came from and the label. The
  // next state's key thus begins with "[0, 1)", where the edges added with false above left the
  // label part empty.
  LatticeEdge* edge = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "x", true, &added);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Key(), ":[0, 1):x:0:-1");
  LatticeEdge* next = lattice.AddSubInkEdge(added, Set({{1, 2}}), "y", true, &added);
  EXPECT_EQ(added->Key(), "[0, 1):[0, 2):y:0:-1");
  // The info is found by the substrokes the state added: [0, 2) without [0, 1) leaves [1, 2), the
  // set of the edge that led here. The first lookup also stores the pointer in sub_ink_info_cache.
  EXPECT_EQ(added->GetSubInkInfo(lattice), next->sub_ink_info);
  EXPECT_EQ(added->sub_ink_info_cache, next->sub_ink_info);
  EXPECT_EQ(edge->target_->GetSubInkInfo(lattice), edge->sub_ink_info);
  // No sub-ink for the begin state's (empty) difference.
  EXPECT_EQ(lattice.begin_->GetSubInkInfo(lattice), nullptr);
  ExpectValidLattice(lattice);
}

TEST(SegmentationLatticeTest, OrdersAndEndPredicates) {
  LatticeState a, b;
  a.set_id(1);
  b.set_id(2);
  EXPECT_TRUE(CompareStatesById(&a, &b));
  EXPECT_FALSE(CompareStatesById(&b, &a));
  LatticeEdge from_a, from_b;
  // Both ends of each edge are the same state, so the edge results below follow from that state's
  // id and consumed set alone.
  from_a.source_ = from_a.target_ = &a;
  from_b.source_ = from_b.target_ = &b;
  EXPECT_TRUE(CompareEdgesBySourceId(&from_a, &from_b));
  EXPECT_FALSE(CompareEdgesBySourceId(&from_b, &from_a));

  b.consumed = Set({{0, 2}, {4, 5}});
  // The limit is the index of the last allowed substroke, inclusive, and -1 allows none, so only
  // an empty set passes it. The set [0, 2) [4, 5) has 4 as its last substroke and therefore passes
  // 4 but fails 3.
  EXPECT_TRUE(StateEndsBy(&a, -1));
  EXPECT_TRUE(StateEndsBy(&b, 4));
  EXPECT_FALSE(StateEndsBy(&b, 3));
  EXPECT_TRUE(EdgeEndsBy(&from_b, 4));
  EXPECT_FALSE(EdgeEndsBy(&from_b, 3));
  SubInkInfo info;
  info.substrokes = Set({{2, 3}});
  EXPECT_TRUE(SubInkInfoEndsBy(&info, 2));
  EXPECT_FALSE(SubInkInfoEndsBy(&info, 1));
}

TEST(SegmentationLatticeTest, PreContextChainTakesOverTheBeginEdges) {
  SegmentationLattice lattice(Set({{0, 2}}));
  LatticeState* added = nullptr;
  LatticeEdge* e1 = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  // Fills the edge's fields with distinct values, so that any field lost when the edge changes its
  // source shows up below.
  e1->label = "q";
  e1->features = {{lattice.GetOrAddFeatureIndex("Cut0"), 1.5}};
  e1->segmenter_ids = {1, 2};
  e1->segmenter_id = 1;
  e1->previous_segmenter_id = 0;
  // Saved here because the next call overwrites added with null on reaching the end state.
  LatticeState* middle = added;
  lattice.AddSubInkEdge(middle, Set({{1, 2}}), "", false, &added);
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &added);
  const size_t edges_before = lattice.edges().size();

  LabelRewriter rewriter;
  // An empty string and the byte 0xff, which is not valid UTF-8, both insert nothing and return 0.
  // The edge count checked after them shows that the lattice is left as it was.
  EXPECT_EQ(lattice.InsertPrecontext("", rewriter, false), 0);
  EXPECT_EQ(lattice.InsertPrecontext("\xff", rewriter, false), 0);
  EXPECT_EQ(lattice.edges().size(), edges_before);
  EXPECT_EQ(lattice.InsertPrecontext("ab", rewriter, false), 2);
  ExpectValidLattice(lattice);
  // Two characters add two edges. The edges that left begin are moved, not duplicated, so 3
  // becomes 5.
  EXPECT_EQ(lattice.edges().size(), edges_before + 2);

  // Begin now has the chain as its sole way out: begin to "a" to "b", and only then the former
  // begin edges. No path can skip the pre-context.
  ASSERT_EQ(lattice.begin_->out_edges.size(), 1u);
  const LatticeEdge* a = lattice.begin_->out_edges[0];
  EXPECT_EQ(a->label, "a");
  // Pre-context edges read no ink and so have no SubInkInfo. Code that walks the edges must allow
  // for null here.
  EXPECT_EQ(a->sub_ink_info, nullptr);
  // The consumed set stays empty along the chain. Only the pre-context count, 1 and then 2, keeps
  // these states apart from begin and from each other.
  EXPECT_EQ(a->target().Key(), ":::1:-1");
  ASSERT_EQ(a->target().out_edges.size(), 1u);
  const LatticeEdge* b = a->target().out_edges[0];
  EXPECT_EQ(b->label, "b");
  EXPECT_EQ(b->target().Key(), ":::2:-1");
  EXPECT_TRUE(b->target().label.empty());
  const std::vector<LatticeEdge*>& moved = b->target().out_edges;
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(&moved[0]->target(), middle);
  EXPECT_EQ(moved[0]->label, "q");
  EXPECT_EQ(moved[0]->features.size(), 1u);
  EXPECT_EQ(moved[0]->features[0].second, 1.5);
  EXPECT_EQ(moved[0]->segmenter_ids, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(moved[0]->segmenter_id, 1);
  EXPECT_EQ(moved[0]->previous_segmenter_id, 0);
  EXPECT_EQ(moved[0]->sub_ink_info->substrokes.ToString(), "[0, 1)");
  EXPECT_EQ(&moved[1]->target(), lattice.end_);
  // The moved edges went to the end of edges_.
  EXPECT_EQ(lattice.edges().back().get(), moved[1]);
}

TEST(SegmentationLatticeTest, SpaceStates) {
  SegmentationLattice lattice(Set({{0, 2}}));
  auto space = lattice.GetOrAddSpaceState(lattice.begin_, " ");
  EXPECT_TRUE(space.second);
  EXPECT_EQ(space.first->label, " ");
  // The bytes are the UTF-8 form of U+200B, the zero-width space. It maps to the same state as a
  // plain space, so the two kinds never lead to separate states here.
  auto zwsp = lattice.GetOrAddSpaceState(lattice.begin_, "\xe2\x80\x8b");
  EXPECT_EQ(zwsp.first, space.first);
  EXPECT_FALSE(zwsp.second);
  auto after_end = lattice.GetOrAddSpaceState(lattice.end_, " ");
  EXPECT_TRUE(after_end.second);
  EXPECT_NE(after_end.first, lattice.end_);
  EXPECT_EQ(after_end.first->Key(), ":[0, 2): :0:-1");
  EXPECT_EQ(lattice.states_by_consumed.at("[0, 2)").size(), 2u);
  // Begin, end and one space state after each of them make four. Asking for space states adds no
  // edges.
  EXPECT_EQ(lattice.DebugString(), "states:4 edges:0 subink_infos:0");
  // The one end state is end_: the space state after it differs by its label only.
  EXPECT_EQ(after_end.first->consumed, lattice.end_->consumed);
}

TEST(SegmentationLatticeTest, BigramStates) {
  SegmentationLattice lattice(Set({{0, 3}}));
  // In bigram states the label is part of the identity: "x" and "y" over the same substrokes are
  // two states, while a repeated "x" finds the first one.
  auto x = lattice.GetOrAddBigramState(lattice.begin_, Set({{0, 1}}), "x");
  auto y = lattice.GetOrAddBigramState(lattice.begin_, Set({{0, 1}}), "y");
  auto x_again = lattice.GetOrAddBigramState(lattice.begin_, Set({{0, 1}}), "x");
  EXPECT_TRUE(x.second && y.second);
  EXPECT_NE(x.first, y.first);
  EXPECT_EQ(x_again.first, x.first);
  EXPECT_FALSE(x_again.second);
  EXPECT_EQ(x.first->previous_consumed.ToString(), "");
  // Completing the ink leads to the shared end_ whatever the label, so "z" creates no state.
  auto end = lattice.GetOrAddBigramState(x.first, Set({{1, 3}}), "z");
  EXPECT_EQ(end.first, lattice.end_);
  EXPECT_FALSE(end.second);
  // A space after x: label "x ", same sets, not listed by consumed set.
  auto space = lattice.GetOrAddBigramState(x.first, IntervalSet(), " ");
  EXPECT_TRUE(space.second);
  EXPECT_EQ(space.first->label, "x ");
  EXPECT_EQ(space.first->Key(), ":[0, 1):x :0:-1");
  const auto& listed = lattice.states_by_consumed.at("[0, 1)");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), space.first), 0);
  EXPECT_EQ(listed.size(), 2u);
  ExpectValidLattice(lattice);
}

TEST(SegmentationLatticeDeathTest, NonSpaceLabelsOfSpaceStatesAreFatal) {
  SegmentationLattice lattice(Set({{0, 2}}));
  EXPECT_DEATH(lattice.GetOrAddSpaceState(lattice.begin_, "x"),
               "Check failed: \" \" == label \\|\\| \"\\\\u200b\" == label \n");
  EXPECT_DEATH(lattice.GetOrAddBigramState(lattice.begin_, IntervalSet(), "x"),
               "Check failed: \" \" == label \\|\\| \"\\\\u200b\" == label Attempted to add a "
               "non-space bigram state with no substroke\\.");
}

TEST(SubInkInfoTest, TimeRange) {
  const auto stroke_times = [](Ink* ink, const std::vector<float>& times) {
    Stroke* stroke = ink->add_strokes();
    for (float t : times) {
      stroke->add_x(0);
      stroke->add_y(0);
      stroke->add_t(t);
    }
  };
  SubInkInfo info;
  Ink ink;
  // Starts from 9 so that the zeros prove the range is written even when the ink has no strokes.
  info.min_time = info.max_time = 9;
  info.SetTimeRange(ink);
  EXPECT_EQ(info.min_time, 0.0f);
  EXPECT_EQ(info.max_time, 0.0f);
  stroke_times(&ink, {5, 7});
  stroke_times(&ink, {3, 6});
  info.SetTimeRange(ink);
  // The minimum comes from the second stroke and the maximum from the first, so the range must
  // look at all strokes and not rely on their order.
  EXPECT_EQ(info.min_time, 3.0f);
  EXPECT_EQ(info.max_time, 7.0f);
  // One stroke without points resets the whole range to 0, even though the other two still have
  // times.
  stroke_times(&ink, {});
  info.SetTimeRange(ink);
  EXPECT_EQ(info.min_time, 0.0f);
  EXPECT_EQ(info.max_time, 0.0f);
}

TEST(SubInkInfoTest, StrokeCoverage) {
  // Cut points: cut 0 inside a stroke (point 4), cut 1 at a stroke start, cut 2 inside.
  Cuts cuts;
  // Cut k lies between substrokes k and k + 1, so an interval {a, b} starts at cut a - 1 and ends
  // at cut b - 1. Point 0 means the cut falls on a stroke boundary; any other point is inside a
  // stroke.
  for (int point : {4, 0, 3}) {
    Cut* cut = cuts.add_cuts();
    cut->set_stroke(0);
    cut->set_point(point);
  }
  Cuts stroke_starts;
  for (int i = 0; i < 3; ++i) {
    Cut* cut = stroke_starts.add_cuts();
    cut->set_stroke(i + 1);
    cut->set_point(0);
  }
  const struct {
    std::vector<IntervalSet::Interval> substrokes;
    const Cuts& cuts;
    bool whole, mid;
  } kCases[] = {
      {{{0, 1}}, stroke_starts, true, false},
      {{{1, 3}}, stroke_starts, true, false},
      {{{0, 1}, {2, 4}}, stroke_starts, true, false},
      {{{0, 1}}, cuts, false, false},
      {{{1, 2}}, cuts, false, true},
      {{{2, 3}}, cuts, false, false},
      {{{3, 4}}, cuts, false, true},
      {{{0, 2}}, cuts, true, false},
      {{{0, 2}, {3, 4}}, cuts, false, false},
      // Indices past the cuts name no cut.
      {{{7, 9}}, cuts, true, false},
      // An empty set is whole.
      {{}, cuts, true, false},
  };
  for (const auto& c : kCases) {
    SubInkInfo info;
    info.substrokes = Set(c.substrokes);
    // Both flags are preset to the opposite of the expected value, so a flag that is never written
    // fails the case.
    info.whole_strokes = !c.whole;
    info.starts_mid_stroke = !c.mid;
    info.ComputeStrokeCoverage(c.cuts);
    EXPECT_EQ(info.whole_strokes, c.whole) << info.substrokes.ToString();
    EXPECT_EQ(info.starts_mid_stroke, c.mid) << info.substrokes.ToString();
  }
}

TEST(SegmentationLatticeTest, WorkersFillDistinctSubInkInfos) {
  SegmentationLattice lattice(Set({{0, 8}}));
  LatticeState* added = nullptr;
  for (int i = 0; i < 8; ++i) {
    // All infos are created here, before any thread starts, because the workers read the list
    // without a lock and it must not grow under them.
    lattice.AddSubInkEdge(lattice.begin_, Set({{0, i + 1}}), "", false, &added);
  }
  ASSERT_EQ(lattice.sub_ink_infos().size(), 8u);
  std::vector<std::thread> workers;
  workers.reserve(4);
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&lattice, w] {
      // Worker w takes indices w and w + 4, so no two threads write to the same info. Work on one
      // info must stay within that info for this to hold without locking.
      for (size_t i = w; i < lattice.sub_ink_infos().size(); i += 4) {
        SubInkInfo* info = lattice.sub_ink_infos()[i].get();
        Ink ink;
        Stroke* stroke = ink.add_strokes();
        stroke->add_x(0);
        stroke->add_y(0);
        stroke->add_t(static_cast<float>(i));
        info->SetTimeRange(ink);
        info->bounding_box.set_max_x(static_cast<float>(i));
        info->labels.add_response();
      }
    });
  }
  // All workers must be joined before the main thread reads the fields they wrote.
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < lattice.sub_ink_infos().size(); ++i) {
    EXPECT_EQ(lattice.sub_ink_infos()[i]->min_time, static_cast<float>(i));
    EXPECT_EQ(lattice.sub_ink_infos()[i]->labels.response_size(), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Truncation.

// A lattice over `n` substrokes whose edges read one to three substrokes each, taken from the
// lowest ones not consumed yet and now and then one later substroke first (a delayed stroke).
void BuildRandomLattice(std::mt19937* rng, int n, SegmentationLattice* lattice) {
  std::vector<LatticeState*> open = {lattice->begin_};
  // Walks by index because open grows inside the loop, which would invalidate iterators. At most
  // 40 states are expanded, which bounds the size of the lattice.
  for (size_t next = 0; next < open.size() && next < 40; ++next) {
    LatticeState* from = open[next];
    for (int edge = 0; edge < 3; ++edge) {
      std::vector<int> consumed, free;
      from->consumed.ToVector(&consumed);
      for (int k = 0; k < n; ++k) {
        if (std::find(consumed.begin(), consumed.end(), k) == consumed.end()) free.push_back(k);
      }
      if (free.empty()) break;
      IntervalSet piece;
      const size_t take = 1 + (*rng)() % std::min<size_t>(3, free.size());
      for (size_t i = 0; i < take; ++i) piece.Add({free[i], free[i] + 1});
      // The size test makes sure at least one free substroke lies between the piece and the
      // delayed one. With 1 to 5 free and take 2, the piece is [1, 3) plus 5, leaving 3 and 4 for
      // later edges.
      if (free.size() > take + 1 && (*rng)() % 4 == 0) piece.Add({free.back(), free.back() + 1});
      LatticeState* added = nullptr;
      // The label depends on the loop index, so parallel edges with the same ends still get
      // different names in EdgeName.
      lattice->AddSubInkEdge(from, piece, std::string(1, 'a' + edge), false, &added);
      if (added != nullptr) open.push_back(added);
    }
  }
}

std::string EdgeName(const LatticeEdge* edge) {
  return edge->source().Key() + ">" + edge->target().Key() + ">" + edge->label;
}

// At every substroke of random lattices, exactly what the end predicates keep remains, in its
// order; the first state without out edges is the end, the others are logged; all is kept.
TEST(HwLatticeTruncationTest, KeepsWhatThePredicatesKeep) {
  for (int seed = 0; seed < 30; ++seed) {
    const int n = 3 + seed % 4;
    for (int last = -1; last < n; ++last) {
      // Reseeding for each limit rebuilds the same lattice, so all values of last are tried on
      // equal graphs.
      std::mt19937 rng(seed);
      SegmentationLattice lattice(Set({{0, n}}));
      BuildRandomLattice(&rng, n, &lattice);
      // Names are kept as strings, not pointers, because truncation may delete the objects behind
      // them.
      std::vector<std::string> states, edges, infos;
      for (const auto& s : lattice.states()) {
        if (StateEndsBy(s.get(), last)) states.push_back(s->Key());
      }
      for (const auto& e : lattice.edges()) {
        if (EdgeEndsBy(e.get(), last)) edges.push_back(EdgeName(e.get()));
      }
      for (const auto& i : lattice.sub_ink_infos()) {
        if (SubInkInfoEndsBy(i.get(), last)) infos.push_back(i->substrokes.ToString());
      }
      // Fills the caches before truncating, so the check further down can catch a cached pointer
      // to an info that was removed.
      for (const auto& s : lattice.states()) s->GetSubInkInfo(lattice);
      hmm_testing::ScopedLogCapture log;
      lattice.TruncateToSubstroke(last);
      std::vector<std::string> states_after, edges_after, infos_after;
      for (const auto& s : lattice.states()) states_after.push_back(s->Key());
      for (const auto& e : lattice.edges()) edges_after.push_back(EdgeName(e.get()));
      for (const auto& i : lattice.sub_ink_infos()) {
        infos_after.push_back(i->substrokes.ToString());
      }
      ASSERT_EQ(states_after, states) << seed << " " << last;
      ASSERT_EQ(edges_after, edges);
      ASSERT_EQ(infos_after, infos);
      ExpectValidLattice(lattice);
      int ends = 0;
      for (const auto& s : lattice.states()) {
        if (!s->out_edges.empty()) continue;
        if (ends++ == 0) {
          EXPECT_EQ(lattice.end_, s.get());
        }
      }
      size_t errors = 0;
      for (const hmm_testing::LogEntry& entry : log.entries()) {
        errors += entry.text.find(
                      "Ambiguous end_. More than one state without out_edges.  "
                      "First end:  Second end: ") != std::string::npos;
      }
      // Each end beyond the first gives one error, so three ends give two.
      EXPECT_EQ(errors, static_cast<size_t>(ends - 1));
      for (const auto& s : lattice.states()) {
        EXPECT_TRUE(s->kept);
        if (s->sub_ink_info_cache != nullptr) {
          EXPECT_EQ(lattice.sub_ink_infos_by_key.at(s->sub_ink_info_cache->substrokes.ToString()),
                    s->sub_ink_info_cache);
        }
      }
      for (const auto& e : lattice.edges()) EXPECT_TRUE(e->kept);
      for (const auto& i : lattice.sub_ink_infos()) EXPECT_TRUE(i->kept);
      if (last == n - 1) {
        EXPECT_EQ(errors, 0u);
      }
    }
  }
}

TEST(HwLatticeTruncationTest, WholeInkAndNothing) {
  SegmentationLattice lattice(Set({{0, 3}}));
  LatticeState* added = nullptr;
  LatticeEdge* first = lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &added);
  lattice.AddSubInkEdge(added, Set({{1, 3}}), "", false, &added);
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 3}}), "", false, &added);
  LatticeState* end = lattice.end_;
  // The argument is the last substroke to keep, inclusive. With three substrokes, 2 keeps
  // everything, including the same end_ object.
  lattice.TruncateToSubstroke(2);
  EXPECT_EQ(lattice.DebugString(), "states:3 edges:3 subink_infos:3");
  EXPECT_EQ(lattice.end_, end);
  EXPECT_TRUE(first->kept);
  // Cutting to -1 leaves only the begin state, which then serves as end_ too. It runs on a lattice
  // that was already truncated once, so repeated calls are covered as well.
  lattice.TruncateToSubstroke(-1);
  EXPECT_EQ(lattice.DebugString(), "states:1 edges:0 subink_infos:0");
  EXPECT_EQ(lattice.end_, lattice.begin_);
  EXPECT_TRUE(lattice.begin_->kept);
  EXPECT_TRUE(lattice.sub_ink_infos_by_key.empty());
  ExpectValidLattice(lattice);
}

TEST(HwLatticeTruncationTest, TwoEndsAreLoggedAndTheFirstIsKept) {
  SegmentationLattice lattice(Set({{0, 3}}));
  LatticeState* a = nullptr;
  LatticeState* b = nullptr;
  LatticeState* none = nullptr;
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 1}}), "", false, &a);
  lattice.AddSubInkEdge(lattice.begin_, Set({{0, 2}}), "", false, &b);
  lattice.AddSubInkEdge(a, Set({{1, 3}}), "", false, &none);
  lattice.AddSubInkEdge(b, Set({{2, 3}}), "", false, &none);
  hmm_testing::ScopedLogCapture log;
  // Dropping substroke 2 removes the old end and both edges into it, leaving a over [0, 1) and b
  // over [0, 2) without out edges. The first in list order becomes end_, so a wins although b
  // covers more ink.
  lattice.TruncateToSubstroke(1);
  EXPECT_EQ(lattice.end_, a);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_NE(log.entries()[0].text.find("Ambiguous end_. More than one state without out_edges.  "
                                       "First end:  Second end: "),
            std::string::npos);
  // The other end stays in the lattice and in the index; only the entry for the removed full set
  // is gone.
  EXPECT_TRUE(lattice.states_by_consumed.count("[0, 2)"));
  EXPECT_FALSE(lattice.states_by_consumed.count("[0, 3)"));
}

}  // namespace
}  // namespace research_handwriting
