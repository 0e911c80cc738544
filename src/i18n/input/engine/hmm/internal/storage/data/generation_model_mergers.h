// The mergers behind GenerationModel's iterators: each walks every source dictionary at once and
// merges the entries that spell the same word into one GenerationEntry, by source kind.
// Internal to GenerationModel.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_MERGERS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_MERGERS_H_

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace generation_model_internal {

inline constexpr float kNoScore = GenerationEntry::kNoScore;
inline constexpr uint64_t kUnsetEntryId = ~uint64_t{0};
// Chains of records by the low bits of their 16-bit key: few enough heads that an iterator made
// for one look-up sets them up cheaply.
inline constexpr int kChainHeads = 4096;
inline constexpr size_t kReservedRecords = 1024;
inline constexpr size_t kReservedSlots = 1024;
// The records a decoder's iterator keeps of the merges it made (about 90 bytes each), and the
// fewest records a merge needs to be kept: a smaller one merges about as fast as it is found.
// The bounds hold the merges of a typing session's recurring keys (up to about 40,000 records
// in a breadth-first iterator, 20,000 in a token iterator): a store that fills is forgotten
// whole, and each key is then merged twice more before it is kept again.
inline constexpr size_t kKeptMergeRecords = 49152;
inline constexpr size_t kKeptTokenMergeRecords = 24576;
inline constexpr size_t kFewestKeptRecords = 8;
// The bytes of the keys of the kept merges, and the keys met that may be kept.
inline constexpr size_t kKeptKeyBytes = size_t{1} << 20;
inline constexpr size_t kMetKeys = 16384;
// The longest key of a breadth-first column merge that is kept: a longer one (of a deep column)
// costs about as much to make as its merge, which is small there.
inline constexpr size_t kLongestColumnKey = 4096;

inline bool CategoryMatches(int32_t a, int32_t b) { return a == -1 || b == -1 || a == b; }

// What an entry's value data says: score s, value word x, flag byte f, second word y.
struct ValueParts {
  float score = 0.0f;
  uint32_t word = 0;
  uint32_t flags = 0;
  uint32_t word2 = 0;
};

// Whether the n floats are the same bit for bit: a NaN weight is the same weight.
bool SameBits(const float* a, const float* b, size_t n);

// Minus the level of a score code; -0 for a code above the quantizer's top one.
inline float CodeScore(const ScoreQuantizer& quantizer, uint32_t code) {
  return -quantizer.GetLevel(code);
}

// Up to 4 bytes as a little-endian word; missing bytes are 0.
__attribute__((always_inline)) inline uint32_t ReadLittleEndian32(const char* bytes,
                                                                  uint32_t available) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  if (available >= 4) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < available; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  return v;
}

// The first 8 bytes of value data as two little-endian words w0, w1 (missing bytes are 0):
// score code w0 & 0xFF, word w0 >> 8, flag byte w1 & 0xFF, second word w1 >> 8. Inline: every
// merged entry is decoded.
__attribute__((always_inline)) inline ValueParts DecodeValueBytes(const ScoreQuantizer& quantizer,
                                                                  const char* bytes,
                                                                  uint32_t size) {
  const uint32_t w0 = ReadLittleEndian32(bytes, size);
  const uint32_t w1 = size > 4 ? ReadLittleEndian32(bytes + 4, size - 4) : 0;
  ValueParts parts;
  parts.score = CodeScore(quantizer, w0 & 0xFF);
  parts.word = w0 >> 8;
  parts.flags = w1 & 0xFF;
  parts.word2 = w1 >> 8;
  return parts;
}

// Appends what a breadth-first column input makes states from: `category` and every field of
// `input`, the text's bytes in place of its pointer.
void AppendColumnInput(int32_t category, const BFSColumnInput& input, std::string* out);

// The value data of a source iterator's current entry.
template <class SourceIterator>
ValueParts DecodeValueData(const ScoreQuantizer& quantizer, const SourceIterator* it,
                           MemoryChunk* scratch) {
  if (!it->GetValueData(scratch)) return DecodeValueBytes(quantizer, nullptr, 0);
  return DecodeValueBytes(quantizer, scratch->data(), scratch->size());
}

// The entries a merge reads of a source at once (ReadEntryRun).
inline constexpr size_t kRunEntries = 32;

// The word of a source entry a merge reads: from the source iterator while it stands on the
// entry, else by the entry's id from its dictionary (a run read passed it).
template <class SourceIterator>
class EntryWord {
 public:
  EntryWord(const SourceIterator* it, const DictionaryInterface* dictionary, const EntryId& id,
            bool standing)
      : it_(it), dictionary_(dictionary), id_(id), standing_(standing) {}
  bool GetValueString(std::string* out) const {
    return standing_ ? it_->GetValueString(out)
                     : dictionary_->GetValueString(id_.id, id_.flags, out);
  }

 private:
  const SourceIterator* it_;
  const DictionaryInterface* dictionary_;
  EntryId id_;
  bool standing_;
};

// The user-dictionary rule, shared by every merge. In key mode the user score is relative to the
// main entry's payload score.
void MergeUser(bool key_mode, float payload, float score, uint32_t word, uint64_t id, int source,
               uint8_t header_flag, GenerationEntry* e);

// The secondary-dictionary rule: the best secondary score.
void MergeSecondary(bool key_mode, float payload, float score, uint64_t id, uint8_t header_flag,
                    GenerationEntry* e);

// A new main payload score moves the user and secondary scores that are relative to it.
inline void SetPayloadScore(float payload, GenerationEntry* e) {
  e->payload_score = payload;
  if (e->user_payload_score != kNoScore) e->user_score = e->user_payload_score - payload;
  if (e->secondary_payload_score != kNoScore) {
    e->secondary_score = e->secondary_payload_score - payload;
  }
}

}  // namespace generation_model_internal

// ---- Scores shared by the merges of a model.

// The scores of entries with a main score alone, by that score. Such an entry is mixed by the
// default interpolator (it has no user source), and its score is a function of its main score
// and the interpolator's three log weights; main scores come from a few quantizer levels, so
// most entries find theirs here. Kept while the weights stand, one for all the merges of a model:
// its iterators meet the same levels.
class GenerationModel::MainOnlyScores {
 public:
  // Forgets the scores when the weights are not those they were mixed with.
  void Follow(const WordScoreInterpolator& interpolator) {
    const float weights[3] = {interpolator.log_main_weight(), interpolator.log_secondary_weight(),
                              interpolator.log_user_weight()};
    if (generation_model_internal::SameBits(weights, weights_, 3)) return;
    std::copy(weights, weights + 3, weights_);
    for (Slot& slot : slots_) slot.used = false;
  }
  __attribute__((always_inline)) void Interpolate(const WordScoreInterpolator& interpolator,
                                                  GenerationEntry* e) {
    uint32_t bits;
    std::memcpy(&bits, &e->main_score, sizeof(bits));
    Slot& slot = slots_[(bits * 2654435761u) >> (32 - kSlotBits)];
    if (slot.used && slot.bits == bits) {
      e->score = slot.score;
      return;
    }
    interpolator.Interpolate(e);
    slot.used = true;
    slot.bits = bits;
    slot.score = e->score;
  }

 private:
  static constexpr int kSlotBits = 8;
  struct Slot {
    bool used = false;
    uint32_t bits = 0;
    float score = 0.0f;
  };
  // The weights the scores were mixed with.
  float weights_[3] = {0.0f, 0.0f, 0.0f};
  Slot slots_[1 << kSlotBits];
};

// ---- Merger state shared by the depth-first and breadth-first mergers.

