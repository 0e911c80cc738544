#include "i18n/input/engine/hmm/internal/storage/data/combination_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_testing::ScopedLogCapture;
typedef KeyGenerator::ExpandedValue Value;
typedef KeyGenerator::Column Column;
typedef KeyGenerator::ScoredKey ScoredKey;

Value MakeValue(uint32_t id, float score, bool primary, int16_t language = 1) {
  Value value;
  value.token.id = id;
  value.token.language = language;
  value.score = score;
  value.primary = primary;
  return value;
}

std::vector<ScoredKey> Generate(const std::vector<Column>& primary,
                                const std::vector<Column>& variants) {
  std::vector<ScoredKey> keys;
  CombinationGenerator(primary, variants, 2, 1).Generate(&keys);
  return keys;
}

// ---- The oracle: every combination of every mixture, enumerated.

struct Combination {
  float score;
  std::vector<const Value*> values;
};

// Every choice of one alternative per position (x for positions below `prefix`, else y), best
// first, the 20 best. The score adds up in position order, as a path does.
std::vector<Combination> Enumerate(const std::vector<Column>& x, const std::vector<Column>& y,
                                   size_t prefix) {
  std::vector<Combination> all(1, Combination{0.0f, {}});
  for (size_t m = 0; m < y.size(); ++m) {
    const Column& column = m < prefix ? x[m] : y[m];
    std::vector<Combination> next;
    for (const Combination& c : all) {
      for (const Value& value : column) {
        Combination longer = c;
        longer.score = c.score + value.score;
        longer.values.push_back(&value);
        next.push_back(longer);
      }
    }
    all.swap(next);
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const Combination& a, const Combination& b) { return a.score > b.score; });
  if (all.size() > 20) all.resize(20);
  return all;
}

std::vector<uint32_t> Ids(const ScoredKey& key) {
  std::vector<uint32_t> ids;
  for (const TokenValue& token : key.tokens) ids.push_back(token.id);
  return ids;
}

ScoredKey KeyOf(const Combination& c) {
  ScoredKey key;
  key.all_primary = true;
  for (const Value* value : c.values) {
    key.tokens.push_back(value->token);
    key.primary_flags.push_back(value->primary);
    key.all_primary = key.all_primary && value->primary;
  }
  key.score = static_cast<float>(std::exp(static_cast<double>(c.score)));
  return key;
}

// The searches as the generator runs them, merged: first paths of the emitting searches, then
// the rest by score, earlier search first on equal scores; the first of a token sequence stays.
std::vector<ScoredKey> BruteForce(const std::vector<Column>& p, const std::vector<Column>& q) {
  struct Search {
    const std::vector<Column>* x;
    const std::vector<Column>* y;
    size_t prefix;
    bool emit_first;
  };
  std::vector<Search> searches = {{&q, &p, 0, true}};
  const size_t k = p.size();
  if (q.size() == k) {
    searches.push_back({&p, &q, 0, true});
    for (size_t j = 1; j <= std::min<size_t>(2, k - 1); ++j) searches.push_back({&q, &p, j, false});
    for (size_t j = 1; j <= std::min<size_t>(1, k - 1); ++j) searches.push_back({&p, &q, j, false});
  }
  std::map<std::vector<uint32_t>, ScoredKey> keys;
  std::vector<std::tuple<float, size_t, size_t, Combination>> rest;
  for (size_t s = 0; s < searches.size(); ++s) {
    const std::vector<Combination> paths =
        Enumerate(*searches[s].x, *searches[s].y, searches[s].prefix);
    for (size_t i = 0; i < paths.size(); ++i) {
      if (i == 0 && searches[s].emit_first) {
        const ScoredKey key = KeyOf(paths[0]);
        keys.emplace(Ids(key), key);
      } else {
        rest.emplace_back(paths[i].score, s, i, paths[i]);
      }
    }
  }
  std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
    return std::make_pair(std::get<1>(a), std::get<2>(a)) <
           std::make_pair(std::get<1>(b), std::get<2>(b));
  });
  for (const auto& entry : rest) {
    if (keys.size() >= 20) break;
    const ScoredKey key = KeyOf(std::get<3>(entry));
    keys.emplace(Ids(key), key);
  }
  // All keys here have the same length: the map's order is the token-sequence order.
  std::vector<ScoredKey> out;
  out.reserve(keys.size());
  for (const auto& entry : keys) out.push_back(entry.second);
  return out;
}

