// The gesture decoder manager on one thread while its data is enrolled again on another.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using keyboard::decoder::decoder_testing::MakeTrace;
using keyboard::decoder::decoder_testing::QwertyLayout;
using keyboard::decoder::decoder_testing::TraceOptions;

TEST(GestureDecoderManagerThreadsTest, DecodesWhileTheLexiconIsEnrolledAgain) {
  const gesture_testing::Kit kit(gesture_testing::KitWords(64));
  hmm::DataManager data;
  hmm::SettingManager settings;
  kit.EnrollAll(&data);
  gesture_testing::StoreConfig(&settings, gesture_testing::KitConfig());
  GestureDecoderManager manager(&data, &settings, gesture_testing::kSettingId, "u");
  manager.SetKeyboardLayout(hmm::kUnknownLanguageId, QwertyLayout());
  const keyboard::decoder::TouchData trace = MakeTrace(QwertyLayout(), "hello", TraceOptions());

  std::atomic<bool> done(false);
  std::thread enroller([&]() {
    for (int i = 0; i < 40 && !done.load(); ++i) {
      kit.Enroll(&data, "lexicon");
      std::this_thread::yield();
    }
  });
  int found = 0;
  for (int i = 0; i < 40; ++i) {
    std::vector<SourceTokenSequence> records;
    manager.Decode(trace, &records);
    if (!records.empty() && records[0].tokens[0].first == "hello") ++found;
    manager.ReloadOnDataOrSettingChanged();
  }
  done.store(true);
  enroller.join();
  // The lexicon is always enrolled: every decode has it, from before or after a rebuild.
  EXPECT_EQ(found, 40);
  manager.ReloadOnDataOrSettingChanged();
  EXPECT_EQ(manager.sub_decoders().at("en")->num_lexicons(), 1);
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
