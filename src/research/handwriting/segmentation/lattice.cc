#include "research/handwriting/segmentation/lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/port/logging.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {

namespace {

// Whether cut `index` exists and lies inside a stroke.
bool CutInsideStroke(const Cuts& cuts, int index) {
  return index >= 0 && index < cuts.cuts_size() && cuts.cuts(index).point() != 0;
}

// Whether `set` reaches beyond `substroke`.
bool EndsBy(const IntervalSet& set, int substroke) {
  return set.empty() || set.last() <= substroke;
}

}  // namespace

void SubInkInfo::SetTimeRange(const Ink& ink) {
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
  IntervalSet last_character = consumed;
  last_character.Difference(previous_consumed);
  auto it = lattice.sub_ink_infos_by_key.find(last_character.ToString());
  if (it == lattice.sub_ink_infos_by_key.end()) return nullptr;
  sub_ink_info_cache = it->second;
  return sub_ink_info_cache;
}

SegmentationLattice::SegmentationLattice(const IntervalSet& all_substrokes)
    : begin_(new LatticeState), end_(new LatticeState) {
  end_->consumed = all_substrokes;
  for (LatticeState* state : {begin_, end_}) {
    states_.push_back(state);
    states_by_key[state->Key()] = state;
    states_by_consumed[state->consumed.ToString()].push_back(state);
  }
}

SegmentationLattice::~SegmentationLattice() {
  DeleteStates(&states_);
  DeleteEdges(&edges_);
  for (SubInkInfo* info : sub_ink_infos_) delete info;
  sub_ink_infos_.clear();
}

