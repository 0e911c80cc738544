/*
 * Stores pairs of strings in one trie, so a string can be a key in some pairs and a value in
 * others. A trie node's value begins with an encoded run, a range of slots that hold record ids,
 * and a record holds the key node id, the value node id and the payload. A record is linked from
 * the runs of both its nodes, or once if the two strings are equal, so readers must compare the
 * ids in a record to learn which role a node plays in it. Iterators filter runs by role, while the
 * editor appends a record, links it, and then writes the changed runs back to the trie. Node ids
 * can change when a string is inserted, so the editor also rewrites the ids kept in records.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/port/callback.h"
#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_io.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_iterators.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using dictionary_utils::kKeyIdFlag;
using dictionary_utils::kValuePositionMask;
using namespace mutable_dictionary_io;  // NOLINT

namespace {

// A node value is the 4-byte encoded run, followed by a 2-byte fingerprint when the dictionary
// keeps them: 4 + 2 = 6.
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kNodeSizeWithFingerprint = 6;
// Key node id at byte 0, value node id at byte 4, payload from byte 8.
constexpr uint32_t kRecordHeader = 8;

// Both accessors yield trie node ids, not text; the string is recovered with the trie's GetKey.
// The record must have at least 8 readable bytes.
uint32_t KeyOf(const char* record) { return DecodeFixed32(record); }
uint32_t ValueOf(const char* record) { return DecodeFixed32(record + 4); }

}  // namespace

SingleTrieMutableDictionary::SingleTrieMutableDictionary() {}

// Takes ownership of the three parts, even if one of them is null. In that case loaded_ stays
// false, and lookups, sizes and factories answer false, 0 or null.
SingleTrieMutableDictionary::SingleTrieMutableDictionary(
    const proto::MutableDictionaryMetaData& meta_data, TrieInterface* trie, PTable* slots,
    PhraseTableInterface* records)
    : meta_data_(meta_data), trie_(trie), slots_(slots), records_(records) {
  loaded_ = trie_ != nullptr && slots_ != nullptr && records_ != nullptr;
  if (loaded_) SetTable();
}

SingleTrieMutableDictionary::~SingleTrieMutableDictionary() {}

// table_ borrows raw pointers from the three owning members, so it has to be rebuilt whenever they
// are replaced. With a 4-byte payload the record length passed here is 8 + 4 = 12.
void SingleTrieMutableDictionary::SetTable() {
  const uint32_t payload_size = static_cast<uint32_t>(std::max(0, meta_data_.payload_size()));
  table_ =
      Table(trie_.get(), slots_.get(), records_.get(), kRecordHeader + payload_size, kHeaderSize);
}

int32_t SingleTrieMutableDictionary::Load(const MemoryChunk& data) {
  return LoadByVersion(data, CurrentVersion());
}

// Returns the number of bytes consumed, or 0 on failure. All parts are read into locals and moved
// into the members only at the end, so a failed load leaves the previous content in place. A
// successful one destroys the old tables, so iterators and editors created earlier must not be
// used afterwards.
int32_t SingleTrieMutableDictionary::LoadByVersion(const MemoryChunk& data,
                                                   const DictionaryVersion& version) {
  proto::MutableDictionaryMetaData meta_data;
  uint32_t offset = 0;
  if (!ReadMetaData(data, version, &meta_data, &offset)) return 0;
  // Bounds the record length that SetTable derives: at most 8 + 65535 = 65543 bytes.
  if (meta_data.payload_size() < 0 || meta_data.payload_size() > 0xFFFF) return 0;
  std::unique_ptr<TrieInterface> trie(ReadTrieBlob(data, &offset));
  if (trie == nullptr) return 0;
  std::unique_ptr<PTable> slots(new PTable());
  if (LoadPaddedObject(data, 8, &offset, slots.get()) == 0) return 0;
  std::unique_ptr<PhraseTableInterface> records(ReadTableBlob(data, &offset));
  // The offset is returned as the consumed size, so it may not lie beyond the data.
  if (records == nullptr || offset > data.size()) return 0;
  meta_data_ = meta_data;
  trie_ = std::move(trie);
  slots_ = std::move(slots);
  records_ = std::move(records);
  SetTable();
  loaded_ = true;
  return static_cast<int32_t>(offset);
}

bool SingleTrieMutableDictionary::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  // The order must match LoadByVersion: metadata, trie, slots, records. Padding is written
  // separately for the slots because the loader expects them as an object padded to 8 bytes. The
  // chain stops at the first failed write, and what was already written stays in the output.
  return WriteMetaData(meta_data_, out) && WriteTypedTrie(*trie_, out) && slots_->Save(out) &&
         WritePadded(slots_->GetSerializedSize(), out) && WriteTypedTable(*records_, out);
}

int32_t SingleTrieMutableDictionary::GetSerializedSize() const {
  return GetSerializedSizeByVersion(CurrentVersion());
}

int32_t SingleTrieMutableDictionary::GetSerializedSizeByVersion(
    const DictionaryVersion& version) const {
  if (!loaded_) return 0;
  // Only the metadata size depends on the version; the terms follow the order in which Save writes
  // the parts.
  return static_cast<int32_t>(MetaDataSize(meta_data_, version) +
                              TypedSize(trie_->GetTypeName(), trie_->GetSerializedSize()) +
                              PaddedSize(slots_->GetSerializedSize(), 8) +
                              TypedSize(records_->GetTypeName(), records_->GetSerializedSize()));
}

int32_t SingleTrieMutableDictionary::GetEntryCount() const {
  return loaded_ ? meta_data_.entry_count() : 0;
}

int32_t SingleTrieMutableDictionary::GetTokenCategory() const {
  return loaded_ ? meta_data_.token_category() : 0;
}

int32_t SingleTrieMutableDictionary::GetDictionaryType() const {
  // The type reported is simply the payload size, so a dictionary with 4-byte payloads reports 4.
  return loaded_ ? meta_data_.payload_size() : 0;
}

// Resolves an entry id to its record: id is the node whose run is read, and the low bits of flags
// are the index in that run. The mask drops kKeyIdFlag, so the same lookup serves ids made from
// the key side and from the value side.
bool SingleTrieMutableDictionary::RecordOf(uint32_t id, uint32_t flags, const char** record) const {
  MemoryChunk value;
  Run run;
  return loaded_ && table_.ReadNode(id, &value, &run) &&
         table_.RecordAt(run, flags & kValuePositionMask, record);
}

bool SingleTrieMutableDictionary::GetKeyString(uint32_t id, uint32_t flags,
                                               std::string* out) const {
  if (out == nullptr || !loaded_) return false;
  // With kKeyIdFlag the id is already the key node, so the trie answers directly and the position
  // in flags is not checked. Without it the id is a value node, and the key has to come from the
  // record.
  if ((flags & kKeyIdFlag) != 0) return trie_->GetKey(id, out);
  const char* record;
  return RecordOf(id, flags, &record) && trie_->GetKey(KeyOf(record), out);
}

bool SingleTrieMutableDictionary::GetValueString(uint32_t id, uint32_t flags,
                                                 std::string* out) const {
  if (out == nullptr || !loaded_) return false;
  // Mirror image of GetKeyString: without kKeyIdFlag the id itself is the value node.
  if ((flags & kKeyIdFlag) == 0) return trie_->GetKey(id, out);
  const char* record;
  return RecordOf(id, flags, &record) && trie_->GetKey(ValueOf(record), out);
}

bool SingleTrieMutableDictionary::GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  const char* record;
  if (!RecordOf(id, flags, &record)) return false;
  // A null out turns the call into a test of whether the entry exists.
  if (out == nullptr) return true;
  const uint32_t size = table_.record_length() - kRecordHeader;
  if (!out->Resize(size)) return false;
  if (size != 0) std::memcpy(out->mutable_data(), record + kRecordHeader, size);
  return true;
}

// Reads the two bytes after the run header. A node that has served only as a key still has room
// for them, and they stay zero because the editor marks only value nodes here, so the result is
// then true with 0.
bool SingleTrieMutableDictionary::FingerprintOf(uint32_t node, int16_t* out) const {
  if (!meta_data_.has_value_attribute()) return false;
  MemoryChunk value;
  Run run;
  if (!table_.ReadNode(node, &value, &run) || value.size() < kNodeSizeWithFingerprint) {
    return false;
  }
  std::memcpy(out, value.data() + kHeaderSize, sizeof(*out));
  return true;
}

bool SingleTrieMutableDictionary::GetValueAttribute(uint32_t id, uint32_t flags,
                                                    int16_t* out) const {
  if (out == nullptr || !loaded_) return false;
  uint32_t node = id;
  // The fingerprint belongs to the value string, so an id from the key side must first go through
  // its record to reach the value node.
  if ((flags & kKeyIdFlag) != 0) {
    const char* record;
    if (!RecordOf(id, flags, &record)) return false;
    node = ValueOf(record);
  }
  return FingerprintOf(node, out);
}

// Counts the links of the node in both roles and ignores the flags: a string that is the key of
// two records and the value of a third gives 3.
int32_t SingleTrieMutableDictionary::GetEntryAttribute(uint32_t id, uint32_t) const {
  MemoryChunk value;
  Run run;
  return loaded_ && table_.ReadNode(id, &value, &run) ? static_cast<int32_t>(run.count) : 0;
}

namespace {

// The position in the run of the first record {key, value}.
bool FindRecord(const MutableDictionary::Table& table, const MutableDictionary::Run& run,
                uint32_t key, uint32_t value, uint32_t* position) {
  // Both ids are compared because the run also holds records in which this node plays the other
  // role. The scan is linear in the run length, and an unreadable record ends it as not found.
  for (uint32_t i = 0; i < run.count; ++i) {
    const char* record;
    if (!table.RecordAt(run, i, &record)) return false;
    if (KeyOf(record) == key && ValueOf(record) == value) {
      *position = i;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SingleTrieMutableDictionary::GetPayloadByKeyAndValue(const char* key, int32_t key_length,
                                                          const char* value, int32_t value_length,
                                                          MemoryChunk* out) const {
  if (!loaded_) return false;
  uint32_t key_node, value_node, position;
  if (!trie_->Find(key, key_length, &key_node) || !trie_->Find(value, value_length, &value_node)) {
    return false;
  }
  MemoryChunk node;
  Run run;
  // Searching the key node's run is enough, since a record is always linked from its key node. The
  // position found there is combined with kKeyIdFlag to form an ordinary entry id for GetPayload.
  return table_.ReadNode(key_node, &node, &run) &&
         FindRecord(table_, run, key_node, value_node, &position) &&
         GetPayload(key_node, position | kKeyIdFlag, out);
}

// ---- Iterators

namespace {

// The records of each trie node's run that name the node in the iterator's role.
template <typename Base, typename TrieIterator, bool kKeySide>
class RoleIterator : public Base {
 public:
  // Trailing arguments go to the base class: the depth-first shell passes none, the breadth-first
  // shell passes the trie iterator to its forwarder. The run starts empty, so there is no current
  // entry until a Push, SelectColumn or Next has looked for a node.
  template <typename... BaseArgs>
  RoleIterator(const SingleTrieMutableDictionary* dictionary, TrieIterator* trie_iterator,
               BaseArgs... args)
      : Base(args...), dictionary_(dictionary), trie_(trie_iterator) {}

  bool GetKeyString(std::string* out) const override {
    const char* record;
    if (out == nullptr || !Current(&record)) return false;
    // On the key side the trie iterator already stands on the key; on the value side the key is
    // looked up through the id in the record.
    if (kKeySide) return trie_->GetKey(out);
    return dictionary_->table().trie()->GetKey(KeyOf(record), out);
  }
  bool GetValueString(std::string* out) const override {
    const char* record;
    if (out == nullptr) return false;
    if (!Current(&record)) {
      // Being past the last entry is a normal false. The error is logged only when the position
      // lies inside a run but its record can't be read.
      if (kKeySide && OnRun()) LOG(ERROR) << "Failed to get value node ID.";
      return false;
    }
    if (!kKeySide) return trie_->GetKey(out);
    if (!dictionary_->table().trie()->GetKey(ValueOf(record), out)) {
      LOG(ERROR) << "Failed to get value by " << ValueOf(record);
      return false;
    }
    return true;
  }
  bool GetPayload(MemoryChunk* out) const override {
    EntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id.id, id.flags, out);
  }
  bool GetValueData(MemoryChunk* out) const override {
    const char* record;
    if (out == nullptr || !Current(&record)) return false;
    // Entries here carry no value data, so a valid entry succeeds with an emptied chunk; the
    // editor's Insert refuses non-empty value data.
    out->Reset();
    return true;
  }
  bool GetValueAttribute(int16_t* out) const override {
    const char* record;
    return out != nullptr && Current(&record) && dictionary_->FingerprintOf(ValueOf(record), out);
  }
  bool GetEntryId(EntryId* out) const override {
    const char* record;
    if (out == nullptr || !Current(&record)) return false;
    out->id = node_;
    // The position counts all links of the run, including those of the other role, because
    // RecordOf indexes the same unfiltered run. If link 0 names the node as value and link 1 as
    // key, the first entry of a key iterator has position 1.
    out->flags = (position_ & kValuePositionMask) | (kKeySide ? kKeyIdFlag : 0);
    return true;
  }
  // Uses up the matching records of the current run before the trie iterator moves, so a key with
  // three values yields three entries in a row.
  void Next() override {
    if (trie_->IsEnd()) return;
    ++position_;
    if (SkipToOwnRecord()) return;
    trie_->Next();
    SkipToNodeWithEntries();
  }

 protected:
  bool OnRun() const { return !trie_->IsEnd() && position_ < run_.count; }
  bool Current(const char** record) const {
    return OnRun() && dictionary_->table().RecordAt(run_, position_, record);
  }
  // From the current position, the first record naming the node in this role.
  bool SkipToOwnRecord() {
    for (; position_ < run_.count; ++position_) {
      const char* record;
      if (!dictionary_->table().RecordAt(run_, position_, &record)) continue;
      // A record whose key and value are the same node matches on either side, so both kinds of
      // iterator return it.
      if ((kKeySide ? KeyOf(record) : ValueOf(record)) == node_) return true;
    }
    return false;
  }
  void ClearRun() {
    run_ = MutableDictionary::Run();
    position_ = 0;
  }
  // Starts at the trie iterator's current node, not the one after it, so Next must advance the
  // trie first. Nodes whose run has only records of the other role are passed over: with the
  // single pair "a" to "b", a key iterator stops at "a" and skips "b".
  void SkipToNodeWithEntries() {
    ClearRun();
    for (; !trie_->IsEnd(); trie_->Next()) {
      MemoryChunk value;
      MutableDictionary::Run run;
      if (trie_->GetKeyId(&node_) && dictionary_->table().ReadNode(node_, &value, &run) &&
          run.count != 0) {
        run_ = run;
        position_ = 0;
        if (SkipToOwnRecord()) return;
      }
    }
    // Without this, a run from the last rejected node would stay behind once the trie is
    // exhausted.
    ClearRun();
  }

  // Neither pointer is owned here. The iterator shells take care of the trie iterator, and the
  // dictionary must outlive this object.
  const SingleTrieMutableDictionary* dictionary_;
  TrieIterator* trie_;
  MutableDictionary::Run run_;
  uint32_t position_ = 0;
  uint32_t node_ = 0;
};

template <bool kKeySide>
using DFSIterator =
    mutable_iterators::DFSIterator<RoleIterator, SingleTrieMutableDictionary, kKeySide>;
using BFSKeyIterator = mutable_iterators::BFSKeyIterator<RoleIterator, SingleTrieMutableDictionary>;

}  // namespace

DictionaryInterface::Iterator* SingleTrieMutableDictionary::CreateKeyIterator(int32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie = CreateTrieIteratorByType(trie_.get(), type);
  return trie == nullptr ? nullptr : new DFSIterator<true>(this, trie);
}

DictionaryInterface::Iterator* SingleTrieMutableDictionary::CreateValueIterator(
    int32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie = CreateTrieIteratorByType(trie_.get(), type);
  return trie == nullptr ? nullptr : new DFSIterator<false>(this, trie);
}

DictionaryInterface::BFSIterator* SingleTrieMutableDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* trie = trie_->CreateBFSIterator(ToTrieBFSOptions(options));
  return trie == nullptr ? nullptr : new BFSKeyIterator(this, trie);
}

// ---- Editor

// A node being edited: its id, its value (scratch) and its run.
struct EditNode {
  uint32_t id = 0;
  std::string value;
  MutableDictionary::Run run;
  // Set only when the current edit inserted the node, so that a rollback removes new strings and
  // leaves older ones alone.
  bool created = false;
};

// Applies changes in the order record, slots, trie, and undoes the links if a later step fails.
// The node and record buffers are members reused by each call, so one editor can't serve
// overlapping calls.
class SingleTrieMutableDictionary::EditorImpl : public DictionaryInterface::Editor {
 public:
  // Holds a copy of the dictionary's table, whose pointers are valid only until the next load. The
  // initializers of node_size_ and record_ depend on the metadata and on payload_size_, which must
  // therefore stay declared before record_. Either trie helper may come back null, which usable()
  // reports.
  explicit EditorImpl(SingleTrieMutableDictionary* dictionary)
      : dictionary_(dictionary),
        table_(dictionary->table_),
        payload_size_(static_cast<uint32_t>(dictionary->meta_data_.payload_size())),
        node_size_(dictionary->meta_data_.has_key_attribute() ||
                           dictionary->meta_data_.has_value_attribute()
                       ? kNodeSizeWithFingerprint
                       : kHeaderSize),
        editor_(dictionary->trie_->CreateEditor()),
        exact_(dictionary->trie_->CreateIterator(0)),
        mover_(NewRepeatableCallback(this, &EditorImpl::Renumber)),
        record_(kRecordHeader + payload_size_, '\0') {}

  bool usable() const { return editor_ != nullptr && exact_ != nullptr; }

  bool Insert(const char* key, int32_t key_length, const char* value, int32_t value_length,
              const MemoryChunk& payload, const MemoryChunk& value_data) override {
    if (value_data.size() != 0) return false;
    return Edit(key, key_length, value, value_length, payload, true);
  }
  bool InsertOrUpdate(const char* key, int32_t key_length, const char* value, int32_t value_length,
                      const MemoryChunk& payload, const MemoryChunk& /*value_data*/) override {
    return Edit(key, key_length, value, value_length, payload, false);
  }
  bool InsertOrUpdate(const char* key, int32_t key_length, const char* value, int32_t value_length,
                      const MemoryChunk& payload) override {
    return Edit(key, key_length, value, value_length, payload, false);
  }
  bool UpdateValueData(const char*, int32_t, const MemoryChunk&) override { return false; }
  bool Remove(const char* key, int32_t key_length, const char* value,
              int32_t value_length) override;
  void Release() override { delete this; }

 private:
  // Looks the text up afresh and copies the node's value bytes into the scratch node. A value
  // whose size differs from node_size_ counts as not found, which lets MarkRole and Store write at
  // fixed offsets.
  bool Find(const char* text, int32_t length, EditNode* node) {
    exact_->Reset();
    MemoryChunk value;
    if (!exact_->Push(text, length) || exact_->IsEnd() || !exact_->GetKeyId(&node->id) ||
        !table_.ReadNode(node->id, &value, &node->run) || value.size() != node_size_) {
      return false;
    }
    node->value.assign(value.data(), value.size());
    return true;
  }
  bool FindOrCreate(const char* text, int32_t length, bool create, EditNode* node) {
    node->created = false;
    if (Find(text, length, node)) return true;
    if (!create) return false;
    node->value.assign(node_size_, '\0');
    node->run = MutableDictionary::Run();
    // Inserting can move existing nodes, in which case the trie calls Renumber through mover_. Ids
    // read before this call may be stale after it.
    if (!editor_->Insert(text, length, ChunkOf(node->value), &node->id, mover_.get())) {
      return false;
    }
    node->created = true;
    return true;
  }
  // Writes the string's fingerprint into the node value when the role keeps one.
  void MarkRole(const char* text, int32_t length, bool fingerprint, EditNode* node) {
    // Changes only the scratch copy; the fingerprint reaches the trie with the next Store.
    if (!fingerprint || node_size_ < kNodeSizeWithFingerprint) return;
    const int16_t value = ValueFingerprint(text, static_cast<uint32_t>(length));
    std::memcpy(&node->value[kHeaderSize], &value, sizeof(value));
  }
  bool Store(const char* text, int32_t length, EditNode* node) {
    // Only the first four bytes are replaced, so a fingerprint set earlier survives a change of
    // the run.
    EncodeFixed32(&node->value[0], EncodeHeader(node->run));
    return editor_->Update(text, length, ChunkOf(node->value));
  }
  // The first link allocates a range, and later ones are inserted at index count, that is at the
  // end. The slot table updates the range it is given, so the run is taken back from it, and the
  // node must be stored afterwards for the trie to see the change.
  bool AddToRun(uint32_t record_id, EditNode* node) {
    PTable::Range range = RangeOf(node->run);
    const bool added =
        node->run.count == 0
            ? table_.slots()->AllocateValue(static_cast<int32_t>(record_id), &range)
            : table_.slots()->InsertValue(static_cast<int32_t>(record_id),
                                          static_cast<int32_t>(node->run.count), &range);
    if (added) node->run = RunOf(range);
    return added;
  }
  bool RemoveFromRun(uint32_t position, EditNode* node) {
    PTable::Range range = RangeOf(node->run);
    if (!table_.slots()->RemoveValue(static_cast<int32_t>(position), &range)) return false;
    node->run = RunOf(range);
    // An empty run keeps no old slot position in its header.
    if (node->run.count == 0) node->run.offset = 0;
    return true;
  }
  // A string stays in the trie only while some record links to it, so a node whose run became
  // empty is removed instead of stored.
  bool StoreOrDrop(const char* text, int32_t length, EditNode* node) {
    return node->run.count != 0 ? Store(text, length, node) : editor_->Remove(text, length);
  }
  void DropIfUnlinked(const char* text, int32_t length, EditNode* node) {
    if (node->created && node->run.count == 0) editor_->Remove(text, length);
  }
  bool OverwritePayload(const EditNode& node, uint32_t position, const MemoryChunk& payload) {
    uint32_t record_id, length;
    char* record;
    if (!table_.RecordIdAt(node.run, position, &record_id) ||
        !table_.records()->GetMutablePhrase(record_id, &record, &length) ||
        length != kRecordHeader + payload_size_) {
      return false;
    }
    if (payload_size_ != 0) std::memcpy(record + kRecordHeader, payload.data(), payload_size_);
    return true;
  }
  bool AppendRecord(uint32_t key, uint32_t value, const MemoryChunk& payload, uint32_t* record_id) {
    EncodeFixed32(&record_[0], key);
    EncodeFixed32(&record_[4], value);
    // The buffer is reused, so the payload of the previous record must be cleared first.
    std::fill(record_.begin() + kRecordHeader, record_.end(), '\0');
    if (payload.size() == payload_size_ && payload_size_ != 0) {
      std::memcpy(&record_[kRecordHeader], payload.data(), payload_size_);
    }
    return table_.records()->AddPhrase(record_.data(), static_cast<uint32_t>(record_.size()),
                                       record_id) &&
           *record_id <= 0x7FFFFFFF;
  }
  void Counted(int delta) {
    dictionary_->meta_data_.set_entry_count(dictionary_->meta_data_.entry_count() + delta);
  }

  bool Edit(const char* key, int32_t key_length, const char* value, int32_t value_length,
            const MemoryChunk& payload, bool create);

  // Every record of the moved node's run naming the old id names the new one.
  void Renumber(unsigned int old_id, unsigned int new_id) {
    if (old_id == new_id) return;
    MemoryChunk value;
    MutableDictionary::Run run;
    if (!table_.ReadNode(new_id, &value, &run)) return;
    for (uint32_t i = 0; i < run.count; ++i) {
      uint32_t record_id, length;
      char* record;
      if (!table_.RecordIdAt(run, i, &record_id) ||
          !table_.records()->GetMutablePhrase(record_id, &record, &length) ||
          length < kRecordHeader) {
        return;
      }
      // The fields are tested independently because a pair of equal strings holds the id twice:
      // {5, 5} must become {9, 9}.
      if (KeyOf(record) == old_id) EncodeFixed32(record, new_id);
      if (ValueOf(record) == old_id) EncodeFixed32(record + 4, new_id);
    }
  }

  SingleTrieMutableDictionary* dictionary_;
  Table table_;
  uint32_t payload_size_;
  uint32_t node_size_;
  EditorPtr editor_;
  IteratorPtr exact_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> mover_;
  std::string record_;
  EditNode key_node_;
  EditNode value_node_;
};

