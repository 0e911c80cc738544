// The depth-first and breadth-first iterator shells of the mutable dictionaries. `Entries` is the
// dictionary's own template over (interface base, trie iterator, key side) that walks node runs;
// it offers SkipToNodeWithEntries, ClearRun and the run_ and position_ members. The shells add
// the query and column operations of the trie iterator they own.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_ITERATORS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_ITERATORS_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/dictionary/trie_bfs_forwarder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace mutable_iterators {

template <template <typename, typename, bool> class Entries, typename Dictionary, bool kKeySide>
class DFSIterator
    : public Entries<MutableDictionaryInterface::IteratorBase, TrieInterface::Iterator, kKeySide> {
  using Parent =
      Entries<MutableDictionaryInterface::IteratorBase, TrieInterface::Iterator, kKeySide>;

 public:
  // Takes ownership of the trie iterator.
  DFSIterator(const Dictionary* dictionary, TrieInterface::Iterator* trie)
      : Parent(dictionary, trie), owned_(trie) {}

  bool Push(const char* bytes, int32_t length) override {
    if (!owned_->Push(bytes, length)) return false;
    this->SkipToNodeWithEntries();
    return true;
  }
  bool Pop() override {
    this->ClearRun();
    return owned_->Pop();
  }
  int32_t GetDepth() const override { return owned_->GetDepth(); }
  bool IsEnd() const override { return owned_->IsEnd(); }
  void Reset() override {
    owned_->Reset();
    this->ClearRun();
  }
  void Release() override { delete this; }
  int32_t GetValueIndex() const override { return static_cast<int32_t>(this->position_); }
  int32_t GetValueCount() const override { return static_cast<int32_t>(this->run_.count); }

 private:
  IteratorPtr owned_;
};

template <template <typename, typename, bool> class Entries, typename Dictionary>
class BFSKeyIterator : public Entries<TrieBFSForwarder, TrieInterface::BFSIterator, true> {
  using Parent = Entries<TrieBFSForwarder, TrieInterface::BFSIterator, true>;

 public:
  // Takes ownership of the trie iterator.
  BFSKeyIterator(const Dictionary* dictionary, TrieInterface::BFSIterator* trie)
      : Parent(dictionary, trie, trie) {}

  void AddColumn(const BFSColumnInput& input) override {
    this->trie_iterator_->AddColumn(input);
    if (selected_ >= input.target_column) this->ClearRun();
  }
  void SelectColumn(int32_t column) override {
    selected_ = column;
    this->trie_iterator_->SelectColumn(column);
    this->SkipToNodeWithEntries();
  }
  void TruncateColumns(int32_t count) override {
    this->trie_iterator_->TruncateColumns(count);
    if (selected_ >= count) this->ClearRun();
  }
  bool GetKeyString(std::string* out) const override { return Parent::GetKeyString(out); }
  bool IsEnd() const override { return this->trie_iterator_->IsEnd() || this->run_.count == 0; }

 private:
  int32_t selected_ = -1;
};

}  // namespace mutable_iterators
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_ITERATORS_H_
