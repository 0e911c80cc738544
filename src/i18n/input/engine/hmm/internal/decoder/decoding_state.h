// The record of the state lattice: one lexicon entry, completion or confident text whose token
// path ends at a vertex, with the interface through which its producer answers for it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

struct DecodingState;

// Implemented by the state decoders: every question about a state goes to the decoder that made it.
class StateInfoProviderInterface {
 public:
  // State types.
  static constexpr int kDictionaryState = 2;
  static constexpr int kCompletionState = 4;
  static constexpr int kConfidentState = 7;

  virtual ~StateInfoProviderInterface() {}
  // The state's output text.
  virtual bool GetString(const DecodingState& state, std::string* out) = 0;
  // The entry's attribute value.
  virtual bool GetEntryData(const DecodingState& state, int16_t* out) = 0;
  virtual int GetDataSourceIndex(const DecodingState& state) = 0;
  virtual int GetStateType(const DecodingState& state) = 0;
};

struct DecodingState {
  // Forward to the provider; false without one.
  bool GetString(std::string* out) const {
    return provider != nullptr && provider->GetString(*this, out);
  }
  bool GetEntryData(int16_t* out) const {
    return provider != nullptr && provider->GetEntryData(*this, out);
  }
  int GetStateType() const { return provider != nullptr ? provider->GetStateType(*this) : 0; }
  bool IsAutoCompletion() const {
    return GetStateType() == StateInfoProviderInterface::kCompletionState;
  }

  // Id of the generation-model entry; its low byte is the dictionary index.
  uint64_t entry_id = 0;
  // The sub decoder that made the state; not owned.
  StateInfoProviderInterface* provider = nullptr;
  uint8_t flags = 0;
  int32_t word_id = 0;
  int32_t aux_value = 0;
  // Low 24 bits: offset into the token-path pool row of end_vertex; high 8 bits: edge count.
  uint32_t token_path = 0;
  int16_t start_vertex = 0;
  // The state is stored under this vertex.
  int16_t end_vertex = 0;
  float path_score = 0.0f;
  float entry_score = 0.0f;
  // The sort key.
  float total_score = 0.0f;
  float extra_score = 0.0f;
};

// Confident states first, then the higher total score; no further tie-break.
struct DecodingStateComparator {
  bool operator()(const DecodingState& a, const DecodingState& b) const {
    const bool a_confident = a.GetStateType() == StateInfoProviderInterface::kConfidentState;
    const bool b_confident = b.GetStateType() == StateInfoProviderInterface::kConfidentState;
    if (a_confident != b_confident) return a_confident;
    return a.total_score > b.total_score;
  }
};

using StateLattice = lib::lattice::Lattice<DecodingState, DecodingStateComparator, true>;

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
