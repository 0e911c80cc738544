// ClassNGramModelReader: scores words through word classes. An inner ClassBigramModelReader holds
// words and class ids; when the bigram of two words is missing, the model tries the bigram of the
// history word and the word's class, plus the word's score within its class. Ids above the inner
// vocabulary may carry a class and an in-class code themselves (composite ids, bit 23).
//
// Stored form (little-endian): u32 length and the serialised ClassNGramModelMetadata, padded to 8;
// then the class map: i32 A, i32 class base, i32 class count, (A + 1) i16 class offsets (class of
// w = base - offset[w]), (A + 1) u8 in-class codes, padded to 8; then the inner class bigram model
// to the end of the chunk.
//
// A load refuses A < 0, an inner largest id below 0 or above A (the map is indexed by every word
// up to it), and metadata that names an inner type other than "ClassBigramModel".

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_CLASS_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_CLASS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class ClassNGramModelReader : public LanguageModelReaderBase {
 public:
  // Bit 23 of a composite id: bits 8 to 18 hold a class number, bits 0 to 7 an in-class code.
  static constexpr uint32_t kCompositeClassBit = 0x800000;
  // The in-class score of the unknown word.
  static constexpr float kUnknownInClassScore = -20.0f;

  ClassNGramModelReader();
  ~ClassNGramModelReader() override;

  std::string GetName() const override { return "i18n_input.engine.hmm.ClassNgramModelReader"; }
  std::string GetWord(int id) const override { return inner_ ? inner_->GetWord(id) : ""; }
  int GetVocabularySize() const override { return inner_ ? inner_->GetVocabularySize() : 0; }
  int GetMaxWordId() const override { return max_word_id_; }
  int GetSentenceStartWordId() const override { return Inner(&LMBase::GetSentenceStartWordId); }
  int GetSentenceEndWordId() const override { return Inner(&LMBase::GetSentenceEndWordId); }
  int GetUnknownWordId() const override { return Inner(&LMBase::GetUnknownWordId); }
  int GetInvalidWordId() const override { return Inner(&LMBase::GetInvalidWordId); }
  int GetReservedWordId() const override { return Inner(&LMBase::GetReservedWordId); }
  uint64_t GetNullHistory() const override { return inner_ ? inner_->GetNullHistory() : 0; }
  uint64_t GetSentenceStartHistory() const override {
    return inner_ ? inner_->GetSentenceStartHistory() : 0;
  }
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override;
  bool FindHistory(const uint64_t* history, int* words, int* nwords) const override {
    return inner_ != nullptr && inner_->FindHistory(history, words, nwords);
  }
  uint64_t GetHistoryFromNGram(const int* words, int nwords) const override {
    return inner_ ? inner_->GetHistoryFromNGram(words, nwords) : 0;
  }
  int GetOrder() const override { return inner_ ? inner_->GetOrder() : 2; }
  int GetMaxOrder() const override { return inner_ ? inner_->GetMaxOrder() : -1; }
  void SetMaxOrder(int order) override {
    if (inner_) inner_->SetMaxOrder(order);
  }
  bool SupportsNextWordsLookup() const override {
    return inner_ && inner_->SupportsNextWordsLookup();
  }
  // The inner model's next words without the class ids, appended to the caller's vectors.
  void LookupNGramNextWordsContinuedBackoff(const int* words, int nwords, int max_results,
                                            int* nresults, std::vector<int>* next_words,
                                            std::vector<float>* costs,
                                            std::vector<int>* orders) const override;
  bool LoadModelFromFile(const std::string&) override { return false; }
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override;
  bool IsValidWordId(int id) const override { return id != GetInvalidWordId(); }
  int GetWordIdFromChars(const char* chars, int length) const override {
    return inner_ ? inner_->GetWordIdFromChars(chars, length) : -1;
  }

 private:
  int Inner(int (LMBase::*get)() const) const { return inner_ ? (inner_.get()->*get)() : -1; }
  float Score(uint32_t code) const { return -quantizer_.levels()[code]; }
  bool IsClassId(int id) const {
    return id >= class_base_ &&
           static_cast<int64_t>(id) < static_cast<int64_t>(class_base_) + class_count_;
  }

  proto::ClassNGramModelMetadata metadata_;
  int32_t class_base_ = 0;
  int32_t class_count_ = 0;
  MemoryChunk class_map_;
  const char* class_offsets_ = nullptr;
  const uint8_t* in_class_codes_ = nullptr;
  ScoreQuantizer quantizer_;
  int32_t max_word_id_ = 0;
  int32_t unknown_id_ = 0;
  std::unique_ptr<ClassBigramModelReader> inner_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

REGISTER_LANGUAGE_MODEL_READER(::i18n_input::engine::hmm::ClassNGramModelReader,
                               "ClassNGramModelReader",
                               "i18n/input/engine/hmm/internal/storage/class_ngram_model_reader");
REGISTER_LANGUAGE_MODEL_READER_ALIAS(
    "ClassNGramModelReader", "ClassNGramModel",
    "i18n/input/engine/hmm/internal/storage/class_ngram_model_reader");

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_CLASS_NGRAM_MODEL_READER_H_
