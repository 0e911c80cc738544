// HWRDecoder: a time-synchronous beam search over a labelled segmentation lattice. A path's cost
// adds, edge by edge, the weighted sum of the edge's features and the character language
// model's cost of its label, plus the cost of ending the text at the end state. Paths that reach
// one state with the same text and language-model history are merged (the cheaper stays); each
// step's expansion is split over the worker pool. The n-best list holds the distinct texts of
// the paths that reached the end state, cheapest first.
//
//   HWRDecoder decoder(lm, spec);                  // takes the language model (may be null)
//   std::vector<DecoderState> nbest;
//   decoder.TimeSyncDecode(&lattice, &nbest, &pool);
//
// Among equal costs the newer path wins, where newer means later in the step's processing order
// (position in the step's beam, then out-edge), whatever the number of workers: results do not
// depend on thread timing.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_HWR_DECODER_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_HWR_DECODER_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "mobile/thread/threadpool.h"
#include "research/handwriting/language/hwr_prodlm.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// One path of the beam.
class DecoderState {
 public:
  // The labels of the path's edges, concatenated.
  const std::string& Decoded() const { return decoded_; }
  // The byte length of each path edge's label.
  std::vector<int32_t> LabelLengths() const;
  // The sub-ink of each path edge; null for edges without ink.
  std::vector<SubInkInfo*> SubInkInfos() const;
  // "lattice_state_id:%lld cost:%f decoded:'%s'".
  std::string DebugString() const;

  // Position of the path's last state in the numbered state list.
  int64_t lattice_state_id = 0;
  double cost = 0;
  std::vector<LatticeEdge*> path;
  // The language model's history.
  std::deque<std::string> history;

 private:
  friend class HWRDecoder;

  // Empty path and text.
  void Clear();
  // Path and text become `parent`'s followed by `edge` (the history is left to the caller).
  void Extend(const DecoderState& parent, LatticeEdge* edge);

  std::string decoded_;
  // Order of processing within the step that inserted the state: its parent's position in the
  // step's beam and the out-edge index (-1 for a state carried over). Breaks cost ties.
  int32_t beam_position_ = 0;
  int32_t edge_index_ = 0;
};

class HWRDecoder {
 public:
  // Takes `language_model` (null: no language-model costs and no rescoring). The beam width is
  // RecognizerSpec beam_width when present (limited to 1..10000), else 100.
  HWRDecoder(HwrProdLM* language_model, const RecognizerSpec& spec);
  virtual ~HWRDecoder();
  HWRDecoder(const HWRDecoder&) = delete;
  HWRDecoder& operator=(const HWRDecoder&) = delete;

  // The language model's MapLM; without a language model, fatal.
  bool MapLM(int fd, int64_t offset, int64_t length);

  // Numbers `lattice` (its feature names may grow by the weighted names) and replaces `nbest`
  // with its best paths, cheapest first, at most RecognizerSpec max_results (at least one when any
  // path reaches the end state). `pool` must be running.
  void TimeSyncDecode(SegmentationLattice* lattice, std::vector<DecoderState>* nbest,
                      ThreadPool* pool);

  int32_t beam_width() const { return beam_width_; }
  bool has_language_model() const { return language_model_ != nullptr; }

  // What the tasks of one step share.
  struct ExpansionInput {
    const std::vector<DecoderState*>* current_beam;
    int32_t step;
    std::vector<DecoderState*>* next_beam;
    Mutex* step_mutex;
    const SegmentationLattice* lattice;
    CompletionCounter* counter;
    int32_t num_tasks;
    int64_t end_number;
    const std::vector<double>* weights;
    // The cost of the next beam's costliest state once the beam is full, else infinity. It only
    // falls during a step, so a candidate costlier than any value read is rejected unlocked.
    std::atomic<double> reject_above;
  };

 private:
  // Expands or carries over the current beam's states at positions index, index + K, ...
  void ExpandStates(ExpansionInput* input, int index);
  // Inserts `candidate` into `beam` (the caller holds the step mutex); returns the state to
  // recycle, or null. Keeps `reject_above` at the top's cost while the beam is full.
  DecoderState* InsertIntoBeam(DecoderState* candidate, std::vector<DecoderState*>* beam,
                               std::atomic<double>* reject_above) const;
  // The insertion itself.
  DecoderState* InsertIntoHeap(DecoderState* candidate, std::vector<DecoderState*>* beam) const;
  // The state pool, under its mutex.
  DecoderState* TakeState();
  void ReturnState(DecoderState* state);
  void ReturnStates(const std::vector<DecoderState*>& states);
  // A new state, owned by states_; the caller holds pool_mutex_ or is the constructor.
  DecoderState* MakeState() REQUIRES(pool_mutex_);
  // Empties the state and starts it at lattice state `number` with cost 0.
  void ResetState(DecoderState* state, int64_t number) const;
  // The edge's weighted feature sum.
  double EdgeCost(const LatticeEdge& edge, const std::vector<double>& weights) const;
  // Moves a result that the whole-text language-model cost favours to second place.
  void Rescore(std::vector<DecoderState*>* beam) const;
  // Whether `a` ranks below `b`: costlier, or as costly and processed earlier.
  static bool Worse(const DecoderState* a, const DecoderState* b);

  int32_t beam_width_;
  std::unique_ptr<HwrProdLM> language_model_;
  RecognizerSpec spec_;
  double default_weight_;
  // Every state made (the decoder owns them all), and the ones free for use.
  std::vector<std::unique_ptr<DecoderState>> states_ GUARDED_BY(pool_mutex_);
  std::vector<DecoderState*> pool_ GUARDED_BY(pool_mutex_);
  Mutex pool_mutex_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_HWR_DECODER_H_
