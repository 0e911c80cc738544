/*
 * Keeps serialized settings in one hash table and hands out counted references to them. The
 * writers and Get lock the mutex and work through the Locked helpers, which mark a value stale
 * before the table's reference to it goes. A scheme is parsed and serialized first, then applied
 * type by type under a single hold of the lock.
 */
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"

#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "util/hash/hash.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr size_t kInitialTableSize = 100;
constexpr uint32_t kGoldenRatio = 0x9e3779b9;

}  // namespace

uint32_t SettingKeyHash::operator()(const SettingKey& key) const {
  const uint32_t h1 = SeededHash32(key.setting_id.data(), key.setting_id.size(), kStringHashSeed);
  const uint32_t h2 = SeededHash32(key.user_id.data(), key.user_id.size(), kStringHashSeed);
  // Only the fields that operator== compares enter the hash, so equal keys hash alike. A negative
  // type wraps: -1 is mixed in as 0xffffffff.
  return Lookup2MixResult(Lookup2MixResult(h1, kGoldenRatio, h2), kGoldenRatio,
                          static_cast<uint32_t>(key.type));
}

SettingManager::SettingManager() { table_.reserve(kInitialTableSize); }

SettingManager::~SettingManager() {
  ScopedMutexLock lock(&mutex_);
  // Gives back the table's references; a holder still in use lives on until its user's Release.
  table_.clear();
}

void SettingManager::SetLocked(SettingKey key, const std::string& value) {
  // For a new key this inserts a null pointer, hence the check before marking.
  RefPtr<std::string>& slot = table_[std::move(key)];
  // Marked before the assignment, which may drop the last reference and delete the holder.
  if (slot != nullptr) slot->MarkStale();
  slot = MakeRefPtr(new std::string(value));
}

void SettingManager::RemoveLocked(const SettingKey& key) {
  Table::iterator entry = table_.find(key);
  if (entry == table_.end()) return;
  if (entry->second != nullptr) entry->second->MarkStale();
  table_.erase(entry);
}

RefHolder<std::string>* SettingManager::FindLocked(const SettingKey& key) {
  Table::iterator entry = table_.find(key);
  if (entry == table_.end() || entry->second == nullptr) return nullptr;
  // Taken while the lock is held; otherwise a writer could release the table's reference and
  // delete the holder before the caller owned one.
  entry->second->AddRef();
  return entry->second.get();
}

bool SettingManager::Set(const std::string& setting_id, const std::string& user_id, int32_t type,
                         const std::string& value) {
  if (type == 0) return false;
  ScopedMutexLock lock(&mutex_);
  SetLocked(SettingKey{setting_id, user_id, type}, value);
  return true;
}

bool SettingManager::SetSettingScheme(const std::string& setting_id, const std::string& user_id,
                                      const std::string& scheme_bytes) {
  proto::SettingScheme scheme;
  if (!scheme.ParseFromString(scheme_bytes)) {
    LOG(ERROR) << "Parsing from setting scheme failed.";
    return false;
  }
  // Serialized before the lock: the hold covers only the table.
  std::string values[kLastSchemeSettingType + 1];
  // Indexed directly by type. The flag tells a present field with empty bytes, stored as "", from
  // an absent one, whose type is removed.
  bool present[kLastSchemeSettingType + 1] = {};
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    const google::protobuf::MessageLite* setting = FindSchemeSetting(scheme, type);
    if (setting == nullptr) continue;
    present[type] = true;
    values[type] = setting->SerializeAsString();
  }
  ScopedMutexLock lock(&mutex_);
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    SettingKey key{setting_id, user_id, type};
    if (present[type]) {
      SetLocked(std::move(key), values[type]);
    } else {
      RemoveLocked(key);
    }
  }
  return true;
}

bool SettingManager::Has(const std::string& setting_id, const std::string& user_id, int32_t type) {
  if (type == 0) return false;
  ScopedMutexLock lock(&mutex_);
  return table_.find(SettingKey{setting_id, user_id, type}) != table_.end();
}

bool SettingManager::Remove(const std::string& setting_id, const std::string& user_id,
                            int32_t type) {
  if (type == 0) return false;
  ScopedMutexLock lock(&mutex_);
  RemoveLocked(SettingKey{setting_id, user_id, type});
  return true;
}

RefHolder<std::string>* SettingManager::Get(const std::string& setting_id,
                                            const std::string& user_id, int32_t type) {
  ScopedMutexLock lock(&mutex_);
  RefHolder<std::string>* holder = FindLocked(SettingKey{setting_id, user_id, type});
  // Both lookups share one hold of the lock, so no write falls between them. For the default user
  // the second would only repeat the first.
  if (holder == nullptr && user_id != kDefaultUserId) {
    holder = FindLocked(SettingKey{setting_id, kDefaultUserId, type});
  }
  return holder;
}

std::set<std::string> SettingManager::GetSettingIds() {
  ScopedMutexLock lock(&mutex_);
  std::set<std::string> ids;
  for (const auto& entry : table_) ids.insert(entry.first.setting_id);
  return ids;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
