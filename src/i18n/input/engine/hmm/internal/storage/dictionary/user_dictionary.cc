/*
 * Keeps key and value pairs with counts in an inner mutable dictionary and turns the counts into
 * score levels relative to the total in the metadata. Loading and creating build the inner
 * dictionary and its editor first and install them in State only on success. An update reads the
 * old entry, weighs the kinds and counts, writes the new payload and then moves the total by the
 * difference. Lookups and iterators hand out score levels in place of stored payloads, while
 * EntryCursor gives the stored fields, entries at count 0 included. Save writes the newest layout
 * whichever one was loaded.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary_payload.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/score_quantizer.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Eight bytes of checksum, then four of major and four of minor version.
constexpr uint32_t kHeaderSize = 16;
// Files with a higher major are refused by LoadFile, and Save writes this one, so raising it
// changes both sides.
constexpr uint32_t kLatestMajor = 3;
constexpr uint32_t kWrittenMinor = 1;
// Bytes of one stored payload. CreateEmpty builds with this size and LoadFile refuses an inner
// dictionary that reports another.
constexpr int32_t kPayloadSize = 6;
// Entries of this kind stay out of the total count. InsertOrUpdate and ChangeCount store a
// positive count of this kind as 1, however large the amount passed in.
constexpr int32_t kUncountedKind = 2;
constexpr int64_t kSecondsPerDay = 86400;

int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

struct UserDictionary::State {
  State() { quantizer.SetRange(20.0f, 8); }

  // While this is false, inner, editor and encoder are null, so the public operations test it
  // before they touch them.
  bool loaded = false;
  proto::UserDictionaryMetaData meta_data;
  std::unique_ptr<MutableDictionaryInterface> inner;
  // Declared after inner so that it is destroyed first, because it edits the dictionary that inner
  // owns.
  DictionaryEditorPtr editor;
  ScoreQuantizer quantizer;
  // Scratch space shared by the const lookups and by WriteEntry. Its content holds only until the
  // next of them runs, so decode it before calling another.
  mutable MemoryChunk payload;
  std::unique_ptr<PayloadEncoderInterface> encoder;
};

// A decoded payload.
struct UserDictionary::Stored {
  int64_t count = 0;
  bool modified = false;
  bool key_flag = false;
  bool entry_flag = false;
  uint16_t last_day = 0;
  // A missing entry reads as uncounted with count 0, so inserting a counted entry adds its whole
  // count to the total.
  int32_t kind = kUncountedKind;
};

// What the iterators and the cursor need of a dictionary.
struct UserDictionaryAccess {
  // Fetched anew for each use, since a load or a creation replaces the encoder.
  static const UserDictionary::PayloadEncoderInterface* encoder(const UserDictionary* d) {
    return d->state_->encoder.get();
  }
  static bool ScoreLevelOf(const UserDictionary* d, int64_t count, int* level) {
    return d->ScoreLevelOf(count, level);
  }
  // Count and kind of the payload; false when it cannot be decoded.
  static bool Decode(const UserDictionary* d, const MemoryChunk& payload, int32_t* count,
                     int32_t* kind) {
    // Null marks the fields that the iterators have no use for.
    return d->state_->encoder->Decode(payload, count, nullptr, nullptr, nullptr, nullptr, kind);
  }
};

namespace {

// ---- Iterators: the inner iterator with the entries at count 0 skipped after every move.

template <typename Interface>
class IteratorBase : public Interface {
 public:
  using Inner = Interface;
  // Takes ownership of the inner iterator. The first skip is left to the constructors of the
  // derived classes, because SkipUncounted is still pure virtual while this one runs.
  IteratorBase(const UserDictionary* dictionary, Interface* inner)
      : dictionary_(dictionary), inner_(inner) {}

  bool GetKeyString(std::string* out) const override { return inner_->GetKeyString(out); }
  bool GetValueString(std::string* out) const override { return inner_->GetValueString(out); }
  bool GetEntryId(EntryId* out) const override { return inner_->GetEntryId(out); }
  bool GetValueAttribute(int16_t* out) const override { return inner_->GetValueAttribute(out); }
  bool GetValueData(MemoryChunk* out) const override { return inner_->GetValueData(out); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  // The inner iterator may land on an entry at count 0, so the skip has to follow before the
  // caller looks at the position.
  void Next() override {
    inner_->Next();
    SkipUncounted();
  }
  void Release() override { delete this; }

 protected:
  virtual void SkipUncounted() = 0;

  // The current inner entry's count and kind.
  bool CurrentCount(int32_t* count, int32_t* kind) const {
    // False also covers a payload that cannot be decoded; the callers then treat the entry as
    // having no count.
    return inner_->GetPayload(&payload_) &&
           UserDictionaryAccess::Decode(dictionary_, payload_, count, kind);
  }
  // Writes the score level of `count` in `bytes` bytes.
  bool WriteLevel(int64_t count, uint32_t bytes, MemoryChunk* out) const {
    // The level is worked out at the time of the call from the current total, so the same position
    // can yield another level after the total has moved.
    int level;
    if (out == nullptr || !UserDictionaryAccess::ScoreLevelOf(dictionary_, count, &level) ||
        !out->Resize(bytes)) {
      return false;
    }
    // Callers pass 1 or 4 for `bytes`; the fixed 32-bit encoding in the other branch fills exactly
    // four.
    if (bytes == 1) {
      out->mutable_data()[0] = static_cast<char>(level);
    } else {
      EncodeFixed32(out->mutable_data(), static_cast<uint32_t>(level));
    }
    return true;
  }
  // Moves on until the current entry has a positive count, which is kept.
  void SkipToCounted() {
    // Starting from 0 leaves count_ at 0 when the end is reached. The kind is not looked at, so an
    // uncounted entry with count 1 is a valid stop.
    for (count_ = 0; !inner_->IsEnd(); inner_->Next()) {
      int32_t count, kind;
      if (CurrentCount(&count, &kind) && count > 0) {
        count_ = count;
        return;
      }
    }
  }

  const UserDictionary* dictionary_;
  std::unique_ptr<Interface, ReleaseDeleter> inner_;
  int64_t count_ = 0;
  mutable MemoryChunk payload_;
};

// The depth-first query operations.
class DFSIteratorBase : public IteratorBase<DictionaryInterface::Iterator> {
 public:
  using IteratorBase::IteratorBase;
  bool Push(const char* bytes, int32_t length) override {
    // The result tells whether the inner iterator took the bytes. The skip that follows can still
    // run to the end, so a caller must check IsEnd even after true.
    const bool pushed = inner_->Push(bytes, length);
    SkipUncounted();
    return pushed;
  }
  bool Pop() override { return inner_->Pop(); }
  int32_t GetDepth() const override { return inner_->GetDepth(); }
  void Reset() override { inner_->Reset(); }
};

// The breadth-first column operations.
class BFSIteratorBase : public IteratorBase<DictionaryInterface::BFSIterator> {
 public:
  using IteratorBase::IteratorBase;
  void AddColumn(const BFSColumnInput& input) override { inner_->AddColumn(input); }
  // Selecting a column changes the current entry, so the skip runs again to find a positive count
  // and to refresh count_.
  void SelectColumn(int32_t column) override {
    inner_->SelectColumn(column);
    SkipUncounted();
  }
  void TruncateColumns(int32_t count) override { inner_->TruncateColumns(count); }
  bool GetCurrentStateId(int32_t* out) const override { return inner_->GetCurrentStateId(out); }
  bool GetStatePath(int32_t state_id,
                    std::vector<std::pair<int32_t, int32_t>>* out) const override {
    return inner_->GetStatePath(state_id, out);
  }
  bool GetStateBackPointer(int32_t state_id, int32_t out[2]) const override {
    return inner_->GetStateBackPointer(state_id, out);
  }
  bool GetStateScore(int32_t state_id, float* out) const override {
    return inner_->GetStateScore(state_id, out);
  }
  bool IsExactMatch() const override { return inner_->IsExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }
};

// Entries with a positive count; the payload is one byte, the count's score level.
template <typename Base>
class KeyIterator : public Base {
 public:
  KeyIterator(const UserDictionary* dictionary, typename Base::Inner* inner)
      : Base(dictionary, inner) {
    // During construction this reaches the override of this class, not one from a class derived
    // from it. EntryValueIterator inherits the constructor and so starts on a counted entry as
    // well.
    SkipUncounted();
  }
  bool GetPayload(MemoryChunk* out) const override {
    // At the end count_ is 0 and there is no entry, hence the test before the level is written.
    return !this->IsEnd() && this->WriteLevel(this->count_, 1, out);
  }

 protected:
  void SkipUncounted() override { this->SkipToCounted(); }
};

// One step per value node whose counted entries have a positive sum; it rests on the node's
// last entry. The value data is the u32 score level of the sum.
class ValueIterator : public DFSIteratorBase {
 public:
  ValueIterator(const UserDictionary* dictionary, DictionaryInterface::Iterator* inner)
      : DFSIteratorBase(dictionary, inner),
        runs_(dynamic_cast<MutableDictionaryInterface::IteratorBase*>(inner)) {
    SkipUncounted();
  }
  // A step stands for a sum over several entries, so there is no single payload to give.
  bool GetPayload(MemoryChunk*) const override { return false; }
  bool GetValueData(MemoryChunk* out) const override {
    return !IsEnd() && WriteLevel(count_, 4, out);
  }

 protected:
  void SkipUncounted() override {
    // The inner loop adds up one value node and stops on its last entry, so the outer Next moves
    // to the following node. Entries with counts 3 and 4 and one of the uncounted kind give one
    // step with count_ 7; a node whose sum is 0 is passed over.
    for (count_ = 0; !inner_->IsEnd(); inner_->Next()) {
      int64_t sum = 0;
      for (;;) {
        int32_t count, kind;
        if (CurrentCount(&count, &kind) && kind != kUncountedKind) sum += count;
        // Tested before moving, so that the iterator does not step into the next node, whose count
        // would then be lost from its own sum.
        if (runs_ == nullptr || runs_->GetValueIndex() + 1 >= runs_->GetValueCount()) break;
        inner_->Next();
      }
      if (sum > 0) {
        count_ = sum;
        return;
      }
    }
  }

 private:
  MutableDictionaryInterface::IteratorBase* runs_;  // the inner iterator's run position
};

// One step per entry of a value iterator; payloads and value data are not offered.
class EntryValueIterator : public KeyIterator<DFSIteratorBase> {
 public:
  using KeyIterator::KeyIterator;
  bool GetPayload(MemoryChunk*) const override { return NotImplemented(); }
  bool GetValueData(MemoryChunk*) const override { return NotImplemented(); }

 private:
  static bool NotImplemented() {
    LOG(ERROR) << "Not implemented, should not be called.";
    return false;
  }
};

// ---- Reading the file.

enum class LoadFault {
  kNone,
  kHeader,
  kVersions,
  kMetaData,
  kInnerDictionary,
};

// The texts are literals, so the pointer that LoadFile hands out stays valid. The switch has no
// default, which lets a compiler warn about an enumerator without a text.
const char* FaultText(LoadFault fault) {
  switch (fault) {
    case LoadFault::kNone:
      return "none";
    case LoadFault::kHeader:
      return "short header";
    case LoadFault::kVersions:
      return "unsupported header versions";
    case LoadFault::kMetaData:
      return "unreadable metadata";
    case LoadFault::kInnerDictionary:
      return "unreadable entries";
  }
  return "unknown";
}

// Reads the fixed block that files below the latest major keep in place of the serialized
// metadata: total count, last sync time and, when major and minor are both nonzero, a length and
// the property bytes. On success `offset` is where the entries begin.
bool ReadLegacyMetaData(const MemoryChunk& data, const DictionaryVersion& version,
                        proto::UserDictionaryMetaData* meta_data, uint32_t* offset) {
  // The caller has already checked that the header is there; with less data this subtraction would
  // wrap.
  const uint64_t left = data.size() - kHeaderSize;
  if (left < 16) {
    LOG(ERROR) << "Failed to load meta data for user dictionary.";
    return false;
  }
  const char* block = data.data() + kHeaderSize;
  meta_data->set_total_count(static_cast<int64_t>(DecodeFixed64(block)));
  meta_data->set_last_sync_time(static_cast<int64_t>(DecodeFixed64(block + 8)));
  uint64_t size = 16;
  if (version.major != 0 && version.minor != 0) {
    const uint64_t length = left >= 24 ? DecodeFixed64(block + 16) : 0;
    // With a property of 5 bytes this is 29 padded to 32, so the entries begin at offset 48.
    size = PaddedSize(24 + length, 8);
    // The length is compared on its own as well, because 24 + length can wrap for a huge value and
    // leave a small size that would pass the last test.
    if (left < 24 || length > left || size > left) {
      LOG(ERROR) << "Failed to load property payload for user dictionary.";
      return false;
    }
    if (length != 0) meta_data->set_property(std::string(block + 24, length));
  }
  *offset = kHeaderSize + static_cast<uint32_t>(size);
  return true;
}

}  // namespace

// ---- UserDictionary

UserDictionary::UserDictionary() : state_(new State()), clock_(&SystemSeconds) {}

// Defined here because State is complete only in this source file.
UserDictionary::~UserDictionary() {}

// An empty clock brings back the system time, so clock_ can be called without a test.
void UserDictionary::SetClock(Clock clock) { clock_ = clock ? std::move(clock) : &SystemSeconds; }

// Whole days on the clock's scale of seconds: 172805 gives day 2. The payload keeps days in 16
// bits, so the value holds up to day 65535.
uint16_t UserDictionary::Today() const { return static_cast<uint16_t>(clock_() / kSecondsPerDay); }

namespace {

// Loads the file into fresh parts; `fault` names what failed.
struct LoadedParts {
  proto::UserDictionaryMetaData meta_data;
  // Must stay above editor: members are destroyed in reverse order, and a failed load has to drop
  // the editor before the dictionary it edits.
  std::unique_ptr<MutableDictionaryInterface> inner;
  DictionaryEditorPtr editor;
  bool legacy_payloads = false;
  uint32_t size = 0;
};

// Rewrites every payload from the V10 layout in the V21 layout.
bool ReencodeLegacyPayloads(MutableDictionaryInterface* inner,
                            DictionaryInterface::Editor* editor) {
  // Key, value and new payload are kept as copies, so the writes below do not depend on the
  // iterator's position.
  struct Pending {
    std::string key, value;
    MemoryChunk payload;
  };
  std::vector<Pending> pending;
  {
    // This block ends before the first write, so the iterator is gone when the editor starts to
    // change the dictionary.
    DictionaryIteratorPtr it(inner->CreateKeyIterator(1));
    if (it == nullptr) return false;
    it->Push("", 0);
    const PayloadEncoderV10 v10;
    const PayloadEncoderV21 v21;
    for (; !it->IsEnd(); it->Next()) {
      MemoryChunk old_payload;
      Pending entry;
      int32_t count, kind;
      bool modified, key_flag, entry_flag;
      uint16_t day;
      // One unreadable entry fails the conversion as a whole, and the load with it, so the two
      // layouts are never mixed in an installed dictionary.
      if (!it->GetKeyString(&entry.key) || !it->GetValueString(&entry.value) ||
          !it->GetPayload(&old_payload) ||
          !v10.Decode(old_payload, &count, &modified, &key_flag, &entry_flag, &day, &kind) ||
          !v21.Encode(count, modified, key_flag, entry_flag, day, kind, &entry.payload)) {
        return false;
      }
      pending.push_back(std::move(entry));
    }
  }
  for (const Pending& entry : pending) {
    if (!editor->InsertOrUpdate(entry.key.data(), static_cast<int32_t>(entry.key.size()),
                                entry.value.data(), static_cast<int32_t>(entry.value.size()),
                                entry.payload)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns the bytes consumed, or 0 when the data is empty or unreadable; in that case the
// dictionary held before stays in use.
int32_t UserDictionary::Load(const MemoryChunk& data) {
  const char* reason;
  return LoadFile(data, &reason);
}

int32_t UserDictionary::LoadFile(const MemoryChunk& data, const char** reason) {
  *reason = "empty";
  // No data is not logged as an error, and LoadOrCreate likewise stays silent about it.
  if (data.size() == 0) return 0;
  LoadedParts parts;
  LoadFault fault = LoadFault::kNone;
  // Runs as a lambda so that a failing step can return early and still reach the code below that
  // reports the fault. It writes only to parts and fault, not to the dictionary's state.
  [&] {
    if (data.size() < kHeaderSize) {
      LOG(ERROR) << "Failed to read in the header.";
      fault = LoadFault::kHeader;
      return;
    }
    DictionaryVersion version;
    version.checksum = DecodeFixed64(data.data());
    version.major = DecodeFixed32(data.data() + 8);
    version.minor = DecodeFixed32(data.data() + 12);
    const uint64_t expected = UserDictionaryHeaderChecksum(version.major, version.minor);
    // The checksum is computed from the two version numbers alone, so it confirms the header and
    // says nothing about the entries.
    if (version.checksum != expected || version.major > kLatestMajor) {
      LOG(ERROR) << "The header versions are unsupported."
                 << "major: " << version.major << " vs. latest supported: " << kLatestMajor
                 << ", checksum: " << version.checksum << " vs. expected: " << expected;
      fault = LoadFault::kVersions;
      return;
    }
    uint32_t offset = kHeaderSize;
    if (version.major == kLatestMajor) {
      std::string bytes;
      // The offset is checked again after the read, because the padding may reach past the end of
      // the data and the subtraction for the rest would then wrap.
      if (!ReadAlignedLengthPrefixedString(data.data(), data.size(), 8, &offset, &bytes) ||
          offset > data.size() || !parts.meta_data.ParseFromString(bytes)) {
        fault = LoadFault::kMetaData;
        return;
      }
    } else if (!ReadLegacyMetaData(data, version, &parts.meta_data, &offset)) {
      fault = LoadFault::kMetaData;
      return;
    }
    // Set ahead of the steps it names, so that the bare returns below report it; the last line of
    // the lambda clears it.
    fault = LoadFault::kInnerDictionary;
    parts.inner.reset(CreateMutableDictionary());
    if (parts.inner == nullptr) return;
    const MemoryChunk rest = data.SubChunk(offset, data.size() - offset);
    const int32_t consumed = parts.inner->LoadByVersion(rest, version);
    // The consumed size must equal what the inner dictionary would write for this version, and its
    // padding must lie within the data too. An entry block of 100 bytes therefore needs 104.
    if (consumed <= 0 || consumed != parts.inner->GetSerializedSizeByVersion(version) ||
        PaddedSize(static_cast<uint64_t>(consumed), 8) > rest.size() ||
        parts.inner->GetDictionaryType() != kPayloadSize) {
      return;
    }
    parts.editor.reset(parts.inner->CreateEditor());
    if (parts.editor == nullptr) return;
    // Major 0 and 1 keep counts in the V10 layout; every later reader and writer uses V21.
    if (version.major <= 1 && !ReencodeLegacyPayloads(parts.inner.get(), parts.editor.get())) {
      return;
    }
    // Includes the padding after the entries. With an offset of 32 and 100 bytes consumed the file
    // takes 136 bytes.
    parts.size = offset + static_cast<uint32_t>(PaddedSize(static_cast<uint64_t>(consumed), 8));
    fault = LoadFault::kNone;
  }();
  *reason = FaultText(fault);
  if (fault != LoadFault::kNone) return 0;
  // From here on nothing can fail, so the new parts go in as a whole.
  NoteChange();
  State& s = *state_;
  // The old editor goes before the dictionary it works on is replaced.
  s.editor.reset();
  s.meta_data = std::move(parts.meta_data);
  s.inner = std::move(parts.inner);
  s.editor = std::move(parts.editor);
  s.encoder.reset(new PayloadEncoderV21());
  s.loaded = true;
  // Bytes kept from an earlier failed load no longer belong to what is held now.
  unreadable_data_ = MemoryChunk();
  return static_cast<int32_t>(parts.size);
}

int32_t UserDictionary::LoadOrCreate(const MemoryChunk& chunk, int32_t token_category) {
  const char* reason;
  const int32_t consumed = LoadFile(chunk, &reason);
  // Otherwise the result is the size of the new empty dictionary, not a number of bytes read from
  // the chunk, so a positive result does not prove that the chunk was readable.
  if (consumed > 0) return consumed;
  if (chunk.size() != 0) {
    LOG(ERROR) << "Unreadable user dictionary (" << reason << ", " << chunk.size()
               << " bytes); starting an empty one.";
  }
  if (!CreateEmpty(token_category)) return 0;
  // Set only after CreateEmpty has succeeded, so the rejected bytes stay available beside the
  // empty dictionary. An empty chunk clears what was kept.
  unreadable_data_ = chunk;
  return GetSerializedSize();
}

// Builds a dictionary from no entries and swaps it in. Each step that can fail comes before the
// state is touched, so false leaves the old dictionary usable.
bool UserDictionary::CreateEmpty(int32_t token_category) {
  DictionaryBuilderOptions options;
  for (DictionaryTrieOptions* trie : {&options.key_trie_options, &options.value_trie_options}) {
    trie->type_name = "VariableValueLengthTrie";
    trie->options = TrieBuilderInterface::Options();
    trie->options.key_trie_type = "DATrie";
    trie->options.wildcard = 0;
  }
  // Entries are ordered by key and then by value.
  options.entry_less = &EntryKeyThenValueLess;
  options.payload_size = kPayloadSize;
  options.value_data_size = 0;
  options.with_value_fingerprints = 1;
  options.token_category = static_cast<uint32_t>(token_category);
  std::vector<DictionaryBuilderInterface::Entry> none;
  std::unique_ptr<DictionaryInterface> built(
      BuildDictionaryByName(GetMutableDictionaryName(), options, &none));
  // The builder returns the general interface; the cast yields null when the class it built cannot
  // be edited.
  MutableDictionaryInterface* inner = dynamic_cast<MutableDictionaryInterface*>(built.get());
  if (inner == nullptr) return false;
  DictionaryEditorPtr editor(inner->CreateEditor());
  if (editor == nullptr) return false;
  static_cast<void>(built.release());  // s.inner takes it below, as `inner`
  NoteChange();
  State& s = *state_;
  s.editor.reset();
  s.inner.reset(inner);
  s.editor = std::move(editor);
  s.encoder.reset(new PayloadEncoderV21());
  // The count and the sync time start over, while a property set earlier stays in the metadata.
  // Clear therefore keeps the property as well.
  s.meta_data.set_total_count(0);
  s.meta_data.set_last_sync_time(0);
  s.loaded = true;
  return true;
}

// The category is read from the current dictionary before CreateEmpty replaces it.
bool UserDictionary::Clear() { return state_->loaded && CreateEmpty(GetTokenCategory()); }

// Writes header, metadata, entries and padding in that order and stops at the first write that
// fails, so false can leave a partial file behind. LoadFile and GetSerializedSize depend on the
// same layout.
bool UserDictionary::Save(StoragePersisterInterface* out) const {
  const State& s = *state_;
  if (out == nullptr || !s.loaded) return false;
  char header[kHeaderSize];
  EncodeFixed64(header, UserDictionaryHeaderChecksum(kLatestMajor, kWrittenMinor));
  EncodeFixed32(header + 8, kLatestMajor);
  EncodeFixed32(header + 12, kWrittenMinor);
  const std::string meta = s.meta_data.SerializeAsString();
  static const char kZeros[8] = {};
  const uint32_t padding = static_cast<uint32_t>(PaddingSize(s.inner->GetSerializedSize(), 8));
  return out->Write(header, kHeaderSize) &&
         WriteAlignedLengthPrefixedString(meta.data(), static_cast<uint32_t>(meta.size()), 8,
                                          out) &&
         s.inner->Save(out) && (padding == 0 || out->Write(kZeros, padding));
}

// Has to agree with Save. The 4 is the length prefix of the metadata: 10 bytes of metadata and 100
// of entries give 16 + 16 + 104 = 136.
int32_t UserDictionary::GetSerializedSize() const {
  const State& s = *state_;
  if (!s.loaded) return 0;
  return static_cast<int32_t>(kHeaderSize + PaddedSize(4 + s.meta_data.ByteSizeLong(), 8) +
                              PaddedSize(static_cast<uint64_t>(s.inner->GetSerializedSize()), 8));
}

int32_t UserDictionary::GetEntryCount() const {
  return state_->loaded ? state_->inner->GetEntryCount() : 0;
}

int32_t UserDictionary::GetTokenCategory() const {
  return state_->loaded ? state_->inner->GetTokenCategory() : 0;
}

bool UserDictionary::GetKeyString(uint32_t id, uint32_t flags, std::string* out) const {
  return state_->loaded && state_->inner->GetKeyString(id, flags, out);
}

bool UserDictionary::GetValueString(uint32_t id, uint32_t flags, std::string* out) const {
  return state_->loaded && state_->inner->GetValueString(id, flags, out);
}

bool UserDictionary::GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const {
  return state_->loaded && state_->inner->GetValueAttribute(id, flags, out);
}

// The level depends on the count's relation to the total, so it changes for an entry that was not
// touched when another one is updated. Zero counts and an empty total have no level.
bool UserDictionary::ScoreLevelOf(int64_t count, int* level) const {
  const int64_t total = state_->meta_data.total_count();
  return count > 0 && total > 0 &&
         CountScoreLevel(count, total, count_offset_, state_->quantizer, level);
}

// Gives the one-byte score level, not the stored payload. An entry at count 0 answers false, as if
// it were absent, and a null `out` only asks whether there is a level.
bool UserDictionary::GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  const State& s = *state_;
  int32_t count;
  int level;
  if (!s.loaded || !s.inner->GetPayload(id, flags, &s.payload) ||
      !s.encoder->Decode(s.payload, &count, nullptr, nullptr, nullptr, nullptr, nullptr) ||
      !ScoreLevelOf(count, &level)) {
    return false;
  }
  if (out == nullptr) return true;
  if (!out->Resize(1)) return false;
  out->mutable_data()[0] = static_cast<char>(level);
  return true;
}

// Adds up the counts of the entries linked to one value id and encodes the level of the sum in
// four bytes. Counts 3 and 4 are scored as 7. An id that refers to a key is refused.
bool UserDictionary::GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  const State& s = *state_;
  if (!s.loaded || (flags & dictionary_utils::kKeyIdFlag) != 0) return false;
  const int32_t links = s.inner->GetEntryAttribute(id, flags);
  int64_t sum = 0;
  for (int32_t i = 0; i < links; ++i) {
    int32_t count, kind;
    // Here the flags argument carries the index of the entry within the value's links.
    if (!s.inner->GetPayload(id, static_cast<uint32_t>(i), &s.payload) ||
        !s.encoder->Decode(s.payload, &count, nullptr, nullptr, nullptr, nullptr, &kind) ||
        kind == kUncountedKind) {
      return false;
    }
    sum += count;
  }
  int level;
  if (!ScoreLevelOf(sum, &level)) return false;
  if (out == nullptr) return true;
  if (!out->Resize(4)) return false;
  EncodeFixed32(out->mutable_data(), static_cast<uint32_t>(level));
  return true;
}

// The wrapper takes over the inner iterator and keeps a pointer to this dictionary for scoring, so
// the dictionary must outlive it.
DictionaryInterface::Iterator* UserDictionary::CreateKeyIterator(int32_t type) const {
  Iterator* inner = state_->loaded ? state_->inner->CreateKeyIterator(type) : nullptr;
  return inner == nullptr ? nullptr : new KeyIterator<DFSIteratorBase>(this, inner);
}

DictionaryInterface::Iterator* UserDictionary::CreateValueIterator(int32_t type) const {
  Iterator* inner = state_->loaded ? state_->inner->CreateValueIterator(type) : nullptr;
  return inner == nullptr ? nullptr : new ValueIterator(this, inner);
}

DictionaryInterface::BFSIterator* UserDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  BFSIterator* inner = state_->loaded ? state_->inner->CreateBFSKeyIterator(options) : nullptr;
  return inner == nullptr ? nullptr : new KeyIterator<BFSIteratorBase>(this, inner);
}

// Walks the same inner iterator as CreateValueIterator but stops at single entries: a value with
// counts 3 and 4 gives two steps here and one there.
DictionaryInterface::Iterator* UserDictionary::TraverseByEntryValueIterator(int32_t type) const {
  Iterator* inner = state_->loaded ? state_->inner->CreateValueIterator(type) : nullptr;
  return inner == nullptr ? nullptr : new EntryValueIterator(this, inner);
}

bool UserDictionary::GetProperty(MemoryChunk* out) const {
  if (out == nullptr) return true;
  const proto::UserDictionaryMetaData& meta = state_->meta_data;
  if (state_->loaded && meta.has_property() && !meta.property().empty()) {
    const std::string& property = meta.property();
    if (out->Resize(static_cast<uint32_t>(property.size()))) {
      std::memcpy(out->mutable_data(), property.data(), property.size());
      return true;
    }
  }
  // Without a property the buffer keeps its size and is filled with zeros, and the result is still
  // true, so a caller cannot tell this case from the result.
  if (out->size() != 0) out->ZeroFill();
  return true;
}

int64_t UserDictionary::GetDictionaryCount() const {
  return state_->loaded ? state_->meta_data.total_count() : 0;
}

int64_t UserDictionary::GetLastSyncTime() const {
  return state_->loaded ? state_->meta_data.last_sync_time() : 0;
}

void UserDictionary::SetLastSyncTime(int64_t time) {
  if (state_->loaded) state_->meta_data.set_last_sync_time(time);
}

void UserDictionary::SetProperty(const std::string& property) {
  if (state_->loaded) state_->meta_data.set_property(property);
}

// ---- Entry operations

bool UserDictionary::ReadEntry(const std::string& key, const std::string& value,
                               Stored* out) const {
  // The callers have checked that a dictionary is loaded. On false some fields of `out` may
  // already be written, which is why InsertOrUpdate resets its copy.
  const State& s = *state_;
  int32_t count;
  if (!s.inner->GetPayloadByKeyAndValue(key.data(), static_cast<int32_t>(key.size()), value.data(),
                                        static_cast<int32_t>(value.size()), &s.payload) ||
      !s.encoder->Decode(s.payload, &count, &out->modified, &out->key_flag, &out->entry_flag,
                         &out->last_day, &out->kind)) {
    return false;
  }
  out->count = count;
  return true;
}

bool UserDictionary::WriteEntry(const std::string& key, const std::string& value,
                                const Stored& entry, bool exists) {
  // Announced before the outcome is known, so a failed write counts as a change too.
  NoteChange();
  State& s = *state_;
  // The shared payload may still hold the entry just read; overwriting it does no harm, because
  // `entry` is a decoded copy.
  if (!s.encoder->Encode(entry.count, entry.modified, entry.key_flag, entry.entry_flag,
                         entry.last_day, entry.kind, &s.payload)) {
    return false;
  }
  const int32_t key_length = static_cast<int32_t>(key.size());
  const int32_t value_length = static_cast<int32_t>(value.size());
  if (exists) {
    return s.editor->InsertOrUpdate(key.data(), key_length, value.data(), value_length, s.payload);
  }
  // The last argument is the value data, empty because the dictionary is built with a value data
  // size of 0.
  return s.editor->Insert(key.data(), key_length, value.data(), value_length, s.payload,
                          MemoryChunk());
}

void UserDictionary::AdjustDictionaryCount(int64_t delta) {
  // Every entry's score reads the total.
  NoteChange();
  proto::UserDictionaryMetaData& meta = state_->meta_data;
  // The total is held at 0 or above: a total of 3 with a delta of -5 becomes 0.
  meta.set_total_count(std::max<int64_t>(0, meta.total_count() + delta));
}

namespace {

bool ValidKind(int32_t kind) { return kind >= 0 && kind <= 3; }

// The count as the payload keeps it.
int64_t Stores(int64_t count) { return std::min<int64_t>(count, PayloadEncoderV21::kMaxCount); }

}  // namespace

bool UserDictionary::InsertOrUpdate(const std::string& key, const std::string& value, int64_t count,
                                    bool modified, bool key_flag, bool entry_flag, int32_t kind) {
  // A count of 0 asks for removal, and a removed entry cannot carry the modified mark, so that
  // pair is refused.
  if (!state_->loaded || !ValidKind(kind) || count < 0 || (count == 0 && modified)) return false;
  Stored old;
  const bool exists = ReadEntry(key, value, &old);
  if (!exists) old = Stored();
  // A lower kind takes precedence. The call then succeeds without changing the entry.
  if (exists && old.kind < kind) return true;
  // Removes the entry outright, and answers false when there was none.
  if (count == 0) return DeleteEntry(key, value, /*soft=*/false);
  // Within one kind the count only grows here. The comparison uses the count as the payload would
  // keep it, so an entry already at the maximum is not written again.
  if (kind == old.kind && old.count >= Stores(count)) return true;
  const int64_t stored = kind == kUncountedKind ? 1 : Stores(count);
  Stored entry;
  entry.count = stored;
  entry.modified = modified;
  entry.key_flag = key_flag;
  entry.entry_flag = entry_flag;
  entry.last_day = Today();
  entry.kind = kind;
  if (!WriteEntry(key, value, entry, /*exists=*/false)) return false;
  if (kind != kUncountedKind) {
    // Only the difference goes into the total: 5 replaced by 8 adds 3, while an uncounted entry
    // replaced by a count of 8 adds all 8.
    AdjustDictionaryCount(stored - (old.kind == kUncountedKind ? 0 : old.count));
  }
  return true;
}

