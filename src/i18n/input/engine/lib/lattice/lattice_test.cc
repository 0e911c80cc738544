/*
 * Checks the lattice with small hand-built cases and with seeded random runs. The random runs
 * compare it with a brute-force model, with a lattice built afresh from the surviving edges, and
 * with the edges it showed earlier under the same stamp. The fixed seeds let a failing run be
 * repeated in the same build. Accepted edges are added in nondecreasing order of end vertex,
 * because a connection copies the reachability row of its start as it stands at that moment.
 */
#include "i18n/input/engine/lib/lattice/lattice.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"

namespace i18n_input {
namespace engine {
namespace lib {
namespace lattice {
namespace {

using hmm::ScoredEdgeComparator;

struct TestEdge {
  int16_t start_vertex;
  int16_t end_vertex;
  float score;
  // Tells apart edges of equal score, so a test can see which of two tied edges was kept.
  int id;
};

using TestLattice = Lattice<TestEdge, ScoredEdgeComparator, true>;

// Takes int vertices to spare callers the casts. Values must fit int16, so 0x7fff is the largest
// usable vertex.
TestEdge E(int start, int end, float score, int id = 0) {
  return TestEdge{static_cast<int16_t>(start), static_cast<int16_t>(end), score, id};
}

// Scores in the order of GetEdge: arrival order until the list fills, heap order afterwards. Tests
// that care only about which scores were kept sort the result. A vertex outside the lattice has a
// count of 0 and gives an empty vector.
std::vector<float> VisibleScores(const TestLattice& lattice, int vertex) {
  std::vector<float> scores;
  scores.reserve(lattice.GetEdgeCount(vertex));
  for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
    scores.push_back(lattice.GetEdge(vertex, i).score);
  }
  return scores;
}

TEST(LatticeTest, EmptyLattice) {
  TestLattice lattice;
  EXPECT_EQ(0, lattice.GetVertexCount());
  EXPECT_EQ(0, lattice.GetLastVertex());
  EXPECT_FALSE(lattice.IsConnected(0, 0));
  EXPECT_EQ(0, lattice.GetEdgeCount(0));
  EXPECT_EQ(0x7fff, lattice.GetEarliestStartVertex(0));
  // GetLastVertex answers 0 for an empty lattice too, so the range (0, 0) is accepted and nothing
  // is pruned; an end of 1 is not the last vertex and is refused.
  EXPECT_TRUE(lattice.PruneDisconnected(0, 0));
  EXPECT_FALSE(lattice.PruneDisconnected(0, 1));
}

TEST(LatticeTest, SingleEdge) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(3);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  EXPECT_EQ(2, lattice.GetVertexCount());
  EXPECT_EQ(1, lattice.GetLastVertex());
  EXPECT_EQ(0, lattice.GetEdgeCount(0));
  EXPECT_EQ(1, lattice.GetEdgeCount(1));
  EXPECT_TRUE(lattice.IsConnected(0, 1));
  EXPECT_FALSE(lattice.IsConnected(1, 0));
  EXPECT_TRUE(lattice.IsConnected(1, 1));
  // Vertex 0 has no incoming edge, but the edge to 1 made rows 0 and 1, so it counts as a vertex
  // and reaches itself. In the empty lattice the same question answers false.
  EXPECT_TRUE(lattice.IsConnected(0, 0));
  EXPECT_EQ(0, lattice.GetEarliestStartVertex(1));
  EXPECT_EQ(0x7fff, lattice.GetEarliestStartVertex(0));
}

TEST(LatticeTest, RefusedEdgesChangeNothing) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(3);
  ASSERT_TRUE(lattice.AddEdge(E(0, 2, 1.0f)));
  // A loop, a backward edge, a negative start with a usable end, and both ends negative. Accepting
  // the third would raise the vertex count from 3 to 4.
  for (const TestEdge& edge : {E(2, 2, 1.0f), E(3, 1, 1.0f), E(-1, 3, 1.0f), E(-5, -2, 1.0f)}) {
    EXPECT_FALSE(lattice.AddEdge(edge)) << edge.start_vertex << " " << edge.end_vertex;
  }
  EXPECT_EQ(3, lattice.GetVertexCount());
  EXPECT_EQ(1, lattice.GetEdgeCount(2));
  EXPECT_EQ(0, lattice.GetEdgeCount(1));
}

TEST(LatticeTest, VerticesOutsideAnswerNothing) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(3);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(1, 2, 1.0f)));
  // With vertices 0 to 2, 3 is the first index past the end. 40000 does not fit int16, so the
  // look-ups must compare the int before any narrowing.
  for (int v : {-1, -32768, 3, 40000}) {
    EXPECT_EQ(0, lattice.GetEdgeCount(v)) << v;
    EXPECT_EQ(0x7fff, lattice.GetEarliestStartVertex(v)) << v;
    EXPECT_FALSE(lattice.IsConnected(v, 2)) << v;
    EXPECT_FALSE(lattice.IsConnected(0, v)) << v;
    EXPECT_EQ(nullptr, lattice.GetEdgeList(v));
  }
  // Equal arguments connect only inside the lattice, so the range check has to come before the
  // from == to shortcut.
  EXPECT_FALSE(lattice.IsConnected(-1, -1));
  lattice.Truncate(-1);
  lattice.Truncate(3);
  EXPECT_EQ(3, lattice.GetVertexCount());
  // End 2 is the last vertex here, so the negative start alone causes the refusal.
  EXPECT_FALSE(lattice.PruneDisconnected(-1, 2));
}