class GenerationModel::ManagerIteratorBase {
 protected:
  // A merged entry and what reads its word: the part of a merge that is read after it and kept.
  struct Record {
    // The initial entry but for `header_flag`.
    Record(uint64_t id, int32_t slot, uint8_t header_flag) : origin(id), value_slot(slot) {
      entry.header_flag = header_flag;
    }

    GenerationEntry entry;
    // The id of the entry that created the record: its value string is the record's word.
    uint64_t origin;
    // Where the record's word is in values_ once read; -1 before.
    mutable int32_t value_slot;
  };
  // What the merge alone reads of a record, by record index: its chain and the fields it is
  // found by besides its entry's header flag. Apart from the records, so that the chain walk
  // reads small nodes and a kept merge copies none of it.
  struct Probe {
    // Next record in the chain of the key's low bits; -1 for none.
    int32_t next;
    // Breadth-first records: where the state's path began.
    int32_t start_column;
    // The value id of the origin entry in its source, when the source gives one: another entry
    // of that source spells the record's word exactly when it has this id.
    uint32_t value_id;
    // The record's 16-bit key (its value attribute or the fingerprint of its word).
    uint16_t key;
    bool has_value_id;
    // Breadth-first records: whether a state was taken.
    bool has_state;
    // The record was scored when it was made and not merged into since: its score stands.
    bool scored;
  };
  // Where a source entry's word stands among the records: the record's index, kNoRecord or
  // kUnreadable; for kNoRecord, what the record made for it is filed under.
  struct Lookup {
    int32_t index;
    // The last record of the key's chain; -1 when the chain is empty.
    int32_t last;
    uint16_t key;
    // The word was read into value_.
    bool have_value;
  };
  static constexpr int32_t kNoRecord = -1;
  static constexpr int32_t kUnreadable = -2;

  ManagerIteratorBase(GenerationModel* model, bool key_mode)
      : model_(model),
        quantizer_(&model->quantizer_),
        key_mode_(key_mode),
        main_only_scores_(SharedScores(model)) {
    std::fill(heads_, heads_ + generation_model_internal::kChainHeads, -1);
    records_.reserve(generation_model_internal::kReservedRecords);
    unscored_.reserve(generation_model_internal::kReservedRecords);
    used_slots_.reserve(generation_model_internal::kReservedSlots);
  }

  static MainOnlyScores* SharedScores(GenerationModel* model) {
    if (model->main_only_scores_ == nullptr) model->main_only_scores_.reset(new MainOnlyScores);
    return model->main_only_scores_.get();
  }

  void ClearRecords() {
    for (uint16_t slot : used_slots_) heads_[slot] = -1;
    used_slots_.clear();
    records_.clear();
    unscored_.clear();
    // Before any record is made: the records a first entry makes alone are scored as they are
    // made, with the weights that stand now.
    main_only_scores_->Follow(model_->default_interpolator());
    values_.clear();
    taken_ = nullptr;
    cursor_ = 0;
  }

  // What a merge reads of every entry: its payload, and its value data unless `kind`'s score in
  // key mode is the payload's.
  uint32_t WantedFields(SourceKind kind) const {
    const bool value_data =
        !(key_mode_ && (kind == SourceKind::kUser || kind == SourceKind::kSecondary));
    return EntryFields::kAttribute | EntryFields::kPayload |
           (value_data ? EntryFields::kValueData : 0u);
  }

  // The payload score of the fields' entry; 0 without one.
  __attribute__((always_inline)) float PayloadScore(const EntryFields& fields) const {
    if (!fields.has_payload || fields.payload_size == 0) return 0.0f;
    return generation_model_internal::CodeScore(*quantizer_,
                                                static_cast<unsigned char>(fields.payload[0]));
  }

  __attribute__((always_inline)) generation_model_internal::ValueParts DecodeValueData(
      const EntryFields& fields) const {
    if (!fields.has_value_data)
      return generation_model_internal::DecodeValueBytes(*quantizer_, nullptr, 0);
    return generation_model_internal::DecodeValueBytes(*quantizer_, fields.value_data,
                                                       fields.value_data_size);
  }

  // The record of the source iterator's current word (value, header flag and start column);
  // kUnreadable when its value string is needed and cannot be read. With `read_value` the word
  // is read from the iterator at once when it can be (a value iterator holds it as its key),
  // sparing the look-up by entry id when the record's word is asked for. `fields` are the
  // entry's, read from `it`.
  template <class SourceIterator>
  Lookup Find(const SourceIterator* it, const EntryFields& fields, uint64_t id, uint8_t header_flag,
              int32_t start_column, bool read_value) {
    Lookup found{kNoRecord, -1, 0, false};
    int16_t attribute = fields.attribute;
    if (!fields.has_attribute) {
      if (!it->GetValueString(&value_)) return {kUnreadable, -1, 0, false};
      found.have_value = true;
      attribute = ValueFingerprint(value_.data(), static_cast<uint32_t>(value_.size()));
    } else if (read_value) {
      found.have_value = it->GetValueString(&value_);
    }
    found.key = static_cast<uint16_t>(attribute);
    const uint16_t slot =
        static_cast<uint16_t>(found.key & (generation_model_internal::kChainHeads - 1));
    for (int32_t i = heads_[slot]; i != -1; i = probes_[i].next) {
      found.last = i;
      const Probe& probe = probes_[i];
      if (probe.key != found.key || probe.start_column != start_column ||
          records_[i].entry.header_flag != header_flag) {
        continue;
      }
      // Entries of one source compare by value id, sparing both words' look-ups.
      if (fields.has_value_id && probe.has_value_id && ((records_[i].origin ^ id) & 0xFF) == 0) {
        if (probe.value_id != fields.value_id) continue;
        found.index = i;
        return found;
      }
      if (!found.have_value) {
        if (!it->GetValueString(&value_)) return {kUnreadable, -1, 0, false};
        found.have_value = true;
      }
      const std::string* word = RecordValue(i);
      if (word != nullptr && *word == value_) {
        found.index = i;
        return found;
      }
    }
    return found;
  }

  // The record key of an entry with an attribute when no record is filed under its chain: the
  // entry then makes a new record, whatever its word.
  __attribute__((always_inline)) bool StartsChain(const EntryFields& fields, uint16_t* key) const {
    *key = static_cast<uint16_t>(fields.attribute);
    return fields.has_attribute &&
           heads_[*key & (generation_model_internal::kChainHeads - 1)] == -1;
  }

  // Files `merged`, the merge of the entry `id` that Find found no record for, as a new record;
  // it is scored when the merge ends.
  void Create(const Lookup& found, const GenerationEntry& merged, const EntryFields& fields,
              uint64_t id, int32_t start_column, bool has_state) {
    int32_t value_slot = -1;
    if (found.have_value) {
      value_slot = static_cast<int32_t>(values_.size());
      values_.emplace_back().swap(value_);
    }
    unscored_.push_back(static_cast<int32_t>(records_.size()));
    Append(fields, id, found.key, found.last, value_slot, start_column, has_state, false,
           merged.header_flag) = merged;
  }

  // The entry of a new record after `last` in the chain of `key` (scored when `scored`), made
  // where it is kept with the initial values but for `header_flag`: the common case writes its
  // fields there (an entry built aside and copied would be read back just after it is written).
  __attribute__((always_inline)) GenerationEntry& Append(const EntryFields& fields, uint64_t id,
                                                         uint16_t key, int32_t last,
                                                         int32_t value_slot, int32_t start_column,
                                                         bool has_state, bool scored,
                                                         uint8_t header_flag) {
    const int32_t index = static_cast<int32_t>(records_.size());
    // Written in place, field by field.
    if (probe_capacity_ <= static_cast<size_t>(index)) GrowProbes();
    Probe& probe = probes_[static_cast<size_t>(index)];
    probe.next = -1;
    probe.start_column = start_column;
    probe.value_id = fields.value_id;
    probe.key = key;
    probe.has_value_id = fields.has_value_id;
    probe.has_state = has_state;
    probe.scored = scored;
    if (last == -1) {
      const uint16_t slot =
          static_cast<uint16_t>(key & (generation_model_internal::kChainHeads - 1));
      heads_[slot] = index;
      used_slots_.push_back(slot);
    } else {
      probes_[last].next = index;
    }
    return records_.emplace_back(id, value_slot, header_flag).entry;
  }

