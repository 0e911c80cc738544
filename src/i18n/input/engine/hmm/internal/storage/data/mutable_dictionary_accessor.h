// MutableDictionaryAccessor: the accessor over the user dictionary enrolled under a data id
// (shared with the engines of that id) or over a dictionary of its own (private). It follows
// setting type 31 (MutableDictionaryAccessorSetting) of its setting id and user id, and derives
// the dictionary keys of a word with a KeyGenerator over its token dictionary manager (type 20)
// and token expander manager.
//
// Locks: the accessor's mutex for the whole of every operation, then the held dictionary's
// mutex around each dictionary call (around the whole walk of an export); never the other way.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SettingManagerInterface;
class TokenDictionaryManager;
class TokenExpanderManager;

class MutableDictionaryAccessor : public MutableDictionaryAccessorInterface,
                                  public SettingDelegate {
 public:
  // Shared: the dictionary enrolled under `data_id`. Both managers are borrowed and must
  // outlive the accessor.
  MutableDictionaryAccessor(const std::string& setting_id, const std::string& user_id,
                            const std::string& data_id, DataManagerInterface* data_manager,
                            SettingManagerInterface* setting_manager);
  // Private: an empty dictionary of its own.
  MutableDictionaryAccessor(const std::string& setting_id, const std::string& user_id,
                            DataManagerInterface* data_manager,
                            SettingManagerInterface* setting_manager);
  ~MutableDictionaryAccessor() override;
  MutableDictionaryAccessor(const MutableDictionaryAccessor&) = delete;
  MutableDictionaryAccessor& operator=(const MutableDictionaryAccessor&) = delete;

  void RefreshData() override;
  void ResetUserId(const std::string& user_id, const std::string& data_id) override;
  bool ExportEntries(uint32_t options, std::vector<Entry>* out) override;
  bool Persist(StoragePersisterInterface* out) override;
  bool Compact(int32_t capacity) override;
  int32_t GetDictionarySize() override;
  int64_t GetDictionaryCount() override;
  int64_t GetLastSyncTime() override;
  void SetLastSyncTime(int64_t time) override;

  bool InsertOrUpdate(const std::vector<std::string>& tokens,
                      const std::vector<int32_t>& language_ids, const std::string& value,
                      int32_t count, bool modified, bool key_generation_flag) override;
  bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value,
                      int32_t count, bool modified) override;
  bool InsertOrUpdate(const std::string& value, int32_t count, bool modified) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::vector<int32_t>& language_ids,
                const std::string& value, int32_t count, bool key_generation_flag) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                int32_t count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens,
                     const std::vector<int32_t>& language_ids, const std::string& value,
                     int32_t count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                     int32_t count) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                        const std::vector<int32_t>& language_ids,
                        const std::string& value) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens, const std::string& value) override;
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                               const std::vector<int32_t>& language_ids, const std::string& value,
                               int32_t count) override;
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens, const std::string& value,
                               int32_t count) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::vector<int32_t>& language_ids,
                             const std::string& value) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::string& value) override;
  bool RemoveByValue(const std::string& value) override;
  bool Clear() override;
  bool DuplicateDictionary() override;
  bool NewEmptyDictionary() override;

  // Runs only inside the setting client's refreshes, under the accessor's mutex.
  void OnSettingChanged(int32_t type, const std::string& value) override REQUIRES(mutex_);

  // The count stored under a key of `score` for a requested count: 0 for 0, otherwise
  // count x score in single precision, truncated, at least 1.
  static int64_t ScaledCount(int32_t count, float score);

 private:
  // Under both locks, `call` on the dictionary; `none` when nothing is loaded.
  template <typename Result, typename Call>
  Result WithDictionary(Result none, Call call);

  void Reload() REQUIRES(mutex_);
  void EnsureDictionary() REQUIRES(mutex_);
  void LoadDictionary(const std::string& data_id) REQUIRES(mutex_);
  void UpdateProperty() REQUIRES(mutex_);
  internal::proto::DictionaryPropertyProto GetPropertyFromSetting() REQUIRES(mutex_);
  std::string GetDictionaryClassName() REQUIRES(mutex_);
  bool CreateEmptyDictionary() REQUIRES(mutex_);
  UserDictionary* CloneDictionary() REQUIRES(mutex_);
  void Hold(UserDictionary* dictionary) REQUIRES(mutex_);
  UserDictionary* user_dictionary() const REQUIRES(mutex_);
  // The dictionary is loaded; false for a value that is too long.
  bool ValueAllowed(const std::string& value) const REQUIRES(mutex_);
  std::string Join(const KeyGenerator::ScoredKey& key) const REQUIRES(mutex_);
  std::string BuildValueKey(const std::string& value) const REQUIRES(mutex_);
  bool InsertKeys(const std::vector<KeyGenerator::ScoredKey>& keys, const std::string& value,
                  int32_t count, bool modified) REQUIRES(mutex_);
  bool RemoveKeys(const std::vector<KeyGenerator::ScoredKey>& keys, const std::string& value)
      REQUIRES(mutex_);
  bool RemoveByValueLocked(const std::string& value) REQUIRES(mutex_);
  // MarkAsUnmodified, or MarkAsUnmodifiedIfCount when `count` is not null.
  bool MarkUnmodified(const std::vector<std::string>& tokens,
                      const std::vector<int32_t>& language_ids, const std::string& value,
                      const int32_t* count);
  // The first persist after the enrolled file at `path` was found unreadable and replaced
  // keeps those bytes as <path>.bad. False (one ERROR line) when the file no longer holds the
  // bytes that were read, or cannot be read to tell: the save must not replace it. Runs under
  // the dictionary's lock.
  bool KeepUnreadableFile(const std::string& path) REQUIRES(mutex_);

  bool loaded_ GUARDED_BY(mutex_) = false;
  bool private_dictionary_;
  bool add_value_key_ GUARDED_BY(mutex_) = false;
  Mutex mutex_;
  const std::string setting_id_;
  std::string data_id_ GUARDED_BY(mutex_);
  DataManagerInterface* const data_manager_;
  SettingClient setting_client_;
  internal::proto::DictionaryPropertyProto property_ GUARDED_BY(mutex_);
  std::unique_ptr<TokenDictionaryManager> token_dictionary_manager_;
  RefPtr<DictionaryInterface> dictionary_ GUARDED_BY(mutex_);
  std::unique_ptr<TokenExpanderManager> token_expander_manager_;
  std::unique_ptr<KeyGenerator> key_generator_ GUARDED_BY(mutex_);
  std::string ignored_characters_ GUARDED_BY(mutex_);
  int32_t max_value_length_ GUARDED_BY(mutex_) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_H_
