// Enrols and withdraws arbitrary bytes as a data scheme, reads them as the typed blob of a token
// dictionary and of a token expander, and stores them as a setting scheme.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/storage/memory_chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::hmm::DataEnrollmentInfo;
  using i18n_input::engine::hmm::DataManager;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DataManager manager;
  i18n_input::engine::hmm::proto::DataScheme scheme;
  // A scheme naming a bundle library would have the loader open (and initialise) whatever
  // library the input names; those are left to the tests.
  if (!scheme.ParseFromString(bytes) || scheme.bundle_library().empty()) {
    manager.EnrollDataScheme(bytes);
    manager.WithdrawDataScheme(bytes);
  }
  MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    memcpy(chunk.mutable_data(), data, size);
  }
  for (int type : {4, 5}) {
    manager.EnrollData("blob", DataEnrollmentInfo(type, chunk));
    if (type == 4) {
      if (auto* holder = manager.GetTokenDictionary("blob")) holder->Release();
    } else {
      if (auto* holder = manager.GetTokenExpander("blob")) holder->Release();
    }
  }
  i18n_input::engine::hmm::SettingManager settings;
  if (settings.SetSettingScheme("s", "u", bytes)) {
    for (int type = 20; type <= 34; ++type) {
      if (auto* holder = settings.Get("s", "other", type)) holder->Release();
    }
  }
  return 0;
}
