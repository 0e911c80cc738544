// Tokens and the token dictionary interfaces: the units in which lexicon keys are spelled, and
// the dictionaries that number them and turn text into tokens and keys back into text.
//
// Token id (uint32):
//   bits 28-31  the issuing dictionary's category, shifted left by 28 (the whole int: category
//               -2 gives 0xE0000000); read back as (id >> 28) & 7
//   bit 24      direct code point: the token is one Unicode character, code point in bits 0-20
//   bits 21-23  attribute bits of a dictionary token (the OR of its attribute values << 21)
//   bits 0-20   the code point (bit 24 set) or the token's index in its dictionary
// Key code: ((id & 0x1FFFFF) << 1) | ((id >> 24) & 1), without category and attributes. A reader
// rebuilds the id from a key code v as (category << 28) | (v >> 1), plus 0x1000000 when v is odd.
//
// Queries name category -1 for any category and language 26 for any language. Token sequences
// exchanged with the lexicon side run from the last typed token to the first. A dictionary whose
// IsUsingReversedToken answers true stores source texts reversed by code point.
//
// Objects returned by creating operations belong to the caller and are freed with their Release
// (iterators) or delete (dictionaries). Every object here is used by one thread at a time.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace keyboard {
namespace decoder {
class LexiconInterface;
}  // namespace decoder
}  // namespace keyboard

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class BFSPrunerInterface;

// Language id that stands for no language or any language.
constexpr int16_t kUnknownLanguageId = proto::UNKNOWN_LANGUAGE;
// Category of a query that accepts every category.
constexpr int kAnyTokenCategory = -1;
// Category of a dictionary that is not loaded, or of a manager without dictionaries.
constexpr int kNoTokenCategory = -2;

// Token id layout.
constexpr uint32_t kTokenIndexMask = 0x1FFFFF;
constexpr uint32_t kDirectCodePointBit = 0x1000000;
constexpr int kTokenAttributeShift = 21;
constexpr int kTokenCategoryShift = 28;

// The id of the direct code point token of `code_point` in a dictionary of `category`.
inline uint32_t DirectCodePointTokenId(int category, uint32_t code_point) {
  return (static_cast<uint32_t>(category) << kTokenCategoryShift) | kDirectCodePointBit |
         (code_point & kTokenIndexMask);
}
// The key code of a token id: index or code point doubled, plus 1 for a direct code point.
inline uint32_t TokenKeyCode(uint32_t id) {
  return ((id & kTokenIndexMask) << 1) | ((id >> 24) & 1);
}
// The id that a dictionary of `category` reads from key code `code`.
inline uint32_t TokenIdFromKeyCode(int category, uint32_t code) {
  return (static_cast<uint32_t>(category) << kTokenCategoryShift) | (code >> 1) |
         ((code & 1) != 0 ? kDirectCodePointBit : 0);
}
// Whether a query (category, language) matches a dictionary of (dict_category, dict_language).
inline bool TokenQueryMatches(int category, int language, int dict_category, int dict_language) {
  return (category == kAnyTokenCategory || category == dict_category ||
          dict_category == kAnyTokenCategory) &&
         (language == kUnknownLanguageId || language == dict_language ||
          dict_language == kUnknownLanguageId);
}

// One token: its key text, its id, its language and a flag (set by the forward token dictionary
// on a token whose source text was matched only in part). Tokens compare by id, language and
// flag; the text takes no part.
struct TokenValue {
  // The bytes that stand for the token inside a lexicon key (FillTokenText).
  std::string text;
  uint32_t id = 0;
  int16_t language = kUnknownLanguageId;
  bool flag = false;

  bool operator==(const TokenValue& other) const {
    return id == other.id && language == other.language && flag == other.flag;
  }
  bool operator!=(const TokenValue& other) const { return !(*this == other); }
};

// Depth-first iterator: a query built by pushing pieces of text; after each push the iterator
// stands on the tokens whose text equals everything pushed so far.
class TokenDictionaryIterator {
 public:
  // Appends the text to the query on the source (typed) side. False, with the query unchanged,
  // when category or language don't match the dictionary or when no token's source text begins
  // with the extended query.
  virtual bool PushSource(int category, int language, const char* text, int length) = 0;
  // The same on the target (produced) side.
  virtual bool PushTarget(int category, int language, const char* text, int length) = 0;
  // Called after the pushes, before the results are read.
  virtual bool Start() = 0;
  // Removes the last pushed piece; false when nothing is pushed.
  virtual bool Pop() = 0;
  virtual int GetDepth() const = 0;
  // The current token's id, language and key text; false at the end or for a null output.
  virtual bool GetToken(TokenValue* out) const = 0;
  virtual float GetScore() const = 0;
  // True when no token matches the whole query or all matches were passed.
  virtual bool IsEnd() const = 0;
  virtual void Next() = 0;
  // Empties the query.
  virtual void Reset() = 0;
  virtual void Release() { delete this; }
  virtual ~TokenDictionaryIterator() {}
};

// Breadth-first iterator over an input lattice: columns are input positions; AddColumn adds a
// piece of input and the states (partial or complete tokens) that it extends; the caller then
// selects a column and walks its states.
class TokenDictionaryBFSIterator {
 public:
  // A state: two words. A single iterator packs its own state into them and leaves the upper 16
  // bits of `second` zero (a merging iterator keeps the index of its underlying iterator there).
  struct StateId {
    int32_t first = 0;
    int32_t second = 0;
  };

