// Test support: a state provider that answers from tables, and a helper that fills a state
// lattice.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_TESTING_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace decoder_testing {

// Texts and types by entry id; a state without a text answers false.
class TableStateProvider : public StateInfoProviderInterface {
 public:
  bool GetString(const DecodingState& state, std::string* out) override {
    auto it = texts.find(state.entry_id);
    if (it == texts.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetEntryData(const DecodingState&, int16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return 0; }
  int GetStateType(const DecodingState& state) override {
    return confident.count(state.entry_id) != 0 ? kConfidentState : kDictionaryState;
  }

  std::map<uint64_t, std::string> texts;
  std::set<uint64_t> confident;
};

inline DecodingState MakeState(StateInfoProviderInterface* provider, uint64_t entry_id, int start,
                               int end, float total_score) {
  DecodingState state;
  state.provider = provider;
  state.entry_id = entry_id;
  state.start_vertex = static_cast<int16_t>(start);
  state.end_vertex = static_cast<int16_t>(end);
  state.total_score = total_score;
  return state;
}

// The visible state with this entry id, or null.
inline const DecodingState* FindState(const StateLattice& lattice, uint64_t id) {
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    for (int k = 0; k < lattice.GetEdgeCount(v); ++k) {
      if (lattice.GetEdge(v, k).entry_id == id) return &lattice.GetEdge(v, k);
    }
  }
  return nullptr;
}

}  // namespace decoder_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_TESTING_H_
