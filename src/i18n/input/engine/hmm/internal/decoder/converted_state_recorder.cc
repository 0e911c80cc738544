/*
 * Edits and reads the converted lattice against the state lattice its entries come from. A
 * conversion is tested against both lattices first, then the converted lattice is cut back to the
 * vertex where the new part begins, and then states are added after that vertex, so a request that
 * fails the test leaves the old conversion as it was. The cut is also what advances the change
 * counter. Lookups by vertex or by state accept a vertex only if it still leads to the converted
 * end, and stored pointers pass through Read before they are handed out.
 */
#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"

#include <algorithm>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

ConvertedStateRecorder::ConvertedStateRecorder(const StateLattice* state_lattice)
    : state_lattice_(state_lattice) {}

void ConvertedStateRecorder::SetMaxStatesPerVertex(int n) {
  converted_.Clear();
  converted_.SetMaxEdgesPerVertex(n);
  ++change_count_;
}

VertexRange ConvertedStateRecorder::GetConvertedRange() const {
  return VertexRange(0, ConvertedEnd());
}

bool ConvertedStateRecorder::IsConnected(int from, int to) const {
  // Lets a conversion begin at 0 while the converted lattice is still empty, since
  // IsRangeConvertible asks for IsConnected(0, s) with s = 0.
  if (from >= 0 && to == 0) return true;
  return converted_.IsConnected(from, to);
}

bool ConvertedStateRecorder::IsRangeConvertible(const VertexRange& range) const {
  const int s = range.first;
  const int e = range.second;
  if (s < 0 || s > ConvertedVertexCount() || !IsConnected(0, s)) return false;
  const int n = state_lattice_->GetVertexCount();
  if (e < s || e > n) return false;
  if (e != 0 && !state_lattice_->IsConnected(s, e)) return false;
  if (n == 0) return e == 0;
  const int last = n - 1;
  if (e > last) return false;
  return last == 0 || state_lattice_->IsConnected(e, last);
}

void ConvertedStateRecorder::TruncateConverted(int count) {
  converted_.Truncate(count);
  ++change_count_;
}

// Keeps the address of its argument, so callers must pass the state lattice's own object and not a
// copy. It leaves the change count alone; the convert methods call TruncateConverted first, which
// counts for the whole edit.
bool ConvertedStateRecorder::AddState(const DecodingState& state) {
  return converted_.AddEdge(
      ConvertedState{state.start_vertex, state.end_vertex, &state, state.entry_id});
}

bool ConvertedStateRecorder::ConvertRange(const VertexRange& range, int* from) {
  if (!IsRangeConvertible(range)) return false;
  const int s = range.first;
  const int e = range.second;
  TruncateConverted(s + 1);
  int first = -1;
  if (state_lattice_->GetVertexCount() >= e) {
    // End vertices go upwards because a state is taken only if its start is already reached from s
    // in the converted lattice. With s = 2, a state from 2 to 3 is added, one from 1 to 3 is
    // skipped, and one from 3 to 4 then finds vertex 3 reached.
    for (int i = s + 1; i <= e; ++i) {
      if (e != 0 && !state_lattice_->IsConnected(i, e)) continue;
      for (int k = 0; k < state_lattice_->GetEdgeCount(i); ++k) {
        const DecodingState& state = state_lattice_->GetEdge(i, k);
        const int start = state.start_vertex;
        if (start < s || start > ConvertedVertexCount() || !IsConnected(s, start)) continue;
        if (AddState(state) && first < 0) first = i;
      }
    }
  }
  if (first < 0) return false;
  if (from != nullptr) *from = first;
  return true;
}

bool ConvertedStateRecorder::ConvertState(const DecodingState* state, int* from) {
  if (state == nullptr ||
      !IsRangeConvertible(VertexRange(state->start_vertex, state->end_vertex))) {
    return false;
  }
  TruncateConverted(state->start_vertex + 1);
  AddState(*state);
  if (from != nullptr) *from = state->end_vertex;
  return true;
}

