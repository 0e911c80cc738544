/*
 * Serves dictionary look-ups from flat tables loaded out of one memory chunk: a key trie, a value
 * trie, and between them an entry table in which each key owns a run of consecutive entries. A
 * look-up goes from key id to run, from run and position to an entry index, and from there to a
 * payload byte and a value id that leads to the value's string, data and fingerprint. Iterators
 * walk a trie and step through each run, giving out ids that the look-ups by id can read again.
 * Load must succeed first: until then the look-ups refuse and no iterator is created.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/trie_bfs_forwarder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using dictionary_utils::kCompactValuePositionMask;
using dictionary_utils::kKeyIdFlag;
using dictionary_utils::kNumValuesPerKeyBits;
using dictionary_utils::kValuePositionMask;

namespace {

// Two 4-byte name lengths, two 4-byte numbers and five flag bytes: 8 + 8 + 5 = 21. The name bytes
// themselves are added in HeaderSize.
constexpr uint32_t kHeaderFixedBytes = 21;

// Moves offset along as it reads and, on success, leaves it on the 8-byte boundary where the first
// trie starts. On failure header and offset may be partly advanced, so Load gives both up.
bool ReadHeader(const MemoryChunk& chunk, StaticDictionaryHeader* header, uint32_t* offset) {
  if (!ReadLengthPrefixedString(chunk.data(), chunk.size(), offset, &header->key_trie_type) ||
      !ReadLengthPrefixedString(chunk.data(), chunk.size(), offset, &header->value_trie_type) ||
      !ReadChunkU32(chunk, offset, &header->entry_count) ||
      !ReadChunkU32(chunk, offset, &header->token_category)) {
    return false;
  }
  // The order of these five bytes is fixed by WriteHeader, which pushes them in the same sequence;
  // a change to one side needs the same change to the other.
  uint8_t flags[5];
  if (!ReadBytes(chunk.data(), chunk.size(), sizeof(flags), offset, flags)) return false;
  // The flags that choose the layout or answer GetHeaderFlag are 0 or 1; any other byte is a
  // damaged header (the reserved byte is only kept).
  static const char* const kFlagNames[5] = {"has_fingerprints", "compact", "value_only", nullptr,
                                            "header_flag"};
  for (int i = 0; i < 5; ++i) {
    if (kFlagNames[i] != nullptr && flags[i] > 1) {
      LOG(ERROR) << "StaticDictionary: flag " << kFlagNames[i] << " is "
                 << static_cast<int>(flags[i]) << ", not 0 or 1";
      return false;
    }
  }
  header->has_fingerprints = flags[0];
  header->compact = flags[1];
  header->value_only = flags[2];
  header->reserved_flag = flags[3];
  header->header_flag = flags[4];
  // The header is padded before the bound check, so a chunk that ends inside the padding is
  // refused too.
  const uint64_t padded = PaddedSize(*offset, 8);
  if (padded > chunk.size()) return false;
  *offset = static_cast<uint32_t>(padded);
  return true;
}

// Must agree with what WriteHeader puts out, since GetSerializedSize relies on it. Two names of 6
// bytes each give 21 + 12 = 33, which is padded to 40.
uint32_t HeaderSize(const StaticDictionaryHeader& header) {
  return static_cast<uint32_t>(PaddedSize(
      kHeaderFixedBytes + header.key_trie_type.size() + header.value_trie_type.size(), 8));
}

// Builds the whole header in memory first, so that it goes out as one block padded to 8 bytes, the
// alignment ReadHeader expects for whatever follows.
bool WriteHeader(const StaticDictionaryHeader& header, StoragePersisterInterface* out) {
  std::string bytes;
  // Each name is stored as a 4-byte length and then its bytes, without a terminator, which is the
  // form ReadLengthPrefixedString takes apart.
  for (const std::string* name : {&header.key_trie_type, &header.value_trie_type}) {
    char length[4];
    EncodeFixed32(length, static_cast<uint32_t>(name->size()));
    bytes.append(length, 4).append(*name);
  }
  char fields[8];
  EncodeFixed32(fields, header.entry_count);
  EncodeFixed32(fields + 4, header.token_category);
  bytes.append(fields, 8);
  for (uint8_t flag : {header.has_fingerprints, header.compact, header.value_only,
                       header.reserved_flag, header.header_flag}) {
    bytes.push_back(static_cast<char>(flag));
  }
  return WriteAlignedBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), 8, out);
}

// Keeps the next table on an 8-byte boundary: a trie of 29 bytes is followed by 3 zero bytes.
// Padding to 8 never needs more than 7 bytes, so kZeros is long enough.
bool WriteTrie(const TrieInterface& trie, StoragePersisterInterface* out) {
  static const char kZeros[8] = {};
  if (!trie.Save(out)) return false;
  const uint32_t padding = PaddingSize(trie.GetSerializedSize(), 8);
  return padding == 0 || out->Write(kZeros, padding);
}

// The key index: A ascending, ending at the key count; B[0] = A[0] (the keys below A[0] own one
// entry each); each listed key owns at least two entries, and no more than positions name; the
// last B is the entry count. Then every run computed from it lies inside the entries.
bool KeyIndexIsConsistent(const FlatVector<64>& keys, const FlatVector<64>& starts,
                          uint32_t key_count, uint32_t entry_count) {
  // Example: A = {2, 5, 7} and B = {2, 7, 10} describe 7 keys and 10 entries. Keys 0 and 1 own
  // entries 0 and 1, key 2 owns 2 to 4, keys 3 and 4 own 5 and 6, key 5 owns 7 and 8, and key 6
  // owns 9.
  const uint32_t n = keys.size();
  // An empty index must be turned away here, because n - 1 below would wrap around for n == 0.
  if (n == 0 || starts.size() != n) return false;
  if (keys.Get(n - 1) != key_count || starts.Get(n - 1) != entry_count) return false;
  if (starts.Get(0) != keys.Get(0)) return false;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint64_t a = keys.Get(i), next_a = keys.Get(i + 1);
    const uint64_t b = starts.Get(i), next_b = starts.Get(i + 1);
    // Comes before the differences below: they are unsigned, and a falling pair would wrap to a
    // huge number instead of failing the tests.
    if (next_a <= a || next_b < b) return false;
    // Entries of key a: the stretch up to the next listed key less one per key in between.
    if (next_b - b < (next_a - a - 1) + 2) return false;
    // Positions count from 0, so a run may hold one entry more than the largest position the mask
    // can express.
    if (next_b - b - (next_a - a - 1) > uint64_t{kCompactValuePositionMask} + 1) return false;
  }
  return true;
}

// The flags of a key-id EntryId: the entry's position in its key's run. Every position of a run
// fits its layout's bits: a basic run counts at most 511 entries, and a compact one is refused
// when installed if its positions do not fit.
inline uint32_t KeyEntryFlags(uint32_t position) { return position | kKeyIdFlag; }

// The value id of entry `index`: from the packed entries of a compact dictionary, else from the
// entry table.
inline uint32_t EntryValueIdIn(bool compact, const FlatVector<64>* packed, const char* entry_table,
                               uint32_t index) {
  // Basic entries are 4 bytes each, so entry 3 starts at byte 12. The index is widened first
  // because the product can pass 32 bits for a large table.
  return compact ? packed->Get(index) : DecodeFixed32(entry_table + uint64_t{index} * 4);
}

}  // namespace

// The dictionary's tables as its iterators read them.
class StaticDictionaryAccess {
 public:
  // The value chunk belongs to the caller and is written only when the run has to be read through
  // the key trie, so an iterator can reuse one chunk for all its keys.
  static bool Run(const StaticDictionary* d, uint32_t key_id, uint32_t* start, uint32_t* count,
                  MemoryChunk* value) {
    return d->GetKeyRun(key_id, start, count, value);
  }
  static bool ValueString(const StaticDictionary* d, uint32_t index, std::string* out) {
    return d->ValueStringOf(d->EntryValueId(index), out);
  }
  static bool ValueData(const StaticDictionary* d, uint32_t index, MemoryChunk* out) {
    return d->ValueDataOf(d->EntryValueId(index), out);
  }
  static bool Attribute(const StaticDictionary* d, uint32_t index, int16_t* out) {
    return d->FingerprintOf(d->EntryValueId(index), out);
  }
  static bool Payload(const StaticDictionary* d, uint32_t index, MemoryChunk* out) {
    return d->PayloadOfEntry(index, out);
  }
  // Takes a value id, whereas the calls above take an entry index and translate it through
  // EntryValueId. Value iterators have no entries and already hold the value id.
  static bool FingerprintById(const StaticDictionary* d, uint32_t value_id, int16_t* out) {
    return d->FingerprintOf(value_id, out);
  }
  static void Fields(const StaticDictionary* d, uint32_t index, uint32_t count, uint32_t key_id,
                     uint32_t position, uint32_t wanted, EntryFields* out) {
    d->EntryFieldsOf(index, count, key_id, position, wanted, out);
  }
};

namespace {

// The entry getters of a key iterator, depth-first or breadth-first (both trie iterators answer
// IsEnd, Next and GetKeyId alike): the position in the current key's run of entries.
template <typename Base, typename TrieIterator>
class KeyEntries : public Base {
 public:
  // The remaining arguments go to Base unchanged. No run is loaded here: count_ is 0, so the
  // payload and value getters answer false until a Push, Next or SelectColumn has found one.
  template <typename... BaseArgs>
  KeyEntries(const StaticDictionary* dictionary, TrieIterator* trie_iterator, BaseArgs... args)
      : Base(args...), dictionary_(dictionary), trie_(trie_iterator) {}

  bool GetValueString(std::string* out) const override {
    uint32_t index;
    return out != nullptr && GetEntryIndex(&index) &&
           StaticDictionaryAccess::ValueString(dictionary_, index, out);
  }
  // Unlike its neighbours it passes a null out on, since PayloadOfEntry accepts one; the call then
  // only tells whether there is a current entry.
  bool GetPayload(MemoryChunk* out) const override {
    uint32_t index;
    return GetEntryIndex(&index) && StaticDictionaryAccess::Payload(dictionary_, index, out);
  }
  bool GetValueData(MemoryChunk* out) const override {
    uint32_t index;
    return out != nullptr && GetEntryIndex(&index) &&
           StaticDictionaryAccess::ValueData(dictionary_, index, out);
  }
  bool GetValueAttribute(int16_t* out) const override {
    uint32_t index;
    return out != nullptr && GetEntryIndex(&index) &&
           StaticDictionaryAccess::Attribute(dictionary_, index, out);
  }
  bool GetEntryId(EntryId* out) const override { return out != nullptr && EntryIdOf(out); }
  bool IsEnd() const override { return !run_key_known_ && Base::IsEnd(); }
  // The getters' answers, the entry's index found once.
  void GetEntryFields(uint32_t wanted, EntryFields* out) const override {
    out->has_id = EntryIdOf(&out->id);
    // Cleared before the entry is looked for, so that a position with a key id but no loaded run,
    // as after Pop, reports its id and nothing else.
    out->has_attribute = out->has_payload = out->has_value_data = out->has_value_id = false;
    uint32_t index;
    if (out->has_id && GetEntryIndex(&index)) {
      StaticDictionaryAccess::Fields(dictionary_, index, 1, out->id.id, position_, wanted, out);
    }
  }
  void Next() override {
    if (!run_key_known_ && trie_->IsEnd()) return;
    // In a run of three, two calls move position_ from 0 to 1 to 2 and the third moves the trie.
    // With no run loaded count_ is 0, so the first call goes straight to the trie.
    if (++position_ < count_) return;
    trie_->Next();
    SkipToValidKey();
  }
  // ReadEntryRun over the known run: its entries from the current one on, up to `max`, the
  // iterator left on the last. Every entry's id names it (KeyEntryFlags), so that the look-ups
  // by id read that very entry.
  size_t ReadRun(uint32_t wanted, size_t max, EntryFields* out) {
    if (max == 0) return 0;
    // Without a known run there is nothing to read in bulk, so one entry is filled by the ordinary
    // getters. The result is 1 even at the end of the walk; has_id tells whether that entry
    // exists.
    if (!run_key_known_ || position_ >= count_) {
      GetEntryFields(wanted, out);
      return 1;
    }
    const uint32_t left = count_ - position_;
    // With count_ 5, position_ 1 and max 3, entries 1 to 3 of the run are read and position_ ends
    // on 3, so that the following Next goes to 4. n is at least 1 here, which keeps n - 1 below
    // from wrapping.
    const size_t n = left < max ? left : max;
    StaticDictionaryAccess::Fields(dictionary_, start_ + position_, static_cast<uint32_t>(n),
                                   run_key_id_, position_, wanted, out);
    position_ += static_cast<uint32_t>(n - 1);
    return n;
  }
  // Next from the run's last entry.
  void SkipRun() {
    if (!run_key_known_ && trie_->IsEnd()) return;
    trie_->Next();
    SkipToValidKey();
  }

  // Stands on the first key from the trie iterator's position whose run lies in the entries.
  void SkipToValidKey() {
    // Cleared first, so that a walk that finds no further key ends with no run instead of the
    // previous key's.
    ClearRun();
    const uint32_t entry_count = static_cast<uint32_t>(dictionary_->GetEntryCount());
    while (!trie_->IsEnd()) {
      uint32_t key_id, start, count;
      // Install checks a compact index as a whole but not the runs held in a basic dictionary's
      // key trie, so each run is tested here. Keys with an empty run, or one that passes the last
      // entry, are stepped over. The sum is taken in 64 bits so that it cannot wrap below
      // entry_count.
      if (trie_->GetKeyId(&key_id) &&
          StaticDictionaryAccess::Run(dictionary_, key_id, &start, &count, &run_value_) &&
          count != 0 && uint64_t{start} + count <= entry_count) {
        start_ = start;
        count_ = count;
        run_key_id_ = key_id;
        run_key_known_ = true;
        return;
      }
      trie_->Next();
    }
  }

 protected:
  // Drops the run's numbers as well, so the entry getters answer false until a new run is found.
  // ForgetRunKey keeps start_, count_ and position_, and only makes the iterator ask the trie
  // again for its end and key.
  void ClearRun() {
    start_ = count_ = position_ = 0;
    run_key_known_ = false;
  }
  // After the trie iterator moved other than through SkipToValidKey: its end and key are asked
  // of it again.
  void ForgetRunKey() { run_key_known_ = false; }

 private:
  bool EntryIdOf(EntryId* out) const {
    uint32_t key_id = run_key_id_;
    // The trie is asked only when the run's key is not known; otherwise run_key_id_ already holds
    // the answer.
    if (!run_key_known_ && (trie_->IsEnd() || !trie_->GetKeyId(&key_id))) return false;
    out->id = key_id;
    out->flags = KeyEntryFlags(position_);
    return true;
  }
  bool GetEntryIndex(uint32_t* index) const {
    // Both conditions matter: the trie may have reached its end while old run numbers are still
    // kept, and the trie may stand on a key whose run has not been loaded.
    if ((!run_key_known_ && trie_->IsEnd()) || position_ >= count_) return false;
    *index = start_ + position_;
    return true;
  }

  const StaticDictionary* dictionary_;
  TrieIterator* trie_;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t position_ = 0;
  // Set when SkipToValidKey found the run: the trie iterator is then not at its end and stands
  // on key `run_key_id_` until it moves again, so the per-entry getters need not ask it.
  bool run_key_known_ = false;
  uint32_t run_key_id_ = 0;
  // The key's trie value, when the run is read from it.
  MemoryChunk run_value_;
};

// The getters of a value iterator: the trie iterator's key is the value.
template <typename Base, typename TrieIterator>
class ValueEntries : public Base {
 public:
  template <typename... BaseArgs>
  ValueEntries(const StaticDictionary* dictionary, TrieIterator* trie_iterator, BaseArgs... args)
      : Base(args...), dictionary_(dictionary), trie_(trie_iterator) {}

  // A value is not linked back to the keys that use it, so this iterator has no key to give, and
  // for the same reason no payload, which belongs to an entry.
  bool GetKeyString(std::string*) const override { return false; }
  bool GetValueString(std::string* out) const override {
    return out != nullptr && !trie_->IsEnd() && trie_->GetKey(out);
  }
  bool GetPayload(MemoryChunk*) const override { return false; }
  bool GetValueData(MemoryChunk* out) const override {
    return out != nullptr && !trie_->IsEnd() && trie_->GetValue(out);
  }
  bool GetEntryId(EntryId* out) const override {
    if (out == nullptr || trie_->IsEnd() || !trie_->GetKeyId(&out->id)) return false;
    // Flags without kKeyIdFlag mark the id as a value id: GetValueId then uses it directly instead
    // of looking up a key's run.
    out->flags = 0;
    return true;
  }
  bool GetValueAttribute(int16_t* out) const override {
    uint32_t id;
    return out != nullptr && !trie_->IsEnd() && trie_->GetKeyId(&id) &&
           StaticDictionaryAccess::FingerprintById(dictionary_, id, out);
  }
  void Next() override { trie_->Next(); }

 private:
  const StaticDictionary* dictionary_;
  TrieIterator* trie_;
};

// The query operations of both depth-first iterators.
class StaticIteratorBase : public DictionaryInterface::Iterator {
 public:
  // The pointer is kept in trie_iterator_ for the iterator's whole life; the derived templates
  // hold a second, plain copy of it for their getters.
  explicit StaticIteratorBase(TrieInterface::Iterator* trie_iterator)
      : trie_iterator_(trie_iterator) {}

  bool Push(const char* bytes, int32_t length) override {
    return trie_iterator_->Push(bytes, length);
  }
  bool Pop() override { return trie_iterator_->Pop(); }
  int32_t GetDepth() const override { return trie_iterator_->GetDepth(); }
  bool GetKeyString(std::string* out) const override {
    // IsEnd is virtual, so a key iterator answers from its loaded run here and asks the trie only
    // when it has none.
    return out != nullptr && !IsEnd() && trie_iterator_->GetKey(out);
  }
  bool IsEnd() const override { return trie_iterator_->IsEnd(); }
  void Reset() override { trie_iterator_->Reset(); }
  // The object must have been made with new, as the Create methods do, and must not be touched
  // after this call.
  void Release() override { delete this; }

 protected:
  IteratorPtr trie_iterator_;
};

}  // namespace

class StaticDictionary::KeyIterator
    : public KeyEntries<StaticIteratorBase, TrieInterface::Iterator> {
 public:
  // The same trie iterator is passed twice: once for KeyEntries to read from and once, through its
  // extra arguments, for StaticIteratorBase to hold.
  KeyIterator(const StaticDictionary* dictionary, TrieInterface::Iterator* trie_iterator)
      : KeyEntries(dictionary, trie_iterator, trie_iterator) {}

  bool Push(const char* bytes, int32_t length) override {
    const bool pushed = trie_iterator_->Push(bytes, length);
    if (pushed) {
      // A push can land on a key without a usable run, so the iterator moves on to the first key
      // that has one.
      SkipToValidKey();
    } else {
      // The run's numbers stay as they were after a failed push, but the trie is asked again where
      // it stands.
      ForgetRunKey();
    }
    return pushed;
  }
  // Does not look for a run at the new place, and neither does Reset. The key and entry id still
  // come from the trie, but payload and value getters answer false until the next Push or Next.
  bool Pop() override {
    ClearRun();
    return trie_iterator_->Pop();
  }
  void Reset() override {
    trie_iterator_->Reset();
    ClearRun();
  }
  // Leaves the rest of the current run unread, however many entries remain, whereas Next goes
  // through them one at a time.
  void NextKey() override { SkipRun(); }
  size_t ReadEntryRun(uint32_t wanted, size_t max, EntryFields* out) override {
    return ReadRun(wanted, max, out);
  }
  // A push is the trie's.
  bool GetNextBytes(const char* prefix, int32_t length, uint64_t* out) const override {
    // Passed on unfiltered: the answer takes no account of keys that SkipToValidKey would step
    // over for lack of a usable run.
    return trie_iterator_->GetNextBytes(prefix, length, out);
  }
};

class StaticDictionary::ValueIterator
    : public ValueEntries<StaticIteratorBase, TrieInterface::Iterator> {
 public:
  ValueIterator(const StaticDictionary* dictionary, TrieInterface::Iterator* trie_iterator)
      : ValueEntries(dictionary, trie_iterator, trie_iterator) {}
};

class StaticDictionary::BFSKeyIterator final
    : public KeyEntries<TrieBFSForwarder, TrieInterface::BFSIterator> {
 public:
  BFSKeyIterator(const StaticDictionary* dictionary, TrieInterface::BFSIterator* trie_iterator)
      : KeyEntries(dictionary, trie_iterator, trie_iterator) {}

  // Every call that reaches the trie iterator other than a selection forgets the run's key.
  void AddColumn(const BFSColumnInput& input) override {
    trie_iterator_->AddColumn(input);
    ForgetRunKey();
  }
  void SetPruner(BFSPrunerInterface* pruner) override {
    trie_iterator_->SetPruner(pruner);
    ForgetRunKey();
  }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    trie_iterator_->SetPrefixArbiter(arbiter);
    ForgetRunKey();
  }
  void SelectColumn(int32_t column) override {
    trie_iterator_->SelectColumn(column);
    // Selecting a column is what loads a run in this iterator, apart from Next and NextKey moving
    // on.
    SkipToValidKey();
  }
  void TruncateColumns(int32_t count) override {
    trie_iterator_->TruncateColumns(count);
    ForgetRunKey();
    // The run's numbers are dropped only if nothing is left to stand on; otherwise the current
    // position within the run is kept.
    if (trie_iterator_->IsEnd()) ClearRun();
  }
  // The run's entries stand on one trie state.
  size_t ReadEntryRun(uint32_t wanted, size_t max, EntryFields* out,
                      EntryRunState* state) override {
    // A state id of -1 tells the caller that the trie iterator had none to give. ReadRun moves
    // only position_, never the trie, so what is stored here fits all the entries it returns.
    if (!GetCurrentStateId(&state->state_id)) state->state_id = -1;
    state->exact_match = IsExactMatch();
    return ReadRun(wanted, max, out);
  }
};

class StaticDictionary::BFSValueIterator
    : public ValueEntries<TrieBFSForwarder, TrieInterface::BFSIterator> {
 public:
  BFSValueIterator(const StaticDictionary* dictionary, TrieInterface::BFSIterator* trie_iterator)
      : ValueEntries(dictionary, trie_iterator, trie_iterator) {}
};

StaticDictionary::StaticDictionary() {}
StaticDictionary::~StaticDictionary() {}

// Makes all its checks before it moves anything out of parts, so a refusal leaves the dictionary
// exactly as it was, including one loaded earlier. The unchecked table reads elsewhere depend on
// the sizes proved here.
bool StaticDictionary::Install(Parts* parts) {
  const StaticDictionaryHeader& header = parts->header;
  if (parts->value_trie == nullptr) return false;
  if (!header.value_only) {
    if (parts->key_trie == nullptr) return false;
    // One payload byte per entry, exactly; the field readers index this table without a further
    // check.
    if (parts->payloads.size() != header.entry_count) return false;
    if (header.compact) {
      // The null tests stand first because the consistency check dereferences both index vectors.
      if (parts->packed_entries == nullptr || parts->index_keys == nullptr ||
          parts->index_starts == nullptr || parts->packed_entries->size() < header.entry_count ||
          !KeyIndexIsConsistent(*parts->index_keys, *parts->index_starts,
                                parts->key_trie->GetKeyCount(), header.entry_count)) {
        return false;
      }
    } else if (parts->entry_table.size() / 4 < header.entry_count) {
      return false;
    }
  }
  // Fingerprints take 2 bytes per value id, so 100 values need at least 200 bytes. FingerprintOf
  // then has only the id to check.
  if (header.has_fingerprints &&
      parts->fingerprints.size() / 2 < parts->value_trie->GetKeyCount()) {
    return false;
  }
  header_ = header;
  key_trie_ = std::move(parts->key_trie);
  value_trie_ = std::move(parts->value_trie);
  entry_table_ = parts->entry_table;
  packed_entries_ = std::move(parts->packed_entries);
  payloads_ = parts->payloads;
  fingerprints_ = parts->fingerprints;
  index_keys_ = std::move(parts->index_keys);
  index_starts_ = std::move(parts->index_starts);
  // The flat views are taken from the member tries after the moves above, because the pointers in
  // parts are empty by then. A value-only dictionary may have no key trie and gets an empty view.
  key_values_ = header_.value_only ? FlatValues() : FlatValuesOf(key_trie_.get());
  value_values_ = FlatValuesOf(value_trie_.get());
  value_key_count_ = value_trie_->GetKeyCount();
  // The two layouts keep a different number of position bits in an entry id, so GetEntryIndex
  // needs the mask that matches this one.
  position_mask_ = header_.compact ? kCompactValuePositionMask : kValuePositionMask;
  // Bounds the ids for which has_value_id is set. It is 0 for other trie types, so for them no id
  // is reported as naming a value.
  named_value_ids_ =
      dynamic_cast<const MarisaTrie*>(value_trie_.get()) != nullptr ? value_key_count_ : 0;
  // Values in place come only from a loaded MarisaTrie, with its key count, and such a trie
  // names all of its ids: the two counts follow, and are checked only as a guard.
  fields_in_place_ = header_.has_fingerprints && !header_.value_only &&
                     value_values_.data != nullptr && named_value_ids_ == value_key_count_ &&
                     value_values_.count == value_key_count_;
  loaded_ = true;
  return true;
}

// Lets values be read by address instead of through a trie call. A null data pointer in the result
// means that this is not possible, and the readers then fall back to GetValue.
StaticDictionary::FlatValues StaticDictionary::FlatValuesOf(const TrieInterface* trie) {
  FlatValues flat;
  const MarisaTrie* marisa = dynamic_cast<const MarisaTrie*>(trie);
  if (marisa == nullptr || !marisa->loaded()) return flat;
  // Held in 64 bits so that size * count cannot wrap and let a short table pass. With values of 4
  // bytes and 10 keys the table must hold 40 bytes, and the value of id 3 starts at byte 12.
  const uint64_t size = marisa->value_size();
  const uint64_t count = marisa->GetKeyCount();
  const MemoryChunk& table = marisa->value_table();
  // Exactly the values GetValue views: it answers for every key id below the count when the
  // table holds them all.
  if (size == 0 || count == 0 || table.data() == nullptr || size * count > table.size()) {
    return flat;
  }
  flat.data = table.data();
  flat.size = static_cast<uint32_t>(size);
  flat.count = static_cast<uint32_t>(count);
  return flat;
}

// Returns the number of bytes used, or 0 on failure. The parts are read in the order Save writes
// them: header, key trie, entry table with its length, payloads, index, value trie, fingerprints.
// All of it is collected in a local Parts, so a failed load changes nothing in the dictionary.
int32_t StaticDictionary::Load(const MemoryChunk& data) {
  Parts parts;
  uint32_t offset = 0;
  if (!ReadHeader(data, &parts.header, &offset)) return 0;
  const StaticDictionaryHeader& header = parts.header;
  if (!header.value_only) {
    parts.key_trie.reset(ReadTypedTrie(data, header.key_trie_type, 8, &offset));
    if (parts.key_trie == nullptr) return 0;
    char length_bytes[8];
    if (!ReadBytes(data.data(), data.size(), 8, &offset, length_bytes)) return 0;
    const uint64_t length = DecodeFixed64(length_bytes);
    // Lengths of 4 GiB or more cannot describe a table inside one chunk.
    if ((length >> 32) != 0) return 0;
    // The payload table has no stored length: it is one byte per entry, so entry_count is its
    // size. The offset is compared as well, so that tables whose aligned end lies past the chunk
    // are refused.
    if (!ReadAlignedSubChunk(data, static_cast<uint32_t>(length), 8, &offset, &parts.entry_table) ||
        !ReadAlignedSubChunk(data, header.entry_count, 8, &offset, &parts.payloads) ||
        offset > data.size()) {
      return 0;
    }
    if (header.compact) {
      parts.index_keys.reset(new FlatVector<64>());
      parts.index_starts.reset(new FlatVector<64>());
      if (LoadPaddedObject(data, 8, &offset, parts.index_keys.get()) == 0 ||
          LoadPaddedObject(data, 8, &offset, parts.index_starts.get()) == 0) {
        return 0;
      }
      parts.packed_entries.reset(new FlatVector<64>());
      // Decoded from the entry table that was read above, so offset does not move: the packed
      // entries are another way of reading the same bytes and not a further section.
      if (parts.packed_entries->Load(parts.entry_table) == 0) return 0;
    }
  }
  parts.value_trie.reset(ReadTypedTrie(data, header.value_trie_type, 8, &offset));
  if (parts.value_trie == nullptr) return 0;
  if (header.has_fingerprints) {
    // Computed in 64 bits and compared with the chunk before it is narrowed. A count of 0x80000001
    // would otherwise come out as a size of 2.
    const uint64_t size = uint64_t{parts.value_trie->GetKeyCount()} * 2;
    if (size > data.size() ||
        !ReadAlignedSubChunk(data, static_cast<uint32_t>(size), 8, &offset, &parts.fingerprints) ||
        offset > data.size()) {
      return 0;
    }
  }
  if (!Install(&parts)) return 0;
  return static_cast<int32_t>(offset);
}

// Writes the sections in the order Load reads them. A failure can come after some sections have
// gone out, so what was written must then be discarded.
bool StaticDictionary::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  if (!WriteHeader(header_, out)) return false;
  if (!header_.value_only) {
    // The entry table is written as it was loaded, in either layout, which is why packed_entries_
    // is not saved on its own. It carries a length; the payloads do not, since Load takes their
    // size from the header.
    if (!WriteTrie(*key_trie_, out) || !WriteAlignedSizedChunk(entry_table_, 8, out) ||
        !WriteAlignedChunk(payloads_, 8, out)) {
      return false;
    }
    if (header_.compact && (!index_keys_->Save(8, out) || !index_starts_->Save(8, out))) {
      return false;
    }
  }
  if (!WriteTrie(*value_trie_, out)) return false;
  return !header_.has_fingerprints || WriteAlignedChunk(fingerprints_, 8, out);
}

// Has to follow Save section by section: a section added there must be counted here under the same
// condition.
int32_t StaticDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  uint64_t size = HeaderSize(header_) + PaddedSize(value_trie_->GetSerializedSize(), 8);
  if (header_.has_fingerprints) size += PaddedSize(fingerprints_.size(), 8);
  if (!header_.value_only) {
    // The extra 8 is the length stored in front of the entry table.
    size += PaddedSize(key_trie_->GetSerializedSize(), 8) + 8 + PaddedSize(entry_table_.size(), 8) +
            PaddedSize(payloads_.size(), 8);
    if (header_.compact) {
      size += index_keys_->GetSerializedSize() + index_starts_->GetSerializedSize();
    }
  }
  return static_cast<int32_t>(size);
}

int32_t StaticDictionary::GetEntryCount() const {
  return loaded_ ? static_cast<int32_t>(header_.entry_count) : 0;
}

int32_t StaticDictionary::GetTokenCategory() const {
  return loaded_ ? static_cast<int32_t>(header_.token_category) : 0;
}

// Answers true before a dictionary is loaded, unlike the getters above, which fall back to 0.
bool StaticDictionary::GetHeaderFlag() const { return !loaded_ || header_.header_flag != 0; }

// Returns null for a value-only dictionary, which has no key index to walk. The iterator keeps a
// plain pointer to this dictionary, so the dictionary must outlive it; the caller ends the
// iterator with Release.
DictionaryInterface::Iterator* StaticDictionary::CreateKeyIterator(int32_t type) const {
  if (!loaded_ || header_.value_only || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* trie_iterator = CreateTrieIteratorByType(key_trie_.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return new KeyIterator(this, trie_iterator);
}

// Needs only the value trie, so it works for value-only dictionaries too.
DictionaryInterface::Iterator* StaticDictionary::CreateValueIterator(int32_t type) const {
  if (!loaded_ || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* trie_iterator = CreateTrieIteratorByType(value_trie_.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return new ValueIterator(this, trie_iterator);
}

DictionaryInterface::BFSIterator* StaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_ || header_.value_only) return nullptr;
  TrieInterface::BFSIterator* trie_iterator =
      key_trie_->CreateBFSIterator(ToTrieBFSOptions(options));
  if (trie_iterator == nullptr) return nullptr;
  return new BFSKeyIterator(this, trie_iterator);
}

DictionaryInterface::BFSIterator* StaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* trie_iterator =
      value_trie_->CreateBFSIterator(ToTrieBFSOptions(options));
  if (trie_iterator == nullptr) return nullptr;
  return new BFSValueIterator(this, trie_iterator);
}

// The position bits in flags are not used: all entries of a run share one key. An id without
// kKeyIdFlag names a value and has no key.
bool StaticDictionary::GetKeyString(uint32_t id, uint32_t flags, std::string* out) const {
  if (!loaded_ || header_.value_only || (flags & kKeyIdFlag) == 0 || out == nullptr) {
    return false;
  }
  return key_trie_->GetKey(id, out);
}

// Accepts both kinds of id, since GetValueId turns either into a value id; the same holds for the
// value data and the attribute.
bool StaticDictionary::GetValueString(uint32_t id, uint32_t flags, std::string* out) const {
  uint32_t value_id;
  return out != nullptr && GetValueId(id, flags, &value_id) && ValueStringOf(value_id, out);
}

// Works for key ids only, because a payload belongs to an entry and a bare value id does not say
// which entry is meant. A null out is allowed and only tests that the entry exists.
bool StaticDictionary::GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  uint32_t index;
  return GetEntryIndex(id, flags, &index) && PayloadOfEntry(index, out);
}

bool StaticDictionary::GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  uint32_t value_id;
  return out != nullptr && GetValueId(id, flags, &value_id) && ValueDataOf(value_id, out);
}

bool StaticDictionary::GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const {
  uint32_t value_id;
  return out != nullptr && GetValueId(id, flags, &value_id) && FingerprintOf(value_id, out);
}

bool StaticDictionary::GetKeyRun(uint32_t key_id, uint32_t* start, uint32_t* count) const {
  MemoryChunk value;
  return GetKeyRun(key_id, start, count, &value);
}

// Finds the first entry and the number of entries of a key. A compact index was checked by
// Install, but a basic run is returned as stored, so callers compare it with the entry count
// themselves, as SkipToValidKey and GetEntryIndex do.
bool StaticDictionary::GetKeyRun(uint32_t key_id, uint32_t* start, uint32_t* count,
                                 MemoryChunk* value) const {
  if (!loaded_ || header_.value_only) return false;
  if (!header_.compact) {
    // A basic key stores one 32-bit word with the count in the low bits and the start above them.
    // With nine count bits, enough for 511 entries, 51203 = 100 * 512 + 3 means three entries from
    // entry 100.
    uint32_t run;
    if (key_values_.data != nullptr) {
      if (key_id >= key_values_.count || key_values_.size < 4) return false;
      run = DecodeFixed32(key_values_.data + uint64_t{key_id} * key_values_.size);
    } else {
      if (!key_trie_->GetValue(key_id, 0, value) || value->size() < 4) return false;
      run = DecodeFixed32(value->data());
    }
    *count = run & kValuePositionMask;
    *start = run >> kNumValuesPerKeyBits;
    return true;
  }
  const FlatVector<64>& keys = *index_keys_;
  const FlatVector<64>& starts = *index_starts_;
  const uint32_t n = keys.size();
  // The last element of A is the key count: every key id below it has a run.
  if (key_id >= keys.Get(n - 1)) return false;
  // No key before the first listed one owns more than one entry, so key id and entry index are the
  // same.
  if (key_id < keys.Get(0)) {
    *start = key_id;
    *count = 1;
    return true;
  }
  // The search always has an answer: the last element is the key count, which is greater than
  // key_id after the check above.
  uint32_t low = 0, high = n - 1;  // first i with A[i] >= key_id lies in [low, high]
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (keys.Get(middle) < key_id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // With A = {2, 5, 7} and B = {2, 7, 10}, key 2 is listed: it starts at 2 and has (7 - 2) - (5 -
  // 2 - 1) = 3 entries. Key 4 is not: the next listed key is 5, so its one entry is 7 - (5 - 4) =
  // 6.
  const uint32_t listed = keys.Get(low);
  // A match is never the last element, which is greater than key_id, so reading element low + 1
  // stays inside both vectors.
  if (listed == key_id) {
    *start = starts.Get(low);
    *count = (starts.Get(low + 1) - starts.Get(low)) - (keys.Get(low + 1) - key_id - 1);
  } else {
    *start = starts.Get(low) - (listed - key_id);
    *count = 1;
  }
  return true;
}

bool StaticDictionary::GetEntryIndex(uint32_t id, uint32_t flags, uint32_t* index) const {
  if (!loaded_ || header_.value_only || (flags & kKeyIdFlag) == 0) return false;
  uint32_t start, count;
  if (!GetKeyRun(id, &start, &count)) return false;
  // Added in 64 bits so that a large start cannot wrap past the check below. A run that starts at
  // 2, with position 1 in the flags, gives entry 3.
  const uint64_t entry = uint64_t{start} + (flags & position_mask_);
  if (entry >= header_.entry_count) return false;
  *index = static_cast<uint32_t>(entry);
  return true;
}

// A bare value id is returned without a range check. FingerprintOf makes its own, and the string
// and data look-ups leave it to the value trie.
bool StaticDictionary::GetValueId(uint32_t id, uint32_t flags, uint32_t* value_id) const {
  if (!loaded_) return false;
  if ((flags & kKeyIdFlag) == 0) {
    *value_id = id;
    return true;
  }
  uint32_t index;
  if (!GetEntryIndex(id, flags, &index)) return false;
  *value_id = EntryValueId(index);
  return true;
}

// Does not check index, so it must be below the entry count. GetEntryIndex and SkipToValidKey see
// to that for their callers.
uint32_t StaticDictionary::EntryValueId(uint32_t index) const {
  return EntryValueIdIn(header_.compact, packed_entries_.get(), entry_table_.data(), index);
}

// False means only that the index is out of range. If the byte cannot be taken from the table, out
// becomes an empty chunk and the result is still true.
bool StaticDictionary::PayloadOfEntry(uint32_t index, MemoryChunk* out) const {
  if (index >= header_.entry_count) return false;
  // Into out's own view when it has one: a walk asks for a payload at every entry it meets.
  if (out != nullptr && !payloads_.GetSubChunk(index, 1, out)) *out = MemoryChunk();
  return true;
}

bool StaticDictionary::ValueStringOf(uint32_t value_id, std::string* out) const {
  return value_trie_->GetKey(value_id, out);
}

bool StaticDictionary::ValueDataOf(uint32_t value_id, MemoryChunk* out) const {
  return value_trie_->GetValue(value_id, 0, out);
}

bool StaticDictionary::FingerprintOf(uint32_t value_id, int16_t* out) const {
  if (!header_.has_fingerprints || value_id >= value_key_count_) return false;
  // Copied byte by byte, since a char table gives no promise that the address suits an int16_t.
  std::memcpy(out, fingerprints_.data() + uint64_t{value_id} * 2, sizeof(*out));
  return true;
}

// Fast form of EntryFieldsInLoop for dictionaries where fields_in_place_ holds. The template flags
// settle the layout and the need for value data outside the loop. The caller must pass a range
// that lies inside the entries, as nothing here checks it.
template <bool kCompact, bool kValueData>
void StaticDictionary::EntryFieldsInPlace(uint32_t index, uint32_t count, uint32_t key_id,
                                          uint32_t position, EntryFields* out) const {
  const FlatVector<64>* const packed = packed_entries_.get();
  const char* const entry_table = entry_table_.data();
  const char* const fingerprints = fingerprints_.data();
  // One count bounds the fingerprints, the value ids that name values and the values in place.
  const uint32_t value_count = value_key_count_;
  // A key dictionary holds a payload byte for every entry (Install checks it).
  const char* const payloads = payloads_.data();
  const char* const values = value_values_.data;
  const uint32_t value_size = value_values_.size;
  const uint32_t end = index + count;
  for (EntryFields* f = out; index != end; ++index, ++position, ++f) {
    f->has_id = true;
    f->id.id = key_id;
    f->id.flags = KeyEntryFlags(position);
    const uint32_t value_id = EntryValueIdIn(kCompact, packed, entry_table, index);
    // An id past the value count still gives a full entry with id and payload; only its attribute
    // and value data are marked absent.
    const bool known = value_id < value_count;
    f->has_attribute = known;
    f->has_value_id = known;
    f->value_id = value_id;
    f->has_payload = true;
    // Points into the dictionary's own table instead of copying, so the field is good only while
    // the dictionary keeps that table. The same goes for value_data below.
    f->payload = payloads + index;
    f->payload_size = 1;
    f->has_value_data = kValueData && known;
    if (known) {
      std::memcpy(&f->attribute, fingerprints + uint64_t{value_id} * 2, sizeof(f->attribute));
      if (kValueData) {
        f->value_data = values + uint64_t{value_id} * value_size;
        f->value_data_size = value_size;
      }
    } else if (kValueData) {
      f->value_data = nullptr;
      f->value_data_size = 0;
    }
  }
}

// Inline: a key's run is often one or two entries, read where the iterator stands.
inline void StaticDictionary::EntryFieldsOf(uint32_t index, uint32_t count, uint32_t key_id,
                                            uint32_t position, uint32_t wanted,
                                            EntryFields* out) const {
  constexpr uint32_t kKeyed = EntryFields::kAttribute | EntryFields::kPayload;
  // Lets exactly two requests through to the fast form: attribute with payload, and those two with
  // value data. Or-ing kValueData into both sides makes its presence irrelevant to the test; any
  // other set of fields takes the general loop.
  if (!fields_in_place_ ||
      (wanted | EntryFields::kValueData) != (kKeyed | EntryFields::kValueData)) {
    EntryFieldsInLoop(index, count, key_id, position, wanted, out);
  } else if (wanted == kKeyed) {
    if (header_.compact) {
      EntryFieldsInPlace<true, false>(index, count, key_id, position, out);
    } else {
      EntryFieldsInPlace<false, false>(index, count, key_id, position, out);
    }
  } else if (header_.compact) {
    EntryFieldsInPlace<true, true>(index, count, key_id, position, out);
  } else {
    EntryFieldsInPlace<false, true>(index, count, key_id, position, out);
  }
}

// Handles any set of wanted fields and any trie type. Fields that were not asked for have their
// has_ flag cleared, while their contents are left as they were.
void StaticDictionary::EntryFieldsInLoop(uint32_t index, uint32_t count, uint32_t key_id,
                                         uint32_t position, uint32_t wanted,
                                         EntryFields* out) const {
  const bool attribute = (wanted & EntryFields::kAttribute) != 0;
  const bool payload = (wanted & EntryFields::kPayload) != 0;
  const bool value_data = (wanted & EntryFields::kValueData) != 0;
  const bool value_ids = attribute || value_data;
  // The tables in locals: the stores into `out` could otherwise alias them.
  const bool compact = header_.compact;
  const FlatVector<64>* const packed = packed_entries_.get();
  const char* const entry_table = entry_table_.data();
  // Null also stands for a dictionary without fingerprints, so the loop needs one pointer test
  // instead of a look at the header.
  const char* const fingerprints = header_.has_fingerprints ? fingerprints_.data() : nullptr;
  const uint32_t fingerprint_count = value_key_count_;
  const uint32_t named_value_ids = named_value_ids_;
  // A key dictionary holds a payload byte for every entry (Install checks it).
  const char* const payloads = payloads_.data();
  const FlatValues values = value_values_;
  const uint32_t end = index + count;
  for (EntryFields* f = out; index != end; ++index, ++position, ++f) {
    f->has_id = true;
    f->id.id = key_id;
    f->id.flags = KeyEntryFlags(position);
    uint32_t value_id = 0;
    // Skipped when only payloads are wanted, since those are found by entry index alone.
    if (value_ids) value_id = EntryValueIdIn(compact, packed, entry_table, index);
    f->has_attribute = false;
    f->has_value_id = false;
    if (attribute) {
      if (fingerprints != nullptr && value_id < fingerprint_count) {
        f->has_attribute = true;
        std::memcpy(&f->attribute, fingerprints + uint64_t{value_id} * 2, sizeof(f->attribute));
      }
      // Such an id names one of the value trie's keys, each key once.
      f->has_value_id = value_id < named_value_ids;
      // Set only as part of an attribute request: asking for value data alone leaves has_value_id
      // false even though the id was read.
      f->value_id = value_id;
    }
    f->has_payload = payload;
    if (payload) {
      f->payload = payloads + index;
      f->payload_size = 1;
    }
    f->has_value_data = false;
    if (!value_data) continue;
    if (values.data != nullptr) {
      // The flat table has one value for each id below count, so this test alone keeps the address
      // inside it.
      const bool has = value_id < values.count;
      f->has_value_data = has;
      f->value_data = has ? values.data + uint64_t{value_id} * values.size : nullptr;
      f->value_data_size = has ? values.size : 0;
    } else {
      // Without a flat table each value comes from the trie, and the chunk is kept in the entry's
      // own fields. value_data is taken from that chunk, so has_value_data must be checked before
      // it is used.
      f->has_value_data = ValueDataOf(value_id, &f->value_data_chunk);
      f->value_data = f->value_data_chunk.data();
      f->value_data_size = f->value_data_chunk.size();
    }
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
