#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_test_doubles.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_data_testing::live_objects;
using hmm_data_testing::TestTokenExpander;
using hmm_testing::ScopedLogCapture;

using FakeDataManager = hmm_data_testing::HolderDataManager;

TokenValue Token(uint32_t id, int16_t language = 1, const std::string& text = "",
                 bool flag = false) {
  TokenValue token;
  token.id = id;
  token.language = language;
  token.text = text;
  token.flag = flag;
  return token;
}

// (token id, score) of every result of Find(source), in yield order.
std::vector<std::pair<uint32_t, float>> Expand(TokenExpanderManager* manager,
                                               const std::vector<int32_t>& types,
                                               const TokenValue& source) {
  TokenExpanderManager::ManagerIterator* iterator = manager->CreateIterator(types);
  EXPECT_TRUE(iterator->Find(source));
  std::vector<std::pair<uint32_t, float>> out;
  for (; !iterator->IsEnd(); iterator->Next()) {
    TokenValue target;
    float score = -1.0f;
    EXPECT_TRUE(iterator->GetTarget(&target, &score));
    out.emplace_back(target.id, score);
  }
  iterator->Release();
  return out;
}

typedef std::vector<std::pair<uint32_t, float>> Yield;

constexpr uint32_t kA = 10, kB = 20, kC = 30, kD = 40;

class TokenExpanderManagerTest : public ::testing::Test {
 protected:
  TokenExpanderManagerTest() : manager_(&data_, &settings_, "s", "u") {}

  void SetIds(const std::vector<std::string>& ids) {
    proto::DataIdList list;
    for (const std::string& id : ids) list.add_data_id(id);
    ASSERT_TRUE(settings_.Set("s", "u", kTokenExpanderIdsSettingType, list.SerializeAsString()));
  }

  FakeDataManager data_;
  SettingManager settings_;
  TokenExpanderManager manager_;
};

TEST_F(TokenExpanderManagerTest, ChainsExpandersInTypeOrder) {
  // E1 (type 1): A -> B 1.0, A -> C 2.0. E2 (type 2): B -> D 4.0.
  data_.Put("e1", new TestTokenExpander(1, {{kA, {{Token(kB), 1.0f}, {Token(kC), 2.0f}}}}));
  data_.Put("e2", new TestTokenExpander(2, {{kB, {{Token(kD), 4.0f}}}}));
  SetIds({"e2", "e1"});
  manager_.RefreshData();
  EXPECT_EQ(Expand(&manager_, {1, 2}, Token(kA)), (Yield{{kC, 2.0f}, {kD, 5.0f}}));
  // The other way round, E2 finds nothing in A (carried) and E1 then expands it.
  EXPECT_EQ(Expand(&manager_, {2, 1}, Token(kA)), (Yield{{kB, 1.0f}, {kC, 2.0f}}));
  // No group, or no types: the source alone, score 0.
  EXPECT_EQ(Expand(&manager_, {7}, Token(kA)), (Yield{{kA, 0.0f}}));
  EXPECT_EQ(Expand(&manager_, {}, Token(kA)), (Yield{{kA, 0.0f}}));
  // A type listed twice applies its expanders twice.
  EXPECT_EQ(Expand(&manager_, {2, 2}, Token(kB)), (Yield{{kD, 4.0f}}));
}

TEST_F(TokenExpanderManagerTest, KeysOrderAndMergeResults) {
  // One key reached with two texts keeps the first text and the best score; results run in
  // (language, id, flag) order; a carried entry never raises an expanded score.
  data_.Put("e1", new TestTokenExpander(1, {{kA,
                                             {{Token(kB, 1, "first"), 1.0f},
                                              {Token(kB, 1, "second"), 2.0f},
                                              {Token(kC, 0), -1.0f},
                                              {Token(kB, 1, "", true), 0.5f}}},
                                            {kD, {{Token(kA, 1, "a"), -3.0f}}}}));
  data_.Put("e2", new TestTokenExpander(2, {{kC, {{Token(kD), 7.0f}}}}));
  SetIds({"e1", "e2"});
  manager_.RefreshData();
  TokenExpanderManager::ManagerIterator* iterator = manager_.CreateIterator({1});
  EXPECT_TRUE(iterator->IsEnd());  // before the first Find
  TokenValue untouched = Token(99, 5, "keep");
  float untouched_score = 42.0f;
  EXPECT_FALSE(iterator->GetTarget(&untouched, &untouched_score));
  iterator->Next();
  ASSERT_TRUE(iterator->Find(Token(kA)));
  std::vector<std::string> texts;
  std::vector<float> scores;
  std::vector<int16_t> languages;
  for (; !iterator->IsEnd(); iterator->Next()) {
    TokenValue target;
    float score;
    ASSERT_TRUE(iterator->GetTarget(&target, &score));
    texts.push_back(target.text + (target.flag ? "+flag" : ""));
    scores.push_back(score);
    languages.push_back(target.language);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"", "first", "+flag"}));
  EXPECT_EQ(scores, (std::vector<float>{-1.0f, 2.0f, 0.5f}));
  EXPECT_EQ(languages, (std::vector<int16_t>{0, 1, 1}));
  EXPECT_FALSE(iterator->GetTarget(&untouched, &untouched_score));
  EXPECT_EQ(untouched.id, 99u);
  EXPECT_EQ(untouched_score, 42.0f);
  // A second Find discards the first results.
  ASSERT_TRUE(iterator->Find(Token(kD)));
  ASSERT_FALSE(iterator->IsEnd());
  TokenValue target;
  ASSERT_TRUE(iterator->GetTarget(&target, nullptr));
  EXPECT_EQ(target.text, "a");
  iterator->Next();
  EXPECT_TRUE(iterator->IsEnd());
  iterator->Release();

  // E1 expands D into A (-3), which E2 does not know: A passes through E2 unchanged. Alone,
  // E2 does not know D either.
  EXPECT_EQ(Expand(&manager_, {1, 2}, Token(kD)), (Yield{{kA, -3.0f}}));
  EXPECT_EQ(Expand(&manager_, {2}, Token(kD)), (Yield{{kD, 0.0f}}));
}

