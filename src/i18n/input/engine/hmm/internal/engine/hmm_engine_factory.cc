/*
 * Hands out engines and accessors that all share the one pair of managers held by value in Impl,
 * so data enrolled or settings stored through the getters reach the very objects those engines and
 * accessors were given.
 */
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"

#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"

namespace i18n_input {
namespace engine {
namespace hmm {

HmmEngine* HmmEngineFactory::Impl::CreateEngine(const std::string& setting_id,
                                                const std::string& user_id) {
  // The engine keeps no managers of its own: these addresses point into the heap-allocated Impl,
  // which stays put until the factory is destroyed.
  HmmEngine* engine = new HmmEngine(setting_id, user_id, &data_manager, &setting_manager);
  // Gives no result to test, so an engine with incomplete settings is still returned; the factory
  // never refreshes it again.
  engine->RefreshData();
  return engine;
}

HmmEngineFactory::HmmEngineFactory() : impl_(new Impl) {}

// Impl is only declared inside the class body; unique_ptr needs its full definition to delete it.
HmmEngineFactory::~HmmEngineFactory() = default;

HmmEngine* HmmEngineFactory::CreateEngine(const std::string& setting_id,
                                          const std::string& user_id) {
  return impl_->CreateEngine(setting_id, user_id);
}

MutableDictionaryAccessor* HmmEngineFactory::CreateDictionaryAccessor(const std::string& setting_id,
                                                                      const std::string& user_id,
                                                                      const std::string& data_id) {
  return new MutableDictionaryAccessor(setting_id, user_id, data_id, &impl_->data_manager,
                                       &impl_->setting_manager);
}

MutableDictionaryAccessor* HmmEngineFactory::CreateDictionaryAccessor(const std::string& setting_id,
                                                                      const std::string& user_id) {
  return new MutableDictionaryAccessor(setting_id, user_id, &impl_->data_manager,
                                       &impl_->setting_manager);
}

// Points into Impl, so callers must not delete it.
DataManager* HmmEngineFactory::GetDataManager() { return &impl_->data_manager; }

SettingManager* HmmEngineFactory::GetSettingManager() { return &impl_->setting_manager; }

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