  // Room for twice as many probes (kReservedRecords at first), the current ones kept.
  void GrowProbes() {
    const size_t capacity =
        std::max(generation_model_internal::kReservedRecords, 2 * probe_capacity_);
    // Left unset: a probe is written whole when its record is made.
    std::unique_ptr<Probe[]> grown(new Probe[capacity]);
    std::copy(probes_.get(), probes_.get() + records_.size(), grown.get());
    probes_.swap(grown);
    probe_capacity_ = capacity;
  }

  // The entry of record `index`, found for an entry that is merged into it: scored again when
  // the merge ends.
  GenerationEntry* Touch(int32_t index) {
    Probe& probe = probes_[index];
    if (probe.scored) {
      probe.scored = false;
      unscored_.push_back(index);
    }
    return &records_[index].entry;
  }

  // The record's word, read once from its source; null when unreadable.
  const std::string* RecordValue(int32_t index) const {
    if (taken_ != nullptr) {
      const size_t at = static_cast<size_t>(index);
      const Record& record = taken_->records[at];
      if (record.value_slot >= 0) return &taken_->values[static_cast<size_t>(record.value_slot)];
      if (!model_->GetValueString(record.origin, &taken_value_)) return nullptr;
      return &taken_value_;
    }
    const Record& record = records_[index];
    if (record.value_slot < 0) {
      // Words are read for few records: a place is made only for those.
      if (!model_->GetValueString(record.origin, &values_.emplace_back())) {
        values_.pop_back();
        return nullptr;
      }
      record.value_slot = static_cast<int32_t>(values_.size() - 1);
    }
    return &values_[static_cast<size_t>(record.value_slot)];
  }

  // The score of `e` from its fields as they stand.
  void Interpolate(GenerationEntry* e) {
    if (e->user_source == -1 && e->secondary_score == generation_model_internal::kNoScore &&
        e->user_score == generation_model_internal::kNoScore) {
      main_only_scores_->Interpolate(model_->default_interpolator(), e);
    } else {
      model_->InterpolatorOfEntry(*e).Interpolate(e);
    }
  }

  // Ends a merge: the records not scored as they were made, or merged into since, are scored, so
  // that every record's score is that of its entry.
  void InterpolateAll() {
    for (int32_t index : unscored_) Interpolate(&records_[index].entry);
    unscored_.clear();
  }

  // From the next walk (a reset, a column selection) on, the iterator keeps its merges of at
  // least `fewest_records` records, up to `max_records` records in all, by key, while every
  // source is read-only and the model and its weights stay: the walks ask for the same short
  // keys (a syllable's characters) on key after key, and a key's merge is the same every time.
  void KeepMerges(size_t max_records, size_t fewest_records) {
    max_kept_records_ = max_records;
    fewest_kept_records_ = fewest_records;
    ForgetKeptMerges();
  }

  // Whether merges are to be kept and the kept ones still hold: every source is read-only, and
  // neither the model nor its weights changed since they were made. Forgets them when they do
  // not hold.
  bool KeptMergesHold() {
    if (max_kept_records_ == 0) return false;
    if (!model_->GetContentRevision(nullptr)) {
      ForgetKeptMerges();
      return false;
    }
    const uint64_t epoch = model_->merge_epoch_.value();
    if (epoch != kept_epoch_ || !model_->HasInterpolatorWeights(kept_weights_)) {
      ForgetKeptMerges();
      kept_epoch_ = epoch;
      kept_weights_ = model_->InterpolatorWeights();
    }
    return true;
  }

  void ForgetKeptMerges() {
    if (taken_ != nullptr) ClearRecords();
    kept_.clear();
    met_.clear();
    kept_records_ = 0;
    kept_key_bytes_ = 0;
  }

  // The kept merge of `key` becomes the current records, when there is one; they are read where
  // they are kept, until the next merge or the kept merges are forgotten.
  bool TakeKept(const std::string& key) {
    const auto kept = kept_.find(key);
    if (kept == kept_.end()) return false;
    ClearRecords();
    taken_ = &kept->second;
    return true;
  }

  // Keeps the current records as the merge of `key` when the key was merged before: a key met
  // once (the first key after a data refresh meets only new keys) costs no copy. All are
  // forgotten when they do not fit beside them.
  void Keep(const std::string& key) {
    if (records_.size() < fewest_kept_records_ || records_.size() > max_kept_records_) return;
    if (kept_records_ + records_.size() > max_kept_records_ ||
        kept_key_bytes_ + key.size() > generation_model_internal::kKeptKeyBytes ||
        met_.size() >= generation_model_internal::kMetKeys) {
      ForgetKeptMerges();
    }
    // A key met once is noted by its hash: two keys of one hash make the second kept at its
    // first merge, which is still its own.
    if (met_.insert(std::hash<std::string>()(key)).second) return;
    KeptMerge& kept = kept_[key];
    kept_key_bytes_ += key.size();
    kept.records = records_;
    kept.values = values_;
    kept_records_ += records_.size();
  }

  // The current records: those merged, or a kept merge taken.
  const Record& CurrentRecord() const {
    return taken_ != nullptr ? taken_->records[cursor_] : records_[cursor_];
  }
  size_t RecordCount() const {
    return taken_ != nullptr ? taken_->records.size() : records_.size();
  }
  bool AtEnd() const { return cursor_ >= RecordCount(); }
  size_t max_kept_records() const { return max_kept_records_; }
  void MoveToEnd() { cursor_ = RecordCount(); }
  void Advance() {
    if (cursor_ < RecordCount()) ++cursor_;
  }
  // The current records from the cursor on, read where they are (TakeEntries): their count.
  size_t TakeRecords(const GenerationEntry** first, size_t* stride) {
    const size_t count = RecordCount() - cursor_;
    *first = &CurrentRecord().entry;
    *stride = sizeof(Record);
    MoveToEnd();
    return count;
  }
  bool CopyEntry(GenerationEntry* out) const {
    if (AtEnd()) return false;
    if (out != nullptr) *out = CurrentRecord().entry;
    return true;
  }
  bool CopyValue(std::string* out) const {
    if (AtEnd()) return false;
    if (out == nullptr) return true;
    const std::string* word = RecordValue(static_cast<int32_t>(cursor_));
    if (word == nullptr) return false;
    *out = *word;
    return true;
  }

  GenerationModel* const model_;
  const ScoreQuantizer* const quantizer_;
  // Token iterators and breadth-first key iterators: user and secondary sources are scored by
  // payload.
  const bool key_mode_;
  // The model's, made by its first merger.
  MainOnlyScores* const main_only_scores_;
  std::string value_;
  std::vector<Record> records_;
  // The probes of the records, by index: room for `probe_capacity_`, the first records_.size()
  // of them current.
  std::unique_ptr<Probe[]> probes_;
  size_t probe_capacity_ = 0;
  // The records to be scored when the merge ends, each once.
  std::vector<int32_t> unscored_;
  // The words read, by the records' value slots.
  mutable std::vector<std::string> values_;
  size_t cursor_ = 0;
  int32_t heads_[generation_model_internal::kChainHeads];
  std::vector<uint16_t> used_slots_;

