/*
 * Scores the junctions of a Viterbi search by mixing each state's own word score with a language
 * model's score. ApplySetting fixes the mixing weight and the path limit base, and
 * SetLanguageModel sizes the word buffers that GetTransitionScore fills. The model's answer to
 * UsesHistoryKey reflects whether histories come packed in a key or are read back from the path's
 * values. Without a model every word id is valid, the order is 1 and the states' own scores
 * decide.
 */
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"

#include <algorithm>
#include <cmath>

#include "i18n/input/engine/hmm/internal/storage/lm/log_add.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// probability_ is declared before both logarithms, so it already holds its default when they are
// computed.
NGramViterbiDecoderDelegate::NGramViterbiDecoderDelegate()
    : log_probability_(std::log(probability_)), log_complement_(std::log(1.0f - probability_)) {}

NGramViterbiDecoderDelegate::~NGramViterbiDecoderDelegate() {}

void NGramViterbiDecoderDelegate::ApplySetting(const proto::DecoderSetting& setting) {
  float p = setting.ngram_delegate_probability();
  // NaN counts as the lower bound.
  if (!(p >= 0.0001f)) p = 0.0001f;
  // Keeping p below 1 keeps log(1 - p) finite.
  if (p > 0.9999f) p = 0.9999f;
  probability_ = p;
  log_probability_ = static_cast<float>(std::log(static_cast<double>(p)));
  log_complement_ = static_cast<float>(std::log(1.0 - static_cast<double>(p)));
  path_limit_base_ = std::max(NgramPathLimitBase(setting), 0);
}

void NGramViterbiDecoderDelegate::SetLanguageModel(const LanguageModelReaderBase* model) {
  model_ = model;
  if (model_ == nullptr) {
    order_ = 1;
    return;
  }
  // The buffers hold exactly order_ entries, so GetTransitionScore must never ask for more values
  // than that.
  order_ = std::max(model_->GetOrder(), 1);
  history_.resize(order_);
  word_ids_.reset(new int[order_]);
  start_word_id_ = model_->GetSentenceStartWordId();
}

int NGramViterbiDecoderDelegate::GetOrder() { return model_ != nullptr ? order_ : 1; }

bool NGramViterbiDecoderDelegate::UsesHistoryKey() {
  return model_ != nullptr && model_->HasPackedHistory();
}

uint64_t NGramViterbiDecoderDelegate::GetInitialHistoryKey() {
  return model_ != nullptr ? model_->GetSentenceStartHistory() : 0;
}

bool NGramViterbiDecoderDelegate::IsValidTransition(
    const ViterbiTransition<DecodingState>& transition) {
  return model_ == nullptr || model_->IsValidWordId(transition.value().word_id);
}

bool NGramViterbiDecoderDelegate::IsCompletionState(const DecodingState& state) {
  return state.IsAutoCompletion();
}

// With base 77, vertex 2 gives 0.4 x 77 = 30.8, cut to 30, and vertex 10 gives 0.16 x 77 = 12.32,
// cut to 12.
int NGramViterbiDecoderDelegate::GetMaxPathsAt(int vertex) {
  if (vertex <= 1) return path_limit_base_;
  return static_cast<int>((0.6 / vertex + 0.1) * path_limit_base_);
}

float NGramViterbiDecoderDelegate::GetTransitionScore(
    const ViterbiTransition<DecodingState>& transition, uint64_t* new_key) {
  const DecodingState& state = transition.value();
  // Here the entry score counts unweighted, extra_score is not added and new_key is not written.
  if (model_ == nullptr) return state.path_score + state.entry_score;
  float lm_score;
  if (new_key != nullptr) {
    const uint64_t history = transition.source_key();
    lm_score = model_->HistoryWordCost(&history, state.word_id, new_key, nullptr);
  } else {
    // The last values of the path, newest first, at most the model's order of them (a history
    // length above it, before a Refresh, must not overrun the word buffer).
    const int wanted = std::min(std::max(transition.history_length(), 1), order_);
    const int placed = transition.GetRecentValues(wanted, history_.data());
    // Words run from oldest to newest, with missing ones filled by the start word. With order 3
    // and a path of one word 9, the buffer becomes (start, start, 9).
    for (int i = 0; i < order_ - placed; ++i) word_ids_[i] = start_word_id_;
    for (int i = 0; i < placed; ++i) word_ids_[order_ - 1 - i] = history_[i]->word_id;
    lm_score = model_->NGramCost(word_ids_.get(), order_, nullptr, nullptr);
  }
  const float own = state.entry_score + log_probability_;
  const float lm = lm_score + log_complement_;
  // Equals log(p x e^entry + (1 - p) x e^lm) plus the two remaining scores. If both inputs are -2,
  // the mix is -2 for any p.
  return LogAdd(own, lm) + state.path_score + state.extra_score;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
