/*
 * Maps a source token to its scored expansions by binary search over runs of consecutive keys held
 * in flat tables. Load checks the tables against each other before it replaces any member, and the
 * other methods depend on those checks instead of testing sizes again. An iterator's Find turns a
 * source id into a range of entries through Lookup, then GetTarget and Next walk that range and
 * decode each entry straight from the tables. Iterators hold plain pointers to the expander and
 * its quantizer, so the expander must outlive them.
 */
#include "i18n/input/engine/hmm/internal/storage/token/direct_mapping_token_expander.h"

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_util.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr uint32_t kReferenceBit = 0x80000000u;
constexpr uint32_t kSourceKeyMask = 0x1FFFFF;

}  // namespace

DirectMappingTokenExpander::DirectMappingTokenExpander() {}
DirectMappingTokenExpander::~DirectMappingTokenExpander() {}

// Returns the number of bytes consumed, or 0 on failure. Everything is parsed into locals first,
// so a failed load leaves an already loaded expander as it was. The blocks must be read in the
// order Save writes them, because each read starts at the offset the previous one left.
int DirectMappingTokenExpander::Load(const MemoryChunk& data) {
  uint32_t offset = 0;
  proto::TokenExpanderMetaData metadata;
  if (!ReadTokenExpanderMetaData(data, &offset, &metadata)) return 0;
  std::unique_ptr<FlatVector<32>> keys(new FlatVector<32>());
  std::unique_ptr<FlatVector<32>> offsets(new FlatVector<32>());
  if (LoadPaddedObject(data, kTokenExpanderAlignment, &offset, keys.get()) == 0 ||
      LoadPaddedObject(data, kTokenExpanderAlignment, &offset, offsets.get()) == 0) {
    return 0;
  }
  MemoryChunk targets, score_codes;
  if (!ReadAlignedSizedChunk(data, kTokenExpanderAlignment, &offset, &targets) ||
      !ReadAlignedSizedChunk(data, kTokenExpanderAlignment, &offset, &score_codes) ||
      offset > data.size()) {
    return 0;
  }
  if (keys->size() != offsets->size()) {
    LOG(ERROR) << "Token expander has " << keys->size() << " keys but " << offsets->size()
               << " offsets.";
    return 0;
  }
  if (targets.size() % 4 != 0) {
    LOG(ERROR) << "Token expander targets of " << targets.size()
               << " bytes are not a multiple of 4.";
    return 0;
  }
  // One score code byte belongs to each 4-byte target, so 12 bytes of targets need exactly 3
  // codes. This lets a single bound, entry_count_, cover both tables.
  if (score_codes.size() != targets.size() / 4) {
    LOG(ERROR) << "Token expander has " << score_codes.size() << " score codes for "
               << targets.size() / 4 << " targets.";
    return 0;
  }
  metadata_.Swap(&metadata);
  keys_ = std::move(keys);
  offsets_ = std::move(offsets);
  targets_ = targets;
  score_codes_ = score_codes;
  entry_count_ = score_codes_.size();
  // The raw pointers are taken from the member chunks after the assignment. They are null for
  // empty tables, which is harmless because Lookup compares with entry_count_ before it decodes
  // anything.
  targets_data_ = entry_count_ > 0 ? targets_.data() : nullptr;
  score_codes_data_ = entry_count_ > 0 ? score_codes_.data() : nullptr;
  loaded_ = true;
  return static_cast<int>(offset);
}

bool DirectMappingTokenExpander::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  return WriteTokenExpanderMetaData(metadata_, out) && keys_->Save(kTokenExpanderAlignment, out) &&
         offsets_->Save(kTokenExpanderAlignment, out) &&
         WriteAlignedSizedChunk(targets_, kTokenExpanderAlignment, out) &&
         WriteAlignedSizedChunk(score_codes_, kTokenExpanderAlignment, out);
}

// Must match what Save writes. Each of the last two blocks costs 8 bytes for its size plus its
// padded bytes: with 3 entries, 8 + 16 for the targets and 8 + 8 for the score codes.
int DirectMappingTokenExpander::GetSerializedSize() const {
  if (!loaded_) return 0;
  const uint64_t size = TokenExpanderMetaDataSize(metadata_) +
                        uint64_t{keys_->GetSerializedSize()} + offsets_->GetSerializedSize() + 8 +
                        RoundUpTo8(targets_.size()) + 8 + RoundUpTo8(score_codes_.size());
  return static_cast<int>(size);
}

