/*
 * Builds, loads, saves and queries a trie that gives a key one or more 32-bit values, keeping a
 * single word per key in an inner key trie. The builder packs longer value lists into one shared
 * array and has another builder make the key trie over the packed words. Loading goes through
 * LoadParts, which hands over its parts only after its checks have passed. Both ways end in Adopt;
 * until it has run, loaded_ is false and lookups answer false, null or zero. GetValue and
 * KeyIterator both read words through ReadWord and DecodeRun, so lookups by id and walks agree on
 * a key's values.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"

#include <cstring>
#include <memory>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/composite_trie_util.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using composite_trie::kAlignment;
using composite_trie::Padded;
using composite_trie::WritePadding;

constexpr uint32_t kHeaderWords = 3;

// The word that a value chunk holds; false unless it holds exactly 4 bytes, so that a key trie
// with values of another size never gives words that the iterator and GetValue read apart.
bool ReadWord(const MemoryChunk& chunk, uint32_t* word) {
  if (chunk.size() != sizeof(*word)) return false;
  *word = DecodeFixed32(chunk.data());
  return true;
}

// A lone 4-byte value with bit 30 set would read as a run, so it is stored as a run of one.
bool IsRunWord(const MemoryChunk& chunk) {
  // A value of another size gives false here, so PrepareEntries takes it for a plain single value,
  // and the size check there refuses it.
  uint32_t word;
  return ReadWord(chunk, &word) && (word & MultiValueTrie::kRunFlag) != 0;
}

// Bits needed for the numbers 0 to n.
uint32_t BitsFor(uint64_t n) {
  // 0 needs 0 bits, 3 needs 2 and 4 needs 3. The test against 64 comes first because shifting a
  // 64-bit number by 64 is undefined.
  uint32_t bits = 0;
  while (bits < 64 && (n >> bits) != 0) ++bits;
  return bits;
}

}  // namespace

bool SetChunkToWord(uint32_t word, MemoryChunk* chunk) {
  if (!chunk->Resize(sizeof(word))) return false;
  char* data = chunk->mutable_data();
  if (data == nullptr) return false;
  memcpy(data, &word, sizeof(word));
  return true;
}

// ---- MultiValueTrie

MultiValueTrie::MultiValueTrie() {}

// Nothing is checked here: the header's bit widths must keep to kMaxRunBits, since DecodeRun
// shifts by them, and the key trie must not be null, since a loaded trie calls it without asking.
MultiValueTrie::MultiValueTrie(const Header& header, TrieInterface* key_trie,
                               const MemoryChunk& values) {
  Adopt(header, key_trie, values);
}

MultiValueTrie::~MultiValueTrie() {}

void MultiValueTrie::Adopt(const Header& header, TrieInterface* key_trie,
                           const MemoryChunk& values) {
  // Replaces whatever was loaded before and deletes the old key trie, so iterators made earlier
  // must not be used afterwards. values_data_ is taken from the member, not from the argument,
  // which may not outlive the call.
  header_ = header;
  key_trie_.reset(key_trie);
  values_ = values;
  values_data_ = values_.data();
  loaded_ = true;
}

uint32_t MultiValueTrie::ReadHeader(const MemoryChunk& chunk, Header* header) {
  // Both reads advance the same offset, so what is returned is the unpadded header size: 16 + 6 =
  // 22 for a key trie named "DATrie". The header is filled only after both have succeeded.
  uint32_t words[kHeaderWords];
  std::string name;
  uint32_t offset = 0;
  if (!ReadBytes(chunk.data(), chunk.size(), sizeof(words), &offset, words) ||
      !ReadLengthPrefixedString(chunk.data(), chunk.size(), &offset, &name)) {
    return 0;
  }
  header->value_count = words[0];
  header->pointer_bits = words[1];
  header->count_bits = words[2];
  header->key_trie_type.swap(name);
  return offset;
}

bool MultiValueTrie::WriteHeader(const Header& header, StoragePersisterInterface* persister) {
  // The name's length goes out as a fourth word, in front of the bytes, which is the prefix
  // ReadHeader expects.
  const uint32_t words[kHeaderWords + 1] = {header.value_count, header.pointer_bits,
                                            header.count_bits,
                                            static_cast<uint32_t>(header.key_trie_type.size())};
  return persister->Write(words, sizeof(words)) &&
         persister->Write(header.key_trie_type.data(),
                          static_cast<uint32_t>(header.key_trie_type.size()));
}

uint32_t MultiValueTrie::LoadParts(const MemoryChunk& chunk, Header* header,
                                   TrieInterface** key_trie, MemoryChunk* values,
                                   std::string* error) {
  auto refuse = [error](const std::string& cause) {
    if (error != nullptr) *error = cause;
    return 0u;
  };
  // The key trie may itself be a composite whose Load comes back here. The guard lives until this
  // call returns, so it counts the loads that are open inside one another.
  composite_trie::NestedLoadGuard guard;
  if (!guard.ok()) return refuse("composite tries nested too deep");
  Header read;
  const uint32_t header_size = ReadHeader(chunk, &read);
  if (header_size == 0) return refuse("header cut short");
  // Wider fields would reach the run flag and could not be decoded.
  if (read.pointer_bits > kMaxRunBits || read.count_bits > kMaxRunBits - read.pointer_bits) {
    // Widths of 16 and 15 make 31 and end here. The second width is compared with what the first
    // leaves of the limit, because adding two arbitrary u32 fields could wrap.
    LOG(ERROR) << "Bad multi-value trie header: pointer bits " << read.pointer_bits
               << " and count bits " << read.count_bits << " exceed " << kMaxRunBits << ".";
    return refuse("pointer and count bits too wide");
  }
  // Kept in 64 bits so that rounding up near the 4 GiB limit cannot wrap below the chunk size
  // before the comparison.
  const uint64_t key_trie_offset = Padded(header_size);
  if (key_trie_offset > chunk.size()) return refuse("key trie past the end");
  uint32_t offset = static_cast<uint32_t>(key_trie_offset);
  std::string key_trie_error;
  // Held by a unique_ptr so that a refusal further down frees the key trie; it is released to the
  // caller only once nothing can fail any more.
  std::unique_ptr<TrieInterface> trie(
      ReadTypedTrie(chunk, read.key_trie_type, kAlignment, &offset, &key_trie_error));
  if (trie == nullptr) return refuse("key trie: " + key_trie_error);
  // A count read from the file can be as large as 2^32 - 1, and four times that needs more than 32
  // bits.
  const uint64_t values_size = uint64_t{read.value_count} * sizeof(uint32_t);
  MemoryChunk read_values;
  // The value array and its padding must lie inside the chunk.
  if (values_size > chunk.size() - offset ||
      !ReadAlignedSubChunk(chunk, static_cast<uint32_t>(values_size), kAlignment, &offset,
                           &read_values) ||
      offset > chunk.size()) {
    return refuse("value array cut short");
  }
  *header = read;
  *key_trie = trie.release();
  *values = read_values;
  return offset;
}

// A refused load changes load_error_ alone: the parts are read into locals, so the previous
// contents stay usable. Zero can stand for failure because a header alone takes at least 16 bytes.
uint32_t MultiValueTrie::Load(const MemoryChunk& chunk) {
  Header header;
  TrieInterface* key_trie = nullptr;
  MemoryChunk values;
  std::string error;
  const uint32_t consumed = LoadParts(chunk, &header, &key_trie, &values, &error);
  if (consumed == 0) {
    load_error_ = error;
    return 0;
  }
  Adopt(header, key_trie, values);
  load_error_.clear();
  return consumed;
}

bool MultiValueTrie::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  // The header's padding is worked out from the name length alone, which is enough because the 16
  // bytes before the name are already a multiple of 8. The order here must match the order in
  // which LoadParts reads.
  return WriteHeader(header_, persister) && WritePadding(header_.key_trie_type.size(), persister) &&
         key_trie_->Save(persister) && WritePadding(key_trie_->GetSerializedSize(), persister) &&
         WriteAlignedChunk(values_, kAlignment, persister);
}

uint32_t MultiValueTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  const uint64_t size =
      Padded(sizeof(uint32_t) * (kHeaderWords + 1) + header_.key_trie_type.size()) +
      Padded(key_trie_->GetSerializedSize()) + Padded(values_.size());
  return static_cast<uint32_t>(size);
}

uint32_t MultiValueTrie::GetKeyCount() const { return loaded_ ? key_trie_->GetKeyCount() : 0; }

TrieInterface::Iterator* MultiValueTrie::CreateIterator(int32_t match_type) const {
  if (!loaded_) return nullptr;
  // The key trie decides which match types exist; a null from it is passed on. The new iterator
  // owns the inner one but only points to this trie, which must therefore outlive it.
  IteratorPtr inner(key_trie_->CreateIterator(match_type));
  if (inner == nullptr) return nullptr;
  return new KeyIterator(this, inner.release());
}

TrieInterface::BFSIterator* MultiValueTrie::CreateBFSIterator(
    const BFSIteratorOptions& /*options*/) const {
  return nullptr;
}

