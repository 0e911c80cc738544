#include "nlp/lm/lm_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A toy order-3 model over the words "w0" .. "w99". A history holds up to two words:
// count * 10000 + older * 100 + newer; values from 30000 on cannot be unpacked. A word scores
// -(word + 1) - 0.1 * (nwords - 1), so a score shows the whole n-gram it was given.
class ToyModel : public LMBase {
 public:
  explicit ToyModel(int order = 3) : order_(order) {}

  std::string GetName() const override { return "ToyModel"; }
  int GetWordId(const std::string& word) const override {
    if (word.size() < 2 || word[0] != 'w') return GetUnknownWordId();
    return std::stoi(word.substr(1));
  }
  std::string GetWord(int id) const override { return "w" + std::to_string(id); }
  int GetVocabularySize() const override { return 100; }
  int GetMaxWordId() const override { return 99; }
  int GetSentenceStartWordId() const override { return 1; }
  int GetSentenceEndWordId() const override { return 2; }
  int GetUnknownWordId() const override { return 0; }
  int GetInvalidWordId() const override { return -1; }
  int GetReservedWordId() const override { return 3; }
  uint64_t GetNullHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 10000 + 1; }
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override {
    calls.push_back(std::vector<int>(words, words + nwords));
    const int keep = nwords < 2 ? nwords : 2;
    const uint64_t history = GetHistoryFromNGram(words + nwords - keep, keep);
    if (new_history != nullptr) *new_history = history;
    if (nwords_found != nullptr) *nwords_found = nwords;
    return -(words[nwords - 1] + 1) - 0.1f * (nwords - 1);
  }
  bool FindHistory(const uint64_t* history, int* words, int* nwords) const override {
    if (*history >= 30000) return false;
    *nwords = static_cast<int>(*history / 10000);
    if (*nwords == 2) words[0] = static_cast<int>(*history / 100 % 100);
    if (*nwords >= 1) words[*nwords - 1] = static_cast<int>(*history % 100);
    return true;
  }
  uint64_t GetHistoryFromNGram(const int* words, int nwords) const override {
    uint64_t history = 10000 * static_cast<uint64_t>(nwords);
    if (nwords == 2) history += 100 * words[0];
    if (nwords >= 1) history += words[nwords - 1];
    return history;
  }
  int GetOrder() const override { return order_; }
  int GetMaxOrder() const override { return 3; }
  void SetMaxOrder(int) override {}
  void LookupNGramNextWordsContinuedBackoff(const int*, int, int, int*, std::vector<int>*,
                                            std::vector<float>*, std::vector<int>*) const override {
  }
  void AdaptNGram(const int* words, int nwords, uint64_t*) override {
    adapted.push_back(std::vector<int>(words, words + nwords));
  }

  mutable std::vector<std::vector<int>> calls;
  std::vector<std::vector<int>> adapted;

 private:
  int order_;
};

class TaggedModel : public ToyModel {
 public:
  bool has_tagged_models() const override { return true; }
};

class AdaptingModel : public ToyModel {
 public:
  bool IsAdaptationEnabled() const override { return true; }
  void OnAdaptationDone() override { ++adaptation_batches; }
  int adaptation_batches = 0;
};

TEST(LMBaseTest, SentenceCostSumsEachWordAfterTheMovingHistory) {
  ToyModel model;
  const int words[] = {5, 6, 7};
  // w5 after <s>, w6 after <s> w5, w7 after w5 w6, </s> after w6 w7.
  EXPECT_FLOAT_EQ(model.SentenceCost(words, 3, true, true), -6.1f - 7.2f - 8.2f - 3.2f);
  const std::vector<std::vector<int>> expected = {{1, 5}, {1, 5, 6}, {5, 6, 7}, {6, 7, 2}};
  EXPECT_EQ(model.calls, expected);

  model.calls.clear();
  EXPECT_FLOAT_EQ(model.SentenceCost(words, 1, false, false), -6.0f);
  EXPECT_EQ(model.calls, (std::vector<std::vector<int>>{{5}}));
}

