// ComposedNGramModelReader: one base language model joined with sub-models that each own a
// contiguous range of word ids. The base model knows a sub-model only through its placeholder
// word: a word of a sub-model scores as the base model's score of the placeholder plus the
// sub-model's score of the word, and an n-gram whose history holds a sub-model's word is scored
// by that sub-model alone.
//
// Stored form (little-endian; the chunk's size is a non-zero multiple of 8):
//   0         u32 K, the number of sub-models
//   4         u32 offset, u32 size of the base model's region
//   12 + 16i  sub-model i: u32 offset, u32 size, u32 first id, u32 last id (inclusive), and its
//             placeholder id in the 4 bytes after those (entries are 16 bytes apart, so that is the
//             next entry's offset field, or for the last entry the 4 bytes after the table)
// Each region holds a typed blob of a registered reader, or else a bare bigram model.
//
// A load refuses a table (16 + 16K bytes) or a region that does not fit the chunk, and regions
// whose sizes add up past the chunk's (regions never share bytes), and builds the models into
// temporaries that replace the earlier ones only when every region loaded.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPOSED_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPOSED_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/language_model_params.pb.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class ComposedNGramModelReader : public LanguageModelReaderBase {
 public:
  struct Range {
    uint32_t first;
    uint32_t last;
    uint32_t placeholder;
  };

  ComposedNGramModelReader();
  ~ComposedNGramModelReader() override;

  std::string GetName() const override { return "i18n_input.engine.hmm.ComposedNGramModelReader"; }
  // The base model's text, else the first sub-model's that has one.
  std::string GetWord(int id) const override;
  int GetVocabularySize() const override { return Base(&LMBase::GetVocabularySize, 0); }
  int GetMaxWordId() const override { return Base(&LMBase::GetMaxWordId, -1); }
  int GetSentenceStartWordId() const override { return Base(&LMBase::GetSentenceStartWordId, -1); }
  int GetSentenceEndWordId() const override { return Base(&LMBase::GetSentenceEndWordId, -1); }
  int GetUnknownWordId() const override { return Base(&LMBase::GetUnknownWordId, -1); }
  int GetInvalidWordId() const override { return Base(&LMBase::GetInvalidWordId, -1); }
  int GetReservedWordId() const override { return Base(&LMBase::GetReservedWordId, -1); }
  uint64_t GetNullHistory() const override { return 0; }
  // 0: nothing in the system sets a sentence-start history for this model.
  uint64_t GetSentenceStartHistory() const override { return 0; }
  float NGramCost(const int* words, int nwords, uint64_t* new_history,
                  int* nwords_found) const override;
  bool FindHistory(const uint64_t*, int*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const int*, int) const override { return 0; }
  int GetOrder() const override { return Base(&LMBase::GetOrder, 0); }
  int GetMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  bool SupportsNextWordsLookup() const override { return true; }
  // Scores from a packed history (only when HasPackedHistory answers true).
  float HistoryWordCost(const uint64_t* old_history, int word, uint64_t* new_history,
                        int* nwords_found) const override;
  void LookupNGramNextWordsContinuedBackoff(const int* words, int nwords, int max_results,
                                            int* nresults, std::vector<int>* next_words,
                                            std::vector<float>* costs,
                                            std::vector<int>* orders) const override;
  // Not supported: logs and answers false.
  bool LoadModelFromFile(const std::string& path) override;
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override;
  // Only with word_id_bits set in the parameters (never, as the model is made here).
  bool HasPackedHistory() const override;
  bool IsValidWordId(int id) const override { return base_ && base_->IsValidWordId(id); }
  // The base model's id, else the first sub-model's id that differs from it.
  int GetWordIdFromChars(const char* chars, int length) const override;

  const LanguageModelReaderBase* base_model() const { return base_.get(); }
  const std::vector<Range>& ranges() const { return ranges_; }
  size_t sub_model_count() const { return sub_models_.size(); }

 private:
  int Base(int (LMBase::*get)() const, int none) const {
    return base_ ? (base_.get()->*get)() : none;
  }
  // The index of the first sub-model whose range holds the word, or -1.
  int SubModelIndex(int word) const;
  // The base model's score of sub-model `owner`'s placeholder in place of the last word, plus
  // the sub-model's score of the words. Out of line, so that NGramCost's common path stays lean.
  __attribute__((noinline)) float PlaceholderCost(int owner, const int* words, int nwords,
                                                  uint64_t* new_history, int* nwords_found) const;

  proto::ComposedNGramModelParams params_;
  std::unique_ptr<LanguageModelReaderBase> base_;
  std::vector<std::unique_ptr<LanguageModelReaderBase>> sub_models_;
  std::vector<Range> ranges_;
  std::set<uint32_t> placeholders_;
  // Every owned word id lies in [lowest_owned_, highest_owned_] (a span that may also hold ids
  // nobody owns: the exact test is SubModelIndex).
  uint32_t lowest_owned_ = UINT32_MAX;
  uint32_t highest_owned_ = UINT32_MAX;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

REGISTER_LANGUAGE_MODEL_READER(
    ::i18n_input::engine::hmm::ComposedNGramModelReader, "ComposedNGramModelReader",
    "i18n/input/engine/hmm/internal/storage/composed_ngram_model_reader");
REGISTER_LANGUAGE_MODEL_READER_ALIAS(
    "ComposedNGramModelReader", "ComposedNGramModelReader",
    "i18n/input/engine/hmm/internal/storage/composed_ngram_model_reader");

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPOSED_NGRAM_MODEL_READER_H_
