// SettingManagerInterface: the store of serialized settings by (setting id, user id, setting
// type). Values are handed out in RefHolders; a replaced or removed value's holder is marked
// stale, so holders of it see the change at their next refresh.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_INTERFACE_H_

#include <cstdint>
#include <set>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The user whose settings stand in for users that have none of their own.
constexpr char kDefaultUserId[] = "default_user";

class SettingManagerInterface {
 public:
  virtual ~SettingManagerInterface() {}

  // Stores `value` under the key, replacing any value there. False for type 0.
  virtual bool Set(const std::string& setting_id, const std::string& user_id, int32_t type,
                   const std::string& value) = 0;
  // Stores each present field k (2 to 16) of a serialized SettingScheme as type k + 18 and
  // removes the types of the absent ones, all at once. False, with nothing changed, when the
  // bytes do not parse.
  virtual bool SetSettingScheme(const std::string& setting_id, const std::string& user_id,
                                const std::string& scheme) = 0;
  // Whether exactly this key is stored (no fallback user).
  virtual bool Has(const std::string& setting_id, const std::string& user_id, int32_t type) = 0;
  // Removes the key; true also when it was absent. False for type 0.
  virtual bool Remove(const std::string& setting_id, const std::string& user_id, int32_t type) = 0;
  // The value of the key, else of (setting id, "default_user", type), with one reference for
  // the caller; null when neither is stored.
  virtual RefHolder<std::string>* Get(const std::string& setting_id, const std::string& user_id,
                                      int32_t type) = 0;
  // Every setting id of a stored key, once each, in byte order.
  virtual std::set<std::string> GetSettingIds() = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_MANAGER_INTERFACE_H_
