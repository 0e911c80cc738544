#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/trie_bfs_forwarder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_lexicon_walker.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/score_quantizer.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using dictionary_utils::kKeyIdFlag;
using dictionary_utils::kValuePositionMask;

namespace {

// A bit vector with a table of fixed-width elements, one per set bit (fingerprints, records).
struct RankedTable {
  SuccinctBitVector bits;
  MemoryChunk elements;
  uint32_t width = 0;

  // Reads bit vector, sized element block and u32 width from the whole block; false when they
  // do not fit or the elements are fewer than the set bits.
  bool Load(const MemoryChunk& block, uint32_t element_bytes) {
    uint32_t offset = 0;
    const uint32_t used = bits.Load(block);
    if (used == 0) return false;
    offset = static_cast<uint32_t>(PaddedSize(used, 8));
    if (offset > block.size() || !ReadAlignedSizedChunk(block, 8, &offset, &elements)) return false;
    char word[4];
    if (!ReadBytes(block.data(), block.size(), 4, &offset, word)) return false;
    width = DecodeFixed32(word);
    const uint64_t unit = element_bytes != 0 ? element_bytes : width;
    return unit * bits.num_1s() <= elements.size();
  }

  // The element index of node v: rank1(v) when bit v is set (or, unless `needs_bit`, when v lies
  // inside the vector).
  bool Index(uint32_t v, bool needs_bit, uint32_t* index) const {
    if (v >= bits.size() || (needs_bit && !bits[v])) return false;
    *index = bits.rank1(v);
    return true;
  }
};

}  // namespace

struct SingleTrieStaticDictionary::State {
  Header header;
  std::unique_ptr<TrieInterface> trie;
  // The blocks as read, written back by Save: sized-block contents, and the padded bytes of the
  // range bit vector and the trie.
  MemoryChunk kv_nodes_chunk;
  MemoryChunk payloads;
  MemoryChunk range_bits_bytes;
  MemoryChunk trie_bytes;
  MemoryChunk node_flags_chunk;
  MemoryChunk fingerprints_chunk;
  MemoryChunk value_payloads_chunk;
  // Decoded views.
  FlatVector<64> node_flags;
  FlatVector<64> packed_kv_nodes;  // compact table
  uint32_t kv_node_count = 0;      // elements of either form
  // A MarisaTrie's value table, read directly by the range lookups (null for other tries).
  const char* trie_values = nullptr;
  uint32_t trie_key_count = 0;
  SuccinctBitVector range_bits;
  RankedTable fingerprints;
  RankedTable records;
};

namespace {

const SingleTrieStaticDictionary::Header& DefaultHeader() {
  static const SingleTrieStaticDictionary::Header* header =
      new SingleTrieStaticDictionary::Header();
  return *header;
}

bool ReadU8(const MemoryChunk& chunk, uint32_t* offset, uint8_t* out) {
  return ReadBytes(chunk.data(), chunk.size(), 1, offset, out);
}

// The view [start, end) of the chunk.
MemoryChunk Span(const MemoryChunk& chunk, uint32_t start, uint32_t end) {
  return chunk.SubChunk(start, end - start);
}

}  // namespace

// ---- Iterators.

// The entry a key iterator stands on: the range of the current key and the value index in it.
struct SingleTrieStaticDictionary::EntryCursor {
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t value_index = 0;

  void Clear() { first = count = value_index = 0; }
  // Steps to the key's next entry; false when its entries are done.
  bool NextInKey() {
    if (value_index == kSelfEntry || value_index + 1 >= count) return false;
    ++value_index;
    return true;
  }
  // From the trie iterator's current position on, the first key whose range lies inside the
  // table (a key without entries stands on its self entry).
  template <typename TrieIterator>
  void SeekValid(const SingleTrieStaticDictionary& dict, TrieIterator* trie_iterator) {
    const uint32_t entry_count = dict.state_->header.entry_count;
    for (; !trie_iterator->IsEnd(); trie_iterator->Next()) {
      uint32_t key_id = 0;
      if (!trie_iterator->GetKeyId(&key_id)) continue;
      dict.GetRange(key_id, &first, &count);
      if (count == 0) {
        value_index = kSelfEntry;
        return;
      }
      if (static_cast<uint64_t>(first) + count <= entry_count) {
        value_index = 0;
        return;
      }
    }
    Clear();
  }
};

