/*
 * Builds, cuts back, joins and prunes a graph whose nodes are sets of consumed substrokes. States
 * are added through a key lookup, so paths that reach the same key share one state, and a path
 * that completes the ink leads to end_. Edges are then hung between the states. For growing ink,
 * TruncateToSubstroke first reduces an old lattice to its settled part, and MergeFrom then moves
 * in what a fresh lattice has beyond it. The owning lists, the maps and the states' edge lists
 * describe the same objects, so a change to one has to be carried into the others.
 */
#include "research/handwriting/segmentation/lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/port/logging.h"
#include "research/handwriting/proto/recognizer_spec_fields.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {

namespace {

// Whether cut `index` exists and lies inside a stroke.
bool CutInsideStroke(const Cuts& cuts, int index) {
  // Cut i lies between substrokes i and i + 1. An index out of range counts as no cut, so callers
  // need not test for the ends of the ink.
  return index >= 0 && index < cuts.cuts_size() && cuts.cuts(index).point() != 0;
}

// Whether `set` reaches beyond `substroke`.
bool EndsBy(const IntervalSet& set, int substroke) {
  // An empty set passes for any substroke, so begin_ and the pre-context states, which have
  // consumed no ink, survive every truncation.
  return set.empty() || set.last() <= substroke;
}

}  // namespace

void SubInkInfo::SetTimeRange(const Ink& ink) {
  // Set first because of the early returns: lo and hi are stored only at the end, so a stroke
  // without times gives 0 and 0 even when strokes before it had times.
  min_time = max_time = 0.0f;
  if (ink.strokes_size() == 0) return;
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();
  for (const Stroke& stroke : ink.strokes()) {
    // One stroke without times leaves the piece without a time range.
    if (stroke.t_size() == 0) return;
    for (float t : stroke.t()) {
      if (t < lo) lo = t;
      if (t > hi) hi = t;
    }
  }
  min_time = lo;
  max_time = hi;
}

void SubInkInfo::ComputeStrokeCoverage(const Cuts& cuts) {
  starts_mid_stroke = false;
  whole_strokes = true;
  if (substrokes.empty()) return;
  const int first = substrokes.front().first;
  const int last = substrokes.last();
  // For the piece [2, 4) plus [6, 7) the outer cuts are 1 and 6 and the cuts at the gap are 3 and
  // 5. One of them inside a stroke is enough to make whole_strokes false.
  starts_mid_stroke = first > 0 && CutInsideStroke(cuts, first - 1);
  bool inner_boundary = starts_mid_stroke || CutInsideStroke(cuts, last);
  // At each gap between two intervals: the cut after the substroke before it and the cut before
  // the substroke after it.
  for (auto it = substrokes.begin(); !inner_boundary && it + 1 != substrokes.end(); ++it) {
    const int h = it->second - 1, g = (it + 1)->first;
    inner_boundary = CutInsideStroke(cuts, h) || CutInsideStroke(cuts, g - 1);
  }
  whole_strokes = !inner_boundary;
}

namespace {

// Serves both existing states and states that are only being looked for. The two texts must agree
// exactly, or a lookup would miss a registered state and a duplicate would be made.
std::string StateKey(const IntervalSet& previous_consumed, const IntervalSet& consumed,
                     const std::string& label, int32_t num_pre_context_consumed,
                     int32_t segmenter_id) {
  std::string key = previous_consumed.ToString();
  key += ':';
  key += consumed.ToString();
  key += ':';
  key += label;
  key += ':';
  key += std::to_string(num_pre_context_consumed);
  key += ':';
  key += std::to_string(segmenter_id);
  return key;
}

}  // namespace

std::string LatticeState::Key() const {
  return StateKey(previous_consumed, consumed, label, num_pre_context_consumed, segmenter_id);
}

