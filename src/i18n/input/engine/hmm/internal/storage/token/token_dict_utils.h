// Lookups of tokens by their texts and the rebuilding of display texts from lexicon keys, over
// any token dictionary.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICT_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICT_UTILS_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The one token whose source (is_source) or target text is `text`, reversed by code point first
// when `reverse` is set, pushed in one piece with any category and `language`. A miss logs a
// WARNING with the text's length (never the text) and resets the iterator. The iterator is left
// empty for the next lookup; `out` may be null.
bool LookupToken(TokenDictionaryIterator* token_iter, const std::string& text, bool reverse,
                 int language, bool is_source, TokenValue* out);
// The same through a breadth-first iterator: one column per character of the text.
bool LookupToken(TokenDictionaryBFSIterator* token_iter, const std::string& text, bool reverse,
                 int language, bool is_source, TokenValue* out);

// The id of the token whose source text is `text`, pushed whole into a fresh depth-first
// iterator with the dictionary's own category and language; 0 when there is none (or no
// iterator). Logs nothing.
uint32_t FindSourceTokenId(const TokenDictionaryInterface& dict, const std::string& text);

// The source tokens of a sequence of texts, each with its language, into *out (resized to the
// number of texts) from the last text to the first: (*out)[0] is the token of the last text.
// False at the first text without a token, when the dictionary has no iterator, when `out` is
// null or when there are not as many languages as texts.
bool LookupTokens(const TokenDictionaryInterface& dict, bool reverse,
                  const std::vector<std::string>& sources, const std::vector<int>& languages,
                  std::vector<TokenValue>* out);

// One direct code point token per UTF-8 character of `text` (looked up on the target side, any
// language) into *tokens, the last character first.
bool LookupScoredKeyTokens(const TokenDictionaryInterface& dict, const std::string& text,
                           std::vector<TokenValue>* tokens);

// The display strings and languages of the tokens of a lexicon key, appended to the outputs;
// un-reversed for a reversed-token dictionary, and in reverse order (the last token of the key
// first) when `reverse_order` is set. False, with what was appended so far, when the key holds
// something that is no token.
bool TokenizeWithDictionary(const TokenDictionaryInterface& dict, const std::string& key,
                            bool reverse_order, std::vector<std::string>* strings,
                            std::vector<int>* languages);

// Tokenize of a key of varint key codes: reads key codes from *offset on, turning each into the
// id of the dictionary's category (GetTokenString gives its display string, appended with the
// dictionary's language) and stops before the first code that names no token. True when the key
// was read to its end.
bool TokenizeKeyCodes(const TokenDictionaryInterface& dict, const std::string& key, int* offset,
                      std::vector<std::string>* strings, std::vector<int>* languages);

// The concatenation of the strings, first to last when `in_order`, else last to first.
void JoinTokenStrings(const std::vector<std::string>& strings, bool in_order, std::string* out);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICT_UTILS_H_
