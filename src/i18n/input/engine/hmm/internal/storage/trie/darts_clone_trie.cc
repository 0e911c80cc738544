/*
 * Answers key lookups over a loaded image by pairing two structures: the double array decides
 * whether a text is a key, and the perfect hash table then turns that text into an id that indexes
 * the value table. Load checks and installs the parts, and until it succeeds lookups fail and no
 * iterators are created. The iterators keep positions in the double array, so that each piece of
 * text steps only its own bytes. They also keep the text itself, because the id comes from hashing
 * the whole key and not from the position reached.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/perfect_hash_table.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr uint32_t kAlignment = 8;

// A piece given by (bytes, length) is usable when its length is not negative and its bytes are
// present.
bool ValidPiece(const char* text, int length) {
  return length >= 0 && (length == 0 || text != nullptr);
}

// The value of an iterator's current key, and its value index (always 0: one value per key).
bool CurrentValue(const TrieInterface::Iterator& it, const TrieInterface& trie,
                  MemoryChunk* value) {
  // Both depth-first iterators share this: GetKeyId fails when there is no current match, so the
  // value table is read only for a real key.
  uint32_t key_id;
  return it.GetKeyId(&key_id) && trie.GetValue(key_id, 0, value);
}
bool ZeroValueIndex(int32_t* value_index) {
  if (value_index == nullptr) return false;
  *value_index = 0;
  return true;
}

}  // namespace

// The empty parts keep both pointers non-null before the first Load; loaded_ is what marks the
// trie as unusable until then.
DartsCloneTrie::DartsCloneTrie()
    : loaded_(false),
      num_keys_(0),
      value_size_(0),
      double_array_(new DartsCloneDoubleArray()),
      key_id_table_(new PerfectHashTable()) {}

// Defined here because the header only forward-declares PerfectHashTable, and unique_ptr needs the
// complete type to delete it.
DartsCloneTrie::~DartsCloneTrie() {}

uint32_t DartsCloneTrie::Load(const MemoryChunk& chunk) {
  // Returning 0 signals failure, while success returns the number of bytes consumed. Members other
  // than load_error_ are untouched on refusal, so a trie that was already loaded keeps answering
  // from its earlier data.
  auto refuse = [this](const char* cause) {
    load_error_ = cause;
    return 0u;
  };
  uint32_t offset = 0;
  uint64_t num_keys, value_size;
  // The parts are read into locals in stored order, with offset carried from one read to the next,
  // so the order of these calls is the file format.
  MemoryChunk units, table, values;
  if (!ReadAlignedBytes(chunk.data(), chunk.size(), 8, kAlignment, &offset, &num_keys) ||
      !ReadAlignedBytes(chunk.data(), chunk.size(), 8, kAlignment, &offset, &value_size) ||
      !ReadAlignedSizedChunk(chunk, kAlignment, &offset, &units) ||
      !ReadAlignedSizedChunk(chunk, kAlignment, &offset, &table)) {
    return refuse("header, units or key-id table cut short");
  }
  // Steps start at the root unit, so there must be one.
  if (units.size() < 4) return refuse("no root unit");
  std::unique_ptr<PerfectHashTable> key_id_table(new PerfectHashTable());
  if (key_id_table->Load(table) == 0) return refuse("malformed key-id table");
  // Both factors are cut to 32 bits before a 64-bit multiply, so the product cannot wrap. With
  // 65536 keys of 65536 bytes it is 2^32, which is refused below instead of becoming 0 in 32 bits.
  const uint64_t value_bytes =
      uint64_t{static_cast<uint32_t>(num_keys)} * static_cast<uint32_t>(value_size);
  if (value_bytes > UINT32_MAX || !ReadAlignedSubChunk(chunk, static_cast<uint32_t>(value_bytes),
                                                       kAlignment, &offset, &values)) {
    return refuse("value table cut short");
  }

  // Nothing below can refuse the image, so the units, table, counts and views are replaced
  // together and always belong to the same image.
  std::unique_ptr<DartsCloneDoubleArray> double_array(new DartsCloneDoubleArray());
  double_array->set_array(units.data(), units.size() / 4);
  double_array_ = std::move(double_array);
  key_id_table_ = std::move(key_id_table);
  num_keys_ = num_keys;
  value_size_ = value_size;
  unit_chunk_ = units;
  key_id_table_chunk_ = table;
  value_chunk_ = values;
  loaded_ = true;
  load_error_.clear();
  return offset;
}

bool DartsCloneTrie::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  // Writes the parts in the order Load reads them. The counts go out as the full 64-bit values
  // that were loaded, although lookups use only their low 32 bits.
  return WriteAlignedBytes(&num_keys_, 8, kAlignment, persister) &&
         WriteAlignedBytes(&value_size_, 8, kAlignment, persister) &&
         WriteAlignedSizedChunk(unit_chunk_, kAlignment, persister) &&
         WriteAlignedSizedChunk(key_id_table_chunk_, kAlignment, persister) &&
         WriteAlignedChunk(value_chunk_, kAlignment, persister);
}

uint32_t DartsCloneTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  // The 32 bytes are four 8-byte numbers: N, V and the two length prefixes. With 1024 bytes of
  // units, a 20-byte table and 12 bytes of values, the size is 32 + 1024 + 24 + 16 = 1096.
  return 32 + PaddedSize(unit_chunk_.size(), kAlignment) +
         PaddedSize(key_id_table_chunk_.size(), kAlignment) +
         PaddedSize(value_chunk_.size(), kAlignment);
}

TrieInterface::Iterator* DartsCloneTrie::CreateIterator(int32_t match_type) const {
  if (!loaded_ || match_type != 0) return nullptr;
  // The iterator keeps a plain pointer to this trie, so the trie must outlive it.
  return new Iterator(this);
}

TrieInterface::Iterator* DartsCloneTrie::CreateIterator(const IteratorOptions& options) const {
  if (!loaded_) return nullptr;
  if (options.match_type == 0) return new Iterator(this);
  if (options.match_type == 2) {
    return new WildcardIterator(this, options.wildcard_text, options.wildcard_list);
  }
  return nullptr;
}

TrieInterface::BFSIterator* DartsCloneTrie::CreateBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_ || options.match_type != 0) return nullptr;
  return new BFSIterator(this, options);
}

bool DartsCloneTrie::GetKey(uint32_t /*key_id*/, std::string* /*key*/) const {
  LOG(ERROR) << "GetKey is not supported.";
  return false;
}

