// The pieces of a reading of the input that the composition and the candidate lists hand out,
// the builder that makes them, and the state sequences of a multi-state candidate.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_SEGMENT_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_SEGMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The type a multi-state candidate has when every sequence ends in a completion.
constexpr int kCompletionGroupType = 6;
// The type of any other multi-state candidate.
constexpr int kStateGroupType = 1;

// The data-source index of a state; -1 for a state without provider.
inline int GetStateDataSourceIndex(const DecodingState& state) {
  return state.provider != nullptr ? state.provider->GetDataSourceIndex(state) : -1;
}

struct Segment {
  // True for a range segment; for a state segment, unless its state is a completion (type 4 or 6).
  bool IsFullyMatched() const;

  // The tokens of the state, or one token over the range.
  std::vector<SegmentToken> tokens;
  // Borrowed from the state lattice; null for a range segment.
  const DecodingState* state = nullptr;
  int32_t start = 0;
  int32_t end = 0;
  // The converted-state recorder holds the state as converted.
  bool converted = false;
  // True for a state segment.
  bool convertible = false;
  // The state's output string; empty for a range segment.
  std::string converted_text;
  bool targeted = false;
};

class SegmentBuilder {
 public:
  // Neither is owned; either may be null (nothing converted, no tokens).
  SegmentBuilder(const ConvertedStateRecorder* recorder, TokenBuilder* token_builder)
      : recorder_(recorder), token_builder_(token_builder) {}

  Segment BuildFromState(const DecodingState& state) const;
  // A segment without state holding one token over the range.
  Segment BuildFromRange(int start, int end) const;

 private:
  const ConvertedStateRecorder* const recorder_;
  TokenBuilder* const token_builder_;
};

// The state sequences of a multi-state candidate and the best score given to one of them.
class CandidateStateGroup {
 public:
  using Sequence = std::vector<const DecodingState*>;

  // The score becomes `score` for the first sequence, the larger of the two afterwards.
  void AddSequence(const Sequence& states, float score);
  // Back to no sequences, keeping the room of the sequence list.
  void Clear() {
    sequences_.clear();
    score_ = 0.0f;
  }
  // Of the first state (start) and last state (end) of the first sequence; 0 without one.
  int GetStartVertex() const;
  int GetEndVertex() const;
  // True without sequences. Strict: every sequence is one state with the single-source flag, all
  // of one data source. Lenient: sequences of other lengths are skipped. A state without
  // provider has no known data source and fails the test.
  bool IsFromSingleDataSource(bool lenient) const;

  const std::vector<Sequence>& sequences() const { return sequences_; }
  float score() const { return score_; }

 private:
  std::vector<Sequence> sequences_;
  float score_ = 0.0f;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_SEGMENT_H_
