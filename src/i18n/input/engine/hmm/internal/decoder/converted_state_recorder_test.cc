/*
 * Tests the recorder in two ways: scripted cases over small lattices whose answers can be worked
 * out by hand, and random scripts compared with a plain model. The scripted cases mostly share one
 * chain lattice and name states by id, while the recorder itself identifies them by address, so a
 * lattice must be complete before pointers are taken from it. The random test applies the same
 * edit to recorder and model and then compares ranges, reachability, lists and paths after each
 * step. A death test covers reading an entry whose list was rebuilt.
 */
#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using decoder_testing::MakeState;
using decoder_testing::TableStateProvider;

// A state lattice built from (id, start, end) triples in end order; scores fall with the id, so
// list order is arrival order while a list is not full.
class StateLatticeFixture {
 public:
  explicit StateLatticeFixture(int limit = 8) { lattice.SetMaxEdgesPerVertex(limit); }

  // The score is 100 minus the id, so id 3 gets 97 and lists ahead of id 8 with 92. A failed
  // ASSERT_TRUE returns from this helper only; the calling test is marked as failed but runs on.
  void Add(uint64_t id, int start, int end) {
    ASSERT_TRUE(lattice.AddEdge(MakeState(&provider, id, start, end, 100.0f - id)));
  }

  // The tests pass this pointer to the recorder, which compares addresses, so it must be the
  // lattice's own object and is good only until that state's list changes.
  const DecodingState* Get(uint64_t id) const { return decoder_testing::FindState(lattice, id); }

  // Declared ahead of the lattice, so it is destroyed after the states that were made with its
  // address.
  TableStateProvider provider;
  StateLattice lattice;
};

// 0 -1-> 1 -3-> 2 -5-> 3 -7-> 4 -10-> 5, with 2: 0->2, 8: 1->2, 4: 1->3, 6: 2->4 and 9: 2->5;
// every vertex reaches the last one.
void BuildChain(StateLatticeFixture* f) {
  f->Add(1, 0, 1);
  f->Add(2, 0, 2);
  f->Add(3, 1, 2);
  // Has the same vertices as state 3 and is added here, out of id order, because states go in by
  // end vertex. It gives the tests two states that differ only in identity and score.
  f->Add(8, 1, 2);
  f->Add(4, 1, 3);
  f->Add(5, 2, 3);
  f->Add(6, 2, 4);
  f->Add(7, 3, 4);
  f->Add(9, 2, 5);
  f->Add(10, 4, 5);
}

// A recorder with a limit of 4 over the chain lattice.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildChain(&f);
    // Vertex 2 has the longest list of the chain, with states 2, 3 and 8, so a limit of 4 never
    // evicts anything in these tests.
    recorder.SetMaxStatesPerVertex(4);
  }

  StateLatticeFixture f;
  // Must follow f: the recorder takes the address of f.lattice when it is constructed and does not
  // own it, so the lattice has to exist before it and outlive it.
  ConvertedStateRecorder recorder{&f.lattice};
  int from = -1;
};

std::vector<uint64_t> Ids(const std::vector<const DecodingState*>& states) {
  std::vector<uint64_t> ids;
  ids.reserve(states.size());
  for (const DecodingState* state : states) ids.push_back(state->entry_id);
  return ids;
}

// Ignores the returned bool, so a refused vertex and one without converted states both come back
// as an empty list.
std::vector<uint64_t> ConvertedAt(const ConvertedStateRecorder& recorder, int vertex) {
  std::vector<const DecodingState*> states;
  recorder.GetConvertedStatesAt(vertex, &states);
  return Ids(states);
}

TEST_F(ChainTest, NothingConverted) {
  EXPECT_EQ(VertexRange(0, 0), recorder.GetConvertedRange());
  for (int e = 0; e <= 5; ++e) EXPECT_TRUE(recorder.IsRangeConvertible(VertexRange(0, e))) << e;
  // 6 is the vertex count, one past the last vertex 5, so no state leads there.
  EXPECT_FALSE(recorder.IsRangeConvertible(VertexRange(0, 6)));
  EXPECT_FALSE(recorder.IsRangeConvertible(VertexRange(1, 2)));  // Does not start at the end.
  EXPECT_FALSE(recorder.IsRangeConvertible(VertexRange(-1, 2)));
  EXPECT_FALSE(recorder.IsStateConverted(f.Get(1)));
  std::vector<const DecodingState*> out;
  // Vertex 0 is where paths begin and no state ends there, so it has nothing to list.
  EXPECT_FALSE(recorder.GetConvertedStatesAt(0, &out));
  EXPECT_FALSE(recorder.GetConvertedStatePath(VertexRange(0, 0), &out));
  EXPECT_TRUE(recorder.IsConnected(3, 0));
  EXPECT_FALSE(recorder.IsConnected(-1, 0));
}

