/*
 * Checks SegmentationLattice::MergeFrom, which extends a lattice settled up to substroke `a` with
 * whatever in a freshly built one reaches beyond `a`. Previous and TruncateAndKeep prepare the
 * settled side, and the first test predicts the merged edges as sorted text and compares them. The
 * second test builds both sides by hand to look at copies, feature ids and sharing. The merge
 * moves objects between owners, so ExpectNoPointerInto has to run while the fresh lattice is
 * alive; the first test then destroys that lattice and walks the merged one again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_testing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeCuts;
using hw_testing::MakeInk;
using lattice_testing::ExpectValidLattice;
using lattice_testing::Pointers;

IntervalSet SetOf(const std::vector<int>& members) {
  IntervalSet set;
  for (int m : members) set.Add({m, m + 1});
  return set;
}

// True if the set has a member greater than `a`: {0, 1} is beyond 0 but not beyond 1. An empty set
// is never beyond, not even for a = -1, so the begin state always counts as settled.
bool Beyond(const IntervalSet& set, int a) { return !set.empty() && set.last() > a; }

// What truncation leaves: what ends by substroke `a`, all kept, the registries rebuilt, end_ the
// state without out edges.
void TruncateAndKeep(SegmentationLattice* lattice, int a) {
  // What is dropped is deleted with these lists; taking out the edges refills the edge lists.
  const OwnedStates dropped_states =
      lattice->TakeOutStates([a](const LatticeState* s) { return !StateEndsBy(s, a); });
  // The dropped states are still alive in dropped_states, so the edges' ends can be read while
  // deciding which edges go.
  const OwnedEdges dropped_edges =
      lattice->TakeOutEdges([a](const LatticeEdge* e) { return !EdgeEndsBy(e, a); });
  const OwnedSubInkInfos dropped_infos = lattice->TakeOutSubInkInfos(
      [a](const SubInkInfo* info) { return !SubInkInfoEndsBy(info, a); });
  // The registries hold plain pointers, some of them to objects about to be deleted, so they are
  // emptied and refilled from what is left.
  lattice->states_by_key.clear();
  lattice->states_by_consumed.clear();
  lattice->sub_ink_infos_by_key.clear();
  for (const auto& s : lattice->states()) {
    s->kept = true;
    // The cached sub-ink may be among the dropped ones.
    s->sub_ink_info_cache = nullptr;
    lattice->states_by_key[s->Key()] = s.get();
    lattice->states_by_consumed[s->consumed.ToString()].push_back(s.get());
  }
  for (const auto& e : lattice->edges()) e->kept = true;
  for (const auto& info : lattice->sub_ink_infos()) {
    info->kept = true;
    lattice->sub_ink_infos_by_key[info->substrokes.ToString()] = info.get();
  }
  for (const auto& s : lattice->states()) {
    if (s->out_edges.empty()) lattice->end_ = s.get();
  }
}

// Names features instead of giving their ids, because the two lattices number them differently.
// Labels and feature values are not part of the text.
std::string EdgeText(const LatticeEdge& edge, const std::vector<std::string>& feature_names) {
  std::string text = "{" + edge.source().consumed.ToString() + "} " +
                     (edge.sub_ink_info ? edge.sub_ink_info->substrokes.ToString() : "none") +
                     " -> {" + edge.target().consumed.ToString() + "}" + (edge.kept ? " kept" : "");
  for (const auto& f : edge.features) text += " " + feature_names[f.first];
  return text;
}

std::vector<std::string> EdgeTexts(const SegmentationLattice& lattice) {
  std::vector<std::string> texts;
  for (const auto& e : lattice.edges()) texts.push_back(EdgeText(*e, lattice.feature_names));
  // Sorting makes the comparison independent of edge order. Duplicates stay, so the number of
  // equal edges still counts.
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Nothing the merged lattice lists points at what stayed with the fresh lattice.
void ExpectNoPointerInto(const SegmentationLattice& merged, const SegmentationLattice& fresh) {
  // Addresses of everything the fresh lattice still owns after the merge. Objects that moved are
  // no longer in its lists and so don't count as stayed.
  const std::set<const void*> stayed = [&fresh] {
    std::set<const void*> s;
    for (const auto& x : fresh.states()) s.insert(x.get());
    for (const auto& x : fresh.edges()) s.insert(x.get());
    for (const auto& x : fresh.sub_ink_infos()) s.insert(x.get());
    return s;
  }();
  const std::vector<SubInkInfo*> merged_infos = Pointers(merged.sub_ink_infos());
  const std::set<const SubInkInfo*> own(merged_infos.begin(), merged_infos.end());
  EXPECT_FALSE(stayed.count(merged.begin_));
  EXPECT_FALSE(stayed.count(merged.end_));
  for (const auto& s : merged.states()) {
    EXPECT_FALSE(stayed.count(s.get()));
    if (s->sub_ink_info_cache) {
      // Not pointing into the fresh lattice isn't enough: the sub-ink must also be one that the
      // merged lattice owns.
      EXPECT_TRUE(own.count(s->sub_ink_info_cache));
    }
  }
  for (const auto& e : merged.edges()) {
    EXPECT_FALSE(stayed.count(e.get()));
    EXPECT_FALSE(stayed.count(&e->source()));
    EXPECT_FALSE(stayed.count(&e->target()));
    if (e->sub_ink_info) {
      EXPECT_TRUE(own.count(e->sub_ink_info)) << EdgeText(*e, {});
    }
  }
  for (const auto& entry : merged.sub_ink_infos_by_key) EXPECT_TRUE(own.count(entry.second));
}

RecognizerSpec Spec(bool spatial, bool cut_features) {
  RecognizerSpec spec;
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  o->set_enable_spatial_substroke_order(spatial);
  o->set_enable_cut_features(cut_features);
  return spec;
}

// The previous lattice: built over the first a + 1 substrokes of the ink, truncated at a.
std::unique_ptr<SegmentationLattice> Previous(const RecognizerSpec& spec, const Ink& ink,
                                              const Cuts& cuts, int a) {
  // With a = 1 this takes the first cut and substrokes 0 and 1. With a = -1 it takes no cuts but
  // still substroke 0, so there is ink to build from, and the truncation then removes what that
  // substroke added.
  Cuts prefix_cuts;
  for (int i = 0; i < a && i < cuts.cuts_size(); ++i) *prefix_cuts.add_cuts() = cuts.cuts(i);
  std::vector<int> ids;
  for (int i = 0; i <= std::max(a, 0); ++i) ids.push_back(i);
  Ink prefix;
  ExtractSubInk(ink, cuts, ids, &prefix);
  std::unique_ptr<SegmentationLattice> previous(
      CreateDelayedStrokesLattice(spec, prefix, prefix_cuts));
  // Names the fresh lattice numbers differently.
  previous->GetOrAddFeatureIndex("Other");
  TruncateAndKeep(previous.get(), a);
  return previous;
}

TEST(HwLatticeMergeTest, MergedLatticeIsPreviousPlusWhatReachesBeyond) {
  struct Case {
    const char* name;
    const char* ink;
    Cuts cuts;
    bool previous_spatial, fresh_spatial;
    int a;
    size_t orphans;
  };
  const Case cases[] = {
      {"written order, nothing settled", "0,0 1,0 2,0 3,0 4,0 5,0", MakeCuts({{0, 2}, {0, 4}}),
       false, false, -1, 0},
      {"written order, one settled", "0,0 1,0 2,0 3,0 4,0 5,0", MakeCuts({{0, 2}, {0, 4}}), false,
       false, 0, 0},
      {"written order, two settled", "0,0 1,0 2,0 3,0 4,0 5,0", MakeCuts({{0, 2}, {0, 4}}), false,
       false, 1, 0},
      // Spatial [1, 0]: the edge {1} -> end reads {0}, which the previous lattice holds.
      {"spatial, one settled", "10,0 11,0 0,0 1,0", MakeCuts({{0, 2}}), true, true, 0, 0},
      {"spatial, nothing settled", "10,0 11,0 0,0 1,0", MakeCuts({{0, 2}}), true, true, -1, 0},
      // Spatial [1, 2, 0] against a written-order previous lattice: no state {1} to start from.
      {"orphan source", "20,0 21,0 0,0 1,0 10,0 11,0", MakeCuts({{0, 2}, {0, 4}}), false, true, 1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ink ink = MakeInk(c.ink);
    auto previous = Previous(Spec(c.previous_spatial, true), ink, c.cuts, c.a);
    ExpectValidLattice(*previous);
    std::unique_ptr<SegmentationLattice> fresh(
        CreateDelayedStrokesLattice(Spec(c.fresh_spatial, true), ink, c.cuts));

    // Expected: the previous edges, then every fresh edge reaching beyond a, from each previous
    // state with its source's consumed set (from begin_ when it consumed nothing).
    std::vector<std::string> expected = EdgeTexts(*previous);
    size_t orphans = 0;
    for (const auto& e : fresh->edges()) {
      // Fresh edges that end by `a` are not expected from the merge; the previous lattice has its
      // own.
      if (!Beyond(e->target().consumed, c.a)) continue;
      const std::string text = EdgeText(*e, fresh->feature_names);
      if (Beyond(e->source().consumed, c.a) || e->source().consumed.empty()) {
        expected.push_back(text);
        continue;
      }
      // A settled source must be found among the previous states. In the orphan case both dropped
      // edges start from {1}, while written order has consumed {0} and then {0, 1}. This check
      // also guards the at() below, which would throw for an unknown consumed set.
      if (!previous->states_by_key.count(e->source().Key())) {
        ++orphans;
        continue;
      }
      for (size_t k = 0;
           k < previous->states_by_consumed.at(e->source().consumed.ToString()).size(); ++k) {
        // One copy per previous state with this consumed set, since each of them needs a way
        // onward.
        expected.push_back(text);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orphans, c.orphans);
    // Saved before the merge, which hands this very state over to the previous lattice.
    LatticeState* fresh_end = fresh->end_;

    hmm_testing::ScopedLogCapture log;
    previous->MergeFrom(fresh.get(), c.a);
    // The log line must appear exactly when edges were dropped, so a case without orphans also
    // checks that it is absent.
    EXPECT_EQ(log.Contains("MergeFrom: dropped " + std::to_string(c.orphans) + " edges"),
              c.orphans > 0);
    EXPECT_EQ(previous->end_, fresh_end);
    EXPECT_EQ(EdgeTexts(*previous), expected);
    ExpectNoPointerInto(*previous, *fresh);
    // Settled states keep their mark, and those that came from the fresh lattice are unmarked.
    for (const auto& s : previous->states()) EXPECT_EQ(s->kept, !Beyond(s->consumed, c.a));
    // Deletes what was left behind, so the checks below would touch freed memory if the merge had
    // missed a pointer.
    fresh.reset();
    ExpectValidLattice(*previous);
    // Every object is still readable after the fresh lattice is gone (ASan).
    for (const auto& e : previous->edges()) {
      if (e->sub_ink_info) {
        EXPECT_FALSE(e->sub_ink_info->substrokes.empty());
      }
    }
    for (const auto& s : previous->states()) {
      if (s.get() != previous->begin_) s->GetSubInkInfo(*previous);
    }
  }
}

TEST(HwLatticeMergeTest, SettledSourceWithSeveralStates) {
  // Three previous states consume {0}; the fresh edge {0} -> end becomes three edges.
  SegmentationLattice previous(SetOf({0, 1}));
  // The states differ only in the last argument, so they are three separate states with the same
  // consumed set.
  LatticeState* plain = previous.GetOrAddState(previous.begin_, SetOf({0}), 0, -1).first;
  previous.GetOrAddState(previous.begin_, SetOf({0}), 0, 0);
  previous.GetOrAddState(previous.begin_, SetOf({0}), 0, 1);
  LatticeState* unused = nullptr;
  LatticeEdge* settled = previous.AddSubInkEdge(previous.begin_, SetOf({0}), "", false, &unused);
  settled->kept = true;
  // "b" has id 0 here, whereas the fresh lattice gives 0 to "a" and 1 to "b". The merge therefore
  // has to translate ids and not just copy them.
  previous.GetOrAddFeatureIndex("b");

  SegmentationLattice fresh(SetOf({0, 1, 2}));
  fresh.AddSubInkEdge(fresh.begin_, SetOf({0}), "", false, &unused);
  // Index 2 is the state that consumed {0}: the begin and end states come first, and the edge
  // above added this one.
  LatticeEdge* moved =
      fresh.AddSubInkEdge(fresh.states()[2].get(), SetOf({1, 2}), "x", false, &unused);
  moved->features = {{fresh.GetOrAddFeatureIndex("a"), 1.5}, {fresh.GetOrAddFeatureIndex("b"), 2}};
  moved->segmenter_ids = {3};
  moved->segmenter_id = 2;
  moved->previous_segmenter_id = 1;
  // An edge without a sub-ink moves too.
  fresh.AddEdge(fresh.begin_, fresh.end_, nullptr, "y");
  previous.MergeFrom(&fresh, 0);

  std::vector<const LatticeEdge*> copies;
  for (const auto& e : previous.edges()) {
    if (e->label == "x") copies.push_back(e.get());
  }
  ASSERT_EQ(copies.size(), 3u);
  std::set<const LatticeState*> sources;
  for (const LatticeEdge* e : copies) {
    sources.insert(&e->source());
    EXPECT_EQ(&e->target(), previous.end_);
    // The copies share one sub-ink instead of each getting its own.
    EXPECT_EQ(e->sub_ink_info, copies[0]->sub_ink_info);
    // Fresh ids {0, 1} became {1, 0}: "a" was appended after "b", and "b" took the id it already
    // had. Values and feature order are unchanged.
    EXPECT_EQ(e->features, (std::vector<std::pair<int32_t, double>>{{1, 1.5}, {0, 2}}));
    EXPECT_EQ(e->segmenter_ids, std::vector<int32_t>{3});
    EXPECT_EQ(e->segmenter_id, 2);
    EXPECT_EQ(e->previous_segmenter_id, 1);
  }
  EXPECT_EQ(&copies[0]->source(), plain);
  EXPECT_EQ(sources.size(), 3u);
  EXPECT_EQ(previous.feature_names, (std::vector<std::string>{"b", "a"}));
  // The fresh {0} stays with the fresh lattice: the previous one is used.
  EXPECT_EQ(previous.sub_ink_infos_by_key.at("[0, 1)"), settled->sub_ink_info);
  // The settled edge, three copies of "x", and "y". Only the fresh edge over {0} remains on the
  // other side.
  EXPECT_EQ(previous.edges().size(), 5u);
  EXPECT_EQ(fresh.edges().size(), 1u);
  ExpectNoPointerInto(previous, fresh);
  ExpectValidLattice(previous);
}

}  // namespace
}  // namespace research_handwriting
