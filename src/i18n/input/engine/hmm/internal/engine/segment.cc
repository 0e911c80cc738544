/*
 * Builds segments from a decoded state or a bare input range, and keeps the state sequences of a
 * multi-state candidate. A state segment copies text, tokens and the converted flag at build time
 * but only points to its state. A group takes its vertices from its first sequence and its score
 * from the best one.
 */
#include "i18n/input/engine/hmm/internal/engine/segment.h"

#include <algorithm>

namespace i18n_input {
namespace engine {
namespace hmm {

bool Segment::IsFullyMatched() const {
  if (!convertible) return true;
  // A convertible segment without a state gets type 0 and so counts as fully matched.
  const int type = state != nullptr ? state->GetStateType() : 0;
  return type != StateInfoProviderInterface::kCompletionState && type != kCompletionGroupType;
}

Segment SegmentBuilder::BuildFromState(const DecodingState& state) const {
  Segment segment;
  segment.state = &state;
  segment.start = state.start_vertex;
  segment.end = state.end_vertex;
  segment.convertible = true;
  segment.targeted = false;
  state.GetString(&segment.converted_text);
  segment.converted = recorder_ != nullptr && recorder_->IsStateConverted(&state);
  if (token_builder_ != nullptr) token_builder_->AppendStateTokens(state, &segment.tokens);
  return segment;
}

Segment SegmentBuilder::BuildFromRange(int start, int end) const {
  Segment segment;
  segment.start = start;
  segment.end = end;
  segment.tokens.resize(1);
  SegmentToken::Build(&segment.tokens[0], token_builder_, VertexRange(start, end));
  return segment;
}

void CandidateStateGroup::AddSequence(const Sequence& states, float score) {
  // The first score replaces the initial 0; otherwise a first score of -5 would lose to it.
  score_ = sequences_.empty() ? score : std::max(score, score_);
  sequences_.push_back(states);
}

int CandidateStateGroup::GetStartVertex() const {
  if (sequences_.empty() || sequences_[0].empty()) return 0;
  return sequences_[0].front()->start_vertex;
}

int CandidateStateGroup::GetEndVertex() const {
  if (sequences_.empty() || sequences_[0].empty()) return 0;
  return sequences_[0].back()->end_vertex;
}

bool CandidateStateGroup::IsFromSingleDataSource(bool lenient) const {
  // A separate flag is needed because -1 could also be an index that a provider returns.
  bool seen = false;
  int source = -1;
  for (const Sequence& sequence : sequences_) {
    if (sequence.size() != 1) {
      if (lenient) continue;
      return false;
    }
    const DecodingState* state = sequence[0];
    if (state == nullptr || state->provider == nullptr ||
        (state->flags & DecodingState::kSingleSourceFlag) == 0) {
      return false;
    }
    const int index = GetStateDataSourceIndex(*state);
    if (seen && index != source) return false;
    seen = true;
    source = index;
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