TEST(LMBaseTest, EmptySentence) {
  ToyModel model;
  const int words[] = {0};
  EXPECT_EQ(model.SentenceCost(words, 0, true, false), 0.0f);
  EXPECT_TRUE(model.calls.empty());
  EXPECT_FLOAT_EQ(model.SentenceCost(words, 0, true, true), -3.1f);   // </s> after <s>
  EXPECT_FLOAT_EQ(model.SentenceCost(words, 0, false, true), -3.0f);  // </s> alone
}

TEST(LMBaseTest, HistoryToString) {
  ToyModel model;
  const uint64_t two = 20000 + 4 * 100 + 7, empty = 0, unknown = 0xabcdef;
  EXPECT_EQ(model.HistoryToString(&two), "[4 7]");
  EXPECT_EQ(model.HistoryToString(&empty), "[]");
  EXPECT_EQ(model.HistoryToString(&unknown), "[*UNKNOWN HISTORY 0xabcdef*]");
}

TEST(LMBaseTest, ExtendHistoryKeepsMaxOrderMinusOneWords) {
  ToyModel model;
  const uint64_t two = 20000 + 4 * 100 + 7, one = 10000 + 9;
  EXPECT_EQ(model.ExtendHistory(&two, 8), 20000u + 7 * 100 + 8);
  EXPECT_EQ(model.ExtendHistory(&one, 8), 20000u + 9 * 100 + 8);
}

TEST(LMBaseTest, HistoryWordCostUnpacksTheHistoryAndMayWriteInPlace) {
  ToyModel model;
  uint64_t history = 20000 + 4 * 100 + 7;
  int found = 0;
  EXPECT_FLOAT_EQ(model.HistoryWordCost(&history, 9, &history, &found), -10.2f);
  EXPECT_EQ(found, 3);
  EXPECT_EQ(history, 20000u + 7 * 100 + 9);
}

TEST(LMBaseTest, HeapWordBufferForLargeOrders) {
  ToyModel model(200);
  const uint64_t two = 20000 + 4 * 100 + 7;
  EXPECT_FLOAT_EQ(model.HistoryWordCost(&two, 9, nullptr, nullptr), -10.2f);
}

TEST(LMBaseTest, SentenceCostsForTagsOnAnUntaggedModel) {
  ToyModel model;  // SetDefaultTag would be fatal
  std::vector<float> costs;
  model.SentenceCostsForTags({-1, -1}, {"w5", "w6"}, true, false, &costs);
  ASSERT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs[0], costs[1]);
  EXPECT_FLOAT_EQ(costs[0], -6.1f - 7.2f);
}

TEST(LMBaseTest, TextCostScoresTheLastWordAfterTheOthers) {
  ToyModel model;
  int found = 0;
  EXPECT_FLOAT_EQ(model.TextCost("  w4  w8 ", &found), -9.1f);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(model.calls, (std::vector<std::vector<int>>{{4, 8}}));
  EXPECT_EQ(model.adapted, (std::vector<std::vector<int>>{{4, 8}}));

  std::vector<float> costs;
  model.TextCosts({"w1 w2 w3", "w5"}, &costs, nullptr);
  EXPECT_EQ(costs, (std::vector<float>{-4.2f, -6.0f}));
}

TEST(LMBaseTest, WordListHelpers) {
  ToyModel model;
  std::vector<int> ids = {7};
  model.GetWordIds({"w3", "x", "w12"}, &ids);
  EXPECT_EQ(ids, (std::vector<int>{3, 0, 12}));
  std::vector<std::string> words;
  model.GetWords({1, 2}, &words);
  EXPECT_EQ(words, (std::vector<std::string>{"w1", "w2"}));
  model.GetWordIds({"w3"}, nullptr);
  model.GetWords({1}, nullptr);
}

TEST(LMBaseTest, Constants) {
  ToyModel model;
  std::vector<int> tags;
  EXPECT_FALSE(model.GetTagsUsed(&tags));
  EXPECT_EQ(model.GetDefaultTag(), -1);
  EXPECT_EQ(model.Reserved35(), 0);
  EXPECT_FALSE(model.has_tagged_models() || model.Reserved39() || model.HasTagDependentWordIds() ||
               model.IsAdaptationEnabled() || model.SupportsNextWordsLookup() ||
               model.Reserved43());
  std::map<std::string, double> stats = {{"a", 1.0}};
  model.GetStats(&stats);
  EXPECT_TRUE(stats.empty());
}

