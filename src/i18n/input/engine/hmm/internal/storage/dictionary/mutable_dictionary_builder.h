// Builds a loaded MutableDictionary: empty tries of the options' kinds, fresh slot and record
// tables, then every entry inserted in key-then-value order. Registered in
// Registerer<DictionaryBuilderInterface> as "MutableDictionaryBuilder", alias "MutableDictionary".

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  // Sorts the entries; their id fields are left as they are.
  DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                             std::vector<Entry>* entries) const override;
};

// Key bytes, then value bytes, unsigned, a proper prefix first.
bool EntryKeyThenValueLess(const DictionaryBuilderInterface::Entry& a,
                           const DictionaryBuilderInterface::Entry& b);

// Sorts the entries by EntryKeyThenValueLess and inserts them through the dictionary's editor;
// false at the first refused entry.
bool InsertSorted(DictionaryInterface* dictionary,
                  std::vector<DictionaryBuilderInterface::Entry>* entries);

// An empty trie of the options' kind with records of `value_length` bytes.
TrieInterface* BuildEmptyTrie(const DictionaryTrieOptions& options, int32_t value_length);

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryBuilderInterface, MutableDictionaryBuilder,
                         "MutableDictionaryBuilder",
                         "i18n/input/engine/hmm/internal/storage/mutable_dictionary_builder");
REGISTER_ALIAS_IN_HEADER(DictionaryBuilderInterface, "MutableDictionaryBuilder",
                         "MutableDictionary",
                         "i18n/input/engine/hmm/internal/storage/mutable_dictionary_builder");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_BUILDER_H_