TEST(LatticeTest, BoundedListKeepsTheBest) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(2);
  // Scores 1 and 3 fill the list, then 2 displaces 1. The full list shows its worst kept edge
  // first, hence 2 before 3.
  for (float score : {1.0f, 3.0f, 2.0f}) ASSERT_TRUE(lattice.AddEdge(E(0, 1, score)));
  EXPECT_EQ((std::vector<float>{2.0f, 3.0f}), VisibleScores(lattice, 1));
  // A tie with the worst kept edge does not displace it.
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 2.0f, 7)));
  EXPECT_EQ((std::vector<float>{2.0f, 3.0f}), VisibleScores(lattice, 1));
  // The scores look the same whichever tied edge stayed; id 0 rather than 7 shows that the earlier
  // one did.
  EXPECT_EQ(0, lattice.GetEdge(1, 0).id);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 4.0f)));
  EXPECT_EQ((std::vector<float>{3.0f, 4.0f}), VisibleScores(lattice, 1));
}

// No limit is set, so the list is made with the default of 0. It exists and the connection is
// recorded, but the visible count is capped at the limit.
TEST(LatticeTest, LimitZeroShowsNoEdgesButConnects) {
  TestLattice lattice;
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  ASSERT_NE(nullptr, lattice.GetEdgeList(1));
  EXPECT_EQ(0, lattice.GetEdgeCount(1));
  EXPECT_TRUE(lattice.IsConnected(0, 1));
  EXPECT_EQ(2, lattice.GetVertexCount());
}

TEST(LatticeTest, ExistingListsKeepTheirLimit) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(1);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  lattice.SetMaxEdgesPerVertex(3);
  // The list of vertex 1 was made under limit 1, so this second edge competes for its one place.
  // The list of vertex 2 is made below under limit 3 and shows both its edges.
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 2.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(0, 2, 1.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(1, 2, 2.0f)));
  EXPECT_EQ(1, lattice.GetEdgeCount(1));
  EXPECT_EQ(2, lattice.GetEdgeCount(2));
}

