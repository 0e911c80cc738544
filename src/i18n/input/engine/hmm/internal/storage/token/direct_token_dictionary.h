// DirectTokenDictionary: a token dictionary in which every token is a character. A token id
// carries the code point itself (bit 24 for a target token, bit 23 for a source token), so the
// dictionary stores only the set of characters accepted as source text, as sorted runs of
// consecutive code points. A text of two or more characters gets a private id, 0xF0000 +
// (n mod 0x110000) from a counter; the empty text gets code 0.
//
// Stored form: u32 category, u32 language, u32 case_sensitive, u32 reversed_token, then the run
// starts and the run lengths as FlatVectors.
//
// The breadth-first iterator keeps the pieces it is given (their text pointers included: the
// texts must stay valid until their columns are truncated). A source piece with an empty text
// continues the pieces ending at its source column: it stands for one state per such piece. A
// state id is (column << 18) | (sub << 9) | slot, so a column keeps at most 512 pieces and
// columns stop at 8,192; further pieces are dropped. A state id that names no held state
// answers false.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/character_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DirectTokenDictionary : public TokenDictionaryInterface {
 public:
  class Iterator;
  class BFSIterator;

  static constexpr int kMaxPiecesPerColumn = 512;
  static constexpr int kMaxColumns = 8192;

  DirectTokenDictionary() = default;
  // The builder's dictionary, loaded.
  DirectTokenDictionary(character_token::Image image);
  DirectTokenDictionary(const DirectTokenDictionary&) = delete;
  DirectTokenDictionary& operator=(const DirectTokenDictionary&) = delete;

  std::string GetName() const override { return "DirectTokenDictionary"; }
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
  // Whether a code point lies in one of the runs.
  bool IsAcceptedCodePoint(uint32_t code_point) const;
  // Whether every character of a source text is accepted (the empty text is).
  bool IsAcceptedText(const char* text, int length) const;
  // The id of a text as a target (taken as it stands) or as a source (lowercased when not case
  // sensitive, and accepted); false when a source text is not accepted. Multi-character texts
  // take the next private id.
  bool MakeTokenId(const char* text, int length, bool is_target, uint32_t* id) const;
  bool case_sensitive() const { return image_.case_sensitive != 0; }

 private:
  bool loaded_ = false;
  character_token::Image image_;
  mutable std::atomic<uint32_t> private_id_counter_{0};
};

static ::Registerer<TokenDictionaryInterface>::ClassRegistrar direct_token_dictionary_registrar(
    "DirectTokenDictionary", "i18n/input/engine/hmm/internal/storage/direct_token_dictionary.h",
    &::registration_internal::NewObject<TokenDictionaryInterface, DirectTokenDictionary>);
static ::Registerer<TokenDictionaryInterface>::AliasRegistrar
    direct_token_dictionary_alias_registrar(
        "DirectTokenDictionary", "i18n/input/engine/hmm/internal/storage/direct_token_dictionary.h",
        "DirectTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_TOKEN_DICTIONARY_H_
