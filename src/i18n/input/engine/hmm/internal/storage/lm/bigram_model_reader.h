// BigramModelReader: a sparse back-off bigram model. For every history word below N a sorted
// list of successor words with one-byte score codes, plus one unigram and one back-off code per
// word. ClassBigramModelReader is the same reader over a word-id table with class ids (8-word
// header); the class n-gram model scores word classes with it. Both name themselves
// "i18n_input.engine.hmm.BigramModelReader". The readers also answer next-word lookups.
//
// Stored form (little-endian): the word-id table (W bytes), then the bigram block B to the end of
// the chunk; offsets relative to B:
//   0            i32 N
//   4            i32 offsets[N]: end (exclusive) of word i's successor list; M = offsets[N - 1]
//   4 + 4N       u8 default unigram code (words >= N), u8 default back-off code
//   6 + 4N       N unigram codes, then N back-off codes
//   6 + 6N       M u16 successor ids (ascending within each list), then M bigram codes
//   E            8-byte magic "margib\0\0", E = 6 + 6N + 3M rounded up to 8
// Code c scores -(c * 20 / 255); a back-off adds two codes before the lookup (levels to 510).
//
// A load refuses N < 0, offsets that decrease, are negative or pass M, and lists that pass the
// block (sizes in 64 bits); with N = 0, M is 0.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm/word_id_table_model.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BigramModelReader : public WordIdTableModel {
 public:
  static constexpr char kMagic[] = "margib\0";  // with the terminator: 8 bytes

  // With class ids, the word-id table has the 8-word header.
  explicit BigramModelReader(bool with_class_ids = false);

  std::string GetName() const override { return "i18n_input.engine.hmm.BigramModelReader"; }
  uint64_t GetNullHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  // One word: its unigram score; two: the bigram, else the back-off; any other count 0.0.
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override;
  bool FindHistory(const uint64_t*, int*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const int*, int) const override { return 0; }
  int GetOrder() const override { return 2; }
  int GetMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  bool SupportsNextWordsLookup() const override { return true; }
  // The successors of the last history word, best first (ties by smaller id), at most
  // max_results of them when that is positive.
  void LookupNGramNextWordsContinuedBackoff(const int* words, int nwords, int max_results,
                                            int* nresults, std::vector<int>* next_words,
                                            std::vector<float>* costs,
                                            std::vector<int>* orders) const override;
  bool LoadModelFromFile(const std::string& path) override;
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override;
  // As NGramCost, with BigramCost instead of the back-off for two words.
  float NGramCostNoBackoff(const int* words, int nwords, uint64_t* new_history,
                           int* nwords_found) const override;

  // The back-off score of words[1] after words[0].
  float BigramBackoffCost(const int* words, int nwords, uint64_t* new_history,
                          int* nwords_found) const;
  // The stored bigram's score with found count 2, else 0.0 with found count 0.
  float BigramCost(const int* words, int nwords, uint64_t* new_history, int* nwords_found) const;
  float UnigramCost(int word, int* found) const;

  uint32_t word_count() const { return word_count_; }

 private:
  bool InTable(int id) const { return static_cast<uint32_t>(id) < word_count_; }
  // The bigram code of w after p (p below N), or -1.
  int FindBigram(uint32_t p, int w) const;
  uint32_t ListBegin(uint32_t p) const { return p == 0 ? 0 : Offset(p - 1); }
  uint32_t Offset(uint32_t i) const { return DecodeFixed32(offsets_ + 4 * static_cast<size_t>(i)); }
  uint16_t Successor(uint32_t i) const {
    return static_cast<uint16_t>(static_cast<uint8_t>(successors_[2 * static_cast<size_t>(i)]) |
                                 static_cast<uint8_t>(successors_[2 * static_cast<size_t>(i) + 1])
                                     << 8);
  }
  float Score(uint32_t code) const { return code <= 510 ? -quantizer_.levels()[code] : -0.0f; }

  ScoreQuantizer quantizer_;
  MemoryChunk block_;
  const char* offsets_ = nullptr;
  uint8_t default_unigram_code_ = 0;
  uint8_t default_backoff_code_ = 0;
  const uint8_t* unigram_codes_ = nullptr;
  const uint8_t* backoff_codes_ = nullptr;
  const char* successors_ = nullptr;
  const uint8_t* bigram_codes_ = nullptr;
  uint32_t word_count_ = 0;
  int32_t unknown_id_ = -1;
  int32_t invalid_id_ = -1;
  int32_t max_id_ = -1;
};

class ClassBigramModelReader : public BigramModelReader {
 public:
  ClassBigramModelReader() : BigramModelReader(true) {}
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#define HMM_BIGRAM_MODEL_READER_HEADER "i18n/input/engine/hmm/internal/storage/bigram_model_reader"
REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::BigramModelReader, "BigramModelReader",
                               HMM_BIGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("BigramModelReader", "BigramModel",
                                     HMM_BIGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("BigramModelReader", "SimpleBigramModel",
                                     HMM_BIGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::ClassBigramModelReader,
                               "ClassBigramModelReader", HMM_BIGRAM_MODEL_READER_HEADER);
REGISTER_LANGUAGE_MODEL_READER_ALIAS("ClassBigramModelReader", "ClassBigramModel",
                                     HMM_BIGRAM_MODEL_READER_HEADER);

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_BIGRAM_MODEL_READER_H_