SubInkInfo* LatticeState::GetSubInkInfo(const SegmentationLattice& lattice) {
  if (sub_ink_info_cache != nullptr) return sub_ink_info_cache;
  // A bigram state with previous_consumed [0, 2) and consumed [0, 5) looks up [2, 5). A plain
  // state has an empty previous_consumed and looks up everything it consumed. A miss is not
  // cached, so a later call can still find a sub-ink added in the meantime.
  IntervalSet last_character = consumed;
  last_character.Difference(previous_consumed);
  auto it = lattice.sub_ink_infos_by_key.find(last_character.ToString());
  if (it == lattice.sub_ink_infos_by_key.end()) return nullptr;
  sub_ink_info_cache = it->second;
  return sub_ink_info_cache;
}

SegmentationLattice::SegmentationLattice(const IntervalSet& all_substrokes) {
  states_.push_back(std::make_unique<LatticeState>());
  states_.push_back(std::make_unique<LatticeState>());
  // These pointers stay valid while states_ grows or is sorted, because moving a unique_ptr does
  // not move the object it owns.
  begin_ = states_[0].get();
  end_ = states_[1].get();
  end_->consumed = all_substrokes;
  for (LatticeState* state : {begin_, end_}) {
    states_by_key[state->Key()] = state;
    states_by_consumed[state->consumed.ToString()].push_back(state);
  }
}

