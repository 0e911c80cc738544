#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"

#include <marisa.h>

#include <algorithm>
#include <memory>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_trie_iterator.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr uint32_t kAlignment = 8;

bool WriteU64(uint64_t value, StoragePersisterInterface* persister) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return persister->Write(bytes, sizeof(bytes));
}

bool ReadU64(const MemoryChunk& chunk, uint32_t* offset, uint64_t* value) {
  uint8_t bytes[8];
  if (!ReadBytes(chunk.data(), chunk.size(), sizeof(bytes), offset, bytes)) return false;
  *value = 0;
  for (int i = 0; i < 8; ++i) *value |= uint64_t{bytes[i]} << (8 * i);
  return true;
}

// Where a breadth-first state stands in the trie.
struct TrieSearchStatus {
  // The deepest node that the path's text reaches in full.
  uint32_t node_id;
  // Trailing bytes of the path's text beyond that node, inside the label of an edge further down.
  int16_t pending_length;
  // The path's text is exactly a key.
  bool is_key;
  // With pending bytes: the label byte that follows them, the one byte an extension can go on
  // with (-1 when unknown).
  int16_t next_byte;
};

// The child first bytes of recently asked nodes, in a direct-mapped table: a breadth-first
// column extends many states by the same bytes, and the next column meets the same nodes again.
// The table's slots are set up a block at a time, when a node of the block is first asked: a
// new iterator's first column asks for a few nodes only, and should not write the whole table.
class ChildByteCache {
 public:
  // Whether some edge out of `node` starts with `byte`: a step from `node` cannot match the
  // byte otherwise.
  bool Takes(const MarisaTrieImage& image, uint32_t node, uint8_t byte) {
    const size_t index = node & (kSlots - 1);
    const size_t block = index / kBlockSlots;
    if ((ready_[block / 64] >> (block % 64) & 1) == 0) SetUp(block);
    Slot& slot = slots_[index];
    if (slot.node != node) {
      slot.node = node;
      image.GetChildFirstBytes(node, slot.bits);
    }
    return (slot.bits[byte >> 6] >> (byte & 63) & 1) != 0;
  }

 private:
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kBlockSlots = 16;
  static constexpr size_t kBlocks = kSlots / kBlockSlots;
  static constexpr uint32_t kNoNode = 0xFFFFFFFF;
  struct Slot {
    uint32_t node;
    uint64_t bits[4];
  };
  // Sets up the block's slots, and makes the table (its slots left unset) at the first call.
  __attribute__((noinline)) void SetUp(size_t block) {
    if (slots_ == nullptr) slots_.reset(new Slot[kSlots]);
    ready_[block / 64] |= uint64_t{1} << (block % 64);
    const Slot unset = {kNoNode, {0, 0, 0, 0}};
    Slot* const first = slots_.get() + block * kBlockSlots;
    std::fill(first, first + kBlockSlots, unset);
  }

  std::unique_ptr<Slot[]> slots_;
  // The blocks set up, a bit each.
  uint64_t ready_[kBlocks / 64] = {};
};

}  // namespace

// ---- Depth-first iterators.

class MarisaTrie::IteratorBase : public TrieInterface::Iterator {
 public:
  explicit IteratorBase(const MarisaTrie* trie) : trie_(trie) {}

  bool Push(const char* text, int length) override {
    if (length < 0 || (text == nullptr && length > 0)) {
      at_key_ = false;
      return false;
    }
    const size_t old_size = query_.size();
    query_.append(text, length);
    MarisaTrieImage::SearchState state;
    if (!stack_.empty()) {
      state.node = stack_.back().node;
      state.pos = stack_.back().pos;
    }
    if (!Locate(old_size, &state)) {
      query_.resize(old_size);
      at_key_ = false;
      return false;
    }
    stack_.push_back(Record{static_cast<uint32_t>(length), state.node, state.pos});
    return true;
  }

  bool Pop() override {
    at_key_ = false;
    if (stack_.empty()) return false;
    query_.resize(query_.size() - stack_.back().length);
    stack_.pop_back();
    return true;
  }