TEST_F(ChainTest, ConvertRangeTakesEveryStateOnAPath) {
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(0, 3), &from));
  EXPECT_EQ(1, from);
  EXPECT_EQ(VertexRange(0, 3), recorder.GetConvertedRange());
  EXPECT_EQ((std::vector<uint64_t>{1}), ConvertedAt(recorder, 1));
  EXPECT_EQ((std::vector<uint64_t>{2, 3, 8}), ConvertedAt(recorder, 2));
  EXPECT_EQ((std::vector<uint64_t>{4, 5}), ConvertedAt(recorder, 3));
  EXPECT_TRUE(recorder.IsStateConverted(f.Get(8)));
  EXPECT_FALSE(recorder.IsStateConverted(f.Get(6)));
  // An equal copy is another state.
  const DecodingState copy = *f.Get(8);
  EXPECT_FALSE(recorder.IsStateConverted(&copy));
  // The first match in list order on the way back.
  std::vector<const DecodingState*> path;
  // From vertex 3 the list is {4, 5}. State 4 starts at 1, which 0 reaches, so it is taken before
  // 5 is looked at; from vertex 1 state 1 leads to 0, and the reversed walk reads 1, 4.
  ASSERT_TRUE(recorder.GetConvertedStatePath(VertexRange(0, 3), &path));
  EXPECT_EQ((std::vector<uint64_t>{1, 4}), Ids(path));
  path.clear();
  ASSERT_TRUE(recorder.GetConvertedStatePath(VertexRange(1, 2), &path));
  EXPECT_EQ((std::vector<uint64_t>{3}), Ids(path));
  // The path is left uncleared on purpose: it still holds state 3 from the call before, and state
  // 1 has to land in front of it.
  ASSERT_TRUE(recorder.GetConvertedStatePath(VertexRange(0, 1), &path));
  EXPECT_EQ((std::vector<uint64_t>{1, 3}), Ids(path));  // Inserted at the front.
  EXPECT_FALSE(recorder.GetConvertedStatePath(VertexRange(2, 2), &path));
  EXPECT_FALSE(recorder.GetConvertedStatePath(VertexRange(0, 4), &path));

  // Start = end converts nothing and forgets the conversion after the start.
  EXPECT_FALSE(recorder.ConvertRange(VertexRange(2, 2), &from));
  EXPECT_EQ(VertexRange(0, 2), recorder.GetConvertedRange());
  EXPECT_TRUE(ConvertedAt(recorder, 3).empty());
  // Later conversions hang off the kept part.
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(2, 5), &from));
  // Vertex 3 is the first end vertex after 2, and it receives state 5 but not state 4, which
  // starts at 1, before the range.
  EXPECT_EQ(3, from);
  EXPECT_EQ((std::vector<uint64_t>{9, 10}), ConvertedAt(recorder, 5));
  EXPECT_EQ((std::vector<uint64_t>{6, 7}), ConvertedAt(recorder, 4));
}

TEST_F(ChainTest, UnconvertRange) {
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(0, 4), &from));
  // Refused because the conversion ends at 4, not 3; only a tail can be unconverted.
  EXPECT_FALSE(recorder.UnconvertRange(VertexRange(2, 3), &from));
  EXPECT_FALSE(recorder.UnconvertRange(VertexRange(-1, 4), &from));
  EXPECT_EQ(VertexRange(0, 4), recorder.GetConvertedRange());
  ASSERT_TRUE(recorder.UnconvertRange(VertexRange(2, 4), &from));
  EXPECT_EQ(3, from);
  EXPECT_EQ(VertexRange(0, 2), recorder.GetConvertedRange());
  EXPECT_TRUE(recorder.IsStateConverted(f.Get(3)));
  EXPECT_FALSE(recorder.IsStateConverted(f.Get(5)));
  // With start and end both at the converted end nothing is dropped, yet the call succeeds and
  // still reports start + 1 = 3.
  ASSERT_TRUE(recorder.UnconvertRange(VertexRange(2, 2), &from));
  EXPECT_EQ(3, from);
  ASSERT_TRUE(recorder.UnconvertRange(VertexRange(0, 2), &from));
  EXPECT_EQ(VertexRange(0, 0), recorder.GetConvertedRange());
}

