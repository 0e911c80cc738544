// The segmentation lattice: states are sets of consumed substrokes (IntervalSet), edges are
// character hypotheses over the substrokes a target consumes beyond its source, each reading one
// SubInkInfo. The lattice owns its states, edges and sub-ink infos through its three lists of
// unique_ptr; they refer to each other by plain pointers. An object leaves a list only by being
// deleted or moved into another owning list (TakeOut). States are found again by their Key,
// sub-inks by the text of their set.
//
//   SegmentationLattice lattice(all_substrokes);
//   LatticeState* added = nullptr;
//   LatticeEdge* edge = lattice.AddSubInkEdge(lattice.begin_, piece, "", false, &added);
//
// The lists are read through states(), edges() and sub_ink_infos(); every call that changes the
// edge list refills the states' edge lists itself. A lattice belongs to one thread;
// during edge recognition workers may fill distinct SubInkInfos at the same time.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_H_

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/util/interval_set.h"
#include "research/ocr/proto/decoder_options.pb.h"

namespace research_handwriting {

class LabelRewriter;
class LatticeEdge;
class SegmentationLattice;

// The id of a state the numbering has not reached.
constexpr int32_t kUnsetId = 2147483647;

// One distinct substroke set that some edge reads, with what recognition found for its ink.
class SubInkInfo {
 public:
  SubInkInfo() = default;
  SubInkInfo(const SubInkInfo&) = delete;
  SubInkInfo& operator=(const SubInkInfo&) = delete;

  // min_time and max_time from the time values of `ink` (the piece's own ink): 0 and 0 when it
  // has no strokes or a stroke without times.
  void SetTimeRange(const Ink& ink);
  // whole_strokes: no boundary of the piece lies at a cut inside a stroke (a cut whose point is
  // not 0); starts_mid_stroke: the piece begins at such a cut. An empty set is whole and does not
  // start mid-stroke; indices past the cuts name no cut.
  void ComputeStrokeCoverage(const Cuts& cuts);

  // Part of a lattice kept from an earlier, truncated lattice.
  bool kept = false;
  IntervalSet substrokes;
  BoundingBox bounding_box;
  float min_time = 0.0f;
  float max_time = 0.0f;
  // One response per base recognizer.
  RecognitionResponses labels;
  bool whole_strokes = false;
  bool starts_mid_stroke = false;
};

class LatticeState {
 public:
  LatticeState() = default;
  LatticeState(const LatticeState&) = delete;
  LatticeState& operator=(const LatticeState&) = delete;

  // previous_consumed ":" consumed ":" label ":" num_pre_context_consumed ":" segmenter_id,
  // e.g. ":[0, 3)::0:-1".
  std::string Key() const;
  // The sub-ink of the state's last character (consumed minus previous_consumed), cached; null
  // when the lattice has none for that set.
  SubInkInfo* GetSubInkInfo(const SegmentationLattice& lattice);

  int32_t id() const { return id_; }
  void set_id(int32_t id) { id_ = id; }

  bool kept = false;
  IntervalSet consumed;
  // In bigram states, the consumed set before the last character.
  IntervalSet previous_consumed;
  // The last character's label in bigram and space states.
  std::string label;
  int32_t num_pre_context_consumed = 0;
  std::vector<LatticeEdge*> out_edges;
  std::vector<LatticeEdge*> in_edges;
  int32_t id_ = kUnsetId;
  // Scratch of the numbering.
  int32_t pending_in_edges = 0;
  SubInkInfo* sub_ink_info_cache = nullptr;
  // The segmenter whose copy of the state this is after merged-state expansion, or -1.
  int32_t segmenter_id = -1;
};

class LatticeEdge {
 public:
  LatticeEdge() = default;
  LatticeEdge(const LatticeEdge&) = delete;
  LatticeEdge& operator=(const LatticeEdge&) = delete;

  const LatticeState& source() const { return *source_; }
  const LatticeState& target() const { return *target_; }
  bool IsAssociatedWithASegmenter() const { return segmenter_id != -1; }

