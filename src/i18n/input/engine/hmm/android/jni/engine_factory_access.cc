#include "i18n/input/engine/hmm/android/jni/engine_factory_access.h"

#include <memory>

#include "i18n/input/engine/hmm/internal/decoder/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The factory's two managers (each at an address of its own); engines come with the engine
// factory.
struct EngineFactoryParts {
  std::unique_ptr<DataManager> data_manager{new DataManager};
  std::unique_ptr<SettingManager> setting_manager{new SettingManager};
};

EngineFactoryParts* NewEngineFactory() { return new EngineFactoryParts; }

void DeleteEngineFactory(EngineFactoryParts* factory) { delete factory; }

DataManagerInterface* FactoryDataManager(EngineFactoryParts* factory) {
  return factory->data_manager.get();
}

SettingManagerInterface* FactorySettingManager(EngineFactoryParts* factory) {
  return factory->setting_manager.get();
}

HmmEngineInterface* FactoryCreateEngine(EngineFactoryParts* /*factory*/,
                                        const std::string& /*setting_id*/,
                                        const std::string& /*user_id*/) {
  return nullptr;
}

void DestroyEngine(HmmEngineInterface* engine) { delete engine; }

MutableDictionaryAccessorInterface* FactoryCreateAccessor(EngineFactoryParts* factory,
                                                          const std::string& setting_id,
                                                          const std::string& user_id,
                                                          const std::string& data_id) {
  return new MutableDictionaryAccessor(setting_id, user_id, data_id, factory->data_manager.get(),
                                       factory->setting_manager.get());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
