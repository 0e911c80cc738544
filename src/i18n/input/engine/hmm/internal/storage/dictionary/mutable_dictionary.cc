/*
 * Stores a many-to-many mapping between key strings and value strings, and edits it in place. Each
 * side has a trie, a slot table and a record table: a trie node's header names a run of slots, a
 * slot holds a record id, and a record starts with the linked node id on the other side. An entry
 * is therefore a pair of records, one per side, and edits must keep both in step. Reads go through
 * Table; changes go through EditorImpl, which drives one Side per trie. Loading or construction
 * must succeed before anything else returns data.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_io.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/port/callback.h"
#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_iterators.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/internal/storage/trie/read_typed_phrase_table.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using dictionary_utils::kKeyIdFlag;
using dictionary_utils::kNumValuesPerKeyBits;
using dictionary_utils::kValuePositionMask;

namespace {

// Bytes at the start of a node value that pack the run's offset and count into one 32-bit word.
constexpr uint32_t kHeaderSize = 4;
// Bytes of the optional fingerprint that sits between the header and the value data. Whether a
// side has it depends on the attribute flags in the meta data, so the prefix is 4 or 6 bytes long.
constexpr uint32_t kFingerprintSize = 2;

}  // namespace

namespace mutable_dictionary_io {

bool IsLegacy(const DictionaryVersion& version) { return version.major <= 2; }

// Writes the type name, then the trie, then zeros up to the next multiple of 8. The name comes
// first because ReadTrieBlob needs it to choose which trie class to build.
bool WriteTypedTrie(const TrieInterface& trie, StoragePersisterInterface* out) {
  static const char kZeros[8] = {};
  const std::string name = trie.GetTypeName();
  if (!WriteAlignedLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()), 8, out) ||
      !trie.Save(out)) {
    return false;
  }
  // Padding is computed from the blob's own size, which works because the name block before it is
  // itself padded to 8. A 20-byte trie is followed by 4 zero bytes.
  const uint32_t padding = PaddingSize(trie.GetSerializedSize(), 8);
  return padding == 0 || out->Write(kZeros, padding);
}

bool WritePadded(uint32_t size, StoragePersisterInterface* out) {
  static const char kZeros[8] = {};
  const uint32_t padding = PaddingSize(size, 8);
  return padding == 0 || out->Write(kZeros, padding);
}

bool WriteTypedTable(const PhraseTableInterface& table, StoragePersisterInterface* out) {
  const std::string name = table.GetTypeName();
  return WriteAlignedLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()), 8,
                                          out) &&
         table.Save(out) && WritePadded(table.GetSerializedSize(), out);
}

// Must agree with what WriteTypedTrie and WriteTypedTable emit. The 4 is the length prefix of the
// name: a 5-byte name takes 9 bytes, padded to 16, and a 20-byte body takes 24, which gives 40.
uint64_t TypedSize(const std::string& name, uint32_t size) {
  return PaddedSize(4 + name.size(), 8) + PaddedSize(size, 8);
}

// Works on a copy of the offset and moves the caller's offset forward only on success. The caller
// owns the returned trie; null means that the name or the body could not be read.
TrieInterface* ReadTrieBlob(const MemoryChunk& chunk, uint32_t* offset) {
  std::string name;
  uint32_t at = *offset;
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), 8, &at, &name)) return nullptr;
  TrieInterface* trie = ReadTypedTrie(chunk, name, 8, &at);
  if (trie != nullptr) *offset = at;
  return trie;
}

PhraseTableInterface* ReadTableBlob(const MemoryChunk& chunk, uint32_t* offset) {
  std::string name;
  uint32_t at = *offset;
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), 8, &at, &name)) return nullptr;
  PhraseTableInterface* table = ReadTypedPhraseTable(chunk, name, 8, &at);
  if (table != nullptr) *offset = at;
  return table;
}

// Fills the meta data from either layout and sets the offset to the first byte after it. The tries
// and tables that follow are read the same way for both layouts.
bool ReadMetaData(const MemoryChunk& chunk, const DictionaryVersion& version,
                  proto::MutableDictionaryMetaData* meta_data, uint32_t* offset) {
  if (IsLegacy(version)) {
    if (chunk.size() < kLegacyMetaDataSize) {
      LOG(ERROR) << "Failed to load meta data for user dictionary.";
      return false;
    }
    // The legacy layout is six fixed 32-bit words. The first is decoded but not used here.
    uint32_t words[6];
    for (int i = 0; i < 6; ++i) words[i] = DecodeFixed32(chunk.data() + 4 * i);
    // The cast can produce a negative size: a stored 0xFFFFFFFF becomes -1. LoadByVersion rejects
    // negative sizes, so they must not be used before that check.
    meta_data->set_payload_size(static_cast<int32_t>(words[1]));
    meta_data->set_value_data_size(static_cast<int32_t>(words[2]));
    meta_data->set_has_key_attribute(words[3] != 0);
    meta_data->set_has_value_attribute(words[4] != 0);
    meta_data->set_entry_count(static_cast<int32_t>(words[5]));
    // The legacy words have no token category, so it is set to zero explicitly.
    meta_data->set_token_category(0);
    *offset = kLegacyMetaDataSize;
    return true;
  }
  std::string bytes;
  uint32_t at = 0;
  if (!ReadAlignedLengthPrefixedString(chunk.data(), chunk.size(), 8, &at, &bytes) ||
      at > chunk.size() || !meta_data->ParseFromString(bytes)) {
    return false;
  }
  *offset = at;
  return true;
}

// For the current layout the size depends on the serialized message, so it can change when a field
// such as the entry count changes.
uint32_t MetaDataSize(const proto::MutableDictionaryMetaData& meta_data,
                      const DictionaryVersion& version) {
  if (IsLegacy(version)) return kLegacyMetaDataSize;
  return static_cast<uint32_t>(PaddedSize(4 + meta_data.ByteSizeLong(), 8));
}

bool WriteMetaData(const proto::MutableDictionaryMetaData& meta_data,
                   StoragePersisterInterface* out) {
  const std::string meta = meta_data.SerializeAsString();
  return WriteAlignedLengthPrefixedString(meta.data(), static_cast<uint32_t>(meta.size()), 8, out);
}

}  // namespace mutable_dictionary_io

using namespace mutable_dictionary_io;  // NOLINT

// ---- Table

bool MutableDictionary::Table::ReadNode(uint32_t node, MemoryChunk* value, Run* run) const {
  if (!trie_->GetValue(node, 0, value) || value->size() < kHeaderSize) return false;
  const uint32_t header = DecodeFixed32(value->data());
  run->offset = header >> kNumValuesPerKeyBits;
  run->count = header & kValuePositionMask;
  return true;
}

bool MutableDictionary::Table::RecordIdAt(const Run& run, uint32_t position,
                                          uint32_t* record_id) const {
  if (position >= run.count) return false;
  // The sum is done in 64 bits so that a large offset cannot wrap around to a low slot. The limit
  // after it keeps the cast to a signed index from going negative.
  const uint64_t slot = uint64_t{run.offset} + position;
  if (slot > 0x7FFFFFFF) return false;
  // GetValue checks the index against the table and answers whether the slot is occupied.
  return slots_->GetValue(static_cast<int32_t>(slot), record_id);
}

// Follows position to slot, slot to record id, and record id to bytes. The length check is what
// lets callers decode the leading 4-byte link, and copy the payload behind it, without checking
// sizes again.
bool MutableDictionary::Table::RecordAt(const Run& run, uint32_t position,
                                        const char** record) const {
  uint32_t record_id;
  uint32_t length;
  return RecordIdAt(run, position, &record_id) && records_->GetPhrase(record_id, record, &length) &&
         length == record_length_;
}

// Scans the run in order and returns the first position whose record links to the given node. The
// position is relative to the run, not to the slot table. An unreadable record ends the search
// with false, even if a later one would match.
bool MutableDictionary::Table::FindLink(const Run& run, uint32_t linked, uint32_t* position) const {
  for (uint32_t i = 0; i < run.count; ++i) {
    const char* record;
    if (!RecordAt(run, i, &record)) return false;
    if (DecodeFixed32(record) == linked) {
      *position = i;
      return true;
    }
  }
  return false;
}

// ---- MutableDictionary

MutableDictionary::MutableDictionary() {}

// Takes ownership of all six objects. If one of them is null the dictionary stays unloaded, and
// the accessors then return false, zero or null.
MutableDictionary::MutableDictionary(const proto::MutableDictionaryMetaData& meta_data,
                                     TrieInterface* key_trie, TrieInterface* value_trie,
                                     PTable* key_slots, PTable* value_slots,
                                     PhraseTableInterface* key_records,
                                     PhraseTableInterface* value_records)
    : meta_data_(meta_data),
      key_trie_(key_trie),
      value_trie_(value_trie),
      key_slots_(key_slots),
      value_slots_(value_slots),
      key_records_(key_records),
      value_records_(value_records) {
  loaded_ = key_trie_ != nullptr && value_trie_ != nullptr && key_slots_ != nullptr &&
            value_slots_ != nullptr && key_records_ != nullptr && value_records_ != nullptr;
  if (loaded_) SetTables();
}

MutableDictionary::~MutableDictionary() {}

// Rebuilds the two Table views, which hold raw pointers into the owned objects. It must run again
// whenever those objects or the meta data sizes are replaced, or the views would point at freed
// memory.
void MutableDictionary::SetTables() {
  const uint32_t payload_size = static_cast<uint32_t>(std::max(0, meta_data_.payload_size()));
  // A key record is the 4-byte value node id followed by the payload, so a payload size of 6 gives
  // 10-byte records. A value record is just the 4-byte key node id, which is why payloads are
  // found through the key side.
  key_table_ = Table(key_trie_.get(), key_slots_.get(), key_records_.get(), 4 + payload_size,
                     kHeaderSize + (meta_data_.has_key_attribute() ? kFingerprintSize : 0));
  value_table_ = Table(value_trie_.get(), value_slots_.get(), value_records_.get(), 4,
                       kHeaderSize + (meta_data_.has_value_attribute() ? kFingerprintSize : 0));
}

int32_t MutableDictionary::Load(const MemoryChunk& data) {
  return LoadByVersion(data, CurrentVersion());
}

// Returns the number of bytes consumed, or 0 on failure. Everything is read into locals first, so
// a failed load leaves the previous contents usable. A successful one frees the old tries and
// tables, so editors and iterators created earlier must not be used afterwards.
int32_t MutableDictionary::LoadByVersion(const MemoryChunk& data,
                                         const DictionaryVersion& version) {
  proto::MutableDictionaryMetaData meta_data;
  uint32_t offset = 0;
  if (!ReadMetaData(data, version, &meta_data, &offset)) return 0;
  // The sizes feed record lengths and node value sizes, so they are bounded before anything is
  // built from them. Both ends of the range, 0 and 0xFFFF, are accepted.
  if (meta_data.payload_size() < 0 || meta_data.value_data_size() < 0 ||
      meta_data.payload_size() > 0xFFFF || meta_data.value_data_size() > 0xFFFF) {
    return 0;
  }
  std::unique_ptr<TrieInterface> key_trie(ReadTrieBlob(data, &offset));
  if (key_trie == nullptr) return 0;
  std::unique_ptr<TrieInterface> value_trie(ReadTrieBlob(data, &offset));
  if (value_trie == nullptr) return 0;
  std::unique_ptr<PTable> key_slots(new PTable());
  std::unique_ptr<PTable> value_slots(new PTable());
  // The slot tables have a fixed type, so they carry no type name, unlike the tries and record
  // tables around them.
  if (LoadPaddedObject(data, 8, &offset, key_slots.get()) == 0 ||
      LoadPaddedObject(data, 8, &offset, value_slots.get()) == 0) {
    return 0;
  }
  std::unique_ptr<PhraseTableInterface> key_records(ReadTableBlob(data, &offset));
  if (key_records == nullptr) return 0;
  std::unique_ptr<PhraseTableInterface> value_records(ReadTableBlob(data, &offset));
  if (value_records == nullptr || offset > data.size()) return 0;
  meta_data_ = meta_data;
  key_trie_ = std::move(key_trie);
  value_trie_ = std::move(value_trie);
  key_slots_ = std::move(key_slots);
  value_slots_ = std::move(value_slots);
  key_records_ = std::move(key_records);
  value_records_ = std::move(value_records);
  // Has to come after the moves, because it takes raw pointers from the members.
  SetTables();
  loaded_ = true;
  return static_cast<int32_t>(offset);
}

// The order of the blocks must match the order in which LoadByVersion reads them. Writing stops at
// the first failure, so the output may then hold a partial dictionary. The meta data goes out in
// the length-prefixed layout, not the legacy one.
bool MutableDictionary::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  return WriteMetaData(meta_data_, out) && WriteTypedTrie(*key_trie_, out) &&
         WriteTypedTrie(*value_trie_, out) && key_slots_->Save(out) &&
         WritePadded(key_slots_->GetSerializedSize(), out) && value_slots_->Save(out) &&
         WritePadded(value_slots_->GetSerializedSize(), out) &&
         WriteTypedTable(*key_records_, out) && WriteTypedTable(*value_records_, out);
}

int32_t MutableDictionary::GetSerializedSize() const {
  return GetSerializedSizeByVersion(CurrentVersion());
}

// Adds up the same blocks that Save writes, each with its padding. The version affects just the
// size of the meta data block.
int32_t MutableDictionary::GetSerializedSizeByVersion(const DictionaryVersion& version) const {
  if (!loaded_) return 0;
  const uint64_t size =
      MetaDataSize(meta_data_, version) +
      TypedSize(key_trie_->GetTypeName(), key_trie_->GetSerializedSize()) +
      TypedSize(value_trie_->GetTypeName(), value_trie_->GetSerializedSize()) +
      PaddedSize(key_slots_->GetSerializedSize(), 8) +
      PaddedSize(value_slots_->GetSerializedSize(), 8) +
      TypedSize(key_records_->GetTypeName(), key_records_->GetSerializedSize()) +
      TypedSize(value_records_->GetTypeName(), value_records_->GetSerializedSize());
  return static_cast<int32_t>(size);
}

int32_t MutableDictionary::GetEntryCount() const { return loaded_ ? meta_data_.entry_count() : 0; }

int32_t MutableDictionary::GetTokenCategory() const {
  return loaded_ ? meta_data_.token_category() : 0;
}

// The dictionary type reported here is the payload size in bytes.
int32_t MutableDictionary::GetDictionaryType() const {
  return loaded_ ? meta_data_.payload_size() : 0;
}

// Turns an entry id into its key node and value node. With kKeyIdFlag the id is a key node,
// otherwise a value node, and the low bits of the flags pick the link within that node's run. If
// key node 7 links to value nodes 3 and 9, then id 7 with kKeyIdFlag and position 1 gives the pair
// 7 and 9.
bool MutableDictionary::Resolve(uint32_t id, uint32_t flags, uint32_t* key_node,
                                uint32_t* value_node, const char** key_record) const {
  if (!loaded_) return false;
  const uint32_t position = flags & kValuePositionMask;
  MemoryChunk value;
  Run run;
  if ((flags & kKeyIdFlag) != 0) {
    const char* record;
    if (!key_table_.ReadNode(id, &value, &run) || !key_table_.RecordAt(run, position, &record)) {
      return false;
    }
    *key_node = id;
    *value_node = DecodeFixed32(record);
    if (key_record != nullptr) *key_record = record;
    return true;
  }
  const char* record;
  if (!value_table_.ReadNode(id, &value, &run) || !value_table_.RecordAt(run, position, &record)) {
    return false;
  }
  *key_node = DecodeFixed32(record);
  *value_node = id;
  // The payload lives in the key record, so an id from the value side needs one more search: in
  // the key's run, find the record that links back to this value node. Callers that need just the
  // node ids pass null and skip that cost.
  if (key_record == nullptr) return true;
  Run key_run;
  uint32_t key_position;
  return key_table_.ReadNode(*key_node, &value, &key_run) &&
         key_table_.FindLink(key_run, id, &key_position) &&
         key_table_.RecordAt(key_run, key_position, key_record);
}

// A key-side id already names the key node, so the trie is asked directly and the position bits
// are not checked. A value-side id has to be resolved to its key first.
bool MutableDictionary::GetKeyString(uint32_t id, uint32_t flags, std::string* out) const {
  uint32_t key_node, value_node;
  if (out == nullptr || !loaded_) return false;
  if ((flags & kKeyIdFlag) != 0) return key_trie_->GetKey(id, out);
  return Resolve(id, flags, &key_node, &value_node, nullptr) && key_trie_->GetKey(key_node, out);
}

bool MutableDictionary::GetValueString(uint32_t id, uint32_t flags, std::string* out) const {
  uint32_t key_node, value_node;
  if (out == nullptr || !loaded_) return false;
  if ((flags & kKeyIdFlag) == 0) return value_trie_->GetKey(id, out);
  return Resolve(id, flags, &key_node, &value_node, nullptr) &&
         value_trie_->GetKey(value_node, out);
}

// Copies the bytes after the record's 4-byte link. A null output is allowed and turns the call
// into a test of whether the entry exists. With a payload size of zero the output becomes empty
// and the call still succeeds.
bool MutableDictionary::GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  uint32_t key_node, value_node;
  const char* record;
  if (!Resolve(id, flags, &key_node, &value_node, &record)) return false;
  if (out == nullptr) return true;
  const uint32_t size = key_table_.record_length() - 4;
  if (!out->Resize(size)) return false;
  if (size != 0) std::memcpy(out->mutable_data(), record + 4, size);
  return true;
}

// The value data is whatever follows the header and the optional fingerprint in the value node. It
// belongs to the node, so all entries that share this value see the same data.
bool MutableDictionary::ValueDataOf(uint32_t value_node, MemoryChunk* out) const {
  MemoryChunk value;
  Run run;
  if (!value_table_.ReadNode(value_node, &value, &run)) return false;
  const uint32_t prefix = value_table_.prefix_length();
  if (value.size() < prefix) return false;
  *out = value.SubChunk(prefix, value.size() - prefix);
  return true;
}

bool MutableDictionary::FingerprintOf(uint32_t value_node, int16_t* out) const {
  if (!meta_data_.has_value_attribute()) return false;
  MemoryChunk value;
  Run run;
  if (!value_table_.ReadNode(value_node, &value, &run) ||
      value.size() < kHeaderSize + kFingerprintSize) {
    return false;
  }
  // Copied as raw bytes, matching how FindOrCreate writes it, because the position inside the node
  // value need not be aligned for a 16-bit read.
  std::memcpy(out, value.data() + kHeaderSize, sizeof(*out));
  return true;
}

// For a value-side id the node is the id itself, so the position bits play no part. Only a
// key-side id must be resolved to find the value node.
bool MutableDictionary::GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  uint32_t key_node, value_node = id;
  if (out == nullptr || !loaded_) return false;
  if ((flags & kKeyIdFlag) != 0 && !Resolve(id, flags, &key_node, &value_node, nullptr)) {
    return false;
  }
  return ValueDataOf(value_node, out);
}

bool MutableDictionary::GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const {
  uint32_t key_node, value_node = id;
  if (out == nullptr || !loaded_) return false;
  if ((flags & kKeyIdFlag) != 0 && !Resolve(id, flags, &key_node, &value_node, nullptr)) {
    return false;
  }
  return FingerprintOf(value_node, out);
}

// Returns how many links the node has on its own side, whatever position the flags carry. A node
// that cannot be read counts as zero.
int32_t MutableDictionary::GetEntryAttribute(uint32_t id, uint32_t flags) const {
  if (!loaded_) return 0;
  const Table& table = (flags & kKeyIdFlag) != 0 ? key_table_ : value_table_;
  MemoryChunk value;
  Run run;
  return table.ReadNode(id, &value, &run) ? static_cast<int32_t>(run.count) : 0;
}

bool MutableDictionary::GetPayloadByKeyAndValue(const char* key, int32_t key_length,
                                                const char* value, int32_t value_length,
                                                MemoryChunk* out) const {
  if (!loaded_) return false;
  uint32_t key_node, value_node, position;
  if (!key_trie_->Find(key, key_length, &key_node) ||
      !value_trie_->Find(value, value_length, &value_node)) {
    return false;
  }
  MemoryChunk node;
  Run run;
  if (!key_table_.ReadNode(key_node, &node, &run) ||
      !key_table_.FindLink(run, value_node, &position)) {
    return false;
  }
  // The position came from a run whose count was masked with kValuePositionMask, so it fits in the
  // position bits of the flags.
  return GetPayload(key_node, position | kKeyIdFlag, out);
}

// ---- Iterators

namespace {

// The entries of the trie iterator's nodes, one run after another. `Trie` is the depth-first
// or breadth-first trie iterator; `kKeySide` picks the side whose nodes the trie walks.
template <typename Base, typename TrieIterator, bool kKeySide>
class RunIterator : public Base {
 public:
  // Construction does not look for an entry. SkipToNodeWithEntries must run once before the first
  // read, and the dictionary must outlive the iterator.
  template <typename... BaseArgs>
  RunIterator(const MutableDictionary* dictionary, TrieIterator* trie_iterator, BaseArgs... args)
      : Base(args...), dictionary_(dictionary), trie_(trie_iterator) {}

  // The walked trie can give its own string directly. For the other side, the current record is
  // read for the linked node and that node's string is looked up by id.
  bool GetKeyString(std::string* out) const override {
    if (out == nullptr || !OnEntry()) return false;
    if (kKeySide) return trie_->GetKey(out);
    uint32_t node, key_node;
    return CurrentNode(&node) && Linked(&key_node) &&
           dictionary_->key_table().trie()->GetKey(key_node, out);
  }
  bool GetValueString(std::string* out) const override {
    if (out == nullptr || !OnEntry()) return false;
    if (!kKeySide) return trie_->GetKey(out);
    uint32_t value_node;
    return Linked(&value_node) && dictionary_->value_table().trie()->GetKey(value_node, out);
  }
  bool GetPayload(MemoryChunk* out) const override {
    EntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id.id, id.flags, out);
  }
  bool GetValueData(MemoryChunk* out) const override {
    EntryId id;
    return GetEntryId(&id) && dictionary_->GetValueData(id.id, id.flags, out);
  }
  bool GetValueAttribute(int16_t* out) const override {
    EntryId id;
    return GetEntryId(&id) && dictionary_->GetValueAttribute(id.id, id.flags, out);
  }
  bool GetEntryId(EntryId* out) const override {
    uint32_t node;
    if (out == nullptr || !OnEntry() || !CurrentNode(&node)) return false;
    out->id = node;
    // Builds the flags in the form that Resolve decodes, so an id taken here can be passed to the
    // dictionary's own accessors, as the payload and value data methods above do.
    out->flags = (position_ & kValuePositionMask) | (kKeySide ? kKeyIdFlag : 0);
    return true;
  }
  // Goes through the links of the current node before moving the trie. With nodes holding 2, 0 and
  // 1 links, the iterator yields two entries from the first node, skips the second and ends on the
  // single entry of the third.
  void Next() override {
    if (trie_->IsEnd()) return;
    if (++position_ < run_.count) return;
    trie_->Next();
    SkipToNodeWithEntries();
  }

 protected:
  const MutableDictionary::Table& table() const {
    return kKeySide ? dictionary_->key_table() : dictionary_->value_table();
  }
  bool OnEntry() const { return !trie_->IsEnd() && position_ < run_.count; }
  bool CurrentNode(uint32_t* node) const { return trie_->GetKeyId(node); }
  // The node on the other side linked by the current record.
  bool Linked(uint32_t* node) const {
    const char* record;
    if (!table().RecordAt(run_, position_, &record)) return false;
    *node = DecodeFixed32(record);
    return true;
  }
  void ClearRun() {
    run_ = MutableDictionary::Run();
    position_ = 0;
  }
  // Starts with the node the trie is on and does not step past it first, so Next must advance the
  // trie before calling this. Nodes that are unreadable or have no links are passed over. At the
  // end of the trie the run stays empty.
  void SkipToNodeWithEntries() {
    ClearRun();
    for (; !trie_->IsEnd(); trie_->Next()) {
      uint32_t node;
      MemoryChunk value;
      MutableDictionary::Run run;
      if (CurrentNode(&node) && table().ReadNode(node, &value, &run) && run.count != 0) {
        run_ = run;
        return;
      }
    }
  }

  const MutableDictionary* dictionary_;
  TrieIterator* trie_;
  // A copy of the header taken on arrival at the node. Later edits that move or resize the run are
  // not reflected in it.
  MutableDictionary::Run run_;
  uint32_t position_ = 0;
};

template <bool kKeySide>
using DFSIterator = mutable_iterators::DFSIterator<RunIterator, MutableDictionary, kKeySide>;
using BFSKeyIterator = mutable_iterators::BFSKeyIterator<RunIterator, MutableDictionary>;

}  // namespace

// Returns null when nothing is loaded or the trie offers no iterator of this type. The iterator
// keeps a pointer to this dictionary.
DictionaryInterface::Iterator* MutableDictionary::CreateKeyIterator(int32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = CreateTrieIteratorByType(key_trie_.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return new DFSIterator<true>(this, trie_iterator);
}

DictionaryInterface::Iterator* MutableDictionary::CreateValueIterator(int32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = CreateTrieIteratorByType(value_trie_.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return new DFSIterator<false>(this, trie_iterator);
}

DictionaryInterface::BFSIterator* MutableDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* trie_iterator =
      key_trie_->CreateBFSIterator(ToTrieBFSOptions(options));
  if (trie_iterator == nullptr) return nullptr;
  return new BFSKeyIterator(this, trie_iterator);
}

// ---- Editor

// One trie with its tables, its editor and exact iterator, as the editor changes it.
class MutableDictionary::Side {
 public:
  // Node values on one side all have the same size: header, optional fingerprint, then the fixed
  // value data. The scratch buffer is allocated once at that size. The trie may offer no editor or
  // iterator, so usable() has to be checked before other calls.
  Side(const Table& table, bool fingerprint, uint32_t data_size)
      : table_(table),
        fingerprint_(fingerprint),
        editor_(table.trie()->CreateEditor()),
        exact_(table.trie()->CreateIterator(0)),
        node_value_(table.prefix_length() + data_size, '\0') {}

  bool usable() const { return editor_ != nullptr && exact_ != nullptr; }
  const Table& table() const { return table_; }

  // Finds the node of `text`; in create mode adds it with no links. Reads its value into the
  // scratch node value.
  bool FindOrCreate(const char* text, int32_t length, bool create,
                    Callback2<unsigned int, unsigned int>* mover, uint32_t* node, bool* created) {
    *created = false;
    // The iterator still holds the text of the previous lookup, so it is reset before the new text
    // is pushed.
    exact_->Reset();
    if (exact_->Push(text, length) && !exact_->IsEnd() && exact_->GetKeyId(node)) {
      MemoryChunk value;
      Run run;
      // The scratch buffer must keep its fixed size, because later steps write at computed offsets
      // into it. A node with a value of another length is refused rather than loaded.
      if (!table_.ReadNode(*node, &value, &run) || value.size() != node_value_.size()) {
        return false;
      }
      node_value_.assign(value.data(), value.size());
      run_ = run;
      return true;
    }
    if (!create) return false;
    // The buffer may still hold another node's bytes. Zeros give the new node an empty run and
    // blank value data until the caller fills them in.
    std::fill(node_value_.begin(), node_value_.end(), '\0');
    if (fingerprint_) {
      // The fingerprint is derived from the text, so it is set once on creation. Later stores
      // write it back unchanged as part of the scratch value.
      const int16_t fingerprint = ValueFingerprint(text, static_cast<uint32_t>(length));
      std::memcpy(&node_value_[kHeaderSize], &fingerprint, sizeof(fingerprint));
    }
    run_ = Run();
    // Inserting can renumber existing nodes. The mover is passed along so that links naming the
    // old ids are corrected.
    if (!editor_->Insert(text, length, Scratch(), node, mover)) return false;
    *created = true;
    return true;
  }

  // Stores the scratch node value with the current run's header.
  bool Store(const char* text, int32_t length) {
    EncodeFixed32(&node_value_[0], EncodeHeader(run_));
    return editor_->Update(text, length, Scratch());
  }

  // Appends a record and its id at the run's end.
  bool Link(const std::string& record, uint32_t* record_id) {
    if (run_.count >= kMaxLinks) return false;
    if (!table_.records()->AddPhrase(record.data(), static_cast<uint32_t>(record.size()),
                                     record_id) ||
        *record_id > 0x7FFFFFFF) {
      return false;
    }
    // An empty run has no slots to extend, so a new range is allocated for it. Otherwise the id is
    // inserted at index count, which is the end. The range can come back changed, so the run is
    // read from it again and the caller must store the header.
    PTable::Range range = RangeOf(run_);
    const bool added = run_.count == 0
                           ? table_.slots()->AllocateValue(static_cast<int32_t>(*record_id), &range)
                           : table_.slots()->InsertValue(static_cast<int32_t>(*record_id),
                                                         static_cast<int32_t>(run_.count), &range);
    if (!added) return false;
    run_ = RunOf(range);
    return true;
  }

  // Takes the slot out of the run and leaves the record table alone, so the record ids of other
  // links stay as they are. The caller must then store the node or remove it, since its header in
  // the trie still describes the old run.
  bool Unlink(uint32_t position) {
    PTable::Range range = RangeOf(run_);
    if (!table_.slots()->RemoveValue(static_cast<int32_t>(position), &range)) return false;
    run_ = RunOf(range);
    // Resets the header of an empty run to the same form that a new node has.
    if (run_.count == 0) run_.offset = 0;
    return true;
  }

  bool Remove(const char* text, int32_t length) { return editor_->Remove(text, length); }

  Run& run() { return run_; }
  std::string& node_value() { return node_value_; }

 private:
  MemoryChunk Scratch() { return ChunkOf(node_value_); }

  Table table_;
  bool fingerprint_;
  EditorPtr editor_;
  IteratorPtr exact_;
  std::string node_value_;
  Run run_;
};

namespace {

// Renumbers the back links of a node that its trie editor moved: every record of the other side
// that named the old id names the new one.
class NodeIdUpdator {
 public:
  NodeIdUpdator(const MutableDictionary::Table& moved, const MutableDictionary::Table& other)
      : moved_(moved), other_(other) {}

  // If key node 5 becomes 8 and links to value nodes 2 and 4, the records in the runs of 2 and 4
  // that say 5 are rewritten to say 8. The node is read under its new id, so its value must
  // already be there when this is called.
  void Update(unsigned int old_id, unsigned int new_id) {
    if (old_id == new_id) return;
    MemoryChunk value;
    MutableDictionary::Run run;
    if (!moved_.ReadNode(new_id, &value, &run)) return;
    for (uint32_t i = 0; i < run.count; ++i) {
      const char* record;
      if (!moved_.RecordAt(run, i, &record)) return;
      MemoryChunk other_value;
      MutableDictionary::Run other_run;
      uint32_t position, record_id, length;
      char* back;
      if (!other_.ReadNode(DecodeFixed32(record), &other_value, &other_run) ||
          !other_.FindLink(other_run, old_id, &position) ||
          !other_.RecordIdAt(other_run, position, &record_id) ||
          !other_.records()->GetMutablePhrase(record_id, &back, &length) || length < 4) {
        return;
      }
      // Overwrites just the 4-byte link in place. Slots, headers and any payload behind the link
      // stay as they were.
      EncodeFixed32(back, new_id);
    }
  }

 private:
  MutableDictionary::Table moved_;
  MutableDictionary::Table other_;
};

}  // namespace

class MutableDictionary::EditorImpl : public DictionaryInterface::Editor {
 public:
  // Key nodes carry no value data, hence the 0 for the key side. The movers point at the updators
  // inside this object, so it must stay at one address while it lives. Each updator reads the
  // moved side first and fixes records on the other.
  explicit EditorImpl(MutableDictionary* dictionary)
      : dictionary_(dictionary),
        payload_size_(static_cast<uint32_t>(dictionary->meta_data_.payload_size())),
        data_size_(static_cast<uint32_t>(dictionary->meta_data_.value_data_size())),
        key_(dictionary->key_table_, dictionary->meta_data_.has_key_attribute(), 0),
        value_(dictionary->value_table_, dictionary->meta_data_.has_value_attribute(), data_size_),
        key_updator_(dictionary->key_table_, dictionary->value_table_),
        value_updator_(dictionary->value_table_, dictionary->key_table_),
        key_mover_(NewRepeatableCallback(&key_updator_, &NodeIdUpdator::Update)),
        value_mover_(NewRepeatableCallback(&value_updator_, &NodeIdUpdator::Update)),
        key_record_(4 + payload_size_, '\0'),
        value_record_(4, '\0') {}

  bool usable() const { return key_.usable() && value_.usable(); }

  // Creates the key, the value and the link as needed. If the entry already exists, its payload
  // and value data are overwritten, the entry count stays the same and the call returns true.
  bool Insert(const char* key, int32_t key_length, const char* value, int32_t value_length,
              const MemoryChunk& payload, const MemoryChunk& value_data) override {
    return Edit(key, key_length, value, value_length, &payload, &value_data, true);
  }
  // Passes false for create, so it changes an entry that is already there and returns false when
  // the key, the value or the link between them is absent.
  bool InsertOrUpdate(const char* key, int32_t key_length, const char* value, int32_t value_length,
                      const MemoryChunk& payload, const MemoryChunk& value_data) override {
    return Edit(key, key_length, value, value_length, &payload, &value_data, false);
  }
  // Leaves the value data as it is, because the null pointer makes WriteValueData do nothing.
  bool InsertOrUpdate(const char* key, int32_t key_length, const char* value, int32_t value_length,
                      const MemoryChunk& payload) override {
    return Edit(key, key_length, value, value_length, &payload, nullptr, false);
  }
  // Changes the data for all entries that share this value. Shorter input is accepted and replaces
  // just the leading bytes: with a data size of 8, a 3-byte input leaves the last 5 as they were.
  // Longer input is refused.
  bool UpdateValueData(const char* value, int32_t value_length,
                       const MemoryChunk& value_data) override {
    uint32_t node;
    bool created;
    if (!value_.FindOrCreate(value, value_length, false, value_mover_.get(), &node, &created)) {
      return false;
    }
    const uint32_t prefix = value_.table().prefix_length();
    std::string& scratch = value_.node_value();
    if (uint64_t{prefix} + value_data.size() > scratch.size()) return false;
    if (value_data.size() != 0) {
      std::memcpy(&scratch[prefix], value_data.data(), value_data.size());
    }
    return value_.Store(value, value_length);
  }
  bool Remove(const char* key, int32_t key_length, const char* value,
              int32_t value_length) override;
  void Release() override { delete this; }

 private:
  // Runs before any change is made. The exact size checks are what the later fixed-size copies
  // rely on; a null chunk means that this part is not supplied.
  bool Valid(const char* key, int32_t key_length, const char* value, int32_t value_length,
             const MemoryChunk* payload, const MemoryChunk* value_data) const {
    return (payload == nullptr || payload->size() == payload_size_) &&
           (value_data == nullptr || value_data->size() == data_size_) &&
           dictionary_->key_trie_->IsValidKey(key, key_length) &&
           dictionary_->value_trie_->IsValidKey(value, value_length);
  }

  // Touches the scratch value only; Store must follow for the data to reach the trie.
  void WriteValueData(const MemoryChunk* value_data) {
    if (value_data == nullptr || data_size_ == 0) return;
    std::memcpy(&value_.node_value()[value_.table().prefix_length()], value_data->data(),
                data_size_);
  }

  bool Edit(const char* key, int32_t key_length, const char* value, int32_t value_length,
            const MemoryChunk* payload, const MemoryChunk* value_data, bool create);
  bool Link(const char* key, int32_t key_length, const char* value, int32_t value_length,
            uint32_t key_node, uint32_t value_node, const MemoryChunk* payload,
            const MemoryChunk* value_data);
  // Removes a node that a failed insert created and left without links.
  void DropIfUnlinked(Side* side, bool created, const char* text, int32_t length) {
    if (created && side->run().count == 0) side->Remove(text, length);
  }

  MutableDictionary* dictionary_;
  // The two sizes are declared before the sides and record buffers because those are initialized
  // from them, and members are initialized in declaration order.
  uint32_t payload_size_;
  uint32_t data_size_;
  Side key_;
  Side value_;
  NodeIdUpdator key_updator_;
  NodeIdUpdator value_updator_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> key_mover_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> value_mover_;
  std::string key_record_;
  std::string value_record_;
};

bool MutableDictionary::EditorImpl::Edit(const char* key, int32_t key_length, const char* value,
                                         int32_t value_length, const MemoryChunk* payload,
                                         const MemoryChunk* value_data, bool create) {
  if (!Valid(key, key_length, value, value_length, payload, value_data)) return false;
  uint32_t key_node, value_node;
  bool key_created, value_created;
  if (!key_.FindOrCreate(key, key_length, create, key_mover_.get(), &key_node, &key_created)) {
    return false;
  }
  if (!value_.FindOrCreate(value, value_length, create, value_mover_.get(), &value_node,
                           &value_created)) {
    DropIfUnlinked(&key_, key_created, key, key_length);
    return false;
  }
  // Creating the value node moves no key node, but re-read the key node's run: a renumbering
  // may have rewritten its records.
  uint32_t key_position, value_position;
  const bool key_linked = key_.table().FindLink(key_.run(), value_node, &key_position);
  const bool value_linked = value_.table().FindLink(value_.run(), key_node, &value_position);
  // The entry counts as existing when each side links to the other. The payload is then changed
  // inside the key record, so the key node needs no store, while the value node is stored to save
  // its data.
  if (key_linked && value_linked) {
    if (payload != nullptr) {
      uint32_t record_id, length;
      char* record;
      if (!key_.table().RecordIdAt(key_.run(), key_position, &record_id) ||
          !key_.table().records()->GetMutablePhrase(record_id, &record, &length) ||
          length != 4 + payload_size_) {
        return false;
      }
      if (payload_size_ != 0) std::memcpy(record + 4, payload->data(), payload_size_);
    }
    WriteValueData(value_data);
    return value_.Store(value, value_length);
  }
  bool linked = create && Link(key, key_length, value, value_length, key_node, value_node, payload,
                               value_data);
  // Without create neither node can be new, so nothing is dropped in that case. After a failed
  // insert, a node added by this call is removed again, while one that existed before is kept.
  if (!linked) {
    DropIfUnlinked(&value_, value_created, value, value_length);
    DropIfUnlinked(&key_, key_created, key, key_length);
  }
  return linked;
}

bool MutableDictionary::EditorImpl::Link(const char* key, int32_t key_length, const char* value,
                                         int32_t value_length, uint32_t key_node,
                                         uint32_t value_node, const MemoryChunk* payload,
                                         const MemoryChunk* value_data) {
  // Both limits are checked before anything is written, so a full value side does not leave a key
  // link to undo.
  if (key_.run().count >= kMaxLinks || value_.run().count >= kMaxLinks) return false;
  EncodeFixed32(&key_record_[0], value_node);
  if (payload != nullptr && payload_size_ != 0) {
    std::memcpy(&key_record_[4], payload->data(), payload_size_);
  } else {
    // The record buffer is reused between calls, so an absent payload must be cleared or the
    // previous entry's bytes would be stored.
    std::fill(key_record_.begin() + 4, key_record_.end(), '\0');
  }
  const Run key_before = key_.run();
  uint32_t record_id;
  if (!key_.Link(key_record_, &record_id)) {
    key_.run() = key_before;
    return false;
  }
  if (!key_.Store(key, key_length)) {
    key_.Unlink(key_before.count);
    return false;
  }
  EncodeFixed32(&value_record_[0], key_node);
  const Run value_before = value_.run();
  // Saved because WriteValueData overwrites the scratch value, and a failed store must not leave
  // the new data in it.
  const std::string value_node_before = value_.node_value();
  bool value_ok = value_.Link(value_record_, &record_id);
  if (value_ok) {
    WriteValueData(value_data);
    value_ok = value_.Store(value, value_length);
    if (!value_ok) value_.Unlink(value_before.count);
  }
  if (!value_ok) {
    // Restore both sides as they were.
    value_.run() = value_before;
    value_.node_value() = value_node_before;
    // The new link was appended, so its position equals the old count: with 2 links before, it
    // sits at position 2. If the count returns to zero, nothing is stored here, and Edit drops the
    // node if this call created it.
    key_.Unlink(key_before.count);
    if (key_.run().count != 0) key_.Store(key, key_length);
    return false;
  }
  // Counts links, not strings: key a with values x and y, plus key b with value x, makes three
  // entries.
  dictionary_->meta_data_.set_entry_count(dictionary_->meta_data_.entry_count() + 1);
  return true;
}

bool MutableDictionary::EditorImpl::Remove(const char* key, int32_t key_length, const char* value,
                                           int32_t value_length) {
  uint32_t key_node, value_node;
  bool created;
  if (!key_.FindOrCreate(key, key_length, false, key_mover_.get(), &key_node, &created) ||
      !value_.FindOrCreate(value, value_length, false, value_mover_.get(), &value_node, &created)) {
    return false;
  }
  // Both links are found before anything changes.
  uint32_t key_position, value_position;
  if (!key_.table().FindLink(key_.run(), value_node, &key_position) ||
      !value_.table().FindLink(value_.run(), key_node, &value_position)) {
    return false;
  }
  if (!key_.Unlink(key_position) || !value_.Unlink(value_position)) return false;
  // A node that still has links gets its new header stored. One that lost its last link is removed
  // from its trie, so the string itself is no longer found.
  const bool key_ok =
      key_.run().count != 0 ? key_.Store(key, key_length) : key_.Remove(key, key_length);
  const bool value_ok = value_.run().count != 0 ? value_.Store(value, value_length)
                                                : value_.Remove(value, value_length);
  dictionary_->meta_data_.set_entry_count(dictionary_->meta_data_.entry_count() - 1);
  return key_ok && value_ok;
}

// Returns null if nothing is loaded or either trie cannot be edited. Otherwise the caller owns the
// editor and ends it with Release, which deletes it. The dictionary must outlive it.
DictionaryInterface::Editor* MutableDictionary::CreateEditor() {
  if (!loaded_) return nullptr;
  std::unique_ptr<EditorImpl> editor(new EditorImpl(this));
  return editor->usable() ? editor.release() : nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
