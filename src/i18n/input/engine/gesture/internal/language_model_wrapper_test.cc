#include "i18n/input/engine/gesture/internal/language_model_wrapper.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_testing.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using hmm::LanguageModelReaderBase;
using hmm::RefPtr;
using hmm::WordIDTable;
using keyboard::decoder::LanguageModelScorerInterface;

constexpr int kUnknown = 99;

// Knows the words of its table, records every NGramCost call and scores an n-gram as minus the
// sum of its ids over 10 (so smaller ids score better).
class RecordingModel : public hmm::StubLanguageModelReader {
 public:
  explicit RecordingModel(int order) : order_(order) {}
  int GetOrder() const override { return order_; }
  int GetUnknownWordId() const override { return kUnknown; }
  int GetWordIdFromChars(const char* chars, int length) const override {
    const auto it = ids.find(std::string(chars, length));
    return it == ids.end() ? kUnknown : it->second;
  }
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override {
    EXPECT_EQ(new_history, nullptr);
    EXPECT_EQ(nwords_found, nullptr);
    calls.emplace_back(words, words + nwords);
    int sum = 0;
    for (int i = 0; i < nwords; ++i) sum += words[i];
    return -static_cast<float>(sum) / 10.0f;
  }

  std::map<std::string, int> ids;
  mutable std::vector<std::vector<int>> calls;

 private:
  int order_;
};

// Spellings by term; counts its calls per term.
class FakeTermExpander : public TermExpanderInterface {
 public:
  explicit FakeTermExpander(std::map<std::string, std::vector<std::string>> spellings,
                            std::map<std::string, int>* calls = nullptr)
      : spellings_(std::move(spellings)), calls_(calls) {}
  std::vector<std::string> Expand(const char* term, int length) override {
    const std::string key(term, length);
    if (calls_ != nullptr) ++(*calls_)[key];
    const auto it = spellings_.find(key);
    return it == spellings_.end() ? std::vector<std::string>() : it->second;
  }

 private:
  std::map<std::string, std::vector<std::string>> spellings_;
  std::map<std::string, int>* calls_;
};

typedef std::vector<std::vector<int>> Calls;
typedef std::map<std::string, std::vector<std::string>> Spellings;

class LanguageModelWrapperTest : public ::testing::Test {
 protected:
  // A wrapper over a new recording model of `order` (kept in model_) with words a..j = ids 1..10.
  void Make(int order, RefPtr<WordIDTable> table = nullptr) {
    model_ = new RecordingModel(order);
    for (int i = 0; i < 10; ++i) model_->ids[std::string(1, static_cast<char>('a' + i))] = i + 1;
    wrapper_.reset(new LanguageModelWrapper(hmm::MakeRefPtr<LanguageModelReaderBase>(model_),
                                            std::move(table)));
    scorer_.reset(wrapper_->CreateScorer("", ""));
  }

  RecordingModel* model_ = nullptr;
  std::unique_ptr<LanguageModelWrapper> wrapper_;
  std::unique_ptr<LanguageModelScorerInterface> scorer_;
};

TEST_F(LanguageModelWrapperTest, ScoresTheLastOrderTermsOverEveryIdCombination) {
  Make(3);
  // One term: one call per id, the best returned.
  wrapper_->SetTermExpander(std::unique_ptr<TermExpanderInterface>(new FakeTermExpander(
      {{"x", {"c", "a", "b"}}, {"p", {"b", "c"}}, {"q", {"d", "a"}}, {"z", {"zz"}}})));
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"x"}), -0.1f);
  EXPECT_EQ(model_->calls, (Calls{{3}, {1}, {2}}));
  // Two spellings of each of two terms: four calls in odometer order, the maximum returned.
  model_->calls.clear();
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"p", "q"}), -0.3f);
  EXPECT_EQ(model_->calls, (Calls{{2, 4}, {2, 1}, {3, 4}, {3, 1}}));
  // Five terms with order 3: only the last three count. A spelling the model lacks keeps its
  // unknown-word id.
  model_->calls.clear();
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"q", "q", "z", "p", "x"}), -(kUnknown + 3) / 10.0f);
  ASSERT_EQ(model_->calls.size(), 6u);
  EXPECT_EQ(model_->calls[0], (std::vector<int>{kUnknown, 2, 3}));
  EXPECT_EQ(model_->calls[5], (std::vector<int>{kUnknown, 3, 2}));
  // A term without spellings has no ids: no call, -inf.
  model_->calls.clear();
  EXPECT_EQ(scorer_->TermsLogProb({"p", "none"}), -INFINITY);
  EXPECT_TRUE(model_->calls.empty());
  EXPECT_EQ(scorer_->TermsLogProb({}), -INFINITY);
}

