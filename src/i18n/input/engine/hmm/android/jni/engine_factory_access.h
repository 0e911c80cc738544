// The bridge's calls into the engine factory: create and destroy one, reach its managers, make
// engines and user-dictionary accessors from it.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_FACTORY_ACCESS_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_FACTORY_ACCESS_H_

#include <string>

namespace i18n_input {
namespace engine {
namespace hmm {

class DataManagerInterface;
class HmmEngineInterface;
class MutableDictionaryAccessorInterface;
class SettingManagerInterface;

struct EngineFactoryParts;

EngineFactoryParts* NewEngineFactory();
void DeleteEngineFactory(EngineFactoryParts* factory);
DataManagerInterface* FactoryDataManager(EngineFactoryParts* factory);
SettingManagerInterface* FactorySettingManager(EngineFactoryParts* factory);
// A new engine, or null.
HmmEngineInterface* FactoryCreateEngine(EngineFactoryParts* factory, const std::string& setting_id,
                                        const std::string& user_id);
// Destroys an engine made by FactoryCreateEngine.
void DestroyEngine(HmmEngineInterface* engine);
// A new accessor of the user dictionary `data_id`, or null.
MutableDictionaryAccessorInterface* FactoryCreateAccessor(EngineFactoryParts* factory,
                                                          const std::string& setting_id,
                                                          const std::string& user_id,
                                                          const std::string& data_id);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_FACTORY_ACCESS_H_
