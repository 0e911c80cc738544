// TokenDictionary: the general token dictionary, a set of tokens, each a source text with a
// token id, held in a MarisaTrie keyed by the source texts. Tokens are looked up by source text
// through the depth-first iterator; any single character pushed on the target side becomes a
// direct code point token; a token's key text is its key code as a base-128 varint (empty for
// the token of "%"); Tokenize splits such keys back into display strings.
//
// Stored form (little-endian):
//   MarisaTrie image (value size 4: each key's token id), zero padding to 8
//   token_indexes  FlatVector: the index (id bits 0-20) of every token, ascending
//   key_ids        FlatVector: for each element of token_indexes, its text's trie key id
//   u32 category, u32 language, u32 case_sensitive (0: texts are stored and queried with ASCII
//   capitals folded to lower case)
// No magic, version or checksum; nothing after the last field.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_tables.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenDictionary : public TokenDictionaryInterface {
 public:
  class Iterator;

  // Not loaded: category 0, case-sensitive, no trie and no vectors.
  TokenDictionary();
  // The builder's dictionary: takes ownership of the trie and the two vectors, and is loaded
  // when the three hold the same number of entries.
  TokenDictionary(int32_t category, bool case_sensitive, int32_t language, MarisaTrie* trie,
                  FlatVector<32>* token_indexes, FlatVector<32>* key_ids);
  ~TokenDictionary() override;
  TokenDictionary(const TokenDictionary&) = delete;
  TokenDictionary& operator=(const TokenDictionary&) = delete;

  std::string GetName() const override { return "TrieTokenDictionary"; }
  int Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int GetTokenCategory() const override { return loaded_ ? tables_.category : kNoTokenCategory; }
  int GetLanguageId() const override { return loaded_ ? tables_.language : kUnknownLanguageId; }
  TokenDictionaryIterator* CreateIterator() const override;
  TokenDictionaryBFSIterator* CreateBFSIterator() const override { return nullptr; }
  bool FillTokenText(TokenValue* token) const override;
  bool GetTokenString(const TokenValue& token, std::string* out) const override;
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override;
  bool IsUsingReversedToken() const override { return true; }

  bool loaded() const { return loaded_; }
  bool case_sensitive() const { return tables_.last_word != 0; }
  // The id of the token whose source text is "%" (its key text is empty); 0 when none.
  uint32_t percent_token_id() const { return percent_token_id_; }
  const MarisaTrie* trie() const { return tables_.trie.get(); }

 private:
  void ComputePercentTokenId();

  bool loaded_ = false;
  // Category, language and the case flag (the last word) with the trie and its tables.
  TrieTokenTables tables_;
  uint32_t percent_token_id_ = 0;
};

// Registered under its class name with the alias that data names it by.
static ::Registerer<TokenDictionaryInterface>::ClassRegistrar token_dictionary_registrar(
    "TokenDictionary", "i18n/input/engine/hmm/internal/storage/token_dictionary.h",
    &::registration_internal::NewObject<TokenDictionaryInterface, TokenDictionary>);
static ::Registerer<TokenDictionaryInterface>::AliasRegistrar token_dictionary_alias_registrar(
    "TokenDictionary", "i18n/input/engine/hmm/internal/storage/token_dictionary.h",
    "TrieTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_H_