TEST_F(LanguageModelWrapperTest, WithoutExpanderATermIsItsOwnWord) {
  Make(2);
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"a", "b"}), -0.3f);
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"unseen"}), -kUnknown / 10.0f);
  EXPECT_EQ(model_->calls, (Calls{{1, 2}, {kUnknown}}));
}

TEST_F(LanguageModelWrapperTest, WordIdTableSuppliesTheIds) {
  hmm::louds_writer::ModelSpec spec;
  spec.vocabulary = {"<s>", "</s>", "<unk>", "b", "a"};
  WordIDTable* table = new WordIDTable();
  const std::string image = hmm::louds_writer::WordIdTableImage(spec);
  ASSERT_EQ(table->Load(storage_testing::ChunkFromString(image)), static_cast<int>(image.size()));
  Make(2, hmm::MakeRefPtr(table));
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"a", "b"}), -0.7f);
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"j"}), -0.2f);  // the table's unknown id, 2
  EXPECT_EQ(model_->calls, (Calls{{4, 3}, {2}}));
}

TEST_F(LanguageModelWrapperTest, NoModelScoresNothing) {
  LanguageModelWrapper none(nullptr, nullptr);
  std::unique_ptr<LanguageModelScorerInterface> scorer(none.CreateScorer("", ""));
  EXPECT_EQ(scorer->TermsLogProb({"a"}), -INFINITY);
  // A holder without an object is no model either.
  LanguageModelWrapper empty(hmm::MakeRefPtr<LanguageModelReaderBase>(nullptr), nullptr);
  scorer.reset(empty.CreateScorer("", ""));
  EXPECT_EQ(scorer->TermsLogProb({"a"}), -INFINITY);
}

TEST_F(LanguageModelWrapperTest, UnsupportedQueries) {
  Make(3);
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(scorer_->DecodedTermsLogProb({"a"}), -INFINITY);
  EXPECT_TRUE(log.Contains("DecodedTermsLogProb is not implemented."));
  std::vector<std::pair<std::string, float>> next;
  scorer_->NextTermLogProbs({"a"}, 5, &next);
  EXPECT_TRUE(next.empty());
}

TEST_F(LanguageModelWrapperTest, CacheKeepsTheLast512Terms) {
  Make(1);
  std::map<std::string, int> calls;
  std::map<std::string, std::vector<std::string>> spellings;
  for (int i = 0; i <= 512; ++i) spellings["t" + std::to_string(i)] = {"a"};
  wrapper_->SetTermExpander(
      std::unique_ptr<TermExpanderInterface>(new FakeTermExpander(spellings, &calls)));
  for (int i = 0; i < 512; ++i) scorer_->TermsLogProb({"t" + std::to_string(i)});
  // t0 used again is the most recent; t1 is then the oldest.
  scorer_->TermsLogProb({"t0"});
  EXPECT_EQ(calls["t0"], 1);
  EXPECT_EQ(wrapper_->cache()->Entries(), 512u);
  scorer_->TermsLogProb({"t512"});
  EXPECT_EQ(wrapper_->cache()->Entries(), 512u);
  scorer_->TermsLogProb({"t0"});
  scorer_->TermsLogProb({"t2"});
  EXPECT_EQ(calls["t0"], 1);
  EXPECT_EQ(calls["t2"], 1);
  // The evicted term is expanded and inserted anew.
  scorer_->TermsLogProb({"t1"});
  EXPECT_EQ(calls["t1"], 2);
  EXPECT_EQ(wrapper_->cache()->PinnedSize(), 0);
  // A second scorer shares the cache.
  std::unique_ptr<LanguageModelScorerInterface> other(wrapper_->CreateScorer("x", "y"));
  other->TermsLogProb({"t1"});
  EXPECT_EQ(calls["t1"], 2);
}

TEST_F(LanguageModelWrapperTest, OrderAboveTheCacheSizeKeepsEveryListOfTheCall) {
  // 600 distinct terms in one call: the lists in use are never evicted (ASan checks).
  Make(600);
  std::vector<std::string> terms;
  terms.reserve(600);
  for (int i = 0; i < 600; ++i) terms.push_back("w" + std::to_string(i));
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb(terms), -600.0f * kUnknown / 10.0f);
  EXPECT_LE(wrapper_->cache()->Size(), LanguageModelWrapper::kCacheSize);
  EXPECT_EQ(wrapper_->cache()->PinnedSize(), 0);
  EXPECT_EQ(model_->calls.size(), 1u);
}

