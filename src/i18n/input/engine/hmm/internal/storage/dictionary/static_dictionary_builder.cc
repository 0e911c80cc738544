/*
 * Checks, sorts and indexes key-value entries, then turns them into two tries, one of distinct
 * keys and one of values, plus per-entry tables that a StaticDictionary takes over. Control runs
 * from the option checks through SortEntries, Prepare and BuildTrie to Finish. Prepared is the
 * state shared by these steps: its records line up by index with the sorted entries, and the tries
 * write their ids into it. Sorting must therefore come before Prepare, and the tries must exist
 * before tables, fingerprints or written-back ids can be filled. The two layouts differ in how a
 * key finds its run: packed into the key trie's value, or through a separate index.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using dictionary_utils::kCompactValuePositionMask;
using dictionary_utils::kKeyIdFlag;
using dictionary_utils::kNumValuesPerKeyBits;
using dictionary_utils::kValuePositionMask;
using Entry = DictionaryBuilderInterface::Entry;

namespace {

// The largest run of the basic layout (its count has 9 bits) and the largest entry count (the
// first entry index has the other 23).
constexpr uint64_t kMaxBasicRun = (1u << kNumValuesPerKeyBits) - 1;
// 2^23 - 1 = 8388607 entries, so the largest first index still fits in 23 bits and the shift by 9
// in Prepare loses nothing.
constexpr uint64_t kMaxBasicEntries = (1u << (32 - kNumValuesPerKeyBits)) - 1;
// The largest run of the compact layout: as many entries as its positions name.
constexpr uint64_t kMaxCompactRun = uint64_t{kCompactValuePositionMask} + 1;

// Unsigned byte order, a proper prefix first.
int CompareBytes(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  const int32_t common = std::min(a_length, b_length);
  // memcmp compares bytes as unsigned, so 0xc3 sorts after 'z'. It is not called for an empty
  // common part, where a pointer may be null.
  const int result = common == 0 ? 0 : std::memcmp(a, b, common);
  if (result != 0) return result;
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// The default order. Within a key the values ascend, and that order fixes each entry's position in
// the run, hence its key entry id.
bool KeyThenValueLess(const Entry& a, const Entry& b) {
  const int keys = CompareBytes(a.key, a.key_length, b.key, b.key_length);
  if (keys != 0) return keys < 0;
  return CompareBytes(a.value, a.value_length, b.value, b.value_length) < 0;
}

std::string Text(const char* bytes, int32_t length) {
  return length <= 0 ? std::string() : std::string(bytes, length);
}

// One key's run: the index of its key trie entry's first entry and the number of entries.
struct Run {
  // An index into the sorted entries; the run covers first to first + count - 1 without gaps.
  uint32_t first = 0;
  uint32_t count = 0;
};

// The working records of one build.
struct Prepared {
  // The widest value data over all entries, not counting trailing zero bytes.
  uint32_t value_data_width = 0;
  // One record per distinct non-empty key, in sorted order; its key_id is read after the key trie
  // is built.
  std::vector<TrieBuilderInterface::Entry> key_entries;
  // One record per input entry, at the same index, with the entry's value string as the trie key.
  // Repeated values are not merged here.
  std::vector<TrieBuilderInterface::Entry> value_entries;
  std::vector<Run> runs;  // one per key trie entry
  // Per input entry: its key trie entry (-1 for an empty key) and its position in the run.
  std::vector<int32_t> key_entry_of;
  std::vector<uint32_t> position_of;
  std::vector<uint32_t> basic_run_values;  // kept alive for the key trie's value chunks
};

MemoryChunk BytesChunk(const void* bytes, uint32_t length) {
  MemoryChunk chunk;
  if (length != 0 && chunk.Resize(length)) std::memcpy(chunk.mutable_data(), bytes, length);
  return chunk;
}

// Value data made exactly `width` bytes: zeros appended, or the (zero) tail dropped.
MemoryChunk FixedWidth(const MemoryChunk& data, uint32_t width) {
  // With width 2, "cd\0\0" becomes "cd" and an empty chunk becomes two zero bytes. A width of 0 or
  // a failed Resize returns the chunk without copying.
  MemoryChunk chunk;
  if (width == 0 || !chunk.Resize(width)) return chunk;
  std::memset(chunk.mutable_data(), 0, width);
  const uint32_t kept = std::min(width, data.size());
  if (kept != 0) std::memcpy(chunk.mutable_data(), data.data(), kept);
  return chunk;
}

// "cd\0\0" counts as 2 and data of zeros alone as 0, so padding in the input does not widen the
// value data of the whole dictionary.
uint32_t TrimmedLength(const MemoryChunk& data) {
  uint32_t length = data.size();
  while (length > 0 && data.data()[length - 1] == 0) --length;
  return length;
}

// Groups sorted entries into runs and fills the trie records. Expects the order SortEntries
// leaves, with empty keys last. After a false return `out` is only partly filled and must not be
// used.
bool Prepare(const DictionaryBuilderOptions& options, bool compact, std::vector<Entry>* entries,
             Prepared* out) {
  // The limits come from packing count and first index into 32 bits. A value-only build makes no
  // key trie, so it is exempt, and the compact layout has its own run limit below.
  const bool basic_limits = !compact && !options.build_value_only;
  if (basic_limits && entries->size() > kMaxBasicEntries) {
    LOG(ERROR) << "Too many entries for the basic layout: " << entries->size();
    return false;
  }
  // A separate pass, because the second loop needs the final width before it can pad the first
  // entry.
  for (const Entry& entry : *entries) {
    out->value_data_width = std::max(out->value_data_width, TrimmedLength(entry.value_data));
  }
  const size_t n = entries->size();
  out->key_entry_of.assign(n, -1);
  out->position_of.assign(n, 0);
  out->value_entries.reserve(n);
  const Entry* previous = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const Entry& entry = (*entries)[i];
    if (entry.key_length > 0) {
      // With no previous key the order counts as ascending, so the first keyed entry opens a run
      // and runs.back() below is valid.
      const int order = previous == nullptr ? 1
                                            : CompareBytes(entry.key, entry.key_length,
                                                           previous->key, previous->key_length);
      // Reached when options.entry_less does not order by key. Going on would split a key into two
      // runs and hand the trie the key twice.
      if (order < 0) {
        LOG(ERROR) << "The input entries should be sorted by using key string "
                   << "as the primary key. Error is " << Text(entry.key, entry.key_length)
                   << " after " << Text(previous->key, previous->key_length);
        return false;
      }
      if (order > 0) {
        TrieBuilderInterface::Entry key_entry;
        // Takes the pointer, not the bytes, so the caller's key storage must stay alive until the
        // trie is built.
        key_entry.key = entry.key;
        key_entry.key_length = entry.key_length;
        out->key_entries.push_back(key_entry);
        out->runs.push_back(Run{static_cast<uint32_t>(i), 0});
      }
      Run& run = out->runs.back();
      // Checked before the increment: the 511th entry sees count 510 and passes, the 512th sees
      // 511 and is refused.
      if (basic_limits && run.count >= kMaxBasicRun) {
        LOG(ERROR) << "Too many entries for one key in the basic layout: " << run.count + 1;
        return false;
      }
      // The 32768th entry gets position 32767, the last one the mask can hold; one more would wrap
      // to 0.
      if (compact && run.count >= kMaxCompactRun) {
        LOG(ERROR) << "Too many entries for one key in the compact layout: " << run.count + 1;
        return false;
      }
      out->key_entry_of[i] = static_cast<int32_t>(out->runs.size() - 1);
      out->position_of[i] = run.count++;
      previous = &entry;
    }
    TrieBuilderInterface::Entry value_entry;
    value_entry.key = entry.value;
    value_entry.key_length = entry.value_length;
    value_entry.values.push_back(FixedWidth(entry.value_data, out->value_data_width));
    out->value_entries.push_back(std::move(value_entry));
  }
  // Basic key trie values: count | first << 9.
  for (size_t k = 0; k < out->key_entries.size(); ++k) {
    uint32_t value = 0;
    // A run of 2 entries starting at entry 3 is stored as 2 | 3 << 9 = 1538.
    if (!compact) value = out->runs[k].count | (out->runs[k].first << kNumValuesPerKeyBits);
    char bytes[4];
    EncodeFixed32(bytes, value);
    // Compact keys carry no value, matching the value length 0 that CompactBuilder passes to
    // BuildTrie; their runs go into the key index.
    out->key_entries[k].values.push_back(compact ? MemoryChunk() : BytesChunk(bytes, 4));
  }
  LOG(INFO) << "totally " << out->key_entries.size() << " keys with " << out->value_entries.size()
            << " key-value pairs.";
  return true;
}

// Returns a trie the caller owns, or null. The callers then read key_id from the same records by
// index, so building must fill the ids and keep the records in place.
TrieInterface* BuildTrie(const DictionaryTrieOptions& trie_options, int32_t size_setting,
                         std::vector<TrieBuilderInterface::Entry>* trie_entries) {
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(trie_options.type_name));
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options options;
  options.alphabet = trie_options.options.alphabet;
  options.wildcard = trie_options.options.wildcard;
  options.value_length = size_setting;
  return builder->Build(options, trie_entries);
}

// Must run after the tries are built, since it copies the ids they assigned.
void WriteBackIds(const Prepared& prepared, bool compact, std::vector<Entry>* entries) {
  const uint32_t position_mask = compact ? kCompactValuePositionMask : kValuePositionMask;
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    // An entry with an empty key has -1 here, and its key_entry_id is left untouched.
    const int32_t k = prepared.key_entry_of[i];
    if (k >= 0) {
      entry.key_entry_id.id = prepared.key_entries[k].key_id;
      // The third entry of a key has position 2 and gets flags 0x8002. The flag bit tells a key
      // entry id from a value entry id, whose flags are 0.
      entry.key_entry_id.flags = (prepared.position_of[i] & position_mask) | kKeyIdFlag;
    }
    entry.value_entry_id.id = prepared.value_entries[i].key_id;
    entry.value_entry_id.flags = 0;
  }
}

// The payload table holds exactly one byte per entry, so an empty or longer payload fails the
// build.
bool OneBytePayload(const Entry& entry, char* out) {
  if (entry.payload.size() != 1) return false;
  *out = entry.payload.data()[0];
  return true;
}

bool BuildFingerprints(const DictionaryBuilderOptions& options, const TrieInterface& value_trie,
                       const Prepared& prepared, StaticDictionary::Parts* parts) {
  // A value trie of another type passes the name check in Build but ends the build here, after the
  // tries and tables are made.
  if (options.value_trie_options.type_name != "MarisaTrie") return false;
  parts->header.has_fingerprints = 1;
  // Two bytes per value id, multiplied in 64 bits so that a large key count cannot wrap before the
  // size check.
  const uint64_t size = uint64_t{value_trie.GetKeyCount()} * 2;
  if (size > kMaxChunkSize ||
      (size != 0 && !parts->fingerprints.Resize(static_cast<uint32_t>(size)))) {
    LOG(ERROR) << "Failed to allocate space for fingerprint table.";
    return false;
  }
  for (const TrieBuilderInterface::Entry& entry : prepared.value_entries) {
    const int16_t fingerprint =
        ValueFingerprint(entry.key, static_cast<uint32_t>(std::max(entry.key_length, 0)));
    // The slot is chosen by value id: id 3 fills bytes 6 and 7. Entries that share a value write
    // the same fingerprint to the same slot.
    std::memcpy(parts->fingerprints.mutable_data() + uint64_t{entry.key_id} * 2, &fingerprint,
                sizeof(fingerprint));
  }
  return true;
}

// The common steps after the tables: ids, fingerprints, the loaded dictionary.
DictionaryInterface* Finish(const DictionaryBuilderOptions& options, const Prepared& prepared,
                            std::vector<Entry>* entries, StaticDictionary::Parts* parts) {
  if (!BuildFingerprints(options, *parts->value_trie, prepared, parts)) {
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return nullptr;
  }
  // Ids are written before Install, so the caller's entries already carry them even when Install
  // fails and null is returned.
  WriteBackIds(prepared, parts->header.compact != 0, entries);
  std::unique_ptr<StaticDictionary> dictionary(new StaticDictionary());
  if (!dictionary->Install(parts)) return nullptr;
  return dictionary.release();
}

// Sets only what both layouts share. The compact and value_only flags are set by the builders and
// has_fingerprints by BuildFingerprints.
void FillHeader(const DictionaryBuilderOptions& options, uint32_t entry_count,
                StaticDictionaryHeader* header) {
  header->key_trie_type = options.key_trie_options.type_name;
  header->value_trie_type = options.value_trie_options.type_name;
  header->entry_count = entry_count;
  header->token_category = options.token_category;
  header->reserved_flag = options.reserved_flag;
  header->header_flag = options.header_flag;
}

}  // namespace

void StaticDictionaryBuilder::BuilderBase::SortEntries(const DictionaryBuilderOptions& options,
                                                       std::vector<Entry>* entries) {
  if (options.entry_less) {
    std::sort(entries->begin(), entries->end(), options.entry_less);
  } else {
    std::sort(entries->begin(), entries->end(), KeyThenValueLess);
  }
  // Moves entries with empty keys behind the others. It has to be stable, or the order made by the
  // first sort would be lost within both groups.
  std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
    return a.key_length > 0 && b.key_length <= 0;
  });
}

DictionaryInterface* StaticDictionaryBuilder::Build(const DictionaryBuilderOptions& options,
                                                    std::vector<Entry>* entries) const {
  if (entries == nullptr || entries->empty()) {
    LOG(WARNING) << "There is no input entries.";
    return nullptr;
  }
  // The names are checked before a builder is chosen, so a refusal here leaves the entries
  // unsorted and unchanged.
  if (!IsValidTrieTypeName(options.key_trie_options.type_name)) {
    LOG(ERROR) << "Invalid underlying trie type for keys: " << options.key_trie_options.type_name;
    return nullptr;
  }
  if (!IsValidTrieTypeName(options.value_trie_options.type_name)) {
    LOG(ERROR) << "Invalid underlying trie type for values: "
               << options.value_trie_options.type_name;
    return nullptr;
  }
  if (options.compact && options.key_trie_options.type_name != "MarisaTrie" &&
      options.key_trie_options.type_name != "DartsCloneTrie") {
    LOG(ERROR) << "Invalid underlying trie type for compacted dictionary.";
    return nullptr;
  }
  std::unique_ptr<BuilderBase> builder;
  // A value-only build takes the basic path even when compact is set, because without keys there
  // is no key index to build.
  if (options.build_value_only || !options.compact) {
    builder.reset(new BasicBuilder());
  } else {
    builder.reset(new CompactBuilder());
  }
  return builder->Build(options, entries);
}

DictionaryInterface* StaticDictionaryBuilder::BasicBuilder::Build(
    const DictionaryBuilderOptions& options, std::vector<Entry>* entries) const {
  if (entries == nullptr || entries->empty()) return nullptr;
  SortEntries(options, entries);
  Prepared prepared;
  if (!Prepare(options, false, entries, &prepared)) return nullptr;
  const bool value_only = options.build_value_only != 0;
  StaticDictionary::Parts parts;
  if (!value_only) {
    // 4 is the size of the packed run value that Prepare encodes for each key.
    parts.key_trie.reset(BuildTrie(options.key_trie_options, 4, &prepared.key_entries));
    if (parts.key_trie == nullptr) {
      LOG(ERROR) << "Failed to build the trie for key set.";
      return nullptr;
    }
  }
  parts.value_trie.reset(BuildTrie(options.value_trie_options, 4, &prepared.value_entries));
  if (parts.value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  const uint32_t count = static_cast<uint32_t>(entries->size());
  FillHeader(options, count, &parts.header);
  parts.header.value_only = value_only ? 1 : 0;
  if (!value_only) {
    bool table_ok = true;
    // Outside value-only builds Prepare has capped the count at 8388607, so count * 4 fits in 32
    // bits.
    if (!parts.entry_table.Resize(count * 4)) {
      LOG(ERROR) << "Failed to allocate space for key-value node table.";
      table_ok = false;
    } else if (!parts.payloads.Resize(count)) {
      LOG(ERROR) << "Failed to allocate space for key-value payload table.";
      table_ok = false;
    }
    // Slot i of both tables belongs to sorted entry i, which is what the first index in a key's
    // value points at. The loop stops at the first bad payload.
    for (uint32_t i = 0; table_ok && i < count; ++i) {
      EncodeFixed32(parts.entry_table.mutable_data() + uint64_t{i} * 4,
                    prepared.value_entries[i].key_id);
      table_ok = OneBytePayload((*entries)[i], parts.payloads.mutable_data() + i);
    }
    if (!table_ok) {
      LOG(ERROR) << "Failed to build the key value table.";
      return nullptr;
    }
  }
  return Finish(options, prepared, entries, &parts);
}

DictionaryInterface* StaticDictionaryBuilder::CompactBuilder::Build(
    const DictionaryBuilderOptions& options, std::vector<Entry>* entries) const {
  if (entries == nullptr || entries->empty()) return nullptr;
  SortEntries(options, entries);
  // An empty key reaches no entry, and the compact table counts only entries of keys.
  size_t with_key = entries->size();
  while (with_key > 0 && (*entries)[with_key - 1].key_length <= 0) --with_key;
  if (with_key < entries->size()) {
    LOG(WARNING) << "Skipped " << entries->size() - with_key
                 << " entries with an empty key in the compact layout.";
    // Shrinks the caller's vector as well, so the dropped entries are gone after the call. They
    // sit at the tail because SortEntries put them there.
    entries->resize(with_key);
  }
  if (entries->empty()) {
    LOG(WARNING) << "There is no input entries.";
    return nullptr;
  }
  Prepared prepared;
  if (!Prepare(options, true, entries, &prepared)) return nullptr;
  StaticDictionary::Parts parts;
  parts.key_trie.reset(BuildTrie(options.key_trie_options, 0, &prepared.key_entries));
  if (parts.key_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for key set.";
    return nullptr;
  }
  parts.value_trie.reset(BuildTrie(options.value_trie_options,
                                   static_cast<int32_t>(prepared.value_data_width),
                                   &prepared.value_entries));
  if (parts.value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  const uint32_t count = static_cast<uint32_t>(entries->size());
  FillHeader(options, count, &parts.header);
  parts.header.compact = 1;

  // Key trie entries by key id.
  std::vector<int32_t> entry_of_key(prepared.key_entries.size(), -1);
  // Inverts the key_id mapping, since the trie may number keys in another order than the sorted
  // one and the compact tables follow key ids.
  for (size_t k = 0; k < prepared.key_entries.size(); ++k) {
    const uint32_t key_id = prepared.key_entries[k].key_id;
    if (key_id < entry_of_key.size()) entry_of_key[key_id] = static_cast<int32_t>(k);
  }
  bool table_ok = true;
  if (!parts.payloads.Resize(count)) {
    LOG(ERROR) << "Failed to allocate space for key-value payload table.";
    table_ok = false;
  }
  std::vector<uint32_t> value_ids, keys, starts;
  value_ids.reserve(count);
  for (uint32_t key_id = 0; table_ok && key_id < entry_of_key.size(); ++key_id) {
    // No record claimed this id, so the ids are not a full numbering from 0 and the index cannot
    // be laid out.
    if (entry_of_key[key_id] < 0) {
      table_ok = false;
      break;
    }
    const Run& run = prepared.runs[entry_of_key[key_id]];
    // Only keys with several entries are listed. Runs of 1, 3, 1, 1, 2 give keys {1, 4} and starts
    // {1, 6}; key 2 is then entry 6 - (4 - 2) = 4.
    if (run.count > 1) {
      keys.push_back(key_id);
      starts.push_back(static_cast<uint32_t>(value_ids.size()));
    }
    for (uint32_t j = 0; table_ok && j < run.count; ++j) {
      const uint32_t entry = run.first + j;
      // value_ids.size() is the output slot of this entry, so the payload must be stored before
      // the push_back moves it on.
      table_ok =
          OneBytePayload((*entries)[entry], parts.payloads.mutable_data() + value_ids.size());
      value_ids.push_back(prepared.value_entries[entry].key_id);
    }
  }
  // A closing pair of key count and entry count, {5} and {8} in that example, bounds the last run
  // and the single-entry keys after it.
  keys.push_back(static_cast<uint32_t>(entry_of_key.size()));
  starts.push_back(static_cast<uint32_t>(value_ids.size()));
  if (table_ok) {
    FlatVector<64> packed;
    MemoryChunkStoragePersister persister(&parts.entry_table);
    parts.packed_entries.reset(new FlatVector<64>());
    parts.index_keys.reset(new FlatVector<64>());
    parts.index_starts.reset(new FlatVector<64>());
    // The order matters: Save fills entry_table, and packed_entries is then loaded from those very
    // bytes. The chain stops at the first failure.
    table_ok = packed.Build(value_ids) && packed.Save(8, &persister) &&
               parts.packed_entries->Load(parts.entry_table) != 0 &&
               parts.index_keys->Build(keys) && parts.index_starts->Build(starts);
  }
  if (!table_ok) {
    LOG(ERROR) << "Failed to build the key value table and index.";
    return nullptr;
  }
  return Finish(options, prepared, entries, &parts);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
