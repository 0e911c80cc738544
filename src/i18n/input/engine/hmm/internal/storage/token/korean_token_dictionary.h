// KoreanTokenDictionary: a read-only token dictionary for Korean. Its MarisaTrie keys are strings
// of Hangul compatibility jamo (U+3131-U+3163), stored in reverse code-point order when flags bit
// 0 is set; each key's value is a token id. Source texts written wholly in precomposed syllables
// are decomposed into jamo before the lookup. A token's key text is one space followed by its
// key in natural order; the token of "%" has an empty key text. Tokenize splits a key at spaces
// and returns the pieces last first.
//
// Stored form: the trie token dictionary's (TrieTokenTables), its last word being the flags.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_KOREAN_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_KOREAN_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_tables.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class KoreanTokenDictionary : public TokenDictionaryInterface {
 public:
  class Iterator;
  class BFSIterator;

  // Flags bit 0: trie keys are stored in reverse code-point order.
  static constexpr uint32_t kReversedKeys = 1;

  // Not loaded; flags bit 0 set.
  KoreanTokenDictionary();
  KoreanTokenDictionary(const KoreanTokenDictionary&) = delete;
  KoreanTokenDictionary& operator=(const KoreanTokenDictionary&) = delete;

  std::string GetName() const override { return "KoreanTokenDictionary"; }
  int Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int GetTokenCategory() const override { return loaded_ ? tables_.category : kNoTokenCategory; }
  int GetLanguageId() const override { return loaded_ ? tables_.language : kUnknownLanguageId; }
  TokenDictionaryIterator* CreateIterator() const override;
  TokenDictionaryBFSIterator* CreateBFSIterator() const override;
  bool FillTokenText(TokenValue* token) const override;
  bool GetTokenString(const TokenValue& token, std::string* out) const override;
  // Splits the whole key at spaces (the offset given is not read) into the pieces, last first;
  // *offset becomes the key's length.
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override;
  bool IsUsingReversedToken() const override { return true; }

  bool loaded() const { return loaded_; }
  uint32_t flags() const { return tables_.last_word; }
  // The id of the token whose source text is "%"; 0 when none.
  uint32_t special_token_id() const { return special_token_id_; }

  // The compatibility jamo of a text made only of precomposed syllables (U+AC00-U+D7A3); false,
  // with *jamo untouched, for any other text (the empty text included).
  static bool DecomposeHangul(const std::string& text, std::string* jamo);
  // The jamo of lead index 0-18, vowel index 0-20 and tail index 0-27 (0: no tail).
  static const char* LeadJamo(int index);
  static const char* VowelJamo(int index);
  static const char* TailJamo(int index);

 private:
  // A stored key in natural order.
  std::string NaturalKey(const std::string& stored) const;
  bool KeyOfIndex(uint32_t index, std::string* stored) const;
  // Fills the token of a trie key id and its stored key text; false for a missing id.
  bool TokenOfKey(uint32_t key_id, const std::string& stored, TokenValue* out) const;
  void FindSpecialToken();

  bool loaded_ = false;
  // Category, language and the flags (the last word) with the trie and its tables.
  TrieTokenTables tables_;
  uint32_t special_token_id_ = 0;
};

static ::Registerer<TokenDictionaryInterface>::ClassRegistrar korean_token_dictionary_registrar(
    "KoreanTokenDictionary", "i18n/input/engine/hmm/internal/storage/korean_token_dictionary.h",
    &::registration_internal::NewObject<TokenDictionaryInterface, KoreanTokenDictionary>);
static ::Registerer<TokenDictionaryInterface>::AliasRegistrar
    korean_token_dictionary_alias_registrar(
        "KoreanTokenDictionary", "i18n/input/engine/hmm/internal/storage/korean_token_dictionary.h",
        "KoreanTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_KOREAN_TOKEN_DICTIONARY_H_
