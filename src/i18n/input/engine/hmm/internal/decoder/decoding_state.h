// The record of the state lattice: one lexicon entry, completion or confident text whose token
// path ends at a vertex, with the interface through which its producer answers for it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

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
  // Bits of `flags`.
  // The entry comes from a single data source.
  static constexpr uint8_t kSingleSourceFlag = 1 << 0;
  // The entry's second source score is not the missing-score sentinel.
  static constexpr uint8_t kSecondSourceScoreFlag = 1 << 1;
  // A word state for the path search (the Viterbi search takes only these).
  static constexpr uint8_t kWordStateFlag = 1 << 2;
  // The entry's key is complete.
  static constexpr uint8_t kCompleteKeyFlag = 1 << 3;
  // The entry's third flag byte.
  static constexpr uint8_t kEntryHeaderFlag = 1 << 4;
  // The token path holds a corrected token edge.
  static constexpr uint8_t kCorrectedFlag = 1 << 5;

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
  uint32_t token_path_offset() const { return token_path & 0xffffff; }
  uint32_t token_path_length() const { return token_path >> 24; }
  // Offset below 2^24, length at most 255 (StoreTokenPath makes sure).
  void set_token_path(uint32_t offset, uint32_t length) {
    token_path = (offset & 0xffffff) | (length << 24);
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

// The token paths of the states: per end vertex, runs of token-edge indices, each run starting
// with the edge ending at that vertex and going backwards.
using TokenPathPool = std::vector<std::vector<int16_t>>;

// Appends the indices as one run to the row of `end_vertex`, growing the pool; the run's offset.
// -1, with an ERROR line and nothing stored, when a state could not name the run (over 255
// edges, or an offset at 2^24 or beyond).
int StoreTokenPath(const std::vector<int16_t>& indices, int end_vertex, TokenPathPool* pool);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
