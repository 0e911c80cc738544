// The double-array trie's depth-first and breadth-first iterators.

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/bfs_trie_iterator.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_internal.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using da_trie_internal::ValidLength;
using da_trie_internal::WriteValueChunk;

// ---------------------------------------------------------------------------------------------
// Depth-first iterators.

class DATrie::IteratorBase : public TrieInterface::Iterator {
 public:
  // Only the pointer is kept, so the trie must outlive the iterator.
  explicit IteratorBase(const DATrie* trie) : trie_(trie) {}

  // Extends the query from the node the last push reached, so earlier text isn't traversed again.
  // A push that leaves the trie changes neither key_ nor stack_ but puts the iterator at its end.
  bool Push(const char* text, int length) override {
    if (!ValidLength(text, length)) {
      key_id_ = 0;
      return false;
    }
    uint32_t start = stack_.empty() ? kRoot : static_cast<uint32_t>(stack_.back().second);
    uint32_t node = trie_->Traverse(start, text, length);
    if (node == 0) {
      key_id_ = 0;
      return false;
    }
    // The length is taken before the append so that Pop can cut back to it. Pushing "a" and then
    // "bc" records lengths 0 and 1, and one Pop leaves "a".
    stack_.emplace_back(static_cast<int32_t>(key_.size()), static_cast<int32_t>(node));
    key_.append(text, length);
    Locate();
    return true;
  }

  // Shortens the query without locating again: the iterator stays at its end until the next
  // successful Push, even when the shorter query is itself a key.
  bool Pop() override {
    key_id_ = 0;
    value_ = 0;
    if (stack_.empty()) return false;
    key_.resize(stack_.back().first);
    stack_.pop_back();
    return true;
  }

  int GetDepth() const override { return static_cast<int>(stack_.size()); }
  // The key is rebuilt from the leaf, because under prefix matching key_ holds just the query and
  // the current key may be longer.
  bool GetKey(std::string* key) const override { return trie_->GetKey(key_id_, key); }
  bool GetValue(MemoryChunk* value) const override {
    WriteValueChunk(value_, value);
    return true;
  }
  bool GetValueIndex(int32_t* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool GetKeyId(uint32_t* key_id) const override {
    if (key_id != nullptr) *key_id = key_id_;
    return true;
  }
  // Id 0 can stand for "no match" because unit 0 heads the free list and is no leaf.
  bool IsEnd() const override { return key_id_ == 0; }
  void Reset() override {
    key_.clear();
    stack_.clear();
    key_id_ = 0;
    value_ = 0;
  }

 protected:
  // Sets the first result of the query after a successful push.
  virtual void Locate() = 0;

  const DATrie* trie_;
  // All pushed pieces joined; the prefix iterator hands it whole to the trie's leaf searches.
  std::string key_;
  // (key length before the push, node reached by the push).
  std::vector<std::pair<int32_t, int32_t>> stack_;
  uint32_t key_id_ = 0;
  int32_t value_ = 0;
};

class DATrie::ExactMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override { key_id_ = 0; }

 protected:
  // Runs after the push has been recorded, so the stack top is the new node. A node without a leaf
  // of its own means no match, yet the push still succeeds.
  void Locate() override {
    uint32_t leaf = 0;
    int32_t value = 0;
    if (!trie_->GetLeaf(static_cast<uint32_t>(stack_.back().second), &leaf, &value)) {
      leaf = 0;
      value = 0;
    }
    key_id_ = leaf;
    value_ = value;
  }
};

// Walks the keys that start with the query. The query text and the current leaf id are the whole
// position; each step asks the trie for the leaf after that id.
class DATrie::PrefixMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override {
    if (key_id_ == 0) return;
    key_id_ = trie_->NextLeaf(key_.data(), static_cast<int>(key_.size()), key_id_, &value_);
    if (key_id_ == 0) value_ = 0;
  }

 protected:
  void Locate() override {
    key_id_ = trie_->FindFirstLeaf(key_.data(), static_cast<int>(key_.size()), &value_);
    if (key_id_ == 0) value_ = 0;
  }
};

// ---------------------------------------------------------------------------------------------
// Breadth-first iterators.