  int GetDepth() const override { return static_cast<int>(stack_.size()); }

  bool GetValue(MemoryChunk* value) const override {
    uint32_t key_id = 0;
    GetKeyId(&key_id);
    return trie_->GetValue(key_id, 0, value);
  }

  bool GetValueIndex(int32_t* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }

  bool IsEnd() const override { return !at_key_; }

  void Reset() override {
    at_key_ = false;
    query_.clear();
    stack_.clear();
  }

 protected:
  // Searches the whole query, whose first `matched` bytes are the query of the previous push;
  // `state` holds the state after that push ((0, 0) for the first) and receives the state to
  // record. Sets at_key_; false when no key can start with the query.
  virtual bool Locate(size_t matched, MarisaTrieImage::SearchState* state) = 0;

  struct Record {
    uint32_t length;  // bytes of the piece
    uint32_t node;    // search state after the push
    uint32_t pos;
  };

  const MarisaTrie* trie_;
  std::string query_;
  std::vector<Record> stack_;
  bool at_key_ = false;
};

// The exact match over the byte table: each pushed piece keeps its table position, so a push
// steps only through the new bytes and a question about next bytes reads the arrays.
class MarisaTrie::ExactMatchIterator : public TrieInterface::Iterator {
 public:
  using Table = MarisaTrieImage::ByteTable;
  ExactMatchIterator(const MarisaTrie* trie, const Table* table) : trie_(trie), table_(table) {}

  bool Push(const char* text, int length) override {
    at_key_ = false;
    if (length < 0 || (text == nullptr && length > 0)) return false;
    Table::Position position = Top();
    if (!table_->Walk(text, static_cast<size_t>(length), &position)) return false;
    // The query's bytes are [0, query_size_) of query_, which only grows.
    const size_t size = query_size_ + static_cast<size_t>(length);
    if (size > query_.size()) query_.resize(std::max(size, 2 * query_.size()));
    for (int i = 0; i < length; ++i) query_[query_size_ + i] = text[i];
    query_size_ = size;
    stack_.push_back(Record{static_cast<uint32_t>(length), position});
    const uint32_t key_id = table_->KeyAt(position);
    at_key_ = key_id != Table::kNoKey;
    if (at_key_) key_id_ = key_id;
    return true;
  }

  bool Pop() override {
    at_key_ = false;
    if (stack_.empty()) return false;
    query_size_ -= stack_.back().length;
    stack_.pop_back();
    return true;
  }

  // The bytes after the query and the prefix; none when no key starts with them.
  bool GetNextBytes(const char* prefix, int length, uint64_t* out) const override {
    if (length < 0 || (prefix == nullptr && length > 0)) return false;
    Table::Position position = Top();
    if (!table_->Walk(prefix, static_cast<size_t>(length), &position)) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return true;
    }
    table_->NextBytes(position, out);
    return true;
  }

  int GetDepth() const override { return static_cast<int>(stack_.size()); }
  bool GetKey(std::string* key) const override {
    if (key != nullptr) key->assign(query_, 0, query_size_);
    return true;
  }
  // The key of the last push that ended at one.
  bool GetKeyId(uint32_t* key_id) const override {
    if (key_id != nullptr) *key_id = key_id_;
    return true;
  }
  bool GetValue(MemoryChunk* value) const override { return trie_->GetValue(key_id_, 0, value); }
  bool GetValueIndex(int32_t* value_index) const override {
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  bool IsEnd() const override { return !at_key_; }
  // A query has one exact match.
  void Next() override { at_key_ = false; }
  void Reset() override {
    at_key_ = false;
    query_size_ = 0;
    stack_.clear();
  }

 private:
  struct Record {
    uint32_t length;  // bytes of the piece
    Table::Position position;
  };
  Table::Position Top() const {
    return stack_.empty() ? Table::Position() : stack_.back().position;
  }

  const MarisaTrie* trie_;
  const Table* table_;
  std::string query_;
  size_t query_size_ = 0;
  std::vector<Record> stack_;
  uint32_t key_id_ = 0;
  bool at_key_ = false;
};