TEST_F(LanguageModelWrapperTest, CombinationsStopAt1024) {
  Make(11);
  std::map<std::string, std::vector<std::string>> spellings;
  std::vector<std::string> terms;
  for (int i = 0; i < 11; ++i) {
    terms.push_back("t" + std::to_string(i));
    spellings[terms.back()] = {"j", "a"};  // ids 10, then 1
  }
  wrapper_->SetTermExpander(
      std::unique_ptr<TermExpanderInterface>(new FakeTermExpander(spellings)));
  hmm_testing::ScopedLogCapture log;
  // The first 1,024 combinations keep the first term at id 10; the best of them has every other
  // term at id 1.
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb(terms), -2.0f);
  EXPECT_EQ(model_->calls.size(), 1024u);
  EXPECT_TRUE(log.Contains("Scoring stopped after 1024 word id combinations."));
  log.Clear();
  scorer_->TermsLogProb(terms);
  EXPECT_FALSE(log.Contains("Scoring stopped"));
  // Ten terms: all 1,024 are tried, nothing logged.
  model_->calls.clear();
  terms.erase(terms.begin());
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb(terms), -1.0f);
  EXPECT_EQ(model_->calls.size(), 1024u);
}

TEST_F(LanguageModelWrapperTest, ReplacedExpanderServesExistingScorers) {
  Make(1);
  wrapper_->SetTermExpander(
      std::unique_ptr<TermExpanderInterface>(new FakeTermExpander(Spellings{{"x", {"c"}}})));
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"x"}), -0.3f);
  wrapper_->SetTermExpander(
      std::unique_ptr<TermExpanderInterface>(new FakeTermExpander(Spellings{{"y", {"b"}}})));
  // Cached lists stay; new terms go through the new expander.
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"x"}), -0.3f);
  EXPECT_FLOAT_EQ(scorer_->TermsLogProb({"y"}), -0.2f);
}

TEST(LanguageModelWrapperHolderTest, DestructionReleasesBothHolders) {
  RefPtr<LanguageModelReaderBase> model =
      hmm::MakeRefPtr<LanguageModelReaderBase>(new hmm::StubLanguageModelReader());
  RefPtr<WordIDTable> table = hmm::MakeRefPtr(new WordIDTable());
  {
    LanguageModelWrapper wrapper(model, table);
    std::unique_ptr<LanguageModelScorerInterface> scorer(wrapper.CreateScorer("", ""));
    scorer->TermsLogProb({"a"});
    EXPECT_EQ(model->ref_count.load(), 2);
  }
  EXPECT_EQ(model->ref_count.load(), 1);
  EXPECT_EQ(table->ref_count.load(), 1);
}

// Over a LOUDS bigram model from the test writer, the score is the model's NGramCost of the ids.
TEST(LanguageModelWrapperLoudsTest, EqualsNGramCostOfTheIds) {
  hmm::louds_writer::ModelSpec spec;
  spec.order = 2;
  spec.vocabulary = {"<s>", "</s>", "<unk>", "new", "york", "city"};
  for (int w = 0; w < 6; ++w) {
    hmm::louds_writer::NGram g;
    g.words = {w};
    g.score_code = static_cast<uint8_t>(40 + 7 * w);
    g.backoff_code = static_cast<uint8_t>(3 * w);
    spec.ngrams.push_back(g);
  }
  spec.ngrams.push_back({{3, 4}, 5, 0});
  spec.ngrams.push_back({{4, 5}, 9, 0});
  const std::string image = hmm::louds_writer::WriteModel(spec, hmm::louds_writer::Labels::k16);
  auto* model = new hmm::Louds16NgramModelReader();
  ASSERT_GT(model->LoadFromChunk(storage_testing::ChunkFromString(image)), 0);
  LanguageModelWrapper wrapper(hmm::MakeRefPtr<LanguageModelReaderBase>(model), nullptr);
  std::unique_ptr<LanguageModelScorerInterface> scorer(wrapper.CreateScorer("", ""));
  const std::vector<std::vector<std::string>> cases = {
      {"new"},         {"new", "york"}, {"york", "city"}, {"new", "city"}, {"city", "new", "york"},
      {"zzz", "york"}, {"york", "zzz"}};
  for (const auto& terms : cases) {
    std::vector<int> ids;
    for (size_t i = terms.size() > 2 ? terms.size() - 2 : 0; i < terms.size(); ++i) {
      ids.push_back(model->GetWordId(terms[i]));
    }
    EXPECT_EQ(scorer->TermsLogProb(terms),
              model->NGramCost(ids.data(), static_cast<int>(ids.size()), nullptr, nullptr))
        << terms.back();
  }
  EXPECT_NE(scorer->TermsLogProb({"new", "york"}), scorer->TermsLogProb({"new", "city"}));
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
