/*
 * Looks up tokens by text through a dictionary's iterators, and turns keys of varint codes back
 * into display strings. The sequence lookups wrap whichever iterator the dictionary offers, clear
 * it once, then run one single-token lookup per text from last to first, so each lookup has to
 * leave the iterator empty for the next. In the other direction, a key is split into tokens by the
 * dictionary's Tokenize(), after which the strings are un-reversed and reordered as asked.
 * Failures are reported as false or 0, except for an iterator that cannot pop, which is fatal.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"

#include <algorithm>
#include <memory>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The miss of a lookup. The text is what the user typed: only its length goes to the log.
void WarnLookupFailure(const std::string& text, int language, bool is_source) {
  LOG(WARNING) << "Failed to look up token: [" << text.size() << " bytes], language: " << language
               << ", is_source: " << (is_source ? 1 : 0);
}

// A depth-first iterator of the dictionary, or a breadth-first one when it has none.
struct AnyIterator {
  // At most one of the two is set, since the breadth-first iterator is requested only when there
  // is no depth-first one. With neither, valid() is false.
  TokenDictionaryIteratorPtr depth_first;
  TokenDictionaryBFSIteratorPtr breadth_first;

  explicit AnyIterator(const TokenDictionaryInterface& dict) : depth_first(dict.CreateIterator()) {
    if (depth_first == nullptr) breadth_first.reset(dict.CreateBFSIterator());
  }
  bool valid() const { return depth_first != nullptr || breadth_first != nullptr; }
  void Reset() {
    if (depth_first != nullptr) depth_first->Reset();
    if (breadth_first != nullptr) breadth_first->TruncateColumns(0);
  }
  // Picks the overload that fits the iterator held. With neither iterator set, the breadth-first
  // overload gets null and returns false.
  bool Lookup(const std::string& text, bool reverse, int language, bool is_source,
              TokenValue* out) {
    if (depth_first != nullptr) {
      return LookupToken(depth_first.get(), text, reverse, language, is_source, out);
    }
    return LookupToken(breadth_first.get(), text, reverse, language, is_source, out);
  }
};

}  // namespace

// Pushes the whole text as one piece. A hit takes back one piece, so the iterator ends up empty
// only if it was empty before; a miss resets it and drops earlier pieces too.
bool LookupToken(TokenDictionaryIterator* token_iter, const std::string& text, bool reverse,
                 int language, bool is_source, TokenValue* out) {
  if (token_iter == nullptr) return false;
  std::string reversed;
  if (reverse) reversed = ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()));
  // Binds to the caller's string when nothing is reversed, so the text is copied only for a
  // reversed lookup.
  const std::string& query = reverse ? reversed : text;
  const int length = static_cast<int>(query.size());
  if (is_source) {
    token_iter->PushSource(kAnyTokenCategory, language, query.data(), length);
  } else {
    token_iter->PushTarget(kAnyTokenCategory, language, query.data(), length);
  }
  token_iter->Start();
  // Hit or miss is read from IsEnd() after Start(), not from the result of the push.
  if (token_iter->IsEnd()) {
    WarnLookupFailure(text, language, is_source);
    token_iter->Reset();
    return false;
  }
  // The token has to be read before Pop(), which removes the piece it belongs to.
  if (out != nullptr) token_iter->GetToken(out);
  // A piece left behind would become the prefix of the next lookup, so a failed Pop() ends the
  // process.
  CHECK(token_iter->Pop());
  return true;
}

bool LookupToken(TokenDictionaryBFSIterator* token_iter, const std::string& text, bool reverse,
                 int language, bool is_source, TokenValue* out) {
  if (token_iter == nullptr) return false;
  const std::string query =
      reverse ? ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size())) : text;
  std::vector<std::string> characters;
  SplitUtf8Characters(query.data(), static_cast<int>(query.size()), &characters);
  // Character i spans columns i to i + 1, so the whole text ends at the column equal to its
  // character count. Reversed "ab" gives "b" from 0 to 1 and "a" from 1 to 2, and column 2 is then
  // selected.
  for (size_t i = 0; i < characters.size(); ++i) {
    BFSColumnInput piece;
    piece.source_column = static_cast<int32_t>(i);
    piece.target_column = static_cast<int32_t>(i + 1);
    piece.score = 0.0f;
    // Points into `characters`, which must stay unchanged while the pieces are in use.
    piece.text = characters[i].data();
    piece.text_length = static_cast<int32_t>(characters[i].size());
    piece.unit_count = 1;
    piece.tag = 0;
    piece.start_from_root = false;
    piece.extend_states = true;
    piece.extendable = true;
    // 0 is a source piece and 2 a target piece. An iterator may not support targets: that of
    // SimpleMappingTokenDictionary logs a message and adds no state, which ends here as a miss.
    piece.input_type = is_source ? 0 : 2;
    piece.category = kAnyTokenCategory;
    piece.language = language;
    token_iter->AddColumn(piece);
  }
  token_iter->SelectColumn(static_cast<int>(characters.size()));
  if (token_iter->IsEnd()) {
    WarnLookupFailure(text, language, is_source);
    token_iter->TruncateColumns(0);
    return false;
  }
  // Truncating to 0 columns drops the selected state, so the token is read first.
  if (out != nullptr) token_iter->GetToken(out);
  token_iter->TruncateColumns(0);
  return true;
}

bool TokenizeKeyCodes(const TokenDictionaryInterface& dict, const std::string& key, int* offset,
                      std::vector<std::string>* strings, std::vector<int>* languages) {
  if (offset == nullptr || strings == nullptr || languages == nullptr) return false;
  // An offset equal to the key's size is allowed: nothing is read and the result is true.
  if (*offset < 0 || static_cast<size_t>(*offset) > key.size()) return false;
  uint32_t position = static_cast<uint32_t>(*offset);
  std::string text;
  // *offset moves only after a token has been appended. For the key 0A 0C with just index 5 known,
  // code 10 gives index 5 and the offset becomes 1; code 12 gives index 6, the loop stops, and the
  // result is false with one string appended.
  while (position < key.size()) {
    const uint32_t start = position;
    int32_t code = 0;
    if (!ReadVarint32(key, &position, &code)) break;
    TokenValue token;
    // An even code is an index doubled and an odd one a direct code point: 18 gives index 9, and
    // 467 gives code point 0xE9.
    token.id = TokenIdFromKeyCode(dict.GetTokenCategory(), static_cast<uint32_t>(code));
    if (!dict.GetTokenString(token, &text)) {
      position = start;
      break;
    }
    // Both lists grow together, so each string keeps its language at the same position.
    strings->push_back(text);
    languages->push_back(dict.GetLanguageId());
    *offset = static_cast<int>(position);
  }
  return static_cast<size_t>(*offset) == key.size();
}

uint32_t FindSourceTokenId(const TokenDictionaryInterface& dict, const std::string& text) {
  TokenDictionaryIteratorPtr iterator(dict.CreateIterator());
  // There is no fallback to a breadth-first iterator here, unlike in LookupTokens().
  if (iterator == nullptr) return 0;
  TokenValue token;
  if (iterator->PushSource(dict.GetTokenCategory(), dict.GetLanguageId(), text.data(),
                           static_cast<int>(text.size())) &&
      !iterator->IsEnd() && iterator->GetToken(&token)) {
    return token.id;
  }
  return 0;
}

bool LookupTokens(const TokenDictionaryInterface& dict, bool reverse,
                  const std::vector<std::string>& sources, const std::vector<int>& languages,
                  std::vector<TokenValue>* out) {
  // The iterator is checked before the arguments, so a dictionary without one gives false even for
  // empty lists.
  AnyIterator iterator(dict);
  if (!iterator.valid()) return false;
  iterator.Reset();
  if (out == nullptr || languages.size() != sources.size()) return false;
  const size_t n = sources.size();
  // Old contents are discarded. After a miss the entries not reached keep default values: for "a",
  // "zz", "b" only the token of "b" is filled in.
  out->assign(n, TokenValue());
  for (size_t k = 0; k < n; ++k) {
    if (!iterator.Lookup(sources[n - 1 - k], reverse, languages[n - 1 - k], true, &(*out)[k])) {
      return false;
    }
  }
  return true;
}

bool LookupScoredKeyTokens(const TokenDictionaryInterface& dict, const std::string& text,
                           std::vector<TokenValue>* tokens) {
  AnyIterator iterator(dict);
  if (!iterator.valid()) return false;
  iterator.Reset();
  if (tokens == nullptr) return false;
  std::vector<std::string> characters;
  SplitUtf8Characters(text.data(), static_cast<int>(text.size()), &characters);
  const size_t n = characters.size();
  tokens->assign(n, TokenValue());
  for (size_t k = 0; k < n; ++k) {
    // Each character is looked up alone because the target side takes a single code point per
    // lookup. Empty text does no lookup and gives an empty list and true.
    if (!iterator.Lookup(characters[n - 1 - k], false, kUnknownLanguageId, false, &(*tokens)[k])) {
      return false;
    }
  }
  return true;
}

bool TokenizeWithDictionary(const TokenDictionaryInterface& dict, const std::string& key,
                            bool reverse_order, std::vector<std::string>* strings,
                            std::vector<int>* languages) {
  if (strings == nullptr || languages == nullptr) return false;
  // The outputs may already hold strings of the caller; the steps below start from these positions
  // and leave the earlier ones alone.
  const size_t first_string = strings->size();
  const size_t first_language = languages->size();
  int offset = 0;
  // On failure the strings appended so far stay as the dictionary gave them, neither un-reversed
  // nor reordered.
  if (!dict.Tokenize(dict.GetTokenCategory(), key, &offset, strings, languages)) return false;
  if (dict.IsUsingReversedToken()) {
    for (size_t i = first_string; i < strings->size(); ++i) {
      std::string& s = (*strings)[i];
      s = ReverseUtf8ByCodepoints(s.data(), static_cast<int>(s.size()));
    }
  }
  if (reverse_order) {
    // Strings and languages are reversed alike so that their positions still correspond.
    std::reverse(strings->begin() + first_string, strings->end());
    std::reverse(languages->begin() + first_language, languages->end());
  }
  return true;
}

void JoinTokenStrings(const std::vector<std::string>& strings, bool in_order, std::string* out) {
  if (out == nullptr) return;
  // `out` must not be one of `strings`, since it is emptied before they are read.
  out->clear();
  if (in_order) {
    for (const std::string& s : strings) out->append(s);
  } else {
    for (auto it = strings.rbegin(); it != strings.rend(); ++it) out->append(*it);
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