// The exact match over an image without a byte table: pushes match the query against the edge
// labels the image holds.
class MarisaTrie::LabelExactMatchIterator : public MarisaTrie::IteratorBase {
 public:
  explicit LabelExactMatchIterator(const MarisaTrie* trie) : IteratorBase(trie) {}

  bool GetKey(std::string* key) const override {
    if (key != nullptr) *key = query_;
    return true;
  }
  bool GetKeyId(uint32_t* key_id) const override {
    if (key_id != nullptr) *key_id = key_id_;
    return true;
  }
  // A query has one exact match.
  void Next() override { at_key_ = false; }

  // A first byte that the current node's kept child first bytes refuse fails before the query
  // grows; everything else is the base's push.
  bool Push(const char* text, int length) override {
    if (length > 0 && text != nullptr) {
      const size_t depth = stack_.size();
      const uint32_t node = depth == 0 ? 0 : stack_.back().node;
      const uint32_t pos = depth == 0 ? 0 : stack_.back().pos;
      if (pos == query_.size() && depth < filters_.size() && filters_[depth].node == node &&
          !filters_[depth].Takes(static_cast<uint8_t>(text[0]))) {
        at_key_ = false;
        return false;
      }
    }
    return IteratorBase::Push(text, length);
  }

  // At a node, its child first bytes (kept per depth for an empty prefix); inside an edge label,
  // the label's next byte; none when no key starts with the query and the prefix.
  bool GetNextBytes(const char* prefix, int length, uint64_t* out) const override {
    if (length < 0 || (prefix == nullptr && length > 0)) return false;
    const MarisaTrieImage& image = *trie_->image_;
    const size_t depth = stack_.size();
    MarisaTrieImage::SearchState state;
    if (depth != 0) {
      state.node = stack_.back().node;
      state.pos = stack_.back().pos;
    }
    out[0] = out[1] = out[2] = out[3] = 0;
    if (length == 1 && state.pos == query_.size()) {
      // One byte after a node: the bytes after the first of that child's label.
      const MarisaTrieImage::Child* child =
          FilterAt(depth, state.node).Find(static_cast<uint8_t>(prefix[0]));
      if (child == nullptr) return true;
      if (child->single) {
        image.GetChildFirstBytes(child->node, out);
      } else {
        SetBit(child->second_byte, out);
      }
      return true;
    }
    const std::string* query = &query_;
    if (length > 0) {
      scratch_.assign(query_).append(prefix, static_cast<size_t>(length));
      query = &scratch_;
    }
    if (state.pos < query->size()) {
      const size_t inside = query->size() - state.pos;
      if (edge_parent_ == state.node && inside < edge_label_.size() &&
          edge_label_[0] == (*query)[state.pos]) {
        // Inside the kept label: its next byte, if the bytes so far are the label's.
        if (query->compare(state.pos, inside, edge_label_, 0, inside) == 0) {
          SetBit(static_cast<uint8_t>(edge_label_[inside]), out);
        }
        return true;
      }
      uint32_t child = kNoNode;
      if (image.Lookup(query->data(), query->size(), &state, &child) == MarisaTrieImage::kNoMatch) {
        return true;
      }
      if (state.pos < query->size()) {
        if (child == kNoNode) return false;
        edge_parent_ = state.node;
        edge_child_ = child;
        edge_label_.clear();
        image.AppendNodeLabel(child, &edge_label_);
        const size_t in_label = query->size() - state.pos;
        if (in_label >= edge_label_.size()) return false;
        SetBit(static_cast<uint8_t>(edge_label_[in_label]), out);
        return true;
      }
    }
    if (length > 0) {
      image.GetChildFirstBytes(state.node, out);
      return true;
    }
    const ChildFilter& filter = FilterAt(depth, state.node);
    std::copy(filter.bits, filter.bits + 4, out);
    return true;
  }

