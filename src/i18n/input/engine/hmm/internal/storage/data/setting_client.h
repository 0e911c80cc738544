// SettingClient: a component's subscription to setting types of one setting id and user id.
//
// The client keeps the holder it last fetched per type. Nothing is pushed: on Refresh it fetches
// the types whose holder is missing or stale, on SetUserId all of them, and calls the delegate's
// OnSettingChanged, in subscription order, for each type whose bytes changed. An absent setting
// reads as the empty string.
//
// Used on its owner's thread only; it takes no lock of its own.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_CLIENT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_CLIENT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SettingDelegate {
 public:
  virtual ~SettingDelegate() {}
  // `value` is the new serialized setting; empty when it is absent for the user and for
  // "default_user".
  virtual void OnSettingChanged(int32_t type, const std::string& value) = 0;
};

class SettingClient {
 public:
  // Subscribes to `types[0..count)` in that order; fetches nothing yet. `manager` and
  // `delegate` are borrowed and must outlive the client.
  SettingClient(SettingManagerInterface* manager, const std::string& setting_id,
                const std::string& user_id, const int32_t* types, int count,
                SettingDelegate* delegate);
  virtual ~SettingClient();
  SettingClient(const SettingClient&) = delete;
  SettingClient& operator=(const SettingClient&) = delete;

  // Stores the user id and fetches every type; true when the delegate was called.
  virtual bool SetUserId(const std::string& user_id);
  // Fetches the types not fetched yet or gone stale; true when the delegate was called.
  virtual bool Refresh();

  // Fetches every type (forced) or only the missing and stale ones, calling the delegate for
  // each changed value; true when it was called at least once.
  bool Update(bool forced);
  // The cached value of `type`; null when the type is not subscribed or its setting absent.
  // Valid until the next Update replaces it.
  const std::string* GetSetting(int32_t type) const;

 private:
  typedef std::pair<int32_t, RefPtr<std::string>> Entry;

  SettingManagerInterface* const manager_;
  const std::string setting_id_;
  std::string user_id_;
  SettingDelegate* const delegate_;
  std::vector<Entry> entries_;
};

// Decodes a serialized DataIdList into `ids` (cleared first). False, with `ids` empty, when the
// bytes do not parse; the empty value is the empty list.
bool ParseDataIdList(const std::string& value, std::vector<std::string>* ids);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_SETTING_CLIENT_H_