// An existing pair gets its payload overwritten, whatever create says. A missing pair is added
// only if create is true; otherwise the call fails. The payload must have exactly the configured
// size, and both strings must be valid trie keys.
bool SingleTrieMutableDictionary::EditorImpl::Edit(const char* key, int32_t key_length,
                                                   const char* value, int32_t value_length,
                                                   const MemoryChunk& payload, bool create) {
  const TrieInterface* trie = dictionary_->trie_.get();
  if (payload.size() != payload_size_ || !trie->IsValidKey(key, key_length) ||
      !trie->IsValidKey(value, value_length)) {
    return false;
  }
  const bool key_fingerprint = dictionary_->meta_data_.has_key_attribute();
  const bool value_fingerprint = dictionary_->meta_data_.has_value_attribute();
  uint32_t position, record_id;
  // Equal strings share one node and get a single link. The general path would hold two scratch
  // copies of that node, and storing the second would overwrite the run written by the first.
  if (key_length == value_length && std::memcmp(key, value, key_length) == 0) {
    EditNode& node = key_node_;
    if (!FindOrCreate(key, key_length, create, &node)) return false;
    if (FindRecord(table_, node.run, node.id, node.id, &position)) {
      return OverwritePayload(node, position, payload);
    }
    // The limit is tested before AppendRecord so that a full run adds no record, and the record
    // comes before the link because the link needs its id.
    if (!create || node.run.count >= MutableDictionary::kMaxLinks ||
        !AppendRecord(node.id, node.id, payload, &record_id) || !AddToRun(record_id, &node)) {
      DropIfUnlinked(key, key_length, &node);
      return false;
    }
    MarkRole(key, key_length, key_fingerprint || value_fingerprint, &node);
    if (!Store(key, key_length, &node)) {
      // The new link was added last, so its index is count - 1. After that, a node created by this
      // call is empty and can be dropped.
      RemoveFromRun(node.run.count - 1, &node);
      DropIfUnlinked(key, key_length, &node);
      return false;
    }
    Counted(1);
    return true;
  }
  EditNode& k = key_node_;
  EditNode& v = value_node_;
  if (!FindOrCreate(key, key_length, create, &k)) return false;
  if (!FindOrCreate(value, value_length, create, &v)) {
    DropIfUnlinked(key, key_length, &k);
    return false;
  }
  // Creating the value node may have moved the key node: read it again.
  const bool key_created = k.created;
  if (!Find(key, key_length, &k)) return false;
  k.created = key_created;
  if (FindRecord(table_, k.run, k.id, v.id, &position)) {
    return OverwritePayload(k, position, payload);
  }
  // The old count doubles as the index of the link about to be added: with three links before, the
  // new one sits at position 3, where the rollback finds it.
  const MutableDictionary::Run key_before = k.run;
  bool ok = create && k.run.count < MutableDictionary::kMaxLinks &&
            v.run.count < MutableDictionary::kMaxLinks &&
            AppendRecord(k.id, v.id, payload, &record_id) && AddToRun(record_id, &k);
  // The same record id goes into both runs, so a payload update through the key node is also seen
  // from the value node. If the second link fails, the first is taken back.
  if (ok && !AddToRun(record_id, &v)) {
    RemoveFromRun(key_before.count, &k);
    ok = false;
  }
  if (ok) {
    MarkRole(key, key_length, key_fingerprint, &k);
    MarkRole(value, value_length, value_fingerprint, &v);
    ok = Store(key, key_length, &k);
    if (ok && !Store(value, value_length, &v)) {
      // Restore the key node as it was.
      RemoveFromRun(key_before.count, &k);
      RemoveFromRun(v.run.count - 1, &v);
      // The trie already has the key node with the new link, so the shortened run must be written
      // back too.
      StoreOrDrop(key, key_length, &k);
      ok = false;
    }
  }
  if (!ok) {
    // These calls affect only nodes that this edit created and that ended up without links.
    DropIfUnlinked(value, value_length, &v);
    DropIfUnlinked(key, key_length, &k);
    return false;
  }
  Counted(1);
  return true;
}