 protected:
  // Resumes from the state of the previous push, so only the new bytes are matched: when the
  // previous push ended inside an edge label, the new bytes are compared with that label, kept
  // from the push that entered it.
  bool Locate(size_t matched, MarisaTrieImage::SearchState* state) override {
    const MarisaTrieImage& image = *trie_->image_;
    at_key_ = false;
    const size_t inside = matched - state->pos;  // bytes already matched inside an edge label
    if (inside != 0 && edge_parent_ == state->node && edge_label_[0] == query_[state->pos]) {
      const size_t end = std::min(query_.size(), state->pos + edge_label_.size());
      if (end > matched &&
          (query_[matched] != edge_label_[inside] ||
           query_.compare(matched, end - matched, edge_label_, inside, end - matched) != 0)) {
        return false;
      }
      if (end < state->pos + edge_label_.size()) return true;  // still inside the label
      state->node = edge_child_;
      state->pos = static_cast<uint32_t>(end);
    }
    // A walk tries many bytes from one node: the node's children, kept per depth, refuse most
    // of them without a step, and give the child that the next byte goes to.
    const MarisaTrieImage::Child* next = nullptr;
    if (state->pos < query_.size()) {
      const uint8_t byte = static_cast<uint8_t>(query_[state->pos]);
      const ChildFilter& filter = FilterAt(stack_.size(), state->node);
      if (!filter.Takes(byte)) return false;
      next = filter.Find(byte);
    }
    uint32_t child = kNoNode;
    const MarisaTrieImage::LookupResult result =
        next != nullptr ? image.LookupThrough(*next, query_.data(), query_.size(), state, &child)
                        : image.Lookup(query_.data(), query_.size(), state, &child);
    if (result == MarisaTrieImage::kNoMatch) return false;
    if (child != kNoNode && (edge_parent_ != state->node || edge_child_ != child)) {
      edge_parent_ = state->node;
      edge_child_ = child;
      if (next != nullptr && next->node == child) {
        image.GetChildLabel(*next, &edge_label_);
      } else {
        edge_label_.clear();
        image.AppendNodeLabel(child, &edge_label_);
      }
    }
    at_key_ = result == MarisaTrieImage::kKeyMatch;
    if (at_key_) image.GetNodeKeyId(state->node, &key_id_);
    return true;
  }

 private:
  static constexpr uint32_t kNoNode = 0xFFFFFFFF;

  struct ChildFilter {
    bool Takes(uint8_t byte) const { return (bits[byte >> 6] >> (byte & 63) & 1) != 0; }
    // The first child whose label starts with `byte`.
    const MarisaTrieImage::Child* Find(uint8_t byte) const {
      return Takes(byte) ? &children[slot[byte]] : nullptr;
    }
    uint32_t node = kNoNode;
    uint64_t bits[4] = {0, 0, 0, 0};
    std::vector<MarisaTrieImage::Child> children;
    // Per first byte in `bits`, the index of its first child.
    uint32_t slot[256] = {};
  };

  // The children of `node`, kept at `depth`.
  const ChildFilter& FilterAt(size_t depth, uint32_t node) const {
    if (filters_.size() <= depth) filters_.resize(depth + 1);
    ChildFilter& filter = filters_[depth];
    if (filter.node != node) {
      filter.node = node;
      trie_->image_->GetChildren(node, &filter.children);
      std::fill(filter.bits, filter.bits + 4, 0);
      for (size_t i = 0; i < filter.children.size(); ++i) {
        const uint8_t byte = filter.children[i].first_byte;
        if (filter.Takes(byte)) continue;
        SetBit(byte, filter.bits);
        filter.slot[byte] = static_cast<uint32_t>(i);
      }
    }
    return filter;
  }

  static void SetBit(uint8_t byte, uint64_t* bits) {
    bits[byte >> 6] |= uint64_t{1} << (byte & 63);
  }

  uint32_t key_id_ = 0;
  // The query and a prefix, for GetNextBytes.
  mutable std::string scratch_;
  // Per stack depth, the child first bytes of the node the last push from there started at.
  mutable std::vector<ChildFilter> filters_;
  // The edge (parent -> child) whose label the query last ended inside, and that label.
  mutable uint32_t edge_parent_ = kNoNode;
  mutable uint32_t edge_child_ = kNoNode;
  mutable std::string edge_label_;
};