TEST_F(TokenExpanderManagerTest, CarriedEntryKeepsTheExpandedScore) {
  // E2 expands B into C (score -5) and knows nothing of C; the source entries reach E2 as
  // B (0) and C (from E1, 3). E2's expansion of B inserts C with -5 first (B precedes C in key
  // order), so the carried C (3) must not raise it.
  data_.Put("e1", new TestTokenExpander(1, {{kA, {{Token(kB), 0.0f}, {Token(kC), 3.0f}}}}));
  data_.Put("e2", new TestTokenExpander(2, {{kB, {{Token(kC), -5.0f}}}}));
  SetIds({"e1", "e2"});
  manager_.RefreshData();
  EXPECT_EQ(Expand(&manager_, {1, 2}, Token(kA)), (Yield{{kC, -5.0f}}));
}

TEST_F(TokenExpanderManagerTest, MissingAndInvalidExpandersAreLoggedAndLeftOut) {
  const int alive = live_objects.load();
  data_.Put("zero", new TestTokenExpander(0, {}));
  data_.Put("e1", new TestTokenExpander(1, {{kA, {{Token(kB), 1.0f}}}}));
  SetIds({"missing", "zero", "e1"});
  ScopedLogCapture log;
  manager_.RefreshData();
  EXPECT_TRUE(log.Contains("Could not find token expander interface with id missing"));
  EXPECT_TRUE(log.Contains("The type of token expander zerois invalid."));
  EXPECT_EQ(Expand(&manager_, {1}, Token(kA)), (Yield{{kB, 1.0f}}));
  // The manager keeps no reference to the type-0 expander.
  RefHolder<TokenExpanderInterface>* zero = data_.GetTokenExpander("zero");
  EXPECT_EQ(zero->ref_count.load(), 2);
  zero->Release();

  log.Clear();
  ASSERT_TRUE(settings_.Set("s", "u", kTokenExpanderIdsSettingType, "\x0a\x09"));
  manager_.RefreshData();
  EXPECT_TRUE(log.Contains("Parse token expansion setting failed."));
  EXPECT_EQ(Expand(&manager_, {1}, Token(kA)), (Yield{{kA, 0.0f}}));
  EXPECT_EQ(live_objects.load(), alive + 2);
}

TEST_F(TokenExpanderManagerTest, StaleExpanderRebuildsAndOldIteratorsStayUsable) {
  const int alive = live_objects.load();
  data_.Put("e1", new TestTokenExpander(1, {{kA, {{Token(kB), 1.0f}}}}));
  SetIds({"e1"});
  manager_.RefreshData();
  TokenExpanderManager::ManagerIterator* old_iterator = manager_.CreateIterator({1});

  // The data is replaced: the held holder goes stale and the next refresh rebuilds, though
  // the setting is unchanged. The old iterator keeps its expander alive.
  data_.Put("e1", new TestTokenExpander(1, {{kA, {{Token(kC), 2.0f}}}}));
  manager_.RefreshData();
  EXPECT_EQ(Expand(&manager_, {1}, Token(kA)), (Yield{{kC, 2.0f}}));
  EXPECT_EQ(live_objects.load(), alive + 3);  // two expanders and the old sub-iterator
  ASSERT_TRUE(old_iterator->Find(Token(kA)));
  TokenValue target;
  ASSERT_TRUE(old_iterator->GetTarget(&target, nullptr));
  EXPECT_EQ(target.id, kB);
  old_iterator->Release();
  EXPECT_EQ(live_objects.load(), alive + 1);

  // A user without settings of its own reads "default_user"'s: nothing, so no expanders.
  manager_.ResetUserId("other");
  EXPECT_EQ(Expand(&manager_, {1}, Token(kA)), (Yield{{kA, 0.0f}}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
