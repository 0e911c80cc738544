// Relative size and position features: how far the box of each candidate character, measured in
// heights of the ink written before it (forward) or after it (backward), is from the typical
// box of its label.
//
// Features: "UnigramRelativeSize", "UnigramRelativePosition" and "CharGeometryNotFound"
// (forward); "UnigramBackwardsRelativeSize", "UnigramBackwardsRelativePosition" and
// "BackwardsCharGeometryNotFound" (backward). Values lie in [0, 1].

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_RELATIVE_SIZE_COSTS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_RELATIVE_SIZE_COSTS_H_

#include <map>
#include <string>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// The character box `character` relative to the reference box: x from the reference's right edge
// (`right_anchor`) or left edge, y from its bottom, both in reference heights. False, `relative`
// untouched, when the reference is not more than a fifth of the character's height or width.
bool RelativeBox(const BoundingBox& reference, const BoundingBox& character, bool right_anchor,
                 BoundingBox* relative);

// min(dh^2 + dw^2, 1) and min(dx^2 + dy^2, 1): the size and position mismatch of the relative
// box against the typical box `typical` (differences of widths and heights, and of centres).
double RelativeSizeCost(const BoundingBox& typical, const BoundingBox& relative);
double RelativePositionCost(const BoundingBox& typical, const BoundingBox& relative);

// Appends the forward features to every edge that is not kept, has a sub-ink and does not leave
// the begin state; the reference is the ink its source state consumed.
void AddUnigramRelativeCosts(const std::map<std::string, CharacterGeometry>& geometries,
                             const Ink& ink, const Cuts& cuts, bool size, bool position,
                             SegmentationLattice* lattice);
// The backward features, for edges that do not enter the end state; the reference is the ink
// after the edge's target state.
void AddUnigramBackwardsRelativeCosts(const std::map<std::string, CharacterGeometry>& geometries,
                                      const Ink& ink, const Cuts& cuts, bool size, bool position,
                                      SegmentationLattice* lattice);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_RELATIVE_SIZE_COSTS_H_