class MarisaTrie::PrefixIterator : public MarisaTrie::IteratorBase {
 public:
  explicit PrefixIterator(const MarisaTrie* trie) : IteratorBase(trie) {}

  bool GetKey(std::string* key) const override {
    if (key != nullptr) key->assign(agent_.key().ptr(), agent_.key().length());
    return true;
  }
  bool GetKeyId(uint32_t* key_id) const override {
    if (key_id != nullptr) *key_id = static_cast<uint32_t>(agent_.key().id());
    return true;
  }
  // The next key in marisa's predictive-search order. At the end (also after a pop or a reset)
  // there is no search to continue.
  void Next() override {
    if (at_key_) at_key_ = trie_->trie_->predictive_search(agent_);
  }

 protected:
  // Restarts marisa's predictive search with the whole query.
  bool Locate(size_t /*matched*/, MarisaTrieImage::SearchState* /*state*/) override {
    agent_.set_query(query_.data(), query_.size());
    at_key_ = trie_->trie_->predictive_search(agent_);
    return at_key_;
  }

 private:
  marisa::Agent agent_;
};

// ---- Breadth-first iterators.

class MarisaTrie::BFSIteratorBase : public BFSTrieIteratorBase<TrieSearchStatus> {
 public:
  BFSIteratorBase(const MarisaTrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase<TrieSearchStatus>(options), trie_(trie), search_(*trie->image_) {}

 protected:
  // Matches the source state's pending bytes followed by the new text, from the source node.
  bool Extend(const char* text, int32_t length, const State& state, int32_t source_column,
              int32_t /*state_index*/, TrieSearchStatus* node) override {
    // Inside a label only its next byte goes on: any other is refused before the pending
    // bytes are rebuilt and matched again.
    if (length > 0 && state.node.pending_length > 0 && state.node.next_byte >= 0 &&
        static_cast<uint8_t>(text[0]) != state.node.next_byte) {
      return false;
    }
    PendingText(state, source_column, &extension_);
    extension_.append(text, length);
    return Match(state.node.node_id, node);
  }

  bool ExtendFromRoot(const char* text, int32_t length, TrieSearchStatus* node) override {
    extension_.assign(text, length);
    return Match(0, node);
  }

  // The exact match of a state: the key that ends at its node, when its text is a key.
  bool LocateExact(const State& state, int32_t column, int32_t index) {
    result_valid_ = state.node.is_key && trie_->image_->GetNodeKeyId(state.node.node_id, &key_id_);
    column_ = column;
    index_ = index;
    return result_valid_;
  }

  bool AtEnd() const override { return !result_valid_; }

  bool MatchKeyId(uint32_t* key_id) const override {
    if (!result_valid_) return false;
    if (key_id != nullptr) *key_id = key_id_;
    return true;
  }
  bool MatchValue(MemoryChunk* value) const override {
    return result_valid_ && trie_->GetValue(key_id_, 0, value);
  }
  bool MatchValueIndex(int32_t* value_index) const override {
    if (!result_valid_) return false;
    if (value_index != nullptr) *value_index = 0;
    return true;
  }
  // The current state's whole path text.
  bool PathText(std::string* text) const {
    const State* state = FindState(column_, index_);
    if (state == nullptr) return false;
    RebuildText(*state, column_, text);
    return true;
  }

  // The last pending_length bytes of the state's path text (empty when there are none).
  void PendingText(const State& state, int32_t column, std::string* text) const {
    text->clear();
    if (state.node.pending_length <= 0) return;
    State pending = state;
    pending.length = state.node.pending_length;
    RebuildText(pending, column, text);
  }

  const MarisaTrie* trie_;
  bool result_valid_ = false;
  uint32_t key_id_ = 0;
  int32_t column_ = -1;
  int32_t index_ = -1;
  // The result search (prefix iterator) and the text the extensions match.
  MarisaTrieImage::PredictiveSearch search_;
  std::string extension_;

 private:
  std::string label_;
  ChildByteCache children_;

  bool Match(uint32_t from, TrieSearchStatus* node) {
    if (!extension_.empty() &&
        !children_.Takes(*trie_->image_, from, static_cast<uint8_t>(extension_[0]))) {
      return false;
    }
    MarisaTrieImage::SearchState state;
    state.node = from;
    uint32_t child = 0;
    const MarisaTrieImage::LookupResult result =
        trie_->image_->Lookup(extension_.data(), extension_.size(), &state, &child);
    if (result == MarisaTrieImage::kNoMatch) return false;
    const size_t pending = extension_.size() - state.pos;
    if (pending > 32767) return false;
    node->node_id = state.node;
    node->pending_length = static_cast<int16_t>(pending);
    node->is_key = result == MarisaTrieImage::kKeyMatch;
    node->next_byte = -1;
    if (pending > 0) {
      // The query ends inside the label into `child`, which starts with the pending bytes.
      label_.clear();
      trie_->image_->AppendNodeLabel(child, &label_);
      if (pending < label_.size()) node->next_byte = static_cast<uint8_t>(label_[pending]);
    }
    return true;
  }
};

class MarisaTrie::BFSExactMatchIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool Locate(const State& state, bool /*prefix_allowed*/, int32_t column, int32_t index) override {
    return LocateExact(state, column, index);
  }
  void NextMatch() override { result_valid_ = false; }
  bool MatchKey(std::string* key) const override {
    if (!result_valid_) return false;
    return key == nullptr || PathText(key);
  }
  bool MatchIsExact() const override { return result_valid_; }
};

