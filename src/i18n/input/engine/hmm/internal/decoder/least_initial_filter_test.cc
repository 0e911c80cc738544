#include "i18n/input/engine/hmm/internal/decoder/least_initial_filter.h"

#include <algorithm>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

TokenEdge Edge(int start, int end, bool initial, int inputs, bool confident = true,
               int16_t language = kUnknownLanguageId) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.matched_token.id = 5 | (initial ? kInitialTokenBit : 0);
  e.token = e.matched_token;
  e.token.language = language;
  e.input_path_length = static_cast<uint32_t>(inputs);
  e.is_confident = confident;
  return e;
}

std::vector<bool> Filter(LeastInitialFilter* filter, const std::vector<TokenEdge>& edges) {
  std::vector<bool> keep;
  filter->Filter(edges, &keep);
  return keep;
}

TEST(LeastInitialTokenizeAdvisorTest, CountsAndTruncation) {
  LeastInitialTokenizeAdvisor advisor;
  EXPECT_EQ(0, advisor.InitialCount(0));
  EXPECT_EQ(4, advisor.InitialCount(3));
  EXPECT_EQ(-1, advisor.InitialCount(-2));
  // From 0 over two initial inputs: cost 2 against the unrecorded 3 + 1.
  EXPECT_EQ(2, advisor.Evaluate(kInitialTokenBit, 0, 3, 2));
  EXPECT_TRUE(advisor.Record(kInitialTokenBit, 0, 3, 2));
  EXPECT_EQ(2, advisor.InitialCount(3));
  // Vertex 2 was never recorded: its count is 2 + 1.
  EXPECT_EQ(3, advisor.InitialCount(2));
  // From 1 (unrecorded: 2) without initials equals the record of 3.
  EXPECT_EQ(0, advisor.Evaluate(0, 1, 3, 5));
  EXPECT_EQ(-1, advisor.Evaluate(kInitialTokenBit, 1, 3, 1));
  advisor.Truncate(0);
  EXPECT_EQ(0, advisor.InitialCount(0));
  EXPECT_EQ(4, advisor.InitialCount(3));
}

TEST(LeastInitialFilterTest, FewestInitialsWin) {
  LeastInitialFilter filter(kUnknownLanguageId);
  // Both advisors reach vertex 2 without initials.
  EXPECT_EQ(std::vector<bool>({true}), Filter(&filter, {Edge(0, 2, false, 2)}));
  EXPECT_EQ(0, filter.confident_advisor().InitialCount(2));
  EXPECT_EQ(0, filter.advisor().InitialCount(2));
  // Costs 2 and 0: only the second is kept.
  EXPECT_EQ(std::vector<bool>({false, true}),
            Filter(&filter, {Edge(2, 4, true, 2), Edge(0, 4, false, 4)}));
  // Another language is kept whatever its cost.
  EXPECT_EQ(
      std::vector<bool>({true, false, true}),
      Filter(&filter, {Edge(2, 5, true, 3, true, 7), Edge(2, 5, true, 3), Edge(0, 5, false, 5)}));
}

TEST(LeastInitialFilterTest, NonConfidentEdgesAgainstTheConfidentWinners) {
  LeastInitialFilter filter(kUnknownLanguageId);
  // The confident winner costs 1 at vertex 2; a non-confident edge of cost 0 is kept too, one of
  // cost 2 + 1 is not.
  EXPECT_EQ(std::vector<bool>({true, true, false}),
            Filter(&filter,
                   {Edge(0, 2, true, 1), Edge(0, 2, false, 2, false), Edge(1, 2, true, 1, false)}));
  EXPECT_EQ(1, filter.confident_advisor().InitialCount(2));
  EXPECT_EQ(0, filter.advisor().InitialCount(2));
  // Nothing confident: the cheapest of the rest, ties included (costs 1, 0 and 0).
  EXPECT_EQ(std::vector<bool>({false, true, true}),
            Filter(&filter, {Edge(2, 3, true, 1, false), Edge(2, 3, false, 1, false),
                             Edge(0, 3, false, 3, false)}));
  // Language 300 feeds the confident advisor whatever was kept.
  LeastInitialFilter other(kUnknownLanguageId);
  EXPECT_EQ(std::vector<bool>({true}), Filter(&other, {Edge(0, 3, false, 3, false, 300)}));
  EXPECT_EQ(0, other.confident_advisor().InitialCount(3));
  EXPECT_EQ(4, other.advisor().InitialCount(3));
  other.Truncate(3);
  EXPECT_EQ(4, other.confident_advisor().InitialCount(3));
}

TEST(LeastInitialFilterTest, RandomConfidentEdgesKeepTheLeastCost) {
  std::mt19937 rng(113);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    LeastInitialFilter filter(kUnknownLanguageId);
    const int vertices = 2 + static_cast<int>(rng() % 7);
    // The least initials over the kept edges; -1 for a vertex no edge reaches.
    std::vector<int> least(vertices, -1);
    least[0] = 0;
    for (int v = 1; v < vertices; ++v) {
      std::vector<TokenEdge> edges;
      const int count = static_cast<int>(rng() % 5);
      for (int k = 0; k < count; ++k) {
        const int start = static_cast<int>(rng() % v);
        const int inputs = 1 + static_cast<int>(rng() % (v - start));
        edges.push_back(Edge(start, v, rng() % 2 == 0, inputs));
      }
      std::vector<int> costs;
      for (const TokenEdge& e : edges) {
        const int from = least[e.start_vertex] >= 0 ? least[e.start_vertex] : e.start_vertex + 1;
        costs.push_back(from + ((e.matched_token.id & kInitialTokenBit) != 0
                                    ? static_cast<int>(e.input_path_length)
                                    : 0));
      }
      const std::vector<bool> keep = Filter(&filter, edges);
      ASSERT_EQ(edges.size(), keep.size());
      if (edges.empty()) continue;
      least[v] = *std::min_element(costs.begin(), costs.end());
      for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(costs[i] == least[v], keep[i]) << "vertex " << v << " edge " << i;
      }
      EXPECT_EQ(least[v], filter.confident_advisor().InitialCount(v));
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
