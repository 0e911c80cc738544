// Builds a loaded StaticDictionary from key-value entries: the basic layout (or the value side
// only) by BasicBuilder, the compact layout by CompactBuilder. Registered in
// Registerer<DictionaryBuilderInterface> as "StaticDictionaryBuilder", alias "StaticDictionary".

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class StaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  class BuilderBase : public DictionaryBuilderInterface {
   public:
    // Sorts the entries by options.entry_less, entries with an empty key last.
    static void SortEntries(const DictionaryBuilderOptions& options, std::vector<Entry>* entries);
  };
  class BasicBuilder;
  class CompactBuilder;

  // Checks the options, then builds with the builder of the layout. Reorders `entries` and
  // writes their ids.
  DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                             std::vector<Entry>* entries) const override;
};

class StaticDictionaryBuilder::BasicBuilder : public StaticDictionaryBuilder::BuilderBase {
 public:
  DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                             std::vector<Entry>* entries) const override;
};

class StaticDictionaryBuilder::CompactBuilder : public StaticDictionaryBuilder::BuilderBase {
 public:
  DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                             std::vector<Entry>* entries) const override;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(DictionaryBuilderInterface, StaticDictionaryBuilder,
                         "StaticDictionaryBuilder",
                         "i18n/input/engine/hmm/internal/storage/static_dictionary_builder");
REGISTER_ALIAS_IN_HEADER(DictionaryBuilderInterface, "StaticDictionaryBuilder", "StaticDictionary",
                         "i18n/input/engine/hmm/internal/storage/static_dictionary_builder");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_
