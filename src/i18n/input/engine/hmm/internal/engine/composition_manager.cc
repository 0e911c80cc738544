#include "i18n/input/engine/hmm/internal/engine/composition_manager.h"

#include <algorithm>
#include <utility>

#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

CompositionManager::CompositionManager(const InputLattice* input_lattice,
                                       const StateLattice* state_lattice,
                                       ViterbiDecoder<DecodingState>* viterbi,
                                       const ConvertedStateRecorder* recorder,
                                       const SegmentBuilder* builder,
                                       CompositionManagerDelegate* delegate)
    : input_lattice_(input_lattice),
      state_lattice_(state_lattice),
      viterbi_(viterbi),
      recorder_(recorder),
      builder_(builder),
      delegate_(delegate) {}

void CompositionManager::Notify() {
  if (delegate_ != nullptr) delegate_->OnCompositionUpdated(this);
}

const Segment* CompositionManager::GetSegment(int index) const {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return &segments_[static_cast<size_t>(index)];
}

void CompositionManager::Clear() {
  segments_.clear();
  Notify();
}

bool CompositionManager::Update() {
  Clear();
  Rebuild();
  AppendTailSegment();
  Notify();
  return true;
}

bool CompositionManager::UpdateWithCandidate(const Candidate& candidate) {
  if (IsShowingCandidate(candidate)) return true;
  Clear();
  StatePath path;
  BuildStatePathWithCandidate(candidate, &path);
  RebuildFromPath(path);
  AppendTailSegment();
  Notify();
  return true;
}

bool CompositionManager::ShowState(const DecodingState& state) {
  segments_.clear();
  if (builder_ != nullptr) segments_.push_back(builder_->BuildFromState(state));
  Notify();
  return true;
}

bool CompositionManager::FindStatePath(int from, int to, StatePath* path) const {
  if (from == to) return true;
  if (state_lattice_ == nullptr) return false;
  const int count = state_lattice_->GetVertexCount();
  if (to > count || from > to || from < 0) return false;
  if (to != 0 && !state_lattice_->IsConnected(from, to)) return false;
  // One frame per vertex on the way back: the vertex, the next column index to try and the
  // state taken from it.
  struct Frame {
    int vertex;
    int next;
    const DecodingState* taken;
  };
  std::vector<Frame> stack = {{to, 0, nullptr}};
  // Vertices from which no path leads back to `from` in this search.
  std::vector<bool> dead(static_cast<size_t>(to) + 1, false);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const int v = top.vertex;
    const int kept = v < count ? state_lattice_->GetEdgeCount(v) : 0;
    const DecodingState* chosen = nullptr;
    while (top.next < kept) {
      const DecodingState& state = state_lattice_->GetEdge(v, top.next++);
      const int start = state.start_vertex;
      if (start < from || start > count) continue;
      if (start != 0 && !state_lattice_->IsConnected(from, start)) continue;
      if (start >= v || dead[static_cast<size_t>(start)]) continue;
      chosen = &state;
      break;
    }
    if (chosen == nullptr) {
      dead[static_cast<size_t>(v)] = true;
      stack.pop_back();
      continue;
    }
    top.taken = chosen;
    if (chosen->start_vertex == from) {
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) path->push_back(it->taken);
      return true;
    }
    stack.push_back({chosen->start_vertex, 0, nullptr});
  }
  return false;
}

bool CompositionManager::HasCompletePath(int* last) const {
  if (state_lattice_ == nullptr) return false;
  const int n = state_lattice_->GetVertexCount();
  if (n < 2 || n > 32768) return false;
  *last = n - 1;
  return state_lattice_->IsConnected(0, *last);
}

void CompositionManager::AppendConvertedPath(int start, int end, StatePath* path) const {
  if (recorder_ == nullptr) return;
  StatePath part;
  recorder_->GetConvertedStatePath(VertexRange(start, end), &part);
  path->insert(path->end(), part.begin(), part.end());
}

