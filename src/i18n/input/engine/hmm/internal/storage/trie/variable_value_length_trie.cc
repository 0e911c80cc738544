/*
 * Stores a trie's values outside the trie: the key trie maps each key to a 4-byte record offset,
 * and a phrase table holds the bytes at that offset. Reads go through the key trie first and then
 * through ResolveValue, while edits either overwrite a record in place or add a record and store
 * its offset under the key. Save writes the key trie and then the table, each preceded by its type
 * name, and Load reads them back in that order. Until a Load succeeds or the two-part constructor
 * is used, initialized_ is false and operations refuse. The builder fills the table first, because
 * the key trie can only be built once the offsets are known.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/variable_value_length_trie.h"

#include <cstring>
#include <memory>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/trie/composite_trie_util.h"
#include "i18n/input/engine/hmm/internal/storage/trie/read_typed_phrase_table.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using composite_trie::kAlignment;
using composite_trie::Padded;
using composite_trie::WritePadding;

// Size of the offset stored as a key's value. TypedPartSize also counts it as the length prefix of
// a type name, so changing it affects both the stored words and the computed sizes.
constexpr uint32_t kOffsetSize = 4;

// A part's type name (padded), its own form, and its padding.
template <typename Part>
bool WriteTypedPart(const Part& part, StoragePersisterInterface* persister) {
  const std::string name = part.GetTypeName();
  // The steps run in layout order and stop at the first failure. WritePadding works from
  // GetSerializedSize, so a part's Save has to write exactly that many bytes or whatever follows
  // is misplaced.
  return WriteAlignedLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()),
                                          kAlignment, persister) &&
         part.Save(persister) && WritePadding(part.GetSerializedSize(), persister);
}

template <typename Part>
uint64_t TypedPartSize(const Part& part) {
  // Mirrors WriteTypedPart and has to change with it. For a part named "DATrie" the name takes 4 +
  // 6 = 10 bytes before padding. The sum is kept in 64 bits until the caller narrows it.
  return Padded(kOffsetSize + part.GetTypeName().size()) + Padded(part.GetSerializedSize());
}

// The record offset held by a 4-byte chunk.
bool ReadOffset(const MemoryChunk& chunk, uint32_t* offset) {
  // Any other size is refused, so the copy below reads exactly one word. memcpy also avoids
  // assuming that the chunk's data is aligned.
  if (chunk.size() != kOffsetSize) return false;
  memcpy(offset, chunk.data(), kOffsetSize);
  return true;
}

}  // namespace

// ---- VariableValueLengthTrie

VariableValueLengthTrie::VariableValueLengthTrie() {}

// Takes ownership of both parts. Neither may be null, because the methods check only initialized_
// before using them, and the key trie's values must be offsets into this table.
VariableValueLengthTrie::VariableValueLengthTrie(TrieInterface* key_trie,
                                                 PhraseTableInterface* value_table)
    : initialized_(true), key_trie_(key_trie), value_table_(value_table) {}

VariableValueLengthTrie::~VariableValueLengthTrie() {}

// Returns the number of bytes consumed, or 0 on refusal with the cause kept in load_error_. Both
// parts are read into locals first, so a refused load leaves the earlier contents in place and
// usable.
uint32_t VariableValueLengthTrie::Load(const MemoryChunk& chunk) {
  auto refuse = [this](const std::string& cause) {
    load_error_ = cause;
    return 0u;
  };
  // The key trie may itself be a composite whose Load comes back here, with the depth decided by
  // the data. The guard limits that recursion and has to stay alive until this call returns.
  composite_trie::NestedLoadGuard guard;
  if (!guard.ok()) return refuse("composite tries nested too deep");
  uint32_t offset = 0;
  std::string name;
  // The same offset runs through all four reads, each one starting where the previous one ended,
  // so their order is the file layout.
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), kAlignment, &offset, &name)) {
    return refuse("bad key trie type name");
  }
  std::string key_trie_error;
  std::unique_ptr<TrieInterface> key_trie(
      ReadTypedTrie(chunk, name, kAlignment, &offset, &key_trie_error));
  // Causes are chained: a truncated DATrie part gives a text that starts with "key trie: DATrie:
  // ".
  if (key_trie == nullptr) return refuse("key trie: " + key_trie_error);
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), kAlignment, &offset, &name)) {
    return refuse("bad value table type name");
  }
  std::unique_ptr<PhraseTableInterface> value_table(
      ReadTypedPhraseTable(chunk, name, kAlignment, &offset));
  if (value_table == nullptr) return refuse("value table refused");
  // From here on nothing can be refused, so the two parts are replaced together and never mixed
  // with those of an earlier load.
  key_trie_ = std::move(key_trie);
  value_table_ = std::move(value_table);
  initialized_ = true;
  load_error_.clear();
  return offset;
}

bool VariableValueLengthTrie::Save(StoragePersisterInterface* persister) const {
  // Before initialization the part pointers are null, so this check has to come before they are
  // dereferenced below.
  if (persister == nullptr || !initialized_) return false;
  return WriteTypedPart(*key_trie_, persister) && WriteTypedPart(*value_table_, persister);
}

uint32_t VariableValueLengthTrie::GetSerializedSize() const {
  if (!initialized_) return 0;
  return static_cast<uint32_t>(TypedPartSize(*key_trie_) + TypedPartSize(*value_table_));
}

uint32_t VariableValueLengthTrie::GetKeyCount() const {
  return initialized_ ? key_trie_->GetKeyCount() : 0;
}

TrieInterface::Iterator* VariableValueLengthTrie::CreateIterator(int32_t match_type) const {
  if (!initialized_) return nullptr;
  // The key trie's own iterator would yield record offsets as values, so it is wrapped with a
  // pointer to this trie instead of being returned directly. A match type for which the key trie
  // gives no iterator yields null here too.
  IteratorPtr inner(key_trie_->CreateIterator(match_type));
  return inner == nullptr ? nullptr : new KeyIterator(this, inner.release());
}

TrieInterface::BFSIterator* VariableValueLengthTrie::CreateBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!initialized_) return nullptr;
  BFSIteratorPtr inner(key_trie_->CreateBFSIterator(options));
  return inner == nullptr ? nullptr : new BFSKeyIterator(this, inner.release());
}

bool VariableValueLengthTrie::GetKey(uint32_t key_id, std::string* key) const {
  return initialized_ && key_trie_->GetKey(key_id, key);
}

bool VariableValueLengthTrie::GetValue(uint32_t key_id, int32_t value_index,
                                       MemoryChunk* value) const {
  if (!initialized_) return false;
  MemoryChunk offset;
  // The key trie's value is only the offset word; ResolveValue turns it into the record's bytes.
  // With a null `value` this just checks that the record exists.
  return key_trie_->GetValue(key_id, value_index, &offset) && ResolveValue(offset, value);
}

bool VariableValueLengthTrie::Find(const char* key, int length, uint32_t* key_id) const {
  return initialized_ && key_trie_->Find(key, length, key_id);
}

bool VariableValueLengthTrie::IsValidKey(const char* key, int length) const {
  return initialized_ && key_trie_->IsValidKey(key, length);
}

bool VariableValueLengthTrie::IsValidWildcardKey(const char* key, int length) const {
  return initialized_ && key_trie_->IsValidWildcardKey(key, length);
}

TrieInterface::Editor* VariableValueLengthTrie::CreateEditor() {
  if (!initialized_) return nullptr;
  EditorPtr key_editor(key_trie_->CreateEditor());
  // Match type 0 gives the iterator that EditorImpl::Update uses to look up one whole key. Both
  // helpers are held by smart pointers, so if one is missing the other is freed.
  IteratorPtr exact_iterator(key_trie_->CreateIterator(0));
  if (key_editor == nullptr || exact_iterator == nullptr) return nullptr;
  return new EditorImpl(this, key_editor.release(), exact_iterator.release());
}

// Copies the record into `value`, so the result does not point into the table. Fails for an offset
// chunk that is not 4 bytes or an offset the table does not accept.
bool VariableValueLengthTrie::ResolveValue(const MemoryChunk& offset, MemoryChunk* value) const {
  uint32_t record_offset;
  if (!initialized_ || !ReadOffset(offset, &record_offset)) return false;
  const char* data = nullptr;
  uint32_t length = 0;
  if (!value_table_->GetPhrase(record_offset, &data, &length)) return false;
  if (value == nullptr) return true;
  if (!value->Resize(length)) return false;
  // An empty record is a success. Returning here keeps the null check below from turning it into a
  // failure.
  if (length == 0) return true;
  char* out = value->mutable_data();
  if (out == nullptr) return false;
  memcpy(out, data, length);
  return true;
}

// Adds the record first, since its offset is what the key will store. `offset` is assigned only
// after every step has succeeded.
bool VariableValueLengthTrie::AddValue(const MemoryChunk& value, MemoryChunk* offset) {
  uint32_t record_offset = 0;
  if (!initialized_ || !value_table_->AddPhrase(value.data(), value.size(), &record_offset)) {
    return false;
  }
  MemoryChunk word;
  if (!word.Resize(kOffsetSize)) return false;
  char* data = word.mutable_data();
  if (data == nullptr) return false;
  // Stores the word in the machine's own byte order, which is how ReadOffset reads it back.
  memcpy(data, &record_offset, kOffsetSize);
  *offset = word;
  return true;
}

// Replaces a record without moving it, so the offset in the key trie stays valid. That works only
// when the new value has exactly the old length: a 4-byte record refuses a 5-byte value and also a
// 3-byte one.
bool VariableValueLengthTrie::OverwriteValue(const MemoryChunk& offset, const MemoryChunk& value) {
  uint32_t record_offset;
  if (!initialized_ || !ReadOffset(offset, &record_offset)) return false;
  char* record = nullptr;
  uint32_t length = 0;
  if (!value_table_->GetMutablePhrase(record_offset, &record, &length) || value.size() != length) {
    return false;
  }
  uint32_t at = 0;
  return WriteBytesAt(value.data(), length, length, &at, record);
}

// ---- VariableValueLengthTrie::EditorImpl

bool VariableValueLengthTrie::EditorImpl::Insert(
    const char* key, int length, const MemoryChunk& value, uint32_t* key_id,
    Callback2<unsigned int, unsigned int>* leaf_mover) {
  // Tries the in-place overwrite first, which adds no record and leaves the key trie alone. A new
  // key, or a value of another length, falls through to a new record whose offset goes to the key
  // trie's editor.
  if (Update(key, length, value)) return true;
  MemoryChunk offset;
  return trie_->AddValue(value, &offset) &&
         key_editor_->Insert(key, length, offset, key_id, leaf_mover);
}

bool VariableValueLengthTrie::EditorImpl::Update(const char* key, int length,
                                                 const MemoryChunk& value) {
  // The iterator is shared by successive calls and keeps its position, so without the reset this
  // key would be appended to the previous one.
  exact_iterator_->Reset();
  if (!exact_iterator_->Push(key, length) || exact_iterator_->IsEnd()) return false;
  // Reads the key's offset word into the member chunk, then overwrites the record it names.
  return exact_iterator_->GetValue(&offset_) && trie_->OverwriteValue(offset_, value);
}

bool VariableValueLengthTrie::EditorImpl::Remove(const char* key, int length) {
  // Only the key goes; the value table is not touched, so removal does not shrink it.
  return key_editor_->Remove(key, length);
}

// ---- VariableValueLengthTrieBuilder

TrieInterface* VariableValueLengthTrieBuilder::Build(const Options& options,
                                                     std::vector<Entry>* entries) const {
  // The default value_length of -1 is refused here, so callers have to set the record width
  // themselves.
  if (entries == nullptr || options.value_length < 0) return nullptr;
  std::unique_ptr<FixedPhraseTable> value_table(
      new FixedPhraseTable(static_cast<uint32_t>(options.value_length)));
  if (!value_table->Init()) return nullptr;
  // Runs parallel to `entries` by index, which the copying of ids at the end depends on.
  std::vector<Entry> key_entries(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const Entry& entry = (*entries)[i];
    if (entry.values.size() != 1) return nullptr;
    uint32_t record_offset = 0;
    const MemoryChunk& value = entry.values[0];
    if (!value_table->AddPhrase(value.data(), value.size(), &record_offset)) return nullptr;
    Entry& key_entry = key_entries[i];
    // Only the pointer is handed on, so the caller's key bytes must stay valid while the key trie
    // is being built.
    key_entry.key = entry.key;
    key_entry.key_length = entry.key_length;
    key_entry.values.resize(1);
    MemoryChunk& word = key_entry.values[0];
    if (!word.Resize(kOffsetSize) || word.mutable_data() == nullptr) return nullptr;
    memcpy(word.mutable_data(), &record_offset, kOffsetSize);
  }
  // Null for an empty or unknown name, and for "DartsCloneTrie", which has no builder here.
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(options.key_trie_type));
  if (builder == nullptr) return nullptr;
  // Starts from default options, so node_order and key_trie_type are not passed on. The key trie's
  // value length is always 4, the size of an offset: with a caller's value_length of 100 the table
  // gets that width while the key trie still stores 4-byte words.
  Options key_options;
  key_options.alphabet = options.alphabet;
  key_options.wildcard = options.wildcard;
  key_options.value_length = kOffsetSize;
  std::unique_ptr<TrieInterface> key_trie(builder->Build(key_options, &key_entries));
  // The size check keeps the loop below within key_entries. Ids are written back only now, so a
  // failed build leaves the caller's entries unchanged.
  if (key_trie == nullptr || key_entries.size() != entries->size()) return nullptr;
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].key_id = key_entries[i].key_id;
  return new VariableValueLengthTrie(key_trie.release(), value_table.release());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
