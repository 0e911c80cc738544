// Gives the token edge that the composition already uses for its range a fixed bonus, so the
// composition's own token comes first among the token candidates.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_

#include <cstdint>
#include <map>

#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/engine/composition_manager.h"
#include "i18n/input/engine/hmm/internal/engine/token_candidate_list.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class CompositionFirstTokenScoreProvider : public TokenCandidateStrategyScoreProvider,
                                           public CompositionManagerDelegate {
 public:
  static constexpr float kCompositionTokenScore = 1000.0f;

  // Maps each end vertex to the composition's last token ending there.
  void OnCompositionUpdated(CompositionManager* manager) override;
  // 1000 for an edge over a composition token's range whose token is that token's target (id,
  // language, flag); 0 otherwise.
  float GetScore(const TokenEdge& edge) override;

 private:
  // Borrowed from the composition's segments, valid until its next change (which tells us).
  std::map<int32_t, const SegmentToken*> tokens_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_
