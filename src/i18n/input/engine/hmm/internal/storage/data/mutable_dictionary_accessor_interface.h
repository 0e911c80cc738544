// The host's locked access to one user dictionary: learning, counting, synchronising, removing,
// exporting and persisting the user's words.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class MutableDictionaryAccessorInterface {
 public:
  // One exported entry.
  struct Entry {
    // The token strings of the entry's key, in typing order; empty for a value key.
    std::vector<std::string> tokens;
    // One language id per token; empty for a value key.
    std::vector<int32_t> language_ids;
    std::string value;
    int32_t count = 0;
    bool modified = false;
    bool key_flag = true;
    int32_t key_kind = 0;
  };

  // Export options.
  static constexpr uint32_t kModifiedOnly = 1;
  static constexpr uint32_t kKeyFlagOnly = 2;
  static constexpr uint32_t kCountedOnly = 4;

  virtual ~MutableDictionaryAccessorInterface() {}

  virtual void RefreshData() = 0;
  virtual void ResetUserId(const std::string& user_id, const std::string& data_id) = 0;
  // Appends the entries that pass `options`; false when out is null, nothing is loaded, or
  // every entry seen failed to convert.
  virtual bool ExportEntries(uint32_t options, std::vector<Entry>* out) = 0;
  virtual bool Persist(StoragePersisterInterface* out) = 0;
  virtual bool Compact(int32_t capacity) = 0;
  virtual int32_t GetDictionarySize() = 0;
  virtual int64_t GetDictionaryCount() = 0;
  virtual int64_t GetLastSyncTime() = 0;
  virtual void SetLastSyncTime(int64_t time) = 0;

  // Entry edits: a word given by its value and the source tokens it was typed with (with a
  // language id each, or any language).
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens,
                              const std::vector<int32_t>& language_ids, const std::string& value,
                              int32_t count, bool modified, bool key_generation_flag) = 0;
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value,
                              int32_t count, bool modified) = 0;
  virtual bool InsertOrUpdate(const std::string& value, int32_t count, bool modified) = 0;
  virtual bool AddCount(const std::vector<std::string>& tokens,
                        const std::vector<int32_t>& language_ids, const std::string& value,
                        int32_t count, bool key_generation_flag) = 0;
  virtual bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                        int32_t count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& tokens,
                             const std::vector<int32_t>& language_ids, const std::string& value,
                             int32_t count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                             int32_t count) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::vector<int32_t>& language_ids,
                                const std::string& value) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::string& value) = 0;
  virtual bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                       const std::vector<int32_t>& language_ids,
                                       const std::string& value, int32_t count) = 0;
  virtual bool MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                       const std::string& value, int32_t count) = 0;
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::vector<int32_t>& language_ids,
                                     const std::string& value) = 0;
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::string& value) = 0;
  virtual bool RemoveByValue(const std::string& value) = 0;

  virtual bool Clear() = 0;
  // Continues on a private copy of the dictionary.
  virtual bool DuplicateDictionary() = 0;
  // Continues on a new, empty, private dictionary.
  virtual bool NewEmptyDictionary() = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_MUTABLE_DICTIONARY_ACCESSOR_INTERFACE_H_
