/*
 * Serves token expansions from a loaded trie, looking a source id up as a varint key and unpacking
 * each value into a target id and a score. Load has to succeed first: until then Save fails, the
 * size is 0 and no iterator is created. An iterator is placed by Find, then read with GetTarget
 * and moved with Next until IsEnd. It borrows the expander's metadata and quantizer, so it must
 * not outlive the expander.
 */
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_expander.h"

#include "i18n/input/engine/hmm/internal/storage/token/token_expander_util.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "strings/varint.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr char kTrieType[] = "MultiValueTrie";
constexpr int32_t kExactMatch = 0;

}  // namespace

TrieTokenExpander::TrieTokenExpander() {}
TrieTokenExpander::~TrieTokenExpander() {}

int TrieTokenExpander::Load(const MemoryChunk& data) {
  uint32_t offset = 0;
  proto::TokenExpanderMetaData metadata;
  if (!ReadTokenExpanderMetaData(data, &offset, &metadata)) return 0;
  std::unique_ptr<TrieInterface> trie(
      ReadTypedTrie(data, kTrieType, kTokenExpanderAlignment, &offset));
  if (trie == nullptr) return 0;
  // Members change from here on, after both parts were read, so a failed Load keeps what an
  // earlier one stored. A true loaded_ implies a non-null trie_, which Save and CreateIterator
  // rely on.
  loaded_ = true;
  metadata_.Swap(&metadata);
  trie_ = std::move(trie);
  return static_cast<int>(offset);
}

bool TrieTokenExpander::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr || !WriteTokenExpanderMetaData(metadata_, out) ||
      !trie_->Save(out)) {
    return false;
  }
  static const char kZeros[8] = {};
  const uint64_t size = trie_->GetSerializedSize();
  // A trie of 13 bytes gets 3 zeros; a size that is already a multiple of 8 gives a write of
  // length 0.
  return out->Write(kZeros, static_cast<uint32_t>(RoundUpTo8(size) - size));
}

int TrieTokenExpander::GetSerializedSize() const {
  if (!loaded_) return 0;
  return static_cast<int>(TokenExpanderMetaDataSize(metadata_) +
                          RoundUpTo8(trie_->GetSerializedSize()));
}

TokenExpanderInterface::Iterator* TrieTokenExpander::CreateIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_iterator = trie_->CreateIterator(kExactMatch);
  if (trie_iterator == nullptr) return nullptr;
  return new ExpanderIterator(this, trie_iterator);
}

// ---- ExpanderIterator

bool TrieTokenExpander::ExpanderIterator::Find(const TokenValue& source) {
  // The result tells whether the source is in scope, not whether it has targets; after a true
  // result IsEnd answers that.
  if (!TokenExpanderInScope(expander_->metadata_, source)) return false;
  found_ = false;
  if (trie_iterator_ == nullptr) return true;
  key_.clear();
  // Id 300, for example, becomes the two key bytes 0xAC 0x02.
  AppendVarint32(&key_, source.id);
  trie_iterator_->Reset();
  found_ = trie_iterator_->Push(key_.data(), static_cast<int>(key_.size()));
  return true;
}

bool TrieTokenExpander::ExpanderIterator::IsEnd() const {
  // found_ is tested first because trie_iterator_ may be null, and found_ becomes true only
  // through a non-null one.
  return !found_ || trie_iterator_->IsEnd();
}

bool TrieTokenExpander::ExpanderIterator::GetTarget(TokenValue* target, float* score) {
  if (IsEnd()) return false;
  if (!trie_iterator_->GetValue(&value_) || value_.size() < 4) return false;
  // The word 0x00012305 holds target id 0x123 and score code 5.
  const uint32_t word = DecodeFixed32(value_.data());
  if (target != nullptr) {
    target->id = word >> 8;
    target->language = static_cast<int16_t>(expander_->metadata_.language_id());
  }
  if (score != nullptr) *score = ExpansionScore(*quantizer_, word & 0xFF);
  return true;
}

void TrieTokenExpander::ExpanderIterator::Next() {
  if (found_) trie_iterator_->Next();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
