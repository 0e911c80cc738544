// The gesture engine over the input engine's data and settings.
//
// GestureDecoderManager follows the gesture configuration (setting type 33) of one setting id
// and user, and builds one sub-decoder per configured entry, each with lexicon and language-model
// wrappers over data from the data manager. It keeps the keyboard layouts the host sets and
// hands them to the sub-decoders, rebuilds everything when the configuration changes or data it
// uses goes stale, and answers a decode with its sub-decoders' results concatenated in the
// byte order of their names (no merging across sub-decoders).
//
// Used by one thread at a time; it takes no lock (the two managers lock for themselves). Both
// managers must outlive it.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/gesture_decoder_interface.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_impl.h"
#include "i18n/input/engine/gesture/internal/language_model_wrapper.h"
#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"

namespace i18n_input {
namespace engine {
namespace gesture {

class GestureDecoderManager : public GestureDecoderInterface, public hmm::SettingDelegate {
 public:
  // Subscribes to the configuration of (setting id, user id); fetches nothing yet.
  GestureDecoderManager(hmm::DataManagerInterface* data_manager,
                        hmm::SettingManagerInterface* setting_manager,
                        const std::string& setting_id, const std::string& user_id);
  ~GestureDecoderManager() override;
  GestureDecoderManager(const GestureDecoderManager&) = delete;
  GestureDecoderManager& operator=(const GestureDecoderManager&) = delete;

  // Fetches the configuration when it changed (applying it), then rebuilds when data in use
  // went stale.
  void ReloadOnDataOrSettingChanged() override;
  void ResetUserId(const char* user_id, int length) override;
  // 26 replaces every stored layout; any other id replaces its own and removes the one of 26.
  void SetKeyboardLayout(int language_id, const keyboard::decoder::KeyboardLayout& layout) override;
  // Until a configuration is applied, each decode first reloads.
  int Decode(const keyboard::decoder::TouchData& touch_data,
             std::vector<SourceTokenSequence>* results) override;
  int Decode(const keyboard::decoder::TouchData& touch_data,
             std::vector<SourceTokenSequence>* results, const std::string& context,
             const std::string& second_context) override;
  int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                  std::vector<keyboard::decoder::DecoderResult>* raw_results) override;
  int DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                  std::vector<keyboard::decoder::DecoderResult>* raw_results,
                  const std::string& context, const std::string& second_context) override;
  void Reset() override;
  int GetFilteredResults(const std::vector<std::string>& words,
                         std::vector<SourceTokenSequence>* results) override;

  // A new configuration value: applied when it parses, else logged and ignored.
  void OnSettingChanged(int32_t type, const std::string& value) override;

  // For tests: the state the configuration built.
  bool configured() const { return configured_; }
  const std::map<std::string, std::unique_ptr<GestureDecoderImpl>>& sub_decoders() const {
    return sub_decoders_;
  }
  const std::map<int, keyboard::decoder::KeyboardLayout>& keyboard_layouts() const {
    return keyboard_layouts_;
  }
  // Holders in use: dictionaries, language models, token dictionaries, word-id tables.
  int num_holders() const;

 private:
  typedef proto::Config_DataInfo DataInfo;

  // Drops every sub-decoder and the references on the data they used.
  void Clear();
  void ApplyConfig(const proto::Config& config);
  // Rebuilds from the current configuration value when a holder in use went stale.
  void CheckData();
  void HandLayoutsOut();
  std::unique_ptr<keyboard::decoder::LexiconInterface> MakeLexicon(const DataInfo& info);
  std::unique_ptr<keyboard::decoder::LanguageModelInterface> MakeLanguageModel(
      const DataInfo& info);
  std::unique_ptr<TermExpanderInterface> MakeTermExpander(
      const proto::Config_TermExpanderConfig& config);

  hmm::DataManagerInterface* const data_manager_;
  hmm::SettingManagerInterface* const setting_manager_;
  const std::string setting_id_;
  std::string user_id_;
  std::unique_ptr<hmm::SettingClient> setting_client_;
  bool configured_ = false;
  // One reference each, held by this manager.
  std::vector<hmm::RefPtr<hmm::DictionaryInterface>> dictionaries_;
  std::vector<hmm::RefPtr<hmm::LanguageModelReaderBase>> language_models_;
  std::vector<hmm::RefPtr<hmm::TokenDictionaryInterface>> token_dictionaries_;
  std::vector<hmm::RefPtr<hmm::WordIDTable>> word_id_tables_;
  std::map<std::string, std::unique_ptr<GestureDecoderImpl>> sub_decoders_;
  std::map<int, keyboard::decoder::KeyboardLayout> keyboard_layouts_;
};

// Makes gesture decoders over one setting manager and one data manager (both borrowed).
class GestureDecoderFactory {
 public:
  GestureDecoderFactory(hmm::SettingManagerInterface* setting_manager,
                        hmm::DataManagerInterface* data_manager)
      : setting_manager_(setting_manager), data_manager_(data_manager) {}

  // A new manager owned by the caller.
  GestureDecoderInterface* CreateGestureDecoder(const char* setting_id, int setting_id_length,
                                                const char* user_id, int user_id_length) const;

 private:
  hmm::SettingManagerInterface* const setting_manager_;
  hmm::DataManagerInterface* const data_manager_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_
