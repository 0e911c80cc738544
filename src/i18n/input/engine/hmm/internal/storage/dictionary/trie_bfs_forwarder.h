// The column and state operations of a dictionary's breadth-first iterator, answered by the trie's
// breadth-first iterator that it owns.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_TRIE_BFS_FORWARDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_TRIE_BFS_FORWARDER_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Adapts between two interfaces that differ in their state ids: the dictionary side uses signed
// 32-bit ids, the trie side unsigned ones, so ids are cast on the way in and on the way out.
// Queries with an output pointer answer false for null before the trie iterator is asked. Column
// moves, the pruner and the prefix arbiter go straight through, so the position lives in the trie
// iterator alone.
class TrieBFSForwarder : public DictionaryInterface::BFSIterator {
 public:
  // Takes ownership of the trie iterator.
  explicit TrieBFSForwarder(TrieInterface::BFSIterator* trie_iterator)
      : trie_iterator_(trie_iterator) {}

  void AddColumn(const BFSColumnInput& input) override { trie_iterator_->AddColumn(input); }
  void SelectColumn(int32_t column) override { trie_iterator_->SelectColumn(column); }
  void TruncateColumns(int32_t count) override { trie_iterator_->TruncateColumns(count); }
  bool GetCurrentStateId(int32_t* out) const override {
    // Read into a local of the trie's unsigned type, so the caller's value stays untouched when
    // there is no current state.
    uint32_t id;
    if (out == nullptr || !trie_iterator_->GetCurrentStateId(&id)) return false;
    *out = static_cast<int32_t>(id);
    return true;
  }
  bool GetStatePath(int32_t state_id,
                    std::vector<std::pair<int32_t, int32_t>>* out) const override {
    return out != nullptr && trie_iterator_->GetStatePath(static_cast<uint32_t>(state_id), out);
  }
  bool GetStateBackPointer(int32_t state_id, int32_t out[2]) const override {
    return out != nullptr &&
           trie_iterator_->GetStateBackPointer(static_cast<uint32_t>(state_id), &out[0], &out[1]);
  }
  bool GetStateScore(int32_t state_id, float* out) const override {
    return out != nullptr && trie_iterator_->GetStateScore(static_cast<uint32_t>(state_id), out);
  }
  bool GetKeyString(std::string* out) const override {
    // The end is tested first, so the trie iterator is not asked for a key once it has run out.
    return out != nullptr && !IsEnd() && trie_iterator_->GetKey(out);
  }
  bool IsExactMatch() const override { return trie_iterator_->IsExactMatch(); }
  bool IsEnd() const override { return trie_iterator_->IsEnd(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    trie_iterator_->SetPrefixArbiter(arbiter);
  }
  // The object must come from new, and nothing may use it after this call.
  void Release() override { delete this; }

 protected:
  BFSIteratorPtr trie_iterator_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_TRIE_BFS_FORWARDER_H_