void ExpectSameKeys(const std::vector<ScoredKey>& actual, const std::vector<ScoredKey>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Ids(actual[i]), Ids(expected[i]));
    ASSERT_EQ(actual[i].tokens.size(), expected[i].tokens.size());
    for (size_t j = 0; j < actual[i].tokens.size(); ++j) {
      EXPECT_EQ(actual[i].tokens[j].language, expected[i].tokens[j].language);
    }
    EXPECT_EQ(actual[i].primary_flags, expected[i].primary_flags);
    EXPECT_EQ(actual[i].all_primary, expected[i].all_primary);
    EXPECT_EQ(actual[i].score, expected[i].score);
    EXPECT_EQ(actual[i].match_type, 0);
  }
}

Column RandomColumn(std::mt19937* rng, bool primary) {
  std::uniform_int_distribution<int> count(1, 5);
  std::uniform_int_distribution<uint32_t> id(1, 7);
  std::uniform_int_distribution<int> language(0, 2);
  std::uniform_real_distribution<double> score(-6.0, 0.0);
  Column column;
  const int n = count(*rng);
  for (int i = 0; i < n; ++i) {
    column.push_back(MakeValue(id(*rng), static_cast<float>(score(*rng)), primary,
                               static_cast<int16_t>(language(*rng))));
  }
  return column;
}

TEST(CombinationGeneratorTest, KeysEqualEveryMixtureEnumeratedAndMerged) {
  std::mt19937 rng(36);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const size_t k = 1 + rng() % 4;
    std::vector<Column> p, q;
    for (size_t i = 0; i < k; ++i) p.push_back(RandomColumn(&rng, true));
    // Mostly a variant row of the same length; sometimes none or one of another length.
    const int shape = static_cast<int>(rng() % 6);
    const size_t q_length = shape == 0 ? 0 : shape == 1 ? k + 1 : k;
    for (size_t i = 0; i < q_length; ++i) q.push_back(RandomColumn(&rng, false));
    ExpectSameKeys(Generate(p, q), BruteForce(p, q));
  }
}

