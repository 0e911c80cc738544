// The lexicon dictionary interface: key strings (the input side, spelled in token key codes)
// mapped to value strings (the output words), with a payload per entry, value data and a value
// attribute per value. Every lexicon of the engine implements it; decoders read dictionaries only
// through it, its depth-first and lattice-driven iterators and its editor.
//
// Dictionary classes register by name in Registerer<DictionaryInterface>; builders in
// Registerer<DictionaryBuilderInterface>. Every iterator, editor and built dictionary belongs to
// the caller; iterators and editors end with Release and must end before their dictionary is
// reloaded or destroyed. A dictionary that is not loaded answers false, null or 0 (its header
// flag: true).

#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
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
class BFSPrefixArbiterInterface;

namespace dictionary_utils {
// Positions within a key's run of entries travel in this many bits.
constexpr int kNumValuesPerKeyBits = 9;
constexpr uint32_t kValuePositionMask = (1u << kNumValuesPerKeyBits) - 1;
// Set in EntryId::flags when `id` is a key id.
constexpr uint32_t kKeyIdFlag = 0x8000;
// A compact static dictionary's positions take every bit below kKeyIdFlag: its keys may own more
// entries than nine bits count, and a position below 512 travels as in the other dictionaries.
constexpr uint32_t kCompactValuePositionMask = kKeyIdFlag - 1;
}  // namespace dictionary_utils

// Names one entry (key-id form: flags has 0x8000 and the position within the key's run in bits
// 0-8, 0-14 in a compact static dictionary) or one value (value-id form: flags without 0x8000).
struct EntryId {
  uint32_t id = 0;
  uint32_t flags = 0;
};

inline bool operator==(const EntryId& a, const EntryId& b) {
  return a.id == b.id && a.flags == b.flags;
}

// What a merge reads of an iterator's current entry, in one call (GetEntryFields): each flag is
// the answer its single getter gives, each byte range the chunk that getter fills. The ranges
// stay valid while the iterator stands on the entry and the struct is not reused.
struct EntryFields {
  // The fields asked for, besides the id.
  enum : uint32_t { kAttribute = 1, kPayload = 2, kValueData = 4 };

  EntryId id;
  int16_t attribute = 0;
  bool has_id = false;
  bool has_attribute = false;
  bool has_payload = false;
  bool has_value_data = false;
  // Set by dictionaries whose values have ids: two entries of one dictionary have the same value
  // string exactly when they have the same value id. Read with the attribute.
  bool has_value_id = false;
  uint32_t value_id = 0;
  const char* payload = nullptr;
  uint32_t payload_size = 0;
  const char* value_data = nullptr;
  uint32_t value_data_size = 0;
  // Where the getters' form keeps what GetPayload and GetValueData read; reused call to call.
  MemoryChunk payload_chunk;
  MemoryChunk value_data_chunk;
};

// GetEntryFields from the single getters: GetEntryId, then, only when it answers, the fields
// asked for.
template <typename EntryIterator>
void ReadEntryFieldsByGetters(const EntryIterator& it, uint32_t wanted, EntryFields* out) {
  out->has_id = it.GetEntryId(&out->id);
  out->has_attribute = out->has_payload = out->has_value_data = out->has_value_id = false;
  if (!out->has_id) return;
  if ((wanted & EntryFields::kAttribute) != 0) {
    out->has_attribute = it.GetValueAttribute(&out->attribute);
  }
  if ((wanted & EntryFields::kPayload) != 0) {
    out->has_payload = it.GetPayload(&out->payload_chunk);
    out->payload = out->payload_chunk.data();
    out->payload_size = out->payload_chunk.size();
  }
  if ((wanted & EntryFields::kValueData) != 0) {
    out->has_value_data = it.GetValueData(&out->value_data_chunk);
    out->value_data = out->value_data_chunk.data();
    out->value_data_size = out->value_data_chunk.size();
  }
}

// What a breadth-first iterator's entries share over a run of one key (ReadEntryRun): the state
// that reached the key and whether it matches the key exactly, as GetCurrentStateId and
// IsExactMatch answer on each of them.
struct EntryRunState {
  int32_t state_id = -1;
  bool exact_match = false;
};

// The version of a stored dictionary image; the user dictionary file starts with it.
struct DictionaryVersion {
  uint64_t checksum = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
};

struct BFSIteratorOptions {
  // Prefix mode: a state offers completions once the units of its path reach this.
  int32_t min_prefix_input_length = 0;
  // 0 exact match, 1 prefix match.
  int32_t type = 0;
};