// Unlinks the pair and drops strings that no record uses any more. The record itself stays in the
// record table, merely unreferenced.
bool SingleTrieMutableDictionary::EditorImpl::Remove(const char* key, int32_t key_length,
                                                     const char* value, int32_t value_length) {
  EditNode& k = key_node_;
  EditNode& v = value_node_;
  if (!Find(key, key_length, &k) || !Find(value, value_length, &v)) return false;
  uint32_t key_position, value_position;
  if (!FindRecord(table_, k.run, k.id, v.id, &key_position)) return false;
  // A pair of equal strings has only one link, so removing it from a second run would take away
  // something else.
  if (k.id == v.id) {
    if (!RemoveFromRun(key_position, &k)) return false;
    Counted(-1);
    return StoreOrDrop(key, key_length, &k);
  }
  // Both links are found before anything changes.
  if (!FindRecord(table_, v.run, k.id, v.id, &value_position)) return false;
  if (!RemoveFromRun(key_position, &k) || !RemoveFromRun(value_position, &v)) return false;
  Counted(-1);
  // Removing a string from the trie moves no other node, so the value node's id stays valid.
  const bool key_ok = StoreOrDrop(key, key_length, &k);
  // Evaluated separately from the key's result, so the value node is still written when storing
  // the key node failed.
  const bool value_ok = StoreOrDrop(value, value_length, &v);
  return key_ok && value_ok;
}

