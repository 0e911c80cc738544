/*
 * Checks the bounded best-N list and the column built on it, mostly by comparing what they keep
 * with a plain sort of the same scores. The randomised tests use fixed seeds and small
 * whole-number scores, so runs repeat, ties are frequent and floats can be compared exactly.
 * Candidates are written straight into the column's vector, and reading the best score or flushing
 * moves them to the kept list, which has to happen before pruning.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/viterbi_column.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Entry = ViterbiColumn::Entry;

// The id fills both back pointers and the key, while arrival stays 0 and value null.
Entry E(float score, int32_t id = 0) {
  return Entry{id, id, score, 0, static_cast<uint64_t>(id), nullptr};
}

// Scores of the first min(N, size) kept entries, best first.
std::vector<float> KeptScores(const ViterbiColumn& column) {
  const auto& e = column.kept.elements();
  std::vector<float> scores;
  // The list may hold one spare element past its limit, which must not count, and heap order is
  // not sorted order, hence the sort below.
  for (size_t i = 0; i < std::min(column.kept.limit(), e.size()); ++i) {
    scores.push_back(e[i].score);
  }
  std::sort(scores.begin(), scores.end(), std::greater<float>());
  return scores;
}

// The reference: the best min(N, count) of all scores seen, best first.
std::vector<float> Best(std::vector<float> seen, size_t n) {
  // Sorts its own copy, so the caller's scores stay in arrival order.
  std::sort(seen.begin(), seen.end(), std::greater<float>());
  seen.resize(std::min(n, seen.size()));
  return seen;
}

TEST(TopNTest, KeepsTheBestAgainstASortWithTies) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const size_t limit = rng() % 7;
    gtl::TopN<Entry, ViterbiColumn::HigherScore> top(limit);
    std::vector<float> seen;
    const int pushes = rng() % 40;
    for (int i = 0; i < pushes; ++i) {
      const float score = static_cast<float>(rng() % 6);  // Many ties.
      top.Push(E(score, i));
      seen.push_back(score);
      ASSERT_LE(top.elements().size(), limit + 1);
      std::vector<float> kept;
      for (size_t k = 0; k < std::min(limit, top.elements().size()); ++k) {
        kept.push_back(top.elements()[k].score);
      }
      std::sort(kept.begin(), kept.end(), std::greater<float>());
      // Only scores are compared, because among tied entries this test does not fix which one
      // survives.
      ASSERT_EQ(Best(seen, limit), kept);
      if (top.elements().size() == limit + 1) {
        ASSERT_TRUE(top.is_heap());
        // The heap top is the worst kept entry and the spare is no better than it.
        ASSERT_EQ(kept.back(), top.elements()[0].score);
        ASSERT_LE(top.elements()[limit].score, top.elements()[0].score);
      }
    }
  }
}

TEST(ViterbiColumnTest, EmptyColumnBestScoreIsTheSmallestNormalFloat) {
  ViterbiColumn column;
  EXPECT_EQ(1.17549435e-38f, column.GetBestScore());
  column.Init(4, 3);
  EXPECT_EQ(FLT_MIN, column.GetBestScore());
  // A negative score must win over the empty answer, so FLT_MIN may not take part in the maximum.
  column.candidates.push_back(E(-2.5f));
  EXPECT_EQ(-2.5f, column.GetBestScore());
  EXPECT_TRUE(column.candidates.empty());
}

TEST(ViterbiColumnTest, FlushOffersOnlyTheCountedCandidatesInOrder) {
  ViterbiColumn column;
  column.Init(3, 2);
  // Bypasses PushPending, which would itself keep the best three and so let 9 in.
  for (float score : {1.0f, 5.0f, 2.0f, 9.0f}) column.candidates.push_back(E(score));
  EXPECT_EQ(5.0f, column.GetBestScore());  // 9 lies beyond the candidate limit.
  EXPECT_EQ((std::vector<float>{5.0f, 2.0f}), KeptScores(column));
  // The flush emptied the candidates, 9 included, so 3 is now the first one and displaces 2.
  column.candidates.push_back(E(3.0f));
  column.FlushPending();
  EXPECT_EQ((std::vector<float>{5.0f, 3.0f}), KeptScores(column));
  column.finalized = true;
  column.Clear();
  EXPECT_FALSE(column.finalized);
  EXPECT_TRUE(column.kept.elements().empty());
  EXPECT_FALSE(column.kept.is_heap());
}

TEST(ViterbiColumnTest, PruneBelowAgainstASortWithTies) {
  std::mt19937 rng(9);
  for (int round = 0; round < 400; ++round) {
    ViterbiColumn column;
    const uint32_t kept_limit = rng() % 8;
    column.Init(1 + rng() % 30, kept_limit);
    std::vector<float> offered;
    const int count = rng() % 30;
    for (int i = 0; i < count; ++i) {
      const float score = static_cast<float>(rng() % 10) - 5.0f;
      column.candidates.push_back(E(score, i));
      // Mirrors FlushPending, which passes on only the leading candidates, whatever their scores.
      if (static_cast<uint32_t>(i) < column.candidate_limit) offered.push_back(score);
    }
    const float best = column.GetBestScore();
    std::vector<float> want = Best(offered, kept_limit);
    ASSERT_EQ(want.empty() ? FLT_MIN : want.front(), best);
    const float threshold = static_cast<float>(rng() % 10) - 5.0f;
    const uint32_t min_count = rng() % 5;
    // The comparison is strict: with 4, 1, -2 kept, threshold 1 and minimum 0, -2 goes and 1
    // stays.
    column.PruneBelow(threshold, min_count);
    while (want.size() > min_count && want.back() < threshold) want.pop_back();
    ASSERT_EQ(want, KeptScores(column)) << threshold << " " << min_count;
    // Further pushes still keep the best.
    column.kept.Push(E(100.0f));
    // With a limit of 0 nothing is kept, so the best score would remain FLT_MIN.
    if (kept_limit > 0) {
      ASSERT_EQ(100.0f, column.GetBestScore());
    }
  }
}

TEST(ViterbiColumnTest, PruneKeepsTheMinimumCount) {
  ViterbiColumn column;
  column.Init(10, 5);
  for (float score : {1.0f, 2.0f, 3.0f}) column.candidates.push_back(E(score));
  column.FlushPending();
  // All three lie below the threshold, but the count already equals the minimum, so none is
  // removed.
  column.PruneBelow(1e9f, 3);
  EXPECT_EQ((std::vector<float>{3.0f, 2.0f, 1.0f}), KeptScores(column));
  column.PruneBelow(2.5f, 0);
  EXPECT_EQ((std::vector<float>{3.0f}), KeptScores(column));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
