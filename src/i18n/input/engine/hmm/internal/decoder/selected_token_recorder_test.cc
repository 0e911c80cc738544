/*
 * Checks the recorder on chain lattices, first with hand-picked ranges and then with random ones
 * compared against a direct overlap test. The lattice is built before anything is selected,
 * because SelectToken and UnselectRange refuse ranges past its last vertex. Within a test the
 * steps build on each other, so an expectation depends on the selections that the lines before it
 * left behind.
 */
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// A token lattice with edges 0>1 ... (n-1)>n, so its last vertex is n.
void Chain(int n, TokenLattice* lattice) {
  lattice->SetMaxEdgesPerVertex(4);
  for (int v = 1; v <= n; ++v) {
    TokenEdge e;
    e.start_vertex = static_cast<int16_t>(v - 1);
    e.end_vertex = static_cast<int16_t>(v);
    lattice->AddEdge(e);
  }
}

// The text follows from the id, so tokens of one id have the same text unless a test changes it.
TokenValue Token(uint32_t id, int16_t language = 1, bool flag = false) {
  TokenValue t;
  t.id = id;
  t.language = language;
  t.flag = flag;
  t.text = "t" + std::to_string(id);
  return t;
}

TokenEdge Edge(int start, int end, const TokenValue& matched) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.matched_token = matched;
  return e;
}

TEST(SelectedTokenRecorderTest, OneSelection) {
  TokenLattice lattice;
  Chain(6, &lattice);
  SelectedTokenRecorder recorder(&lattice);
  EXPECT_TRUE(recorder.IsRangeCompatible({3, 5}));
  ASSERT_TRUE(recorder.SelectToken({2, 4}, Token(7)));
  EXPECT_TRUE(recorder.IsRangeSelected({2, 4}));
  EXPECT_FALSE(recorder.IsRangeSelected({1, 4}));
  // With 2-4 selected, ranges that only touch it at vertex 2 or 4 pass. Those that overlap it
  // without being equal fail, including 0-6, which encloses it.
  const std::vector<std::pair<VertexRange, bool>> cases = {
      {{2, 4}, true},  {{0, 2}, true},  {{4, 6}, true},  {{0, 1}, true},
      {{3, 5}, false}, {{2, 3}, false}, {{1, 4}, false}, {{0, 6}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, recorder.IsRangeCompatible(c.first))
        << c.first.first << "," << c.first.second;
  }
  // Tokens equal in id, language and flag match whatever their text.
  TokenValue same = Token(7);
  same.text = "other";
  EXPECT_TRUE(recorder.IsTokenEdgeCompatible(Edge(2, 4, same)));
  EXPECT_TRUE(recorder.IsTokenEdgeSelected(Edge(2, 4, same)));
  // Each of these differs from the selected token in one of the compared fields: id, language,
  // flag.
  for (const TokenValue& other : {Token(8), Token(7, 2), Token(7, 1, true)}) {
    EXPECT_FALSE(recorder.IsTokenEdgeCompatible(Edge(2, 4, other)));
    EXPECT_FALSE(recorder.IsTokenEdgeSelected(Edge(2, 4, other)));
  }
  // Away from the selection the token does not matter: 0-2 is compatible, though not selected.
  EXPECT_TRUE(recorder.IsTokenEdgeCompatible(Edge(0, 2, Token(8))));
  EXPECT_FALSE(recorder.IsTokenEdgeSelected(Edge(0, 2, Token(8))));
  // Carrying the selected token does not help a range that cuts through 2-4.
  EXPECT_FALSE(recorder.IsTokenEdgeCompatible(Edge(3, 5, Token(7))));

  // A second token joins the selection; a range through it is refused.
  ASSERT_TRUE(recorder.SelectToken({2, 4}, Token(9)));
  EXPECT_TRUE(recorder.IsTokenEdgeCompatible(Edge(2, 4, Token(9))));
  EXPECT_TRUE(recorder.IsTokenEdgeCompatible(Edge(2, 4, Token(7))));
  EXPECT_FALSE(recorder.SelectToken({1, 4}, Token(3)));
  // Beyond the lattice, empty or backwards: refused.
  EXPECT_FALSE(recorder.SelectToken({5, 7}, Token(3)));
  EXPECT_FALSE(recorder.SelectToken({5, 5}, Token(3)));
  EXPECT_FALSE(recorder.SelectToken({-1, 1}, Token(3)));
  // Id 0 makes no selection.
  EXPECT_TRUE(recorder.SelectToken({4, 6}, Token(0)));
  // The call above succeeds, but its row holds no token and so does not count as a selection.
  EXPECT_FALSE(recorder.IsRangeSelected({4, 6}));
}