TEST(ConvertedStateRecorderTest, ConvertState) {
  StateLatticeFixture f;
  BuildChain(&f);
  f.Add(11, 4, 6);  // Vertex 6 is the last, and 5 no longer reaches it.
  ConvertedStateRecorder recorder(&f.lattice);
  recorder.SetMaxStatesPerVertex(4);
  int from = -1;
  EXPECT_FALSE(recorder.ConvertState(nullptr, &from));
  EXPECT_FALSE(recorder.ConvertState(f.Get(3), &from));  // Starts after the converted end.
  ASSERT_TRUE(recorder.ConvertState(f.Get(2), &from));
  EXPECT_EQ(2, from);
  ASSERT_TRUE(recorder.ConvertState(f.Get(6), &from));
  EXPECT_EQ(4, from);
  EXPECT_EQ(VertexRange(0, 4), recorder.GetConvertedRange());
  // State 10 does start at the converted end 4, so only the check towards the last vertex refuses
  // it. That check comes before the cut, which is why the range below is still (0, 4).
  EXPECT_FALSE(recorder.ConvertState(f.Get(10), &from));  // 5 does not reach the last vertex.
  EXPECT_EQ(VertexRange(0, 4), recorder.GetConvertedRange());
  std::vector<const DecodingState*> path;
  ASSERT_TRUE(recorder.GetConvertedStatePath(VertexRange(0, 4), &path));
  EXPECT_EQ((std::vector<uint64_t>{2, 6}), Ids(path));
}

TEST_F(ChainTest, ConvertStatePath) {
  ASSERT_TRUE(recorder.ConvertStatePath({}, &from));
  // With no group to look at, the running minimum keeps its initial value, so this output is not a
  // vertex.
  EXPECT_EQ(0x7fffffff, from);
  EXPECT_EQ(VertexRange(0, 0), recorder.GetConvertedRange());
  const std::vector<const DecodingState*> none;
  from = -1;
  EXPECT_FALSE(recorder.ConvertStatePath({none, {f.Get(1)}}, &from));
  EXPECT_FALSE(recorder.ConvertStatePath({{f.Get(1), nullptr}}, &from));
  EXPECT_EQ(-1, from);
  // The range is that of the first group; later empty groups are skipped.
  ASSERT_TRUE(recorder.ConvertStatePath({{f.Get(1), f.Get(3)}, none, {f.Get(6)}}, &from));
  EXPECT_EQ(1, from);  // The smallest end among the groups' first states.
  EXPECT_EQ(VertexRange(0, 4), recorder.GetConvertedRange());
  EXPECT_EQ((std::vector<uint64_t>{3}), ConvertedAt(recorder, 2));
  EXPECT_EQ((std::vector<uint64_t>{6}), ConvertedAt(recorder, 4));
  // A first group that does not start where the conversion can end is refused.
  EXPECT_FALSE(recorder.ConvertStatePath({{f.Get(7)}}, &from));
  EXPECT_EQ(VertexRange(0, 4), recorder.GetConvertedRange());
}

TEST(ConvertedStateRecorderTest, FullListKeepsTheLatestStarts) {
  StateLatticeFixture f;
  f.Add(1, 0, 1);
  f.Add(2, 1, 2);
  f.Add(3, 0, 3);
  f.Add(4, 2, 3);
  f.Add(5, 1, 3);
  ConvertedStateRecorder recorder(&f.lattice);
  recorder.SetMaxStatesPerVertex(2);
  int from = -1;
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(0, 3), &from));
  // Vertex 3 is offered states 3, 4 and 5, starting at 0, 2 and 1. With room for two, state 3 has
  // the earliest start and goes. The ids are sorted because the test is about which states stay,
  // not their order.
  std::vector<uint64_t> at3 = ConvertedAt(recorder, 3);
  std::sort(at3.begin(), at3.end());
  EXPECT_EQ((std::vector<uint64_t>{4, 5}), at3);
}