class MarisaTrie::BFSPrefixIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // Where prefix completion is allowed, every key that starts with the state's text, in
  // predictive-search order from the state's node; otherwise only the state's own key.
  bool Locate(const State& state, bool prefix_allowed, int32_t column, int32_t index) override {
    if (!prefix_allowed) {
      exact_only_ = true;
      pending_count_ = 0;
      return LocateExact(state, column, index);
    }
    exact_only_ = false;
    PendingText(state, column, &pending_);
    pending_count_ = static_cast<uint32_t>(pending_.size());
    MarisaTrieImage::SearchState from;
    from.node = state.node.node_id;
    column_ = column;
    index_ = index;
    result_valid_ = search_.Start(pending_.data(), pending_.size(), from) && search_.Next();
    if (result_valid_) key_id_ = search_.key_id();
    return result_valid_;
  }

  void NextMatch() override {
    result_valid_ = !exact_only_ && search_.Next();
    if (result_valid_) key_id_ = search_.key_id();
  }

  // The path text, then the predicted key's bytes beyond the pending ones.
  bool MatchKey(std::string* key) const override {
    if (!result_valid_) return false;
    if (key == nullptr) return true;
    if (!PathText(key)) return false;
    if (!exact_only_) key->append(search_.key(), pending_count_, std::string::npos);
    return true;
  }

  bool MatchIsExact() const override {
    if (!result_valid_) return false;
    return exact_only_ || search_.key().size() == pending_count_;
  }

 private:
  std::string pending_;
  uint32_t pending_count_ = 0;
  bool exact_only_ = false;
};

// ---- The trie.

MarisaTrie::MarisaTrie()
    : trie_(new marisa::Trie()), image_(new MarisaTrieImage()), byte_table_(new ByteTableSlot()) {}

MarisaTrie::MarisaTrie(const MemoryChunk& image, marisa::Trie* trie, const MemoryChunk& values,
                       uint64_t value_size)
    : image_chunk_(image),
      trie_(trie),
      value_chunk_(values),
      value_size_(value_size),
      image_(new MarisaTrieImage()),
      byte_table_(new ByteTableSlot()) {
  loaded_ = image_->Map(image_chunk_.data(), image_chunk_.size()) == image_chunk_.size();
}

MarisaTrie::~MarisaTrie() {}

