// ArrayBigramModelReader: a dense bigram model over a small vocabulary. Every bigram score is one
// byte of a V x V matrix, so a lookup is two array reads. It has no histories: it is scored with
// NGramCost over word windows.
//
// Stored form (no alignment or padding): the word-id table (6-word header, W bytes), then V x V
// bigram codes (byte p * V + w: word w after word p), V unigram codes and V back-off codes, where
// V = largest id + 1. A code c below 255 scores -(c * 20 / 255); 255 means "no entry".
//
// A load refuses V <= 0, tables that pass the chunk (sizes computed in 64 bits), and an
// unknown-word id outside 0 .. largest id, which stands in for every word out of range.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_ARRAY_BIGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_ARRAY_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm/word_id_table_model.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class ArrayBigramModelReader : public WordIdTableModel {
 public:
  // The score of a word without a unigram code.
  static constexpr float kMissingScore = -100.0f;
  static constexpr uint8_t kNoEntry = 255;

  ArrayBigramModelReader() : WordIdTableModel(false), quantizer_(2) {}

  std::string GetName() const override { return "i18n_input.engine.hmm.ArrayBigramModelReader"; }
  uint64_t GetNullHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  // The last word after the one before it; new_history is not written.
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override;
  bool FindHistory(const uint64_t*, int*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const int*, int) const override { return 0; }
  int GetOrder() const override { return 2; }
  int GetMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  bool SupportsNextWordsLookup() const override { return false; }
  void LookupNGramNextWordsContinuedBackoff(const int*, int, int, int*, std::vector<int>*,
                                            std::vector<float>*, std::vector<int>*) const override {
  }
  bool LoadModelFromFile(const std::string&) override { return false; }
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override;

 private:
  // The id scored for `word`: the unknown id for anything above the largest id (unsigned).
  uint32_t Index(int word) const {
    return static_cast<uint32_t>(word) <= static_cast<uint32_t>(max_id_)
               ? static_cast<uint32_t>(word)
               : static_cast<uint32_t>(unknown_id_);
  }
  float Score(uint8_t code) const { return -quantizer_.levels()[code]; }

  ScoreQuantizer quantizer_;
  MemoryChunk chunk_;
  int32_t invalid_id_ = -1;
  int32_t max_id_ = -1;
  int32_t unknown_id_ = -1;
  uint32_t vocabulary_ = 0;
  const uint8_t* bigram_codes_ = nullptr;
  const uint8_t* unigram_codes_ = nullptr;
  const uint8_t* backoff_codes_ = nullptr;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::ArrayBigramModelReader,
                               "ArrayBigramModelReader",
                               "i18n/input/engine/hmm/internal/storage/array_bigram_model_reader");
REGISTER_LANGUAGE_MODEL_READER_ALIAS(
    "ArrayBigramModelReader", "ArrayBigramModel",
    "i18n/input/engine/hmm/internal/storage/array_bigram_model_reader");

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_ARRAY_BIGRAM_MODEL_READER_H_
