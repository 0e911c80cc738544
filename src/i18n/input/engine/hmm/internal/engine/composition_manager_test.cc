/*
 * Checks the composition's segments, its state path search and the notices it sends on small
 * hand-built lattices, and the search also against an enumeration of paths in random ones. A test
 * types input and adds states to a Kit, calls the manager, then compares the shown ids and the
 * segment counts the delegate recorded. States go by entry id, so "1", "2", "2-3" means two state
 * segments and a tail over the last input unit. The order in which states are added matters, since
 * the first path depends on column order.
 */
#include "i18n/input/engine/hmm/internal/engine/composition_manager.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/composition_first_token_score_provider.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::EngineLattice;
using engine_testing::StateSpec;
using StatePath = CompositionManager::StatePath;

// Keeps the segment count at each notice, which tells the notice after the old segments are
// dropped (0) from the one after the rebuild.
class CountingDelegate : public CompositionManagerDelegate {
 public:
  void OnCompositionUpdated(CompositionManager* manager) override {
    ++calls;
    counts.push_back(manager->GetSegmentCount());
  }
  int calls = 0;
  // The segment count at each call.
  std::vector<int> counts;
};

// Lattices with a manager over them. The manager points into the base and at the delegate, which
// is declared before it and so outlives it. Without with_viterbi the manager gets a null decoder
// and has to find its path by walking the state lattice.
struct Kit : EngineLattice {
  explicit Kit(bool with_viterbi = false)
      : manager(&input.lattice(), &states.state_lattice(), with_viterbi ? &viterbi : nullptr,
                &converted, &segment_builder, &delegate) {}

  // A state with one token over its range; ids name states in the tests.
  void Word(uint64_t id, int start, int end, const std::string& text = "", int type = 0) {
    StateSpec spec;
    spec.entry_id = id;
    spec.start = start;
    spec.end = end;
    spec.tokens = {static_cast<int16_t>(Token(start, end, text))};
    State(spec, text, type);
  }
  std::vector<uint64_t> Ids(const StatePath& path) const {
    std::vector<uint64_t> out;
    for (const DecodingState* s : path) out.push_back(s->entry_id);
    return out;
  }
  // The segments as "id" for state segments and "start-end" for range segments.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const Segment& s : manager.segments()) {
      out.push_back(s.state != nullptr ? std::to_string(s.state->entry_id)
                                       : std::to_string(s.start) + "-" + std::to_string(s.end));
    }
    return out;
  }

  CountingDelegate delegate;
  CompositionManager manager;
};

// The first kept-state path from `from` to `to` by column indices read from `to` backwards: all
// paths enumerated, the smallest index sequence chosen.
bool BruteForcePath(const StateLattice& lattice, int from, int to, StatePath* out) {
  // Equal ends give the empty path before any range check, even for a vertex past the lattice, and
  // FindStatePath is held to the same answer.
  if (from == to) return true;
  struct Found {
    std::vector<int> indices;
    StatePath states;  // latest first
  };
  std::vector<Found> all;
  std::vector<int> indices;
  StatePath states;
  std::function<void(int)> walk = [&](int v) {
    if (v == from) {
      all.push_back({indices, states});
      return;
    }
    if (v >= lattice.GetVertexCount()) return;
    for (int n = 0; n < lattice.GetEdgeCount(v); ++n) {
      const DecodingState& s = lattice.GetEdge(v, n);
      // Each step goes to a lower vertex, so a state starting before `from` can't lead back to it.
      if (s.start_vertex < from) continue;
      indices.push_back(n);
      states.push_back(&s);
      walk(s.start_vertex);
      indices.pop_back();
      states.pop_back();
    }
  };
  if (from < 0 || from > to) return false;
  walk(to);
  if (all.empty()) return false;
  const Found* best = &all[0];
  for (const Found& f : all) {
    // Vectors compare element by element, so the choice at `to` weighs most: {0, 2} beats {1, 0}.
    // No sequence is a proper prefix of another, since equal indices lead through the same states
    // and the walk stops at `from`.
    if (f.indices < best->indices) best = &f;
  }
  // The walk gathered the states latest first, so they go out reversed, behind whatever *out
  // already held.
  out->insert(out->end(), best->states.rbegin(), best->states.rend());
  return true;
}