class DictionaryInterface {
 public:
  // Depth-first iteration over the keys (or values) that match a growing query.
  class Iterator {
   public:
    // Extends the query; false (and the iterator ends) when no key has the longer prefix.
    virtual bool Push(const char* bytes, int32_t length) = 0;
    // Undoes the last Push; false when nothing is pushed.
    virtual bool Pop() = 0;
    virtual int32_t GetDepth() const = 0;
    virtual bool GetKeyString(std::string* out) const = 0;
    virtual bool GetValueString(std::string* out) const = 0;
    virtual bool GetPayload(MemoryChunk* out) const = 0;
    virtual bool GetValueData(MemoryChunk* out) const = 0;
    virtual bool GetEntryId(EntryId* out) const = 0;
    virtual bool GetValueAttribute(int16_t* out) const = 0;
    virtual bool IsEnd() const = 0;
    // The next entry of the current key, then the next key.
    virtual void Next() = 0;
    // Past the current key's remaining entries, where Next leaves the key's last one; a
    // dictionary may skip them at once.
    virtual void NextKey() { Next(); }
    virtual void Reset() = 0;
    virtual void Release() = 0;
    virtual ~Iterator() {}
    // The bytes that can follow the `length` bytes of `prefix` at the start of the bytes pushed
    // next, as a 256-bit set (byte b is bit b % 64 of out[b / 64]): bytes that start with the
    // prefix and go on with any other byte are refused. False when the iterator does not tell.
    virtual bool GetNextBytes(const char* /*prefix*/, int32_t /*length*/, uint64_t* /*out*/) const {
      return false;
    }
    // The current entry's id and the `wanted` fields (EntryFields bits) in one call, as the single
    // getters answer them; a dictionary may read them at once.
    virtual void GetEntryFields(uint32_t wanted, EntryFields* out) const {
      ReadEntryFieldsByGetters(*this, wanted, out);
    }
    // The fields of the current entry and of up to `max` - 1 entries after it of the same key
    // into out[0, n), as GetEntryFields reads each where it stands; the iterator then stands on
    // the last of them, so that Next passes the run. n is 1 or more when `max` is, also at the
    // end (out[0] then has no id). The entries before the last are named by their ids: the
    // dictionary's look-ups by id answer for them as the iterator would have. By default the
    // current entry alone.
    virtual size_t ReadEntryRun(uint32_t wanted, size_t max, EntryFields* out) {
      if (max == 0) return 0;
      GetEntryFields(wanted, out);
      return 1;
    }
  };

  // Lattice-driven search: columns of states, each state a trie position reached by a path of
  // input pieces. A state id holds the column in bits 0-15 and the index in bits 16-31.
  class BFSIterator {
   public:
    virtual void AddColumn(const BFSColumnInput& input) = 0;
    // Positions on the first entry of the column's first state that has one.
    virtual void SelectColumn(int32_t column) = 0;
    virtual void TruncateColumns(int32_t count) = 0;
    virtual bool GetCurrentStateId(int32_t* out) const = 0;
    // (column, edge index) pairs, the state's own column first; replaces *out.
    virtual bool GetStatePath(int32_t state_id,
                              std::vector<std::pair<int32_t, int32_t>>* out) const = 0;
    // out[0]: the column where the state's path began; out[1]: the state's column.
    virtual bool GetStateBackPointer(int32_t state_id, int32_t out[2]) const = 0;
    virtual bool GetStateScore(int32_t state_id, float* out) const = 0;
    virtual bool GetKeyString(std::string* out) const = 0;
    virtual bool GetValueString(std::string* out) const = 0;
    virtual bool GetPayload(MemoryChunk* out) const = 0;
    virtual bool GetValueData(MemoryChunk* out) const = 0;
    virtual bool GetEntryId(EntryId* out) const = 0;
    virtual bool GetValueAttribute(int16_t* out) const = 0;
    virtual bool IsExactMatch() const = 0;
    virtual void Next() = 0;
    virtual bool IsEnd() const = 0;
    // As Iterator::GetEntryFields.
    virtual void GetEntryFields(uint32_t wanted, EntryFields* out) const {
      ReadEntryFieldsByGetters(*this, wanted, out);
    }
    // As Iterator::ReadEntryRun, with what the run's entries share in `state`.
    virtual size_t ReadEntryRun(uint32_t wanted, size_t max, EntryFields* out,
                                EntryRunState* state) {
      if (max == 0) return 0;
      state->state_id = -1;
      GetCurrentStateId(&state->state_id);
      state->exact_match = IsExactMatch();
      GetEntryFields(wanted, out);
      return 1;
    }
    // Not owned.
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    virtual void Release() = 0;
    virtual ~BFSIterator() {}
  };