// Key ids are the key trie's own, so they pass through unchanged here, in Find and in the
// iterator's GetKeyId.
bool MultiValueTrie::GetKey(uint32_t key_id, std::string* key) const {
  return loaded_ && key_trie_->GetKey(key_id, key);
}

bool MultiValueTrie::Find(const char* key, int length, uint32_t* key_id) const {
  return loaded_ && key_trie_->Find(key, length, key_id);
}

bool MultiValueTrie::IsValidKey(const char* key, int length) const {
  return loaded_ && key_trie_->IsValidKey(key, length);
}

bool MultiValueTrie::IsValidWildcardKey(const char* key, int length) const {
  return loaded_ && key_trie_->IsValidWildcardKey(key, length);
}

bool MultiValueTrie::DecodeRun(uint32_t word, uint32_t* start, uint32_t* count) const {
  // With 2 pointer bits and 2 count bits, 0x4000000C gives start 0 and count 3; the masks drop the
  // run flag. The sum is taken in 64 bits, and a run may end exactly at value_count. An empty run
  // passes this test, so callers must check the count themselves.
  if ((word & kRunFlag) == 0) return false;
  const uint32_t pointer_mask = (1u << header_.pointer_bits) - 1;
  const uint32_t count_mask = (1u << header_.count_bits) - 1;
  *start = word & pointer_mask;
  *count = (word >> header_.pointer_bits) & count_mask;
  return uint64_t{*start} + *count <= header_.value_count && values_data_ != nullptr;
}