TEST(EngineCompositionTest, FindStatePathEqualsTheFirstPathInColumnOrder) {
  std::mt19937 rng(70);
  int found = 0;
  for (int round = 0; round < 500; ++round) {
    Kit k;
    StateLattice* lattice = k.states.mutable_state_lattice();
    const int n = 2 + static_cast<int>(rng() % 7);  // vertices 0 .. n - 1
    uint64_t id = 1;
    for (int v = 1; v < n; ++v) {
      // A limit per column: states past it still connect.
      lattice->SetMaxEdgesPerVertex(static_cast<int>(rng() % 4));
      const int count = static_cast<int>(rng() % 4);
      for (int c = 0; c < count; ++c) {
        StateSpec spec;
        spec.entry_id = id++;
        // The start lies below v, so every state leads forward and the walk backwards ends.
        spec.start = static_cast<int>(rng() % static_cast<unsigned>(v));
        spec.end = v;
        spec.total = static_cast<float>(rng() % 3);
        k.State(spec);
      }
    }
    const int count = lattice->GetVertexCount();
    // Mostly from 0 to the last vertex; sometimes anywhere, also outside.
    const bool anywhere = rng() % 3 == 0;
    // `to` runs from 0 to count + 1, so its two highest values lie past the lattice; `from` runs
    // from -1 to `to`.
    const int to = anywhere ? static_cast<int>(rng() % static_cast<unsigned>(count + 2))
                            : std::max(count - 1, 0);
    const int from = anywhere ? static_cast<int>(rng() % static_cast<unsigned>(to + 2)) - 1 : 0;
    // The null entry stands for content already in the path: it must survive, with the states
    // appended behind it on success and nothing added on failure.
    StatePath want = {nullptr};
    StatePath got = {nullptr};
    const bool expected = BruteForcePath(*lattice, from, to, &want);
    ASSERT_EQ(expected, k.manager.FindStatePath(from, to, &got))
        << round << " " << from << " -> " << to;
    EXPECT_EQ(want, got) << round;
    // A size above 1 means that at least one state was appended. Rounds with equal ends succeed
    // too but don't count, so the bound below shows that real paths were searched.
    if (expected && want.size() > 1) ++found;
  }
  EXPECT_GT(found, 100);
}

TEST(EngineCompositionTest, FindStatePathOnALongChain) {
  Kit k;
  // One path of 29999 states, where a search that recursed once per state would need a very deep
  // stack.
  constexpr int kVertices = 30000;
  k.states.mutable_state_lattice()->SetMaxEdgesPerVertex(2);
  for (int v = 1; v < kVertices; ++v) {
    StateSpec spec;
    spec.entry_id = static_cast<uint64_t>(v);
    spec.start = v - 1;
    spec.end = v;
    k.State(spec);
  }
  StatePath path;
  ASSERT_TRUE(k.manager.FindStatePath(0, kVertices - 1, &path));
  ASSERT_EQ(static_cast<size_t>(kVertices - 1), path.size());
  EXPECT_EQ(1u, path.front()->entry_id);
  EXPECT_EQ(static_cast<uint64_t>(kVertices - 1), path.back()->entry_id);
}

// Every vertex v >= 3 has states from v - 1 and v - 2, vertex 2 one from 1, and vertex 1 only a
// state past its limit: every path back dies at vertex 1, though 0 connects to all.
TEST(EngineCompositionTest, FindStatePathOnALadderThatDiesEarly) {
  Kit k;
  StateLattice* lattice = k.states.mutable_state_lattice();
  constexpr int kVertices = 60;
  uint64_t id = 1;
  auto add = [&](int start, int end) {
    StateSpec spec;
    spec.entry_id = id++;
    spec.start = start;
    spec.end = end;
    k.State(spec);
  };
  lattice->SetMaxEdgesPerVertex(0);
  add(0, 1);
  lattice->SetMaxEdgesPerVertex(4);
  add(1, 2);
  // The ways back to vertex 1 number 1 for vertex 2, 2 for vertex 3, 3 for vertex 4, then the sum
  // of the two before, which is nearly 10^12 for vertex 59. Only a search that remembers dead
  // vertices ends in reasonable time.
  for (int v = 3; v < kVertices; ++v) {
    add(v - 1, v);
    add(v - 2, v);
  }
  // Connection counts the state past the limit, so the lattice says yes here although no path of
  // kept states exists.
  ASSERT_TRUE(lattice->IsConnected(0, kVertices - 1));
  StatePath path = {nullptr};
  EXPECT_FALSE(k.manager.FindStatePath(0, kVertices - 1, &path));
  EXPECT_EQ(StatePath({nullptr}), path);
  // From 1 every vertex is reached, the latest-first choice at each column.
  path.clear();
  ASSERT_TRUE(k.manager.FindStatePath(1, kVertices - 1, &path));
  // Each column lists the state from v - 1 first, so the path goes down one vertex at a time from
  // 59 to 1, which takes 58 states.
  EXPECT_EQ(static_cast<size_t>(kVertices - 2), path.size());
}

