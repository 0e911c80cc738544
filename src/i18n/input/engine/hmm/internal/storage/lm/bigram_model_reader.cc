/*
 * Reads a sparse two-word model from a chunk, then answers score and next-word queries straight
 * from the stored bytes. Loading validates the whole layout before it sets a member, and the
 * queries depend on that: list bounds are not checked again when a successor list is searched or
 * copied. Scoring tries the stored pair first and falls back to a back-off plus a unigram code;
 * the found count, not the score, tells which case applied.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Before C++17 a static constexpr array needs this definition once its address is used, as the
// memcmp in LoadFromChunk does.
constexpr char BigramModelReader::kMagic[];

BigramModelReader::BigramModelReader(bool with_class_ids)
    : WordIdTableModel(with_class_ids), quantizer_(2) {}

int BigramModelReader::LoadFromChunk(const MemoryChunk& chunk, Status* cause) {
  std::unique_ptr<WordIDTable> table = NewWordIdTable();
  const int table_size = table->Load(chunk);
  if (table_size == 0) {
    SetCause(cause, Status(Status::kInvalidData, "bigram model word id table does not load"));
    return 0;
  }
  const MemoryChunk block =
      chunk.SubChunk(static_cast<uint32_t>(table_size), chunk.size() - table_size);
  const uint64_t length = block.size();
  const Status cut_short(Status::kInvalidData, "bigram model block cut short");
  if (length < 4) {
    SetCause(cause, cut_short);
    return 0;
  }
  const char* data = block.data();
  const int32_t n = static_cast<int32_t>(DecodeFixed32(data));
  if (n < 0) {
    LOG_LOAD_ERROR(cause) << "Bigram model with a negative word count.";
    return 0;
  }
  const uint64_t words = static_cast<uint64_t>(n);
  // Covers the count, N list ends, two default codes and 2N word codes (4 + 4N + 2 + 2N), so the
  // loop below can read every list end.
  if (length < 6 * words + 6) {
    SetCause(cause, cut_short);
    return 0;
  }
  // The list ends must run from 0 up to M without decreasing: every list then lies in [0, M).
  uint32_t m = 0;
  // The signed comparison also refuses negative ends, since m starts at 0. Equal neighbours are
  // allowed and mean an empty list.
  for (uint64_t i = 0; i < words; ++i) {
    const int32_t end = static_cast<int32_t>(DecodeFixed32(data + 4 + 4 * i));
    if (end < static_cast<int32_t>(m)) {
      LOG_LOAD_ERROR(cause) << "Bigram model successor list " << i << " ends before it starts.";
      return 0;
    }
    m = static_cast<uint32_t>(end);
  }
  // Each successor takes two id bytes and one code byte. For N = 2 with ends 1 and 3, M is 3 and
  // the lists end at 18 + 9 = 27, so the magic sits at 32 and the block needs 40 bytes.
  const uint64_t lists_end = 6 * words + 6 + 3 * static_cast<uint64_t>(m);
  if (length < lists_end) {
    SetCause(cause, cut_short);
    return 0;
  }
  const uint64_t magic_at = PaddedSize(lists_end, 8);
  if (length < magic_at + 8) {
    LOG_LOAD_ERROR(cause) << "Chunk doesn't have enough data: ";
    return 0;
  }
  if (std::memcmp(data + magic_at, kMagic, 8) != 0) {
    LOG_LOAD_ERROR(cause) << "Unexpected bigram model magic string.";
    return 0;
  }
  block_ = block;
  // The pointers set below refer to the data of block_, which has to stay in place while they are
  // used. For N = 2 and M = 3, unigram codes start at 14, back-off codes at 16, successors at 18
  // and bigram codes at 24.
  data = block_.data();
  offsets_ = data + 4;
  default_unigram_code_ = static_cast<uint8_t>(data[4 + 4 * words]);
  default_backoff_code_ = static_cast<uint8_t>(data[5 + 4 * words]);
  unigram_codes_ = reinterpret_cast<const uint8_t*>(data + 6 + 4 * words);
  backoff_codes_ = unigram_codes_ + words;
  successors_ = data + 6 + 6 * words;
  bigram_codes_ = reinterpret_cast<const uint8_t*>(successors_) + 2 * static_cast<uint64_t>(m);
  word_count_ = static_cast<uint32_t>(n);
  // The ids are read here because the table pointer is given away by the move below.
  unknown_id_ = table->GetUnknownWordId();
  invalid_id_ = table->GetInvalidWordId();
  max_id_ = table->GetMaxWordId();
  set_word_id_table(std::move(table));
  // Counts the whole rest of the chunk, padded to 8, not just the bytes up to the magic.
  return static_cast<int>(table_size + PaddedSize(length, 8));
}

bool BigramModelReader::LoadModelFromFile(const std::string& path) {
  MemoryChunk chunk;
  if (!LoadMemoryChunkFromFile(path, &chunk)) return false;
  return LoadFromChunk(chunk) != 0;
}

// Binary search for the first successor not below w. In the list 3, 7, 9 with w = 7, the middle
// entry 7 halves the count to 1, then 3 moves begin to the second entry, which matches. The int
// result keeps -1 apart from the codes 0 to 255.
int BigramModelReader::FindBigram(uint32_t p, int w) const {
  uint32_t begin = ListBegin(p);
  const uint32_t end = Offset(p);
  if (begin >= end || w < Successor(begin) || w > Successor(end - 1)) return -1;
  uint32_t count = end - begin;
  while (count > 0) {
    const uint32_t half = count / 2;
    if (Successor(begin + half) < w) {
      begin += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return begin < end && Successor(begin) == w ? bigram_codes_[begin] : -1;
}

float BigramModelReader::UnigramCost(int word, int* found) const {
  // Leaves *found untouched, so callers set it to 0 beforehand.
  if (!InTable(word)) return Score(default_unigram_code_);
  if (found != nullptr) *found = 1;
  return Score(unigram_codes_[word]);
}

// Reads two words whatever the count argument says. A stored code 0 also scores zero, so callers
// must test the found count to recognise a miss.
float BigramModelReader::BigramCost(const int* words, int, uint64_t*, int* nwords_found) const {
  const int p = words[0], w = words[1];
  int code = -1;
  if (InTable(p) && InTable(w) && p != unknown_id_ && w != unknown_id_) {
    code = FindBigram(static_cast<uint32_t>(p), w);
  }
  if (nwords_found != nullptr) *nwords_found = code >= 0 ? 2 : 0;
  return code >= 0 ? Score(static_cast<uint32_t>(code)) : 0.0f;
}

float BigramModelReader::BigramBackoffCost(const int* words, int, uint64_t*,
                                           int* nwords_found) const {
  const int p = words[0], w = words[1];
  // The count depends on the history word alone; it is 1 even when the second word gets the
  // default code.
  if (nwords_found != nullptr) *nwords_found = InTable(p) ? 1 : 0;
  const uint32_t backoff = InTable(p) ? backoff_codes_[p] : default_backoff_code_;
  uint32_t unigram = default_unigram_code_;
  if (InTable(w)) {
    unigram = unigram_codes_[w];
  } else if (w == GetSentenceEndWordId() && InTable(GetSentenceStartWordId())) {
    unigram = unigram_codes_[GetSentenceStartWordId()];
  }
  // Codes are added before the lookup: back-off 51 and unigram 102 give 153, which scores -12.
  return Score(backoff + unigram);
}

float BigramModelReader::NGramCost(const int* words, int nwords, uint64_t* new_history,
                                   int* nwords_found) const {
  if (nwords_found != nullptr) *nwords_found = 0;
  if (nwords == 1) return UnigramCost(words[0], nwords_found);
  // Longer windows are not cut down to their last two words; they score 0.0 with a found count of
  // 0.
  if (nwords != 2) return 0.0f;
  // A local count is used because nwords_found may be null, yet the choice between stored pair and
  // back-off needs it.
  int found = 0;
  const float stored = BigramCost(words, nwords, new_history, &found);
  if (found != 2) return BigramBackoffCost(words, nwords, new_history, nwords_found);
  if (nwords_found != nullptr) *nwords_found = 2;
  return stored;
}

float BigramModelReader::NGramCostNoBackoff(const int* words, int nwords, uint64_t* new_history,
                                            int* nwords_found) const {
  if (nwords_found != nullptr) *nwords_found = 0;
  if (nwords == 1) return UnigramCost(words[0], nwords_found);
  if (nwords != 2) return 0.0f;
  return BigramCost(words, nwords, new_history, nwords_found);
}

void BigramModelReader::LookupNGramNextWordsContinuedBackoff(const int* words, int nwords,
                                                             int max_results, int* nresults,
                                                             std::vector<int>* next_words,
                                                             std::vector<float>* costs,
                                                             std::vector<int>* orders) const {
  if (nresults != nullptr) *nresults = 0;
  if (nwords <= 0) return;
  const int h = words[nwords - 1];
  // InTable has to hold before the list bounds are read. The early returns report zero results but
  // leave the output vectors as they were.
  if (h == unknown_id_ || !InTable(h)) return;
  const uint32_t begin = ListBegin(static_cast<uint32_t>(h)),
                 end = Offset(static_cast<uint32_t>(h));
  if (begin >= end) return;
  std::vector<std::pair<uint8_t, uint16_t>> pairs;
  pairs.reserve(end - begin);
  // The code comes first in the pair so that sorting ascending puts the smallest code, the highest
  // score, in front, with the word id deciding ties.
  for (uint32_t i = begin; i < end; ++i) pairs.emplace_back(bigram_codes_[i], Successor(i));
  const size_t count = max_results > 0 && static_cast<size_t>(max_results) < pairs.size()
                           ? static_cast<size_t>(max_results)
                           : pairs.size();
  // Only the first count entries need ordering. Pairs (20, 5), (10, 9), (10, 4) with max_results 2
  // yield words 4 and 9.
  std::partial_sort(pairs.begin(), pairs.begin() + count, pairs.end());
  next_words->clear();
  costs->clear();
  next_words->reserve(count);
  costs->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    next_words->push_back(pairs[i].second);
    costs->push_back(Score(pairs[i].first));
  }
  if (nresults != nullptr) *nresults = static_cast<int>(count);
  // Every result comes from a stored pair, hence order 2 throughout; no unigram entries are added
  // to fill up the list.
  if (orders != nullptr) orders->assign(count, 2);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