  class Editor {
   public:
    // Adds the entry, or updates the payload and the value's data of an existing one.
    virtual bool Insert(const char* key, int32_t key_length, const char* value,
                        int32_t value_length, const MemoryChunk& payload,
                        const MemoryChunk& value_data) = 0;
    // Updates an existing entry; false when the key, the value or their link is missing.
    virtual bool InsertOrUpdate(const char* key, int32_t key_length, const char* value,
                                int32_t value_length, const MemoryChunk& payload,
                                const MemoryChunk& value_data) = 0;
    // The same, keeping the value's data.
    virtual bool InsertOrUpdate(const char* key, int32_t key_length, const char* value,
                                int32_t value_length, const MemoryChunk& payload) = 0;
    virtual bool UpdateValueData(const char* value, int32_t value_length,
                                 const MemoryChunk& value_data) = 0;
    // Kept for the layout of editors; no editor implements it.
    virtual bool ReservedEdit() { return false; }
    virtual bool Remove(const char* key, int32_t key_length, const char* value,
                        int32_t value_length) = 0;
    virtual void Release() = 0;
    virtual ~Editor() {}
  };

  virtual ~DictionaryInterface() {}

  // Reads the image at the start of `data`, keeping views into it. Bytes consumed, 0 on failure
  // (the previous contents stay).
  virtual int32_t Load(const MemoryChunk& data) = 0;
  // Loads an image of an older layout; unsupported by default.
  virtual int32_t LoadByVersion(const MemoryChunk& data, const DictionaryVersion& version);
  // Load; a dictionary may instead start empty with this token category when that fails.
  virtual int32_t LoadOrCreate(const MemoryChunk& data, int32_t token_category) {
    (void)token_category;
    return Load(data);
  }
  // Writes exactly GetSerializedSize() bytes.
  virtual bool Save(StoragePersisterInterface* out) const = 0;
  virtual int32_t GetSerializedSize() const = 0;
  virtual int32_t GetSerializedSizeByVersion(const DictionaryVersion& version) const;
  virtual int32_t GetEntryCount() const = 0;
  virtual int32_t GetTokenCategory() const = 0;
  virtual bool GetHeaderFlag() const { return true; }
  // Type 0 exact match, 1 prefix match; null for other types.
  virtual Iterator* CreateKeyIterator(int32_t type) const = 0;
  virtual Iterator* CreateValueIterator(int32_t type) const = 0;
  virtual BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) const = 0;
  virtual BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& /*options*/) const {
    return nullptr;
  }
  // Lookups by EntryId (id, flags).
  virtual bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const = 0;
  virtual bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const = 0;
  // `out` may be null: only the answer is computed.
  virtual bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const = 0;
  virtual bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const = 0;
  virtual bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const = 0;
  // Null for read-only dictionaries.
  virtual Editor* CreateEditor() = 0;
  // True when nothing but a Load changes the entries (no editor and no entry operation), so what
  // is read from the loaded dictionary stays true while it lives.
  virtual bool IsReadOnly() const { return false; }
  // The serialized dictionary property message.
  virtual bool GetProperty(MemoryChunk* /*out*/) const { return false; }
  // A node-by-node view for the gesture decoder, owned by the caller.
  virtual keyboard::decoder::LexiconInterface* CreateTraversableLexicon() const { return nullptr; }
};

// Owners of dictionary iterators and editors, freed through Release().
using DictionaryIteratorPtr = std::unique_ptr<DictionaryInterface::Iterator, ReleaseDeleter>;
using DictionaryBFSIteratorPtr = std::unique_ptr<DictionaryInterface::BFSIterator, ReleaseDeleter>;
using DictionaryEditorPtr = std::unique_ptr<DictionaryInterface::Editor, ReleaseDeleter>;

// The editable dictionaries.
class MutableDictionaryInterface : public DictionaryInterface {
 public:
  // The depth-first iterators of the mutable dictionaries: the current entry's position in its
  // node's run, and the node's link count.
  class IteratorBase : public DictionaryInterface::Iterator {
   public:
    virtual int32_t GetValueIndex() const = 0;
    virtual int32_t GetValueCount() const = 0;
  };

