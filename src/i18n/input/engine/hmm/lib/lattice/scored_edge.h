// The three leading fields every edge of the engine's lattices shares, and their order.

#ifndef I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_

#include <cstdint>

namespace i18n_input {
namespace engine {
namespace hmm {

// The edge the best-path recorders take; callers fill it with whichever score they record.
struct ScoredEdge {
  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0.0f;
};

// The order of the bounded edge lists of the input and token lattices and of the recorders: a
// ranks before b exactly when its score is greater. Nothing else is compared, so equal scores are
// unordered.
struct ScoredEdgeComparator {
  template <typename Edge>
  bool operator()(const Edge& a, const Edge& b) const {
    return a.score > b.score;
  }
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_LIB_LATTICE_SCORED_EDGE_H_