 private:
  // The kept merges by key (while `max_kept_records_` is not 0), their records in all, and the
  // model's merge epoch and weights they were made with.
  struct KeptMerge {
    std::vector<Record> records;
    std::vector<std::string> values;
  };
  size_t max_kept_records_ = 0;
  size_t fewest_kept_records_ = 0;
  std::unordered_map<std::string, KeptMerge> kept_;
  // The hashes of the keys merged since the kept merges were last forgotten.
  std::unordered_set<size_t> met_;
  size_t kept_records_ = 0;
  size_t kept_key_bytes_ = 0;
  uint64_t kept_epoch_ = 0;
  std::vector<float> kept_weights_;
  // The kept merge that holds the current records; null when they are `records_`.
  const KeptMerge* taken_ = nullptr;
  mutable std::string taken_value_;
};

// ---- Depth-first source set.

class GenerationModel::DFSMergerIterator {
 public:
  struct Source {
    int32_t index;
    SourceKind kind;
    int32_t category;
    DictionaryIteratorPtr iterator;
    const DictionaryInterface* dictionary;
    uint8_t header_flag;
    // The iterator's depth, read after every push, pop and reset through the set: a walk asks
    // for it on every push.
    int32_t depth = 0;
  };

  // Value iterators when `values`, else key iterators, of `type`.
  DFSMergerIterator(const GenerationModel* model, bool values, int32_t type) : type_(type) {
    for (size_t i = 0; i < model->sources_.size(); ++i) {
      const DictionaryInterface* dictionary = model->sources_[i]->object;
      if (dictionary == nullptr) continue;
      DictionaryIteratorPtr it(values ? dictionary->CreateValueIterator(type)
                                      : dictionary->CreateKeyIterator(type));
      if (it == nullptr) continue;
      const int32_t depth = it->GetDepth();
      sources_.push_back({static_cast<int32_t>(i), model->kinds_[i], dictionary->GetTokenCategory(),
                          std::move(it), dictionary,
                          static_cast<uint8_t>(dictionary->GetHeaderFlag() ? 1 : 0), depth});
    }
    current_ = sources_.size();
  }
  ~DFSMergerIterator() = default;
  DFSMergerIterator(const DFSMergerIterator&) = delete;
  DFSMergerIterator& operator=(const DFSMergerIterator&) = delete;

  bool Push(int32_t category, const char* bytes, int32_t length) {
    bool pushed = false;
    for (Source& source : sources_) {
      if (source.depth != depth_ ||
          !generation_model_internal::CategoryMatches(category, source.category))
        continue;
      if (source.iterator->Push(bytes, length)) {
        pushed = true;
        source.depth = source.iterator->GetDepth();
      }
    }
    if (!pushed) {
      // Nothing moved: no entries to merge.
      current_ = sources_.size();
      return false;
    }
    ++depth_;
    current_ = 0;
    Skip();
    return true;
  }

  bool Pop() {
    if (depth_ == 0) return false;
    --depth_;
    for (Source& source : sources_) {
      while (source.depth > depth_ && source.iterator->Pop()) {
        source.depth = source.iterator->GetDepth();
      }
    }
    current_ = sources_.size();
    return true;
  }

  void Reset() {
    for (Source& source : sources_) {
      source.iterator->Reset();
      source.depth = source.iterator->GetDepth();
    }
    depth_ = 0;
    current_ = sources_.size();
  }

  // The union of the next bytes of the sources a push reaches (those at the set's depth, of any
  // category); false when one of them does not tell.
  bool GetNextBytes(const char* prefix, int32_t length, uint64_t* out) const {
    bool told = false;
    for (const Source& source : sources_) {
      if (source.depth != depth_) continue;
      // The first source tells straight into `out`; most walks reach one source only.
      if (!told) {
        if (!source.iterator->GetNextBytes(prefix, length, out)) return false;
        told = true;
        continue;
      }
      uint64_t bits[4];
      if (!source.iterator->GetNextBytes(prefix, length, bits)) return false;
      for (int i = 0; i < 4; ++i) out[i] |= bits[i];
    }
    if (!told) out[0] = out[1] = out[2] = out[3] = 0;
    return true;
  }

  // Passes over the entries of every source at the current key, as a merge does, reading only
  // their ids (into `ids` when not null, by runs into `run`) as the merge would make them.
  void SkipEntries(std::vector<EntryFields>* run, std::vector<uint64_t>* ids) {
    if (ids == nullptr) {
      // Key by key: a source may pass over a key's entries at once.
      while (HasCurrent()) {
        DictionaryInterface::Iterator* it = sources_[current_].iterator.get();
        it->NextKey();
        if (it->IsEnd()) Skip();
      }
      return;
    }
    ids->clear();
    while (HasCurrent()) {
      const Source& source = current();
      const size_t n = source.iterator->ReadEntryRun(0, run->size(), run->data());
      for (size_t k = 0; k < n; ++k) {
        const EntryFields& fields = (*run)[k];
        if (fields.has_id) ids->push_back(MakeEntryId(fields.id, source.index));
      }
      NextEntry();
    }
  }

  // Passes over the entries of every source at the current key as SkipEntries does, reading
  // each one's id into `ids` and the record key a merge files it under (value attribute and
  // header flag) into `keys`; false when an entry has no attribute, so that its record key is
  // not known without its value string.
  bool SkipEntriesKeyed(std::vector<EntryFields>* run, std::vector<uint64_t>* ids,
                        std::vector<uint32_t>* keys) {
    ids->clear();
    keys->clear();
    bool keyed = true;
    while (HasCurrent()) {
      const Source& source = current();
      const size_t n =
          source.iterator->ReadEntryRun(EntryFields::kAttribute, run->size(), run->data());
      for (size_t k = 0; k < n; ++k) {
        const EntryFields& fields = (*run)[k];
        if (!fields.has_id) continue;
        ids->push_back(MakeEntryId(fields.id, source.index));
        keyed = keyed && fields.has_attribute;
        keys->push_back(static_cast<uint16_t>(fields.attribute) |
                        (static_cast<uint32_t>(source.header_flag) << 16));
      }
      NextEntry();
    }
    return keyed;
  }

  bool HasCurrent() const { return current_ < sources_.size(); }
  Source& current() { return sources_[current_]; }
  // The current source's iterator moves on; at its end the next usable source is current.
  void NextEntry() {
    DictionaryInterface::Iterator* it = sources_[current_].iterator.get();
    it->Next();
    if (it->IsEnd()) Skip();
  }
  int32_t type() const { return type_; }

 private:
  // From the current source on, skips sources of another depth or at their end.
  void Skip() {
    while (current_ < sources_.size() &&
           (sources_[current_].depth != depth_ || sources_[current_].iterator->IsEnd())) {
      ++current_;
    }
  }

  std::vector<Source> sources_;
  int32_t depth_ = 0;
  size_t current_ = 0;
  const int32_t type_;
};

// ---- Token and merged-word merge.

class GenerationModel::DFSManagerIterator : public GenerationModel::ManagerIteratorBase {
 public:
  // Entries are marked exact matches when `type` is 0, unless `exact_flag` (0 or 1) says.
  DFSManagerIterator(GenerationModel* model, bool key_mode, bool values, int32_t type,
                     int exact_flag = -1)
      : ManagerIteratorBase(model, key_mode),
        set_(model, values, type),
        exact_(static_cast<uint8_t>(exact_flag == -1 ? (type == 0 ? 1 : 0) : exact_flag)) {}

  using ManagerIteratorBase::KeepMerges;

