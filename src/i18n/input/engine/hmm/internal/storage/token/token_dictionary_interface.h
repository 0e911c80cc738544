// Tokens and the token dictionary interface: the units in which lexicon keys are spelled, and
// the dictionaries that number them.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Language id that stands for any language.
constexpr int16_t kUnknownLanguageId = 26;

// One token: its key text, its id (category in bits 28 to 30), its language and a flag. Tokens
// compare by id, language and flag; the text takes no part.
struct TokenValue {
  std::string text;
  uint32_t id = 0;
  int16_t language = kUnknownLanguageId;
  bool flag = false;

  bool operator==(const TokenValue& other) const {
    return id == other.id && language == other.language && flag == other.flag;
  }
  bool operator!=(const TokenValue& other) const { return !(*this == other); }
};

// A token dictionary. Objects are created by class name through Registerer<TokenDictionaryInterface>
// (token dictionary data names its class by alias) and loaded from a chunk.
class TokenDictionaryInterface {
 public:
  virtual ~TokenDictionaryInterface() {}
  // The name the implementation is registered or known under.
  virtual std::string GetName() const = 0;
  // Reads the dictionary from the start of `chunk`, sharing its bytes; the number of bytes
  // consumed, 0 on failure.
  virtual int Load(const MemoryChunk& chunk) = 0;
  // The category of the dictionary's tokens; -2 when not loaded.
  virtual int GetTokenCategory() const = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_
