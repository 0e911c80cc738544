#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"

#include <algorithm>

#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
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

struct ReleaseTrieIterator {
  void operator()(TrieInterface::Iterator* iterator) const { iterator->Release(); }
};

}  // namespace

// Holds either a query of the trie's exact-match iterator or one direct code point token.
class TokenDictionary::Iterator : public TokenDictionaryIterator {
 public:
  Iterator(const TokenDictionary* dict, TrieInterface::Iterator* trie_iterator)
      : trie_iterator_(trie_iterator), dict_(dict), case_sensitive_(dict->case_sensitive()) {}

  bool PushSource(int category, int language, const char* text, int length) override {
    if (!Matches(category, language) || direct_) return false;
    if (length < 0 || (text == nullptr && length > 0)) return false;
    if (case_sensitive_) return trie_iterator_->Push(text, length);
    folded_.assign(text, static_cast<size_t>(length));
    FoldAsciiCapitals(&folded_);
    return trie_iterator_->Push(folded_.data(), length);
  }

  bool PushTarget(int category, int language, const char* text, int length) override {
    if (!Matches(category, language) || direct_ || trie_iterator_->GetDepth() != 0) return false;
    if (text == nullptr || length <= 0) return false;
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(text, length, &rune, &used) || used != length) return false;
    direct_ = true;
    code_point_ = static_cast<uint32_t>(rune);
    direct_language_ = language;
    return true;
  }

  bool Start() override { return false; }

  bool Pop() override {
    if (!direct_) return trie_iterator_->Pop();
    direct_ = false;
    code_point_ = 0;
    return true;
  }

  int GetDepth() const override { return direct_ ? 1 : trie_iterator_->GetDepth(); }

  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    if (direct_) {
      out->language = static_cast<int16_t>(direct_language_);
      out->id = DirectCodePointTokenId(dict_->GetTokenCategory(), code_point_);
    } else {
      uint32_t key_id = 0;
      if (!trie_iterator_->GetKeyId(&key_id)) return false;
      const MarisaTrie& trie = *dict_->trie_;
      // The value table holds 4 bytes per key (checked at load).
      if (key_id >= trie.GetKeyCount()) return false;
      const uint32_t id = DecodeFixed32(trie.value_table().data() + 4 * size_t{key_id});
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
    return TokenQueryMatches(category, language, dict_->GetTokenCategory(),
                             dict_->GetLanguageId());
  }

  std::unique_ptr<TrieInterface::Iterator, ReleaseTrieIterator> trie_iterator_;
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
                                 FlatVector<32>* key_ids)
    : category_(category),
      case_sensitive_(case_sensitive ? 1 : 0),
      language_(language),
      trie_(trie),
      token_indexes_(token_indexes),
      key_ids_(key_ids) {
  loaded_ = trie_ != nullptr && trie_->loaded() && token_indexes_ != nullptr &&
            key_ids_ != nullptr && token_indexes_->size() == trie_->GetKeyCount() &&
            key_ids_->size() == trie_->GetKeyCount() &&
            (trie_->GetKeyCount() == 0 || trie_->value_size() == 4);
  ComputePercentTokenId();
}

TokenDictionary::~TokenDictionary() {}

void TokenDictionary::ComputePercentTokenId() {
  percent_token_id_ = 0;
  // An iterator answers tokens only once the id is known, so FillTokenText has nothing to skip.
  std::unique_ptr<TokenDictionaryIterator, void (*)(TokenDictionaryIterator*)> iterator(
      CreateIterator(), [](TokenDictionaryIterator* it) { it->Release(); });
  if (iterator == nullptr) return;
  TokenValue token;
  if (iterator->PushSource(GetTokenCategory(), GetLanguageId(), "%", 1) && !iterator->IsEnd() &&
      iterator->GetToken(&token)) {
    percent_token_id_ = token.id;
  }
}

