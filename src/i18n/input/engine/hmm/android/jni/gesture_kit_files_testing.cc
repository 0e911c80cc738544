// Test tool: writes the gesture engine's test data kit (every 16th plain wamerican word) into a
// directory, for the Java tests of the gesture bridge: lexicon.bin (data type 22), lm.bin (31),
// wit.bin (28), forward.bin (4), expander.bin (5) and setting_scheme.pb, a SettingScheme whose
// gesture configuration is the kit's one sub-decoder.
//   gesture_kit_files DIR

#include <cstdio>
#include <string>

#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gesture_kit_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const gesture_testing::Kit kit(gesture_testing::KitWords(16));
  if (kit.words.size() < 1000) {
    std::fprintf(stderr, "gesture_kit_files: no word list\n");
    return 1;
  }
  for (const auto& file : kit.files) {
    i18n_input::engine::storage_testing::WriteFile(dir + "/" + file.first + ".bin",
                                                   file.second.second);
  }
  i18n_input::engine::hmm::proto::SettingScheme scheme;
  *scheme.mutable_gesture_config() = gesture_testing::KitConfig();
  i18n_input::engine::storage_testing::WriteFile(dir + "/setting_scheme.pb",
                                                 scheme.SerializeAsString());
  return 0;
}