bool ConvertedStateRecorder::ConvertStatePath(const StatePath& path, int* from) {
  VertexRange range(0, 0);
  if (!path.empty()) {
    const std::vector<const DecodingState*>& first = path.front();
    if (first.empty()) return false;
    // The whole path is searched for null states before anything is cut, so a null in a late group
    // cannot leave a half-replaced conversion.
    for (const std::vector<const DecodingState*>& group : path) {
      for (const DecodingState* state : group) {
        if (state == nullptr) return false;
      }
    }
    // Spans the first group alone: for the groups {0 to 1, 1 to 2} and {2 to 4} it is (0, 2), and
    // the later state extends the conversion past it.
    range = VertexRange(first.front()->start_vertex, first.back()->end_vertex);
  }
  if (!IsRangeConvertible(range)) return false;
  TruncateConverted(range.first + 1);
  int smallest_end = 0x7fffffff;
  for (const std::vector<const DecodingState*>& group : path) {
    if (group.empty()) continue;
    smallest_end = std::min<int>(smallest_end, group.front()->end_vertex);
    for (const DecodingState* state : group) AddState(*state);
  }
  if (from != nullptr) *from = smallest_end;
  return true;
}

bool ConvertedStateRecorder::UnconvertRange(const VertexRange& range, int* from) {
  const int s = range.first;
  const int e = range.second;
  if (e != ConvertedEnd() || s < 0 || s > ConvertedVertexCount() || !IsConnected(0, s) ||
      (s != e && !IsConnected(s, e))) {
    return false;
  }
  TruncateConverted(s + 1);
  if (from != nullptr) *from = s + 1;
  return true;
}

// Drops the vertex itself too, while UnconvertRange keeps its start: with the converted end at 5,
// Truncate(4) leaves the end at 3. Outside the converted vertices the change count stays as it is.
void ConvertedStateRecorder::Truncate(int vertex) {
  if (vertex >= 0 && vertex < ConvertedVertexCount()) TruncateConverted(vertex);
}

const DecodingState* ConvertedStateRecorder::Read(const ConvertedState& entry) const {
#ifndef NDEBUG
  bool visible = false;
  for (int k = 0; k < state_lattice_->GetEdgeCount(entry.end_vertex) && !visible; ++k) {
    visible = &state_lattice_->GetEdge(entry.end_vertex, k) == entry.state;
  }
  // The address is tested first, so entry.state is not dereferenced once the list no longer holds
  // it. The id test catches a different state stored at the same address.
  CHECK(visible && entry.state->entry_id == entry.entry_id)
      << ": a converted state ending at " << entry.end_vertex
      << " changed; truncate the recorder before re-decoding its vertices";
#endif
  return entry.state;
}

bool ConvertedStateRecorder::GetConvertedStatesAt(int vertex,
                                                  std::vector<const DecodingState*>* out) const {
  if (out == nullptr || vertex < 0 || vertex >= ConvertedVertexCount() ||
      converted_.GetEdgeCount(vertex) == 0 || !IsConnected(vertex, ConvertedEnd())) {
    return false;
  }
  for (int k = 0; k < converted_.GetEdgeCount(vertex); ++k) {
    out->push_back(Read(converted_.GetEdge(vertex, k)));
  }
  return !out->empty();
}

bool ConvertedStateRecorder::IsStateConverted(const DecodingState* state) const {
  if (state == nullptr || ConvertedVertexCount() == 0) return false;
  const int vertex = state->end_vertex;
  if (vertex > ConvertedEnd() || !IsConnected(vertex, ConvertedEnd())) return false;
  for (int k = 0; k < converted_.GetEdgeCount(vertex); ++k) {
    if (converted_.GetEdge(vertex, k).state == state) {
      Read(converted_.GetEdge(vertex, k));
      return true;
    }
  }
  return false;
}

bool ConvertedStateRecorder::GetConvertedStatePath(const VertexRange& range,
                                                   std::vector<const DecodingState*>* out) const {
  const int a = range.first;
  const int b = range.second;
  const int count = ConvertedVertexCount();
  if (out == nullptr || a >= b || b > ConvertedEnd() || a < 0 || a > count || !IsConnected(0, a) ||
      !IsConnected(a, b)) {
    return false;
  }
  std::vector<const DecodingState*> backward;
  int h = b;
  while (h > a) {
    if (h >= count) return false;
    const ConvertedState* found = nullptr;
    // Takes the first listed state whose start can be reached from a; without that test the walk
    // back could enter a branch that never arrives at a.
    for (int k = 0; k < converted_.GetEdgeCount(h) && found == nullptr; ++k) {
      const ConvertedState& entry = converted_.GetEdge(h, k);
      const int start = entry.start_vertex;
      if (start == a || (start > a && start <= count && IsConnected(a, start))) found = &entry;
    }
    if (found == nullptr) return false;
    backward.push_back(Read(*found));
    h = found->start_vertex;
  }
  out->insert(out->begin(), backward.rbegin(), backward.rend());
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
