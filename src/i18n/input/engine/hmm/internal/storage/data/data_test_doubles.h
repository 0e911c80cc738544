// Test doubles of the data objects the data manager creates, registered under the names the
// manager creates them by, and builders of their bytes.
//
// Every double reads the same small form: a u32 length L (the bytes Load reports consumed; at
// least 8 and at most the chunk's size, else the load fails) and an i32 value (the token
// category, or the expander type), then filler up to L.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_TEST_DOUBLES_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_TEST_DOUBLES_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace hmm_data_testing {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::StoragePersisterInterface;
using i18n_input::engine::hmm::TokenValue;

// Number of double objects alive, all kinds together.
extern std::atomic<int> live_objects;

// The double's form: length `length` (at least 8), value `value`.
std::string DoubleBytes(uint32_t length, int32_t value);
// A typed blob: the u32 name length, the name, zero padding to 8, `object`, zero padding to 8.
std::string TypedBlob(const std::string& name, const std::string& object);

// The image of a real static dictionary of token category `category` holding one word.
std::string StaticDictionaryBytes(uint32_t category);

// Reads the double's form from `chunk`: the consumed length, 0 on failure.
int LoadDouble(const MemoryChunk& chunk, int32_t* value);

// Counts itself alive from construction to destruction.
class LiveCounter {
 public:
  LiveCounter() { live_objects.fetch_add(1); }
  ~LiveCounter() { live_objects.fetch_sub(1); }
  LiveCounter(const LiveCounter&) = delete;
  LiveCounter& operator=(const LiveCounter&) = delete;
};

// Registered as "DataTestTokenDictionary" with the aliases "DataTestTokenDictionary" and
// kLongTokenDictionaryAlias.
class TestTokenDictionary : public i18n_input::engine::hmm::TokenDictionaryInterface {
 public:
  std::string GetName() const override { return "DataTestTokenDictionary"; }
  // Keeps the chunk, as real dictionaries keep views into their mapping.
  int Load(const MemoryChunk& chunk) override {
    chunk_ = chunk;
    return LoadDouble(chunk, &category_);
  }
  int GetTokenCategory() const override { return category_; }
  // The rest answers as a dictionary without tokens.
  bool Save(i18n_input::engine::StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetLanguageId() const override { return i18n_input::engine::hmm::kUnknownLanguageId; }
  i18n_input::engine::hmm::TokenDictionaryIterator* CreateIterator() const override {
    return nullptr;
  }
  i18n_input::engine::hmm::TokenDictionaryBFSIterator* CreateBFSIterator() const override {
    return nullptr;
  }
  bool FillTokenText(TokenValue*) const override { return false; }
  bool GetTokenString(const TokenValue&, std::string*) const override { return false; }
  bool Tokenize(int, const std::string&, int*, std::vector<std::string>*,
                std::vector<int>*) const override {
    return false;
  }
  bool IsUsingReversedToken() const override { return false; }

 private:
  LiveCounter counter_;
  MemoryChunk chunk_;
  int32_t category_ = -2;
};

// An alias of exactly 128 bytes, the longest a typed blob may name.
extern const std::string kLongTokenDictionaryAlias;

// A token expander over a fixed table (loaded: the double's form, value = its type, no
// expansions).
class TestTokenExpander : public i18n_input::engine::hmm::TokenExpanderInterface {
 public:
  struct Expansion {
    TokenValue target;
    float score;
  };
  // Source token id -> expansions in order.
  typedef std::map<uint32_t, std::vector<Expansion>> Table;

  TestTokenExpander() {}
  TestTokenExpander(int32_t type, Table table) : type_(type), table_(std::move(table)) {}

  std::string GetName() const override { return "InMemoryTokenExpander"; }
  int Load(const MemoryChunk& chunk) override { return LoadDouble(chunk, &type_); }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int32_t GetType() const override { return type_; }
  Iterator* CreateIterator() const override;

 private:
  class TableIterator;
  LiveCounter counter_;
  int32_t type_ = 0;
  Table table_;
};

// The dictionary operations the data manager never calls, answering as an empty dictionary.
template <typename Base>
class EmptyDictionaryOperations : public Base {
 public:
  bool Save(StoragePersisterInterface*) const override { return false; }
  int32_t GetSerializedSize() const override { return 0; }
  int32_t GetEntryCount() const override { return 0; }
  typename Base::Iterator* CreateKeyIterator(int32_t) const override { return nullptr; }
  typename Base::Iterator* CreateValueIterator(int32_t) const override { return nullptr; }
  typename Base::BFSIterator* CreateBFSKeyIterator(
      const i18n_input::engine::hmm::BFSIteratorOptions&) const override {
    return nullptr;
  }
  bool GetKeyString(uint32_t, uint32_t, std::string*) const override { return false; }
  bool GetValueString(uint32_t, uint32_t, std::string*) const override { return false; }
  bool GetPayload(uint32_t, uint32_t, MemoryChunk*) const override { return false; }
  bool GetValueData(uint32_t, uint32_t, MemoryChunk*) const override { return false; }
  bool GetValueAttribute(uint32_t, uint32_t, int16_t*) const override { return false; }
  typename Base::Editor* CreateEditor() override { return nullptr; }
};

}  // namespace hmm_data_testing

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_TEST_DOUBLES_H_
