// The engine's Viterbi delegate over decoding states: a junction is worth the state's own word
// score mixed with an n-gram language model's score of the state's word after the path's
// history, in the probability domain, plus the state's path and extra scores.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_NGRAM_VITERBI_DECODER_DELEGATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_NGRAM_VITERBI_DECODER_DELEGATE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_delegate.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class NGramViterbiDecoderDelegate : public ViterbiDecoderDelegate<DecodingState> {
 public:
  NGramViterbiDecoderDelegate();
  ~NGramViterbiDecoderDelegate() override;

  float GetTransitionScore(const ViterbiTransition<DecodingState>& transition,
                           uint64_t* new_key) override;
  // B for v <= 1, else the integer part of (0.6 / v + 0.1) x B; never negative.
  int GetMaxPathsAt(int vertex) override;
  bool IsValidTransition(const ViterbiTransition<DecodingState>& transition) override;
  uint64_t GetInitialHistoryKey() override;
  bool UsesHistoryKey() override;
  int GetOrder() override;
  // A state of the auto-completion decoder; a state without provider is none.
  bool IsCompletionState(const DecodingState& state) override;

  // ngram_delegate_probability: the weight of the state's own score, cut to [0.0001, 0.9999];
  // NgramPathLimitBase: the path limit base.
  void ApplySetting(const proto::DecoderSetting& setting);
  // Borrowed; null scores without a language model.
  void SetLanguageModel(const LanguageModelReaderBase* model);

  float probability() const { return probability_; }
  float log_probability() const { return log_probability_; }
  float log_complement() const { return log_complement_; }

 private:
  float probability_ = 0.0001f;
  float log_probability_;
  float log_complement_;
  int path_limit_base_ = 0;
  const LanguageModelReaderBase* model_ = nullptr;
  std::vector<const DecodingState*> history_;
  std::unique_ptr<int[]> word_ids_;
  int order_ = 1;
  int start_word_id_ = -1;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_NGRAM_VITERBI_DECODER_DELEGATE_H_
