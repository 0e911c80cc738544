/*
 * Loads a dense two-word model from a memory chunk and scores the last word of a window after the
 * one before it. Loading works on locals and checks sizes and ids before it writes a member, so a
 * refused chunk leaves the reader as it was. Scoring then indexes the code arrays without bounds
 * checks, relying on those checks and on Index to turn stray ids into the unknown word.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/array_bigram_model_reader.h"

#include <memory>
#include <string>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

int ArrayBigramModelReader::LoadFromChunk(const MemoryChunk& chunk, Status* cause) {
  std::unique_ptr<WordIDTable> table = NewWordIdTable();
  const int table_size = table->Load(chunk);
  if (table_size == 0) {
    SetCause(cause, Status(Status::kInvalidData, "array bigram model word id table does not load"));
    return 0;
  }
  const int32_t max_id = table->GetMaxWordId();
  const int32_t unknown_id = table->GetUnknownWordId();
  if (max_id < 0) {
    LOG_LOAD_ERROR(cause) << "Array bigram model without words.";
    return 0;
  }
  // max_id is at most 2^31 - 1, so the square is at most 2^62 and the sum below cannot wrap.
  const uint64_t vocabulary = static_cast<uint64_t>(max_id) + 1;
  const uint64_t total =
      static_cast<uint64_t>(table_size) + vocabulary * vocabulary + 2 * vocabulary;
  if (total > chunk.size()) {
    SetCause(cause, Status(Status::kInvalidData, "array bigram model of " + std::to_string(total) +
                                                     " bytes passes the chunk of " +
                                                     std::to_string(chunk.size())));
    return 0;
  }
  if (unknown_id < 0 || unknown_id > max_id) {
    LOG_LOAD_ERROR(cause) << "Array bigram model unknown-word id " << unknown_id
                          << " is not a word.";
    return 0;
  }
  chunk_ = chunk;
  // With table_size 40 and 3 words, bigram codes start at byte 40, unigram codes at 49 and
  // back-off codes at 52; total is 55.
  const uint8_t* codes = reinterpret_cast<const uint8_t*>(chunk_.data()) + table_size;
  bigram_codes_ = codes;
  unigram_codes_ = codes + vocabulary * vocabulary;
  backoff_codes_ = unigram_codes_ + vocabulary;
  vocabulary_ = static_cast<uint32_t>(vocabulary);
  max_id_ = max_id;
  unknown_id_ = unknown_id;
  invalid_id_ = table->GetInvalidWordId();
  set_word_id_table(std::move(table));
  return static_cast<int>(total);
}

float ArrayBigramModelReader::NGramCost(const int* words, int nwords, uint64_t*,
                                        int* nwords_found) const {
  // An empty window scores 0.0 even before a load; a longer one needs the arrays.
  if (nwords <= 0 || bigram_codes_ == nullptr) {
    if (nwords_found != nullptr) *nwords_found = 0;
    return nwords <= 0 ? 0.0f : kMissingScore;
  }
  const uint32_t w = Index(words[nwords - 1]);
  const bool w_known = static_cast<int32_t>(w) != unknown_id_;
  const uint8_t unigram = unigram_codes_[w];
  if (nwords == 1) {
    if (nwords_found != nullptr) *nwords_found = unigram != kNoEntry && w_known ? 1 : 0;
    return unigram == kNoEntry ? kMissingScore : Score(unigram);
  }
  const uint32_t p = Index(words[nwords - 2]);
  const uint8_t bigram = bigram_codes_[static_cast<size_t>(p) * vocabulary_ + w];
  if (bigram != kNoEntry) {
    // An unknown last word reports 0 although a score was stored; an unknown previous word lowers
    // the count from 2 to 1.
    if (nwords_found != nullptr) {
      *nwords_found = !w_known ? 0 : static_cast<int32_t>(p) != unknown_id_ ? 2 : 1;
    }
    return Score(bigram);
  }
  if (nwords_found != nullptr) *nwords_found = unigram != kNoEntry && w_known ? 1 : 0;
  const uint8_t backoff = backoff_codes_[p];
  // A missing back-off code adds nothing, while a missing unigram code adds kMissingScore to the
  // back-off.
  return (backoff == kNoEntry ? 0.0f : Score(backoff)) +
         (unigram == kNoEntry ? kMissingScore : Score(unigram));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
