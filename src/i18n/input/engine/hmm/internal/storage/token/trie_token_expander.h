// A read-only token expander over a MultiValueTrie: the key is the source id as a base-128
// varint (all 32 bits), each value a u32 (target id << 8) | score code, so target ids keep 24
// bits.
//
// Data form (8-byte aligned, zero padding): the metadata block, then the MultiValueTrie in its
// own form, padded to 8.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_EXPANDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_EXPANDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TrieTokenExpander : public TokenExpanderInterface {
 public:
  class ExpanderIterator;

  TrieTokenExpander();
  ~TrieTokenExpander() override;
  TrieTokenExpander(const TrieTokenExpander&) = delete;
  TrieTokenExpander& operator=(const TrieTokenExpander&) = delete;

  std::string GetName() const override { return "TrieTokenExpander"; }
  int Load(const MemoryChunk& data) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int32_t GetType() const override { return metadata_.expander_type(); }
  Iterator* CreateIterator() const override;

  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }
  const TrieInterface* trie() const { return trie_.get(); }

 private:
  bool loaded_ = false;
  proto::TokenExpanderMetaData metadata_;
  std::unique_ptr<TrieInterface> trie_;
  ScoreQuantizer quantizer_;
};

class TrieTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  // Takes ownership of `trie_iterator` (may be null: such an iterator finds nothing).
  ExpanderIterator(const TrieTokenExpander* expander, TrieInterface::Iterator* trie_iterator)
      : trie_iterator_(trie_iterator), expander_(expander), quantizer_(&expander->quantizer_) {}

  bool Find(const TokenValue& source) override;
  bool GetTarget(TokenValue* target, float* score) override;
  void Next() override;
  bool IsEnd() const override;

 private:
  IteratorPtr trie_iterator_;
  const TrieTokenExpander* expander_;
  const ScoreQuantizer* quantizer_;
  // The varint key of the last Find.
  std::string key_;
  // Whether the trie iterator stands on the key of the last Find.
  bool found_ = false;
  // Receives the current value (kept to spare a chunk per read).
  MemoryChunk value_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TOKEN_EXPANDER_H_