  bool kept = false;
  // Null for pre-context and space edges.
  SubInkInfo* sub_ink_info = nullptr;
  LatticeState* source_ = nullptr;
  LatticeState* target_ = nullptr;
  std::string label;
  // (feature index into the lattice's feature_names, value).
  std::vector<std::pair<int32_t, double>> features;
  int32_t segmenter_id = -1;
  // Also called prev_segmenter_id.
  int32_t previous_segmenter_id = -1;
  // Segmenters allowed to label the edge (also called base_recognizers); empty for all.
  std::vector<int32_t> segmenter_ids;
};

// Owning lists of lattice objects.
using OwnedStates = std::vector<std::unique_ptr<LatticeState>>;
using OwnedEdges = std::vector<std::unique_ptr<LatticeEdge>>;
using OwnedSubInkInfos = std::vector<std::unique_ptr<SubInkInfo>>;

// Moves the objects of `list` for which `leaves(const T*)` holds, in their order, into the
// returned list (which deletes them when it goes); the others stay in their order.
template <typename T, typename Predicate>
std::vector<std::unique_ptr<T>> TakeOut(std::vector<std::unique_ptr<T>>* list, Predicate leaves) {
  const auto stays_end = std::stable_partition(
      list->begin(), list->end(),
      [&leaves](const std::unique_ptr<T>& object) { return !leaves(object.get()); });
  std::vector<std::unique_ptr<T>> taken(std::make_move_iterator(stays_end),
                                        std::make_move_iterator(list->end()));
  list->erase(stays_end, list->end());
  return taken;
}

class SegmentationLattice {
 public:
  // begin_ (nothing consumed) and end_ (every substroke in `all_substrokes` consumed).
  explicit SegmentationLattice(const IntervalSet& all_substrokes);
  // Deletes every state, edge and sub-ink info still listed.
  ~SegmentationLattice() = default;
  SegmentationLattice(const SegmentationLattice&) = delete;
  SegmentationLattice& operator=(const SegmentationLattice&) = delete;

  // The state reached from `source` by consuming `added`: end_ (false) when that completes the
  // ink, a registered state with the same key (false), or a new one (true). A pre-context count
  // and a segmenter id together are fatal.
  std::pair<LatticeState*, bool> GetOrAddState(const LatticeState* source, const IntervalSet& added,
                                               int32_t num_pre_context_consumed,
                                               int32_t segmenter_id);
  // A new edge, appended to edges_, the source's out_edges and the target's in_edges.
  LatticeEdge* AddEdge(LatticeState* source, LatticeState* target, SubInkInfo* sub_ink_info,
                       const std::string& label);
  // The edge reading `substrokes` from `from`, with its SubInkInfo found or made; the target is a
  // bigram state with `bigram`, else a plain state. `*added` receives the target when this call
  // created it, else null.
  LatticeEdge* AddSubInkEdge(LatticeState* from, const IntervalSet& substrokes,
                             const std::string& label, bool bigram, LatticeState** added);
  // The first out edge of `source` with `segmenter_id` whose target consumed exactly the union of
  // the source's set and `added`; null and false when none.
  bool FindOutEdge(const LatticeState* source, const IntervalSet& added, int32_t segmenter_id,
                   LatticeEdge** edge) const;
  // The owning lists, in their order; the objects themselves may be changed.
  const OwnedStates& states() const { return states_; }
  const OwnedEdges& edges() const { return edges_; }
  const OwnedSubInkInfos& sub_ink_infos() const { return sub_ink_infos_; }
  // Makes `edges` the edge list and refills every state's edge lists from it; returns the edges
  // listed before (deleted with the returned list unless kept).
  OwnedEdges ReplaceEdges(OwnedEdges edges);
  // Keeps the edges at the indices `order` of edges(), in that order, and refills the states'
  // edge lists; returns the others in their order.
  OwnedEdges KeepEdges(const std::vector<size_t>& order);
  // Moves the edges for which `leaves(const LatticeEdge*)` holds out of the list (TakeOut) and
  // refills the states' edge lists; returns them.
  template <typename Predicate>
  OwnedEdges TakeOutEdges(Predicate leaves) {
    OwnedEdges taken = TakeOut(&edges_, leaves);
    RebuildEdgeLists();
    return taken;
  }
  // TakeOut on the states and on the sub-inks; the indexes by key are the caller's to update.
  template <typename Predicate>
  OwnedStates TakeOutStates(Predicate leaves) {
    return TakeOut(&states_, leaves);
  }
  template <typename Predicate>
  OwnedSubInkInfos TakeOutSubInkInfos(Predicate leaves) {
    return TakeOut(&sub_ink_infos_, leaves);
  }
  // Stable-sorts the states by id and the edges by their source's id; the states' edge lists
  // keep their order.
  void SortByIds();
  // Cuts the lattice back to what lies within substrokes [0, last_substroke]: the states, edges
  // and sub-ink infos that read beyond it are deleted (the others keep their order), the first
  // state left without out edges becomes end_ (a second one is logged at ERROR), and everything
  // left is marked kept.
  void TruncateToSubstroke(int32_t last_substroke);
  // "states:N edges:N subink_infos:N".
  std::string DebugString() const;
  // The index of a feature name, registered with the next index when new.
  int32_t GetOrAddFeatureIndex(const std::string& name);
  // Replaces `weights` by the weight of every feature name, in index order.
  void GetFeatureWeights(const varkel::DecoderWeights& decoder_weights,
                         std::vector<double>* weights) const;