uint32_t MarisaTrie::Load(const MemoryChunk& chunk) {
  // One ERROR line per refusal, and its cause kept for the caller.
  auto refuse = [this](const std::string& cause) {
    LOG(ERROR) << "MarisaTrie: " << cause;
    load_error_ = cause;
    return 0u;
  };
  uint32_t offset = 0;
  uint64_t image_size = 0;
  uint64_t value_size = 0;
  if (!ReadU64(chunk, &offset, &image_size) || !ReadU64(chunk, &offset, &value_size)) {
    return refuse("data too short for its header (" + std::to_string(chunk.size()) + " bytes)");
  }
  MemoryChunk image_chunk;
  if (image_size > kMaxChunkSize || !ReadAlignedSubChunk(chunk, static_cast<uint32_t>(image_size),
                                                         kAlignment, &offset, &image_chunk)) {
    return refuse("image of " + std::to_string(image_size) + " bytes does not fit in " +
                  std::to_string(chunk.size()) + " bytes");
  }
  // Our reader validates the whole image before libmarisa maps and searches it.
  std::unique_ptr<MarisaTrieImage> image(new MarisaTrieImage());
  const size_t io_size = image->Map(image_chunk.data(), image_chunk.size());
  if (io_size == 0) {
    load_error_ = "malformed image: " + image->map_error();  // Map logged it
    return 0;
  }
  std::unique_ptr<marisa::Trie> trie(new marisa::Trie());
  try {
    trie->map(image_chunk.data(), image_chunk.size());
  } catch (const marisa::Exception& e) {
    return refuse(std::string("marisa refused the image: ") + e.what());
  }
  if (io_size != image_size || trie->io_size() != image_size) {
    return refuse("image header says " + std::to_string(image_size) + " bytes, the image has " +
                  std::to_string(io_size));
  }
  // Save writes zeros after the image and after the value table: other bytes there would not
  // survive a save.
  if (!PaddingIsZero(chunk, 16 + image_size, offset)) {
    return refuse("padding after the image is not zero");
  }
  const uint64_t num_keys = trie->size();
  MemoryChunk value_chunk;
  if (value_size != 0 && num_keys != 0) {
    const uint64_t value_start = offset;
    const bool fits = value_size <= kMaxChunkSize && value_size * num_keys <= kMaxChunkSize;
    if (!fits || !ReadAlignedSubChunk(chunk, static_cast<uint32_t>(value_size * num_keys),
                                      kAlignment, &offset, &value_chunk)) {
      return refuse("value table of " + std::to_string(num_keys) + " values of " +
                    std::to_string(value_size) + " bytes does not fit");
    }
    if (!PaddingIsZero(chunk, value_start + value_chunk.size(), offset)) {
      return refuse("padding after the value table is not zero");
    }
  }
  image_chunk_ = image_chunk;
  trie_.swap(trie);
  image_.swap(image);
  byte_table_.reset(new ByteTableSlot());
  value_chunk_ = value_chunk;
  value_size_ = value_size;
  loaded_ = true;
  load_error_.clear();
  return offset;
}

bool MarisaTrie::Save(StoragePersisterInterface* persister) const {
  if (!loaded_ || persister == nullptr) return false;
  return WriteU64(image_chunk_.size(), persister) && WriteU64(value_size_, persister) &&
         WriteAlignedChunk(image_chunk_, kAlignment, persister) &&
         WriteAlignedChunk(value_chunk_, kAlignment, persister);
}

uint32_t MarisaTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  return static_cast<uint32_t>(16 + PaddedSize(image_chunk_.size(), kAlignment) +
                               PaddedSize(value_chunk_.size(), kAlignment));
}

uint32_t MarisaTrie::GetKeyCount() const {
  return loaded_ ? static_cast<uint32_t>(trie_->size()) : 0;
}

