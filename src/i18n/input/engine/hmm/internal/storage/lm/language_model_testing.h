// Test support: a language-model reader that answers every model operation with a neutral value,
// for tests and test doubles that override only what they exercise.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Loading fails by default, with false for a file and 0 bytes for a chunk, so a test double that
// has to load overrides LoadFromChunk, as NestingReader does. The largest word id of -1 goes with
// a vocabulary size of 0, and the special words have no id either.
class StubLanguageModelReader : public LanguageModelReaderBase {
 public:
  std::string GetName() const override { return "StubLanguageModelReader"; }
  std::string GetWord(int) const override { return ""; }
  int GetVocabularySize() const override { return 0; }
  int GetMaxWordId() const override { return -1; }
  int GetSentenceStartWordId() const override { return -1; }
  int GetSentenceEndWordId() const override { return -1; }
  int GetUnknownWordId() const override { return -1; }
  int GetInvalidWordId() const override { return -1; }
  int GetReservedWordId() const override { return -1; }
  uint64_t GetNullHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  // The output pointers are left unwritten, so a caller must not expect a history or a count back
  // from this call.
  float NGramCost(const int*, int, uint64_t*, int*) const override { return 0.0f; }
  // Every history unpacks to no words.
  bool FindHistory(const uint64_t*, int*, int* nwords) const override {
    *nwords = 0;
    // nwords is written without a null test and so must be given; the word buffer is untouched.
    return true;
  }
  uint64_t GetHistoryFromNGram(const int*, int) const override { return 0; }
  int GetOrder() const override { return 1; }
  int GetMaxOrder() const override { return -1; }
  void SetMaxOrder(int) override {}
  void LookupNGramNextWordsContinuedBackoff(const int*, int, int, int*, std::vector<int>*,
                                            std::vector<float>*, std::vector<int>*) const override {
  }
  bool LoadModelFromFile(const std::string&) override { return false; }
  using LanguageModelReaderBase::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk&, Status*) override { return 0; }
  // Goes through the virtual getter, so a subclass that overrides GetInvalidWordId changes this
  // answer as well. By default only -1 is invalid.
  bool IsValidWordId(int id) const override { return id != GetInvalidWordId(); }
  int GetWordIdFromChars(const char*, int) const override { return GetUnknownWordId(); }
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_LANGUAGE_MODEL_TESTING_H_