// Adds a signed amount to an existing entry and answers false when there is none, which AddCount
// takes as the cue to insert. The callers check that a dictionary is loaded.
bool UserDictionary::ChangeCount(const std::string& key, const std::string& value, int64_t amount,
                                 bool entry_flag, int32_t kind) {
  Stored old;
  if (!ValidKind(kind) || !ReadEntry(key, value, &old)) return false;
  // An entry of a lower kind is left alone and the call succeeds, except that a change of kind 1
  // also applies to an entry of kind 0, which keeps its kind.
  if (old.kind < kind && !(kind == 1 && old.kind == 0)) return true;
  // The 1 stored for an uncounted entry is not a real count, so it is dropped when the entry
  // becomes counted: adding 4 with kind 1 gives 4, not 5.
  if (kind == kUncountedKind || old.kind != kUncountedKind) amount += old.count;
  // Anything below 1 becomes 0, and the entry stays stored at 0. Taking 7 from a count of 5 stores
  // 0, and the total then drops by 5, not 7.
  const int64_t count = amount < 1 ? 0 : (kind == kUncountedKind ? 1 : Stores(amount));
  Stored entry = old;
  if (old.kind <= kind) {
    // Nothing is written when clamping leaves the count as it was, so the day and the modified
    // mark stay as well.
    if (count == old.count) return true;
  } else {
    entry.kind = kind;
  }
  entry.count = count;
  entry.modified = true;
  entry.entry_flag = entry_flag;
  entry.last_day = Today();
  if (!WriteEntry(key, value, entry, /*exists=*/true)) return false;
  if (entry.kind != kUncountedKind) {
    AdjustDictionaryCount(count - (old.kind == kUncountedKind ? 0 : old.count));
  }
  return true;
}