TrieInterface::Iterator* MarisaTrie::CreateIterator(int32_t match_type) const {
  if (!loaded_) return nullptr;
  if (match_type == 0) {
    const MarisaTrieImage::ByteTable* table = byte_table();
    return table != nullptr ? new ExactMatchIterator(this, table) : CreateLabelIterator();
  }
  if (match_type == 1) return new PrefixIterator(this);
  return nullptr;
}

const MarisaTrieImage::ByteTable* MarisaTrie::byte_table() const {
  std::call_once(byte_table_->built, [this] { byte_table_->table = image_->BuildByteTable(); });
  return byte_table_->table.get();
}

TrieInterface::Iterator* MarisaTrie::CreateLabelIterator() const {
  return loaded_ ? new LabelExactMatchIterator(this) : nullptr;
}

TrieInterface::BFSIterator* MarisaTrie::CreateBFSIterator(const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  if (options.match_type == 0) return new BFSExactMatchIterator(this, options);
  if (options.match_type == 1) return new BFSPrefixIterator(this, options);
  return nullptr;
}

bool MarisaTrie::GetKey(uint32_t key_id, std::string* key) const {
  if (!loaded_ || key_id >= GetKeyCount()) return false;
  if (key != nullptr) {
    // One agent per thread: a fresh agent allocates its search state on every lookup.
    thread_local marisa::Agent agent;
    agent.set_query(static_cast<size_t>(key_id));
    trie_->reverse_lookup(agent);
    key->assign(agent.key().ptr(), agent.key().length());
  }
  return true;
}

bool MarisaTrie::GetValue(uint32_t key_id, int32_t /*value_index*/, MemoryChunk* value) const {
  if (!loaded_ || key_id >= GetKeyCount() || value_size_ == 0) return false;
  if (value == nullptr) return true;
  return value_chunk_.GetSubChunk(static_cast<uint32_t>(key_id * value_size_),
                                  static_cast<uint32_t>(value_size_), value);
}

// The exact iterator's search from the root, without creating an iterator.
bool MarisaTrie::Find(const char* key, int length, uint32_t* key_id) const {
  if (!loaded_ || length < 0 || (key == nullptr && length > 0)) return false;
  MarisaTrieImage::SearchState state;
  if (image_->Lookup(key, length, &state) != MarisaTrieImage::kKeyMatch) return false;
  uint32_t id = 0;
  image_->GetNodeKeyId(state.node, &id);
  if (key_id != nullptr) *key_id = id;
  return true;
}

bool MarisaTrie::GetRootNodeId(uint32_t* node_id) const {
  if (!loaded_ || GetKeyCount() == 0) return false;
  if (node_id != nullptr) *node_id = 0;
  return true;
}

bool MarisaTrie::GetChildNodes(uint32_t node_id, std::vector<std::string>* labels,
                               std::vector<uint32_t>* child_node_ids) const {
  if (!loaded_) return false;
  if (labels != nullptr) labels->clear();
  if (child_node_ids != nullptr) child_node_ids->clear();
  bool found = false;
  MarisaTrieImage::ChildIterator child(*image_, node_id);
  std::string label;
  while (child.Next()) {
    found = true;
    if (labels != nullptr) {
      child.GetLabel(&label);
      labels->push_back(label);
    }
    if (child_node_ids != nullptr) child_node_ids->push_back(child.node());
  }
  return found;
}

bool MarisaTrie::GetNodeKey(uint32_t node_id, std::string* key) const {
  if (!loaded_ || !image_->IsNode(node_id)) return false;
  if (key != nullptr) {
    key->clear();
    image_->AppendNodeKey(node_id, key);
  }
  return true;
}

bool MarisaTrie::GetNodeLabel(uint32_t node_id, std::string* label) const {
  if (!loaded_ || !image_->IsNode(node_id)) return false;
  if (label != nullptr) {
    label->clear();
    image_->AppendNodeLabel(node_id, label);
  }
  return true;
}

bool MarisaTrie::GetNodeKeyId(uint32_t node_id, uint32_t* key_id) const {
  uint32_t id = 0;
  if (!loaded_ || !image_->GetNodeKeyId(node_id, &id)) return false;
  if (key_id != nullptr) *key_id = id;
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