int TokenDictionary::Load(const MemoryChunk& chunk) {
  std::unique_ptr<MarisaTrie> trie(new MarisaTrie());
  const uint32_t trie_size = trie->Load(chunk);
  if (trie_size == 0) return 0;
  const uint64_t padded = PaddedSize(trie_size, 8);
  if (padded > chunk.size()) return 0;
  uint32_t offset = static_cast<uint32_t>(padded);
  std::unique_ptr<FlatVector<32>> token_indexes(new FlatVector<32>());
  std::unique_ptr<FlatVector<32>> key_ids(new FlatVector<32>());
  if (LoadPaddedObject(chunk, 8, &offset, token_indexes.get()) == 0) return 0;
  if (LoadPaddedObject(chunk, 8, &offset, key_ids.get()) == 0) return 0;
  uint32_t fields[3];
  for (uint32_t& field : fields) {
    char bytes[4];
    if (!ReadBytes(chunk.data(), chunk.size(), sizeof(bytes), &offset, bytes)) return 0;
    field = DecodeFixed32(bytes);
  }
  const uint32_t keys = trie->GetKeyCount();
  if (token_indexes->size() != keys || key_ids->size() != keys) return 0;
  if (keys != 0 && trie->value_size() != 4) return 0;
  trie_ = std::move(trie);
  token_indexes_ = std::move(token_indexes);
  key_ids_ = std::move(key_ids);
  category_ = static_cast<int32_t>(fields[0]);
  language_ = static_cast<int32_t>(fields[1]);
  case_sensitive_ = fields[2];
  loaded_ = true;
  ComputePercentTokenId();
  return static_cast<int>(offset);
}

bool TokenDictionary::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  if (!trie_->Save(out)) return false;
  static const char kZeros[8] = {};
  const uint32_t padding = PaddingSize(trie_->GetSerializedSize(), 8);
  if (padding != 0 && !out->Write(kZeros, padding)) return false;
  if (!token_indexes_->Save(8, out) || !key_ids_->Save(8, out)) return false;
  char fields[12];
  EncodeFixed32(fields, static_cast<uint32_t>(category_));
  EncodeFixed32(fields + 4, static_cast<uint32_t>(language_));
  EncodeFixed32(fields + 8, case_sensitive_);
  return out->Write(fields, sizeof(fields));
}

int TokenDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  return static_cast<int>(PaddedSize(trie_->GetSerializedSize(), 8) +
                          token_indexes_->GetSerializedSize() + key_ids_->GetSerializedSize() +
                          12);
}

TokenDictionaryIterator* TokenDictionary::CreateIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = trie_->CreateIterator(0);
  if (trie_iterator == nullptr) return nullptr;
  return new Iterator(this, trie_iterator);
}

bool TokenDictionary::FillTokenText(TokenValue* token) const {
  if (token == nullptr) return false;
  token->text.clear();
  if (percent_token_id_ != 0 && percent_token_id_ == token->id) return true;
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
  const uint32_t index = token.id & kTokenIndexMask;
  const uint32_t size = token_indexes_->size();
  // The first element not less than the index. Indexes are mostly dense from 0 or 1, so the
  // element at index - 1 is tried first; the binary search finds the same element otherwise.
  if (index >= 1 && index - 1 < size && token_indexes_->Get(index - 1) == index &&
      (index == 1 || token_indexes_->Get(index - 2) < index)) {
    return trie_->GetKey(key_ids_->Get(index - 1), out);
  }
  uint32_t low = 0;
  uint32_t high = size;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (token_indexes_->Get(middle) < index) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == size || token_indexes_->Get(low) != index) return false;
  return trie_->GetKey(key_ids_->Get(low), out);
}

bool TokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                               std::vector<std::string>* strings,
                               std::vector<int>* languages) const {
  if (offset == nullptr || strings == nullptr || languages == nullptr) return false;
  if (*offset < 0 || static_cast<size_t>(*offset) > key.size()) return false;
  uint32_t position = static_cast<uint32_t>(*offset);
  std::string text;
  while (position < key.size()) {
    const uint32_t start = position;
    int32_t code = 0;
    if (!ReadVarint32(key, &position, &code)) break;
    TokenValue token;
    token.id = TokenIdFromKeyCode(GetTokenCategory(), static_cast<uint32_t>(code));
    if (!GetTokenString(token, &text)) {
      position = start;
      break;
    }
    strings->push_back(text);
    languages->push_back(GetLanguageId());
    *offset = static_cast<int>(position);
  }
  return static_cast<size_t>(*offset) == key.size();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