  // Adds a piece ending at column `target_column` and extends with it the states that end at
  // `source_column`; pieces whose category or language don't match are ignored.
  virtual void AddColumn(const BFSColumnInput& piece) = 0;
  // Positions the iterator on the first state ending at `column`.
  virtual void SelectColumn(int column) = 0;
  // Drops every column from `column` on, clearing the selection when it was dropped.
  virtual int TruncateColumns(int column) = 0;
  virtual bool GetCurrentStateId(StateId* out) const = 0;
  // One (target column, tag) pair per piece of input along the state's path.
  virtual bool GetStatePath(StateId state,
                            std::vector<std::pair<int32_t, int32_t>>* path) const = 0;
  // The state it extends.
  virtual bool GetStateBackPointer(StateId state, StateId* out) const = 0;
  virtual bool GetStateScore(StateId state, float* out) const = 0;
  virtual bool GetToken(TokenValue* out) const = 0;
  virtual float GetScore() const = 0;
  virtual void Next() = 0;
  virtual bool IsEnd() const = 0;
  // The decoder's pruner (not owned); an implementation that does not prune ignores it.
  virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
  virtual void Release() { delete this; }
  virtual ~TokenDictionaryBFSIterator() {}
};

class TokenDictionaryInterface {
 public:
  virtual ~TokenDictionaryInterface() {}

  // The name under which the implementation is registered or known.
  virtual std::string GetName() const = 0;
  // Reads the dictionary from the start of `chunk`, sharing its bytes where the format allows;
  // the number of bytes consumed, 0 on failure (a dictionary loaded before stays as it was).
  virtual int Load(const MemoryChunk& chunk) = 0;
  // Writes exactly the form Load reads; false when not loaded, `out` is null or a write fails.
  virtual bool Save(StoragePersisterInterface* out) const = 0;
  // The number of bytes Save writes; 0 when not loaded.
  virtual int GetSerializedSize() const = 0;
  // The category of the dictionary's tokens; -2 when not loaded.
  virtual int GetTokenCategory() const = 0;
  // The dictionary's language; 26 when not loaded or serving every language.
  virtual int GetLanguageId() const = 0;
  // A new depth-first iterator, or null when not loaded or the implementation has none.
  virtual TokenDictionaryIterator* CreateIterator() const = 0;
  // A new breadth-first iterator, or null when the implementation has none.
  virtual TokenDictionaryBFSIterator* CreateBFSIterator() const = 0;
  // Sets the token's `text` to the key text of its `id`.
  virtual bool FillTokenText(TokenValue* token) const = 0;
  // The display string of the token (its source text as stored, or the character of a direct
  // code point); false when the token is unknown.
  virtual bool GetTokenString(const TokenValue& token, std::string* out) const = 0;
  // Reads the tokens of a lexicon key from *offset on: appends each token's display string and
  // language and advances *offset past it; stops at the first piece that is no token, with
  // *offset at its start. True when the key was read to its end. `category` selects the
  // dictionaries of a manager; a single dictionary ignores it.
  virtual bool Tokenize(int category, const std::string& key, int* offset,
                        std::vector<std::string>* strings, std::vector<int>* languages) const = 0;
  // Whether source texts are stored reversed by code point.
  virtual bool IsUsingReversedToken() const = 0;
  // A query slot that every implementation answers with 0.
  virtual int ReservedQuery() const { return 0; }
  // A gesture-decoder lexicon over the dictionary, owned by the caller; null unless the
  // implementation provides one.
  virtual keyboard::decoder::LexiconInterface* CreateTraversableLexicon() const { return nullptr; }
};

// Owners of token dictionary iterators, freed through Release().
using TokenDictionaryIteratorPtr = std::unique_ptr<TokenDictionaryIterator, ReleaseDeleter>;
using TokenDictionaryBFSIteratorPtr = std::unique_ptr<TokenDictionaryBFSIterator, ReleaseDeleter>;

// Builds a loaded token dictionary from token entries. Builders are registered by class name
// and alias in Registerer<TokenDictionaryBuilderInterface>.
class TokenDictionaryBuilderInterface {
 public:
  struct Options {
    int32_t category = 0;
    bool case_sensitive = true;
    int32_t language = kUnknownLanguageId;
    // Read by the direct and simple-mapping builders.
    bool reversed_token = false;
  };

  // One token to build.
  struct Entry {
    // The token's source text, as the dictionary is to store it.
    std::string text;
    // Bits 0-20 of the token's id.
    uint32_t index = 0;
    // Output: the id Build assigned.
    uint32_t id = 0;
    // Attribute values, ORed into bits 21-23 of the id.
    std::vector<uint32_t> attributes;
  };

  virtual ~TokenDictionaryBuilderInterface() {}
  // A new loaded dictionary owned by the caller, or null on failure; writes each entry's id.
  virtual TokenDictionaryInterface* Build(const Options& options,
                                          std::vector<Entry>* entries) const = 0;
};

// The byte encoding of the forward token dictionary's token keys; implementations register by
// class name in Registerer<TokenEncodingInterface>.
class TokenEncodingInterface {
 public:
  virtual ~TokenEncodingInterface() {}
  // Selects the language whose characters are encoded; false when it is not supported.
  virtual bool SetLanguage(int language) = 0;
  // Appends the encoded bytes of the UTF-8 text to *out.
  virtual bool Encode(const char* text, int length, std::string* out) const = 0;
  // Appends the UTF-8 text of the encoded bytes to *out.
  virtual bool Decode(const char* bytes, int length, std::string* out) const = 0;
  // Appends one UTF-8 string per token (unit) of the encoded bytes to *out.
  virtual bool DecodeToUnits(const char* bytes, int length,
                             std::vector<std::string>* out) const = 0;
  virtual std::string GetName() const = 0;
  virtual int Load(const MemoryChunk& chunk) = 0;
  virtual bool Save(StoragePersisterInterface* out) const = 0;
  virtual int GetSerializedSize() const = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TOKEN_DICTIONARY_INTERFACE_H_