TEST_F(ChainTest, TruncateAndLimit) {
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(0, 5), &from));
  const uint64_t before = recorder.change_count();
  // The conversion has six vertices, 0 to 5, so 7 and -1 are both outside and must not make
  // readers drop their caches.
  recorder.Truncate(7);
  recorder.Truncate(-1);
  EXPECT_EQ(before, recorder.change_count());
  recorder.Truncate(4);
  EXPECT_EQ(VertexRange(0, 3), recorder.GetConvertedRange());
  EXPECT_LT(before, recorder.change_count());
  // Setting the same limit again still forgets the conversion.
  recorder.SetMaxStatesPerVertex(4);
  EXPECT_EQ(VertexRange(0, 0), recorder.GetConvertedRange());
}

#ifndef NDEBUG
// Compiled under the same condition as the check in Read, since without that check there is no
// failure to expect.
TEST(ConvertedStateRecorderDeathTest, ReadingAReplacedStateIsFatal) {
  StateLatticeFixture f;
  BuildChain(&f);
  ConvertedStateRecorder recorder(&f.lattice);
  recorder.SetMaxStatesPerVertex(4);
  int from = -1;
  ASSERT_TRUE(recorder.ConvertRange(VertexRange(0, 2), &from));
  // Re-decoding vertex 2 without truncating the recorder first.
  f.lattice.Truncate(2);
  // The new states have ids 12 and 13, while the recorder holds entries for 2, 3 and 8. Even if a
  // new state occupies an old address, its id gives it away.
  f.Add(12, 0, 2);
  f.Add(13, 1, 2);
  std::vector<const DecodingState*> out;
  EXPECT_DEATH(recorder.GetConvertedStatesAt(2, &out),
               "a converted state ending at 2 changed; truncate the recorder");
}
#endif

// A model of the conversion: the converted states by address, in conversion order, and the
// converted vertex count.
struct Model {
  std::vector<const DecodingState*> states;
  int count = 0;

  int End() const { return count == 0 ? 0 : count - 1; }
  // Keeps states ending before v, so Truncate(s + 1) keeps those that end at s. With s already the
  // end, v equals count and nothing changes.
  void Truncate(int v) {
    if (v < 0 || v >= count) return;
    count = v;
    std::vector<const DecodingState*> kept;
    for (const DecodingState* s : states) {
      if (s->end_vertex < v) kept.push_back(s);
    }
    states.swap(kept);
  }
  // Has no limit on states per vertex, so it matches the recorder only while no list there
  // overflows. A state that ends past the count also brings in the vertices between: from count 3,
  // one ending at 4 gives count 5.
  void Add(const DecodingState* s) {
    states.push_back(s);
    count = std::max(count, s->end_vertex + 1);
  }
  bool Reach(int a, int b) const {
    if (a < 0) return false;
    if (b == 0) return true;
    if (b >= count || a > b) return false;
    std::set<int> seen = {a};
    // One upward pass is enough because every state here starts before it ends, so a start vertex
    // is settled before the states leaving it are looked at.
    for (int v = a + 1; v <= b; ++v) {
      for (const DecodingState* s : states) {
        if (s->end_vertex == v && seen.count(s->start_vertex) != 0) seen.insert(v);
      }
    }
    return seen.count(b) != 0;
  }
  std::vector<uint64_t> At(int v) const {
    std::vector<uint64_t> ids;
    if (v < 0 || v >= count || !Reach(v, End())) return ids;
    for (const DecodingState* s : states) {
      if (s->end_vertex == v) ids.push_back(s->entry_id);
    }
    return ids;
  }
};

// Reachability over every state of the lattice (the lists keep all of them here).
bool StateReach(const StateLattice& lattice, int a, int b) {
  // Unlike Model::Reach, this has no special case for vertex 0: going from 2 to 0 fails here.
  // ModelConvertible therefore skips the call when e is 0.
  if (a < 0 || b < a || b >= lattice.GetVertexCount()) return false;
  std::set<int> seen = {a};
  for (int v = a + 1; v <= b; ++v) {
    for (int k = 0; k < lattice.GetEdgeCount(v); ++k) {
      if (seen.count(lattice.GetEdge(v, k).start_vertex) != 0) seen.insert(v);
    }
  }
  return seen.count(b) != 0;
}

