// LanguageModelWrapper: the keyboard decoder's language model over one of the input engine's
// n-gram models. Each term (a word as UTF-8) maps to a list of model word ids: its own id, or the
// ids of its alternative spellings when a term expander is set, read from a separate word-id
// table when one is given. The lists are kept in an LRU cache of 512 terms shared by the
// wrapper's scorers. A scorer scores the last `order` terms as the best n-gram over every
// combination of one id per term.
//
// A wrapper and its scorers are used by one thread at a time; scorers must not outlive it.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/gesture/internal/term_expander.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "inputmethod/keyboard/decoder/decoder-interface.h"
#include "util/cache/simple_lru_cache.h"

namespace i18n_input {
namespace engine {
namespace gesture {

class LanguageModelWrapper : public keyboard::decoder::LanguageModelInterface {
 public:
  typedef SimpleLRUCache<std::string, std::vector<uint32_t>> WordIdsCache;

  static constexpr int64_t kCacheSize = 512;
  // Id combinations tried by one TermsLogProb at most; the rest are skipped.
  static constexpr int kMaxCombinations = 1024;

  class LanguageModelScorerImpl : public keyboard::decoder::LanguageModelScorerInterface {
   public:
    LanguageModelScorerImpl(const LMBase* language_model, const hmm::WordIDTable* word_id_table,
                            WordIdsCache* cache,
                            const std::unique_ptr<TermExpanderInterface>* term_expander);
    ~LanguageModelScorerImpl() override;

    // Not supported: logs an error and returns -inf.
    float DecodedTermsLogProb(const std::vector<std::string>& terms) override;
    // The best NGramCost of the last `order` terms over their id combinations; -inf without a
    // model, without terms or when a term has no ids.
    float TermsLogProb(const std::vector<std::string>& terms) override;

    // The id list of `term`, from the cache or made and inserted; pinned until `pinned` is
    // released.
    std::vector<uint32_t>* WordIdsOf(const std::string& term, WordIdsCache::Pinned* pinned);

   private:
    int WordIdOf(const std::string& text) const;

    const LMBase* const language_model_;
    const hmm::WordIDTable* const word_id_table_;
    WordIdsCache* const cache_;
    // The wrapper's slot, so a replaced expander is never used.
    const std::unique_ptr<TermExpanderInterface>* const term_expander_;
    // Scratch, reused across calls: the current id combination, one id list per scored term, the
    // index chosen in each list.
    std::vector<uint32_t> word_ids_;
    std::vector<std::vector<uint32_t>*> alternatives_;
    std::vector<int32_t> choice_;
    // The cache entries of alternatives_, pinned during a call.
    std::vector<WordIdsCache::Pinned> pinned_;
    bool warned_combinations_ = false;
  };

  // Keeps both holders; either may be null.
  LanguageModelWrapper(hmm::RefPtr<hmm::LanguageModelReaderBase> language_model,
                       hmm::RefPtr<hmm::WordIDTable> word_id_table);
  ~LanguageModelWrapper() override;
  LanguageModelWrapper(const LanguageModelWrapper&) = delete;
  LanguageModelWrapper& operator=(const LanguageModelWrapper&) = delete;

  // A new scorer owned by the caller; the contexts are not used.
  keyboard::decoder::LanguageModelScorerInterface* CreateScorer(
      const std::string& context, const std::string& second_context) override;

  // Replaces the term expander (the old one is destroyed). Lists cached before stay.
  void SetTermExpander(std::unique_ptr<TermExpanderInterface> term_expander);

  WordIdsCache* cache() { return &word_ids_cache_; }

 private:
  const hmm::RefPtr<hmm::LanguageModelReaderBase> language_model_;
  const hmm::RefPtr<hmm::WordIDTable> word_id_table_;
  std::unique_ptr<TermExpanderInterface> term_expander_;
  WordIdsCache word_ids_cache_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_