  virtual int32_t GetDictionaryType() const = 0;
  virtual int32_t GetEntryAttribute(uint32_t id, uint32_t flags) const = 0;
  virtual bool GetPayloadByKeyAndValue(const char* key, int32_t key_length, const char* value,
                                       int32_t value_length, MemoryChunk* out) const = 0;
};

// A dictionary the user's typing changes: a versioned file around an inner mutable dictionary,
// with per-entry usage counts turned into scores. Created by class name through
// Registerer<UserDictionary> ("DoubleTrieUserDictionary", "SingleTrieUserDictionary"; see
// storage/dictionary/user_dictionary.h). It never locks its own mutex: every user holds mutex()
// around each call and around every use of its iterators and entry cursors.
class UserDictionary : public DictionaryInterface {
 public:
  // Reads and writes the 6-byte entry payloads (storage/dictionary/user_dictionary_payload.h).
  class PayloadEncoderInterface;
  // Every entry of the dictionary, soft-removed and uncounted ones included.
  class EntryCursor;

  UserDictionary();
  ~UserDictionary() override;
  UserDictionary(const UserDictionary&) = delete;
  UserDictionary& operator=(const UserDictionary&) = delete;

  // Reads a file of major version 0 to 3; an empty chunk gives 0 silently.
  int32_t Load(const MemoryChunk& data) override;
  // Load of `chunk`; when that consumes nothing, an empty dictionary of `token_category`.
  // The serialized size, 0 when both fail.
  int32_t LoadOrCreate(const MemoryChunk& chunk, int32_t token_category) override;
  // Always writes version 3.1.
  bool Save(StoragePersisterInterface* out) const override;
  int32_t GetSerializedSize() const override;
  int32_t GetEntryCount() const override;
  int32_t GetTokenCategory() const override;
  // The iterators skip entries whose count is 0; their payload is one byte, the score level.
  Iterator* CreateKeyIterator(int32_t type) const override;
  // One step per value with a positive count over its counted entries; value data is a u32
  // score level of that sum.
  Iterator* CreateValueIterator(int32_t type) const override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) const override;
  bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const override;
  bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const override;
  // One byte: the score level of the entry's count.
  bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  // Value ids only: a u32 score level of the summed counts of the value's entries.
  bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const override;
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override;
  // Null: entries change only through the operations below.
  Editor* CreateEditor() override { return nullptr; }
  // The stored property; when there is none, zeroes out's bytes. Always true.
  bool GetProperty(MemoryChunk* out) const override;

  // A new empty inner dictionary of the class's kind.
  virtual MutableDictionaryInterface* CreateMutableDictionary() const = 0;
  // The inner dictionary's class (and builder alias).
  virtual std::string GetMutableDictionaryName() const = 0;
  virtual std::string GetName() const = 0;

  // Replaces the contents with an empty dictionary of `token_category`, keeping the property.
  // False (nothing changed) when the inner dictionary cannot be built.
  bool CreateEmpty(int32_t token_category);
  // CreateEmpty with the current token category; false when not loaded.
  bool Clear();
  // The sum of the counts of the counted entries.
  int64_t GetDictionaryCount() const;
  int64_t GetLastSyncTime() const;
  void SetLastSyncTime(int64_t time);
  void SetProperty(const std::string& property);
  // Added to the dictionary count when counts become scores.
  void SetCountOffset(int32_t offset) {
    count_offset_ = offset;
    NoteChange();
  }
  int32_t GetCountOffset() const { return count_offset_; }
  // One step per entry of the inner value iterator of `type`, skipping entries at count 0.
  // Payload and value data are not offered.
  Iterator* TraverseByEntryValueIterator(int32_t type) const;

  // Entry operations (kinds 0-3; 0 ranks first, 2 is not counted). False when not loaded.
  // Sets an absolute count; count 0 deletes the entry.
  bool InsertOrUpdate(const std::string& key, const std::string& value, int64_t count,
                      bool modified, bool key_flag, bool entry_flag, int32_t kind);
  // Adds delta > 0 to the entry's count, inserting it (modified) when it is missing.
  bool AddCount(const std::string& key, const std::string& value, int64_t delta, bool key_flag,
                bool entry_flag, int32_t kind);
  // Subtracts delta > 0 (floor 0); false when the entry is missing.
  bool DecreaseCount(const std::string& key, const std::string& value, int64_t delta,
                     bool entry_flag, int32_t kind);
  // Soft removal: count 0, modified. False when missing or already at 0.
  bool Remove(const std::string& key, const std::string& value);
  // Clears `modified`; an entry at count 0 is deleted instead.
  bool MarkAsUnmodified(const std::string& key, const std::string& value);
  // MarkAsUnmodified when the stored count is `count`; false otherwise.
  bool MarkAsUnmodifiedIfCount(const std::string& key, const std::string& value, int64_t count);
  // When there are at least `capacity` entries, keeps the best 90% of capacity (latest day,
  // then key flag, then count; soft-removed entries last) and deletes the rest.
  bool Prune(int32_t capacity);
  // Owned by the caller; null when not loaded.
  EntryCursor* CreateEntryCursor() const;

  // The wall clock in seconds since 1970-01-01 UTC; entries are stamped with its day.
  using Clock = std::function<int64_t()>;
  void SetClock(Clock clock);

  // True from a LoadOrCreate that replaced unreadable bytes with an empty dictionary until the
  // next successful Load or the owner clears it (after keeping the bytes elsewhere).
  bool replaced_unreadable_data() const { return unreadable_data_.size() != 0; }
  // The bytes that were replaced (shared with the chunk given to LoadOrCreate); empty when none.
  const MemoryChunk& unreadable_data() const { return unreadable_data_; }
  void clear_replaced_unreadable_data() { unreadable_data_ = MemoryChunk(); }

  Mutex* mutex() { return &mutex_; }
  // Counts the changes of what the iterators and lookups read (a load, an entry, a count, the
  // count offset). Read without the mutex: readers that keep results compare it between uses.
  uint64_t GetChangeCount() const { return changes_.load(std::memory_order_acquire); }

 private:
  friend struct UserDictionaryAccess;
  struct State;
  struct Stored;

  // Load; *reason says what failed.
  int32_t LoadFile(const MemoryChunk& data, const char** reason);
  bool ReadEntry(const std::string& key, const std::string& value, Stored* out) const;
  bool WriteEntry(const std::string& key, const std::string& value, const Stored& entry,
                  bool exists);
  bool ChangeCount(const std::string& key, const std::string& value, int64_t amount,
                   bool entry_flag, int32_t kind);
  bool DeleteEntry(const std::string& key, const std::string& value, bool soft);
  void AdjustDictionaryCount(int64_t delta);
  void NoteChange() { changes_.fetch_add(1, std::memory_order_acq_rel); }
  uint16_t Today() const;
  bool ScoreLevelOf(int64_t count, int* level) const;

  Mutex mutex_;
  std::unique_ptr<State> state_;
  int32_t count_offset_ = 0;
  std::atomic<uint64_t> changes_{0};
  MemoryChunk unreadable_data_;
  Clock clock_;
};