TEST(LatticeTest, LimitsFromSettingsAreClamped) {
  // Negative counts as 0; above 32767 as 32767. A huge limit reserves only a small list.
  const std::vector<std::pair<int, int>> cases = {
      {-1, 0},        {-2147483647 - 1, 0}, {0, 0}, {5, 5}, {32767, 32767},
      {32768, 32767}, {2147483647, 32767}};
  for (const auto& c : cases) {
    TestLattice lattice;
    lattice.SetMaxEdgesPerVertex(c.first);
    EXPECT_EQ(c.second, lattice.GetMaxEdgesPerVertex()) << c.first;
    ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
    EXPECT_EQ(std::min(c.second, 1), lattice.GetEdgeCount(1)) << c.first;
    // The reservation is the smaller of limit + 1 and 16: 6 for a limit of 5, but 16 for 32767.
    // The one edge pushed here fits without growth.
    EXPECT_LE(lattice.GetEdgeList(1)->elements().capacity(), kReservedEdgesPerList) << c.first;
  }
  // A list grows past its reservation.
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(100);
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(lattice.AddEdge(E(0, 1, static_cast<float>(i))));
  EXPECT_EQ(100, lattice.GetEdgeCount(1));
  std::vector<float> scores = VisibleScores(lattice, 1);
  // Of the scores 0 to 149 the best 100 are 50 to 149.
  EXPECT_EQ(50.0f, *std::min_element(scores.begin(), scores.end()));
}

// The vertex count, 0x8000, no longer fits int16, which is why it is an int. One edge makes all
// 32768 rows: 8404480 words, about 64 MiB, in each of the two bit tables.
TEST(LatticeTest, LargestVertex) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(1);
  ASSERT_TRUE(lattice.AddEdge(E(0, 0x7fff, 1.0f)));
  EXPECT_EQ(0x8000, lattice.GetVertexCount());
  EXPECT_EQ(0x7fff, lattice.GetLastVertex());
  EXPECT_TRUE(lattice.IsConnected(0, 0x7fff));
  EXPECT_EQ(1, lattice.GetEdgeCount(0x7fff));
}

TEST(LatticeTest, PruneKeepsWhatReachesTheEnd) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(3);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(1, 2, 1.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(1, 3, 1.0f)));
  // Vertex 2 is not the last vertex, so the call is refused and its list stays.
  EXPECT_FALSE(lattice.PruneDisconnected(0, 2));
  EXPECT_EQ(1, lattice.GetEdgeCount(2));
  // Vertex 1 reaches 3 directly and stays; 2 is a dead end. Pruning does not renumber, so the
  // count remains 4 afterwards.
  ASSERT_TRUE(lattice.PruneDisconnected(0, 3));
  EXPECT_NE(nullptr, lattice.GetEdgeList(1));
  EXPECT_EQ(nullptr, lattice.GetEdgeList(2));
  EXPECT_EQ(0, lattice.GetEdgeCount(2));
  EXPECT_EQ(4, lattice.GetVertexCount());
  // Vertex 2 lost its connections; vertex 1 kept them.
  EXPECT_FALSE(lattice.IsConnected(0, 2));
  EXPECT_EQ(0x7fff, lattice.GetEarliestStartVertex(2));
  EXPECT_TRUE(lattice.IsConnected(0, 3));
  EXPECT_EQ(0, lattice.GetEarliestStartVertex(1));
}

TEST(LatticeTest, TruncateAndClear) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(3);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  ASSERT_TRUE(lattice.AddEdge(E(1, 2, 1.0f)));
  // Equal to the vertex count, so there is nothing to drop.
  lattice.Truncate(3);
  EXPECT_EQ(3, lattice.GetVertexCount());
  lattice.Truncate(2);
  EXPECT_EQ(2, lattice.GetVertexCount());
  EXPECT_EQ(1, lattice.GetLastVertex());
  EXPECT_FALSE(lattice.IsConnected(1, 2));
  lattice.Truncate(0);
  EXPECT_EQ(0, lattice.GetVertexCount());
  EXPECT_FALSE(lattice.IsConnected(0, 0));
  // Growing again reuses the kept table storage and a list from the pool, so both must come back
  // empty.
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  lattice.Clear();
  EXPECT_EQ(0, lattice.GetVertexCount());
  EXPECT_EQ(0, lattice.GetEdgeCount(1));
  EXPECT_EQ(0x7fff, lattice.GetEarliestStartVertex(1));
}