  bool Push(int32_t category, const char* bytes, int32_t length) {
    if (!set_.Push(category, bytes, length)) return false;
    ExtendKey(category, bytes, length);
    if (!TakeKeptMerge()) {
      Merge();
      if (keeping_) Keep(key_);
    }
    return true;
  }
  // A push whose entries are not merged: the sources move past them as a merge moves them, and
  // nothing is current until the next merge. The merged entries' ids are among `ids`.
  bool PushThrough(int32_t category, const char* bytes, int32_t length,
                   std::vector<uint64_t>* ids) {
    if (!set_.Push(category, bytes, length)) return false;
    ExtendKey(category, bytes, length);
    set_.SkipEntries(&run_, ids);
    MoveToEnd();
    return true;
  }
  // PushThrough that also gives the ids whose record key another entry of the key shares. An
  // entry whose record key is its own makes a record of its own, with its id; every entry is
  // taken as shared when one lacks a record key (its value attribute).
  bool PushThroughShared(int32_t category, const char* bytes, int32_t length,
                         std::vector<uint64_t>* ids, std::vector<uint64_t>* shared) {
    if (!set_.Push(category, bytes, length)) return false;
    ExtendKey(category, bytes, length);
    shared->clear();
    if (!set_.SkipEntriesKeyed(&run_, ids, &record_keys_)) {
      *shared = *ids;
    } else {
      sorted_keys_ = record_keys_;
      std::sort(sorted_keys_.begin(), sorted_keys_.end());
      if (std::adjacent_find(sorted_keys_.begin(), sorted_keys_.end()) != sorted_keys_.end()) {
        for (size_t i = 0; i < ids->size(); ++i) {
          const auto run =
              std::equal_range(sorted_keys_.begin(), sorted_keys_.end(), record_keys_[i]);
          if (run.second - run.first > 1) shared->push_back((*ids)[i]);
        }
      }
    }
    MoveToEnd();
    return true;
  }
  bool Pop() {
    const bool popped = set_.Pop();
    if (popped && !key_ends_.empty()) {
      key_ends_.pop_back();
      key_.resize(key_ends_.empty() ? 0 : key_ends_.back());
    }
    MoveToEnd();
    return popped;
  }
  void Reset() {
    set_.Reset();
    key_.clear();
    key_ends_.clear();
    ClearRecords();
    // A walk starts with a reset: whether merges are kept is settled for the walk.
    keeping_ = KeptMergesHold();
  }
  bool IsEnd() const { return AtEnd(); }
  void Next() { Advance(); }
  bool GetEntry(GenerationEntry* out) const { return CopyEntry(out); }
  size_t TakeEntries(const GenerationEntry** first, size_t* stride) {
    return AtEnd() ? 0 : TakeRecords(first, stride);
  }
  bool GetValueString(std::string* out) const { return CopyValue(out); }
  bool GetKeyTokenIds(std::vector<uint32_t>* out) const {
    return !AtEnd() && model_->GetKeyTokenIds(CurrentRecord().entry.entry_id, out);
  }
  bool GetNextBytes(const char* prefix, int32_t length, uint64_t* out) const {
    return set_.GetNextBytes(prefix, length, out);
  }

 private:
  void Merge() {
    ClearRecords();
    while (set_.HasCurrent()) {
      DFSMergerIterator::Source& source = set_.current();
      const size_t n =
          source.iterator->ReadEntryRun(WantedFields(source.kind), run_.size(), run_.data());
      for (size_t k = 0; k < n; ++k) {
        const EntryFields& fields = run_[k];
        if (fields.has_id)
          MergeEntry(source, fields, MakeEntryId(fields.id, source.index), exact_, k + 1 == n);
      }
      set_.NextEntry();
    }
    InterpolateAll();
  }

  // The pushed key, token by token: category, length and bytes.
  void ExtendKey(int32_t category, const char* bytes, int32_t length) {
    if (!keeping_) return;
    key_.append(reinterpret_cast<const char*>(&category), sizeof(category));
    key_.append(reinterpret_cast<const char*>(&length), sizeof(length));
    key_.append(bytes, static_cast<size_t>(length));
    key_ends_.push_back(key_.size());
  }

  // The merge of the pushed key, when it is kept: its records become current, and the sources
  // move past the key's entries as the merge moved them.
  bool TakeKeptMerge() {
    if (!keeping_ || !TakeKept(key_)) return false;
    set_.SkipEntries(nullptr, nullptr);
    return true;
  }

  // `standing`: the source iterator stands on the entry.
  void MergeEntry(const DFSMergerIterator::Source& source, const EntryFields& fields, uint64_t id,
                  uint8_t exact, bool standing) {
    uint16_t key;
    if (key_mode_ && source.kind == SourceKind::kMain && StartsChain(fields, &key)) {
      NewMainRecord(source, fields, id, exact, key);
      return;
    }
    MergeAnyEntry(source, fields, id, exact, standing);
  }

  // The merge of any entry, out of line: the common case stays small where it is called.
  __attribute__((noinline)) void MergeAnyEntry(const DFSMergerIterator::Source& source,
                                               const EntryFields& fields, uint64_t id,
                                               uint8_t exact, bool standing) {
    const generation_model_internal::EntryWord<DictionaryInterface::Iterator> word(
        source.iterator.get(), source.dictionary, fields.id, standing);
    const Lookup found = Find(&word, fields, id, source.header_flag, 0, !key_mode_);
    if (found.index == kUnreadable) return;
    if (found.index != kNoRecord) {
      MergeInto<false>(source, fields, id, exact, Touch(found.index));
      return;
    }
    // A new record's entry is merged from the initial values where it stands, and stored once.
    GenerationEntry merged;
    merged.header_flag = source.header_flag;
    MergeInto<true>(source, fields, id, exact, &merged);
    Create(found, merged, fields, id, 0, false);
  }

  // The common case alone: a main entry that makes a new record (no record is in its chain),
  // merged as MergeInto<true> merges it into the initial entry, and scored as it is made (a
  // main score's alone). The rules of MergeInto with the initial values in place.
  __attribute__((always_inline)) void NewMainRecord(const DFSMergerIterator::Source& source,
                                                    const EntryFields& fields, uint64_t id,
                                                    uint8_t exact, uint16_t key) {
    const float payload = PayloadScore(fields);
    const generation_model_internal::ValueParts parts = DecodeValueData(fields);
    GenerationEntry& e = Append(fields, id, key, -1, -1, 0, false, true, source.header_flag);
    e.entry_id = id;
    e.exact_match = exact;
    if (parts.score > generation_model_internal::kNoScore ||
        (parts.score == generation_model_internal::kNoScore && payload >= 0.0f)) {
      e.main_score = parts.score;
      e.value_word = parts.word;
      e.value_word2 = parts.word2;
      e.payload_score = payload;
    }
    e.flags = parts.flags;
    main_only_scores_->Interpolate(model_->default_interpolator(), &e);
  }