bool UserDictionary::AddCount(const std::string& key, const std::string& value, int64_t delta,
                              bool key_flag, bool entry_flag, int32_t kind) {
  if (!state_->loaded || delta <= 0) return false;
  // `key_flag` matters only when the entry is inserted; a change keeps the flag already stored.
  return ChangeCount(key, value, delta, entry_flag, kind) ||
         InsertOrUpdate(key, value, delta, /*modified=*/true, key_flag, entry_flag, kind);
}

bool UserDictionary::DecreaseCount(const std::string& key, const std::string& value, int64_t delta,
                                   bool entry_flag, int32_t kind) {
  if (!state_->loaded || delta <= 0) return false;
  return ChangeCount(key, value, -delta, entry_flag, kind);
}

// A soft delete keeps the entry at count 0 with the modified mark, so the cursor still shows the
// removal while the iterators pass over it. A hard delete takes it out of the inner dictionary.
bool UserDictionary::DeleteEntry(const std::string& key, const std::string& value, bool soft) {
  Stored old;
  if (!ReadEntry(key, value, &old)) return false;
  if (soft) {
    // Already deleted softly, so there is nothing left to take from the total.
    if (old.count == 0) return false;
    Stored entry = old;
    entry.count = 0;
    entry.modified = true;
    entry.last_day = Today();
    if (!WriteEntry(key, value, entry, /*exists=*/true)) return false;
  } else {
    NoteChange();
    if (!state_->editor->Remove(key.data(), static_cast<int32_t>(key.size()), value.data(),
                                static_cast<int32_t>(value.size()))) {
      return false;
    }
  }
  // Uses the count read before the change, and runs only after the write or removal succeeded, so
  // the total does not drift on failure.
  if (old.kind != kUncountedKind) AdjustDictionaryCount(-old.count);
  return true;
}