class DATrieBFSIteratorBase : public BFSTrieIteratorBase<uint32_t> {
 public:
  DATrieBFSIteratorBase(const DATrie* trie, const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase<uint32_t>(options), trie_(trie) {}

 protected:
  // Continues from the node stored in the state, where ExtendFromRoot starts afresh; node 0
  // reports that the text leaves the trie.
  bool Extend(const char* text, int32_t length, const State& state, int32_t, int32_t,
              uint32_t* node) override {
    *node = trie_->Traverse(state.node, text, length);
    return *node != 0;
  }
  bool ExtendFromRoot(const char* text, int32_t length, uint32_t* node) override {
    *node = trie_->Traverse(DATrie::kRoot, text, length);
    return *node != 0;
  }
  bool AtEnd() const override { return key_id_ == 0; }
  bool MatchKeyId(uint32_t* key_id) const override {
    if (key_id_ == 0) return false;
    if (key_id != nullptr) *key_id = key_id_;
    return true;
  }
  // Fails when there is no match, unlike the depth-first GetValue, which returns true at the end
  // as well.
  bool MatchValue(MemoryChunk* value) const override {
    return key_id_ != 0 && WriteValueChunk(value_, value);
  }
  bool MatchValueIndex(int32_t* value_index) const override {
    if (key_id_ == 0) return false;
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool MatchKey(std::string* key) const override {
    return key_id_ != 0 && trie_->GetKey(key_id_, key);
  }
  // Sets the match to the leaf of `node`, or to none.
  bool LocateLeaf(uint32_t node) {
    if (!trie_->GetLeaf(node, &key_id_, &value_)) {
      key_id_ = 0;
      value_ = 0;
    }
    return key_id_ != 0;
  }

  const DATrie* trie_;
  uint32_t key_id_ = 0;
  int32_t value_ = 0;
};

class DATrie::BFSExactMatchIterator : public DATrieBFSIteratorBase {
 public:
  using DATrieBFSIteratorBase::DATrieBFSIteratorBase;

 protected:
  bool Locate(const State& state, bool, int32_t, int32_t) override {
    return LocateLeaf(state.node);
  }
  void NextMatch() override { key_id_ = 0; }
  bool MatchIsExact() const override { return key_id_ != 0; }
};

// Works in one of two modes, chosen anew for each located state: the state's own leaf alone, or
// the keys below it.
class DATrie::BFSPrefixIterator : public DATrieBFSIteratorBase {
 public:
  using DATrieBFSIteratorBase::DATrieBFSIteratorBase;

 protected:
  bool Locate(const State& state, bool prefix_allowed, int32_t column, int32_t) override {
    exact_only_ = !prefix_allowed;
    if (exact_only_) return LocateLeaf(state.node);
    node_ = state.node;
    // A state carries a node but the leaf searches take text, so the query is rebuilt and kept for
    // NextMatch.
    RebuildText(state, column, &text_);
    key_id_ = trie_->FindFirstLeaf(text_.data(), static_cast<int>(text_.size()), &value_);
    if (key_id_ == 0) value_ = 0;
    return key_id_ != 0;
  }
  void NextMatch() override {
    if (exact_only_ || key_id_ == 0) {
      key_id_ = 0;
      return;
    }
    key_id_ = trie_->NextLeaf(text_.data(), static_cast<int>(text_.size()), key_id_, &value_);
  }
  // In prefix mode a match is exact when it is the query node's own leaf. With keys "a" and "ab"
  // and query "a", this holds at "a" and not at "ab".
  bool MatchIsExact() const override {
    if (key_id_ == 0) return false;
    if (exact_only_) return true;
    uint32_t leaf = 0;
    int32_t value = 0;
    return trie_->GetLeaf(node_, &leaf, &value) && leaf == key_id_;
  }

 private:
  std::string text_;
  bool exact_only_ = false;
  uint32_t node_ = 0;
};

// The caller owns the result. Match types other than 0 (exact) and 1 (prefix) give null, as does a
// trie that isn't initialized.
TrieInterface::Iterator* DATrie::CreateIterator(int32_t match_type) const {
  if (!initialized_) return nullptr;
  if (match_type == 0) return new ExactMatchIterator(this);
  if (match_type == 1) return new PrefixMatchIterator(this);
  return nullptr;
}

TrieInterface::BFSIterator* DATrie::CreateBFSIterator(const BFSIteratorOptions& options) const {
  if (!initialized_) return nullptr;
  if (options.match_type == 0) return new BFSExactMatchIterator(this, options);
  if (options.match_type == 1) return new BFSPrefixIterator(this, options);
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