  // Merges the entry `id` into `e`, the entry of a record made for it when `kNew`.
  template <bool kNew>
  void MergeInto(const DFSMergerIterator::Source& source, const EntryFields& fields, uint64_t id,
                 uint8_t exact, GenerationEntry* e) {
    if (kNew) {
      e->entry_id = id;
      e->exact_match = exact;
    } else if ((e->entry_id & 0xFF) != static_cast<uint64_t>(source.index)) {
      e->single_source = 0;
    }
    const float payload = PayloadScore(fields);
    generation_model_internal::ValueParts parts;
    if (!(key_mode_ && (source.kind == SourceKind::kUser || source.kind == SourceKind::kSecondary)))
      parts = DecodeValueData(fields);
    if (source.kind == SourceKind::kUser) parts.word = model_->user_word_value_;
    switch (source.kind) {
      // NewMainRecord restates this case for a record's first entry: change both.
      case SourceKind::kMain:
        if (parts.score > e->main_score ||
            (parts.score == e->main_score && payload >= e->payload_score)) {
          e->main_score = parts.score;
          e->entry_id = id;
          e->value_word = parts.word;
          e->value_word2 = parts.word2;
          e->header_flag = source.header_flag;
          e->exact_match = exact;
          generation_model_internal::SetPayloadScore(payload, e);
        }
        break;
      case SourceKind::kUser:
        generation_model_internal::MergeUser(key_mode_, payload, parts.score, parts.word, id,
                                             source.index, source.header_flag, e);
        break;
      case SourceKind::kSecondary:
        generation_model_internal::MergeSecondary(key_mode_, payload, parts.score, id,
                                                  source.header_flag, e);
        break;
      default:
        break;
    }
    e->flags |= parts.flags;
  }

  DFSMergerIterator set_;
  const uint8_t exact_;
  // The fields of a source's run of entries, as read at once.
  std::vector<EntryFields> run_ = std::vector<EntryFields>(generation_model_internal::kRunEntries);
  // Record keys of the entries passed through, by entry and sorted.
  std::vector<uint32_t> record_keys_;
  std::vector<uint32_t> sorted_keys_;
  // Whether this walk (since the last reset) keeps and takes merges, and the key pushed.
  bool keeping_ = false;
  std::string key_;
  std::vector<size_t> key_ends_;
};

// ---- Exact-match word merge: all entries at one value node spell one word.

class GenerationModel::ExactMatchValueIterator {
 public:
  explicit ExactMatchValueIterator(GenerationModel* model)
      : model_(model), quantizer_(&model->quantizer_), set_(model, true, 0) {}

  bool Push(int32_t category, const char* bytes, int32_t length) {
    pending_[0] = pending_[1] = false;
    if (!set_.Push(category, bytes, length)) return false;
    for (int g = 0; g < 2; ++g) {
      groups_[g] = GenerationEntry();
      groups_[g].header_flag = g == 0 ? 1 : 0;
      first_source_[g] = -1;
    }
    bool have_value = false;
    value_.clear();
    while (set_.HasCurrent()) {
      DFSMergerIterator::Source& source = set_.current();
      if (!have_value) have_value = source.iterator->GetValueString(&value_);
      EntryId source_id;
      if (source.iterator->GetEntryId(&source_id)) {
        MergeEntry(source, MakeEntryId(source_id, source.index));
      }
      set_.NextEntry();
    }
    for (int g = 0; g < 2; ++g) {
      if (pending_[g]) model_->InterpolatorOfEntry(groups_[g]).Interpolate(&groups_[g]);
    }
    return true;
  }
  bool Pop() {
    pending_[0] = pending_[1] = false;
    return set_.Pop();
  }
  void Reset() {
    pending_[0] = pending_[1] = false;
    set_.Reset();
  }
  bool IsEnd() const { return !pending_[0] && !pending_[1]; }
  void Next() {
    if (pending_[0]) {
      pending_[0] = false;
    } else {
      pending_[1] = false;
    }
  }
  bool GetEntry(GenerationEntry* out) const {
    if (IsEnd()) return false;
    if (out != nullptr) *out = pending_[0] ? groups_[0] : groups_[1];
    return true;
  }
  bool GetValueString(std::string* out) const {
    if (IsEnd()) return false;
    if (out != nullptr) *out = value_;
    return true;
  }
  bool GetKeyTokenIds(std::vector<uint32_t>*) const { return false; }

 private:
  void MergeEntry(const DFSMergerIterator::Source& source, uint64_t id) {
    const int g = source.header_flag ? 0 : 1;
    GenerationEntry* e = &groups_[g];
    pending_[g] = true;
    if (first_source_[g] == -1) {
      first_source_[g] = source.index;
    } else if (first_source_[g] != source.index) {
      e->single_source = 0;
    }
    generation_model_internal::ValueParts parts = generation_model_internal::DecodeValueData(
        *quantizer_, source.iterator.get(), &value_data_);
    if (source.kind == SourceKind::kUser) parts.word = model_->user_word_value_;
    switch (source.kind) {
      case SourceKind::kMain:
        if (parts.score >= e->main_score) {
          e->main_score = parts.score;
          e->entry_id = id;
          e->payload_score = 0.0f;
          e->value_word = parts.word;
          e->value_word2 = parts.word2;
          e->header_flag = source.header_flag;
          e->exact_match = 1;
        }
        break;
      case SourceKind::kUser:
        generation_model_internal::MergeUser(false, 0.0f, parts.score, parts.word, id, source.index,
                                             source.header_flag, e);
        break;
      case SourceKind::kSecondary:
        generation_model_internal::MergeSecondary(false, 0.0f, parts.score, id, source.header_flag,
                                                  e);
        break;
      default:
        break;
    }
    e->flags |= parts.flags;
  }

  GenerationModel* const model_;
  const ScoreQuantizer* const quantizer_;
  MemoryChunk value_data_;
  DFSMergerIterator set_;
  // Group 0: dictionaries whose header flag is set; group 1: the others.
  GenerationEntry groups_[2];
  bool pending_[2] = {false, false};
  int32_t first_source_[2] = {-1, -1};
  std::string value_;
};

// ---- The decoders' iterators.

class GenerationModel::TokenIteratorImpl : public GenerationModelInterface::TokenIterator {
 public:
  TokenIteratorImpl(GenerationModel* model, int32_t type) : merger_(model, true, false, type) {}
  void KeepMerges(size_t max_records, size_t fewest_records) {
    merger_.KeepMerges(max_records, fewest_records);
  }

  bool Push(int category, const char* token, int length) override {
    return merger_.Push(category, token, length);
  }
  bool PushThrough(int category, const char* token, int length,
                   std::vector<uint64_t>* entry_ids) override {
    return merger_.PushThrough(category, token, length, entry_ids);
  }
  bool PushThroughShared(int category, const char* token, int length,
                         std::vector<uint64_t>* entry_ids, std::vector<uint64_t>* shared) override {
    return merger_.PushThroughShared(category, token, length, entry_ids, shared);
  }
  bool Pop() override { return merger_.Pop(); }
  bool IsEnd() const override { return merger_.IsEnd(); }
  bool GetEntry(GenerationEntry* out) const override { return merger_.GetEntry(out); }
  size_t TakeEntries(const GenerationEntry** first, size_t* stride) override {
    return merger_.TakeEntries(first, stride);
  }
  bool GetValueString(std::string* out) const override { return merger_.GetValueString(out); }
  bool GetKeyTokenIds(std::vector<uint32_t>* out) const override {
    return merger_.GetKeyTokenIds(out);
  }
  void Next() override { merger_.Next(); }
  void Reset() override { merger_.Reset(); }
  bool GetNextBytes(const char* prefix, int length, uint64_t* out) const override {
    return merger_.GetNextBytes(prefix, length, out);
  }

 private:
  DFSManagerIterator merger_;
};

template <class Manager>
class GenerationModel::WordIteratorImpl : public GenerationModelInterface::WordIterator {
 public:
  explicit WordIteratorImpl(Manager* manager) : manager_(manager) {}

  bool Push(const char* bytes, int length) override { return manager_->Push(-1, bytes, length); }
  bool Pop() override { return manager_->Pop(); }
  bool GetKeyTokenIds(std::vector<uint32_t>*) const override { return false; }
  bool GetValueString(std::string* out) const override { return manager_->GetValueString(out); }
  bool GetEntry(GenerationEntry* out) const override { return manager_->GetEntry(out); }
  bool IsEnd() const override { return manager_->IsEnd(); }
  void Next() override { manager_->Next(); }
  void Reset() override { manager_->Reset(); }