// The position operations of the key and value iterators over either trie iterator kind, in
// terms of Derived's trie iterator (trie()), dictionary (dict_) and the hooks Seek (after the
// trie iterator moved) and NextEntry (a step within the current position).
template <typename Derived, typename Interface>
class SingleTrieStaticDictionary::IteratorCommon : public Interface {
 public:
  using Interface::Interface;

  void Next() override {
    if (self().trie().IsEnd() || self().NextEntry()) return;
    self().trie().Next();
    self().Seek();
  }

 protected:
  const Derived& self() const { return *static_cast<const Derived*>(this); }
  Derived& self() { return *static_cast<Derived*>(this); }
};

// Key side: one position per entry; the getters go through the current EntryId.
template <typename Derived, typename Interface>
class SingleTrieStaticDictionary::KeySide : public IteratorCommon<Derived, Interface> {
 public:
  using IteratorCommon<Derived, Interface>::IteratorCommon;
  using IteratorCommon<Derived, Interface>::self;

  bool GetKeyString(std::string* out) const override {
    return out != nullptr && !self().trie().IsEnd() && self().trie().GetKey(out);
  }
  bool GetValueString(std::string* out) const override {
    EntryId id;
    return this->GetEntryId(&id) && self().dict_->GetValueString(id.id, id.flags, out);
  }
  bool GetPayload(MemoryChunk* out) const override {
    EntryId id;
    return this->GetEntryId(&id) && self().dict_->GetPayload(id.id, id.flags, out);
  }
  bool GetValueData(MemoryChunk* out) const override {
    EntryId id;
    return this->GetEntryId(&id) && self().dict_->GetValueData(id.id, id.flags, out);
  }
  bool GetEntryId(EntryId* out) const override {
    uint32_t key_id = 0;
    if (out == nullptr || self().trie().IsEnd() || !self().trie().GetKeyId(&key_id)) {
      return false;
    }
    out->id = key_id;
    out->flags = cursor_.value_index | kKeyIdFlag;
    return true;
  }
  bool GetValueAttribute(int16_t* out) const override {
    EntryId id;
    return this->GetEntryId(&id) && self().dict_->GetValueAttribute(id.id, id.flags, out);
  }

  // Moves to the first valid entry from the trie iterator's current position on.
  void Seek() { cursor_.SeekValid(*self().dict_, &self().trie()); }
  bool NextEntry() { return cursor_.NextInKey(); }

 protected:
  EntryCursor cursor_;
};

// Value side: the trie positions whose key is a value, each once; the position is the value
// node.
template <typename Derived, typename Interface>
class SingleTrieStaticDictionary::ValueSide : public IteratorCommon<Derived, Interface> {
 public:
  using IteratorCommon<Derived, Interface>::IteratorCommon;
  using IteratorCommon<Derived, Interface>::self;

  bool GetKeyString(std::string* /*out*/) const override { return false; }
  bool GetValueString(std::string* out) const override {
    return out != nullptr && !self().trie().IsEnd() && self().trie().GetKey(out);
  }
  bool GetPayload(MemoryChunk* /*out*/) const override { return false; }
  bool GetValueData(MemoryChunk* out) const override {
    uint32_t node = 0;
    return Current(&node) && self().dict_->ValueRecord(node, out);
  }
  bool GetEntryId(EntryId* out) const override {
    uint32_t node = 0;
    if (out == nullptr || !Current(&node)) return false;
    out->id = node;
    out->flags = 0;
    return true;
  }
  bool GetValueAttribute(int16_t* out) const override {
    uint32_t node = 0;
    return Current(&node) && self().dict_->ValueFingerprint(node, out);
  }

  // Skips the positions whose key is not a value.
  void Seek() {
    uint32_t node = 0;
    auto& trie = self().trie();
    while (!trie.IsEnd() && (!trie.GetKeyId(&node) || !self().dict_->IsValueNode(node))) {
      trie.Next();
    }
  }
  bool NextEntry() { return false; }

 private:
  bool Current(uint32_t* node) const {
    return !self().trie().IsEnd() && self().trie().GetKeyId(node);
  }
};