TokenExpanderInterface::Iterator* DirectMappingTokenExpander::CreateIterator() const {
  return loaded_ ? new ExpanderIterator(this) : nullptr;
}

// Does no bounds check: the index must be below entry_count_. It is widened before the
// multiplication so that the byte offset cannot wrap at 32 bits.
uint32_t DirectMappingTokenExpander::TargetAt(uint32_t index) const {
  return DecodeFixed32(targets_data_ + uint64_t{index} * 4);
}

// Finds the first run whose start is not below the key. On an exact match that run's offset is the
// entry; otherwise the key can only lie in the run before. With keys {10, 20}, offsets {0, 3} and
// 5 entries, key 12 stops at low = 1 and gives entry 0 + 2 = 2, below the run end 3. Key 13 gives
// 3 and is rejected, and key 21 gives 3 + 1 = 4 in the last run.
bool DirectMappingTokenExpander::Lookup(uint32_t key, uint32_t* first, uint32_t* count) const {
  if (!loaded_) return false;
  const FlatVector<32>& keys = *keys_;
  const uint32_t n = keys.size();
  uint32_t low = 0;
  uint32_t length = n;
  while (length > 0) {
    const uint32_t half = length / 2;
    const uint32_t mid = low + half;
    if (keys.Get(mid) < key) {
      low = mid + 1;
      length -= half + 1;
    } else {
      length = half;
    }
  }
  uint64_t entry;
  if (low < n && keys.Get(low) == key) {
    entry = offsets_->Get(low);
  } else {
    // Inside the run that starts before the key: the last run reaches to the last entry.
    if (low == 0) return false;
    entry = uint64_t{offsets_->Get(low - 1)} + (key - keys.Get(low - 1));
    const uint64_t run_end = low < n ? offsets_->Get(low) : entry_count_;
    if (entry >= run_end) return false;
  }
  // Faulty data: the key is known, but its entry or reference leaves the tables.
  *first = 0;
  *count = 0;
  if (entry >= entry_count_) return true;
  const uint32_t index = static_cast<uint32_t>(entry);
  const uint32_t word = TargetAt(index);
  if ((word & kReferenceBit) == 0) {
    *first = index;
    *count = 1;
    return true;
  }
  // In a reference the score code is a count, not a score: word 0x80000005 with code 3 means
  // entries 5, 6 and 7. A count is one byte, so a reference covers at most 255 entries. The
  // entries it reaches are not followed further.
  const uint32_t start = word & ~kReferenceBit;
  const uint32_t n_targets = ScoreCodeAt(index);
  if (uint64_t{start} + n_targets > entry_count_) return true;
  *first = start;
  *count = n_targets;
  return true;
}

// ---- ExpanderIterator

bool DirectMappingTokenExpander::ExpanderIterator::Find(const TokenValue& source) {
  yield_self_ = false;
  remaining_ = 0;
  if (!TokenExpanderInScope(expander_->metadata_, source)) return false;
  uint32_t first, count;
  if (expander_->Lookup(source.id & kSourceKeyMask, &first, &count)) {
    index_ = first;
    remaining_ = count;
  } else if (expander_->metadata_.expand_unmatched_to_self()) {
    self_target_ = source;
    yield_self_ = true;
  }
  return true;
}

bool DirectMappingTokenExpander::ExpanderIterator::GetTarget(TokenValue* target, float* score) {
  if (IsEnd()) return false;
  if (yield_self_) {
    if (target != nullptr) *target = self_target_;
    if (score != nullptr) *score = 0.0f;
    return true;
  }
  if (target != nullptr) {
    target->id = expander_->TargetAt(index_);
    target->language = static_cast<int16_t>(expander_->metadata_.language_id());
  }
  if (score != nullptr) *score = ExpansionScore(*quantizer_, expander_->ScoreCodeAt(index_));
  return true;
}

void DirectMappingTokenExpander::ExpanderIterator::Next() {
  yield_self_ = false;
  if (remaining_ > 0) {
    ++index_;
    --remaining_;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