void CompositionManager::BuildBestStatePath(StatePath* path) const {
  int last = 0;
  if (!HasCompletePath(&last)) return;
  const int converted_end = recorder_ != nullptr ? recorder_->GetConvertedRange().second : 0;
  if (converted_end == 0) {
    FindStatePath(0, last, path);
    return;
  }
  AppendConvertedPath(0, converted_end, path);
  FindStatePath(converted_end, last, path);
}

bool CompositionManager::IsConsistentWithConversion(const Candidate& candidate) const {
  const int converted_end = recorder_ != nullptr ? recorder_->GetConvertedRange().second : 0;
  if (candidate.GetStartVertex() == converted_end) return true;
  auto converted = [this](const DecodingState* state) {
    return recorder_ != nullptr && recorder_->IsStateConverted(state);
  };
  if (!candidate.IsGroup()) return converted(candidate.state());
  for (const DecodingState* state : candidate.GetStates()) {
    if (state->start_vertex >= converted_end) return state->start_vertex == converted_end;
    if (!converted(state)) return false;
  }
  return true;
}

void CompositionManager::BuildStatePathWithCandidate(const Candidate& candidate,
                                                     StatePath* path) const {
  int last = 0;
  if (!HasCompletePath(&last)) return;
  const int converted_end = recorder_ != nullptr ? recorder_->GetConvertedRange().second : 0;
  const StatePath states = candidate.GetStates();
  const int start = candidate.GetStartVertex();
  const int end = candidate.GetEndVertex();
  int c = end;
  if (converted_end == 0) {
    FindStatePath(0, start, path);
    path->insert(path->end(), states.begin(), states.end());
  } else if (!IsConsistentWithConversion(candidate)) {
    AppendConvertedPath(0, converted_end, path);
    FindStatePath(converted_end, last, path);
    return;
  } else {
    if (start > 0) AppendConvertedPath(0, start, path);
    path->insert(path->end(), states.begin(), states.end());
    if (end < converted_end) AppendConvertedPath(end, converted_end, path);
    c = std::max(end, converted_end);
  }
  FindStatePath(c, last, path);
}

bool CompositionManager::IsShowingCandidate(const Candidate& candidate) const {
  const int start = candidate.GetStartVertex();
  auto first = std::find_if(segments_.begin(), segments_.end(),
                            [start](const Segment& segment) { return segment.start >= start; });
  if (first == segments_.end() || first->start != start) return false;
  if (!candidate.IsGroup()) return first->state == candidate.state();
  for (const DecodingState* state : candidate.GetStates()) {
    if (first == segments_.end() || first->state != state) return false;
    ++first;
  }
  return true;
}

void CompositionManager::Rebuild() {
  if (viterbi_ != nullptr) RebuildFromViterbi();
  if (segments_.empty()) {
    StatePath path;
    BuildBestStatePath(&path);
    RebuildFromPath(path);
  }
}

void CompositionManager::RebuildFromViterbi() {
  if (state_lattice_ == nullptr) return;
  const int n = state_lattice_->GetVertexCount();
  viterbi_->GetBestPaths(n == 0 ? 0 : n - 1, &best_paths_);
  if (!best_paths_.empty()) RebuildFromPath(best_paths_[0].values);
}

void CompositionManager::RebuildFromPath(const StatePath& path) {
  if (builder_ == nullptr) return;
  for (const DecodingState* state : path) {
    if (state != nullptr) segments_.push_back(builder_->BuildFromState(*state));
  }
}

void CompositionManager::AppendTailSegment() {
  if (input_lattice_ == nullptr || builder_ == nullptr) return;
  const int count = input_lattice_->GetVertexCount();
  if (segments_.empty() && count == 0) return;
  const int last = count == 0 ? 0 : count - 1;
  const int start = segments_.empty() ? 0 : segments_.back().end;
  if (start < last) segments_.push_back(builder_->BuildFromRange(start, last));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