bool MultiValueTrie::GetValue(uint32_t key_id, int32_t value_index, MemoryChunk* value) const {
  if (!loaded_) return false;
  MemoryChunk word_chunk;
  if (!key_trie_->GetValue(key_id, 0, &word_chunk)) return false;
  uint32_t word;
  if (!ReadWord(word_chunk, &word)) return false;
  // A single-value word is the answer whatever value_index is; only runs look at the index.
  if ((word & kRunFlag) == 0) {
    if (value != nullptr) *value = word_chunk;
    return true;
  }
  uint32_t start, count;
  // An index outside the key's own run is refused, so a key never answers with another's value.
  if (!DecodeRun(word, &start, &count) || value_index < 0 ||
      static_cast<uint32_t>(value_index) >= count) {
    return false;
  }
  // A null `value` asks only whether the value exists.
  if (value == nullptr) return true;
  return SetChunkToWord(DecodeFixed32(values_data_ + (uint64_t{start} + value_index) * 4), value);
}

// ---- MultiValueTrie::KeyIterator

MultiValueTrie::KeyIterator::KeyIterator(const MultiValueTrie* trie, TrieInterface::Iterator* inner)
    : trie_(trie), inner_(inner) {}

MultiValueTrie::KeyIterator::~KeyIterator() {}

