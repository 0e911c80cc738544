/*
 * Finds Korean tokens in a trie keyed by jamo strings, and gets key texts back from token ids.
 * Load installs the tables and then looks up the "%" token; until a Load succeeds, no iterators
 * are created. The depth-first iterator decomposes syllables and puts them in stored order before
 * pushing them, while the breadth-first one passes pieces on as given. Both build trie tokens
 * through TokenOfKey, and FillTokenText and GetTokenString go from the index bits of an id back to
 * the key. Iterators point into the dictionary, so they must not be used once it is destroyed or
 * loaded again.
 */
#include "i18n/input/engine/hmm/internal/storage/token/korean_token_dictionary.h"

#include <memory>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The jamo of the lead (19), vowel (21) and tail (28, 0 = none) indexes of a syllable, as
// compatibility jamo: compound vowels and tails as their two basic jamo, the five doubled
// consonants as single jamo.
const char* const kLeads[19] = {"ㄱ", "ㄲ", "ㄴ", "ㄷ", "ㄸ", "ㄹ", "ㅁ", "ㅂ", "ㅃ", "ㅅ",
                                "ㅆ", "ㅇ", "ㅈ", "ㅉ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
// The order is that of the Unicode syllable block, because DecomposeHangul computes the index
// arithmetically; moving an entry would decompose syllables into the wrong jamo.
const char* const kVowels[21] = {"ㅏ",   "ㅐ",   "ㅑ",   "ㅒ",   "ㅓ",   "ㅔ",   "ㅕ",
                                 "ㅖ",   "ㅗ",   "ㅗㅏ", "ㅗㅐ", "ㅗㅣ", "ㅛ",   "ㅜ",
                                 "ㅜㅓ", "ㅜㅔ", "ㅜㅣ", "ㅠ",   "ㅡ",   "ㅡㅣ", "ㅣ"};
const char* const kTails[28] = {"",     "ㄱ",   "ㄲ",   "ㄱㅅ", "ㄴ",   "ㄴㅈ", "ㄴㅎ",
                                "ㄷ",   "ㄹ",   "ㄹㄱ", "ㄹㅁ", "ㄹㅂ", "ㄹㅅ", "ㄹㅌ",
                                "ㄹㅍ", "ㄹㅎ", "ㅁ",   "ㅂ",   "ㅂㅅ", "ㅅ",   "ㅆ",
                                "ㅇ",   "ㅈ",   "ㅊ",   "ㅋ",   "ㅌ",   "ㅍ",   "ㅎ"};

// The range holds 19 * 21 * 28 = 11172 syllables, so a code point inside it cannot index past the
// three tables.
constexpr int32_t kFirstSyllable = 0xAC00;
constexpr int32_t kLastSyllable = 0xD7A3;

}  // namespace

// ---- Depth-first iterator: a trie query, or one target code point.

class KoreanTokenDictionary::Iterator : public TokenDictionaryIterator {
 public:
  Iterator(const KoreanTokenDictionary* dict, TrieInterface::Iterator* trie_iterator)
      : trie_iterator_(trie_iterator), dict_(dict) {}

  bool PushSource(int category, int language, const char* text, int length) override {
    // A source cannot follow a pushed target until that target is popped or reset. Null text is
    // accepted with length 0, as an empty piece.
    if (!Matches(category, language) || target_ || length < 0 || (text == nullptr && length > 0)) {
      return false;
    }
    const std::string source(text == nullptr ? "" : text, static_cast<size_t>(length));
    std::string jamo;
    // Text that is not wholly syllables, such as "%" or bare jamo, goes to the trie unchanged and
    // is not reversed. Callers pushing jamo themselves have to give them in stored order.
    if (!DecomposeHangul(source, &jamo)) return trie_iterator_->Push(text, length);
    if ((dict_->flags() & kReversedKeys) != 0) {
      // Reversal goes by code point because a jamo takes three bytes in UTF-8: 간 becomes ㄱㅏㄴ and
      // is pushed as ㄴㅏㄱ. Each piece is reversed on its own, so a key of several pieces must be
      // pushed last piece first, the order Tokenize returns.
      jamo = ReverseUtf8ByCodepoints(jamo.data(), static_cast<int>(jamo.size()));
    }
    return trie_iterator_->Push(jamo.data(), static_cast<int>(jamo.size()));
  }