bool DartsCloneTrie::GetValue(uint32_t key_id, int32_t /*value_index*/, MemoryChunk* value) const {
  if (!loaded_ || key_id >= static_cast<uint32_t>(num_keys_)) return false;
  // With V = 4, key id 2 selects bytes 8 to 11 of the value table.
  const uint32_t size = static_cast<uint32_t>(value_size_);
  // Below N * V, which Load checked to fit 32 bits.
  return value_chunk_.GetSubChunk(key_id * size, size, value);
}

bool DartsCloneTrie::Find(const char* key, int length, uint32_t* key_id) const {
  if (!loaded_ || !ValidPiece(key, length)) return false;
  uint32_t pos = DartsCloneDoubleArray::kRoot;
  // Membership must be settled here first: the hash table can give an in-range id for a text that
  // is not a key. A text that is only a prefix of keys traverses but fails IsKeyEnd.
  if (!double_array_->Traverse(key, length, &pos) || !double_array_->IsKeyEnd(pos)) return false;
  uint32_t id;
  if (!KeyIdOf(key, static_cast<uint32_t>(length), &id)) return false;
  // A null key_id is allowed, for callers that only ask whether the key exists.
  if (key_id != nullptr) *key_id = id;
  return true;
}

bool DartsCloneTrie::IsValidKey(const char* key, int length) const {
  if (!ValidPiece(key, length)) return false;
  return length == 0 || std::memchr(key, 0, length) == nullptr;
}

bool DartsCloneTrie::IsValidWildcardKey(const char* key, int length) const {
  return IsValidKey(key, length);
}

bool DartsCloneTrie::KeyIdOf(const char* key, uint32_t length, uint32_t* key_id) const {
  const uint32_t id = key_id_table_->Lookup(key, length);
  if (id >= static_cast<uint32_t>(num_keys_)) return false;
  *key_id = id;
  return true;
}

// ---- Iterator

bool DartsCloneTrie::Iterator::Push(const char* text, int length) {
  // The cached id belongs to the old query, so it is dropped before anything can fail.
  key_id_cached_ = false;
  uint32_t pos = positions_.empty() ? DartsCloneDoubleArray::kRoot : positions_.back();
  if (!ValidPiece(text, length) || !trie_->double_array_->Traverse(text, length, &pos)) {
    // A failed push adds no level: depth, query and positions stay as they were, and the next push
    // continues from the last good position. It must therefore not be matched by a Pop, which
    // would remove an earlier successful push.
    result_ = -2;
    return false;
  }
  result_ = trie_->double_array_->LeafValue(pos);
  query_lengths_.push_back(static_cast<int32_t>(query_.size()));
  positions_.push_back(pos);
  query_.append(text, length);
  return true;
}

