// The composition: the engine's current reading of the whole input as segments from vertex 0, one
// per state of the best state path (or of the path through a shown candidate), then one range
// segment over the input no state covers yet. Rebuilt whole after every change; a delegate hears
// of each rebuild.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_MANAGER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_impl.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename State>
class ViterbiDecoder;
class CompositionManager;

class CompositionManagerDelegate {
 public:
  virtual ~CompositionManagerDelegate() {}
  virtual void OnCompositionUpdated(CompositionManager* manager) = 0;
};

class CompositionManager {
 public:
  using StatePath = std::vector<const DecodingState*>;

  // None is owned; the Viterbi decoder and the delegate may be null.
  CompositionManager(const InputLattice* input_lattice, const StateLattice* state_lattice,
                     ViterbiDecoder<DecodingState>* viterbi, const ConvertedStateRecorder* recorder,
                     const SegmentBuilder* builder, CompositionManagerDelegate* delegate);
  CompositionManager(const CompositionManager&) = delete;
  CompositionManager& operator=(const CompositionManager&) = delete;

  // Destroys the segments; tells the delegate.
  void Clear();
  // Clear, the best path's segments and the tail segment; tells the delegate again.
  bool Update();
  // The same through the candidate; nothing (true) when the candidate is shown already.
  bool UpdateWithCandidate(const Candidate& candidate);
  // One segment of the state alone, no tail; tells the delegate once.
  bool ShowState(const DecodingState& state);

  const std::vector<Segment>& segments() const { return segments_; }
  int GetSegmentCount() const { return static_cast<int>(segments_.size()); }
  // Null outside the list.
  const Segment* GetSegment(int index) const;

  // Appends to *path the first state path from `from` to `to` in column order (states earliest
  // first); true on success, with nothing appended on failure. Iterative, remembering the
  // vertices that have no path back to `from`, so it runs in time linear in the lattice.
  bool FindStatePath(int from, int to, StatePath* path) const;
  // The converted path and the best continuation to the last vertex.
  void BuildBestStatePath(StatePath* path) const;
  bool IsConsistentWithConversion(const Candidate& candidate) const;
  void BuildStatePathWithCandidate(const Candidate& candidate, StatePath* path) const;
  bool IsShowingCandidate(const Candidate& candidate) const;

 private:
  // Whether the state lattice has between 2 and 32768 vertices and its last is reachable from 0.
  bool HasCompletePath(int* last) const;
  void AppendConvertedPath(int start, int end, StatePath* path) const;
  void Rebuild();
  void RebuildFromViterbi();
  void RebuildFromPath(const StatePath& path);
  void AppendTailSegment();
  void Notify();

  std::vector<Segment> segments_;
  // RebuildFromViterbi's paths, kept so that a rebuild reuses their storage.
  std::vector<ViterbiPath<DecodingState>> best_paths_;
  const InputLattice* const input_lattice_;
  const StateLattice* const state_lattice_;
  ViterbiDecoder<DecodingState>* const viterbi_;
  const ConvertedStateRecorder* const recorder_;
  const SegmentBuilder* const builder_;
  CompositionManagerDelegate* const delegate_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_COMPOSITION_MANAGER_H_