// Depth first: Push moves to the first position; Pop and Reset forward.
template <template <typename, typename> class Side>
class SingleTrieStaticDictionary::DepthFirst
    : public Side<DepthFirst<Side>, DictionaryInterface::Iterator> {
 public:
  DepthFirst(const SingleTrieStaticDictionary* dict, TrieInterface::Iterator* trie_iterator)
      : dict_(dict), trie_iterator_(trie_iterator) {}

  bool Push(const char* bytes, int32_t length) override {
    if (!trie_iterator_->Push(bytes, length)) return false;
    this->Seek();
    return true;
  }
  bool Pop() override { return trie_iterator_->Pop(); }
  int32_t GetDepth() const override { return trie_iterator_->GetDepth(); }
  bool IsEnd() const override { return trie_iterator_->IsEnd(); }
  void Reset() override { trie_iterator_->Reset(); }
  void Release() override { delete this; }
  // A push is the trie's.
  bool GetNextBytes(const char* prefix, int32_t length, uint64_t* out) const override {
    return trie_iterator_->GetNextBytes(prefix, length, out);
  }

  const TrieInterface::Iterator& trie() const { return *trie_iterator_; }
  TrieInterface::Iterator& trie() { return *trie_iterator_; }
  const SingleTrieStaticDictionary* dict_;

 private:
  IteratorPtr trie_iterator_;
};

// Breadth first: SelectColumn moves to the first position; the rest is the trie's.
template <template <typename, typename> class Side>
class SingleTrieStaticDictionary::BreadthFirst : public Side<BreadthFirst<Side>, TrieBFSForwarder> {
 public:
  BreadthFirst(const SingleTrieStaticDictionary* dict, TrieInterface::BFSIterator* trie_iterator)
      : Side<BreadthFirst<Side>, TrieBFSForwarder>(trie_iterator), dict_(dict) {}

  void SelectColumn(int32_t column) override {
    this->trie_iterator_->SelectColumn(column);
    this->Seek();
  }

  const TrieInterface::BFSIterator& trie() const { return *this->trie_iterator_; }
  TrieInterface::BFSIterator& trie() { return *this->trie_iterator_; }
  const SingleTrieStaticDictionary* dict_;
};

// A key iterator's Pop and Reset also leave the entry.
class SingleTrieStaticDictionary::KeyIterator : public DepthFirst<KeySide> {
 public:
  using DepthFirst::DepthFirst;
  bool Pop() override {
    cursor_.Clear();
    return DepthFirst::Pop();
  }
  void Reset() override {
    DepthFirst::Reset();
    cursor_.Clear();
  }
  void MoveToFirstValidEntry() { Seek(); }
};

// ---- The lexicon.

class SingleTrieStaticDictionary::TraversableLexiconImpl
    : public keyboard::decoder::LexiconInterface {
 public:
  explicit TraversableLexiconImpl(const SingleTrieStaticDictionary* dict)
      : dict_(dict), walker_(dict->trie(), 0) {}

  keyboard::decoder::LexiconNode Root() override { return walker_.Root(); }
  std::string NodeText(const keyboard::decoder::LexiconNode& node) override {
    std::string text;
    return walker_.NodeBytes(node, &text) ? text : std::string();
  }
  void Children(const keyboard::decoder::LexiconNode& node,
                std::vector<keyboard::decoder::LexiconNode>* children) override {
    walker_.Children(node, children);
  }
  bool WordScore(const keyboard::decoder::LexiconNode& node, float* score) override {
    uint32_t value = 0;
    MemoryChunk record;
    if (!WordValue(node, &value) || !dict_->ValueRecord(value, &record)) return false;
    uint8_t first = 0;
    if (record.size() != 0) first = static_cast<uint8_t>(record.data()[0]);
    if (score != nullptr) *score = -quantizer_.GetLevel(first);
    return true;
  }
  bool PrefixScore(const keyboard::decoder::LexiconNode& /*node*/, float* /*score*/) override {
    return false;
  }
  bool IsWord(const keyboard::decoder::LexiconNode& node) override {
    uint32_t value = 0;
    return WordValue(node, &value);
  }
  bool HasPrefixScores() override { return false; }
  bool IsCodepointLabeled() override { return true; }

 private:
  // The value a node's key stands for: the key itself without entries, else its first entry's.
  bool WordValue(const keyboard::decoder::LexiconNode& node, uint32_t* value) const {
    uint32_t key_id = 0;
    if (!dict_->loaded() || !walker_.KeyId(node, &key_id)) return false;
    uint32_t first = 0;
    uint32_t count = 0;
    dict_->GetRange(key_id, &first, &count);
    if (count == 0) {
      *value = key_id;
      return true;
    }
    return first < dict_->state_->header.entry_count && dict_->EntryValueNode(first, value);
  }

  const SingleTrieStaticDictionary* dict_;
  TrieLexiconWalker walker_;
  ScoreQuantizer quantizer_;
};