std::pair<LatticeState*, bool> SegmentationLattice::Register(LatticeState* state,
                                                             bool by_consumed) {
  auto inserted = states_by_key.emplace(state->Key(), state);
  if (!inserted.second) {
    delete state;
    return {inserted.first->second, false};
  }
  if (by_consumed) states_by_consumed[state->consumed.ToString()].push_back(state);
  states_.push_back(state);
  return {state, true};
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddState(
    const LatticeState* source, const IntervalSet& added, int32_t num_pre_context_consumed,
    int32_t segmenter_id) {
  CHECK(num_pre_context_consumed == 0 || segmenter_id == -1)
      << "For constructing pre context states, segmenter_id needs to be set to -1, and when "
         "expanding merged states, num_pre_context_consumed needs to be set to 0";
  IntervalSet consumed = source->consumed;
  for (const IntervalSet::Interval& interval : added) consumed.Add(interval);
  if (consumed == end_->consumed) return {end_, false};
  // Found by key before anything is allocated: most calls reach a known state.
  std::string key = StateKey(IntervalSet(), consumed, "", num_pre_context_consumed, segmenter_id);
  auto found = states_by_key.find(key);
  if (found != states_by_key.end()) return {found->second, false};
  LatticeState* state = new LatticeState;
  state->consumed = std::move(consumed);
  state->num_pre_context_consumed = num_pre_context_consumed;
  state->segmenter_id = segmenter_id;
  states_by_key.emplace(std::move(key), state);
  states_by_consumed[state->consumed.ToString()].push_back(state);
  states_.push_back(state);
  return {state, true};
}

LatticeEdge* SegmentationLattice::AddEdge(LatticeState* source, LatticeState* target,
                                          SubInkInfo* sub_ink_info, const std::string& label) {
  LatticeEdge* edge = new LatticeEdge;
  edge->sub_ink_info = sub_ink_info;
  edge->source_ = source;
  edge->target_ = target;
  edge->label = label;
  edges_.push_back(edge);
  source->out_edges.push_back(edge);
  target->in_edges.push_back(edge);
  return edge;
}

LatticeEdge* SegmentationLattice::AddSubInkEdge(LatticeState* from, const IntervalSet& substrokes,
                                                const std::string& label, bool bigram,
                                                LatticeState** added) {
  const std::string key = substrokes.ToString();
  SubInkInfo*& info = sub_ink_infos_by_key[key];
  if (info == nullptr) {
    info = new SubInkInfo;
    info->substrokes = substrokes;
    sub_ink_infos_.push_back(info);
  }
  const std::pair<LatticeState*, bool> target =
      bigram ? GetOrAddBigramState(from, substrokes, label)
             : GetOrAddState(from, substrokes, 0, -1);
  *added = target.second ? target.first : nullptr;
  return AddEdge(from, target.first, info, label);
}

bool SegmentationLattice::FindOutEdge(const LatticeState* source, const IntervalSet& added,
                                      int32_t segmenter_id, LatticeEdge** edge) const {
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

void SegmentationLattice::RebuildEdgeLists() {
  for (LatticeState* state : states_) {
    state->in_edges.clear();
    state->out_edges.clear();
  }
  for (LatticeEdge* edge : edges_) {
    edge->source_->out_edges.push_back(edge);
    edge->target_->in_edges.push_back(edge);
  }
}

void SegmentationLattice::TruncateToSubstroke(int32_t last_substroke) {
  // Stable partitions: what stays keeps its order in front, the rest follows in order.
  auto edges_end = std::stable_partition(
      edges_.begin(), edges_.end(),
      [last_substroke](const LatticeEdge* edge) { return EdgeEndsBy(edge, last_substroke); });
  std::vector<LatticeEdge*> removed_edges(edges_end, edges_.end());
  edges_.erase(edges_end, edges_.end());
  auto states_end = std::stable_partition(
      states_.begin(), states_.end(),
      [last_substroke](const LatticeState* state) { return StateEndsBy(state, last_substroke); });
  std::vector<LatticeState*> removed_states(states_end, states_.end());
  states_.erase(states_end, states_.end());
  auto infos_end = std::stable_partition(
      sub_ink_infos_.begin(), sub_ink_infos_.end(),
      [last_substroke](const SubInkInfo* info) { return SubInkInfoEndsBy(info, last_substroke); });
  std::vector<SubInkInfo*> removed_infos(infos_end, sub_ink_infos_.end());
  sub_ink_infos_.erase(infos_end, sub_ink_infos_.end());

  for (const LatticeState* state : removed_states) states_by_key.erase(state->Key());
  states_by_consumed.clear();
  for (LatticeState* state : states_) {
    states_by_consumed[state->consumed.ToString()].push_back(state);
  }

  // A state left behind must not keep reading a deleted sub-ink.
  const std::set<const SubInkInfo*> gone(removed_infos.begin(), removed_infos.end());
  for (LatticeState* state : states_) {
    if (gone.count(state->sub_ink_info_cache) != 0) state->sub_ink_info_cache = nullptr;
  }
  DeleteEdges(&removed_edges);
  DeleteStates(&removed_states);
  for (SubInkInfo* info : removed_infos) delete info;
  RebuildEdgeLists();

  end_ = nullptr;
  for (LatticeState* state : states_) {
    if (!state->out_edges.empty()) continue;
    if (end_ == nullptr) {
      end_ = state;
    } else {
      // The states are described by empty texts.
      LOG(ERROR) << "Ambiguous end_. More than one state without out_edges. "
                 << " First end: " << "" << " Second end: " << "";
    }
  }

  sub_ink_infos_by_key.clear();
  for (SubInkInfo* info : sub_ink_infos_) sub_ink_infos_by_key[info->substrokes.ToString()] = info;
  for (LatticeState* state : states_) state->kept = true;
  for (LatticeEdge* edge : edges_) edge->kept = true;
  for (SubInkInfo* info : sub_ink_infos_) info->kept = true;
}

std::string SegmentationLattice::DebugString() const {
  return "states:" + std::to_string(states_.size()) + " edges:" + std::to_string(edges_.size()) +
         " subink_infos:" + std::to_string(sub_ink_infos_.size());
}

int32_t SegmentationLattice::GetOrAddFeatureIndex(const std::string& name) {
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
    LatticeEdge* edge = AddEdge(p, old->target_, old->sub_ink_info, old->label);
    edge->features = old->features;
    edge->segmenter_ids = old->segmenter_ids;
    edge->segmenter_id = old->segmenter_id;
    edge->previous_segmenter_id = old->previous_segmenter_id;
    edge->kept = old->kept;
    auto& out = begin_->out_edges;
    out.erase(std::find(out.begin(), out.end(), old));
    auto& in = old->target_->in_edges;
    in.erase(std::find(in.begin(), in.end(), old));
    edges_.erase(std::find(edges_.begin(), edges_.end(), old));
  }
  for (LatticeEdge* old : moved) delete old;
  return n;
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddSpaceState(const LatticeState* source,
                                                                       const std::string& label) {
  CHECK(" " == label || "\u200b" == label);
  LatticeState* state = new LatticeState;
  state->consumed = source->consumed;
  state->previous_consumed = source->previous_consumed;
  state->label = " ";
  state->num_pre_context_consumed = source->num_pre_context_consumed;
  return Register(state, true);
}

std::pair<LatticeState*, bool> SegmentationLattice::GetOrAddBigramState(
    const LatticeState* source, const IntervalSet& substrokes, const std::string& label) {
  LatticeState* state = new LatticeState;
  state->consumed = source->consumed;
  for (const IntervalSet::Interval& interval : substrokes) state->consumed.Add(interval);
  state->label = label;
  if (state->consumed == end_->consumed) {
    delete state;
    return {end_, false};
  }
  if (!substrokes.empty()) {
    state->previous_consumed = source->consumed;
  } else {
    CHECK(" " == label || "\u200b" == label)
        << "Attempted to add a non-space bigram state with no substroke.";
    state->previous_consumed = source->previous_consumed;
    state->label = source->label + label;
  }
  return Register(state, !substrokes.empty());
}

void SegmentationLattice::MergeFrom(SegmentationLattice* fresh, int settled) {
  auto beyond = [settled](const IntervalSet& set) { return !set.empty() && set.last() > settled; };

  std::vector<LatticeState*> kept_states;
  for (LatticeState* state : fresh->states_) {
    if (!beyond(state->consumed)) {
      kept_states.push_back(state);
      continue;
    }
    states_.push_back(state);
    if (state == fresh->end_) end_ = state;
    states_by_key[state->Key()] = state;
    // A cached sub-ink may be one that stays with the fresh lattice.
    state->sub_ink_info_cache = nullptr;
  }

  std::vector<LatticeEdge*> kept_edges;
  std::vector<LatticeEdge*> orphans;
  for (LatticeEdge* edge : fresh->edges_) {
    if (!beyond(edge->target_->consumed)) {
      kept_edges.push_back(edge);
      continue;
    }
    for (std::pair<int32_t, double>& feature : edge->features) {
      feature.first = GetOrAddFeatureIndex(fresh->feature_names[feature.first]);
    }
    // This lattice's own sub-ink of the same set, before any copy is made: a moved edge never
    // reads an object that stays with the fresh lattice.
    if (edge->sub_ink_info != nullptr) {
      auto it = sub_ink_infos_by_key.find(edge->sub_ink_info->substrokes.ToString());
      if (it != sub_ink_infos_by_key.end()) edge->sub_ink_info = it->second;
    }
    LatticeState* source = edge->source_;
    if (source->consumed.empty()) {
      edge->source_ = begin_;
    } else if (!beyond(source->consumed)) {
      auto it = states_by_key.find(source->Key());
      if (it == states_by_key.end()) {
        orphans.push_back(edge);
        continue;
      }
      LatticeState* settled_source = it->second;
      edge->source_ = settled_source;
      edges_.push_back(edge);
      auto same = states_by_consumed.find(settled_source->consumed.ToString());
      if (same == states_by_consumed.end()) continue;
      for (LatticeState* other : same->second) {
        if (other == settled_source) continue;
        LatticeEdge* copy = new LatticeEdge;
        copy->kept = edge->kept;
        copy->sub_ink_info = edge->sub_ink_info;
        copy->source_ = other;
        copy->target_ = edge->target_;
        copy->label = edge->label;
        copy->features = edge->features;
        copy->segmenter_id = edge->segmenter_id;
        copy->previous_segmenter_id = edge->previous_segmenter_id;
        copy->segmenter_ids = edge->segmenter_ids;
        edges_.push_back(copy);
      }
      continue;
    }
    edges_.push_back(edge);
  }
  if (!orphans.empty()) {
    LOG(ERROR) << "MergeFrom: dropped " << orphans.size()
               << " edges whose settled source state is not in the lattice";
    DeleteEdges(&orphans);
  }

  std::vector<SubInkInfo*> kept_infos;
  for (SubInkInfo* info : fresh->sub_ink_infos_) {
    if (sub_ink_infos_by_key.emplace(info->substrokes.ToString(), info).second) {
      sub_ink_infos_.push_back(info);
    } else {
      kept_infos.push_back(info);
    }
  }

  fresh->states_.swap(kept_states);
  fresh->edges_.swap(kept_edges);
  fresh->sub_ink_infos_.swap(kept_infos);
  // What stays with the fresh lattice lists only what it still owns.
  fresh->RebuildEdgeLists();
  RebuildEdgeLists();
}

namespace {

// Costs in ascending order with NaN last, so selection and comparison stay well defined.
bool CostLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

void SegmentationLattice::PruneEdgesByCost(const RecognizerSpec& spec,
                                           std::vector<LatticeEdge*>* edges) const {
  const OverlappingSpec& o = spec.GetExtension(overlapping_spec);
  const double fraction = 1.0 + (1.0 - o.option_16()) / (o.prune_ratio() - 1.0);
  std::vector<double> weights;
  GetFeatureWeights(spec.decoder_weights(), &weights);
  std::vector<double> costs;
  for (const LatticeEdge* edge : *edges) {
    if (edge->kept) continue;
    double cost = 0.0;
    for (const std::pair<int32_t, double>& feature : edge->features) {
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
  const size_t k = std::min(n, static_cast<size_t>(static_cast<int32_t>(product)));
  std::vector<double> order = costs;
  std::nth_element(order.begin(), order.begin() + (n - k), order.end(), CostLess);
  const double threshold = order[n - k];

  std::vector<LatticeEdge*> result;
  std::vector<LatticeEdge*> dropped;
  size_t cost_index = 0;
  for (size_t i = 0; i < edges->size();) {
    LatticeEdge* first = (*edges)[i];
    if (first->kept) {
      result.push_back(first);
      ++i;
      continue;
    }
    size_t end = i + 1;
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
      LatticeEdge* edge = (*edges)[i + t];
      const bool keep = any ? run_costs[t] <= threshold : t == cheapest;
      (keep ? result : dropped).push_back(edge);
    }
    cost_index += end - i;
    i = end;
  }
  DeleteEdges(&dropped);
  edges->swap(result);
}

void SegmentationLattice::DeleteEdges(std::vector<LatticeEdge*>* edges) {
  if (edges == nullptr) return;
  for (LatticeEdge* edge : *edges) delete edge;
  edges->clear();
}

void SegmentationLattice::DeleteStates(std::vector<LatticeState*>* states) {
  if (states == nullptr) return;
  for (LatticeState* state : *states) delete state;
  states->clear();
}

bool CompareStatesById(const LatticeState* a, const LatticeState* b) { return a->id() < b->id(); }

bool CompareEdgesBySourceId(const LatticeEdge* a, const LatticeEdge* b) {
  return a->source().id() < b->source().id();
}

bool StateEndsBy(const LatticeState* state, int substroke) {
  return EndsBy(state->consumed, substroke);
}

bool EdgeEndsBy(const LatticeEdge* edge, int substroke) {
  return EndsBy(edge->target().consumed, substroke);
}

bool SubInkInfoEndsBy(const SubInkInfo* info, int substroke) {
  return EndsBy(info->substrokes, substroke);
}

}  // namespace research_handwriting