bool ModelConvertible(const Model& m, const StateLattice& lattice, int s, int e) {
  const int n = lattice.GetVertexCount();
  if (s < 0 || s > m.count || !m.Reach(0, s) || e < s || e > n) return false;
  if (e != 0 && !StateReach(lattice, s, e)) return false;
  if (n == 0) return e == 0;
  return e <= n - 1 && StateReach(lattice, e, n - 1);
}

TEST(ConvertedStateRecorderTest, RandomScriptsAgainstAModel) {
  // The fixed seed makes a failure repeat at the round and step named in its message.
  std::mt19937 rng(124);
  for (int round = 0; round < 2000; ++round) {
    StateLatticeFixture f(4);
    const int vertices = 1 + static_cast<int>(rng() % 7);
    uint64_t id = 1;
    for (int v = 1; v < vertices; ++v) {
      // Draws 0 to 4 states per vertex, which the limits of 4 in both lattices can hold, so the
      // model needs no eviction. A draw of 0 leaves a vertex that nothing reaches.
      const int count = static_cast<int>(rng() % 5);
      for (int k = 0; k < count; ++k) f.Add(id++, static_cast<int>(rng() % v), v);
    }
    std::vector<const DecodingState*> all;
    // Collected once the lattice is complete. The steps below change only the recorder and the
    // model, so these addresses hold for the whole round.
    for (uint64_t i = 1; i < id; ++i) all.push_back(f.Get(i));
    ConvertedStateRecorder recorder(&f.lattice);
    recorder.SetMaxStatesPerVertex(4);
    Model m;
    const int n = f.lattice.GetVertexCount();
    for (int step = 0; step < 12; ++step) {
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      const unsigned action = rng() % 5;
      // Runs from -1 to n, and e up to three further, so ranges outside the lattice are tried as
      // well: for n = 6, s goes from -1 to 6 and e as far as 9.
      const int s = static_cast<int>(rng() % static_cast<unsigned>(n + 2)) - 1;
      const int e = s + static_cast<int>(rng() % 4);
      // No call produces -7, so finding it afterwards proves that `from` was not written.
      int from = -7;
      if (action == 0) {
        const bool ok = ModelConvertible(m, f.lattice, s, e);
        int expected_from = -7;
        if (ok) {
          m.Truncate(s + 1);
          // Stands in for the recorder's test that s reaches a state's start. It grows only by end
          // vertices of states just taken, so starts before s are left out too.
          std::set<int> reached = {s};
          for (int i = s + 1; i <= e; ++i) {
            if (e != 0 && !StateReach(f.lattice, i, e)) continue;
            for (int k = 0; k < f.lattice.GetEdgeCount(i); ++k) {
              const DecodingState& state = f.lattice.GetEdge(i, k);
              if (reached.count(state.start_vertex) == 0) continue;
              m.Add(&state);
              reached.insert(i);
              if (expected_from < 0) expected_from = i;
            }
          }
        }
        // A convertible range can still yield no state. The call then returns false although the
        // old tail is gone, and the model was truncated above to match.
        ASSERT_EQ(ok && expected_from >= 0, recorder.ConvertRange(VertexRange(s, e), &from))
            << where << " range " << s << " " << e;
        ASSERT_EQ(expected_from, from) << where;
      } else if (action == 1 && !all.empty()) {
        const DecodingState* state = all[rng() % all.size()];
        const bool ok = ModelConvertible(m, f.lattice, state->start_vertex, state->end_vertex);
        if (ok) {
          m.Truncate(state->start_vertex + 1);
          m.Add(state);
        }
        ASSERT_EQ(ok, recorder.ConvertState(state, &from)) << where;
        ASSERT_EQ(ok ? state->end_vertex : -7, from) << where;
      } else if (action == 2 && !all.empty()) {
        // A chain of states from a random one, cut into groups of one or two.
        std::vector<const DecodingState*> chain = {all[rng() % all.size()]};
        // One pass in id order can extend the chain, as ids rise with the end vertex and a state
        // that continues the chain therefore comes later in the list than its last one.
        for (const DecodingState* state : all) {
          if (state->start_vertex == chain.back()->end_vertex && rng() % 2 == 0) {
            chain.push_back(state);
          }
        }
        ConvertedStateRecorder::StatePath groups;
        for (size_t i = 0; i < chain.size();) {
          // Capped by what is left, so an odd chain ends in a group of one: three states may be
          // cut as 2 and 1.
          const size_t size = std::min(chain.size() - i, size_t{1} + rng() % 2);
          groups.emplace_back(chain.begin() + static_cast<long>(i),
                              chain.begin() + static_cast<long>(i + size));
          i += size;
        }
        const bool ok = ModelConvertible(m, f.lattice, groups[0].front()->start_vertex,
                                         groups[0].back()->end_vertex);
        int expected_from = -7;
        if (ok) {
          m.Truncate(groups[0].front()->start_vertex + 1);
          expected_from = 0x7fffffff;
          for (const auto& group : groups) {
            expected_from = std::min<int>(expected_from, group.front()->end_vertex);
            for (const DecodingState* state : group) m.Add(state);
          }
        }
        ASSERT_EQ(ok, recorder.ConvertStatePath(groups, &from)) << where;
        ASSERT_EQ(expected_from, from) << where;
      } else if (action == 3) {
        // Uses the true end about half the time, since an arbitrary end would mostly be refused
        // and leave the truncation untried.
        const int end = rng() % 2 == 0 ? m.End() : e;
        const bool ok = end == m.End() && s >= 0 && s <= m.count && m.Reach(0, s) &&
                        (s == end || m.Reach(s, end));
        if (ok) m.Truncate(s + 1);
        ASSERT_EQ(ok, recorder.UnconvertRange(VertexRange(s, end), &from)) << where;
        ASSERT_EQ(ok ? s + 1 : -7, from) << where;
      } else {
        // Also reached by actions 1 and 2 when the lattice has no states to choose from.
        recorder.Truncate(s);
        m.Truncate(s);
      }
      ASSERT_EQ(VertexRange(0, m.End()), recorder.GetConvertedRange()) << where;
      // Compares the full visible state after refused steps as well as successful ones, including
      // vertices just outside the lattice.
      for (int a = -1; a <= n; ++a) {
        ASSERT_EQ(m.At(a), ConvertedAt(recorder, a)) << where << " vertex " << a;
        for (int b = a; b <= a + 3; ++b) {
          ASSERT_EQ(ModelConvertible(m, f.lattice, a, b),
                    recorder.IsRangeConvertible(VertexRange(a, b)))
              << where << " range " << a << " " << b;
          ASSERT_EQ(m.Reach(a, b), recorder.IsConnected(a, b)) << where;
          // The path back from b: the first converted state (in conversion order) that starts
          // at a or after a at a vertex a reaches.
          std::vector<uint64_t> expected;
          bool found = a < b && b <= m.End() && a >= 0 && m.Reach(0, a) && m.Reach(a, b);
          for (int h = b; found && h > a;) {
            const DecodingState* next = nullptr;
            for (const DecodingState* st : m.states) {
              if (next == nullptr && st->end_vertex == h &&
                  (st->start_vertex == a ||
                   (st->start_vertex > a && m.Reach(a, st->start_vertex)))) {
                next = st;
              }
            }
            found = next != nullptr;
            if (found) {
              expected.insert(expected.begin(), next->entry_id);
              h = next->start_vertex;
            }
          }
          // A refused path must leave the output untouched, and path starts out empty.
          if (!found) expected.clear();
          std::vector<const DecodingState*> path;
          ASSERT_EQ(found, recorder.GetConvertedStatePath(VertexRange(a, b), &path)) << where;
          ASSERT_EQ(expected, Ids(path)) << where << " path " << a << " " << b;
        }
      }
      for (const DecodingState* state : all) {
        // Being added is not enough: a state whose end vertex no longer leads to the converted end
        // counts as not converted.
        const bool converted =
            std::find(m.states.begin(), m.states.end(), state) != m.states.end() &&
            m.Reach(state->end_vertex, m.End());
        ASSERT_EQ(converted, recorder.IsStateConverted(state)) << where;
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