// ---- The dictionary.

SingleTrieStaticDictionary::SingleTrieStaticDictionary() {}
SingleTrieStaticDictionary::~SingleTrieStaticDictionary() {}

const SingleTrieStaticDictionary::Header& SingleTrieStaticDictionary::header() const {
  return state_ != nullptr ? state_->header : DefaultHeader();
}

const TrieInterface* SingleTrieStaticDictionary::trie() const {
  return state_ != nullptr ? state_->trie.get() : nullptr;
}

int32_t SingleTrieStaticDictionary::Load(const MemoryChunk& data) {
  std::unique_ptr<State> state(new State());
  Header& header = state->header;
  uint32_t offset = 0;
  if (!ReadAlignedLengthPrefixedString(data.data(), data.size(), 8, &offset, &header.trie_type) ||
      !ReadChunkU32(data, &offset, &header.entry_count) ||
      !ReadChunkU32(data, &offset, &header.token_category) ||
      !ReadU8(data, &offset, &header.has_value_fingerprints) ||
      !ReadU8(data, &offset, &header.compact_key_value_table) ||
      !ReadU8(data, &offset, &header.no_key_value_table) ||
      !ReadU8(data, &offset, &header.reserved_flag) ||
      !ReadU8(data, &offset, &header.header_flag)) {
    LOG(ERROR) << "SingleTrieStaticDictionary: header too short";
    return 0;
  }
  // The flags that choose the layout or answer GetHeaderFlag are 0 or 1; any other byte is a
  // damaged header (the reserved byte is only kept).
  const std::pair<const char*, uint8_t> flags[] = {
      {"has_value_fingerprints", header.has_value_fingerprints},
      {"compact_key_value_table", header.compact_key_value_table},
      {"no_key_value_table", header.no_key_value_table},
      {"header_flag", header.header_flag}};
  for (const auto& flag : flags) {
    if (flag.second > 1) {
      LOG(ERROR) << "SingleTrieStaticDictionary: flag " << flag.first << " is "
                 << static_cast<int>(flag.second) << ", not 0 or 1";
      return 0;
    }
  }
  offset = static_cast<uint32_t>(PaddedSize(offset, 8));
  if (offset > data.size()) {
    LOG(ERROR) << "SingleTrieStaticDictionary: header too short";
    return 0;
  }
  const bool table = header.no_key_value_table == 0;
  const bool compact = table && header.compact_key_value_table != 0;
  if (table) {
    if (!ReadAlignedSizedChunk(data, 8, &offset, &state->kv_nodes_chunk) ||
        !ReadAlignedSizedChunk(data, 8, &offset, &state->payloads)) {
      LOG(ERROR) << "SingleTrieStaticDictionary: key-value table past the end";
      return 0;
    }
    if (compact) {
      const uint32_t start = offset;
      const uint32_t used = state->range_bits.Load(data.SubChunk(offset, data.size() - offset));
      if (used == 0 || PaddedSize(used, 8) > data.size() - offset) {
        LOG(ERROR) << "SingleTrieStaticDictionary: unreadable key range bit vector";
        return 0;
      }
      offset += static_cast<uint32_t>(PaddedSize(used, 8));
      state->range_bits_bytes = Span(data, start, offset);
    }
  }
  const uint32_t trie_start = offset;
  std::string trie_error;
  state->trie.reset(ReadTypedTrie(data, header.trie_type, 8, &offset, &trie_error));
  if (state->trie == nullptr) {
    LOG(ERROR) << "SingleTrieStaticDictionary: unreadable trie: " << trie_error;
    return 0;
  }
  state->trie_bytes = Span(data, trie_start, offset);
  const MarisaTrie* marisa = dynamic_cast<const MarisaTrie*>(state->trie.get());
  if (marisa != nullptr && marisa->value_size() == 4) {
    state->trie_values = marisa->value_table().data();
    state->trie_key_count = marisa->GetKeyCount();
  }
  if (!ReadAlignedSizedChunk(data, 8, &offset, &state->node_flags_chunk) ||
      (header.has_value_fingerprints != 0 &&
       !ReadAlignedSizedChunk(data, 8, &offset, &state->fingerprints_chunk)) ||
      !ReadAlignedSizedChunk(data, 8, &offset, &state->value_payloads_chunk) ||
      offset > data.size()) {
    LOG(ERROR) << "SingleTrieStaticDictionary: value blocks past the end";
    return 0;
  }

  // Decoding, into the new state only: a failure keeps the dictionary as it was.
  if (state->node_flags.Load(state->node_flags_chunk) == 0) {
    LOG(ERROR) << "Failed to load node flag vector.";
    return 0;
  }
  if (header.has_value_fingerprints != 0 &&
      !state->fingerprints.Load(state->fingerprints_chunk, 2)) {
    LOG(ERROR) << "Failed to load value fingerprint vector.";
    return 0;
  }
  if (!state->records.Load(state->value_payloads_chunk, 0)) {
    LOG(ERROR) << "Failed to load value payload vector.";
    return 0;
  }
  if (compact) {
    // Every key's range needs select1 of the key and of the next one.
    const uint64_t keys = state->trie->GetKeyCount();
    if (state->packed_kv_nodes.Load(state->kv_nodes_chunk) == 0 ||
        !state->range_bits.has_select1() || state->range_bits.num_1s() < keys + 1) {
      LOG(ERROR) << "Failed to load key-value node vector.";
      return 0;
    }
    state->kv_node_count = state->packed_kv_nodes.size();
  } else if (table) {
    state->kv_node_count = state->kv_nodes_chunk.size() / 4;
  }
  const int32_t consumed = static_cast<int32_t>(offset);
  state_ = std::move(state);
  return consumed;
}

