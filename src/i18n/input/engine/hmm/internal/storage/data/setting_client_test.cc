#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Records every call, and what GetSetting of every subscribed type gives during it.
class RecordingDelegate : public SettingDelegate {
 public:
  void OnSettingChanged(int32_t type, const std::string& value) override {
    calls.emplace_back(type, value);
    if (client != nullptr) {
      const std::string* own = client->GetSetting(type);
      seen_own.push_back(own == nullptr ? "<null>" : *own);
    }
  }
  std::vector<std::pair<int32_t, std::string>> calls;
  std::vector<std::string> seen_own;
  SettingClient* client = nullptr;
};

typedef std::vector<std::pair<int32_t, std::string>> Calls;

class SettingClientTest : public ::testing::Test {
 protected:
  SettingClientTest() : client_(&manager_, "s", "u", kTypes, 2, &delegate_) {
    delegate_.client = &client_;
  }
  // Runs `step` and returns the calls it caused.
  template <typename Step>
  Calls CallsOf(Step step, bool expect_result) {
    delegate_.calls.clear();
    EXPECT_EQ(step(), expect_result);
    return delegate_.calls;
  }

  static constexpr int32_t kTypes[2] = {28, 24};
  SettingManager manager_;
  RecordingDelegate delegate_;
  SettingClient client_;
};

constexpr int32_t SettingClientTest::kTypes[2];

TEST_F(SettingClientTest, CallsInSubscriptionOrderOnlyForChangedBytes) {
  ASSERT_TRUE(manager_.Set("s", "u", 24, "lm"));
  ASSERT_TRUE(manager_.Set("s", "u", 28, "decoder"));
  EXPECT_EQ(client_.GetSetting(28), nullptr);  // nothing fetched at construction
  auto refresh = [this] { return client_.Refresh(); };
  EXPECT_EQ(CallsOf(refresh, true), (Calls{{28, "decoder"}, {24, "lm"}}));
  // The delegate sees its own entry already replaced.
  EXPECT_EQ(delegate_.seen_own, (std::vector<std::string>{"decoder", "lm"}));
  EXPECT_EQ(CallsOf(refresh, false), Calls{});

  // Equal bytes stored again: fetched, no call.
  ASSERT_TRUE(manager_.Set("s", "u", 28, "decoder"));
  EXPECT_EQ(CallsOf(refresh, false), Calls{});
  EXPECT_EQ(*client_.GetSetting(28), "decoder");

  // A removal is one call with the empty value, then silence while it stays absent.
  ASSERT_TRUE(manager_.Remove("s", "u", 24));
  EXPECT_EQ(CallsOf(refresh, true), (Calls{{24, ""}}));
  EXPECT_EQ(client_.GetSetting(24), nullptr);
  EXPECT_EQ(CallsOf(refresh, false), Calls{});
  ASSERT_TRUE(manager_.Set("s", "u", 24, "lm2"));
  EXPECT_EQ(CallsOf(refresh, true), (Calls{{24, "lm2"}}));

  // An empty stored value reads as an empty string, and changes nothing for the delegate.
  ASSERT_TRUE(manager_.Set("s", "u", 28, ""));
  EXPECT_EQ(CallsOf(refresh, true), (Calls{{28, ""}}));
  ASSERT_NE(client_.GetSetting(28), nullptr);
  EXPECT_EQ(*client_.GetSetting(28), "");
  EXPECT_EQ(client_.GetSetting(99), nullptr);
}

TEST_F(SettingClientTest, SetUserIdFetchesEveryType) {
  ASSERT_TRUE(manager_.Set("s", "u", 28, "mine"));
  ASSERT_TRUE(manager_.Set("s", kDefaultUserId, 28, "default"));
  ASSERT_TRUE(manager_.Set("s", kDefaultUserId, 24, "lm"));
  EXPECT_EQ(CallsOf([this] { return client_.Refresh(); }, true), (Calls{{28, "mine"}, {24, "lm"}}));
  // The same user again fetches all (the fetches find nothing new).
  EXPECT_EQ(CallsOf([this] { return client_.SetUserId("u"); }, false), Calls{});
  // A user without settings falls back to "default_user": only 28 differs.
  EXPECT_EQ(CallsOf([this] { return client_.SetUserId("new"); }, true), (Calls{{28, "default"}}));
}

TEST(ParseDataIdListTest, DecodesOrEmpties) {
  proto::DataIdList list;
  list.add_data_id("b");
  list.add_data_id("a");
  list.add_data_id("");
  std::vector<std::string> ids = {"stale"};
  EXPECT_TRUE(ParseDataIdList(list.SerializeAsString(), &ids));
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", ""}));
  EXPECT_FALSE(
      ParseDataIdList("\x0a\x05"
                      "ab",
                      &ids));
  EXPECT_TRUE(ids.empty());
  ids = {"stale"};
  EXPECT_TRUE(ParseDataIdList("", &ids));
  EXPECT_TRUE(ids.empty());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