// Over random additions, truncations, prunes and mutable look-ups, a vertex's edges in one look-up
// are its edges one by one, its stamp is 0 without edges, and a stamp seen again comes with the
// same edges at the same address.
TEST(LatticeTest, EdgeStampsChangeWithTheEdges) {
  // What a stamp stood for when first met. The id is the step that added the edge, so two
  // different edges with the same score do not pass for one another.
  struct Seen {
    const TestEdge* address;
    std::vector<std::pair<int, float>> edges;
  };
  std::mt19937 rng(7);
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(4);
  std::map<uint64_t, Seen> seen;
  int repeats = 0;
  for (int step = 0; step < 4000; ++step) {
    // 0 to 5 add an edge, 6 truncates, 7 prunes, 8 edits a list in place, and 9 leaves the lattice
    // alone so that stamps repeat.
    const int op = static_cast<int>(rng() % 10);
    const int last = lattice.GetVertexCount();
    if (op < 6) {
      // Here last is the vertex count, so the end is the last vertex or up to two beyond it: 4, 5
      // or 6 for a count of 5. An empty lattice gives end 1.
      const int end = std::max(1, last - 1 + static_cast<int>(rng() % 3));
      lattice.AddEdge(E(static_cast<int>(rng() % static_cast<unsigned>(end)), end,
                        static_cast<float>(rng() % 8), step));
    } else if (op == 6) {
      // The + 1 keeps the modulus above zero for an empty lattice and lets the draw hit the count
      // itself, which truncates nothing.
      lattice.Truncate(static_cast<int>(rng() % static_cast<unsigned>(last + 1)));
    } else if (op == 7 && last > 0) {
      lattice.PruneDisconnected(static_cast<int>(rng() % static_cast<unsigned>(last)),
                                lattice.GetLastVertex());
    } else if (op == 8 && last > 0) {
      TestLattice::EdgeList* list =
          lattice.GetMutableEdgeList(static_cast<int>(rng() % static_cast<unsigned>(last)));
      // The look-up has already given the list a new stamp, so the edit must happen before the
      // lattice is read again below.
      if (list != nullptr && !list->elements().empty()) list->mutable_elements()->back().score += 1;
    }
    for (int v = 0; v < lattice.GetVertexCount() + 2; ++v) {
      int count = -1;
      const TestEdge* edges = lattice.GetEdges(v, &count);
      ASSERT_EQ(lattice.GetEdgeCount(v), count);
      ASSERT_EQ(count == 0, edges == nullptr);
      // Comparing addresses shows that both look-ups expose the same storage.
      for (int i = 0; i < count; ++i) ASSERT_EQ(&lattice.GetEdge(v, i), edges + i);
      const uint64_t stamp = lattice.GetEdgeStamp(v);
      // A truncated or pruned vertex still has its old entry in the stamp table, so the 0 has to
      // come from the missing list.
      ASSERT_EQ(stamp == 0, lattice.GetEdgeList(v) == nullptr) << step << " " << v;
      if (stamp == 0) continue;
      Seen now{lattice.GetEdgeCount(v) == 0 ? nullptr : &lattice.GetEdge(v, 0), {}};
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        now.edges.emplace_back(lattice.GetEdge(v, i).id, lattice.GetEdge(v, i).score);
      }
      auto it = seen.find(stamp);
      if (it == seen.end()) {
        seen.emplace(stamp, now);
        continue;
      }
      ++repeats;
      ASSERT_EQ(it->second.address, now.address) << step << " " << v;
      ASSERT_EQ(it->second.edges, now.edges) << step << " " << v;
    }
  }
  // Keeps the test from passing emptily: without repeated stamps the two comparisons above would
  // not run.
  EXPECT_GT(repeats, 1000);
}