bool SingleTrieStaticDictionary::Save(StoragePersisterInterface* out) const {
  if (state_ == nullptr || out == nullptr) return false;
  const Header& header = state_->header;
  char fields[16] = {};
  EncodeFixed32(fields, header.entry_count);
  EncodeFixed32(fields + 4, header.token_category);
  fields[8] = static_cast<char>(header.has_value_fingerprints);
  fields[9] = static_cast<char>(header.compact_key_value_table);
  fields[10] = static_cast<char>(header.no_key_value_table);
  fields[11] = static_cast<char>(header.reserved_flag);
  fields[12] = static_cast<char>(header.header_flag);
  if (!WriteAlignedLengthPrefixedString(header.trie_type.data(),
                                        static_cast<uint32_t>(header.trie_type.size()), 8, out) ||
      !out->Write(fields, sizeof(fields))) {
    return false;
  }
  if (header.no_key_value_table == 0) {
    if (!WriteAlignedSizedChunk(state_->kv_nodes_chunk, 8, out) ||
        !WriteAlignedSizedChunk(state_->payloads, 8, out)) {
      return false;
    }
    if (header.compact_key_value_table != 0 &&
        !WriteAlignedChunk(state_->range_bits_bytes, 8, out)) {
      return false;
    }
  }
  return WriteAlignedChunk(state_->trie_bytes, 8, out) &&
         WriteAlignedSizedChunk(state_->node_flags_chunk, 8, out) &&
         (header.has_value_fingerprints == 0 ||
          WriteAlignedSizedChunk(state_->fingerprints_chunk, 8, out)) &&
         WriteAlignedSizedChunk(state_->value_payloads_chunk, 8, out);
}

int32_t SingleTrieStaticDictionary::GetSerializedSize() const {
  if (state_ == nullptr) return 0;
  const Header& header = state_->header;
  auto sized = [](const MemoryChunk& chunk) { return 8 + PaddedSize(chunk.size(), 8); };
  uint64_t size = PaddedSize(4 + header.trie_type.size(), 8) + 16;
  if (header.no_key_value_table == 0) {
    size += sized(state_->kv_nodes_chunk) + sized(state_->payloads);
    if (header.compact_key_value_table != 0) size += PaddedSize(state_->range_bits_bytes.size(), 8);
  }
  size += PaddedSize(state_->trie_bytes.size(), 8) + sized(state_->node_flags_chunk) +
          sized(state_->value_payloads_chunk);
  if (header.has_value_fingerprints != 0) size += sized(state_->fingerprints_chunk);
  return static_cast<int32_t>(size);
}