void MultiValueTrie::KeyIterator::ClearValues() {
  values_ = nullptr;
  value_count_ = 0;
  value_index_ = 0;
}

void MultiValueTrie::KeyIterator::LoadValues() {
  // On return either the inner iterator is at its end and there are no values, or value_count_ is
  // at least 1 and value_index_ is 0. Next and GetValue build on this.
  ClearValues();
  while (!inner_->IsEnd()) {
    uint32_t word;
    if (inner_->GetValue(&scratch_) && ReadWord(scratch_, &word)) {
      if ((word & kRunFlag) == 0) {
        // The word is copied into a member so that values_ can point to it and GetValue reads
        // single values and runs alike. The pointer leads into this very object, which is one
        // reason it must not be copied.
        slot_ = word;
        values_ = reinterpret_cast<const char*>(&slot_);
        value_count_ = 1;
        return;
      }
      uint32_t start, count;
      if (trie_->DecodeRun(word, &start, &count) && count > 0) {
        values_ = trie_->values_data() + uint64_t{start} * 4;
        value_count_ = count;
        return;
      }
    }
    inner_->Next();
  }
}

bool MultiValueTrie::KeyIterator::Push(const char* text, int length) {
  // A refused push returns before LoadValues, so the current values and index stay as they were.
  if (!inner_->Push(text, length)) return false;
  LoadValues();
  return true;
}

bool MultiValueTrie::KeyIterator::Pop() {
  // Values are not looked up again after a pop; there are none until the next Push or Next.
  ClearValues();
  return inner_->Pop();
}

bool MultiValueTrie::KeyIterator::GetValue(MemoryChunk* value) const {
  // Having nothing to give is not a failure: `value` is left untouched and the answer is still
  // true.
  if (inner_->IsEnd() || value == nullptr || value_count_ == 0) return true;
  return SetChunkToWord(DecodeFixed32(values_ + uint64_t{value_index_} * 4), value);
}

bool MultiValueTrie::KeyIterator::GetValueIndex(int32_t* value_index) const {
  if (value_index != nullptr) *value_index = static_cast<int32_t>(value_index_);
  return true;
}

void MultiValueTrie::KeyIterator::Next() {
  // While the run lasts the inner iterator stays put, so the key and key id repeat for each of its
  // values.
  if (value_index_ + 1 < value_count_) {
    ++value_index_;
    return;
  }
  inner_->Next();
  LoadValues();
}

void MultiValueTrie::KeyIterator::Reset() {
  ClearValues();
  inner_->Reset();
}

// ---- MultiValueTrieBuilder

