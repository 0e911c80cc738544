/*
 * Holds token expansions in an ordered map and converts them to and from a flat stream of 32-bit
 * words behind a metadata block. Load fills a local map and swaps it in at the end, so a refused
 * stream leaves the expander unchanged. Editors and iterators work on the live map through bare
 * pointers: an edit takes effect at once, and Find keeps a pointer to the list it found. The
 * expander must outlive both, and an iterator needs a new Find after an edit or a Load. Save walks
 * ids in ascending order, so the order in which sources were added does not affect the bytes.
 */
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"

#include <cstring>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_util.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

bool WriteU32(uint32_t value, StoragePersisterInterface* out) {
  char bytes[4];
  EncodeFixed32(bytes, value);
  return out->Write(bytes, 4);
}

// Copies the bit pattern, not the numeric value: -0.25f becomes 0xBE800000. memcpy avoids the
// undefined behavior of reading a float through an integer pointer.
uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

// Returns the number of bytes consumed, or 0 on failure; bytes after the last record are left to
// the caller.
int InMemoryTokenExpander::Load(const MemoryChunk& data) {
  uint32_t offset = 0;
  proto::TokenExpanderMetaData metadata;
  if (!ReadTokenExpanderMetaData(data, &offset, &metadata)) return 0;
  uint32_t source_count;
  if (!ReadChunkU32(data, &offset, &source_count)) return 0;
  // Every count is checked against the bytes left before its records are read (8 bytes a
  // source, 8 a target); the map and lists grow only as records are read.
  const auto refuse = [&](const char* what, uint32_t count) {
    LOG(ERROR) << "Token expander: " << count << " " << what << " need more than the "
               << data.size() - offset << " bytes left.";
    return 0;
  };
  // The product is taken in 64 bits: in 32 bits a count of 0x20000000 times 8 would wrap to 0 and
  // pass the check.
  if (uint64_t{source_count} * 8 > data.size() - offset) return refuse("sources", source_count);
  ExpansionMap expansions;
  for (uint32_t i = 0; i < source_count; ++i) {
    uint32_t source, target_count;
    if (!ReadChunkU32(data, &offset, &source) || !ReadChunkU32(data, &offset, &target_count))
      return 0;
    if (uint64_t{target_count} * 8 > data.size() - offset) return refuse("targets", target_count);
    // This creates the entry even for a target count of 0; Save writes such an entry back, while
    // Find treats it as unmatched.
    TargetList& list = expansions[source];
    for (uint32_t j = 0; j < target_count; ++j) {
      uint32_t target, score_bits;
      if (!ReadChunkU32(data, &offset, &target) || !ReadChunkU32(data, &offset, &score_bits))
        return 0;
      // Targets are appended without Add's search for an equal id, so a target listed twice stays
      // twice.
      list.emplace_back(target, BitsFloat(score_bits));
    }
  }
  metadata_.Swap(&metadata);
  expansions_.swap(expansions);
  return static_cast<int>(offset);
}

// A false result can come after some records have already been written to out.
bool InMemoryTokenExpander::Save(StoragePersisterInterface* out) const {
  if (out == nullptr || !WriteTokenExpanderMetaData(metadata_, out) ||
      !WriteU32(static_cast<uint32_t>(expansions_.size()), out)) {
    return false;
  }
  for (const auto& entry : expansions_) {
    if (!WriteU32(entry.first, out) || !WriteU32(static_cast<uint32_t>(entry.second.size()), out)) {
      return false;
    }
    for (const auto& pair : entry.second) {
      if (!WriteU32(pair.first, out) || !WriteU32(FloatBits(pair.second), out)) return false;
    }
  }
  return true;
}

int InMemoryTokenExpander::GetSerializedSize() const {
  // Has to mirror Save: one source with two targets takes the metadata block plus 4 + 8 + 16
  // bytes.
  uint64_t size = TokenExpanderMetaDataSize(metadata_) + 4;
  for (const auto& entry : expansions_) size += 8 + 8 * uint64_t{entry.second.size()};
  return static_cast<int>(size);
}

TokenExpanderInterface::Iterator* InMemoryTokenExpander::CreateIterator() const {
  return new ExpanderIterator(this);
}

TokenExpanderInterface::Editor* InMemoryTokenExpander::CreateEditor() {
  return new ExpanderEditor(&expansions_);
}

// ---- ExpanderIterator

bool InMemoryTokenExpander::ExpanderIterator::Find(const TokenValue& source) {
  // The result tells whether the source is in scope, not whether it has targets; callers check
  // IsEnd for that.
  position_ = 0;
  current_ = nullptr;
  if (!TokenExpanderInScope(expander_->metadata_, source)) return false;
  // GetTarget takes a non-empty own_list_ as the sign of a self match, so a leftover would give
  // stored targets the language of an earlier source.
  own_list_.clear();
  const auto entry = expander_->expansions_.find(source.id);
  if (entry != expander_->expansions_.end() && !entry->second.empty()) {
    current_ = &entry->second;
  } else if (expander_->metadata_.expand_unmatched_to_self()) {
    own_list_.emplace_back(source.id, 0.0f);
    own_language_ = source.language;
    current_ = &own_list_;
  }
  return true;
}

bool InMemoryTokenExpander::ExpanderIterator::GetTarget(TokenValue* target, float* score) {
  if (IsEnd()) return false;
  const std::pair<uint32_t, float>& pair = (*current_)[position_];
  if (target != nullptr) {
    target->id = pair.first;
    target->language = !own_list_.empty()
                           ? own_language_
                           : static_cast<int16_t>(expander_->metadata_.language_id());
    target->text.clear();
  }
  if (score != nullptr) *score = pair.second;
  return true;
}

void InMemoryTokenExpander::ExpanderIterator::Next() {
  // Stops at the list's end, so extra calls do no harm.
  if (current_ != nullptr && position_ < current_->size()) ++position_;
}

// ---- ExpanderEditor

bool InMemoryTokenExpander::ExpanderEditor::Add(const TokenValue& source, const TokenValue& target,
                                                float score) {
  TargetList& list = (*expansions_)[source.id];
  // Adding a known target replaces its score in place: (5, 0), (6, -1) plus target 5 with -2 gives
  // (5, -2), (6, -1).
  for (auto& pair : list) {
    if (pair.first == target.id) {
      pair.second = score;
      return true;
    }
  }
  list.emplace_back(target.id, score);
  return true;
}

bool InMemoryTokenExpander::ExpanderEditor::Remove(const TokenValue& source,
                                                   const TokenValue& target) {
  const auto entry = expansions_->find(source.id);
  if (entry == expansions_->end()) return false;
  TargetList& list = entry->second;
  for (auto pair = list.begin(); pair != list.end(); ++pair) {
    if (pair->first == target.id) {
      list.erase(pair);
      // Dropping the emptied source keeps a record without targets out of Save. It ends the life
      // of list, so nothing may touch list afterwards.
      if (list.empty()) expansions_->erase(entry);
      return true;
    }
  }
  return false;
}

bool InMemoryTokenExpander::ExpanderEditor::RemoveAll(const TokenValue& source) {
  return expansions_->erase(source.id) > 0;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