bool DartsCloneTrie::Iterator::Pop() {
  // No match is current after a pop, even when the shortened query is itself a key; the leaf is
  // looked up only by Push.
  result_ = -2;
  key_id_cached_ = false;
  if (positions_.empty()) return false;
  // After pushing "ab" and "c" the saved lengths are 0 and 2, so one pop cuts "abc" back to "ab".
  query_.resize(query_lengths_.back());
  query_lengths_.pop_back();
  positions_.pop_back();
  return true;
}

bool DartsCloneTrie::Iterator::GetKey(std::string* key) const {
  if (key == nullptr) return false;
  *key = query_;
  return true;
}

bool DartsCloneTrie::Iterator::GetValue(MemoryChunk* value) const {
  return CurrentValue(*this, *trie_, value);
}

bool DartsCloneTrie::Iterator::GetValueIndex(int32_t* value_index) const {
  return ZeroValueIndex(value_index);
}

bool DartsCloneTrie::Iterator::GetKeyId(uint32_t* key_id) const {
  // A result of 0 means the double array confirmed the query as a key, which KeyIdOf relies on.
  // The hash is computed once per push, however often the id or value is requested.
  if (result_ != 0 || key_id == nullptr) return false;
  if (!key_id_cached_) {
    if (!trie_->KeyIdOf(query_.data(), static_cast<uint32_t>(query_.size()), &key_id_)) {
      return false;
    }
    key_id_cached_ = true;
  }
  *key_id = key_id_;
  return true;
}

void DartsCloneTrie::Iterator::Reset() {
  query_.clear();
  query_lengths_.clear();
  positions_.clear();
  result_ = -2;
  key_id_cached_ = false;
}

// ---- WildcardIterator

bool DartsCloneTrie::WildcardIterator::Push(const char* text, int length) {
  if (!ValidPiece(text, length)) {
    status_ = -2;
    return false;
  }
  std::vector<Entry> root_level;
  // Before the first push the only entry is the root. Its back index of -1 is never followed, as
  // GetKey stops at the first stored level.
  if (levels_.empty()) root_level.push_back(Entry{DartsCloneDoubleArray::kRoot, "", -1});
  const std::vector<Entry>& current = levels_.empty() ? root_level : levels_.back();
  const DartsCloneDoubleArray& da = *trie_->double_array_;
  std::vector<Entry> level;
  std::vector<int16_t> results;

  // Steps `piece` from every current entry, in order, into the new level.
  auto expand = [&](const char* piece, int32_t piece_length) {
    // The cap keeps indices at 32767 or below, the largest int16_t, which back and results_ need.
    // Continuations beyond it are dropped and the push still succeeds.
    for (size_t i = 0; i < current.size() && level.size() < kMaxLevelEntries; ++i) {
      uint32_t pos = current[i].position;
      if (!da.Traverse(piece, piece_length, &pos)) continue;
      if (da.IsKeyEnd(pos)) results.push_back(static_cast<int16_t>(level.size()));
      level.push_back(Entry{pos, std::string(piece, piece_length), static_cast<int16_t>(i)});
    }
  };
  // An empty piece may come without bytes, which memcmp must not be given.
  const bool wildcard = static_cast<size_t>(length) == wildcard_text_.size() &&
                        (length == 0 || std::memcmp(text, wildcard_text_.data(), length) == 0);
  if (wildcard) {
    // Results are taken from the back, so alternatives are expanded last to first to report the
    // first one first. With "a" and "b" pushed twice and all four keys present, the second level
    // is bb, ab, ba, aa and the reports run aa, ba, ab, bb. Equal keys are not merged: "a" + "bc"
    // and "ab" + "c" both report "abc".
    for (size_t a = alternatives_.size(); a-- > 0;) {
      expand(alternatives_[a].data(), static_cast<int32_t>(alternatives_[a].size()));
    }
  } else {
    expand(text, length);
  }

  if (level.empty()) {
    status_ = -2;
    return false;
  }
  // This may reallocate levels_ and invalidate the reference current, so expansion has to be
  // finished by now.
  levels_.push_back(std::move(level));
  results_.swap(results);
  query_lengths_.push_back(static_cast<int32_t>(query_.size()));
  query_.append(text, length);
  status_ = results_.empty() ? -1 : 0;
  return true;
}