bool MultiValueTrieBuilder::PrepareEntries(const Options& options,
                                           const std::vector<Entry>& entries,
                                           std::vector<Entry>* key_entries,
                                           MultiValueTrie::Header* header, MemoryChunk* values) {
  key_entries->clear();
  *header = MultiValueTrie::Header();
  // Named even without entries, so that the saved trie names its key trie and loads back.
  header->key_trie_type = options.key_trie_type;
  if (entries.empty()) {
    LOG(WARNING) << "There is no entry to build the trie.";
    *values = MemoryChunk();
    return true;
  }
  // The first pass checks the values and measures the runs, since both field widths must be known
  // before any run word can be packed. Single values are not counted: they live in the key trie.
  uint64_t total = 0;
  uint64_t longest = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<MemoryChunk>& entry_values = entries[i].values;
    if (entry_values.size() == 1 && !IsRunWord(entry_values[0])) {
      uint32_t word;
      if (!ReadWord(entry_values[0], &word)) {
        LOG(ERROR) << "Entry " << i << ": a single value must be 4 bytes.";
        return false;
      }
    } else if (!entry_values.empty()) {
      for (const MemoryChunk& value : entry_values) {
        if (value.size() < sizeof(uint32_t)) {
          LOG(ERROR) << "Entry " << i << ": every value must hold at least 4 bytes.";
          return false;
        }
      }
      total += entry_values.size();
      if (entry_values.size() > longest) longest = entry_values.size();
    }
  }
  // For runs of 3 values in total, the longest being 3, both widths are 2. The width covers
  // `total` itself, not just the last index, so 4 values already take 3 pointer bits.
  const uint32_t pointer_bits = BitsFor(total);
  const uint32_t count_bits = BitsFor(longest);
  if (pointer_bits + count_bits > MultiValueTrie::kMaxRunBits) {
    LOG(ERROR) << "The default number of bits for pointer value is not enough.";
    return false;
  }
  // The cast below cannot cut the size: a nonzero total has at least 1 count bit, which leaves 29
  // pointer bits at most, so total * 4 stays under 2^31.
  MemoryChunk array;
  if (total > 0 && !array.Resize(static_cast<uint32_t>(total * sizeof(uint32_t)))) {
    LOG(ERROR) << "Failed to allocate " << total << " values.";
    return false;
  }
  header->value_count = static_cast<uint32_t>(total);
  header->pointer_bits = pointer_bits;
  header->count_bits = count_bits;

  char* next_value = total > 0 ? array.mutable_data() : nullptr;
  uint32_t next_index = 0;
  key_entries->reserve(entries.size());
  // The test for a plain entry must stay the same as in the first pass. A run that was not counted
  // there would be written past the end of the array.
  for (const Entry& entry : entries) {
    if (entry.values.empty() || (entry.values.size() == 1 && !IsRunWord(entry.values[0]))) {
      key_entries->push_back(entry);
      continue;
    }
    const uint32_t count = static_cast<uint32_t>(entry.values.size());
    // A run of 3 at index 0 with 2 pointer bits becomes 0x40000000 | 3 << 2 = 0x4000000C.
    const uint32_t word = (next_index & ((1u << pointer_bits) - 1)) | MultiValueTrie::kRunFlag |
                          ((count & ((1u << count_bits) - 1)) << pointer_bits);
    Entry key_entry;
    key_entry.key = entry.key;
    key_entry.key_length = entry.key_length;
    key_entry.weight = entry.weight;
    key_entry.values.resize(1);
    if (!SetChunkToWord(word, &key_entry.values[0])) return false;
    key_entries->push_back(key_entry);
    for (const MemoryChunk& value : entry.values) {
      memcpy(next_value, value.data(), sizeof(uint32_t));
      next_value += sizeof(uint32_t);
    }
    next_index += count;
  }
  *values = array;
  return key_entries->size() == entries.size();
}

TrieInterface* MultiValueTrieBuilder::Build(const Options& options,
                                            std::vector<Entry>* entries) const {
  if (entries == nullptr) return nullptr;
  std::vector<Entry> key_entries;
  MultiValueTrie::Header header;
  MemoryChunk values;
  if (!PrepareEntries(options, *entries, &key_entries, &header, &values)) return nullptr;
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(options.key_trie_type));
  if (builder == nullptr) {
    LOG(ERROR) << "Invalid trie type name: " << options.key_trie_type;
    return nullptr;
  }
  // Default options: every byte but 0, no wildcard, label order, no inner kinds.
  const Options key_options;
  std::unique_ptr<TrieInterface> key_trie(builder->Build(key_options, &key_entries));
  if (key_trie == nullptr) {
    LOG(ERROR) << "Failed to build the key trie.";
    return nullptr;
  }
  // PrepareEntries makes one key entry per entry in the same order, so ids are handed back to the
  // caller's entries by position.
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].key_id = key_entries[i].key_id;
  return new MultiValueTrie(header, key_trie.release(), values);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
