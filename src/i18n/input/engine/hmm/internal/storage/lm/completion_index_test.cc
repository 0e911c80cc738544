/*
 * Tests CompletionIndex against a plain filter and sort of the same words.
 * ExpectSearchIsTheSortedScan drains a Search and compares its words, totals and order with that
 * sort; the random test calls it for many small word sets, prefixes and length weights. The last
 * test covers what the builder returns for scores that are not finite and for no words.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/completion_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The search's words under `prefix` in the order it gives them, against a sort of every word.
void ExpectSearchIsTheSortedScan(const CompletionIndex& index,
                                 const std::vector<std::pair<std::string, float>>& words,
                                 const std::string& prefix, float weight) {
  // Never rises with n, as Search requires: with a prefix of 2 bytes and weight 2.3, a word of 4
  // bytes gets (0.5 - 1) * 2.3 = -1.15. An empty prefix or weight 0 scores all lengths alike.
  const auto length_score = [&](uint32_t n) {
    return (static_cast<float>(prefix.size()) / static_cast<float>(n) - 1.0f) * weight;
  };
  std::vector<std::tuple<float, std::string>> want;
  for (const auto& w : words) {
    if (w.first.size() > prefix.size() && w.first.compare(0, prefix.size(), prefix) == 0) {
      // One float sum of length score and word score, as the index makes it, because the totals
      // are compared for exact equality below.
      want.emplace_back(length_score(static_cast<uint32_t>(w.first.size())) + w.second, w.first);
    }
  }
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) > std::get<0>(b) ||
           (std::get<0>(a) == std::get<0>(b) && std::get<1>(a) < std::get<1>(b));
  });
  CompletionIndex::Search search(&index, prefix.data(), prefix.size(), length_score);
  std::vector<std::tuple<float, std::string>> got;
  uint32_t word;
  float total;
  while (search.Next(&word, &total)) got.emplace_back(total, index.word(word));
  EXPECT_EQ(want, got) << "prefix \"" << prefix << "\"";
}

// Random word sets over a small alphabet (so prefixes share long runs and scores tie often):
// every prefix's search lists exactly the scan's words in the scan's order.
TEST(CompletionIndexTest, SearchIsTheSortedScanOfRandomWords) {
  std::mt19937 rng(7);
  // With the zero byte, "a" and "a" plus a zero share the builder's zero-padded 8-byte head, so
  // the full comparison must order them. 0xff is the last first-byte bucket, which entry 256
  // closes.
  const std::vector<std::string> letters = {"a", "b", "\xc3\xa9", std::string(1, '\0'), "\xff"};
  auto random_text = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += letters[rng() % letters.size()];
    return t;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    CompletionIndex::Builder builder;
    std::vector<std::pair<std::string, float>> words;
    const int count = static_cast<int>(rng() % 150);
    for (int i = 0; i < count; ++i) {
      // Up to five letters, one of them two bytes long: words can reach 10 bytes and so differ
      // only past the 8-byte head.
      const std::string t = random_text(1 + static_cast<int>(rng() % 5));
      const float score = -0.5f * static_cast<float>(rng() % 8);
      builder.Add(t, score);
      // A word added again keeps its first score.
      if (std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == t; }) ==
          words.end()) {
        words.emplace_back(t, score);
      }
    }
    const std::shared_ptr<const CompletionIndex> index = builder.Build();
    ASSERT_NE(nullptr, index);
    ASSERT_EQ(words.size(), index->size());
    const float weight = (round % 3) * 2.3f;
    for (int p = 0; p < 8; ++p) {
      ExpectSearchIsTheSortedScan(*index, words, random_text(static_cast<int>(rng() % 5)), weight);
    }
  }
}

TEST(CompletionIndexTest, ANonFiniteScoreBuildsNoIndex) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    CompletionIndex::Builder builder;
    builder.Add("ab", -1.0f);
    builder.Add("abc", bad);
    EXPECT_EQ(nullptr, builder.Build());
  }
  // Having no words is no failure: the index exists and its searches end at once.
  CompletionIndex::Builder empty;
  const std::shared_ptr<const CompletionIndex> index = empty.Build();
  ASSERT_NE(nullptr, index);
  CompletionIndex::Search search(index.get(), "a", 1, [](uint32_t) { return 0.0f; });
  uint32_t word;
  float total;
  EXPECT_FALSE(search.Next(&word, &total));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
