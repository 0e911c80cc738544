// HmmEngineFactory: the host's entry object of the text input engine. It owns one data manager
// and one setting manager and makes engines and user-dictionary accessors over them; everything
// it makes must be destroyed before it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_FACTORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_FACTORY_H_

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class HmmEngine;

// Exported from the shared library (with its Impl) for hosts that link it directly.
class __attribute__((visibility("default"))) HmmEngineFactory {
 public:
  class Impl;

  HmmEngineFactory();
  // Destroys the setting manager, then the data manager.
  virtual ~HmmEngineFactory();
  HmmEngineFactory(const HmmEngineFactory&) = delete;
  HmmEngineFactory& operator=(const HmmEngineFactory&) = delete;

  // A new engine (owned by the caller), refreshed once so that a complete setting scheme leaves
  // it initialised.
  virtual HmmEngine* CreateEngine(const std::string& setting_id, const std::string& user_id);
  // New accessors (owned by the caller): of the dictionary enrolled under `data_id`, or of the
  // one the accessor's own setting names.
  virtual MutableDictionaryAccessor* CreateDictionaryAccessor(const std::string& setting_id,
                                                              const std::string& user_id,
                                                              const std::string& data_id);
  virtual MutableDictionaryAccessor* CreateDictionaryAccessor(const std::string& setting_id,
                                                              const std::string& user_id);
  // Borrowed.
  virtual DataManager* GetDataManager();
  virtual SettingManager* GetSettingManager();

 private:
  std::unique_ptr<Impl> impl_;
};

class HmmEngineFactory::Impl {
 public:
  HmmEngine* CreateEngine(const std::string& setting_id, const std::string& user_id);

  DataManager data_manager;
  SettingManager setting_manager;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_FACTORY_H_
