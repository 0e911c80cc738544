/*
 * Adds features to lattice edges that score how far a character's size and position, relative to
 * the ink next to it, depart from the geometry stored for its label. Both public entry points run
 * the same loop, which takes the ink before the edge as reference in the forward direction and the
 * ink after it in the backward one. The character's box is rescaled by RelativeBox and then scored
 * by the two cost functions. An edge without a usable geometry or reference gets a not-found
 * feature instead.
 */
#include "research/handwriting/segmentation/relative_size_costs.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

struct Names {
  const char* size;
  const char* position;
  const char* not_found;
};

const Names kForward = {"UnigramRelativeSize", "UnigramRelativePosition", "CharGeometryNotFound"};
const Names kBackward = {"UnigramBackwardsRelativeSize", "UnigramBackwardsRelativePosition",
                         "BackwardsCharGeometryNotFound"};

// The caller treats an all-zero box like a label with no geometry at all.
bool AllZero(const BoundingBox& m) {
  return m.min_x() == 0.0f && m.min_y() == 0.0f && m.max_x() == 0.0f && m.max_y() == 0.0f;
}

// The reference box of a substroke set; false for an empty set (no ink to compare with).
bool ReferenceBox(const Ink& ink, const Cuts& cuts, const IntervalSet& substrokes,
                  BoundingBox* box) {
  std::vector<int> ids;
  substrokes.ToVector(&ids);
  if (ids.empty()) return false;
  Ink piece;
  ExtractSubInk(ink, cuts, ids, &piece);
  InkBoundingBox(piece, box);
  return true;
}

void AddCosts(const std::map<std::string, CharacterGeometry>& geometries, const Ink& ink,
              const Cuts& cuts, bool size, bool position, bool forward,
              SegmentationLattice* lattice) {
  const Names& names = forward ? kForward : kBackward;
  // The -1 is never stored: the same flags guard the places where these ids are used.
  const int32_t size_id = size ? lattice->GetOrAddFeatureIndex(names.size) : -1;
  const int32_t position_id = position ? lattice->GetOrAddFeatureIndex(names.position) : -1;
  const int32_t not_found_id = lattice->GetOrAddFeatureIndex(names.not_found);
  Ink strokes;
  *strokes.mutable_strokes() = ink.strokes();
  // Reference boxes by the state they belong to; false when it has none.
  std::unordered_map<const LatticeState*, std::pair<bool, BoundingBox>> references;
  for (const auto& e : lattice->edges()) {
    // Such edges get no feature at all, not even the not-found one.
    if (e->kept || e->sub_ink_info == nullptr) continue;
    const LatticeState* state = forward ? e->source_ : e->target_;
    // Forward edges leaving the begin state have no earlier ink, and backward edges entering the
    // end state have no later ink, so they are passed over without a feature.
    if (state == (forward ? lattice->begin_ : lattice->end_)) continue;
    const auto geometry = geometries.find(e->label);
    if (geometry == geometries.end() || AllZero(geometry->second.bounding_box())) {
      e->features.emplace_back(not_found_id, 1.0);
      continue;
    }
    const BoundingBox& m = geometry->second.bounding_box();
    // Edges that share a state share its reference, so the ink is cut out and measured once per
    // state. An empty reference is remembered too.
    auto cached = references.find(state);
    if (cached == references.end()) {
      IntervalSet reference;
      if (forward) {
        reference = state->consumed;
      } else {
        // What the whole lattice consumes minus what is consumed up to this state is the ink still
        // to come: {0, 1, 2, 3} without {0, 1} leaves {2, 3}.
        reference = lattice->end_->consumed;
        reference.Difference(state->consumed);
      }
      std::pair<bool, BoundingBox> entry;
      entry.first = ReferenceBox(strokes, cuts, reference, &entry.second);
      cached = references.emplace(state, entry).first;
    }
    BoundingBox r;
    // The order matters: the cached box is filled only when the flag is true.
    if (!cached->second.first ||
        !RelativeBox(cached->second.second, e->sub_ink_info->bounding_box, forward, &r)) {
      e->features.emplace_back(not_found_id, 1.0);
      continue;
    }
    if (size) e->features.emplace_back(size_id, RelativeSizeCost(m, r));
    if (position) e->features.emplace_back(position_id, RelativePositionCost(m, r));
  }
}

}  // namespace

// Uses the reference height as the unit. With a reference of x 0 to 4 and y 0 to 2, a character of
// x 5 to 6 and y 0 to 1 anchored on the right becomes x 0.5 to 1 and y 0 to 0.5.
bool RelativeBox(const BoundingBox& reference, const BoundingBox& character, bool right_anchor,
                 BoundingBox* relative) {
  const float h = reference.max_y() - reference.min_y();
  const float character_height = character.max_y() - character.min_y();
  const float character_width = character.max_x() - character.min_x();
  // Refuses characters at least five times as tall or wide as the reference is high. Being >=, it
  // also returns for a reference of zero height, before the division below.
  if (0.2 * character_height >= h) return false;
  if (0.2 * character_width >= h) return false;
  const float a = right_anchor ? reference.max_x() : reference.min_x();
  const float r = 1.0f / h;
  relative->set_min_x((character.min_x() - a) * r);
  relative->set_max_x((character.max_x() - a) * r);
  relative->set_min_y((character.min_y() - reference.min_y()) * r);
  relative->set_max_y((character.max_y() - reference.min_y()) * r);
  return true;
}

// Squared differences of height and width, capped at 1. Equal widths and heights of 1 and 1.5 cost
// 0.25.
double RelativeSizeCost(const BoundingBox& m, const BoundingBox& r) {
  const float dh = (m.min_y() - m.max_y()) + (r.max_y() - r.min_y());
  const float dw = (m.min_x() - m.max_x()) + (r.max_x() - r.min_x());
  return std::min(static_cast<double>(dh) * dh + static_cast<double>(dw) * dw, 1.0);
}

// Squared distance between the box centres, capped at 1; the 0.5 turns the sums of the edges into
// centres. Offsets of 0.3 and 0.4 cost 0.25.
double RelativePositionCost(const BoundingBox& m, const BoundingBox& r) {
  const float mx = m.max_x() + m.min_x(), rx = r.max_x() + r.min_x();
  const float my = m.max_y() + m.min_y(), ry = r.max_y() + r.min_y();
  const double dx = (static_cast<double>(mx) - rx) * 0.5;
  const double dy = (static_cast<double>(my) - ry) * 0.5;
  return std::min(dx * dx + dy * dy, 1.0);
}

void AddUnigramRelativeCosts(const std::map<std::string, CharacterGeometry>& geometries,
                             const Ink& ink, const Cuts& cuts, bool size, bool position,
                             SegmentationLattice* lattice) {
  AddCosts(geometries, ink, cuts, size, position, true, lattice);
}

void AddUnigramBackwardsRelativeCosts(const std::map<std::string, CharacterGeometry>& geometries,
                                      const Ink& ink, const Cuts& cuts, bool size, bool position,
                                      SegmentationLattice* lattice) {
  AddCosts(geometries, ink, cuts, size, position, false, lattice);
}

}  // namespace research_handwriting
