// DirectTokenDictionaryBuilder: builds a DirectTokenDictionary from one-character entries. Each
// entry's id is (category << 28) | (OR of its attributes) << 21 | index; the entries' characters
// (ASCII-lowercased unless case-sensitive) become the accepted runs. A character given twice is
// counted once. An entry that is not exactly one character is a fatal error.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DirectTokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  TokenDictionaryInterface* Build(const Options& options,
                                  std::vector<Entry>* entries) const override;
};

static ::Registerer<TokenDictionaryBuilderInterface>::ClassRegistrar
    direct_token_dictionary_builder_registrar(
        "DirectTokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/direct_token_dictionary_builder.h",
        &::registration_internal::NewObject<TokenDictionaryBuilderInterface,
                                            DirectTokenDictionaryBuilder>);
static ::Registerer<TokenDictionaryBuilderInterface>::AliasRegistrar
    direct_token_dictionary_builder_alias_registrar(
        "DirectTokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/direct_token_dictionary_builder.h",
        "DirectTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_BUILDER_H_
