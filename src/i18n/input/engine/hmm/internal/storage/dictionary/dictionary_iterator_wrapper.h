// Iterators that forward every operation to an inner dictionary iterator they own; a wrapping
// dictionary overrides the operations it changes.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_ITERATOR_WRAPPER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_ITERATOR_WRAPPER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DictionaryIteratorWrapper : public DictionaryInterface::Iterator {
 public:
  // Takes ownership of `inner`.
  explicit DictionaryIteratorWrapper(DictionaryInterface::Iterator* inner) : inner_(inner) {}

  bool Push(const char* bytes, int32_t length) override { return inner_->Push(bytes, length); }
  bool Pop() override { return inner_->Pop(); }
  int32_t GetDepth() const override { return inner_->GetDepth(); }
  bool GetKeyString(std::string* out) const override { return inner_->GetKeyString(out); }
  bool GetValueString(std::string* out) const override { return inner_->GetValueString(out); }
  bool GetPayload(MemoryChunk* out) const override { return inner_->GetPayload(out); }
  bool GetValueData(MemoryChunk* out) const override { return inner_->GetValueData(out); }
  bool GetEntryId(EntryId* out) const override { return inner_->GetEntryId(out); }
  bool GetValueAttribute(int16_t* out) const override { return inner_->GetValueAttribute(out); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }
  void Release() override { delete this; }

 protected:
  DictionaryIteratorPtr inner_;
};

class DictionaryBFSIteratorWrapper : public DictionaryInterface::BFSIterator {
 public:
  // Takes ownership of `inner`.
  explicit DictionaryBFSIteratorWrapper(DictionaryInterface::BFSIterator* inner) : inner_(inner) {}

  void AddColumn(const BFSColumnInput& input) override { inner_->AddColumn(input); }
  void SelectColumn(int32_t column) override { inner_->SelectColumn(column); }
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
  bool GetKeyString(std::string* out) const override { return inner_->GetKeyString(out); }
  bool GetValueString(std::string* out) const override { return inner_->GetValueString(out); }
  bool GetPayload(MemoryChunk* out) const override { return inner_->GetPayload(out); }
  bool GetValueData(MemoryChunk* out) const override { return inner_->GetValueData(out); }
  bool GetEntryId(EntryId* out) const override { return inner_->GetEntryId(out); }
  bool GetValueAttribute(int16_t* out) const override { return inner_->GetValueAttribute(out); }
  bool IsExactMatch() const override { return inner_->IsExactMatch(); }
  void Next() override { inner_->Next(); }
  bool IsEnd() const override { return inner_->IsEnd(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }
  void Release() override { delete this; }

 protected:
  DictionaryBFSIteratorPtr inner_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_ITERATOR_WRAPPER_H_
