// Outside bytes as the gesture configuration and a touch sequence, decoded by a gesture decoder
// manager over a small engine data kit and the QWERTY layout, then filtered by the first
// record's terms and reloaded. Input: the configuration after a little-endian 16-bit length
// (0xffff: the rest), then the touch data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"

namespace {

using i18n_input::engine::gesture::GestureDecoderManager;
using i18n_input::engine::gesture::SourceTokenSequence;

bool Take(const uint8_t** data, size_t* size, std::string* out) {
  if (*size < 2) return false;
  size_t length = (*data)[0] | ((*data)[1] << 8);
  *data += 2;
  *size -= 2;
  if (length == 0xffff) length = *size;
  if (length > *size) length = *size;
  out->assign(reinterpret_cast<const char*>(*data), length);
  *data += length;
  *size -= length;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gesture_testing::Kit* const kit = new gesture_testing::Kit(
      {"a", "ab", "colour", "color", "good", "hello", "help", "morning", "new", "world", "york"});
  std::string config_bytes;
  if (!Take(&data, &size, &config_bytes)) return 0;
  keyboard::decoder::TouchData touch;
  if (!touch.ParseFromArray(data, static_cast<int>(size))) return 0;

  i18n_input::engine::hmm::DataManager data_manager;
  i18n_input::engine::hmm::SettingManager settings;
  kit->EnrollAll(&data_manager);
  gesture_testing::StoreExpansionSetting(&settings, "expansions");
  gesture_testing::Config config;
  if (config.ParseFromString(config_bytes)) {
    // Keep one run cheap; the decoder's own caps are covered by its fuzzer.
    while (config.decoder_config_size() > 4) config.mutable_decoder_config()->RemoveLast();
    for (auto& sub : *config.mutable_decoder_config()) {
      if (sub.decoder_params().token_pool_size() > 5000) {
        sub.mutable_decoder_params()->set_token_pool_size(5000);
      }
    }
    config_bytes = config.SerializeAsString();
  }
  settings.Set(gesture_testing::kSettingId, "u", 33, config_bytes);
  GestureDecoderManager manager(&data_manager, &settings, gesture_testing::kSettingId, "u");
  manager.SetKeyboardLayout(26, keyboard::decoder::decoder_testing::QwertyLayout());
  std::vector<SourceTokenSequence> records;
  manager.Decode(touch, &records);
  if (!records.empty()) {
    std::vector<std::string> words;
    for (const auto& token : records[0].tokens) words.push_back(token.first);
    words.pop_back();
    std::vector<SourceTokenSequence> filtered;
    manager.GetFilteredResults(words, &filtered);
  }
  kit->Enroll(&data_manager, "lexicon");
  manager.ReloadOnDataOrSettingChanged();
  records.clear();
  manager.Decode(touch, &records);
  return 0;
}