bool UserDictionary::Remove(const std::string& key, const std::string& value) {
  return state_->loaded && DeleteEntry(key, value, /*soft=*/true);
}

bool UserDictionary::MarkAsUnmodified(const std::string& key, const std::string& value) {
  Stored old;
  if (!state_->loaded || !ReadEntry(key, value, &old)) return false;
  // A softly deleted entry has no further use once its change is acknowledged, so it is removed
  // for good.
  if (old.count == 0) return DeleteEntry(key, value, /*soft=*/false);
  if (!old.modified) return true;
  old.modified = false;
  return WriteEntry(key, value, old, /*exists=*/true);
}

bool UserDictionary::MarkAsUnmodifiedIfCount(const std::string& key, const std::string& value,
                                             int64_t count) {
  Stored old;
  // A count that has moved since the caller read it means a newer change, which must keep its
  // mark.
  if (!state_->loaded || !ReadEntry(key, value, &old) || old.count != count) return false;
  return MarkAsUnmodified(key, value);
}

namespace {

bool IsEmptyEntry(const UserDictionaryEntry& e) { return e.count == 0 && !e.modified; }

// The prune order: kept entries first.
bool PrunesLater(const UserDictionaryEntry& a, const UserDictionaryEntry& b) {
  // Two empty entries compare as equal because this test comes first, which the sort needs for a
  // consistent order.
  if (IsEmptyEntry(a)) return false;
  if (IsEmptyEntry(b)) return true;
  // The more recent day wins, then a set key flag, then the higher count. An entry of day 20 with
  // count 1 is kept ahead of one of day 19 with count 50.
  if (a.last_day != b.last_day) return a.last_day > b.last_day;
  if (a.key_flag != b.key_flag) return a.key_flag;
  return a.count > b.count;
}

}  // namespace