 private:
  std::unique_ptr<Manager> manager_;
};

// ---- Breadth-first source set and merge.

class GenerationModel::BFSMergerIterator {
 public:
  struct Source {
    int32_t index;
    SourceKind kind;
    int32_t category;
    DictionaryBFSIteratorPtr iterator;
    const DictionaryInterface* dictionary;
    uint8_t header_flag;
  };

  BFSMergerIterator(const GenerationModel* model, bool key_mode,
                    const BFSIteratorOptions& options) {
    for (size_t i = 0; i < model->sources_.size(); ++i) {
      const DictionaryInterface* dictionary = model->sources_[i]->object;
      if (dictionary == nullptr) continue;
      const BFSIteratorOptions own = model->SourceOptions(static_cast<int32_t>(i), options);
      DictionaryBFSIteratorPtr it(key_mode ? dictionary->CreateBFSKeyIterator(own)
                                           : dictionary->CreateBFSValueIterator(own));
      if (it == nullptr) continue;
      sources_.push_back({static_cast<int32_t>(i), model->kinds_[i], dictionary->GetTokenCategory(),
                          std::move(it), dictionary,
                          static_cast<uint8_t>(dictionary->GetHeaderFlag() ? 1 : 0)});
    }
  }
  ~BFSMergerIterator() = default;
  BFSMergerIterator(const BFSMergerIterator&) = delete;
  BFSMergerIterator& operator=(const BFSMergerIterator&) = delete;

  std::vector<Source> sources_;
  int32_t selected_ = -1;
  size_t current_ = 0;
  // A column at or before the selected one changed: its records no longer hold.
  bool ended_ = false;
};

