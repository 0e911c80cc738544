/*
 * Loads a word-to-class map together with an inner class bigram model, and scores word pairs
 * through both. Loading works through the chunk in stored order, metadata, map, inner model, and
 * changes the members only once every check has passed, so a refused chunk leaves an earlier model
 * usable. Scoring tries the pair itself, then the history with the word's class, then the inner
 * back-off. The bound checked at load is what lets scoring index the map without further checks.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/class_ngram_model_reader.h"

#include "base/port/logging.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

ClassNGramModelReader::ClassNGramModelReader() {}
ClassNGramModelReader::~ClassNGramModelReader() {}

int ClassNGramModelReader::LoadFromChunk(const MemoryChunk& chunk, Status* cause) {
  uint32_t offset = 0;
  std::string serialized;
  if (!ReadAlignedLengthPrefixedString(chunk.data(), chunk.size(), 8, &offset, &serialized)) {
    LOG_LOAD_ERROR(cause) << "Can't read meta data string";
    return 0;
  }
  proto::ClassNGramModelMetadata metadata;
  if (!metadata.ParseFromString(serialized)) {
    LOG_LOAD_ERROR(cause) << "Can't parse meta data";
    return 0;
  }
  // The offset is compared first because the unsigned subtraction would wrap if it were past the
  // end.
  if (offset > chunk.size() || chunk.size() - offset < 12) {
    LOG_LOAD_ERROR(cause) << "Load word to class map fails";
    return 0;
  }
  const char* header = chunk.data() + offset;
  const int32_t last = static_cast<int32_t>(DecodeFixed32(header));
  const int32_t class_base = static_cast<int32_t>(DecodeFixed32(header + 4));
  const int32_t class_count = static_cast<int32_t>(DecodeFixed32(header + 8));
  // The sizes are worked out in 64 bits: a last id of 2147483647 gives a map of 6442450956 bytes,
  // which 32 bits cannot hold. A negative last id makes these values meaningless, and the sign
  // test below refuses it.
  const uint64_t entries = static_cast<uint64_t>(last) + 1;
  const uint64_t map_size = 12 + 3 * entries;
  if (last < 0 || map_size > chunk.size() - offset) {
    LOG_LOAD_ERROR(cause) << "Load word to class map fails";
    return 0;
  }
  const MemoryChunk class_map = chunk.SubChunk(offset, static_cast<uint32_t>(map_size));
  // The map's own bytes were checked, but not its padding: a 27-byte map is padded to 32, which
  // can pass the end of the chunk. That is why the position is tested again before the inner load.
  const uint64_t inner_at = offset + PaddedSize(map_size, 8);
  if (metadata.class_model_type() != "ClassBigramModel") {
    LOG_LOAD_ERROR(cause) << "Class n-gram model names the inner model type \""
                          << ClassNameForLog(metadata.class_model_type())
                          << "\", not ClassBigramModel.";
    return 0;
  }
  std::unique_ptr<ClassBigramModelReader> inner(new ClassBigramModelReader());
  // Filled in beforehand so that a reason exists even when the inner load is never called.
  Status inner_cause(Status::kInvalidData, "inner model offset past the chunk");
  const int inner_size =
      inner_at > chunk.size()
          ? 0
          : inner->LoadFromChunk(chunk.SubChunk(static_cast<uint32_t>(inner_at),
                                                chunk.size() - static_cast<uint32_t>(inner_at)),
                                 &inner_cause);
  if (inner_size == 0) {
    LOG(ERROR) << "Load internal lm fails";
    SetCause(cause, Status(inner_cause.code(), "Load internal lm fails: " + inner_cause.message(),
                           inner_cause.error_number()));
    return 0;
  }
  const int32_t max_word_id = inner->GetMaxWordId();
  // Scoring reads the map for every word up to this id, so it may not exceed the map's last one. A
  // negative id would turn into a huge unsigned bound there and let any word through.
  if (max_word_id < 0 || max_word_id > last) {
    LOG_LOAD_ERROR(cause) << "Class map of " << entries << " words for an inner largest word id of "
                          << max_word_id << ".";
    return 0;
  }
  metadata_.Swap(&metadata);
  class_base_ = class_base;
  class_count_ = class_count;
  // The two pointers below point into this chunk's data, so it has to be set first and kept as
  // long as they are used.
  class_map_ = class_map;
  class_offsets_ = class_map_.data() + 12;
  in_class_codes_ = reinterpret_cast<const uint8_t*>(class_offsets_) + 2 * entries;
  max_word_id_ = max_word_id;
  // Must be read before the inner model is moved away on the next line.
  unknown_id_ = inner->GetUnknownWordId();
  inner_ = std::move(inner);
  return static_cast<int>(inner_at + PaddedSize(static_cast<uint64_t>(inner_size), 8));
}

float ClassNGramModelReader::NGramCost(const int* words, int nwords, uint64_t* new_history,
                                       int* nwords_found) const {
  // Cleared here because the inner unigram lookup leaves the count alone for a word outside its
  // table.
  if (nwords_found != nullptr) *nwords_found = 0;
  if (nwords < 1 || inner_ == nullptr) return 0.0f;
  if (nwords == 1) return inner_->UnigramCost(words[0], nwords_found);
  const int h = words[0], w = words[1];
  // The unsigned compare sends negative ids this way too, so they never index the map.
  if (static_cast<uint32_t>(w) > static_cast<uint32_t>(max_word_id_)) {
    // A composite id: its class (and in-class code when bit 23 is set).
    const uint32_t u = static_cast<uint32_t>(w);
    int class_id = class_base_;
    float in_class = -0.0f;
    if (u & kCompositeClassBit) {
      // For 0x800305 the class number is 3 and the in-class code 5. The sum is unsigned because
      // the base comes from the stored data and signed overflow would be undefined.
      class_id = static_cast<int>(static_cast<uint32_t>(class_base_) + ((u >> 8) & 0x7FF));
      in_class = Score(u & 0xFF);
    }
    const int pair[2] = {h, class_id};
    const float r = inner_->BigramCost(pair, 2, new_history, nwords_found);
    if (r != 0.0f) return r + in_class;
    // Falls back with the original words, not the class pair.
    return inner_->BigramBackoffCost(words, nwords, new_history, nwords_found);
  }
  float r = inner_->BigramCost(words, 2, new_history, nwords_found);
  if (r != 0.0f) return r;
  // Joins two bytes, low one first, with no need for alignment. The offset is signed and is
  // subtracted: with base 100, bytes FE FF mean -2 and give class 102.
  const int16_t class_offset =
      static_cast<int16_t>(static_cast<uint8_t>(class_offsets_[2 * w]) |
                           static_cast<uint8_t>(class_offsets_[2 * w + 1]) << 8);
  const int pair[2] = {h, static_cast<int>(static_cast<uint32_t>(class_base_) -
                                           static_cast<uint32_t>(class_offset))};
  r = inner_->BigramCost(pair, 2, new_history, nwords_found);
  if (r != 0.0f) {
    // The unknown word takes a fixed score in place of its stored in-class code.
    return r + (w == unknown_id_ ? kUnknownInClassScore : Score(in_class_codes_[w]));
  }
  return inner_->BigramBackoffCost(words, nwords, new_history, nwords_found);
}

void ClassNGramModelReader::LookupNGramNextWordsContinuedBackoff(const int* words, int nwords,
                                                                 int max_results, int* nresults,
                                                                 std::vector<int>* next_words,
                                                                 std::vector<float>* costs,
                                                                 std::vector<int>* orders) const {
  if (nresults != nullptr) *nresults = 0;
  if (inner_ == nullptr) return;
  // The inner lookup replaces what its vectors hold, while this method appends to the caller's,
  // hence the local ones.
  std::vector<int> inner_words, inner_orders;
  std::vector<float> inner_costs;
  int inner_count = 0;
  inner_->LookupNGramNextWordsContinuedBackoff(words, nwords, max_results, &inner_count,
                                               &inner_words, &inner_costs,
                                               orders != nullptr ? &inner_orders : nullptr);
  int appended = 0;
  for (size_t i = 0; i < inner_words.size(); ++i) {
    // Class ids are dropped after the limit was applied, so a limit of 5 with two class ids among
    // the results yields three words.
    if (IsClassId(inner_words[i])) continue;
    next_words->push_back(inner_words[i]);
    costs->push_back(inner_costs[i]);
    if (orders != nullptr) orders->push_back(inner_orders[i]);
    ++appended;
  }
  if (nresults != nullptr) *nresults = appended;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
