// A data manager for tests that hands out the token expanders it holds, by data id, and nothing
// else.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_EXPANDER_DATA_MANAGER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_EXPANDER_DATA_MANAGER_TESTING_H_

#include <cstdint>
#include <map>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"

namespace hmm_data_testing {

// Maps ids to raw holder pointers and does the reference counting by hand. Each map entry owns one
// reference: Put creates it, and replacement or destruction releases it. GetTokenExpander adds a
// further one for the caller, who must release it. Enrolment and withdrawal calls do not touch the
// map.
class ExpanderDataManager : public i18n_input::engine::hmm::DataManagerInterface {
 public:
  typedef i18n_input::engine::hmm::TokenExpanderInterface TokenExpanderInterface;
  template <class T>
  using RefHolder = i18n_input::engine::hmm::RefHolder<T>;

  // Gives up just the map's references; those handed out by GetTokenExpander remain the callers'
  // to release.
  ~ExpanderDataManager() override {
    for (auto& entry : expanders_) entry.second->Release();
  }
  // Enrols `expander` (owned) under `id`; a replaced one's holder is marked stale, as the data
  // manager does.
  void Put(const std::string& id, TokenExpanderInterface* expander) {
    auto entry = expanders_.find(id);
    if (entry != expanders_.end()) {
      // The mark must precede the release, since the release may drop the last reference and end
      // the holder's life.
      entry->second->MarkStale();
      entry->second->Release();
    }
    // The new holder's initial reference becomes the map's, so no AddRef is needed here.
    expanders_[id] = new RefHolder<TokenExpanderInterface>(expander);
  }
  RefHolder<TokenExpanderInterface>* GetTokenExpander(const std::string& id) override {
    // Uses find rather than indexing, so asking for an unknown id leaves no null entry for the
    // destructor to trip over.
    auto entry = expanders_.find(id);
    if (entry == expanders_.end()) return nullptr;
    // Without this the caller's release would consume the map's reference and leave a dangling
    // pointer in the map.
    entry->second->AddRef();
    return entry->second;
  }
  bool EnrollData(const std::string&,
                  const i18n_input::engine::hmm::DataEnrollmentInfo&) override {
    return false;
  }
  bool EnrollDataScheme(const std::string&) override { return false; }
  // Follows Put alone: the enrolment calls below and above answer false and leave this result as
  // it was.
  bool IsEnrolled(const std::string& id) override { return expanders_.count(id) != 0; }
  bool WithdrawData(const std::string&) override { return false; }
  bool WithdrawDataScheme(const std::string&) override { return false; }
  int32_t GetTokenCategory(const std::string&) override { return -2; }
  const i18n_input::engine::hmm::DataEnrollmentInfo* GetEnrollment(const std::string&) override {
    return nullptr;
  }
  RefHolder<i18n_input::engine::hmm::DictionaryInterface>* GetDictionary(
      const std::string&) override {
    return nullptr;
  }
  RefHolder<i18n_input::engine::hmm::TokenDictionaryInterface>* GetTokenDictionary(
      const std::string&) override {
    return nullptr;
  }
  RefHolder<i18n_input::engine::hmm::LanguageModelReaderBase>* GetLanguageModel(
      const std::string&) override {
    return nullptr;
  }
  RefHolder<i18n_input::engine::hmm::WordIDTable>* GetWordIdTable(const std::string&) override {
    return nullptr;
  }

 private:
  // Pointers here are never null, as Put stores a fresh holder each time; the destructor and Put
  // rely on that.
  std::map<std::string, RefHolder<TokenExpanderInterface>*> expanders_;
};

}  // namespace hmm_data_testing

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_EXPANDER_DATA_MANAGER_TESTING_H_