TEST(CombinationGeneratorTest, EdgeCases) {
  const Column three = {MakeValue(30, -2.0f, true), MakeValue(10, -0.5f, true),
                        MakeValue(20, -1.0f, true)};
  Column five_a, five_b;
  for (uint32_t i = 0; i < 5; ++i) {
    five_a.push_back(MakeValue(100 + i, -0.1f * static_cast<float>(i), true));
    five_b.push_back(MakeValue(200 + i, -0.013f * static_cast<float>(i * i), true));
  }
  // Scores chosen so that no two combinations tie.
  Column five_variants_a, five_variants_b;
  for (uint32_t i = 0; i < 5; ++i) {
    five_variants_a.push_back(MakeValue(300 + i, -0.2f - 0.037f * static_cast<float>(i), false));
    five_variants_b.push_back(
        MakeValue(400 + i, -0.3f - 0.0071f * static_cast<float>(i * i), false));
  }
  struct Case {
    const char* name;
    std::vector<Column> p, q;
    size_t expected_count;
  };
  const std::vector<Case> cases = {
      {"three alternatives, no variants", {three}, {}, 3},
      {"variants of another length", {three}, {{MakeValue(5, 0.0f, false)}, three}, 3},
      {"5 x 5: the 20 best of 25", {five_a, five_b}, {}, 20},
      {"5 x 5 with variants: still 20", {five_a, five_b}, {five_variants_a, five_variants_b}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScoredKey> keys = Generate(c.p, c.q);
    ASSERT_EQ(keys.size(), c.expected_count);
    ExpectSameKeys(keys, BruteForce(c.p, c.q));
    for (size_t i = 1; i < keys.size(); ++i) {
      EXPECT_TRUE(CombinationGenerator::TokenSequenceLess()(keys[i - 1], keys[i]));
    }
  }
  // By id, not by score: 10 (-0.5), 20 (-1.0), 30 (-2.0).
  const std::vector<ScoredKey> keys = Generate({three}, {});
  EXPECT_EQ(Ids(keys[0]), std::vector<uint32_t>{10});
  EXPECT_EQ(Ids(keys[2]), std::vector<uint32_t>{30});
  EXPECT_FLOAT_EQ(keys[2].score, std::exp(-2.0f));
  // Nothing for an empty primary row; the output is left as it was.
  std::vector<ScoredKey> untouched(2);
  CombinationGenerator({}, {three}, 2, 1).Generate(&untouched);
  EXPECT_EQ(untouched.size(), 2u);
}

TEST(CombinationGeneratorTest, FirstEmittedPathOfATokenSequenceWins) {
  // Equal ids in another language: the all-primary search emits its best path before the
  // better all-variant one, which is then dropped.
  std::vector<ScoredKey> keys =
      Generate({{MakeValue(5, -1.0f, true, 1)}}, {{MakeValue(5, -0.5f, false, 2)}});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].tokens[0].language, 1);
  EXPECT_TRUE(keys[0].all_primary);
  EXPECT_FLOAT_EQ(keys[0].score, std::exp(-1.0f));

  // Equal scores within one column: the alternative made first.
  keys = Generate({{MakeValue(5, -1.0f, true, 1), MakeValue(5, -1.0f, true, 2)}}, {});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].tokens[0].language, 1);

  // Equal scores in the merge: the earlier search. (1, 3) comes at -4 from the all-primary
  // search (languages 1, 1) and from the variant-first search (languages 2, 1).
  const std::vector<Column> p = {{MakeValue(1, -1.0f, true)},
                                 {MakeValue(2, -1.0f, true), MakeValue(3, -3.0f, true)}};
  const std::vector<Column> q = {{MakeValue(1, -1.0f, false, 2)}, {MakeValue(2, -1.0f, false, 2)}};
  keys = Generate(p, q);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(Ids(keys[1]), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(keys[1].tokens[0].language, 1);
  EXPECT_EQ(keys[1].primary_flags, (std::vector<bool>{true, true}));
  EXPECT_FLOAT_EQ(keys[1].score, std::exp(-4.0f));
}

TEST(CombinationGeneratorTest, InvalidTokenIsLoggedWithoutTheCharacterAndKept) {
  // Id 0 against a direct token of 'q' (0x71) in category 2: the code point is masked.
  const uint32_t direct = DirectCodePointTokenId(2, 'q');
  const Column column = {MakeValue(0, -1.0f, true, 3), MakeValue(direct, -0.5f, true, 4)};
  ScopedLogCapture log;
  const std::vector<ScoredKey> keys = Generate({column}, {});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].tokens[0].id, 0u);
  const std::string left = "Token id: 0x0, language id: 3, category: 0.";
  const std::string right = "Token id: 0x21000000, language id: 4, category: 2.";
  EXPECT_TRUE(log.Contains("Scored key contains invalid token. Left hand side token: " + right +
                           ", right hand side token: " + left) ||
              log.Contains("Scored key contains invalid token. Left hand side token: " + left +
                           ", right hand side token: " + right));
  EXPECT_FALSE(log.Contains("0x21000071"));
  // Keys of different lengths are never compared position by position.
  log.Clear();
  CombinationGenerator::TokenSequenceLess less;
  ScoredKey shorter, longer;
  shorter.tokens.resize(1);
  longer.tokens.resize(2);
  EXPECT_TRUE(less(shorter, longer));
  EXPECT_FALSE(log.Contains("invalid token"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
