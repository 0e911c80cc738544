// The road of one swipe: the gesture decoder manager's records handed to an engine's bulk input
// over the decoding road's data, and the word among the engine's candidates.

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using hmm::road_testing::KitWord;
using keyboard::decoder::decoder_testing::MakeTrace;
using keyboard::decoder::decoder_testing::QwertyLayout;
using keyboard::decoder::decoder_testing::TraceOptions;

// The fixture loads two data sets into one pair of managers: the road's for the HMM engine and the
// gesture kit's for the swipe decoder. Both come from the same word list, so a word the decoder
// returns is also one the engine was built with. A failed ASSERT in SetUp ends it at once and
// gtest then skips the test body, so no test runs with a null engine_ or gestures_.
class GestureSwipeRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> words = gesture_testing::KitWords(64);
    std::vector<KitWord> kit_words;
    kit_words.reserve(words.size());
    for (const std::string& word : words) {
      kit_words.push_back({word, gesture_testing::ScoreCode(word)});
    }
    const hmm::road_testing::RoadSetting setting;
    std::string scheme, error;
    ASSERT_TRUE(hmm::road_testing::ProtocEncodeSettingScheme(
        HMM_PROTOC, HMM_SOURCE_DIR, hmm::road_testing::SettingSchemeText(setting), &scheme, &error))
        << error;
    ASSERT_TRUE(
        road_.Build(kit_words, scheme, hmm::road_testing::KeysInTypingOrder(setting), &error))
        << error;
    // The gesture engine's data and configuration beside the road's, in the same managers.
    gesture_kit_.reset(new gesture_testing::Kit(words));
    // Enrolling comes after Build and before the engine and the decoder manager are made, so both
    // start with their data in place.
    gesture_kit_->EnrollAll(road_.data_manager());
    gesture_testing::StoreConfig(road_.setting_manager(), gesture_testing::KitConfig());
    engine_.reset(new hmm::HmmEngine(hmm::road_testing::kRoadSettingId, hmm::kDefaultUserId,
                                     road_.data_manager(), road_.setting_manager()));
    engine_->RefreshData();
    ASSERT_TRUE(engine_->initialized());
    gestures_.reset(new GestureDecoderManager(road_.data_manager(), road_.setting_manager(),
                                              gesture_testing::kSettingId, "u"));
    gestures_->SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
  }

  std::vector<std::string> Candidates() {
    std::vector<std::string> out;
    out.reserve(engine_->GetCandidateCount());
    for (int i = 0; i < engine_->GetCandidateCount(); ++i) {
      out.push_back(engine_->GetCandidateString(i));
    }
    return out;
  }

  // Declared first and so destroyed last: engine_ and gestures_ are constructed with pointers to
  // its managers.
  hmm::road_testing::RoadDataKit road_;
  std::unique_ptr<gesture_testing::Kit> gesture_kit_;
  std::unique_ptr<hmm::HmmEngine> engine_;
  std::unique_ptr<GestureDecoderManager> gestures_;
};

TEST_F(GestureSwipeRoadTest, SwipedWordHeadsTheCandidates) {
  for (const char* word : {"hello", "world", "keyboard", "morning"}) {
    SCOPED_TRACE(word);
    // One engine serves all four words, so each round starts from a reset state and feeds its
    // records in at vertex 0.
    engine_->Reset();
    std::vector<SourceTokenSequence> records;
    ASSERT_GT(gestures_->Decode(MakeTrace(QwertyLayout(), word, TraceOptions()), &records), 0);
    // Checks the decoder alone first, so a wrong candidate further down points to the engine's
    // side of the road.
    ASSERT_EQ(records[0].tokens[0].first, word);
    // The empty range (0, 0) puts the records at the start of the input. The returned range must
    // begin there and end beyond it, which shows that the engine took something in.
    const hmm::VertexRange range = engine_->BulkInput(records, hmm::VertexRange(0, 0));
    ASSERT_EQ(range.first, 0);
    ASSERT_GT(range.second, 0);
    ASSERT_TRUE(engine_->FillCandidateList(hmm::VertexRange(0, 0x7fff)));
    const std::vector<std::string> candidates = Candidates();
    ASSERT_FALSE(candidates.empty());
    // EXPECT rather than ASSERT lets the remaining words run after a mismatch, and the message
    // prints the whole candidate list.
    EXPECT_EQ(candidates[0], word) << testing::PrintToString(candidates);
  }
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