  bool PushTarget(int category, int language, const char* text, int length) override {
    // A target is accepted just as the sole item: nothing may have been pushed before it.
    if (!Matches(category, language) || target_ || trie_iterator_->GetDepth() != 0) return false;
    if (text == nullptr || length <= 0) return false;
    int32_t rune = 0;
    int used = 0;
    // The text must be exactly one code point; bytes left over after the first one refuse it.
    if (!Utf8DecodeRuneChecked(text, length, &rune, &used) || used != length) return false;
    target_ = true;
    target_passed_ = false;
    target_code_point_ = static_cast<uint32_t>(rune);
    target_language_ = language;
    return true;
  }

  bool Start() override { return false; }

  bool Pop() override {
    // The trie iterator was at depth 0 when the target was pushed and has not moved since, so
    // dropping the flag restores the empty state.
    if (!target_) return trie_iterator_->Pop();
    target_ = false;
    return true;
  }

  int GetDepth() const override { return target_ ? 1 : trie_iterator_->GetDepth(); }

  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    // A target's id is computed from the category and the code point without consulting the trie,
    // so a token comes out even for a character that no key contains.
    if (target_) {
      // The text stays as the caller set it.
      out->id = DirectCodePointTokenId(dict_->GetTokenCategory(), target_code_point_);
      out->language = static_cast<int16_t>(target_language_);
      return true;
    }
    // The key goes into a mutable scratch string, so this const method still writes to the
    // iterator; one iterator must not be used from two threads at once.
    uint32_t key_id = 0;
    if (!trie_iterator_->GetKeyId(&key_id) || !trie_iterator_->GetKey(&key_)) return false;
    return dict_->TokenOfKey(key_id, key_, out);
  }

  float GetScore() const override { return 0.0f; }
  // A target yields a single token: the end is reached after one Next.
  bool IsEnd() const override { return target_ ? target_passed_ : trie_iterator_->IsEnd(); }
  void Next() override {
    if (target_) {
      target_passed_ = true;
    } else {
      trie_iterator_->Next();
    }
  }
  void Reset() override {
    trie_iterator_->Reset();
    target_ = false;
  }

 private:
  bool Matches(int category, int language) const {
    return TokenQueryMatches(category, language, dict_->GetTokenCategory(), dict_->GetLanguageId());
  }

  IteratorPtr trie_iterator_;
  const KoreanTokenDictionary* dict_;
  bool target_ = false;
  bool target_passed_ = false;
  uint32_t target_code_point_ = 0;
  int32_t target_language_ = kUnknownLanguageId;
  // Scratch for the current key (reused).
  mutable std::string key_;
};

// ---- Breadth-first iterator: the trie's, over the pieces as given (no decomposition).

class KoreanTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  BFSIterator(const KoreanTokenDictionary* dict, TrieInterface::BFSIterator* trie_iterator)
      : trie_iterator_(trie_iterator), dict_(dict) {}

  void AddColumn(const BFSColumnInput& piece) override {
    // A piece refused here or by the match below never reaches the trie iterator, and with no
    // return value the caller is not told. A caller that counts columns by its own calls has to
    // allow for this.
    if (piece.input_type == 2) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return;
    }
    if (!TokenQueryMatches(piece.category, piece.language, dict_->GetTokenCategory(),
                           dict_->GetLanguageId())) {
      return;
    }
    trie_iterator_->AddColumn(piece);
  }
  void SelectColumn(int column) override { trie_iterator_->SelectColumn(column); }
  int TruncateColumns(int column) override {
    trie_iterator_->TruncateColumns(column);
    return 0;
  }
  bool GetCurrentStateId(StateId* out) const override {
    // A state id is the trie's state number paired with 0. The lookups below refuse any other
    // second value, and the cast back to uint32_t restores the number.
    uint32_t state = 0;
    if (!trie_iterator_->GetCurrentStateId(&state)) return false;
    if (out != nullptr) {
      out->first = static_cast<int32_t>(state);
      out->second = 0;
    }
    return true;
  }
  bool GetStatePath(StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const override {
    return state.second == 0 &&
           trie_iterator_->GetStatePath(static_cast<uint32_t>(state.first), path);
  }
  bool GetStateBackPointer(StateId state, StateId* out) const override {
    // The pair written here is a start and a column, not a state id; handing it to GetStatePath is
    // refused unless the column happens to be 0.
    int32_t start = 0;
    int32_t column = 0;
    if (state.second != 0 || out == nullptr ||
        !trie_iterator_->GetStateBackPointer(static_cast<uint32_t>(state.first), &start, &column)) {
      return false;
    }
    out->first = start;
    out->second = column;
    return true;
  }
  bool GetStateScore(StateId state, float* out) const override {
    return state.second == 0 &&
           trie_iterator_->GetStateScore(static_cast<uint32_t>(state.first), out);
  }
  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    uint32_t key_id = 0;
    if (!trie_iterator_->GetKeyId(&key_id) || !trie_iterator_->GetKey(&key_)) return false;
    return dict_->TokenOfKey(key_id, key_, out);
  }
  // Gives 0 when there is no current state, which cannot be told apart from a real score of 0.
  float GetScore() const override {
    uint32_t state = 0;
    float score = 0.0f;
    if (!trie_iterator_->GetCurrentStateId(&state) ||
        !trie_iterator_->GetStateScore(state, &score)) {
      return 0.0f;
    }
    return score;
  }
  void Next() override { trie_iterator_->Next(); }
  bool IsEnd() const override { return trie_iterator_->IsEnd(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }

 private:
  BFSIteratorPtr trie_iterator_;
  const KoreanTokenDictionary* dict_;
  mutable std::string key_;
};

// ---- The dictionary.

KoreanTokenDictionary::KoreanTokenDictionary() {
  // flags() reads this word even before a Load, so the default order is set here; a successful
  // Load replaces it.
  tables_.last_word = kReversedKeys;
  FindSpecialToken();
}

// All or nothing: one malformed sequence or one character outside the syllable range, a space
// included, fails the whole text. The jamo are collected in a local string so that *jamo changes
// just on success.
bool KoreanTokenDictionary::DecomposeHangul(const std::string& text, std::string* jamo) {
  if (text.empty()) return false;
  std::string result;
  const int length = static_cast<int>(text.size());
  for (int position = 0; position < length;) {
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(text.data() + position, length - position, &rune, &used) ||
        rune < kFirstSyllable || rune > kLastSyllable) {
      return false;
    }
    // A syllable's offset is (lead * 21 + vowel) * 28 + tail, and 588 is 21 * 28. For 한, U+D55C,
    // the offset is 10588: lead 18, remainder 4, so vowel 0 and tail 4, giving ㅎㅏㄴ. A compound
    // tail adds two jamo: 값 becomes ㄱㅏㅂㅅ.
    const int32_t s = rune - kFirstSyllable;
    result += kLeads[s / 588];
    result += kVowels[(s % 588) / 28];
    result += kTails[s % 28];
    position += used;
  }
  *jamo = std::move(result);
  return true;
}

// These three do no range check, so the index must lie within its table. The returned strings are
// static and must not be freed.
const char* KoreanTokenDictionary::LeadJamo(int index) { return kLeads[index]; }
const char* KoreanTokenDictionary::VowelJamo(int index) { return kVowels[index]; }
const char* KoreanTokenDictionary::TailJamo(int index) { return kTails[index]; }

std::string KoreanTokenDictionary::NaturalKey(const std::string& stored) const {
  if ((flags() & kReversedKeys) == 0) return stored;
  // Reversing by code points a second time undoes the stored order.
  return ReverseUtf8ByCodepoints(stored.data(), static_cast<int>(stored.size()));
}

bool KoreanTokenDictionary::KeyOfIndex(uint32_t index, std::string* stored) const {
  // The tables can be searched just after a Load. The index is first mapped to a trie key id, and
  // either step can fail.
  if (!loaded_) return false;
  uint32_t key_id = 0;
  return tables_.FindKeyId(index, &key_id) && tables_.trie->GetKey(key_id, stored);
}

