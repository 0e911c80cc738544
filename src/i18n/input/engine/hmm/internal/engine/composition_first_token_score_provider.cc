#include "i18n/input/engine/hmm/internal/engine/composition_first_token_score_provider.h"

namespace i18n_input {
namespace engine {
namespace hmm {

void CompositionFirstTokenScoreProvider::OnCompositionUpdated(CompositionManager* manager) {
  tokens_.clear();
  if (manager == nullptr) return;
  for (const Segment& segment : manager->segments()) {
    for (const SegmentToken& token : segment.tokens) tokens_[token.end_vertex] = &token;
  }
}

float CompositionFirstTokenScoreProvider::GetScore(const TokenEdge& edge) {
  auto it = tokens_.find(edge.end_vertex);
  if (it == tokens_.end()) return 0.0f;
  const SegmentToken& token = *it->second;
  const bool same = token.start_vertex == edge.start_vertex && token.target.id == edge.token.id &&
                    token.target.language == edge.token.language &&
                    token.target.flag == edge.token.flag;
  return same ? kCompositionTokenScore : 0.0f;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