// Does nothing below capacity; from there on it cuts down to nine tenths, so that the next few
// inserts do not trigger it again. With a capacity of 1000 and 1000 readable entries, 900 stay and
// 100 go.
bool UserDictionary::Prune(int32_t capacity) {
  if (!state_->loaded || capacity <= 0) return false;
  if (GetEntryCount() < capacity) return true;
  const uint32_t keep = static_cast<uint32_t>(static_cast<float>(capacity) * 0.9f);
  std::vector<UserDictionaryEntry> records;
  {
    // The cursor lives only in this block, so no iterator is open when the deletions below change
    // the dictionary.
    std::unique_ptr<EntryCursor> cursor(CreateEntryCursor());
    if (cursor == nullptr) return false;
    for (; !cursor->IsEnd(); cursor->Next()) {
      UserDictionaryEntry entry;
      if (cursor->Read(&entry)) records.push_back(std::move(entry));
    }
  }
  if (records.size() <= keep) return true;
  // The order among the entries past `keep` does not matter, since they are all to be deleted.
  std::partial_sort(records.begin(), records.begin() + keep, records.end(), &PrunesLater);
  for (size_t i = keep; i < records.size(); ++i) {
    // A hard delete, so that the entry count really falls; it also takes the counts out of the
    // total.
    DeleteEntry(records[i].key, records[i].value, /*soft=*/false);
  }
  return true;
}

