// Which decoding states make up the part of the input the user has converted. The recorder keeps
// a second lattice beside the state lattice whose edges are the converted states; later decoding
// is held to it (the Viterbi feeding, the state compatible filter), and unconverting drops the
// tail of the conversion. The converted part is the range from 0 to the converted end, the
// converted lattice's last vertex.
//
// Converted entries point into the state lattice's lists. They stay valid only while the list of
// their end vertex is not changed: whoever truncates, re-decodes or reorders the states from a
// vertex at or before the converted end truncates this recorder there first. Builds with checks
// of that (all but Release) confirm it before every read.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONVERTED_STATE_RECORDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONVERTED_STATE_RECORDER_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/lib/lattice/lattice.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// One converted state: a pointer into the state lattice, with its vertices and the entry id it
// had when it was converted.
struct ConvertedState {
  int16_t start_vertex;
  int16_t end_vertex;
  const DecodingState* state;
  uint64_t entry_id;
};

// A full list evicts the state that starts earliest.
struct ConvertedStateComparator {
  bool operator()(const ConvertedState& a, const ConvertedState& b) const {
    return a.start_vertex > b.start_vertex;
  }
};

class ConvertedStateRecorder {
 public:
  // A candidate's state path: groups of states, each in order.
  using StatePath = std::vector<std::vector<const DecodingState*>>;

  // The state lattice is not owned.
  explicit ConvertedStateRecorder(const StateLattice* state_lattice);
  ConvertedStateRecorder(const ConvertedStateRecorder&) = delete;
  ConvertedStateRecorder& operator=(const ConvertedStateRecorder&) = delete;

  // Forgets the conversion, then limits the states kept per vertex (DecoderSetting
  // max_states_per_vertex).
  void SetMaxStatesPerVertex(int n);

  // (0, converted end).
  VertexRange GetConvertedRange() const;

  // Reachability in the converted lattice, where every vertex counts as reaching vertex 0.
  bool IsConnected(int from, int to) const;

  // Whether the range starts where the conversion can end and the states lead from its start to
  // its end and on to the state lattice's last vertex.
  bool IsRangeConvertible(const VertexRange& range) const;

  // Each `from` output is the vertex from which the engine rebuilds its composition.
  // Converts every state on some path through the range; the conversion after the range start is
  // dropped first, also when nothing is converted then.
  bool ConvertRange(const VertexRange& range, int* from);
  bool ConvertState(const DecodingState* state, int* from);
  // No groups converts nothing over the range (0, 0); an empty first group or a null state refuses
  // the path; later empty groups are skipped.
  bool ConvertStatePath(const StatePath& path, int* from);
  // Drops the conversion after the range start; the range must end at the converted end.
  bool UnconvertRange(const VertexRange& range, int* from);
  void Truncate(int vertex);

  // Appends the converted states ending at the vertex, in list order.
  bool GetConvertedStatesAt(int vertex, std::vector<const DecodingState*>* out) const;
  // Whether this very state object (by address) is converted.
  bool IsStateConverted(const DecodingState* state) const;
  // Inserts at the front of `out` the converted states leading from range.first to range.second,
  // first state first.
  bool GetConvertedStatePath(const VertexRange& range,
                             std::vector<const DecodingState*>* out) const;

  // Counts every change of the conversion, so readers can tell when their caches went stale.
  uint64_t change_count() const { return change_count_; }

 private:
  using ConvertedLattice = lib::lattice::Lattice<ConvertedState, ConvertedStateComparator, true>;

  int ConvertedVertexCount() const { return converted_.GetVertexCount(); }
  int ConvertedEnd() const { return converted_.GetLastVertex(); }
  // Keeps the first `count` vertices of the converted lattice.
  void TruncateConverted(int count);
  bool AddState(const DecodingState& state);
  // The converted state; checks first, except in Release builds, that it is still a visible state
  // of its end vertex with the entry id it had.
  const DecodingState* Read(const ConvertedState& entry) const;

  const StateLattice* state_lattice_;
  ConvertedLattice converted_;
  uint64_t change_count_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONVERTED_STATE_RECORDER_H_