class GenerationModel::BFSIteratorImpl : public GenerationModelInterface::BFSIterator,
                                         public GenerationModel::ManagerIteratorBase {
 public:
  BFSIteratorImpl(GenerationModel* model, bool key_mode, const BFSIteratorOptions& options)
      : ManagerIteratorBase(model, key_mode), set_(model, key_mode, options) {}

  // A column's merge is kept by the inputs its states were made from: those of the columns up
  // to it, in the order they were added. Not while a pruner or prefix arbiter has a say.
  using ManagerIteratorBase::KeepMerges;

  void AddColumn(int category, const BFSColumnInput& input) override {
    for (BFSMergerIterator::Source& source : set_.sources_) {
      if (generation_model_internal::CategoryMatches(category, source.category))
        source.iterator->AddColumn(input);
    }
    if (set_.selected_ >= input.target_column) End();
    if (!MayKeep()) {
      unlogged_ = std::min(unlogged_, input.target_column);
      return;
    }
    const size_t begin = log_.size();
    generation_model_internal::AppendColumnInput(category, input, &log_);
    logged_.push_back({input.target_column, begin, log_.size()});
  }

  void SelectColumn(int column) override {
    set_.selected_ = column;
    set_.ended_ = false;
    const bool keeping = column < unlogged_ && !steered_ && KeptMergesHold() && ColumnKey(column);
    if (keeping && TakeKept(key_)) {
      // The sources end as a merge ends them.
      for (BFSMergerIterator::Source& source : set_.sources_) source.iterator->SelectColumn(-1);
      set_.current_ = set_.sources_.size();
      return;
    }
    for (BFSMergerIterator::Source& source : set_.sources_) source.iterator->SelectColumn(column);
    ClearRecords();
    set_.current_ = 0;
    SkipEndedSources();
    int32_t last_state = 0;
    int32_t last_source = -1;
    int32_t start_column = 0;
    float state_score = 0.0f;
    while (set_.current_ < set_.sources_.size()) {
      BFSMergerIterator::Source& source = set_.sources_[set_.current_];
      DictionaryInterface::BFSIterator* it = source.iterator.get();
      EntryRunState run;
      const size_t n = it->ReadEntryRun(WantedFields(source.kind), run_.size(), run_.data(), &run);
      // The run's state, read once: the queries answer alike on every entry of the run.
      const int32_t state = run.state_id;
      if (last_source != source.index || state != last_state) {
        int32_t back[2] = {0, 0};
        start_column = it->GetStateBackPointer(state, back) ? back[0] : 0;
        if (!it->GetStateScore(state, &state_score)) state_score = 0.0f;
        last_source = source.index;
        last_state = state;
      }
      const uint64_t state_id = (static_cast<uint64_t>(static_cast<uint32_t>(state)) << 8) |
                                static_cast<uint64_t>(source.index);
      const uint8_t exact = run.exact_match ? 1 : 0;
      for (size_t k = 0; k < n; ++k) {
        const EntryFields& fields = run_[k];
        if (fields.has_id) {
          MergeEntry(source, fields, MakeEntryId(fields.id, source.index), state_id, start_column,
                     state_score, exact, k + 1 == n);
        }
      }
      it->Next();
      if (it->IsEnd()) SkipEndedSources();
    }
    InterpolateAll();
    if (keeping) Keep(key_);
  }

  void TruncateColumns(int column) override {
    for (BFSMergerIterator::Source& source : set_.sources_)
      source.iterator->TruncateColumns(column);
    if (set_.selected_ >= column) End();
    // The columns from `column` on are gone, and with them the states their inputs made.
    DropLoggedFrom(column);
    if (unlogged_ >= column) unlogged_ = std::numeric_limits<int32_t>::max();
  }

  bool GetStatePath(uint64_t state, std::vector<PathElement>* out) const override {
    const BFSMergerIterator::Source* source = SourceOf(state);
    if (source == nullptr) return false;
    std::vector<std::pair<int32_t, int32_t>>& path = state_path_;
    if (!source->iterator->GetStatePath(static_cast<int32_t>(state >> 8), &path)) return false;
    if (out != nullptr) {
      out->clear();
      for (const auto& step : path)
        out->emplace_back(static_cast<int16_t>(step.first), step.second);
    }
    return true;
  }

  bool GetStateScore(uint64_t state, float* out) const override {
    const BFSMergerIterator::Source* source = SourceOf(state);
    return source != nullptr &&
           source->iterator->GetStateScore(static_cast<int32_t>(state >> 8), out);
  }

  bool GetValueString(std::string* out) const override { return CopyValue(out); }
  bool GetEntry(GenerationEntry* out) const override { return CopyEntry(out); }
  bool IsEnd() const override { return set_.ended_ || AtEnd(); }
  void Next() override { Advance(); }
  void SetPruner(BFSPrunerInterface* pruner) override {
    for (BFSMergerIterator::Source& source : set_.sources_) source.iterator->SetPruner(pruner);
    steered_ = steered_ || pruner != nullptr;
  }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    for (BFSMergerIterator::Source& source : set_.sources_) {
      source.iterator->SetPrefixArbiter(arbiter);
    }
    steered_ = steered_ || arbiter != nullptr;
  }
  size_t TakeEntries(const GenerationEntry** first, size_t* stride) override {
    return IsEnd() ? 0 : TakeRecords(first, stride);
  }

 private:
  void End() {
    set_.ended_ = true;
    MoveToEnd();
  }

  // Whether column merges may be kept: the inputs are logged only then.
  bool MayKeep() const {
    return !steered_ && max_kept_records() != 0 && model_->GetContentRevision(nullptr);
  }

  // The key of `column`'s merge: the column and the inputs of the columns up to it, in order;
  // false when it is too long to be worth keeping.
  bool ColumnKey(int column) {
    key_.assign(reinterpret_cast<const char*>(&column), sizeof(column));
    for (const LoggedInput& input : logged_) {
      if (input.target > column) continue;
      if (key_.size() + (input.end - input.begin) > generation_model_internal::kLongestColumnKey) {
        return false;
      }
      key_.append(log_, input.begin, input.end - input.begin);
    }
    return true;
  }

  // Forgets the logged inputs of the columns from `column` on: a cut at the first of them when
  // none of an earlier column follows (inputs come column by column), else a rewrite.
  void DropLoggedFrom(int column) {
    size_t first = 0;
    while (first < logged_.size() && logged_[first].target < column) ++first;
    bool tail = true;
    for (size_t i = first; i < logged_.size() && tail; ++i) tail = logged_[i].target >= column;
    if (tail) {
      if (first < logged_.size()) log_.resize(logged_[first].begin);
      logged_.resize(first);
      return;
    }
    std::string log;
    std::vector<LoggedInput> logged;
    for (const LoggedInput& input : logged_) {
      if (input.target >= column) continue;
      logged.push_back({input.target, log.size(), log.size() + (input.end - input.begin)});
      log.append(log_, input.begin, input.end - input.begin);
    }
    log_.swap(log);
    logged_.swap(logged);
  }

  void SkipEndedSources() {
    while (set_.current_ < set_.sources_.size() && set_.sources_[set_.current_].iterator->IsEnd()) {
      ++set_.current_;
    }
  }

  const BFSMergerIterator::Source* SourceOf(uint64_t state) const {
    const int32_t index = static_cast<int32_t>(state & 0xFF);
    for (const BFSMergerIterator::Source& source : set_.sources_) {
      if (source.index == index) return &source;
    }
    return nullptr;
  }

  // `exact`: the entry's state matches its key exactly; `standing`: the source iterator stands
  // on the entry.
  void MergeEntry(const BFSMergerIterator::Source& source, const EntryFields& fields, uint64_t id,
                  uint64_t state_id, int32_t start_column, float state_score, uint8_t exact,
                  bool standing) {
    uint16_t key;
    if (source.kind == SourceKind::kMain && StartsChain(fields, &key)) {
      NewMainRecord(source, fields, id, state_id, start_column, state_score, exact, key);
      return;
    }
    MergeAnyEntry(source, fields, id, state_id, start_column, state_score, exact, standing);
  }

  // The merge of any entry, out of line: the common case stays small where it is called.
  __attribute__((noinline)) void MergeAnyEntry(const BFSMergerIterator::Source& source,
                                               const EntryFields& fields, uint64_t id,
                                               uint64_t state_id, int32_t start_column,
                                               float state_score, uint8_t exact, bool standing) {
    const generation_model_internal::EntryWord<DictionaryInterface::BFSIterator> word(
        source.iterator.get(), source.dictionary, fields.id, standing);
    const Lookup found = Find(&word, fields, id, source.header_flag, start_column, false);
    if (found.index == kUnreadable) return;
    if (found.index != kNoRecord) {
      MergeInto(source, fields, id, state_id, state_score, exact, Touch(found.index),
                &probes_[found.index].has_state);
      return;
    }
    // A new record's entry is merged from the initial values where it stands, and stored once.
    GenerationEntry merged;
    merged.header_flag = source.header_flag;
    bool has_state = false;
    MergeInto(source, fields, id, state_id, state_score, exact, &merged, &has_state);
    Create(found, merged, fields, id, start_column, has_state);
  }

  // The common case alone: a main entry that makes a new record (no record is in its chain),
  // merged as MergeInto merges it into the initial entry, and scored as it is made (a main
  // score's alone). The rules of MergeInto with the initial values in place: a first entry
  // always takes the state.
  __attribute__((always_inline)) void NewMainRecord(const BFSMergerIterator::Source& source,
                                                    const EntryFields& fields, uint64_t id,
                                                    uint64_t state_id, int32_t start_column,
                                                    float state_score, uint8_t exact,
                                                    uint16_t key) {
    const float payload = PayloadScore(fields);
    const generation_model_internal::ValueParts parts = DecodeValueData(fields);
    GenerationEntry& e =
        Append(fields, id, key, -1, -1, start_column, true, true, source.header_flag);
    if (parts.score > generation_model_internal::kNoScore) {
      e.main_score = parts.score;
      e.entry_id = id;
      e.value_word = parts.word;
      e.value_word2 = parts.word2;
    }
    e.payload_score = payload;
    e.state_id = state_id;
    e.state_score = state_score;
    e.exact_match = exact;
    e.flags = parts.flags;
    main_only_scores_->Interpolate(model_->default_interpolator(), &e);
  }

  // Merges the entry `id` (`exact` when its state matches its key exactly) into `e`, taking its
  // state when it is the better one; `has_state` tells whether `e` has one.
  void MergeInto(const BFSMergerIterator::Source& source, const EntryFields& fields, uint64_t id,
                 uint64_t state_id, float state_score, uint8_t exact, GenerationEntry* e,
                 bool* has_state) {
    const float payload = PayloadScore(fields);
    generation_model_internal::ValueParts parts;
    if (!(key_mode_ && (source.kind == SourceKind::kUser || source.kind == SourceKind::kSecondary)))
      parts = DecodeValueData(fields);
    if (source.kind == SourceKind::kUser) parts.word = model_->user_word_value_;
    const float main_before = e->main_score;
    auto take_state = [&]() {
      e->state_id = state_id;
      e->state_score = state_score;
      e->exact_match = exact;
      *has_state = true;
    };
    switch (source.kind) {
      // NewMainRecord restates this case for a record's first entry: change both.
      case SourceKind::kMain:
        if (parts.score > main_before) {
          e->main_score = parts.score;
          e->entry_id = id;
          e->header_flag = source.header_flag;
          e->value_word = parts.word;
          e->value_word2 = parts.word2;
        }
        if (main_before == generation_model_internal::kNoScore || (exact && !e->exact_match) ||
            (exact == e->exact_match &&
             payload + state_score > e->payload_score + e->state_score)) {
          generation_model_internal::SetPayloadScore(payload, e);
          take_state();
        }
        break;
      case SourceKind::kUser:
      case SourceKind::kSecondary:
        if (source.kind == SourceKind::kUser) {
          generation_model_internal::MergeUser(key_mode_, payload, parts.score, parts.word, id,
                                               source.index, source.header_flag, e);
        } else {
          generation_model_internal::MergeSecondary(key_mode_, payload, parts.score, id,
                                                    source.header_flag, e);
        }
        if (main_before == generation_model_internal::kNoScore &&
            !(*has_state && ((!exact && e->exact_match) ||
                             (exact == e->exact_match && state_score <= e->state_score)))) {
          take_state();
        }
        break;
      default:
        break;
    }
    e->flags |= parts.flags;
  }

  BFSMergerIterator set_;
  // The fields of a source's run of entries, as read at once.
  std::vector<EntryFields> run_ = std::vector<EntryFields>(generation_model_internal::kRunEntries);
  // Every input added and not truncated, as ColumnKey reads it: its target column and its bytes
  // in `log_`.
  struct LoggedInput {
    int32_t target;
    size_t begin;
    size_t end;
  };
  std::string log_;
  std::vector<LoggedInput> logged_;
  std::string key_;
  // A pruner or prefix arbiter was set: the states are not the inputs' alone.
  bool steered_ = false;
  // The lowest column with an input that is not logged: its merges and those after it are not
  // kept.
  int32_t unlogged_ = std::numeric_limits<int32_t>::max();
  // GetStatePath's source path, kept from call to call: the confident decoder reads the path of
  // every state of a column.
  mutable std::vector<std::pair<int32_t, int32_t>> state_path_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_MERGERS_H_
