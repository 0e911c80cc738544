/*
 * Scores unkept edges by the shape and position of their ink and drops the highest-scoring share
 * where both end states can spare an edge. The number to drop is settled first; one PruneContext
 * then serves all the scoring, with its scratch parts rewritten for each edge. Edges leave the
 * states' lists one at a time, so later choices see earlier removals, and sub-ink records without
 * a reader go last.
 */
#include "research/handwriting/segmentation/lattice_pruning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

// k cuts make k + 1 substrokes, substroke i lying between cut i - 1 and cut i. The ink is copied
// once here, so scoring replaces only the substroke ids.
PruneContext::PruneContext(const RecognizerSpec& spec, const Ink& ink, const Cuts& cuts,
                           const SegmentationLattice& lattice)
    : ink(&ink),
      cuts(&cuts),
      lattice(&lattice),
      num_cuts(cuts.cuts_size()),
      num_substrokes(cuts.cuts_size() + 1),
      max_substrokes_per_edge(spec.GetExtension(overlapping_spec).max_substrokes_per_edge()) {
  *sub_ink.mutable_ink() = ink;
  *sub_ink.mutable_cuts() = cuts;
  InkBoundingBox(ink, &ink_box);
  ink_height = ink_box.max_y() - ink_box.min_y();
  ink_width = ink_box.max_x() - ink_box.min_x();
}

double ScoreSubInkForPruning(PruneContext* context, const LatticeEdge& edge) {
  std::vector<int> ids;
  edge.sub_ink_info->substrokes.ToVector(&ids);
  const int n = static_cast<int>(ids.size());
  // Negated for the ranking, this becomes the largest key, so the whole ink is considered last.
  if (n == context->num_substrokes) return -std::numeric_limits<double>::max();
  const float f = static_cast<float>(n) / static_cast<float>(context->max_substrokes_per_edge);

  const Cuts& cuts = *context->cuts;
  std::map<int, std::vector<int>> by_stroke;
  int c0 = 0, c1 = 0, c3 = 0;
  auto count = [&](int cut) {
    if (cut < 0 || cut >= cuts.cuts_size()) return;
    switch (cuts.cuts(cut).type()) {
      case Cut::STROKE_BOUNDARY:
        ++c0;
        break;
      case Cut::MINIMUM:
        ++c1;
        break;
      case Cut::BETWEEN:
        ++c3;
        break;
      default:
        break;
    }
  };
  // Counts only the cuts at the ends of a run of consecutive ids, which relies on ids being in
  // ascending order. With 3 cuts, ids {1, 2} count cuts 0 and 2, while cut 1 lies inside the run.
  for (int i = 0; i < n; ++i) {
    const int id = ids[i];
    if (id < 0 || id > context->num_cuts) continue;
    by_stroke[SegmentStartStroke(cuts, id)].push_back(id);
    if (id > 0 && (i == 0 || ids[i - 1] != id - 1)) count(id - 1);
    if (id != context->num_cuts && (i == n - 1 || ids[i + 1] != id + 1)) count(id);
  }
  const int s = static_cast<int>(by_stroke.size());
  int g = 0;
  for (auto& entry : by_stroke) {
    std::vector<int>& list = entry.second;
    std::sort(list.begin(), list.end());
    // Ids 1 and 3 of one stroke add a gap of 1; ids of different strokes sit in different lists
    // and add none.
    for (size_t j = 1; j < list.size(); ++j) g += list[j] != list[j - 1] + 1;
  }

  context->sub_ink.mutable_substroke_ids()->Clear();
  for (int id : ids) context->sub_ink.add_substroke_ids(id);
  SubInkToInk(context->sub_ink, &context->sub_ink_ink);
  InkBoundingBox(context->sub_ink_ink, &context->sub_ink_box);
  const BoundingBox& box = context->sub_ink_box;
  const float height = box.max_y() - box.min_y();
  const float width = box.max_x() - box.min_x();
  const float eps = context->epsilon;
  float rh = 0.0f, rw = 0.0f;
  // One flat extent zeroes both ratios: a piece 6 wide and 0 high gets rh = rw = 0. The test also
  // keeps the divisors from being zero.
  if (context->ink_height > eps && height > eps && width > eps && context->ink_width > eps) {
    rh = height / context->ink_height;
    rw = width / context->ink_width;
  }
  const bool from_begin = &edge.source() == context->lattice->begin_;
  const bool to_end = &edge.target() == context->lattice->end_;
  double score = 2.891209014548607 * f;
  score += 0.7354997005001171 * s;
  score += -0.1259621541308428 * c0;
  score += 0.3929713755098917 * c1;
  score += 0.5991676074798545 * c3;
  score += 0.06817815717817259 * g;
  score += -1.1186180806407648 * (from_begin ? 1 : 0);
  score += -0.5265330010631663 * (to_end ? 1 : 0);
  score += -0.18033225838885278 * CountIntersections(context->sub_ink_ink);
  score += -0.19437723161423864 * CountDots(context->sub_ink_ink);
  score += -0.6034108368571334 * rh;
  score += 1.7976450367890766 * rw;
  return score;
}

