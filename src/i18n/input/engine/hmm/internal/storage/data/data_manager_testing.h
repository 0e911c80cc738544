// A data manager for tests: hands out the dictionaries, token dictionaries and token expanders
// put into it by data id, one reference per call. Put replaces an object, marking the old
// holder stale as the real manager does. Everything else answers "nothing".

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_TESTING_H_

#include <map>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace hmm_data_testing {

// Keeps one table per kind of object, all driven by the same two private templates. Put goes
// through Replace, which wraps the object in a counted holder and keeps the table's own reference.
// The getters go through Hand, which adds a reference for the caller before returning the raw
// holder. A caller therefore has to give back what a getter returned, but not what Put returned.
// The enrolment calls change nothing, so Put is the sole way to fill the tables.
class HolderDataManager : public i18n_input::engine::hmm::DataManagerInterface {
 public:
  template <class T>
  using Holder = i18n_input::engine::hmm::RefHolder<T>;
  using DictionaryInterface = i18n_input::engine::hmm::DictionaryInterface;
  using TokenDictionaryInterface = i18n_input::engine::hmm::TokenDictionaryInterface;
  using TokenExpanderInterface = i18n_input::engine::hmm::TokenExpanderInterface;

  // Takes ownership; the holder stays valid while the manager keeps it.
  Holder<DictionaryInterface>* Put(const std::string& id, DictionaryInterface* object) {
    return Replace(&dictionaries_, id, object);
  }
  Holder<TokenDictionaryInterface>* Put(const std::string& id, TokenDictionaryInterface* object) {
    return Replace(&token_dictionaries_, id, object);
  }
  Holder<TokenExpanderInterface>* Put(const std::string& id, TokenExpanderInterface* object) {
    return Replace(&expanders_, id, object);
  }

  // Null for an id that was not put in as a dictionary, even if another table holds the same id.
  // Otherwise the caller owes one release, usually by wrapping the result in a RefPtr.
  Holder<DictionaryInterface>* GetDictionary(const std::string& id) override {
    return Hand(&dictionaries_, id);
  }
  Holder<TokenDictionaryInterface>* GetTokenDictionary(const std::string& id) override {
    return Hand(&token_dictionaries_, id);
  }
  Holder<TokenExpanderInterface>* GetTokenExpander(const std::string& id) override {
    return Hand(&expanders_, id);
  }
  // True if at least one table knows the id. Withdrawing has no effect here, so an id stays
  // enrolled for the manager's life once it has been put.
  bool IsEnrolled(const std::string& id) override {
    return dictionaries_.count(id) != 0 || token_dictionaries_.count(id) != 0 ||
           expanders_.count(id) != 0;
  }

  bool EnrollData(const std::string&, const i18n_input::engine::hmm::DataEnrollmentInfo&) override {
    return false;
  }
  bool EnrollDataScheme(const std::string&) override { return false; }
  bool WithdrawData(const std::string&) override { return false; }
  bool WithdrawDataScheme(const std::string&) override { return false; }
  // The answer is fixed at -2, even for an id under which a token dictionary with a category of
  // its own was put.
  int32_t GetTokenCategory(const std::string&) override { return -2; }
  const i18n_input::engine::hmm::DataEnrollmentInfo* GetEnrollment(const std::string&) override {
    return nullptr;
  }
  Holder<i18n_input::engine::hmm::LanguageModelReaderBase>* GetLanguageModel(
      const std::string&) override {
    return nullptr;
  }
  Holder<i18n_input::engine::hmm::WordIDTable>* GetWordIdTable(const std::string&) override {
    return nullptr;
  }

 private:
  // Swaps the object under an id and returns the new holder without adding a reference for the
  // caller. Callers that still hold a reference to the old holder keep it and can see that it went
  // stale.
  template <class T>
  static Holder<T>* Replace(std::map<std::string, i18n_input::engine::hmm::RefPtr<T>>* table,
                            const std::string& id, T* object) {
    // Indexing creates an empty slot for a new id, which is why the next line tests for null
    // before marking.
    i18n_input::engine::hmm::RefPtr<T>& slot = (*table)[id];
    // Marking has to come before the assignment below, which drops the table's reference and may
    // be the last use of the old holder.
    if (slot != nullptr) slot->MarkStale();
    slot = i18n_input::engine::hmm::MakeRefPtr(object);
    return slot.get();
  }
  template <class T>
  static Holder<T>* Hand(std::map<std::string, i18n_input::engine::hmm::RefPtr<T>>* table,
                         const std::string& id) {
    auto it = table->find(id);
    if (it == table->end()) return nullptr;
    // This reference belongs to the caller; the table keeps its own, so a caller's release does
    // not empty the slot.
    it->second->AddRef();
    return it->second.get();
  }

  // The tables are independent: one id can name a dictionary, a token dictionary and an expander
  // at once, and replacing one leaves the others alone.
  std::map<std::string, i18n_input::engine::hmm::RefPtr<DictionaryInterface>> dictionaries_;
  std::map<std::string, i18n_input::engine::hmm::RefPtr<TokenDictionaryInterface>>
      token_dictionaries_;
  std::map<std::string, i18n_input::engine::hmm::RefPtr<TokenExpanderInterface>> expanders_;
};

}  // namespace hmm_data_testing

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_TESTING_H_
