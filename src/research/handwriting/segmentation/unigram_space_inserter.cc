/*
 * Weaves optional space edges into a segmentation lattice and prices them by the gap and the pause
 * between the ink on either side of a state. The constructor counts substrokes per stroke, which
 * GapCost needs to recognise a state that ends inside a stroke. InsertSpaces measures both sides
 * of a state, asks GapCost for the price and lets AddSpaceEdges build the edges; a second sweep
 * normalises the ratio feature, since the mean gap is known only after the first. The ink and cuts
 * passed to InsertSpaces must be those given to the constructor.
 */
#include "research/handwriting/segmentation/unigram_space_inserter.h"

#include <algorithm>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

const char kSpace[] = " ";
const char kZeroWidthSpace[] = "\xe2\x80\x8b";
const char kRatioFeature[] = "UnigramWhitespaceRatioCost";

// Price of a space with no usable gap. With a positive gap scale and times in order, gap and pause
// can only lower it, by at most 2 for space, 1 for a long pause and 0.5 for the pause ratio.
constexpr double kBaseCost = 1.0;
constexpr double kSpatialCap = 2.0;
constexpr double kTimeWeight = 0.5;
constexpr double kLongPause = 1000.0;
constexpr double kLongPauseTerm = 1.0;
constexpr double kRatioScale = 1.0;

}  // namespace

UnigramSpaceInserter::UnigramSpaceInserter(double gap_scale, bool leading_space, bool insert_space,
                                           bool insert_zwsp, bool add_ratio_cost, const Ink& ink,
                                           const Cuts& cuts)
    : cuts_(cuts),
      gap_scale_(gap_scale),
      leading_space_(leading_space),
      insert_space_(insert_space),
      insert_zwsp_(insert_zwsp),
      add_ratio_cost_(add_ratio_cost) {
  // Leaving early keeps the counts empty, which InsertSpaces takes as the signal to add no edges.
  if (ink.strokes_size() == 0) return;
  std::vector<int32_t> counts(ink.strokes_size(), 0);
  // The first substroke starts without a cut, and each cut opens one more in its stroke. Three
  // strokes with cuts at the start of strokes 1 and 2 give 1, 1, 1; one stroke cut once gives 2.
  counts[0] = 1;
  for (const Cut& cut : cuts.cuts()) {
    if (cut.stroke() < 0 || cut.stroke() >= ink.strokes_size()) return;
    ++counts[cut.stroke()];
  }
  substrokes_per_stroke_.swap(counts);
}

double UnigramSpaceInserter::GapCost(const IntervalSet& consumed, const SubInkInfo& before,
                                     const SubInkInfo& after, double* gap, bool* splits) const {
  std::vector<int32_t> count(substrokes_per_stroke_.size(), 0);
  std::vector<int> substrokes;
  consumed.ToVector(&substrokes);
  for (int i : substrokes) {
    // Substroke i starts at cut i - 1, and substroke 0 at the start of the ink. An index beyond
    // the cuts belongs to no stroke and is skipped.
    const int32_t stroke =
        i == 0 ? 0 : (i - 1 < cuts_.cuts_size() ? cuts_.cuts(i - 1).stroke() : -1);
    if (stroke >= 0 && static_cast<size_t>(stroke) < count.size()) ++count[stroke];
  }
  for (size_t s = 0; s < count.size(); ++s) {
    // A stroke that is begun but not used up means the state lies inside it: with 1 of 2
    // substrokes consumed no space may follow. Untouched and complete strokes pass.
    if (count[s] > 0 && count[s] < substrokes_per_stroke_[s]) {
      *splits = true;
      return kBaseCost;
    }
  }
  *splits = false;
  const BoundingBox& bb = before.bounding_box;
  const BoundingBox& ab = after.bounding_box;
  // The subtraction is stored as float before it widens to double; the reference test compares the
  // exact bits of the gap.
  const float horizontal_gap = ab.min_x() - bb.max_x();
  *gap = horizontal_gap;
  const double size = BoundingBoxMaxSide(bb) + BoundingBoxMaxSide(ab);
  // Keeps the division below from a zero size. Touching or overlapping boxes get the base cost
  // however long the pause was.
  if (size <= 0.0 || *gap <= 0.0) return kBaseCost;
  const double pause = static_cast<double>(after.min_time) - before.max_time;
  const double span = static_cast<double>(after.max_time) - before.min_time;
  // The share of the whole writing time spent pausing; it is 0 when times are missing or run
  // backwards.
  const double ratio = span > 0.0 && pause > 0.0 ? pause / span : 0.0;
  const double long_pause = pause > kLongPause ? kLongPauseTerm : 0.0;
  // Gap 20 between boxes of side 10 at scale 1.4 gives 20 * 1.4 / 20 * 0.5 = 0.7, so a cost of 0.3
  // when there is no pause.
  const double spatial = std::min(*gap * gap_scale_ / size * (1.0 - kTimeWeight), kSpatialCap);
  return kBaseCost - spatial - (long_pause + ratio * kTimeWeight);
}