void PruneSegmentationLattice(SegmentationLattice* lattice, const RecognizerSpec& spec,
                              const Ink& ink, const Cuts& cuts) {
  const double share = spec.GetExtension(overlapping_spec).prune_ratio();
  int64_t candidates = 0;
  for (const auto& edge : lattice->edges()) candidates += !edge->kept;
  // n = the integer part of C × share, at most C; known before any score is computed.
  const double product = static_cast<double>(candidates) * share;
  // The form !(product > 0) sends a NaN share to 0 as well. The comparison comes before the cast
  // because converting a double too large for int64_t is undefined. Seven edges at share 0.5 give
  // 3.5, so n is 3.
  const int64_t n = !(product > 0)                               ? 0
                    : product >= static_cast<double>(candidates) ? candidates
                                                                 : static_cast<int64_t>(product);
  if (n == 0) return;

  const std::string before = lattice->DebugString();
  PruneContext context(spec, ink, cuts, *lattice);
  // The indices of the edges that stay, in their new order; the others are removed.
  const OwnedEdges& listed = lattice->edges();
  std::vector<size_t> stays;
  std::vector<std::pair<double, size_t>> ranked;
  for (size_t i = 0; i < listed.size(); ++i) {
    const LatticeEdge* edge = listed[i].get();
    // Edges without ink are not the lattice builder's and are left alone.
    if (edge->kept || edge->sub_ink_info == nullptr) {
      stays.push_back(i);
      continue;
    }
    double score = ScoreSubInkForPruning(&context, *edge);
    // A NaN (from NaN coordinates) would break the ranking's order: it ranks last.
    if (std::isnan(score)) score = -std::numeric_limits<double>::max();
    // The negated score puts the highest first in an ascending sort, and equal scores fall back to
    // the lower index.
    ranked.emplace_back(-score, i);
  }
  std::sort(ranked.begin(), ranked.end());

  int64_t num_removed = 0;
  for (const auto& entry : ranked) {
    LatticeEdge* edge = listed[entry.second].get();
    std::vector<LatticeEdge*>& outs = edge->source_->out_edges;
    std::vector<LatticeEdge*>& ins = edge->target_->in_edges;
    // The sizes are read afresh: once a state with two out-edges has lost one, the other stays. An
    // edge held back does not use up n, so the walk goes on to lower scores.
    if (num_removed < n && outs.size() >= 2 && ins.size() >= 2) {
      outs.erase(std::find(outs.begin(), outs.end(), edge));
      ins.erase(std::find(ins.begin(), ins.end(), edge));
      ++num_removed;
    } else {
      stays.push_back(entry.second);
    }
  }
  OwnedEdges removed = lattice->KeepEdges(stays);

  std::unordered_set<const SubInkInfo*> used;
  // Edges can share a record, so losing one reader is not enough to drop it.
  for (const auto& edge : lattice->edges()) used.insert(edge->sub_ink_info);
  std::unordered_set<const SubInkInfo*> gone;
  for (const std::unique_ptr<LatticeEdge>& edge : removed) {
    const SubInkInfo* info = edge->sub_ink_info;
    if (info != nullptr && used.count(info) == 0) gone.insert(info);
  }
  if (!gone.empty()) {
    // The others keep their order; each orphan leaves the index and is deleted once.
    const OwnedSubInkInfos orphans = lattice->TakeOutSubInkInfos(
        [&gone](const SubInkInfo* info) { return gone.count(info) != 0; });
    for (const std::unique_ptr<SubInkInfo>& info : orphans) {
      // Must happen while orphans still owns the record, whose substrokes give the key.
      lattice->sub_ink_infos_by_key.erase(info->substrokes.ToString());
    }
    for (const auto& state : lattice->states()) {
      // The records die with orphans at the end of this block, and a cached pointer would be left
      // dangling.
      if (gone.count(state->sub_ink_info_cache) != 0) state->sub_ink_info_cache = nullptr;
    }
  }
  SegmentationLattice::DeleteEdges(&removed);
  LOG(INFO) << "PruneSegmentationLattice size_before: " << before
            << " size_after: " << lattice->DebugString();
}

}  // namespace research_handwriting