// What a trie builder of a dictionary build is given: the trie kind and its options.
struct DictionaryTrieOptions {
  std::string type_name = "MarisaTrie";
  TrieBuilderInterface::Options options;
};

struct DictionaryBuilderOptions;

class DictionaryBuilderInterface {
 public:
  // One key-value pair to build.
  struct Entry {
    // Not owned; kept alive by the caller during Build.
    const char* key = nullptr;
    int32_t key_length = 0;
    const char* value = nullptr;
    int32_t value_length = 0;
    MemoryChunk payload;
    MemoryChunk value_data;
    // Written by Build: the entry's key-id form and its value's value-id form.
    EntryId key_entry_id;
    EntryId value_entry_id;
  };

  virtual ~DictionaryBuilderInterface() {}
  // A new loaded dictionary owned by the caller, or null. May reorder `entries`.
  virtual DictionaryInterface* Build(const DictionaryBuilderOptions& options,
                                     std::vector<Entry>* entries) const = 0;
};

struct DictionaryBuilderOptions {
  DictionaryTrieOptions key_trie_options;
  DictionaryTrieOptions value_trie_options;
  // Strict order of the input entries.
  std::function<bool(const DictionaryBuilderInterface::Entry&,
                     const DictionaryBuilderInterface::Entry&)>
      entry_less;
  // Mutable dictionaries: fixed payload and value-data widths, value fingerprints.
  int32_t payload_size = -1;
  int32_t value_data_size = -1;
  uint8_t with_value_fingerprints = 0;
  // Static dictionaries: the compact entry table, the value side only.
  uint8_t compact = 0;
  uint32_t token_category = 0;
  uint8_t build_value_only = 0;
  uint8_t reserved_flag = 1;
  uint8_t header_flag = 1;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