bool KoreanTokenDictionary::TokenOfKey(uint32_t key_id, const std::string& stored,
                                       TokenValue* out) const {
  const uint32_t id = tables_.TokenIdOfKey(key_id);
  // Id 0 marks a key without a token; *out is then left as it was.
  if (id == 0) return false;
  out->id = id;
  out->language = static_cast<int16_t>(GetLanguageId());
  out->text = " " + NaturalKey(stored);
  return true;
}

void KoreanTokenDictionary::FindSpecialToken() {
  special_token_id_ = 0;  // cleared first: the lookup's tokens must not be taken for it
  special_token_id_ = FindSourceTokenId(*this, "%");
}

int KoreanTokenDictionary::Load(const MemoryChunk& chunk) {
  // Reading into a local object keeps the current dictionary usable when the new data is refused.
  TrieTokenTables tables;
  const uint32_t consumed = tables.Load(chunk);
  if (consumed == 0) return 0;
  tables_ = std::move(tables);
  // Must be set before FindSpecialToken, whose lookup runs on this object: CreateIterator returns
  // null while loaded_ is false.
  loaded_ = true;
  FindSpecialToken();
  return static_cast<int>(consumed);
}

bool KoreanTokenDictionary::Save(StoragePersisterInterface* out) const {
  return loaded_ && tables_.Save(out);
}

int KoreanTokenDictionary::GetSerializedSize() const {
  return loaded_ ? static_cast<int>(tables_.GetSerializedSize()) : 0;
}

TokenDictionaryIterator* KoreanTokenDictionary::CreateIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = tables_.trie->CreateIterator(0);
  if (trie_iterator == nullptr) return nullptr;
  return new Iterator(this, trie_iterator);
}

TokenDictionaryBFSIterator* KoreanTokenDictionary::CreateBFSIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIteratorOptions options;
  options.prefix_min_depth = 1;
  options.match_type = 0;
  TrieInterface::BFSIterator* trie_iterator = tables_.trie->CreateBFSIterator(options);
  if (trie_iterator == nullptr) return nullptr;
  return new BFSIterator(this, trie_iterator);
}

bool KoreanTokenDictionary::FillTokenText(TokenValue* token) const {
  if (token == nullptr) return false;
  // The token of "%" has an empty key text.
  if (special_token_id_ != 0 && special_token_id_ == token->id) {
    token->text.clear();
    return true;
  }
  std::string stored;
  // The lookup uses the index bits alone; the remaining bits of the id are not compared with this
  // dictionary's category.
  if (!KeyOfIndex(token->id & kTokenIndexMask, &stored)) return false;
  token->text = " " + NaturalKey(stored);
  return true;
}

bool KoreanTokenDictionary::GetTokenString(const TokenValue& token, std::string* out) const {
  // A direct code point token carries its character in the index bits, so this works without a
  // loaded dictionary. A null out turns the call into a plain check that the token has a string.
  if ((token.id & kDirectCodePointBit) != 0) {
    if (out != nullptr) *out = CodepointToUtf8(static_cast<int32_t>(token.id & kTokenIndexMask));
    return true;
  }
  std::string stored;
  // This is the opposite order to FillTokenText, and without the leading space: the key ㅎㅏㄴ gives
  // ㄴㅏㅎ, which is already the stored form when the flag is set.
  if (!KeyOfIndex(token.id & kTokenIndexMask, &stored)) return false;
  // The key in reversed code-point order.
  if (out != nullptr) {
    *out = (flags() & kReversedKeys) != 0
               ? stored
               : ReverseUtf8ByCodepoints(stored.data(), static_cast<int>(stored.size()));
  }
  return true;
}

bool KoreanTokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                                     std::vector<std::string>* strings,
                                     std::vector<int>* languages) const {
  if (offset == nullptr || strings == nullptr || languages == nullptr) return false;
  std::vector<std::string> pieces;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; an empty key makes one pass and
  // yields no piece.
  while (start <= key.size()) {
    size_t end = key.find(' ', start);
    if (end == std::string::npos) end = key.size();
    // Leading, trailing and repeated spaces produce no empty pieces.
    if (end > start) pieces.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  // Results are appended to both lists without clearing them, one language per piece: "가 나" adds
  // 나, then 가.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    strings->push_back(*it);
    languages->push_back(GetLanguageId());
  }
  *offset = static_cast<int>(key.size());
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