TEST(EngineCompositionTest, EmptyInputAndNoCompletePath) {
  Kit k;
  EXPECT_TRUE(k.manager.Update());
  EXPECT_TRUE(k.manager.segments().empty());
  // Update tells the delegate after clearing and again after rebuilding, even when there is no
  // input.
  EXPECT_EQ(std::vector<int>({0, 0}), k.delegate.counts);
  k.Type("abc");
  k.Word(1, 0, 1);  // nothing reaches 3
  k.Word(2, 2, 3);
  k.manager.Update();
  // State 1 does start at 0, but no path reaches the lattice's last vertex 3, so it isn't shown
  // and the range segment takes the whole input.
  EXPECT_EQ(std::vector<std::string>({"0-3"}), k.Shown());
  ASSERT_EQ(1u, k.manager.segments()[0].tokens.size());
  EXPECT_EQ("abc", JoinInputUnitTexts(k.manager.segments()[0].tokens[0], false));
  EXPECT_EQ(std::vector<int>({0, 0, 0, 1}), k.delegate.counts);
}

TEST(EngineCompositionTest, TailSegmentOnlyBeyondTheStatePath) {
  Kit k;
  k.Type("abc");
  k.Word(1, 0, 1);
  k.Word(2, 1, 2);
  k.manager.Update();
  // The states end at 2 and the input at 3, which leaves 2 to 3 for the tail.
  EXPECT_EQ(std::vector<std::string>({"1", "2", "2-3"}), k.Shown());
  k.Word(3, 1, 3);
  k.manager.Update();
  // State 3 moves the lattice's last vertex to 3 and is alone in that column, so the path runs
  // back through it to state 1 and leaves no input for a tail.
  EXPECT_EQ(std::vector<std::string>({"1", "3"}), k.Shown());
  k.manager.Clear();
  EXPECT_TRUE(k.Shown().empty());
}

TEST(EngineCompositionTest, ViterbiPathFirst) {
  Kit k(true);
  k.Type("ab");
  k.Word(1, 0, 1);
  k.Word(2, 1, 2);
  k.Word(3, 0, 2);
  k.manager.Update();
  // No best path: the lattice's first path, through 2 (first in its column) and 1.
  EXPECT_EQ(std::vector<std::string>({"1", "2"}), k.Shown());
  k.viterbi.AddBestPath(2, -1.0f, {k.Find(3)});
  k.viterbi.AddBestPath(2, -2.0f, {k.Find(1), k.Find(2)});
  k.manager.Update();
  // The decoder's path wins over the lattice walk, which would still give 1 and 2.
  EXPECT_EQ(std::vector<std::string>({"3"}), k.Shown());
}

TEST(EngineCompositionTest, ColumnLimitAndOrder) {
  Kit k;
  k.Type("ab");
  k.Word(1, 0, 1);
  k.states.mutable_state_lattice()->SetMaxEdgesPerVertex(1);
  k.Word(2, 0, 2);
  k.Word(3, 1, 2);
  // One of the two counts; the other is never used.
  const StateLattice& lattice = k.states.state_lattice();
  ASSERT_EQ(1, lattice.GetEdgeCount(2));
  const bool direct = lattice.GetEdge(2, 0).entry_id == 2;
  k.manager.Update();
  // The path follows whichever state column 2 kept: 2 starts at 0 and stands alone, while 3 starts
  // at 1 and needs state 1 before it.
  EXPECT_EQ(direct ? std::vector<std::string>({"2"}) : std::vector<std::string>({"1", "3"}),
            k.Shown());
}