UserDictionary::EntryCursor* UserDictionary::CreateEntryCursor() const {
  Iterator* inner = state_->loaded ? state_->inner->CreateKeyIterator(1) : nullptr;
  if (inner == nullptr) return nullptr;
  // Pushes an empty key before the first read, as the conversion of old payloads does. The inner
  // iterator is used without a skipping wrapper, so entries at count 0 show up.
  inner->Push("", 0);
  return new EntryCursor(this, inner);
}

// ---- EntryCursor

UserDictionary::EntryCursor::EntryCursor(const UserDictionary* dictionary, Iterator* inner)
    : dictionary_(dictionary), inner_(inner) {}

bool UserDictionary::EntryCursor::IsEnd() const { return inner_->IsEnd(); }

void UserDictionary::EntryCursor::Next() { inner_->Next(); }

bool UserDictionary::EntryCursor::Read(UserDictionaryEntry* out) {
  // On false `out` may be partly filled, so its fields count only after true.
  return inner_->GetKeyString(&out->key) && inner_->GetValueString(&out->value) &&
         inner_->GetPayload(&payload_) &&
         UserDictionaryAccess::encoder(dictionary_)
             ->Decode(payload_, &out->count, &out->modified, &out->key_flag, &out->entry_flag,
                      &out->last_day, &out->kind);
}

bool UserDictionary::EntryCursor::Read(std::string* key, std::string* value, int32_t* count,
                                       bool* modified, bool* key_flag, bool* entry_flag,
                                       int32_t* kind) {
  UserDictionaryEntry entry;
  // Reads into a local entry first, so the caller's variables stay unchanged on failure.
  if (!Read(&entry)) return false;
  if (key != nullptr) *key = std::move(entry.key);
  if (value != nullptr) *value = std::move(entry.value);
  if (count != nullptr) *count = entry.count;
  if (modified != nullptr) *modified = entry.modified;
  if (key_flag != nullptr) *key_flag = entry.key_flag;
  if (entry_flag != nullptr) *entry_flag = entry.entry_flag;
  if (kind != nullptr) *kind = entry.kind;
  return true;
}

// ---- The two classes

MutableDictionaryInterface* DoubleTrieUserDictionary::CreateMutableDictionary() const {
  // A new, unfilled dictionary that LoadFile owns and fills from the file; the class must match
  // the layout of the stored entries.
  return new MutableDictionary();
}

MutableDictionaryInterface* SingleTrieUserDictionary::CreateMutableDictionary() const {
  return new SingleTrieMutableDictionary();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
