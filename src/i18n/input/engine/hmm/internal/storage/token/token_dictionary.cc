/*
 * Answers token queries from a trie of source texts and its index tables, and turns token ids into
 * key text and display strings. An iterator's query has two modes: source pieces walk the trie,
 * while one target character becomes a direct token that needs no trie entry. GetToken passes the
 * id it finds to FillTokenText, which compares it with the id of "%", so that id is recomputed
 * whenever the tables are set. An iterator points back into its dictionary, which has to outlive
 * it.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"

#include <algorithm>

#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "strings/varint.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// ASCII capitals A-Z folded to a-z in place; other bytes unchanged.
void FoldAsciiCapitals(std::string* text) {
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

// Holds either a query of the trie's exact-match iterator or one direct code point token.
class TokenDictionary::Iterator : public TokenDictionaryIterator {
 public:
  Iterator(const TokenDictionary* dict, TrieInterface::Iterator* trie_iterator)
      : trie_iterator_(trie_iterator), dict_(dict), case_sensitive_(dict->case_sensitive()) {}

  bool PushSource(int category, int language, const char* text, int length) override {
    // Once a direct token is held, source pieces are refused until Pop or Reset, so a query is
    // either source text or one target character.
    if (!Matches(category, language) || direct_) return false;
    if (length < 0 || (text == nullptr && length > 0)) return false;
    if (case_sensitive_) return trie_iterator_->Push(text, length);
    // The query is folded like the builder's keys, so "Ab" finds "ab"; bytes of non-ASCII
    // characters pass unchanged.
    folded_.assign(text, static_cast<size_t>(length));
    FoldAsciiCapitals(&folded_);
    return trie_iterator_->Push(folded_.data(), length);
  }

  bool PushTarget(int category, int language, const char* text, int length) override {
    if (!Matches(category, language) || direct_ || trie_iterator_->GetDepth() != 0) return false;
    if (text == nullptr || length <= 0) return false;
    int32_t rune = 0;
    int used = 0;
    // The piece has to be exactly one character: a two-byte "é" uses both bytes and passes, while
    // "ab" uses one of two and is refused.
    if (!Utf8DecodeRuneChecked(text, length, &rune, &used) || used != length) return false;
    direct_ = true;
    code_point_ = static_cast<uint32_t>(rune);
    direct_language_ = language;
    return true;
  }

  // Matches are readable right after a push, so there is nothing to start; false here does not
  // mean that the query has no results.
  bool Start() override { return false; }

  bool Pop() override {
    if (!direct_) return trie_iterator_->Pop();
    direct_ = false;
    code_point_ = 0;
    return true;
  }

  // Next leaves direct_ set, so a passed direct token still counts as depth 1 and still has to be
  // popped.
  int GetDepth() const override { return direct_ ? 1 : trie_iterator_->GetDepth(); }

  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    if (direct_) {
      out->language = static_cast<int16_t>(direct_language_);
      out->id = DirectCodePointTokenId(dict_->GetTokenCategory(), code_point_);
    } else {
      uint32_t key_id = 0;
      if (!trie_iterator_->GetKeyId(&key_id)) return false;
      const uint32_t id = dict_->tables_.TokenIdOfKey(key_id);
      // Id 0 means no token, so GetToken can fail while IsEnd is still false.
      if (id == 0) return false;
      out->language = static_cast<int16_t>(dict_->GetLanguageId());
      out->id = id;
    }
    return dict_->FillTokenText(out);
  }

  float GetScore() const override { return 0.0f; }

  bool IsEnd() const override { return direct_ ? code_point_ == 0 : trie_iterator_->IsEnd(); }

  void Next() override {
    if (direct_) {
      code_point_ = 0;
    } else {
      trie_iterator_->Next();
    }
  }

  void Reset() override {
    trie_iterator_->Reset();
    direct_ = false;
    code_point_ = 0;
  }

 private:
  bool Matches(int category, int language) const {
    return TokenQueryMatches(category, language, dict_->GetTokenCategory(), dict_->GetLanguageId());
  }

  IteratorPtr trie_iterator_;
  const TokenDictionary* dict_;
  bool direct_ = false;
  // The direct token's code point; 0 once it was passed.
  uint32_t code_point_ = 0;
  int32_t direct_language_ = kUnknownLanguageId;
  bool case_sensitive_;
  // Scratch: the folded query piece (reused, so that a lookup allocates nothing).
  std::string folded_;
};

TokenDictionary::TokenDictionary() { ComputePercentTokenId(); }

TokenDictionary::TokenDictionary(int32_t category, bool case_sensitive, int32_t language,
                                 MarisaTrie* trie, FlatVector<32>* token_indexes,
                                 FlatVector<32>* key_ids) {
  // Ownership passes here even if Consistent then fails; the object keeps the tables but acts as
  // unloaded.
  tables_.trie.reset(trie);
  tables_.token_indexes.reset(token_indexes);
  tables_.key_ids.reset(key_ids);
  tables_.category = category;
  tables_.language = language;
  tables_.last_word = case_sensitive ? 1 : 0;
  loaded_ = tables_.Consistent();
  ComputePercentTokenId();
}

TokenDictionary::~TokenDictionary() {}

void TokenDictionary::ComputePercentTokenId() {
  percent_token_id_ = 0;
  // An iterator answers tokens only once the id is known, so FillTokenText has nothing to skip.
  percent_token_id_ = FindSourceTokenId(*this, "%");
}

int TokenDictionary::Load(const MemoryChunk& chunk) {
  TrieTokenTables tables;
  const uint32_t consumed = tables.Load(chunk);
  if (consumed == 0) return 0;
  // Only a complete load replaces the tables. Iterators created earlier must not be used past this
  // point, since they were made for the old trie and hold the old case flag.
  tables_ = std::move(tables);
  loaded_ = true;
  ComputePercentTokenId();
  return static_cast<int>(consumed);
}

bool TokenDictionary::Save(StoragePersisterInterface* out) const {
  return loaded_ && tables_.Save(out);
}

int TokenDictionary::GetSerializedSize() const {
  return loaded_ ? static_cast<int>(tables_.GetSerializedSize()) : 0;
}

TokenDictionaryIterator* TokenDictionary::CreateIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = tables_.trie->CreateIterator(0);
  if (trie_iterator == nullptr) return nullptr;
  return new Iterator(this, trie_iterator);
}

bool TokenDictionary::FillTokenText(TokenValue* token) const {
  if (token == nullptr) return false;
  token->text.clear();
  // The whole id is compared, category and attributes included; 0 means that there is no such
  // token.
  if (percent_token_id_ != 0 && percent_token_id_ == token->id) return true;
  // For "A" as a direct token of category 1 the id is 0x11000041, the key code is 0x41 * 2 + 1 =
  // 131, and the bytes appended are 0x83 0x01.
  AppendVarint32(&token->text, TokenKeyCode(token->id));
  return true;
}

bool TokenDictionary::GetTokenString(const TokenValue& token, std::string* out) const {
  if (!loaded_) return false;
  if ((token.id & kDirectCodePointBit) != 0) {
    char buffer[kUtf8MaxBytes];
    const int32_t code_point = static_cast<int32_t>(token.id & kTokenIndexMask);
    const int length = Utf8EncodeRune(buffer, &code_point);
    if (out != nullptr) out->assign(buffer, static_cast<size_t>(length));
    return true;
  }
  uint32_t key_id = 0;
  // The tables hold bare indexes, so category and attribute bits are masked off first; the
  // category is not checked, and callers have to pass ids of this dictionary.
  if (!tables_.FindKeyId(token.id & kTokenIndexMask, &key_id)) return false;
  return tables_.trie->GetKey(key_id, out);
}

bool TokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                               std::vector<std::string>* strings,
                               std::vector<int>* languages) const {
  return TokenizeKeyCodes(*this, key, offset, strings, languages);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