TEST(EngineCompositionTest, ShowState) {
  Kit k;
  k.Type("abc");
  k.Word(1, 0, 1);
  k.Word(2, 1, 3);
  k.manager.Update();
  k.delegate.counts.clear();
  EXPECT_TRUE(k.manager.ShowState(*k.Find(1)));
  EXPECT_EQ(std::vector<std::string>({"1"}), k.Shown());
  // The single notice comes with the segment already in place, so the clearing goes unannounced
  // here, unlike in Update.
  EXPECT_EQ(std::vector<int>({1}), k.delegate.counts);
}

TEST(EngineCompositionTest, CandidatesShownOnce) {
  Kit k;
  k.Type("abc");
  k.Word(1, 0, 1);
  k.Word(2, 1, 2);
  k.Word(3, 2, 3);
  k.Word(4, 1, 3);
  k.Word(5, 0, 3);
  k.manager.Update();
  // Column 3 holds 3, 4, 5 in that order: 3 leads back through 2 and 1.
  EXPECT_EQ(std::vector<std::string>({"1", "2", "3"}), k.Shown());
  k.delegate.calls = 0;
  const Candidate single(k.Find(4), 2);
  ASSERT_TRUE(k.manager.UpdateWithCandidate(single));
  // The candidate starts at 1, so the path before it, state 1, is filled in from the lattice.
  EXPECT_EQ(std::vector<std::string>({"1", "4"}), k.Shown());
  EXPECT_EQ(2, k.delegate.calls);
  EXPECT_TRUE(k.manager.IsShowingCandidate(single));
  EXPECT_TRUE(k.manager.UpdateWithCandidate(single));
  // Showing the same candidate again rebuilds nothing, so the count stays at 2. The different
  // candidate below adds its two notices and brings it to 4.
  EXPECT_EQ(2, k.delegate.calls);
  CandidateStateGroup group;
  Candidate multi(&group);
  multi.AddSequence({k.Find(2), k.Find(3)}, 0.0f);
  EXPECT_FALSE(k.manager.IsShowingCandidate(multi));
  k.manager.UpdateWithCandidate(multi);
  EXPECT_EQ(std::vector<std::string>({"1", "2", "3"}), k.Shown());
  EXPECT_TRUE(k.manager.IsShowingCandidate(multi));
  EXPECT_EQ(4, k.delegate.calls);
}

TEST(EngineCompositionTest, CandidatesAndTheConversion) {
  // Converted: 1 (0, 1) and 2 (1, 2). Others: 3 (1, 2), 4 (2, 3), 5 (0, 2), 6 (1, 3).
  struct Case {
    const char* name;
    uint64_t candidate;
    bool consistent;
    std::vector<std::string> shown;
  };
  // A candidate that disagrees with the conversion is ignored, and the composition falls back on
  // the converted path and its best continuation. That is why the rows expect the same segments
  // and differ only in the consistency flag.
  const Case cases[] = {
      {"at the converted end", 4, true, {"1", "2", "4"}},
      {"inside, unconverted: ignored", 3, false, {"1", "2", "4"}},
      {"a converted state, then the rest of the conversion", 1, true, {"1", "2", "4"}},
      {"starting inside at an unconverted state", 6, false, {"1", "2", "4"}},
  };
  for (const Case& c : cases) {
    Kit k;
    k.Type("abc");
    k.Word(1, 0, 1);
    k.Word(2, 1, 2);
    k.Word(3, 1, 2);
    k.Word(5, 0, 2);
    k.Word(4, 2, 3);
    k.Word(6, 1, 3);
    int from = 0;
    ASSERT_TRUE(k.converted.ConvertState(k.Find(1), &from));
    ASSERT_TRUE(k.converted.ConvertState(k.Find(2), &from));
    const Candidate candidate(k.Find(c.candidate), 2);
    EXPECT_EQ(c.consistent, k.manager.IsConsistentWithConversion(candidate)) << c.name;
    k.manager.UpdateWithCandidate(candidate);
    EXPECT_EQ(c.shown, k.Shown()) << c.name;
    // Groups: converted states before the converted end, then a start exactly there.
    CandidateStateGroup good_group, bad_group;
    Candidate good(&good_group), bad(&bad_group);
    // The first sequence passes because 2 is itself converted and 4 starts at the converted end,
    // vertex 2. The second has the same 4, but its 3 covers 1 to 2 in place of the converted 2.
    good.AddSequence({k.Find(2), k.Find(4)}, 0.0f);
    bad.AddSequence({k.Find(3), k.Find(4)}, 0.0f);
    EXPECT_TRUE(k.manager.IsConsistentWithConversion(good));
    EXPECT_FALSE(k.manager.IsConsistentWithConversion(bad));
    k.manager.UpdateWithCandidate(good);
    EXPECT_EQ(std::vector<std::string>({"1", "2", "4"}), k.Shown());
  }
}