std::pair<LatticeState*, bool> SegmentationLattice::Register(std::unique_ptr<LatticeState> state,
                                                             bool by_consumed) {
  // Taken before the move below, which leaves `state` empty.
  LatticeState* added = state.get();
  auto inserted = states_by_key.emplace(added->Key(), added);
  // A state of a key already taken is deleted on return.
  if (!inserted.second) return {inserted.first->second, false};
  if (by_consumed) states_by_consumed[added->consumed.ToString()].push_back(added);
  states_.push_back(std::move(state));
  return {added, true};
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddState(const LatticeState* source,
                                                                  const IntervalSet& added,
                                                                  int32_t num_pre_context_consumed,
                                                                  int32_t segmenter_id) {
  CHECK(num_pre_context_consumed == 0 || segmenter_id == -1)
      << "For constructing pre context states, segmenter_id needs to be set to -1, and when "
         "expanding merged states, num_pre_context_consumed needs to be set to 0";
  IntervalSet consumed = source->consumed;
  for (const IntervalSet::Interval& interval : added) consumed.Add(interval);
  // Completing the ink leads to end_ before any key is compared, so the pre-context count and the
  // segmenter id play no part in that case.
  if (consumed == end_->consumed) return {end_, false};
  // Found by key before anything is allocated: most calls reach a known state.
  std::string key = StateKey(IntervalSet(), consumed, "", num_pre_context_consumed, segmenter_id);
  auto found = states_by_key.find(key);
  if (found != states_by_key.end()) return {found->second, false};
  states_.push_back(std::make_unique<LatticeState>());
  LatticeState* state = states_.back().get();
  state->consumed = std::move(consumed);
  state->num_pre_context_consumed = num_pre_context_consumed;
  state->segmenter_id = segmenter_id;
  // The key was built with an empty previous set and an empty label, and the new state leaves both
  // fields at those defaults. Setting either here would make state->Key() differ from the
  // registered key, and truncation could no longer erase the entry.
  states_by_key.emplace(std::move(key), state);
  states_by_consumed[state->consumed.ToString()].push_back(state);
  return {state, true};
}

// Does not look for an equal edge: a second call with the same arguments adds a parallel edge.
// Features, segmenter ids and the kept flag start at their defaults and are the caller's to fill.
LatticeEdge* SegmentationLattice::AddEdge(LatticeState* source, LatticeState* target,
                                          SubInkInfo* sub_ink_info, const std::string& label) {
  edges_.push_back(std::make_unique<LatticeEdge>());
  LatticeEdge* edge = edges_.back().get();
  edge->sub_ink_info = sub_ink_info;
  edge->source_ = source;
  edge->target_ = target;
  edge->label = label;
  source->out_edges.push_back(edge);
  target->in_edges.push_back(edge);
  return edge;
}

LatticeEdge* SegmentationLattice::AddSubInkEdge(LatticeState* from, const IntervalSet& substrokes,
                                                const std::string& label, bool bigram,
                                                LatticeState** added) {
  const std::string key = substrokes.ToString();
  // A reference into the map: a new key yields a null entry that is filled in place, so later
  // edges over the same substrokes share this SubInkInfo whatever their source or label.
  SubInkInfo*& info = sub_ink_infos_by_key[key];
  if (info == nullptr) {
    sub_ink_infos_.push_back(std::make_unique<SubInkInfo>());
    info = sub_ink_infos_.back().get();
    info->substrokes = substrokes;
  }
  // A plain target's key has no label, so edges "a" and "b" over one piece meet in one state,
  // while bigram targets stay apart unless they complete the ink. Either kind starts again at
  // pre-context count 0.
  const std::pair<LatticeState*, bool> target = bigram
                                                    ? GetOrAddBigramState(from, substrokes, label)
                                                    : GetOrAddState(from, substrokes, 0, -1);
  *added = target.second ? target.first : nullptr;
  return AddEdge(from, target.first, info, label);
}

bool SegmentationLattice::FindOutEdge(const LatticeState* source, const IntervalSet& added,
                                      int32_t segmenter_id, LatticeEdge** edge) const {
  // The comparison is on the set reached, not on the piece the edge reads, so substrokes in
  // `added` that the source already consumed make no difference.
  IntervalSet reached = source->consumed;
  for (const IntervalSet::Interval& interval : added) reached.Add(interval);
  for (LatticeEdge* out : source->out_edges) {
    if (out->segmenter_id == segmenter_id && out->target().consumed == reached) {
      *edge = out;
      return true;
    }
  }
  *edge = nullptr;
  return false;
}

// Reads both ends of each edge, so edges_ must hold no null entry and no edge whose states are
// gone. The old list entries are cleared without being followed and may already dangle.
void SegmentationLattice::RebuildEdgeLists() {
  for (const std::unique_ptr<LatticeState>& state : states_) {
    state->in_edges.clear();
    state->out_edges.clear();
  }
  for (const std::unique_ptr<LatticeEdge>& edge : edges_) {
    edge->source_->out_edges.push_back(edge.get());
    edge->target_->in_edges.push_back(edge.get());
  }
}

OwnedEdges SegmentationLattice::ReplaceEdges(OwnedEdges edges) {
  // After the swap the parameter holds the former edges, which return to the caller still alive.
  edges_.swap(edges);
  RebuildEdgeLists();
  return edges;
}

OwnedEdges SegmentationLattice::KeepEdges(const std::vector<size_t>& order) {
  OwnedEdges kept;
  kept.reserve(order.size());
  // With edges e0, e1, e2 and order {2, 0}, the new list is e2, e0; the old one is left as null,
  // e1, null, and the erase below reduces it to e1. Each index must be in range and occur once,
  // since a repeated one would put a null edge into the list.
  for (size_t i : order) kept.push_back(std::move(edges_[i]));
  OwnedEdges others = ReplaceEdges(std::move(kept));
  others.erase(std::remove(others.begin(), others.end(), nullptr), others.end());
  return others;
}

void SegmentationLattice::SortByIds() {
  // Only the owning pointers move. States still at kUnsetId, the largest int32, go last, and equal
  // ids keep their order.
  std::stable_sort(
      states_.begin(), states_.end(),
      [](const std::unique_ptr<LatticeState>& a, const std::unique_ptr<LatticeState>& b) {
        return CompareStatesById(a.get(), b.get());
      });
  std::stable_sort(
      edges_.begin(), edges_.end(),
      [](const std::unique_ptr<LatticeEdge>& a, const std::unique_ptr<LatticeEdge>& b) {
        return CompareEdgesBySourceId(a.get(), b.get());
      });
}

// With last_substroke 4, a state that consumed [0, 5) stays and one that consumed [0, 6) goes. The
// removed lists keep their objects alive while keys and addresses are still read from them. An
// edge that stays also keeps its source, as long as the target's set includes the source's.
void SegmentationLattice::TruncateToSubstroke(int32_t last_substroke) {
  // What stays keeps its order in front; what is taken out goes at the end of this call.
  OwnedEdges removed_edges = TakeOut(&edges_, [last_substroke](const LatticeEdge* edge) {
    return !EdgeEndsBy(edge, last_substroke);
  });
  OwnedStates removed_states = TakeOut(&states_, [last_substroke](const LatticeState* state) {
    return !StateEndsBy(state, last_substroke);
  });
  OwnedSubInkInfos removed_infos = TakeOut(
      &sub_ink_infos_,
      [last_substroke](const SubInkInfo* info) { return !SubInkInfoEndsBy(info, last_substroke); });

  // Key() reads the state, so the entries have to be erased before DeleteStates.
  for (const std::unique_ptr<LatticeState>& state : removed_states) {
    states_by_key.erase(state->Key());
  }
  states_by_consumed.clear();
  for (const std::unique_ptr<LatticeState>& state : states_) {
    states_by_consumed[state->consumed.ToString()].push_back(state.get());
  }

  // A state left behind must not keep reading a deleted sub-ink.
  std::set<const SubInkInfo*> gone;
  for (const std::unique_ptr<SubInkInfo>& info : removed_infos) gone.insert(info.get());
  for (const std::unique_ptr<LatticeState>& state : states_) {
    if (gone.count(state->sub_ink_info_cache) != 0) state->sub_ink_info_cache = nullptr;
  }
  DeleteEdges(&removed_edges);
  DeleteStates(&removed_states);
  removed_infos.clear();
  // Until this call the surviving states may still list edges that were just deleted, so nothing
  // above may follow out_edges or in_edges.
  RebuildEdgeLists();

  // The former end_ may have been deleted. The search relies on the refilled out_edges, and the
  // order of states_ decides which state is taken.
  end_ = nullptr;
  for (const std::unique_ptr<LatticeState>& state : states_) {
    if (!state->out_edges.empty()) continue;
    if (end_ == nullptr) {
      end_ = state.get();
    } else {
      // The states are described by empty texts.
      LOG(ERROR) << "Ambiguous end_. More than one state without out_edges. "
                 << " First end: "
                 << ""
                 << " Second end: "
                 << "";
    }
  }

  // The map may still point at infos deleted above, so it is refilled from the survivors.
  sub_ink_infos_by_key.clear();
  for (const std::unique_ptr<SubInkInfo>& info : sub_ink_infos_) {
    sub_ink_infos_by_key[info->substrokes.ToString()] = info.get();
  }
  for (const std::unique_ptr<LatticeState>& state : states_) state->kept = true;
  // PruneEdgesByCost never drops a kept edge, so the settled part is not pruned again.
  for (const std::unique_ptr<LatticeEdge>& edge : edges_) edge->kept = true;
  for (const std::unique_ptr<SubInkInfo>& info : sub_ink_infos_) info->kept = true;
}

std::string SegmentationLattice::DebugString() const {
  return "states:" + std::to_string(states_.size()) + " edges:" + std::to_string(edges_.size()) +
         " subink_infos:" + std::to_string(sub_ink_infos_.size());
}

int32_t SegmentationLattice::GetOrAddFeatureIndex(const std::string& name) {
  // emplace leaves a known name's index alone. The size is taken before the name is appended, so
  // the third new name gets index 2 and feature_names[2] is that name.
  auto inserted = feature_index.emplace(name, static_cast<int32_t>(feature_names.size()));
  if (inserted.second) feature_names.push_back(name);
  return inserted.first->second;
}

void SegmentationLattice::GetFeatureWeights(const varkel::DecoderWeights& decoder_weights,
                                            std::vector<double>* weights) const {
  weights->clear();
  for (const std::string& name : feature_names) {
    weights->push_back(GetDecoderWeight(decoder_weights, name));
  }
}

// For the symbols a and b the result is begin_ -a-> count 1 -b-> count 2, and the ink's first
// edges then leave from the count 2 state. The count is part of the key, which keeps the chain
// states apart although none has consumed ink.
int SegmentationLattice::InsertPrecontext(const std::string& text, const LabelRewriter& rewriter,
                                          bool chain_kept) {
  if (text.empty()) return 0;
  std::vector<std::string> symbols;
  rewriter.SplitIntoSymbols(text, &symbols);
  const int n = static_cast<int>(symbols.size());
  if (n == 0) return 0;

  // The edges the ink starts with, before the chain's first edge joins them.
  const std::vector<LatticeEdge*> moved = begin_->out_edges;
  LatticeState* p = begin_;
  const IntervalSet nothing;
  for (int i = 0; i < n; ++i) {
    LatticeState* next = GetOrAddState(p, nothing, i + 1, -1).first;
    AddEdge(p, next, nullptr, symbols[i])->kept = chain_kept;
    p = next;
  }
  for (LatticeEdge* old : moved) {
    // The moved edge is a new object at the end of edges_, so each field AddEdge does not set is
    // copied by hand; a field added to LatticeEdge must be copied here as well.
    LatticeEdge* edge = AddEdge(p, old->target_, old->sub_ink_info, old->label);
    edge->features = old->features;
    edge->segmenter_ids = old->segmenter_ids;
    edge->segmenter_id = old->segmenter_id;
    edge->previous_segmenter_id = old->previous_segmenter_id;
    edge->kept = old->kept;
    auto& out = begin_->out_edges;
    // AddEdge has already listed the new edge at both ends, so removing the old one from both
    // lists keeps them right without RebuildEdgeLists.
    out.erase(std::find(out.begin(), out.end(), old));
    auto& in = old->target_->in_edges;
    in.erase(std::find(in.begin(), in.end(), old));
  }
  const std::set<const LatticeEdge*> replaced(moved.begin(), moved.end());
  // The returned list is discarded at once, which deletes the replaced edges; nothing may refer to
  // them by now.
  TakeOut(&edges_, [&replaced](const LatticeEdge* edge) { return replaced.count(edge) != 0; });
  return n;
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddSpaceState(const LatticeState* source,
                                                                       const std::string& label) {
  CHECK(" " == label || "\u200b" == label);
  auto state = std::make_unique<LatticeState>();
  state->consumed = source->consumed;
  state->previous_consumed = source->previous_consumed;
  // Both accepted characters are stored as " ", so they lead to the same state. Keeping the
  // source's previous_consumed lets GetSubInkInfo still find the last character's ink.
  state->label = " ";
  state->num_pre_context_consumed = source->num_pre_context_consumed;
  return Register(std::move(state), true);
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddBigramState(
    const LatticeState* source, const IntervalSet& substrokes, const std::string& label) {
  auto state = std::make_unique<LatticeState>();
  state->consumed = source->consumed;
  for (const IntervalSet::Interval& interval : substrokes) state->consumed.Add(interval);
  state->label = label;
  // Labels no longer matter once the ink is complete: all such paths share end_.
  if (state->consumed == end_->consumed) return {end_, false};
  if (!substrokes.empty()) {
    state->previous_consumed = source->consumed;
  } else {
    CHECK(" " == label || "\u200b" == label)
        << "Attempted to add a non-space bigram state with no substroke.";
    // A space consumes nothing, so the last character remains the source's: after "a" with
    // previous_consumed [0, 1), the new state has label "a " and the same previous_consumed.
    state->previous_consumed = source->previous_consumed;
    state->label = source->label + label;
  }
  return Register(std::move(state), !substrokes.empty());
}

void SegmentationLattice::MergeFrom(SegmentationLattice* fresh, int settled) {
  auto beyond = [settled](const IntervalSet& set) { return !set.empty() && set.last() > settled; };

  OwnedStates kept_states;
  for (std::unique_ptr<LatticeState>& state : fresh->states_) {
    // Whatever stays with `fresh` is still needed below, where edges read the keys of their old
    // sources.
    if (!beyond(state->consumed)) {
      kept_states.push_back(std::move(state));
      continue;
    }
    if (state.get() == fresh->end_) end_ = state.get();
    states_by_key[state->Key()] = state.get();
    // A cached sub-ink may be one that stays with the fresh lattice.
    state->sub_ink_info_cache = nullptr;
    states_.push_back(std::move(state));
  }

  OwnedEdges kept_edges;
  OwnedEdges orphans;
  for (std::unique_ptr<LatticeEdge>& owned : fresh->edges_) {
    LatticeEdge* edge = owned.get();
    // The target decides: an edge from a settled state to one beyond moves, and its source must
    // then be replaced by a state of this lattice.
    if (!beyond(edge->target_->consumed)) {
      kept_edges.push_back(std::move(owned));
      continue;
    }
    for (std::pair<int32_t, double>& feature : edge->features) {
      // Indices count per lattice: a name at 2 in `fresh` may be at 5 here, and the feature then
      // changes from 2 to 5. Each index must be valid in fresh->feature_names.
      feature.first = GetOrAddFeatureIndex(fresh->feature_names[feature.first]);
    }
    // This lattice's own sub-ink of the same set, before any copy is made: a moved edge never
    // reads an object that stays with the fresh lattice.
    if (edge->sub_ink_info != nullptr) {
      auto it = sub_ink_infos_by_key.find(edge->sub_ink_info->substrokes.ToString());
      if (it != sub_ink_infos_by_key.end()) edge->sub_ink_info = it->second;
    }
    LatticeState* source = edge->source_;
    // A source without consumed ink becomes begin_, whatever its pre-context count.
    if (source->consumed.empty()) {
      edge->source_ = begin_;
    } else if (!beyond(source->consumed)) {
      auto it = states_by_key.find(source->Key());
      if (it == states_by_key.end()) {
        orphans.push_back(std::move(owned));
        continue;
      }
      LatticeState* settled_source = it->second;
      edge->source_ = settled_source;
      edges_.push_back(std::move(owned));
      auto same = states_by_consumed.find(settled_source->consumed.ToString());
      if (same == states_by_consumed.end()) continue;
      // Other states here may have consumed the same substrokes under another label or segmenter.
      // Each gets its own copy of the edge, so its path can also continue into the new ink.
      for (LatticeState* other : same->second) {
        if (other == settled_source) continue;
        edges_.push_back(std::make_unique<LatticeEdge>());
        LatticeEdge* copy = edges_.back().get();
        copy->kept = edge->kept;
        copy->sub_ink_info = edge->sub_ink_info;
        copy->source_ = other;
        copy->target_ = edge->target_;
        copy->label = edge->label;
        copy->features = edge->features;
        copy->segmenter_id = edge->segmenter_id;
        copy->previous_segmenter_id = edge->previous_segmenter_id;
        copy->segmenter_ids = edge->segmenter_ids;
      }
      continue;
    }
    // A source beyond `settled` was moved along with the states, so its pointer is already right.
    edges_.push_back(std::move(owned));
  }
  if (!orphans.empty()) {
    LOG(ERROR) << "MergeFrom: dropped " << orphans.size()
               << " edges whose settled source state is not in the lattice";
    DeleteEdges(&orphans);
  }

  OwnedSubInkInfos kept_infos;
  for (std::unique_ptr<SubInkInfo>& info : fresh->sub_ink_infos_) {
    // A set known here keeps this lattice's object, and the duplicate stays with `fresh`. Edges
    // were redirected by the same lookup, so a moved edge reads an object that ends up in this
    // lattice.
    if (sub_ink_infos_by_key.emplace(info->substrokes.ToString(), info.get()).second) {
      sub_ink_infos_.push_back(std::move(info));
    } else {
      kept_infos.push_back(std::move(info));
    }
  }

  // The fresh lattice's lists keep only what it still owns (the moved entries are empty).
  fresh->states_.swap(kept_states);
  fresh->edges_.swap(kept_edges);
  fresh->sub_ink_infos_.swap(kept_infos);
  // States on both sides still list edges that changed owner or were deleted, so both lattices
  // need a refill, after the empty entries are gone.
  fresh->RebuildEdgeLists();
  RebuildEdgeLists();
}

namespace {

// Costs in ascending order with NaN last, so selection and comparison stay well defined.
bool CostLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

void SegmentationLattice::PruneEdgesByCost(const RecognizerSpec& spec, OwnedEdges* edges) const {
  const OverlappingSpec& o = spec.GetExtension(overlapping_spec);
  // With PruneFraction 0.75 and prune_ratio 0.5 this is 1 + 0.25 / -0.5 = 0.5. A prune_ratio of 1
  // divides by zero, and the range check on `product` then returns with the list untouched.
  const double fraction = 1.0 + (1.0 - PruneFraction(o)) / (o.prune_ratio() - 1.0);
  std::vector<double> weights;
  GetFeatureWeights(spec.decoder_weights(), &weights);
  std::vector<double> costs;
  for (const std::unique_ptr<LatticeEdge>& edge : *edges) {
    if (edge->kept) continue;
    double cost = 0.0;
    for (const std::pair<int32_t, double>& feature : edge->features) {
      // A feature without a weight adds nothing to the cost.
      if (feature.first >= 0 && static_cast<size_t>(feature.first) < weights.size()) {
        cost += weights[feature.first] * feature.second;
      }
    }
    costs.push_back(cost);
  }
  const size_t n = costs.size();
  const double product = static_cast<double>(n) * fraction;
  // Truncated toward zero only when it is a finite int32; anything else prunes nothing.
  if (!(product >= 1.0 && product < 2147483648.0)) return;
  // The check above ensures k >= 1, and n is then at least 1 too, so n - k is a valid index.
  const size_t k = std::min(n, static_cast<size_t>(static_cast<int32_t>(product)));
  std::vector<double> order = costs;
  std::nth_element(order.begin(), order.begin() + (n - k), order.end(), CostLess);
  // With 8 distinct costs and fraction 0.5, k is 4 and the threshold is the fifth smallest cost,
  // so five edges pass it.
  const double threshold = order[n - k];

  OwnedEdges result;
  OwnedEdges dropped;
  size_t cost_index = 0;
  for (size_t i = 0; i < edges->size();) {
    const LatticeEdge* first = (*edges)[i].get();
    if (first->kept) {
      result.push_back(std::move((*edges)[i]));
      ++i;
      continue;
    }
    size_t end = i + 1;
    // Only neighbours form a run, so edges between the same two states must be adjacent in the
    // list; a kept edge between them ends the run.
    while (end < edges->size() && !(*edges)[end]->kept &&
           (*edges)[end]->source_ == first->source_ && (*edges)[end]->target_ == first->target_) {
      ++end;
    }
    const double* run_costs = costs.data() + cost_index;
    size_t cheapest = 0;
    bool any = false;
    for (size_t t = 0; t < end - i; ++t) {
      if (CostLess(run_costs[t], run_costs[cheapest])) cheapest = t;
      if (run_costs[t] <= threshold) any = true;
    }
    for (size_t t = 0; t < end - i; ++t) {
      // With threshold 5, a run costing 7 and 9 keeps only the 7, so the link between its two
      // states is not lost. On a tie, or when all costs are NaN, the first edge stays.
      const bool keep = any ? run_costs[t] <= threshold : t == cheapest;
      (keep ? result : dropped).push_back(std::move((*edges)[i + t]));
    }
    // `costs` has no entries for kept edges, so this index advances only by the run's length.
    cost_index += end - i;
    i = end;
  }
  // The states' edge lists may point at the deleted edges until the caller's ReplaceEdges refills
  // them.
  DeleteEdges(&dropped);
  edges->swap(result);
}

void SegmentationLattice::DeleteEdges(OwnedEdges* edges) {
  if (edges != nullptr) edges->clear();
}

void SegmentationLattice::DeleteStates(OwnedStates* states) {
  if (states != nullptr) states->clear();
}

bool CompareStatesById(const LatticeState* a, const LatticeState* b) { return a->id() < b->id(); }

bool CompareEdgesBySourceId(const LatticeEdge* a, const LatticeEdge* b) {
  return a->source().id() < b->source().id();
}

bool StateEndsBy(const LatticeState* state, int substroke) {
  return EndsBy(state->consumed, substroke);
}

bool EdgeEndsBy(const LatticeEdge* edge, int substroke) {
  // Checking the target is enough, since its set includes what the source consumed.
  return EndsBy(edge->target().consumed, substroke);
}

bool SubInkInfoEndsBy(const SubInkInfo* info, int substroke) {
  return EndsBy(info->substrokes, substroke);
}

}  // namespace research_handwriting
