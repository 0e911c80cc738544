/*
 * Turns the cuts of an ink into a segmentation lattice by generating substroke sequences and then
 * walking each one to add edges over runs of neighbouring positions. Sequences share states
 * through the set of substrokes consumed so far, so different orders that have used the same
 * substrokes meet again, and an edge already present is not added twice. With several segmenters,
 * sequences are generated per segmenter and a parallel list tells the lattice builder which
 * segmenter owns each. Cut features are attached once, when an edge is first added.
 */
#include "research/handwriting/segmentation/delayed_strokes_lattice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/segmentation/delayed_strokes.h"
#include "research/handwriting/util/ink_util.h"
#include "strings/stringprintf.h"

namespace research_handwriting {

namespace {

std::vector<int> TimeOrder(int num_substrokes) {
  // The clamp keeps a negative count from turning into a huge vector size; such a count gives an
  // empty order.
  std::vector<int> order(std::max(num_substrokes, 0));
  for (int i = 0; i < num_substrokes; ++i) order[i] = i;
  return order;
}

// The segmenters in index order: segmenter_spec, then additional_segmenter_spec.
std::vector<const SegmenterSpec*> Segmenters(const OverlappingSpec& spec) {
  // The position in this list is the segmenter index used for sequences, boundaries and edges. The
  // pointers refer into `spec`, which must outlive them.
  std::vector<const SegmenterSpec*> specs = {&spec.segmenter_spec()};
  for (const SegmenterSpec& s : spec.additional_segmenter_spec()) specs.push_back(&s);
  return specs;
}

void AddFeature(const std::string& name, double value, SegmentationLattice* lattice,
                LatticeEdge* edge) {
  edge->features.emplace_back(lattice->GetOrAddFeatureIndex(name), value);
}

// The sequence positions from `p` that one edge may take: at most `limit` and not past the end.
size_t EdgeEnd(size_t p, size_t length, int32_t limit) {
  // A limit below 1 yields an empty range, hence no edges. Otherwise the end is clipped: from
  // position 3 of 5 with limit 4 it is 5. The subtraction needs p <= length.
  if (limit < 1) return p;
  return p + std::min<size_t>(static_cast<size_t>(limit), length - p);
}

// The only state consuming `consumed`, or null. Plain states are unique per consumed set; a
// position no edge reached has none and starts no edge.
LatticeState* SourceState(SegmentationLattice* lattice, const IntervalSet& consumed) {
  const std::vector<LatticeState*> prev_states = lattice->StatesConsuming(consumed);
  return prev_states.size() == 1 ? prev_states[0] : nullptr;
}

// The edges of every sequence: from each position whose consumed set has a state, over 1 to L
// positions. With several segmenters (`segmenters` holds each sequence's segmenter and
// `boundaries[i]` the segmenters with a boundary before substroke i) an edge of segmenter g
// starts and ends only at boundaries of g.
SegmentationLattice* BuildLattice(const OverlappingSpec& o, const Cuts& cuts, int n,
                                  const std::vector<std::vector<int>>& sequences,
                                  const std::vector<int32_t>* segmenters,
                                  const std::vector<std::vector<int32_t>>& boundaries) {
  const std::vector<const SegmenterSpec*> specs = Segmenters(o);
  // Without segmenters every index counts as a boundary, and `boundaries`, which is empty then, is
  // not read.
  auto has_boundary = [&boundaries, segmenters](int i, int32_t g) {
    return segmenters == nullptr ||
           std::find(boundaries[i].begin(), boundaries[i].end(), g) != boundaries[i].end();
  };
  IntervalSet all;
  // Intervals are half open: {0, n} covers substrokes 0 to n - 1, just as {s, s + 1} below covers
  // the single substroke s.
  all.Add({0, n});
  SegmentationLattice* lattice = new SegmentationLattice(all);
  const int32_t limit = o.max_substrokes_per_edge();
  for (size_t q = 0; q < sequences.size(); ++q) {
    const std::vector<int>& s = sequences[q];
    const int32_t g = segmenters == nullptr ? -1 : (*segmenters)[q];
    IntervalSet consumed;
    for (size_t p = 0; p < s.size(); ++p) {
      // `consumed` holds the substrokes before position p in this sequence, so the lookup finds a
      // state that an earlier edge, perhaps from another sequence, has created.
      LatticeState* src = has_boundary(s[p], g) ? SourceState(lattice, consumed) : nullptr;
      if (src != nullptr) {
        IntervalSet set;
        // For the sequence {0, 2, 1} and a limit of 2, the edges without segmenters are {0} and
        // {0, 2}, then {2} and {2, 1}, then {1}.
        for (size_t k = p, end = EdgeEnd(p, s.size(), limit); k < end; ++k) {
          set.Add({s[k], s[k] + 1});
          // A run that stops inside a segmenter's stretch gets no edge but keeps growing, since a
          // longer run may still end at a boundary. The test uses the substroke after s[k] in
          // written order, not the next one in the sequence.
          if (!has_boundary(s[k] + 1, g)) continue;
          LatticeEdge* edge = nullptr;
          LatticeState* added = nullptr;
          // An edge found again already carries its features, so skipping it keeps them from being
          // added twice.
          if (!AddEdgeUnlessPresent(lattice, src, set, g, &edge, &added)) continue;
          if (segmenters == nullptr) {
            if (o.enable_cut_features()) AddCutTypeFeatures(cuts, set, lattice, edge);
            continue;
          }
          const auto& ids = specs[g]->segmenter_ids();
          edge->segmenter_ids.insert(edge->segmenter_ids.end(), ids.begin(), ids.end());
          // AddSubInkEdge is not told the segmenter, so it is recorded here. This must come before
          // AddSegmenterCutFeatures, which looks up the cut's entry by this index and is fatal for
          // an edge without a segmenter.
          edge->segmenter_id = g;
          if (o.enable_cut_features()) AddSegmenterCutFeatures(cuts, set, lattice, edge);
        }
      }
      // The prefix grows even where no edge could start, so that later positions look up the right
      // set.
      consumed.Add({s[p], s[p] + 1});
    }
    LOG(INFO) << "LatticeSize at sequence " << q << " " << lattice->DebugString();
  }
  return lattice;
}

}  // namespace

void ComputeSubstrokeSequences(const OverlappingSpec& spec, const Ink& ink, const Cuts& cuts,
                               int num_substrokes, std::vector<std::vector<int>>* sequences) {
  // Marks where this call's sequences begin, so that those already in the vector are neither
  // swapped nor removed.
  const size_t first = sequences->size();
  if (spec.enable_written_order()) sequences->push_back(TimeOrder(num_substrokes));
  if (spec.enable_spatial_substroke_order()) {
    std::vector<int> spatial;
    SpatialSubstrokeOrder(ink, cuts, spec.spatial_order_left_weight(),
                          spec.spatial_order_top_weight(), spec.spatial_order_bottom_weight(),
                          &spatial, -1);
    sequences->push_back(spatial);
    // The grouped order is derived from the spatial one, so this flag has no effect when spatial
    // order is off.
    if (spec.enable_substroke_time_order()) {
      std::vector<int> grouped;
      ApplySubstrokeTimeOrder(cuts, spatial, &grouped);
      sequences->push_back(grouped);
    }
  }
  if (spec.pairwise_reordering_swapping()) {
    // Only what this call appended is swapped.
    std::vector<std::vector<int>> appended(sequences->begin() + first, sequences->end());
    AddPairwiseSwappedSequences(&appended);
    // `appended` now holds the originals followed by their swapped copies, so the originals are
    // cut off before it is inserted whole.
    sequences->resize(first);
    sequences->insert(sequences->end(), appended.begin(), appended.end());
  }
}

void ComputeSegmenterSubstrokeSequences(const OverlappingSpec& spec, const Ink& ink,
                                        const Cuts& cuts, int num_substrokes,
                                        std::vector<std::vector<int>>* sequences,
                                        std::vector<int32_t>* segmenters) {
  const OverlappingSpec& overlappingspec = spec;
  const std::vector<const SegmenterSpec*> specs = Segmenters(spec);
  const int32_t k_count = static_cast<int32_t>(specs.size());
  for (int32_t k = 0; k < k_count; ++k) {
    // A value set on the segmenter wins even when it is false; the overall setting applies only
    // where the field is absent.
    const bool written = specs[k]->has_enable_written_order() ? specs[k]->enable_written_order()
                                                              : spec.enable_written_order();
    if (!written) continue;
    sequences->push_back(TimeOrder(num_substrokes));
    // Both vectors must grow together, because BuildLattice reads the segmenter of sequence q at
    // index q.
    segmenters->push_back(k);
  }
  for (int32_t k = 0; k < k_count; ++k) {
    const bool spatial = specs[k]->has_enable_spatial_substroke_order()
                             ? specs[k]->enable_spatial_substroke_order()
                             : spec.enable_spatial_substroke_order();
    if (!spatial) continue;
    std::vector<int> order;
    SpatialSubstrokeOrder(ink, cuts, spec.spatial_order_left_weight(),
                          spec.spatial_order_top_weight(), spec.spatial_order_bottom_weight(),
                          &order, k);
    sequences->push_back(order);
    segmenters->push_back(k);
    CHECK(!overlappingspec.enable_substroke_time_order())
        << "enable_substroke_time_order is not supported when using multiple segmenters.";
  }
  CHECK(!overlappingspec.pairwise_reordering_swapping())
      << "pairwise_reordering_swappig is not supported when using multiple segmenters.";
}

void SpatialSubstrokeOrder(const Ink& ink, const Cuts& cuts, float a, float b, float c,
                           std::vector<int>* order, int segmenter) {
  const int n = cuts.cuts_size() + 1;
  std::vector<std::vector<int>> stretches;
  std::vector<BoundingBox> boxes;
  if (segmenter < 0) {
    SubstrokeBoundingBoxes(ink, cuts, &boxes);
  } else {
    Cuts kept;
    // Each stretch ends at a cut of this segmenter. With 4 substrokes and only cut 1 kept, the
    // stretches are {0, 1} and {2, 3}, matching the two boxes computed from `kept`.
    stretches.emplace_back();
    for (int i = 0; i < cuts.cuts_size(); ++i) {
      stretches.back().push_back(i);
      if (CutHasSegmenter(cuts.cuts(i), segmenter)) {
        stretches.emplace_back();
        *kept.add_cuts() = cuts.cuts(i);
      }
    }
    stretches.back().push_back(n - 1);
    SubstrokeBoundingBoxes(ink, kept, &boxes);
  }

  // (key, unit), sorted by key then unit; a NaN key (from ink the recognizer would refuse) sorts
  // last so the order stays strict.
  std::vector<std::pair<double, int>> keys(boxes.size());
  const double one_minus_a = 1.0 - static_cast<double>(a);
  for (size_t j = 0; j < boxes.size(); ++j) {
    const BoundingBox& box = boxes[j];
    const double left = static_cast<double>(a * box.min_x());
    const double vertical =
        static_cast<double>(b * box.min_y()) + static_cast<double>(c * box.max_y());
    // With a = 0.25, b = c = 0 and a box from x = 10 to x = 30, the key is 30 * 0.75 + 2.5 = 25.
    // Raising a toward 1 moves the weight from the right edge to the left edge.
    keys[j] = {static_cast<double>(box.max_x()) * one_minus_a + left + vertical,
               static_cast<int>(j)};
  }
  std::sort(keys.begin(), keys.end(),
            [](const std::pair<double, int>& x, const std::pair<double, int>& y) {
              const bool x_nan = std::isnan(x.first), y_nan = std::isnan(y.first);
              // Only one key is NaN here, and x goes first exactly when that key is y's. Two NaN
              // keys fall through to the index comparison, as equal keys do.
              if (x_nan != y_nan) return y_nan;
              if (!x_nan && x.first != y.first) return x.first < y.first;
              return x.second < y.second;
            });
  order->clear();
  for (const auto& key : keys) {
    if (segmenter < 0) {
      order->push_back(key.second);
    } else {
      const std::vector<int>& stretch = stretches[key.second];
      order->insert(order->end(), stretch.begin(), stretch.end());
    }
  }
}

void SubstrokeBoundingBoxes(const Ink& ink, const Cuts& cuts, std::vector<BoundingBox>* boxes) {
  // The strokes alone: per-point features do not change a box.
  Ink strokes;
  CopyStrokes(ink, &strokes);
  // c cuts separate c + 1 pieces, so an ink without cuts still gets one box, around the whole ink.
  const int n = cuts.cuts_size() + 1;
  boxes->assign(n, BoundingBox());
  Ink piece;
  for (int i = 0; i < n; ++i) {
    ExtractSubInk(strokes, cuts, std::vector<int>{i}, &piece);
    InkBoundingBox(piece, &(*boxes)[i]);
  }
}

void AddPairwiseSwappedSequences(std::vector<std::vector<int>>* sequences) {
  LOG(INFO) << "Swapping strokes in " << sequences->size() << " sequences.";
  // Copies are collected apart because inserting into `sequences` during the loop could reallocate
  // it and leave the current reference dangling.
  std::vector<std::vector<int>> swapped;
  for (const std::vector<int>& current_substroke_sequence : *sequences) {
    const size_t m = current_substroke_sequence.size();
    if (m == 0) continue;
    const std::vector<int>& s = current_substroke_sequence;
    std::vector<int> reordered1;
    // {0, 1, 2, 3, 4} becomes {1, 0, 3, 2, 4}; the last element of an odd length has no partner
    // and is appended unchanged.
    for (size_t v = 1; v < m; v += 2) {
      reordered1.push_back(s[v]);
      reordered1.push_back(s[v - 1]);
    }
    if (m % 2 == 1) reordered1.push_back(s[m - 1]);
    CHECK(reordered1.size() == current_substroke_sequence.size());
    swapped.push_back(reordered1);
    // The second copy shifts the pairs by one, so {0, 1, 2, 3, 4} becomes {0, 2, 1, 4, 3}. For an
    // even length the last element stays in place: {0, 1, 2, 3} becomes {0, 2, 1, 3}.
    std::vector<int> reordered2 = {s[0]};
    for (size_t v = 2; v < m; v += 2) {
      reordered2.push_back(s[v]);
      reordered2.push_back(s[v - 1]);
    }
    if (m % 2 == 0) reordered2.push_back(s[m - 1]);
    // For one element this copy would only repeat the first. With two elements it equals the
    // original, which adds no edges to the lattice because they are already present.
    if (reordered2.size() >= 2) {
      CHECK(reordered2.size() == current_substroke_sequence.size());
      swapped.push_back(reordered2);
    }
  }
  sequences->insert(sequences->end(), swapped.begin(), swapped.end());
  LOG(INFO) << "After swapping we have " << sequences->size() << " sequences.";
}

SegmentationLattice* CreateDelayedStrokesLattice(const RecognizerSpec& spec, const Ink& ink,
                                                 const Cuts& cuts) {
  const int n = cuts.cuts_size() + 1;
  CHECK(spec.HasExtension(overlapping_spec));
  const OverlappingSpec& o = spec.GetExtension(overlapping_spec);
  std::vector<std::vector<int>> sequences;
  if (o.additional_segmenter_spec_size() == 0) {
    ComputeSubstrokeSequences(o, ink, cuts, n, &sequences);
    return BuildLattice(o, cuts, n, sequences, nullptr, {});
  }
  std::vector<int32_t> segmenters;
  ComputeSegmenterSubstrokeSequences(o, ink, cuts, n, &sequences, &segmenters);
  // boundaries[i]: the segmenters with a boundary just before substroke i; every one at the start
  // and at the end of the ink.
  std::vector<std::vector<int32_t>> boundaries(n + 1);
  // The bound is inclusive because index 0 stands for segmenter_spec and the additional ones
  // follow from 1.
  for (int32_t g = 0; g <= o.additional_segmenter_spec_size(); ++g) {
    boundaries[0].push_back(g);
    boundaries[n].push_back(g);
  }
  // Cut i - 1 lies between substrokes i - 1 and i. A cut that lists no segmenter is a boundary for
  // none of them.
  for (int i = 1; i < n; ++i) {
    const auto& ids = cuts.cuts(i - 1).segmenter_ids();
    boundaries[i].assign(ids.begin(), ids.end());
  }
  return BuildLattice(o, cuts, n, sequences, &segmenters, boundaries);
}

std::vector<LatticeState*>& SegmentationLattice::StatesConsuming(const IntervalSet& consumed) {
  // A set not met before gets an empty list, so asking for an unreached state is harmless. The
  // reference lets callers add to the list.
  return states_by_consumed[consumed.ToString()];
}

bool AddEdgeUnlessPresent(SegmentationLattice* lattice, LatticeState* source,
                          const IntervalSet& substrokes, int32_t segmenter, LatticeEdge** edge,
                          LatticeState** added_state) {
  // On a false return `*added_state` holds the target of the existing edge, which is not a new
  // state, so test the return value first.
  if (lattice->FindOutEdge(source, substrokes, segmenter, edge)) {
    *added_state = (*edge)->target_;
    return false;
  }
  *edge = lattice->AddSubInkEdge(source, substrokes, "", false, added_state);
  return true;
}

void AddCutTypeFeatures(const Cuts& cuts, const IntervalSet& substrokes,
                        SegmentationLattice* lattice, LatticeEdge* edge) {
  std::vector<int> ids;
  substrokes.ToVector(&ids);
  std::map<int, float> sums;
  for (size_t i = 0; i < ids.size(); ++i) {
    const int id = ids[i];
    // Substroke 0 has no cut before it, and one that directly follows its predecessor lies inside
    // a run. For {0, 1, 3, 4} only substroke 3 counts, with cut 2.
    if (id == 0 || (i > 0 && ids[i - 1] == id - 1)) continue;
    if (id - 1 >= cuts.cuts_size()) continue;
    const Cut& cut = cuts.cuts(id - 1);
    const float score = cut.score();
    // Zero and NaN scores are left out, so a type with nothing else gets no feature, and one NaN
    // cannot spoil the sum of its type.
    if (score != 0.0f && !std::isnan(score)) sums[cut.type()] += score;
  }
  for (const auto& sum : sums) {
    AddFeature(FormatString("Cut%d", sum.first), sum.second, lattice, edge);
  }
}

void AddSegmenterCutFeatures(const Cuts& cuts, const IntervalSet& substrokes,
                             SegmentationLattice* lattice, LatticeEdge* edge) {
  std::vector<int> ids;
  substrokes.ToVector(&ids);
  // Only the cut before the lowest substroke matters here, even when the edge covers several
  // separate runs.
  if (ids.empty() || ids[0] == 0) return;
  CHECK(edge->IsAssociatedWithASegmenter())
      << "The edge is not associated with a segmenter; every edge needs to be associated with "
         "a segmenter when multiple segmenters are used";
  if (ids[0] - 1 >= cuts.cuts_size()) return;
  const Cut& cut = cuts.cuts(ids[0] - 1);
  const auto& segmenters = cut.segmenter_ids();
  // Entry k as its segmenter saw it, when the cut carries its type and score.
  auto has_entry = [&cut](int k) {
    // The ids, types and scores of a cut are parallel lists, but the last two may be shorter, so
    // both lengths are tested before entry k is read.
    return k < cut.segmenter_types_size() && k < cut.segmenter_scores_size();
  };
  auto name = [&cut](int k) {
    return "Cut" + std::to_string(cut.segmenter_types(k)) + "_" +
           std::to_string(cut.segmenter_ids(k));
  };
  const auto w = std::find(segmenters.begin(), segmenters.end(), edge->segmenter_id);
  if (w == segmenters.end()) return;
  const int wk = static_cast<int>(w - segmenters.begin());
  if (has_entry(wk)) AddFeature(name(wk), cut.segmenter_scores(wk), lattice, edge);
  // With a single proposer there is no agreement between segmenters to describe, so the edge keeps
  // just the feature above.
  if (segmenters.size() < 2) return;
  for (int k = 0; k < segmenters.size(); ++k) {
    if (!has_entry(k)) continue;
    std::vector<int32_t> others;
    for (int32_t x : segmenters) {
      if (x != segmenters[k]) others.push_back(x);
    }
    // Sorting makes the name independent of the order in which the cut lists its segmenters: for
    // ids {2, 1, 0}, an entry of type 8 from segmenter 2 is named Cut8_2_0_1.
    std::sort(others.begin(), others.end());
    std::string feature = name(k);
    for (int32_t x : others) feature += "_" + std::to_string(x);
    AddFeature(feature, cut.segmenter_scores(k), lattice, edge);
  }
}

}  // namespace research_handwriting