void UnigramSpaceInserter::AddSpaceEdges(SegmentationLattice* lattice, LatticeState* state,
                                         double cost, double gap) const {
  if (insert_space_) {
    std::vector<std::pair<std::string, double>> features = {
        {"LengthBonus", 1.0}, {"UnigramSpaceOffset", 1.0}, {"UnigramWhitespaceCost", cost}};
    // The raw gap is only a placeholder here; InsertSpaces turns it into the normalised ratio
    // afterwards.
    if (add_ratio_cost_) features.emplace_back(kRatioFeature, gap);
    AddSpaceState(lattice, state, kSpace, features);
  }
  // The order matters when both labels are on: they share one space state, so once the edge above
  // has made it, this call adds nothing.
  if (insert_zwsp_) {
    AddSpaceState(lattice, state, kZeroWidthSpace, {{"LengthBonus", 1.0}, {"UnigramZWSP", 1.0}});
  }
}

void UnigramSpaceInserter::InsertSpaces(const Ink& ink, const Cuts& cuts,
                                        SegmentationLattice* lattice) {
  // Both sizes are taken before anything is added. The loop then leaves out the space states
  // appended by this pass, and the ratio sweep leaves edges of earlier passes at their finished
  // values.
  const size_t num_states = lattice->states().size();
  const size_t first_new_edge = lattice->edges().size();
  double sum = 0.0;
  int count = 0;
  if (!substrokes_per_stroke_.empty()) {
    for (size_t i = 0; i < num_states; ++i) {
      LatticeState* s = lattice->states()[i].get();
      if (s == lattice->end_) continue;
      if (s == lattice->begin_) {
        // No ink lies before the begin state, so its space gets the fixed base cost and its zero
        // gap stays out of the mean.
        if (leading_space_) AddSpaceEdges(lattice, s, kBaseCost, 0.0);
        continue;
      }
      // States of the pre-context (kept from an earlier run) have no ink before them.
      if (s->num_pre_context_consumed > 0) continue;
      IntervalSet rest = lattice->end_->consumed;
      rest.Difference(s->consumed);
      SubInkInfo before, after;
      ComputeSubInkInfoForSet(ink, cuts, s->consumed, &before);
      ComputeSubInkInfoForSet(ink, cuts, rest, &after);
      double gap = 0.0;
      bool splits = false;
      const double cost = GapCost(s->consumed, before, after, &gap, &splits);
      if (splits) continue;
      AddSpaceEdges(lattice, s, cost, gap);
      // Overlaps are left out of the mean, so they can't pull it down or make it negative.
      if (gap > 0.0) {
        sum += gap;
        ++count;
      }
    }
  }
  const double mean = count > 0 ? sum / count : 0.0;
  if (!add_ratio_cost_) return;
  const int32_t ratio_id = lattice->GetOrAddFeatureIndex(kRatioFeature);
  for (size_t i = first_new_edge; i < lattice->edges().size(); ++i) {
    LatticeEdge* edge = lattice->edges()[i].get();
    // Copied ink edges also lie in this index range, so the label and the feature id pick out what
    // to rescale.
    if (edge->label != kSpace) continue;
    for (std::pair<int32_t, double>& feature : edge->features) {
      if (feature.first != ratio_id) continue;
      // Wider gaps make the feature more negative: gaps 10 and 30 have mean 20 and become -0.5 and
      // -1.5. A gap of zero or less becomes 0.
      feature.second =
          mean > 0.0 && feature.second > 0.0 ? -feature.second * (kRatioScale / mean) : 0.0;
    }
  }
}

void AddSpaceState(SegmentationLattice* lattice, LatticeState* state, const std::string& label,
                   const std::vector<std::pair<std::string, double>>& features) {
  const std::pair<LatticeState*, bool> space = lattice->GetOrAddSpaceState(state, label);
  // The flag tells whether the state is new. Leaving an existing one alone is what lets a repeated
  // pass add no duplicate edges.
  if (!space.second || space.first == state) return;
  // A snapshot taken before the edge to the space state exists; otherwise that edge would be
  // copied too and lead from the space state to itself.
  const std::vector<LatticeEdge*> out_edges = state->out_edges;
  for (const LatticeEdge* edge : out_edges) {
    LatticeEdge* copy =
        lattice->AddEdge(space.first, edge->target_, edge->sub_ink_info, edge->label);
    copy->features = edge->features;
  }
  // The null sub-ink marks an edge that consumes no ink.
  LatticeEdge* edge = lattice->AddEdge(state, space.first, nullptr, label);
  for (const auto& feature : features) {
    edge->features.emplace_back(lattice->GetOrAddFeatureIndex(feature.first), feature.second);
  }
}

void ComputeSubInkInfoForSet(const Ink& ink, const Cuts& cuts, const IntervalSet& substrokes,
                             SubInkInfo* out) {
  std::vector<int> ids;
  substrokes.ToVector(&ids);
  Ink piece;
  ExtractSubInk(ink, cuts, ids, &piece);
  out->substrokes = substrokes;
  if (ids.empty()) {
    // An empty set gets a box whose four sides are present and zero, not a box with unset fields.
    out->bounding_box.Clear();
    out->bounding_box.set_min_x(0.0f);
    out->bounding_box.set_min_y(0.0f);
    out->bounding_box.set_max_x(0.0f);
    out->bounding_box.set_max_y(0.0f);
  } else {
    InkBoundingBox(piece, &out->bounding_box);
  }
  out->SetTimeRange(piece);
}

}  // namespace research_handwriting
