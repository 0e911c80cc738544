/*
 * Scores a term sequence by turning its last terms into lists of word ids and keeping the highest
 * n-gram cost over the combinations of those ids. The wrapper owns the model, the id table, the
 * expander and the cache, and its scorers borrow them through raw pointers. Id lists live in the
 * shared cache, so a scorer pins each one before reading it and releases the pins when the
 * enumeration ends.
 */
#include "i18n/input/engine/gesture/internal/language_model_wrapper.h"

#include <cmath>
#include <utility>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace gesture {

namespace {

// Lower than any finite cost, so it serves both as the "no score" result and as the starting value
// of the search for the best.
constexpr float kImpossible = -INFINITY;

}  // namespace

// ---- LanguageModelScorerImpl

LanguageModelWrapper::LanguageModelScorerImpl::LanguageModelScorerImpl(
    const LMBase* language_model, const hmm::WordIDTable* word_id_table, WordIdsCache* cache,
    const std::unique_ptr<TermExpanderInterface>* term_expander)
    : language_model_(language_model),
      word_id_table_(word_id_table),
      cache_(cache),
      term_expander_(term_expander) {}

LanguageModelWrapper::LanguageModelScorerImpl::~LanguageModelScorerImpl() {}

float LanguageModelWrapper::LanguageModelScorerImpl::DecodedTermsLogProb(
    const std::vector<std::string>& /*terms*/) {
  LOG(ERROR) << "DecodedTermsLogProb is not implemented.";
  return kImpossible;
}

// The table wins when there is one. Without it the model must not be null, which TermsLogProb
// checks before any lookup.
int LanguageModelWrapper::LanguageModelScorerImpl::WordIdOf(const std::string& text) const {
  if (word_id_table_ != nullptr) {
    return word_id_table_->GetWordId(text.data(), static_cast<int>(text.size()));
  }
  return language_model_->GetWordId(text);
}

// The cache owns the returned list, so the pointer holds only while the pin does. An expander that
// gives no spellings yields an empty list, which is cached like any other.
std::vector<uint32_t>* LanguageModelWrapper::LanguageModelScorerImpl::WordIdsOf(
    const std::string& term, WordIdsCache::Pinned* pinned) {
  std::vector<uint32_t>* ids = cache_->Lookup(term, true, pinned);
  if (ids != nullptr) return ids;
  ids = new std::vector<uint32_t>();
  TermExpanderInterface* const expander = term_expander_->get();
  if (expander != nullptr) {
    for (const std::string& spelling :
         expander->Expand(term.data(), static_cast<int>(term.size()))) {
      ids->push_back(static_cast<uint32_t>(WordIdOf(spelling)));
    }
  } else {
    ids->push_back(static_cast<uint32_t>(WordIdOf(term)));
  }
  // Stays pinned for the caller, so no eviction during the call can take it.
  cache_->InsertPinned(term, ids, 1, pinned);
  return ids;
}

float LanguageModelWrapper::LanguageModelScorerImpl::TermsLogProb(
    const std::vector<std::string>& terms) {
  if (language_model_ == nullptr || terms.empty()) return kImpossible;
  const int order = language_model_->GetOrder();
  if (order <= 0) return kImpossible;
  const size_t count =
      terms.size() < static_cast<size_t>(order) ? terms.size() : static_cast<size_t>(order);
  // With order 3 and five terms, count is 3 and first is 2, so terms 2 to 4 are scored.
  const size_t first = terms.size() - count;

  // Every list stays pinned until the enumeration is over.
  alternatives_.resize(count);
  pinned_.resize(count);
  bool empty = false;
  for (size_t i = 0; i < count; ++i) {
    alternatives_[i] = WordIdsOf(terms[first + i], &pinned_[i]);
    // The loop goes on after an empty list, so that every slot of pinned_ is filled for the
    // release loop at the end.
    empty = empty || alternatives_[i]->empty();
  }

  float best = kImpossible;
  if (!empty) {
    word_ids_.resize(count);
    choice_.assign(count, 0);
    for (size_t i = 0; i < count; ++i) word_ids_[i] = (*alternatives_[i])[0];
    // Odometer order: the last term's list turns fastest.
    for (int tried = 1;; ++tried) {
      // Word ids are stored as uint32; the model reads the same bits as int.
      const float cost = language_model_->NGramCost(reinterpret_cast<const int*>(word_ids_.data()),
                                                    static_cast<int>(count), nullptr, nullptr);
      if (cost > best) best = cost;
      size_t i = count;
      // With lists of 2 and 3 ids, the choice after (0, 2) wraps the last place to 0 and moves the
      // first to 1, giving (1, 0). After (1, 2) both places wrap, i reaches 0 and the search ends
      // with 6 combinations tried.
      while (i > 0 && static_cast<size_t>(++choice_[i - 1]) == alternatives_[i - 1]->size()) {
        choice_[i - 1] = 0;
        word_ids_[i - 1] = (*alternatives_[i - 1])[0];
        --i;
      }
      if (i == 0) break;
      // Tested after the end check, so exactly 1024 combinations finish without a warning.
      if (tried == kMaxCombinations) {
        if (!warned_combinations_) {
          LOG(WARNING) << "Scoring stopped after " << kMaxCombinations << " word id combinations.";
          warned_combinations_ = true;
        }
        break;
      }
      // Only this place needs a new id, as those to its right were set back to their first id
      // while wrapping.
      word_ids_[i - 1] = (*alternatives_[i - 1])[choice_[i - 1]];
    }
  }

  // Reached with or without an enumeration, so an empty list leaves no entry pinned.
  for (size_t i = 0; i < count; ++i) cache_->ReleaseEntry(pinned_[i]);
  return best;
}

// ---- LanguageModelWrapper

LanguageModelWrapper::LanguageModelWrapper(hmm::RefPtr<hmm::LanguageModelReaderBase> language_model,
                                           hmm::RefPtr<hmm::WordIDTable> word_id_table)
    : language_model_(std::move(language_model)),
      word_id_table_(std::move(word_id_table)),
      word_ids_cache_(kCacheSize) {}

LanguageModelWrapper::~LanguageModelWrapper() {
  word_ids_cache_.Clear();
  term_expander_.reset();
}

keyboard::decoder::LanguageModelScorerInterface* LanguageModelWrapper::CreateScorer(
    const std::string& /*context*/, const std::string& /*second_context*/) {
  return new LanguageModelScorerImpl(language_model_.object(), word_id_table_.object(),
                                     &word_ids_cache_, &term_expander_);
}

void LanguageModelWrapper::SetTermExpander(std::unique_ptr<TermExpanderInterface> term_expander) {
  // The slot keeps its address, so existing scorers use the new expander for the next term not
  // found in the cache.
  term_expander_ = std::move(term_expander);
}

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
