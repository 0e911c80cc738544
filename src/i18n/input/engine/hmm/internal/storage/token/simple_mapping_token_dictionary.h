// SimpleMappingTokenDictionary: maps single characters to token ids numbered like a trie
// dictionary's (several characters may share a token). Stored as two parallel FlatVectors,
// characters and token ids, behind the character dictionaries' 16-byte header; the two maps
// (character -> token id, token index -> display text) are built at load. A token's key text is
// the varint of its key code; a text of several characters has the concatenated key texts of
// its characters and a private id.
//
// The breadth-first iterator keeps the source pieces it is given (text pointers included). A
// state id is (column & 0xFFFF) | (slot << 16), so a column keeps at most 32,768 pieces and
// columns stop at 65,536; further pieces are dropped. A state id that names no held piece
// answers false.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/character_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SimpleMappingTokenDictionary : public TokenDictionaryInterface {
 public:
  class Iterator;
  class BFSIterator;

  static constexpr int kMaxPiecesPerColumn = 32768;
  static constexpr int kMaxColumns = 65536;

  SimpleMappingTokenDictionary() = default;
  // The builder's dictionary: loaded when its tables are non-empty and of one length.
  explicit SimpleMappingTokenDictionary(character_token::Image image);
  SimpleMappingTokenDictionary(const SimpleMappingTokenDictionary&) = delete;
  SimpleMappingTokenDictionary& operator=(const SimpleMappingTokenDictionary&) = delete;

  std::string GetName() const override { return "SimpleMappingTokenDictionary"; }
  // Tables of different lengths, or empty ones, answer 0 and keep the previous state; so does a
  // character table of width 0 with more than one element (a count no byte holds), with an
  // error line.
  int Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int GetTokenCategory() const override { return loaded_ ? image_.category : kNoTokenCategory; }
  int GetLanguageId() const override { return loaded_ ? image_.language : kUnknownLanguageId; }
  TokenDictionaryIterator* CreateIterator() const override;
  TokenDictionaryBFSIterator* CreateBFSIterator() const override;
  bool FillTokenText(TokenValue* token) const override;
  bool GetTokenString(const TokenValue& token, std::string* out) const override;
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override;
  bool IsUsingReversedToken() const override { return image_.reversed_token != 0; }

  bool loaded() const { return loaded_; }
  bool case_sensitive() const { return image_.case_sensitive != 0; }

 private:
  using CharTokens = std::unordered_map<uint32_t, uint32_t>;
  using TokenTexts = std::unordered_map<uint32_t, std::string>;

  // Builds the maps of the image's tables; false when they differ in length or are empty.
  static bool BuildMaps(const character_token::Image& image, CharTokens* char_tokens,
                        TokenTexts* token_texts);
  // The UTF-8 form of a character valid for interchange into *text (true); else " " (false).
  static bool InterchangeText(uint32_t code_point, std::string* text);
  // The token id of a mapped character.
  bool FindCharToken(uint32_t code_point, uint32_t* id) const;
  // The display text of a key code; false when it has none.
  bool AppendTextOfKeyCode(uint32_t code, std::string* out) const;
  // The token of a source text read character by character (lowercased when not case
  // sensitive): its id (the character's for one character, else a private id) and key text.
  bool SourceToken(const char* text, int length, uint32_t* id, std::string* key_text) const;
  uint32_t PrivateId() const;

  bool loaded_ = false;
  character_token::Image image_;
  CharTokens char_tokens_;
  TokenTexts token_texts_;
  mutable std::atomic<uint32_t> private_id_counter_{0};
};

static ::Registerer<TokenDictionaryInterface>::ClassRegistrar
    simple_mapping_token_dictionary_registrar(
        "SimpleMappingTokenDictionary",
        "i18n/input/engine/hmm/internal/storage/simple_mapping_token_dictionary.h",
        &::registration_internal::NewObject<TokenDictionaryInterface,
                                            SimpleMappingTokenDictionary>);
static ::Registerer<TokenDictionaryInterface>::AliasRegistrar
    simple_mapping_token_dictionary_alias_registrar(
        "SimpleMappingTokenDictionary",
        "i18n/input/engine/hmm/internal/storage/simple_mapping_token_dictionary.h",
        "SimpleMappingTokenDictionary");

// Builds a SimpleMappingTokenDictionary from one-character entries (ASCII-lowercased unless
// case-sensitive), in entry order: a later entry for the same character or token index
// replaces the earlier one in the maps. An entry that is not one character is fatal.
class SimpleMappingTokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  TokenDictionaryInterface* Build(const Options& options,
                                  std::vector<Entry>* entries) const override;
};

static ::Registerer<TokenDictionaryBuilderInterface>::ClassRegistrar
    simple_mapping_token_dictionary_builder_registrar(
        "SimpleMappingTokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/simple_mapping_token_dictionary_builder.h",
        &::registration_internal::NewObject<TokenDictionaryBuilderInterface,
                                            SimpleMappingTokenDictionaryBuilder>);
static ::Registerer<TokenDictionaryBuilderInterface>::AliasRegistrar
    simple_mapping_token_dictionary_builder_alias_registrar(
        "SimpleMappingTokenDictionaryBuilder",
        "i18n/input/engine/hmm/internal/storage/simple_mapping_token_dictionary_builder.h",
        "SimpleMappingTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
