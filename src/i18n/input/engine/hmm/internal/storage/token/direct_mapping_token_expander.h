// A read-only token expander over tables. Source keys (the low 21 bits of a source id) are
// grouped in runs of consecutive keys: `keys` holds each run's first key and `offsets` the index
// of its first entry in `targets`, one entry per key of the run. An entry is a target id with
// its score code at the same index in `score_codes`, or (bit 31 set) a reference to the
// `score_codes[e]` entries starting at its low 31 bits.
//
// Data form (8-byte aligned blocks, zero padding): the metadata block; keys and offsets as
// FlatVectors; targets and score codes each as a u64 byte size and the bytes.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_MAPPING_TOKEN_EXPANDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_MAPPING_TOKEN_EXPANDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DirectMappingTokenExpander : public TokenExpanderInterface {
 public:
  class ExpanderIterator;

  DirectMappingTokenExpander();
  ~DirectMappingTokenExpander() override;
  DirectMappingTokenExpander(const DirectMappingTokenExpander&) = delete;
  DirectMappingTokenExpander& operator=(const DirectMappingTokenExpander&) = delete;

  std::string GetName() const override { return "DirectMappingTokenExpander"; }
  int Load(const MemoryChunk& data) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int32_t GetType() const override { return loaded_ ? metadata_.expander_type() : 0; }
  Iterator* CreateIterator() const override;

  // The expansions of source key `key`: the first entry of `targets` and their count. False when
  // no run holds the key; a count of 0 when its entry or reference leaves the tables.
  bool Lookup(uint32_t key, uint32_t* first, uint32_t* count) const;

  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }

 private:
  uint32_t TargetAt(uint32_t index) const;
  uint32_t ScoreCodeAt(uint32_t index) const {
    return static_cast<uint8_t>(score_codes_data_[index]);
  }

  bool loaded_ = false;
  proto::TokenExpanderMetaData metadata_;
  std::unique_ptr<FlatVector<32>> keys_;
  std::unique_ptr<FlatVector<32>> offsets_;
  MemoryChunk targets_;
  const char* targets_data_ = nullptr;
  MemoryChunk score_codes_;
  const char* score_codes_data_ = nullptr;
  // Number of entries (targets and score codes alike).
  uint32_t entry_count_ = 0;
  ScoreQuantizer quantizer_;
};

class DirectMappingTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const DirectMappingTokenExpander* expander)
      : expander_(expander), quantizer_(&expander->quantizer_) {}

  bool Find(const TokenValue& source) override;
  bool GetTarget(TokenValue* target, float* score) override;
  void Next() override;
  bool IsEnd() const override { return remaining_ == 0 && !yield_self_; }

 private:
  const DirectMappingTokenExpander* expander_;
  const ScoreQuantizer* quantizer_;
  uint32_t index_ = 0;
  // Expansions left, counting the current one.
  uint32_t remaining_ = 0;
  TokenValue self_target_;
  bool yield_self_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DIRECT_MAPPING_TOKEN_EXPANDER_H_
