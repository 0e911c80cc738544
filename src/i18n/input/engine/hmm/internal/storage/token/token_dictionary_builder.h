// TokenDictionaryBuilder: builds a loaded TokenDictionary from token entries. Each entry's id is
// its index | category << 28 | (OR of its attributes) << 21, none of them masked; the texts (ASCII
// capitals folded unless case-sensitive) become the MarisaTrie's keys with the ids as values.
// Entries whose keys collide give no dictionary.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  // A new loaded TokenDictionary, or null for no entries or colliding keys.
  TokenDictionaryInterface* Build(const Options& options,
                                  std::vector<Entry>* entries) const override;
};

// Registered under its class name with the alias of the dictionaries it builds.
static ::Registerer<TokenDictionaryBuilderInterface>::ClassRegistrar
    token_dictionary_builder_registrar(
        "TokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/token_dictionary_builder.h",
        &::registration_internal::NewObject<TokenDictionaryBuilderInterface,
                                            TokenDictionaryBuilder>);
static ::Registerer<TokenDictionaryBuilderInterface>::AliasRegistrar
    token_dictionary_builder_alias_registrar(
        "TokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/token_dictionary_builder.h", "TrieTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_BUILDER_H_
