/*
 * Reads language models and word-id tables out of memory chunks. A table load parses into locals
 * and commits them only after the last check, and lookups then go from text to id through the
 * class prefix, the trie and an optional mapping. A model stored inside another is read in two
 * steps: its type name is decoded from the blob, then a reader is created through the registry and
 * given the rest of the chunk. That reader may come back here for its own nested models, so a
 * per-thread counter limits the recursion. The caller's offset moves only when the whole load
 * succeeds.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"

#include <cstring>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "strings/numbers.h"

namespace i18n_input {
namespace engine {
namespace hmm {

LanguageModelReaderBase::~LanguageModelReaderBase() {}

int LanguageModelReaderBase::GetWordId(const std::string& word) const {
  return GetWordIdFromChars(word.data(), static_cast<int>(word.size()));
}

bool LanguageModelReaderBase::HasPackedHistory() const { return false; }

float LanguageModelReaderBase::NGramCostNoBackoff(const int*, int, uint64_t*, int*) const {
  LOG(ERROR) << "Not implemented";
  return 0.0f;
}

void LanguageModelReaderBase::GetWordIds(const std::vector<std::string_view>& words,
                                         std::vector<uint32_t>* ids) const {
  if (ids == nullptr) return;
  // Earlier contents are replaced, so result i lines up with word i. A negative id turns into a
  // large unsigned value: -1 is stored as 4294967295.
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    (*ids)[i] = static_cast<uint32_t>(
        GetWordIdFromChars(words[i].data(), static_cast<int>(words[i].size())));
  }
}

constexpr char WordIDTable::kClassPrefix[];

WordIDTable::WordIDTable(bool with_class_ids)
    : header_words_(with_class_ids ? kMaxHeaderWords : 6) {
  // Fills all eight slots even in the 6-word form. Until a load succeeds, a failed lookup
  // therefore returns -1 as the unknown-word id.
  for (int32_t& word : header_) word = -1;
}

// Defined here because the header only forward-declares MarisaTrie, and destroying trie_ needs the
// complete type.
WordIDTable::~WordIDTable() {}

int WordIDTable::Load(const MemoryChunk& chunk) {
  const uint32_t header_bytes = 4 * static_cast<uint32_t>(header_words_);
  // The smallest table is 32 bytes with six header words and 40 with eight. Passing this check
  // also keeps the unsigned subtraction below from wrapping.
  if (chunk.size() < header_bytes + 8) return 0;
  const char* data = chunk.data();
  const bool has_trie = DecodeFixed32(data + header_bytes) != 0;
  const uint32_t mode = DecodeFixed32(data + header_bytes + 4);
  uint32_t offset = header_bytes + 8;
  std::unique_ptr<MarisaTrie> trie;
  std::unique_ptr<FlatVector<32>> mapping;
  uint32_t id_offset = 0;
  if (has_trie) {
    if (chunk.size() - offset < 8) return 0;
    id_offset = DecodeFixed32(data + offset);  // the low half of the u64
    offset += 8;
    trie.reset(new MarisaTrie());
    if (LoadPaddedObject(chunk, 8, &offset, trie.get()) == 0) return 0;
    if (mode != 0) {
      mapping.reset(new FlatVector<32>());
      if (LoadPaddedObject(chunk, 8, &offset, mapping.get()) == 0) return 0;
      // GetWordId indexes the mapping with the trie's key id and makes no range check of its own,
      // so each key needs an entry. Only mode 1 is checked because lookups read the mapping in no
      // other mode.
      if (mode == 1 && mapping->size() < trie->GetKeyCount()) {
        LOG(ERROR) << "Word id mapping has " << mapping->size() << " entries for "
                   << trie->GetKeyCount() << " words.";
        return 0;
      }
    }
  }
  for (int i = 0; i < header_words_; ++i) {
    header_[i] = static_cast<int32_t>(DecodeFixed32(data + 4 * i));
  }
  header_chunk_ = chunk.SubChunk(0, header_bytes);
  mode_ = mode;
  offset_ = id_offset;
  trie_ = std::move(trie);
  mapping_ = std::move(mapping);
  return static_cast<int>(offset);
}

bool WordIDTable::GetWord(int id, std::string* word) const {
  if (HasClassIds() && header_[6] < header_[7]) {
    const uint32_t u = static_cast<uint32_t>(id);
    if (u >= static_cast<uint32_t>(header_[6]) && u <= static_cast<uint32_t>(header_[7])) {
      *word = kClassPrefix + std::to_string(u - static_cast<uint32_t>(header_[6]));
      return true;
    }
  }
  // Only mode 0 can be undone by subtraction: with offset 10, id 15 is key 5. The mapping runs
  // from key to word id only, so mapped ids have no text here.
  if (mode_ != 0 || trie_ == nullptr) return false;
  if (static_cast<uint32_t>(id) < offset_ || id < 0) return false;
  return trie_->GetKey(static_cast<uint32_t>(id) - offset_, word);
}

int WordIDTable::GetWordId(const char* chars, int length) const {
  // The terminating zero is left out, which gives 12 characters.
  static const int kPrefixLength = sizeof(kClassPrefix) - 1;
  if (HasClassIds() && length >= kPrefixLength &&
      std::memcmp(chars, kClassPrefix, kPrefixLength) == 0) {
    int32_t n = 0;
    // Widened to 64 bits so that extreme header values cannot overflow the difference.
    const int64_t last = static_cast<int64_t>(header_[7]) - header_[6];
    // With first class id 100 and last 109, a suffix of 3 gives 103. A suffix that does not parse
    // or is out of range falls through, so the text can still be found as an ordinary trie key.
    if (ParseInt32(TextSpan(chars + kPrefixLength, length - kPrefixLength), &n, 10) && n >= 0 &&
        n <= last) {
      return static_cast<int>(header_[6] + n);
    }
  }
  if (trie_ != nullptr && length >= 0) {
    uint32_t key_id = 0;
    if (trie_->Find(chars, length, &key_id)) {
      if (mode_ == 0) return static_cast<int>(key_id + offset_);
      if (mode_ == 1) return static_cast<int>(mapping_->Get(key_id));
    }
  }
  return header_[3];
}

namespace {

// Depth of the nested model loads running on this thread.
thread_local int nested_load_depth = 0;

class NestedLoadScope {
 public:
  NestedLoadScope() { ++nested_load_depth; }
  ~NestedLoadScope() { --nested_load_depth; }
  NestedLoadScope(const NestedLoadScope&) = delete;
  NestedLoadScope& operator=(const NestedLoadScope&) = delete;
};

}  // namespace

LanguageModelReaderBase* LoadLanguageModelByAlias(const MemoryChunk& chunk, const std::string& name,
                                                  uint32_t alignment, uint32_t* offset,
                                                  Status* cause) {
  typedef Registerer<LanguageModelReaderBase> Registry;
  if (offset == nullptr) {
    SetCause(cause, Status(Status::kInvalidArgument, "no offset"));
    return nullptr;
  }
  if (!Registry::HasAlias(name)) {
    SetCause(cause, Status(Status::kInvalidData,
                           "language model alias " + ClassNameForLog(name) + " is not registered"));
    return nullptr;
  }
  const std::string class_name = Registry::ResolveAlias(name);
  if (!Registry::HasName(class_name)) {
    LOG_LOAD_ERROR(cause) << "Language model alias " << name << " names no registered class.";
    return nullptr;
  }
  // Up to eight of these loads can be active on a thread; a ninth inside them is refused before
  // its reader is created.
  if (nested_load_depth >= kMaxNestedLanguageModelDepth) {
    LOG_LOAD_ERROR(cause) << "Language models nested deeper than " << kMaxNestedLanguageModelDepth
                          << " levels.";
    return nullptr;
  }
  // Must come before the subtraction that sizes the sub-chunk, which would wrap for an offset past
  // the end.
  if (*offset > chunk.size()) {
    SetCause(cause, Status(Status::kInvalidData, "language model offset past the chunk"));
    return nullptr;
  }
  std::unique_ptr<LanguageModelReaderBase> reader(Registry::CreateByName(class_name));
  if (reader == nullptr) {
    SetCause(cause, Status(Status::kInvalidData, "no reader of class " + class_name));
    return nullptr;
  }
  int consumed;
  {
    NestedLoadScope scope;
    consumed = reader->LoadFromChunk(chunk.SubChunk(*offset, chunk.size() - *offset), cause);
  }
  // No cause is set here, since the reader was handed the same pointer.
  if (consumed <= 0) return nullptr;
  const uint64_t rounded = PaddedSize(static_cast<uint64_t>(consumed), alignment);
  // The sum is 64-bit and cannot wrap. A 13-byte model padded to 16 is refused when 14 bytes
  // remain, and the reader is destroyed on return.
  if (*offset + rounded > chunk.size()) {
    SetCause(cause, Status(Status::kInvalidData, "padded " + class_name + " passes the chunk"));
    return nullptr;
  }
  *offset += static_cast<uint32_t>(rounded);
  return reader.release();
}

LanguageModelReaderBase* ReadLanguageModelFromChunk(const MemoryChunk& chunk, uint32_t alignment,
                                                    uint32_t* offset, Status* cause) {
  if (offset == nullptr) {
    SetCause(cause, Status(Status::kInvalidArgument, "no offset"));
    return nullptr;
  }
  // Works on a copy, so a failure in either step leaves the caller's offset at the start of the
  // blob.
  uint32_t local = *offset;
  std::string name;
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), alignment, &local, &name)) {
    SetCause(cause, Status(Status::kInvalidData, "bad typed blob header"));
    return nullptr;
  }
  LanguageModelReaderBase* reader = LoadLanguageModelByAlias(chunk, name, alignment, &local, cause);
  if (reader != nullptr) *offset = local;
  return reader;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