bool DartsCloneTrie::WildcardIterator::Pop() {
  status_ = -2;
  results_.clear();
  if (levels_.empty()) return false;
  query_.resize(query_lengths_.back());
  query_lengths_.pop_back();
  levels_.pop_back();
  return true;
}

bool DartsCloneTrie::WildcardIterator::GetKey(std::string* key) const {
  if (status_ != 0 || key == nullptr) return false;
  // Walk the back indices from the last level to the first, then join the texts in order.
  std::vector<const std::string*> texts(levels_.size());
  // A status of 0 guarantees that results_ is not empty. In the two-push example above, result 3
  // is "a" with back index 1, which is "a" in the first level, giving "aa".
  int32_t index = results_.back();
  for (size_t level = levels_.size(); level-- > 0;) {
    const Entry& entry = levels_[level][index];
    texts[level] = &entry.text;
    index = entry.back;
  }
  key->clear();
  for (const std::string* text : texts) key->append(*text);
  return true;
}

bool DartsCloneTrie::WildcardIterator::GetValue(MemoryChunk* value) const {
  return CurrentValue(*this, *trie_, value);
}

bool DartsCloneTrie::WildcardIterator::GetValueIndex(int32_t* value_index) const {
  return ZeroValueIndex(value_index);
}

bool DartsCloneTrie::WildcardIterator::GetKeyId(uint32_t* key_id) const {
  std::string key;
  if (key_id == nullptr || !GetKey(&key)) return false;
  return trie_->KeyIdOf(key.data(), static_cast<uint32_t>(key.size()), key_id);
}

void DartsCloneTrie::WildcardIterator::Next() {
  // Dropping the last result exposes the one found before it. The levels stay, so a further Push
  // still continues from every entry, including those already reported.
  if (!results_.empty()) results_.pop_back();
  if (results_.empty()) status_ = -2;
}

void DartsCloneTrie::WildcardIterator::Reset() {
  query_.clear();
  query_lengths_.clear();
  levels_.clear();
  results_.clear();
  status_ = -2;
}

// ---- BFSIterator

bool DartsCloneTrie::BFSIterator::Extend(const char* text, int32_t length, const State& state,
                                         int32_t /*source_column*/, int32_t /*state_index*/,
                                         unsigned int* node) {
  // Steps a copy of the state's position, so the state stays usable for other extensions and node
  // is written only on success.
  uint32_t pos = state.node;
  if (!ValidPiece(text, length) || !trie_->double_array_->Traverse(text, length, &pos)) {
    return false;
  }
  *node = pos;
  return true;
}

bool DartsCloneTrie::BFSIterator::ExtendFromRoot(const char* text, int32_t length,
                                                 unsigned int* node) {
  uint32_t pos = DartsCloneDoubleArray::kRoot;
  if (!ValidPiece(text, length) || !trie_->double_array_->Traverse(text, length, &pos)) {
    return false;
  }
  *node = pos;
  return true;
}

bool DartsCloneTrie::BFSIterator::Locate(const State& state, bool /*prefix_allowed*/,
                                         int32_t column, int32_t /*index*/) {
  // Cleared first so that a state that fails below cannot expose the previous state's match. A
  // state yields at most one match, and the Match methods answer only while this flag is set.
  match_valid_ = false;
  if (!trie_->double_array_->IsKeyEnd(state.node)) return false;
  // A position may stand for several texts (the arrays share common tails), so the key is the
  // state's own path text.
  RebuildText(state, column, &match_key_);
  match_valid_ =
      trie_->KeyIdOf(match_key_.data(), static_cast<uint32_t>(match_key_.size()), &match_key_id_);
  return match_valid_;
}

bool DartsCloneTrie::BFSIterator::MatchKeyId(uint32_t* key_id) const {
  if (!match_valid_ || key_id == nullptr) return false;
  *key_id = match_key_id_;
  return true;
}

bool DartsCloneTrie::BFSIterator::MatchValue(MemoryChunk* value) const {
  return match_valid_ && trie_->GetValue(match_key_id_, 0, value);
}

bool DartsCloneTrie::BFSIterator::MatchValueIndex(int32_t* value_index) const {
  return match_valid_ && ZeroValueIndex(value_index);
}

bool DartsCloneTrie::BFSIterator::MatchKey(std::string* key) const {
  if (!match_valid_ || key == nullptr) return false;
  *key = match_key_;
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