int32_t SingleTrieStaticDictionary::GetEntryCount() const {
  return state_ != nullptr ? static_cast<int32_t>(state_->header.entry_count) : 0;
}

int32_t SingleTrieStaticDictionary::GetTokenCategory() const {
  return state_ != nullptr ? static_cast<int32_t>(state_->header.token_category) : 0;
}

bool SingleTrieStaticDictionary::GetHeaderFlag() const {
  return state_ == nullptr || state_->header.header_flag != 0;
}

DictionaryInterface::Iterator* SingleTrieStaticDictionary::CreateKeyIterator(int32_t type) const {
  if (state_ == nullptr || (type != 0 && type != 1) || state_->header.no_key_value_table != 0) {
    return nullptr;
  }
  TrieInterface::Iterator* trie_iterator = state_->trie->CreateIterator(type);
  if (trie_iterator == nullptr) return nullptr;
  return new KeyIterator(this, trie_iterator);
}

DictionaryInterface::Iterator* SingleTrieStaticDictionary::CreateValueIterator(int32_t type) const {
  if (state_ == nullptr || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* trie_iterator = state_->trie->CreateIterator(type);
  if (trie_iterator == nullptr) return nullptr;
  return new DepthFirst<ValueSide>(this, trie_iterator);
}

DictionaryInterface::BFSIterator* SingleTrieStaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (state_ == nullptr) return nullptr;
  TrieInterface::BFSIterator* trie_iterator =
      state_->trie->CreateBFSIterator(ToTrieBFSOptions(options));
  if (trie_iterator == nullptr) return nullptr;
  return new BreadthFirst<KeySide>(this, trie_iterator);
}

DictionaryInterface::BFSIterator* SingleTrieStaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) const {
  if (state_ == nullptr) return nullptr;
  TrieInterface::BFSIterator* trie_iterator =
      state_->trie->CreateBFSIterator(ToTrieBFSOptions(options));
  if (trie_iterator == nullptr) return nullptr;
  return new BreadthFirst<ValueSide>(this, trie_iterator);
}

void SingleTrieStaticDictionary::GetRange(uint32_t key_id, uint32_t* first, uint32_t* count) const {
  *first = *count = 0;
  const State& s = *state_;
  if (s.header.compact_key_value_table != 0 && s.header.no_key_value_table == 0) {
    // Load made sure that select1 answers for every key id and the next one.
    if (key_id >= s.trie->GetKeyCount()) return;
    const uint32_t start = s.range_bits.select1(key_id);
    const uint32_t end = s.range_bits.select1(key_id + 1);
    *first = start - key_id;
    *count = end - start - 1;
    return;
  }
  uint32_t r = 0;
  if (s.trie_values != nullptr) {
    if (key_id >= s.trie_key_count) return;
    r = DecodeFixed32(s.trie_values + 4 * static_cast<size_t>(key_id));
  } else {
    MemoryChunk value;
    if (!s.trie->GetValue(key_id, 0, &value) || value.size() < 4) return;
    r = DecodeFixed32(value.data());
  }
  *count = r & kValuePositionMask;
  *first = r >> dictionary_utils::kNumValuesPerKeyBits;
}

bool SingleTrieStaticDictionary::EntryValueNode(uint32_t entry, uint32_t* node) const {
  const State& s = *state_;
  // An entry inside the count but past the node vector is a malformed file.
  if (entry >= s.kv_node_count) return false;
  if (s.header.compact_key_value_table != 0) {
    *node = s.packed_kv_nodes.Get(entry);
  } else {
    *node = DecodeFixed32(s.kv_nodes_chunk.data() + 4 * static_cast<size_t>(entry));
  }
  return true;
}

