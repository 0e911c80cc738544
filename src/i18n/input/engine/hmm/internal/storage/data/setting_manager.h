// SettingManager: the setting store of one engine factory. One mutex guards the table; a whole
// setting scheme is stored under one hold of it, so readers never see half of a scheme.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

struct SettingKey {
  std::string setting_id;
  std::string user_id;
  int32_t type;

  bool operator==(const SettingKey& other) const {
    return type == other.type && setting_id == other.setting_id && user_id == other.user_id;
  }
};

// The seeded string hashes of the two ids, joined by lookup2's mix, then mixed with the type.
struct SettingKeyHash {
  uint32_t operator()(const SettingKey& key) const;
};

class SettingManager : public SettingManagerInterface {
 public:
  SettingManager();
  // Releases the store's reference of every value without marking it stale.
  ~SettingManager() override;
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;

  bool Set(const std::string& setting_id, const std::string& user_id, int32_t type,
           const std::string& value) override;
  bool SetSettingScheme(const std::string& setting_id, const std::string& user_id,
                        const std::string& scheme) override;
  bool Has(const std::string& setting_id, const std::string& user_id, int32_t type) override;
  bool Remove(const std::string& setting_id, const std::string& user_id, int32_t type) override;
  RefHolder<std::string>* Get(const std::string& setting_id, const std::string& user_id,
                              int32_t type) override;
  std::set<std::string> GetSettingIds() override;

 private:
  typedef std::unordered_map<SettingKey, RefPtr<std::string>, SettingKeyHash> Table;

  void SetLocked(SettingKey key, const std::string& value) REQUIRES(mutex_);
  void RemoveLocked(const SettingKey& key) REQUIRES(mutex_);
  RefHolder<std::string>* FindLocked(const SettingKey& key) REQUIRES(mutex_);

  Mutex mutex_;
  Table table_ GUARDED_BY(mutex_);
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_H_
