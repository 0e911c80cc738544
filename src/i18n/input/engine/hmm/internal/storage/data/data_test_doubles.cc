/*
 * Builds the byte images that tests feed to the data manager and reads the small form the doubles
 * load from. DoubleBytes and LoadDouble are the two sides of that form and share the little-endian
 * helpers, so a layout change must touch both. TypedBlob wraps such an image, or the one from
 * StaticDictionaryBytes, behind a name. The registrations at the end make the token dictionary
 * double creatable by name, and the expander's iterator walks its in-memory table.
 */
#include "i18n/input/engine/hmm/internal/storage/data/data_test_doubles.h"

#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace hmm_data_testing {

using i18n_input::engine::hmm::DictionaryInterface;
using i18n_input::engine::hmm::TokenDictionaryInterface;
using i18n_input::engine::hmm::TokenExpanderInterface;

std::atomic<int> live_objects{0};

// 120 filler letters plus the 8 characters of the suffix give 128. It is defined above the
// registrations because objects in one source file are initialised in order, and the last alias
// reads it.
const std::string kLongTokenDictionaryAlias = std::string(120, 'T') + "Dict0128";

namespace {

// Writes the lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void AppendU32(uint32_t value, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Goes byte by byte, so the pointer needs no alignment. The unsigned bytes prevent sign extension,
// and the cast on the top byte keeps its shift out of the sign bit of an int.
uint32_t ReadU32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The outer remainder turns a full step of 8 into 0: size 13 gets 3 zeros, size 16 gets none.
// Padding is counted from the start of the string, so the string must begin where the blob begins.
void PadTo8(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

}  // namespace

// Runs the real builder and saves the result to memory. An empty string means that building or
// saving failed.
std::string StaticDictionaryBytes(uint32_t category) {
  using i18n_input::engine::hmm::DictionaryBuilderInterface;
  using i18n_input::engine::hmm::DictionaryBuilderOptions;
  const std::string key = "k", value = "word";
  std::vector<DictionaryBuilderInterface::Entry> entries(1);
  // The entry only points at the characters of key and value, so both strings must outlive the
  // Build call.
  entries[0].key = key.data();
  entries[0].key_length = 1;
  entries[0].value = value.data();
  entries[0].value_length = 4;
  entries[0].payload.Resize(1);
  entries[0].payload.mutable_data()[0] = '\0';
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  options.token_category = category;
  std::unique_ptr<DictionaryInterface> dictionary(
      i18n_input::engine::hmm::StaticDictionaryBuilder().Build(options, &entries));
  if (dictionary == nullptr) return std::string();
  MemoryChunk chunk;
  i18n_input::engine::MemoryChunkStoragePersister persister(&chunk);
  if (!dictionary->Save(&persister)) return std::string();
  return std::string(chunk.data(), chunk.size());
}

// Length 12 and value 7 give 0C 00 00 00, 07 00 00 00 and four filler bytes. A length below 8
// still yields 8 bytes, which LoadDouble then refuses, so tests can make failing input this way.
std::string DoubleBytes(uint32_t length, int32_t value) {
  std::string out;
  AppendU32(length, &out);
  AppendU32(static_cast<uint32_t>(value), &out);
  if (length > out.size()) out.append(length - out.size(), 'x');
  return out;
}

// With the name "abc" the prefix takes 4 + 3 = 7 bytes and is padded to 8, so the object starts at
// offset 8. A 12-byte object ends at 20 and is padded to 24.
std::string TypedBlob(const std::string& name, const std::string& object) {
  std::string out;
  AppendU32(static_cast<uint32_t>(name.size()), &out);
  out += name;
  PadTo8(&out);
  out += object;
  PadTo8(&out);
  return out;
}

// On failure the value is left untouched, so a double keeps the category or type it had before the
// load.
int LoadDouble(const MemoryChunk& chunk, int32_t* value) {
  if (chunk.size() < 8) return 0;
  const uint32_t length = ReadU32(chunk.data());
  // The chunk may be longer than the form: length 12 in a 24-byte chunk is accepted and 12 is
  // reported as consumed.
  if (length < 8 || length > chunk.size()) return 0;
  *value = static_cast<int32_t>(ReadU32(chunk.data() + 4));
  return static_cast<int>(length);
}

// Walks the expansions of one source token at a time. It points into the expander's table, so the
// expander must outlive it. Its counter adds live iterators to live_objects, which lets a leaked
// iterator show up in that count.
class TestTokenExpander::TableIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit TableIterator(const Table* table) : table_(table) {}
  bool Find(const TokenValue& source) override {
    auto entry = table_->find(source.id);
    // An unknown token clears the position, so a failed Find also ends any earlier walk. The same
    // null state holds before the first Find.
    current_ = entry == table_->end() ? nullptr : &entry->second;
    index_ = 0;
    return current_ != nullptr;
  }
  bool GetTarget(TokenValue* target, float* score) override {
    // Past the end nothing is written; either output may be null when the caller does not need it.
    if (IsEnd()) return false;
    if (target != nullptr) *target = (*current_)[index_].target;
    if (score != nullptr) *score = (*current_)[index_].score;
    return true;
  }
  void Next() override {
    if (!IsEnd()) ++index_;
  }
  bool IsEnd() const override { return current_ == nullptr || index_ >= current_->size(); }

 private:
  LiveCounter counter_;
  const Table* table_;
  const std::vector<Expansion>* current_ = nullptr;
  size_t index_ = 0;
};

TokenExpanderInterface::Iterator* TestTokenExpander::CreateIterator() const {
  return new TableIterator(&table_);
}

REGISTER_CLASS(TokenDictionaryInterface, TestTokenDictionary, "DataTestTokenDictionary");
REGISTER_ALIAS(TokenDictionaryInterface, "DataTestTokenDictionary", "DataTestTokenDictionary");
REGISTER_ALIAS(TokenDictionaryInterface, "DataTestTokenDictionary", kLongTokenDictionaryAlias);

}  // namespace hmm_data_testing
