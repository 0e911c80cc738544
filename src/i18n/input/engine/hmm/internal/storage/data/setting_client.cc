/*
 * Pulls serialized settings from the manager into a cache with one entry per type and reports
 * differences to the delegate. SetUserId and Refresh both run Update, which compares the held
 * bytes with those of a new Get, swaps the reference and only then calls out. ParseDataIdList
 * stands apart: it decodes one such value into ids.
 */
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"

#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The value of an absent setting.
const std::string kEmptySetting;

// An absent setting and a stored empty one compare equal through this, so a change between the two
// makes no call.
const std::string& ValueOf(const RefHolder<std::string>* holder) {
  return holder == nullptr ? kEmptySetting : *holder->object;
}

}  // namespace

SettingClient::SettingClient(SettingManagerInterface* manager, const std::string& setting_id,
                             const std::string& user_id, const int32_t* types, int count,
                             SettingDelegate* delegate)
    : manager_(manager), setting_id_(setting_id), user_id_(user_id), delegate_(delegate) {
  for (int i = 0; i < count; ++i) entries_.emplace_back(types[i], RefPtr<std::string>());
}

SettingClient::~SettingClient() = default;

bool SettingClient::Update(bool forced) {
  bool changed = false;
  for (Entry& entry : entries_) {
    // A null entry is fetched again on each Refresh; this is how a setting stored later is
    // noticed.
    if (!forced && entry.second != nullptr && !entry.second->IsStale()) continue;
    RefPtr<std::string> fetched_reference(manager_->Get(setting_id_, user_id_, entry.first));
    const RefHolder<std::string>* fetched = fetched_reference.get();
    // Must run before the move below, while the entry still keeps the old bytes alive. `fetched`
    // stays valid after it, since the entry then owns that reference.
    const bool differs = ValueOf(fetched) != ValueOf(entry.second.get());
    // The old value goes back here.
    entry.second = std::move(fetched_reference);
    if (differs) {
      // The delegate may read GetSetting: this entry is already replaced.
      delegate_->OnSettingChanged(entry.first, ValueOf(fetched));
      changed = true;
    }
  }
  return changed;
}

bool SettingClient::SetUserId(const std::string& user_id) {
  user_id_ = user_id;
  return Update(true);
}

bool SettingClient::Refresh() { return Update(false); }

const std::string* SettingClient::GetSetting(int32_t type) const {
  for (const Entry& entry : entries_) {
    if (entry.first == type) return entry.second.object();
  }
  return nullptr;
}

bool ParseDataIdList(const std::string& value, std::vector<std::string>* ids) {
  ids->clear();
  proto::DataIdList list;
  if (!list.ParseFromString(value)) return false;
  ids->assign(list.data_id().begin(), list.data_id().end());
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