TEST(EngineCompositionTest, FirstTokenScores) {
  Kit k;
  CompositionFirstTokenScoreProvider scores;
  k.Type("abc");
  TokenEdge edge;
  edge.start_vertex = 0;
  edge.end_vertex = 1;
  EXPECT_EQ(0.0f, scores.GetScore(edge));  // before any composition
  StateSpec a;
  a.entry_id = 1;
  a.end = 1;
  a.tokens = {static_cast<int16_t>(k.Token(0, 1, "a", 3))};
  k.State(a);
  StateSpec b;
  b.entry_id = 2;
  b.start = 1;
  b.end = 3;
  const int16_t bc_first = static_cast<int16_t>(k.Token(1, 2, "b", 3));
  // The later token comes first in the state's list: (2, 3) before (1, 2).
  b.tokens = {static_cast<int16_t>(k.Token(2, 3, "c", 4, true)), bc_first};
  k.State(b);
  // A separate manager over the same lattices, with the score provider as its delegate, so that
  // Update and Clear change what GetScore compares against.
  CompositionManager manager(&k.input.lattice(), &k.states.state_lattice(), nullptr, &k.converted,
                             &k.segment_builder, &scores);
  manager.Update();
  ASSERT_EQ(2, manager.GetSegmentCount());
  // The composition's tokens: (0, 1) "a" 3, (1, 2) "b" 3, (2, 3) "c" 4 flagged.
  const TokenLattice& tokens = k.tokens.token_lattice();
  const TokenValue a_target = tokens.GetEdge(1, 0).matched_token;
  const TokenValue c_target = tokens.GetEdge(3, 0).matched_token;
  struct Case {
    const char* name;
    int start, end;
    TokenValue source;
    float score;
  };
  auto with = [](TokenValue v, uint32_t id, int16_t language, bool flag) {
    v.id = id;
    v.language = language;
    v.flag = flag;
    return v;
  };
  // The rows for id, language and flag change one field each and keep the other two, so a score
  // needs all three to match as well as the range. End vertex 4 lies past the three typed units
  // and must give 0 too.
  const Case cases[] = {
      {"same range and token", 0, 1, a_target, 1000.0f},
      {"other id", 0, 1, with(a_target, a_target.id + 7, 3, false), 0.0f},
      {"other language", 0, 1, with(a_target, a_target.id, 5, false), 0.0f},
      {"other flag", 0, 1, with(a_target, a_target.id, 3, true), 0.0f},
      {"other start", 1, 1, a_target, 0.0f},
      {"no token ends there", 0, 4, a_target, 0.0f},
      {"flagged token", 2, 3, c_target, 1000.0f},
  };
  for (const Case& c : cases) {
    TokenEdge e;
    e.start_vertex = static_cast<int16_t>(c.start);
    e.end_vertex = static_cast<int16_t>(c.end);
    e.token = c.source;
    e.matched_token = with(c.source, 999, 9, !c.source.flag);  // the target takes no part
    EXPECT_EQ(c.score, scores.GetScore(e)) << c.name;
  }
  manager.Clear();
  TokenEdge same;
  same.end_vertex = 1;
  same.token = a_target;
  // This is the range and token that scored 1000 in the first row; clearing the composition must
  // take the score away.
  EXPECT_EQ(0.0f, scores.GetScore(same));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