TEST(LatticeDeathTest, EdgeIndexOutsideIsFatal) {
  TestLattice lattice;
  lattice.SetMaxEdgesPerVertex(2);
  ASSERT_TRUE(lattice.AddEdge(E(0, 1, 1.0f)));
  EXPECT_DEATH(lattice.GetEdge(1, 1),
               "Check failed: index >= 0 && index < GetEdgeCount\\(vertex\\) vertex 1 index 1 "
               "count 1");
  EXPECT_DEATH(lattice.GetEdge(1, -1), "Check failed: index >= 0");
  // Vertex 5 has no list; its count of 0 makes index 0 fail the check before a list is
  // dereferenced.
  EXPECT_DEATH(lattice.GetEdge(5, 0), "vertex 5 index 0 count 0");
}

TEST(LatticeTest, EdgesHeldByPointer) {
  // The lattice stores pointers into this vector, so it must outlive the lattice and must not
  // reallocate.
  const std::vector<TestEdge> edges = {E(0, 1, 1.0f), E(0, 1, 3.0f), E(1, 2, 2.0f)};
  struct PointeeScore {
    bool operator()(const TestEdge* a, const TestEdge* b) const { return a->score > b->score; }
  };
  Lattice<const TestEdge*, PointeeScore, true> lattice;
  lattice.SetMaxEdgesPerVertex(1);
  for (const TestEdge& edge : edges) ASSERT_TRUE(lattice.AddEdge(&edge));
  EXPECT_EQ(3, lattice.GetVertexCount());
  EXPECT_TRUE(lattice.IsConnected(0, 2));
  ASSERT_EQ(1, lattice.GetEdgeCount(1));
  EXPECT_EQ(&edges[1], lattice.GetEdge(1, 0));
}

// A model of the lattice: every accepted edge in order, with the lists and connections that
// pruning and truncation removed.
struct Model {
  struct List {
    // Fixed when the list is made, as in the lattice; a later change of the model's limit affects
    // new lists only.
    size_t limit;
    // Holds the edges that did not make the best N too; the limit is applied in BestScores.
    std::vector<TestEdge> pushed;
  };
  std::map<int, List> lists;  // By end vertex; absent: no list.
  std::set<std::pair<int, int>> connections;
  int vertex_count = 0;
  int limit = 0;

  void Add(const TestEdge& edge) {
    auto it = lists.find(edge.end_vertex);
    if (it == lists.end()) {
      it = lists.emplace(edge.end_vertex, List{static_cast<size_t>(limit), {}}).first;
    }
    it->second.pushed.push_back(edge);
    connections.insert({edge.start_vertex, edge.end_vertex});
    vertex_count = std::max(vertex_count, edge.end_vertex + 1);
  }

  void Truncate(int v) {
    if (v < 0 || v >= vertex_count) return;
    lists.erase(lists.lower_bound(v), lists.end());
    for (auto it = connections.begin(); it != connections.end();) {
      // The set is ordered by start vertex, so the connections to remove are scattered and the
      // whole set is walked.
      it = it->second >= v ? connections.erase(it) : std::next(it);
    }
    vertex_count = v;
  }

  // reach[b] holds every a that reaches b (b itself included).
  std::vector<std::set<int>> Closure() const {
    std::vector<std::set<int>> reach(static_cast<size_t>(vertex_count));
    for (int b = 0; b < vertex_count; ++b) reach[b].insert(b);
    // Starts lie below their ends, so in ascending order the set of a start is complete before it
    // is merged. With 0 -> 1 and 1 -> 2, reach[1] becomes {0, 1} first and reach[2] then {0, 1,
    // 2}.
    for (int b = 0; b < vertex_count; ++b) {
      for (const auto& c : connections) {
        if (c.second == b) reach[b].insert(reach[c.first].begin(), reach[c.first].end());
      }
    }
    return reach;
  }

