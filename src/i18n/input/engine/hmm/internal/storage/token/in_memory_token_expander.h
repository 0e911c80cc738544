// The editable token expander: a map from the full 32-bit source id to its (target id, score)
// pairs in the order they were added, edited through an Editor.
//
// Data form (little-endian, no alignment after the metadata block): the metadata block; u32
// source count N; N records of u32 source id, u32 target count M and M pairs of (u32 target id,
// f32 score). A source that occurs twice in a stream gets the pairs of both records.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_IN_MEMORY_TOKEN_EXPANDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_IN_MEMORY_TOKEN_EXPANDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class InMemoryTokenExpander : public TokenExpanderInterface {
 public:
  // (target id, score) pairs.
  typedef std::vector<std::pair<uint32_t, float>> TargetList;
  typedef std::map<uint32_t, TargetList> ExpansionMap;

  class ExpanderIterator;
  class ExpanderEditor;

  InMemoryTokenExpander() {}

  std::string GetName() const override { return "InMemoryTokenExpander"; }
  int Load(const MemoryChunk& data) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int32_t GetType() const override { return metadata_.expander_type(); }
  Iterator* CreateIterator() const override;
  Editor* CreateEditor() override;

  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }
  const ExpansionMap& expansions() const { return expansions_; }

 private:
  proto::TokenExpanderMetaData metadata_;
  ExpansionMap expansions_;
};

class InMemoryTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const InMemoryTokenExpander* expander) : expander_(expander) {}

  bool Find(const TokenValue& source) override;
  bool GetTarget(TokenValue* target, float* score) override;
  void Next() override;
  bool IsEnd() const override { return current_ == nullptr || position_ >= current_->size(); }

 private:
  const InMemoryTokenExpander* expander_;
  const TargetList* current_ = nullptr;
  uint32_t position_ = 0;
  // The source itself, for a source without an entry.
  TargetList own_list_;
  int16_t own_language_ = kUnknownLanguageId;
};

class InMemoryTokenExpander::ExpanderEditor : public TokenExpanderInterface::Editor {
 public:
  explicit ExpanderEditor(ExpansionMap* expansions) : expansions_(expansions) {}

  bool Add(const TokenValue& source, const TokenValue& target, float score) override;
  bool Remove(const TokenValue& source, const TokenValue& target) override;
  bool RemoveAll(const TokenValue& source) override;

 private:
  ExpansionMap* expansions_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_IN_MEMORY_TOKEN_EXPANDER_H_