TEST(LMBaseTest, AdaptationRunsOnlyWhenEnabled) {
  ToyModel model;
  const uint64_t unknown = 99999;
  uint64_t history = unknown;
  model.AdaptWordAfterHistory(&unknown, 5, &history);  // no history check either
  std::vector<int> next;
  model.DummyLookupNGramNextWordsAfterHistory(&unknown, &next);
  const int words[] = {5};
  model.AdaptSentence(words, 1, true, true);
  EXPECT_TRUE(model.adapted.empty());

  AdaptingModel adapting;
  adapting.AdaptSentence(words, 1, true, true);
  EXPECT_EQ(adapting.adapted, (std::vector<std::vector<int>>{{1, 5}, {1, 2}}));
  adapting.adapted.clear();
  std::vector<float> costs;
  adapting.SentenceCostsForTags({-1}, {"w5"}, false, false, &costs);
  EXPECT_EQ(adapting.adapted, (std::vector<std::vector<int>>{{5}}));
  EXPECT_EQ(adapting.adaptation_batches, 1);
}

using LMBaseDeathTest = ::testing::Test;

TEST(LMBaseDeathTest, FatalTexts) {
  ToyModel model;
  const uint64_t unknown = 0x7777f;
  const int words[] = {1};
  std::vector<int> ids;
  std::vector<float> costs;
  float result = 0;
  int found = 0;
  EXPECT_DEATH(model.SetDefaultTag(1), "SetDefaultTag not implemented");
  EXPECT_DEATH(model.SetWeights({}), "SetWeights not implemented");
  EXPECT_DEATH(model.SetStupidFactors({}), "SetStupidFactors not implemented");
  EXPECT_DEATH(model.LookupNGramNextWords(words, 1, 1, &found, &ids, &costs, nullptr),
               "LookupNGramNextWords not implemented");
  EXPECT_DEATH(model.DummyLookupNGramNextWords(words, 1, &ids),
               "DummyLookupNGramNextWords not implemented");
  EXPECT_DEATH(model.StartRawLookupNGram(words, 1, &result, &found),
               "StartRawLookupNGram not implemented");
  EXPECT_DEATH(model.SetParameter("alpha", "0.5"), "Cannot set parameter alpha \\( 0.5 \\) ");
  EXPECT_DEATH(model.GetStats(nullptr), "Check failed: stats ");
  EXPECT_DEATH(model.ResetStaticCache(), "ResetStaticCache\\(\\) is not implemented.");
  EXPECT_DEATH(model.HistoryWordCost(&unknown, 1, nullptr, nullptr),
               "Check failed: FindHistory\\(old_history, words.get\\(\\), &nwords\\) : "
               "history=7777f not found");
  EXPECT_DEATH(model.LookupNGramNextWordsAfterHistory(&unknown, 1, &found, &ids, &costs, nullptr),
               "Check failed: FindHistory\\(lm_history, words.get\\(\\), &nwords\\) : "
               "history=7777f not found");
  EXPECT_DEATH(model.StartRawLookupNGramAfterHistory(&unknown, 1, nullptr, &found),
               "Check failed: result ");
  EXPECT_DEATH(model.StartRawLookupNGramAfterHistory(&unknown, 1, &result, nullptr),
               "Check failed: nwords_found ");
  EXPECT_DEATH(model.SentenceCost(nullptr, 1, true, false), "Check failed: words ");
  EXPECT_DEATH(model.SentenceCost(words, -1, true, false), "Check failed: nwords >= 0 ");
  EXPECT_DEATH(model.SentenceCostsForTags({-1}, {}, true, false, nullptr), "Check failed: costs ");
  EXPECT_DEATH(model.TextCosts({"w1", "   "}, &costs, nullptr),
               "Check failed: words.size\\(\\) > oldsize ");
  EXPECT_DEATH(model.TextCosts({"w1"}, nullptr, nullptr), "Check failed: costs ");
  TaggedModel tagged;
  EXPECT_DEATH(tagged.GetTagsUsed(&ids),
               "Check failed: !has_tagged_models\\(\\) LMBase sub-class ToyModel has tagged "
               "models but did not implement GetTagsUsed\\(\\)");
}

}  // namespace