  // Puts the symbols of `text` (split by `rewriter`) in front of the ink as a chain of states
  // from begin_; begin_'s other edges move to the chain's last state, each keeping its kept
  // flag. The chain's edges are marked kept when `chain_kept` (the same chain was fed before).
  // Returns the symbol count.
  int InsertPrecontext(const std::string& text, const LabelRewriter& rewriter, bool chain_kept);
  // The state after a space (" " or U+200B; anything else is fatal) written after `source`.
  std::pair<LatticeState*, bool> GetOrAddSpaceState(const LatticeState* source,
                                                    const std::string& label);
  // The bigram state after the character `label` over `substrokes` (empty only for a space).
  std::pair<LatticeState*, bool> GetOrAddBigramState(const LatticeState* source,
                                                     const IntervalSet& substrokes,
                                                     const std::string& label);

  // The states registered with consumed set `consumed` (an empty list is registered when none).
  std::vector<LatticeState*>& StatesConsuming(const IntervalSet& consumed);

  // Incremental recognition: moves into this truncated lattice every state, edge and sub-ink of
  // `fresh` that reaches beyond substroke `settled`, joined to this lattice's settled states and
  // sub-inks. `fresh` keeps the rest and must only be destroyed afterwards.
  void MergeFrom(SegmentationLattice* fresh, int settled);
  // Drops the most expensive of the edges in `edges` that are not kept, by their weighted feature
  // cost under the decoder weights of `spec`, down to the fraction of OverlappingSpec's
  // PruneFraction and prune_ratio; every run of edges between the same two states keeps its
  // cheapest. Dropped edges are deleted; the caller makes the list the lattice's edges
  // (ReplaceEdges).
  void PruneEdgesByCost(const RecognizerSpec& spec, OwnedEdges* edges) const;

  // Delete every element and empty the list; null does nothing.
  static void DeleteEdges(OwnedEdges* edges);
  static void DeleteStates(OwnedStates* states);

  LatticeState* begin_ = nullptr;
  LatticeState* end_ = nullptr;
  // The number of states the last NumberStates reached.
  int32_t num_states = 0;
  std::unordered_map<std::string, LatticeState*> states_by_key;
  std::unordered_map<std::string, std::vector<LatticeState*>> states_by_consumed;
  std::unordered_map<std::string, SubInkInfo*> sub_ink_infos_by_key;
  // Also called the feature id map (GetOrAddFeatureIndex: GetFeatureId).
  std::unordered_map<std::string, int32_t> feature_index;
  std::vector<std::string> feature_names;

 private:
  // Refills every state's out_edges and in_edges from edges_, in order (also called
  // RebuildStateEdges).
  void RebuildEdgeLists();
  // Registers a new state under its key; when the key is taken, deletes it and returns the
  // registered one with false. `by_consumed` also lists it under its consumed set.
  std::pair<LatticeState*, bool> Register(std::unique_ptr<LatticeState> state, bool by_consumed);

  OwnedStates states_;
  OwnedEdges edges_;
  OwnedSubInkInfos sub_ink_infos_;
};

// Orders of the numbering's stable sorts.
bool CompareStatesById(const LatticeState* a, const LatticeState* b);
bool CompareEdgesBySourceId(const LatticeEdge* a, const LatticeEdge* b);
// Predicates of the truncation: nothing beyond `substroke` is consumed or read.
bool StateEndsBy(const LatticeState* state, int substroke);
bool EdgeEndsBy(const LatticeEdge* edge, int substroke);
bool SubInkInfoEndsBy(const SubInkInfo* info, int substroke);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_H_