  void Prune(int s, int e) {
    // One closure taken before any removal is enough: a vertex that cannot reach e has no
    // connection into one that can, so removing it leaves the sets of the kept vertices as they
    // were.
    const std::vector<std::set<int>> reach = Closure();
    for (int v = s + 1; v < e; ++v) {
      if (reach[e].count(v) != 0) continue;
      lists.erase(v);
      for (auto it = connections.begin(); it != connections.end();) {
        it = it->second == v ? connections.erase(it) : std::next(it);
      }
    }
  }

  std::vector<float> BestScores(int v) const {
    auto it = lists.find(v);
    if (it == lists.end()) return {};
    std::vector<float> scores;
    for (const TestEdge& edge : it->second.pushed) scores.push_back(edge.score);
    std::sort(scores.begin(), scores.end(), std::greater<float>());
    scores.resize(std::min(scores.size(), it->second.limit));
    return scores;
  }
};

void ExpectMatches(const Model& model, const TestLattice& lattice, const std::string& where) {
  ASSERT_EQ(model.vertex_count, lattice.GetVertexCount()) << where;
  const std::vector<std::set<int>> reach = model.Closure();
  for (int b = -1; b <= model.vertex_count; ++b) {
    for (int a = -1; a <= model.vertex_count; ++a) {
      // The bounds on b must be tested before reach[b] is indexed. An a outside the lattice is
      // simply absent from the set.
      const bool expected = a >= 0 && b >= 0 && b < model.vertex_count && reach[b].count(a) != 0;
      ASSERT_EQ(expected, lattice.IsConnected(a, b)) << where << " " << a << " -> " << b;
      ASSERT_EQ(model.connections.count({a, b}) != 0, lattice.HasDirectConnection(a, b))
          << where << " " << a << " -> " << b;
    }
    int earliest = 0x7fff;
    for (const auto& c : model.connections) {
      if (c.second == b) earliest = std::min(earliest, c.first);
    }
    ASSERT_EQ(earliest, lattice.GetEarliestStartVertex(b)) << where << " vertex " << b;
    ASSERT_EQ(model.lists.count(b) != 0, lattice.GetEdgeList(b) != nullptr) << where << " " << b;
    std::vector<float> visible = VisibleScores(lattice, b);
    std::sort(visible.begin(), visible.end(), std::greater<float>());
    ASSERT_EQ(model.BestScores(b), visible) << where << " vertex " << b;
    for (int i = 0; i < lattice.GetEdgeCount(b); ++i) {
      ASSERT_EQ(b, lattice.GetEdge(b, i).end_vertex) << where;
    }
  }
}

// Random edges in nondecreasing end order: from the last vertex, or up to two beyond it.
TestEdge RandomEdge(std::mt19937* rng, int last, int id) {
  // Last vertex 0 may mean an empty lattice or a single vertex. No edge can end at 0, so the range
  // moves up to 1 to 3; for last vertex 4 it is 4 to 6.
  const int end = last + static_cast<int>((*rng)() % 3) + (last == 0 ? 1 : 0);
  const int start = static_cast<int>((*rng)() % static_cast<unsigned>(end));
  return E(start, std::max(end, 1), static_cast<float>((*rng)() % 5), id);
}

