// Enrols and withdraws arbitrary bytes as a data scheme, loads them as every data type a memory
// chunk can hold, and stores them as a setting scheme.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::hmm::DataEnrollmentInfo;
  using i18n_input::engine::hmm::DataManager;
  using i18n_input::engine::hmm::DictionaryInterface;
  using i18n_input::engine::hmm::LanguageModelReaderBase;
  using i18n_input::engine::hmm::RefPtr;
  using i18n_input::engine::hmm::TokenDictionaryInterface;
  using i18n_input::engine::hmm::TokenExpanderInterface;
  using i18n_input::engine::hmm::WordIDTable;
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
  // Every data type a memory chunk can hold, through its getter (a twiddler loads from a file).
  for (int type : {1, 2, 3, 4, 5, 6, 15, 22, 23, 24, 25, 26, 28, 29, 30, 31}) {
    manager.EnrollData("blob", DataEnrollmentInfo(type, chunk));
    manager.GetTokenCategory("blob");
    // Each reference goes back at once.
    // NOLINTBEGIN(bugprone-unused-raii): each temporary hands its reference back at once
    RefPtr<DictionaryInterface>(manager.GetDictionary("blob"));
    RefPtr<TokenDictionaryInterface>(manager.GetTokenDictionary("blob"));
    RefPtr<TokenExpanderInterface>(manager.GetTokenExpander("blob"));
    RefPtr<LanguageModelReaderBase>(manager.GetLanguageModel("blob"));
    RefPtr<WordIDTable>(manager.GetWordIdTable("blob"));
    // NOLINTEND(bugprone-unused-raii)
  }
  i18n_input::engine::hmm::SettingManager settings;
  if (settings.SetSettingScheme("s", "u", bytes)) {
    for (int type = 20; type <= 34; ++type) {
      RefPtr<std::string>(settings.Get("s", "other", type));
    }
  }
  return 0;
}