bool SingleTrieStaticDictionary::ResolveValueNode(uint32_t id, uint32_t flags,
                                                  uint32_t* node) const {
  if ((flags & kKeyIdFlag) == 0) {
    *node = id;
    return true;
  }
  const uint32_t index = flags & kValuePositionMask;
  if (index == kSelfEntry) {
    *node = id;
    return true;
  }
  uint32_t first = 0;
  uint32_t count = 0;
  GetRange(id, &first, &count);
  const uint64_t entry = static_cast<uint64_t>(first) + index;
  if (entry >= state_->header.entry_count) {
    LOG(ERROR) << "Invalid index for key-value table: "
               << "start_index: " << first << "\toffset: " << index;
    return false;
  }
  return EntryValueNode(static_cast<uint32_t>(entry), node);
}

bool SingleTrieStaticDictionary::IsValueNode(uint32_t key_id) const {
  const FlatVector<64>& flags = state_->node_flags;
  return key_id < flags.size() && (flags.Get(key_id) & 1) != 0;
}

bool SingleTrieStaticDictionary::GetKeyString(uint32_t id, uint32_t flags, std::string* out) const {
  return state_ != nullptr && (flags & kKeyIdFlag) != 0 && state_->trie->GetKey(id, out);
}

bool SingleTrieStaticDictionary::GetValueString(uint32_t id, uint32_t flags,
                                                std::string* out) const {
  uint32_t node = 0;
  return state_ != nullptr && ResolveValueNode(id, flags, &node) && state_->trie->GetKey(node, out);
}

bool SingleTrieStaticDictionary::PayloadOfEntry(uint32_t key_id, uint32_t value_index,
                                                MemoryChunk* out) const {
  const State& s = *state_;
  if (s.header.no_key_value_table != 0) return false;
  uint64_t entry;
  if (value_index == kSelfEntry) {
    // The self entry's payload is the last byte; there is none without entries.
    if (s.header.entry_count == 0) return false;
    entry = s.header.entry_count - 1;
  } else {
    uint32_t first = 0;
    uint32_t count = 0;
    GetRange(key_id, &first, &count);
    entry = static_cast<uint64_t>(first) + value_index;
    if (entry >= s.header.entry_count) return false;
  }
  if (entry >= s.payloads.size()) return false;
  if (out != nullptr) {
    if (!out->Resize(1)) return false;
    out->mutable_data()[0] = s.payloads.data()[entry];
  }
  return true;
}

bool SingleTrieStaticDictionary::GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  return state_ != nullptr && (flags & kKeyIdFlag) != 0 &&
         PayloadOfEntry(id, flags & kValuePositionMask, out);
}

bool SingleTrieStaticDictionary::ValueRecord(uint32_t node, MemoryChunk* out) const {
  const RankedTable& records = state_->records;
  uint32_t index = 0;
  if (!records.Index(node, true, &index)) return false;
  // Load made sure that the records cover every set bit.
  const uint64_t start = static_cast<uint64_t>(records.width) * index;
  if (out != nullptr) {
    *out = records.width == 0
               ? MemoryChunk()
               : records.elements.SubChunk(static_cast<uint32_t>(start), records.width);
  }
  return true;
}

bool SingleTrieStaticDictionary::GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const {
  uint32_t node = 0;
  return state_ != nullptr && ResolveValueNode(id, flags, &node) && ValueRecord(node, out);
}

bool SingleTrieStaticDictionary::ValueFingerprint(uint32_t node, int16_t* out) const {
  const State& s = *state_;
  if (s.header.has_value_fingerprints == 0 || node >= s.trie->GetKeyCount()) return false;
  uint32_t index = 0;
  if (!s.fingerprints.Index(node, false, &index) ||
      2 * static_cast<uint64_t>(index) + 2 > s.fingerprints.elements.size()) {
    return false;
  }
  if (out != nullptr) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.fingerprints.elements.data());
    *out = static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
  }
  return true;
}

bool SingleTrieStaticDictionary::GetValueAttribute(uint32_t id, uint32_t flags,
                                                   int16_t* out) const {
  uint32_t node = 0;
  return state_ != nullptr && ResolveValueNode(id, flags, &node) && ValueFingerprint(node, out);
}

keyboard::decoder::LexiconInterface* SingleTrieStaticDictionary::CreateTraversableLexicon() const {
  return new TraversableLexiconImpl(this);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