// Returns null if nothing is loaded or the trie can't supply its editor or iterator. The editor
// works directly on this dictionary, which must outlive it, and is deleted through Release().
DictionaryInterface::Editor* SingleTrieMutableDictionary::CreateEditor() {
  if (!loaded_) return nullptr;
  std::unique_ptr<EditorImpl> editor(new EditorImpl(this));
  return editor->usable() ? editor.release() : nullptr;
}

// ---- Builder

DictionaryInterface* SingleTrieMutableDictionaryBuilder::Build(
    const DictionaryBuilderOptions& options, std::vector<Entry>* entries) const {
  if (entries == nullptr || options.payload_size < 0) return nullptr;
  // The node value size must agree with the metadata set below, from which the editor derives
  // node_size_: 6 bytes with fingerprints, 4 without. On a mismatch the editor's Find would reject
  // the nodes.
  std::unique_ptr<TrieInterface> trie(
      BuildEmptyTrie(options.key_trie_options, options.with_value_fingerprints ? 6 : 4));
  if (trie == nullptr) return nullptr;
  std::unique_ptr<PTable> slots(new PTable());
  // Same record length as SetTable computes: payload size plus the 8-byte header.
  std::unique_ptr<PhraseTableInterface> records(
      new FixedPhraseTable(static_cast<uint32_t>(options.payload_size) + kRecordHeader));
  if (!slots->Init() || !records->Init()) return nullptr;
  proto::MutableDictionaryMetaData meta_data;
  meta_data.set_payload_size(options.payload_size);
  meta_data.set_value_data_size(std::max(0, options.value_data_size));
  meta_data.set_has_key_attribute(false);
  meta_data.set_has_value_attribute(options.with_value_fingerprints != 0);
  meta_data.set_token_category(static_cast<int32_t>(options.token_category));
  std::unique_ptr<SingleTrieMutableDictionary> dictionary(new SingleTrieMutableDictionary(
      meta_data, trie.release(), slots.release(), records.release()));
  // If inserting the entries fails, the partly filled dictionary is destroyed and the caller gets
  // null.
  if (!InsertSorted(dictionary.get(), entries)) return nullptr;
  return dictionary.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