TEST(SelectedTokenRecorderTest, UnselectAndTruncate) {
  TokenLattice lattice;
  Chain(6, &lattice);
  SelectedTokenRecorder recorder(&lattice);
  int from = -1;
  // A refused call must leave `from` alone, which the checks for -1 confirm.
  EXPECT_FALSE(recorder.UnselectRange({0, 6}, &from));
  EXPECT_EQ(-1, from);
  ASSERT_TRUE(recorder.SelectToken({2, 4}, Token(7)));
  // In turn: a range that only touches 2-4, one past the last vertex 6, and an empty one.
  EXPECT_FALSE(recorder.UnselectRange({4, 6}, &from));
  EXPECT_FALSE(recorder.UnselectRange({0, 7}, &from));
  EXPECT_FALSE(recorder.UnselectRange({3, 3}, &from));
  EXPECT_EQ(-1, from);
  EXPECT_TRUE(recorder.UnselectRange({0, 6}, &from));
  // The dropped selection started at 2, so decoding restarts at 2 + 1.
  EXPECT_EQ(3, from);
  EXPECT_FALSE(recorder.IsRangeSelected({2, 4}));
  EXPECT_TRUE(recorder.IsRangeCompatible({3, 5}));

  // Three selections end to end: sharing an end point is no overlap.
  ASSERT_TRUE(recorder.SelectToken({0, 2}, Token(1)));
  ASSERT_TRUE(recorder.SelectToken({2, 4}, Token(2)));
  ASSERT_TRUE(recorder.SelectToken({4, 6}, Token(3)));
  // Overlapping two selections: both go, decoding restarts after the first one's start.
  EXPECT_TRUE(recorder.UnselectRange({3, 5}, nullptr));
  // 3-5 overlaps 2-4 and 4-6 but only lies beyond 0-2, which survives.
  EXPECT_TRUE(recorder.IsRangeSelected({0, 2}));
  EXPECT_FALSE(recorder.IsRangeSelected({2, 4}));
  EXPECT_FALSE(recorder.IsRangeSelected({4, 6}));
  ASSERT_TRUE(recorder.SelectToken({2, 4}, Token(2)));
  recorder.Truncate(4);
  EXPECT_FALSE(recorder.IsRangeSelected({2, 4}));
  EXPECT_TRUE(recorder.IsRangeSelected({0, 2}));
  recorder.Truncate(-3);
  EXPECT_TRUE(recorder.IsRangeSelected({0, 2}));
}

TEST(SelectedTokenRecorderTest, RandomDisjointSelections) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(114);
  for (int round = 0; round < 200; ++round) {
    // Gives 3 to 10 vertices after vertex 0.
    const int n = 3 + static_cast<int>(rng() % 8);
    TokenLattice lattice;
    Chain(n, &lattice);
    SelectedTokenRecorder recorder(&lattice);
    std::set<VertexRange> selected;
    for (int k = 0; k < 4; ++k) {
      const int s = static_cast<int>(rng() % n);
      // The end lies in s + 1 to n, so the range is never empty and stays inside the lattice: n =
      // 5 and s = 3 give 4 or 5.
      const int e = s + 1 + static_cast<int>(rng() % (n - s));
      bool disjoint = true;
      for (const VertexRange& r : selected) {
        // Half-open ranges overlap when the larger start is below the smaller end: 2-4 and 3-5
        // give 3 < 4, while 0-2 and 2-4 give 2 < 2. An equal range is no conflict, since its token
        // joins the selection.
        if (r != VertexRange(s, e) && std::max(r.first, s) < std::min(r.second, e)) {
          disjoint = false;
        }
      }
      // Ids start at 1, because id 0 would succeed without selecting anything.
      EXPECT_EQ(disjoint, recorder.SelectToken({s, e}, Token(1 + k)));
      if (disjoint) selected.insert({s, e});
    }
    // Compatible: the exact range of a selection, or disjoint from every selection.
    for (int s = 0; s <= n; ++s) {
      for (int e = s + 1; e <= n; ++e) {
        bool expected = selected.count({s, e}) != 0;
        if (!expected) {
          expected = true;
          for (const VertexRange& r : selected) {
            if (std::max(r.first, s) < std::min(r.second, e)) expected = false;
          }
        }
        EXPECT_EQ(expected, recorder.IsRangeCompatible({s, e})) << round << " " << s << "," << e;
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
