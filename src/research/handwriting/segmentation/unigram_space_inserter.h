// Optional spaces between characters: after each lattice state an ink-less edge labelled " " (or
// U+200B) leads to a space state, which copies the state's out edges. The " " edge carries a
// whitespace cost from the horizontal gap and the pause between the ink before and after the
// state, and optionally the gap itself normalised by the mean positive gap of the pass.
//
//   UnigramSpaceInserter inserter(gap_scale, leading_space, true, false, true, ink, cuts);
//   inserter.InsertSpaces(ink, cuts, &lattice);
//
// Features of a " " edge: "LengthBonus" 1, "UnigramSpaceOffset" 1, "UnigramWhitespaceCost" and,
// with the ratio, "UnigramWhitespaceRatioCost"; of a U+200B edge: "LengthBonus" 1,
// "UnigramZWSP" 1.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_UNIGRAM_SPACE_INSERTER_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_UNIGRAM_SPACE_INSERTER_H_

#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

class UnigramSpaceInserter {
 public:
  UnigramSpaceInserter(double gap_scale, bool leading_space, bool insert_space, bool insert_zwsp,
                       bool add_ratio_cost, const Ink& ink, const Cuts& cuts);

  // Adds the space states of the lattice's states as they are now. Nothing for an ink without
  // strokes or cuts naming a stroke the ink lacks, and nothing after a state that holds
  // pre-context symbols.
  void InsertSpaces(const Ink& ink, const Cuts& cuts, SegmentationLattice* lattice);
  // The whitespace cost after a state that consumed `consumed`, with `before` and `after` the
  // ink on either side. `*splits` tells that the state ends inside a stroke (cost 1.0, `*gap`
  // untouched); else `*gap` is the horizontal gap between the two boxes.
  double GapCost(const IntervalSet& consumed, const SubInkInfo& before, const SubInkInfo& after,
                 double* gap, bool* splits) const;
  // The " " and U+200B space states of `state`, as switched on.
  void AddSpaceEdges(SegmentationLattice* lattice, LatticeState* state, double cost,
                     double gap) const;

 private:
  Cuts cuts_;
  // Per stroke, the substrokes that begin in it; empty when a cut names a missing stroke.
  std::vector<int32_t> substrokes_per_stroke_;
  double gap_scale_;
  bool leading_space_;
  bool insert_space_;
  bool insert_zwsp_;
  bool add_ratio_cost_;
};

// The space state after `state` with `label`, when it is new: it gets a copy of each of the
// state's out edges, and the edge from the state carries `features` by name.
void AddSpaceState(SegmentationLattice* lattice, LatticeState* state, const std::string& label,
                   const std::vector<std::pair<std::string, double>>& features);

// `out` gets the substroke set, the bounding box and the time range of those substrokes of `ink`.
void ComputeSubInkInfoForSet(const Ink& ink, const Cuts& cuts, const IntervalSet& substrokes,
                             SubInkInfo* out);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_UNIGRAM_SPACE_INSERTER_H_