TEST(LatticeTest, RandomLatticesAgainstBruteForce) {
  std::mt19937 rng(38);
  for (int round = 0; round < 1000; ++round) {
    TestLattice lattice;
    Model model;
    const int steps = 1 + static_cast<int>(rng() % 30);
    for (int step = 0; step < steps; ++step) {
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      const unsigned action = rng() % 10;
      if (action == 0) {
        const int limit = static_cast<int>(rng() % 4);
        lattice.SetMaxEdgesPerVertex(limit);
        model.limit = limit;
      } else if (action == 1) {
        // From -1 to 10, so negative and too large arguments, which both sides must ignore, come
        // up as well.
        const int v = static_cast<int>(rng() % 12) - 1;
        lattice.Truncate(v);
        model.Truncate(v);
      } else if (action == 2) {
        const int e = lattice.GetLastVertex();
        // For an empty lattice e is 0 and s is 0, and the model's loop does not run, so its empty
        // closure is not indexed.
        const int s = static_cast<int>(rng() % static_cast<unsigned>(e + 1));
        ASSERT_TRUE(lattice.PruneDisconnected(s, e)) << where;
        model.Prune(s, e);
      } else {
        const TestEdge edge = RandomEdge(&rng, lattice.GetLastVertex(), step);
        // Keeps the lattice at 11 vertices or fewer, since the comparison after a step tries all
        // pairs against the model.
        if (edge.end_vertex > 10) continue;
        ASSERT_TRUE(lattice.AddEdge(edge)) << where;
        model.Add(edge);
      }
      ExpectMatches(model, lattice, where);
      // A failed ASSERT inside ExpectMatches returns from that helper only, so the test has to
      // stop itself.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LatticeTest, TruncateThenAddEqualsAFreshBuild) {
  std::mt19937 rng(83);
  for (int round = 0; round < 300; ++round) {
    const int limit = static_cast<int>(rng() % 4);
    std::vector<TestEdge> edges;
    TestLattice lattice;
    lattice.SetMaxEdgesPerVertex(limit);
    for (int i = 0; i < 15; ++i) {
      edges.push_back(RandomEdge(&rng, lattice.GetLastVertex(), i));
      lattice.AddEdge(edges.back());
    }
    const int v = static_cast<int>(rng() % static_cast<unsigned>(lattice.GetVertexCount()));
    lattice.Truncate(v);
    std::vector<TestEdge> kept;
    for (const TestEdge& edge : edges) {
      if (edge.end_vertex < v) kept.push_back(edge);
    }
    for (int i = 0; i < 10; ++i) {
      // Ids from 100 on stay distinct from the 0 to 14 of the first batch.
      kept.push_back(RandomEdge(&rng, lattice.GetLastVertex(), 100 + i));
      lattice.AddEdge(kept.back());
    }
    TestLattice fresh;
    fresh.SetMaxEdgesPerVertex(limit);
    for (const TestEdge& edge : kept) fresh.AddEdge(edge);
    // The counts agree because new edges were added. After edges ending at 1 and 5, Truncate(4)
    // leaves 4 vertices, while the kept edge alone would build 2; the next edge ends at 3 or
    // beyond and evens this out.
    ASSERT_EQ(fresh.GetVertexCount(), lattice.GetVertexCount()) << round;
    for (int b = 0; b < fresh.GetVertexCount(); ++b) {
      ASSERT_EQ(fresh.GetEarliestStartVertex(b), lattice.GetEarliestStartVertex(b));
      ASSERT_EQ(fresh.GetEdgeCount(b), lattice.GetEdgeCount(b)) << round << " " << b;
      for (int i = 0; i < fresh.GetEdgeCount(b); ++i) {
        // Ids are compared index by index, so a list reused from the pool must keep the same edges
        // in the same order as a new one, ties included.
        ASSERT_EQ(fresh.GetEdge(b, i).id, lattice.GetEdge(b, i).id) << round << " " << b;
      }
      for (int a = 0; a < fresh.GetVertexCount(); ++a) {
        ASSERT_EQ(fresh.IsConnected(a, b), lattice.IsConnected(a, b)) << round;
      }
    }
  }
}

}  // namespace
}  // namespace lattice
}  // namespace lib
}  // namespace engine
}  // namespace i18n_input
