// Structural pruning of the segmentation lattice before recognition. ScoreSubInkForPruning rates
// an edge's piece of ink with a fixed linear model (a higher score is pruned earlier; the piece
// covering the whole ink gets the lowest double); PruneSegmentationLattice removes the
// top-ranked edges whose states keep other edges.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_PRUNING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_PRUNING_H_

#include <cstdint>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// One pruning's inputs and scratch (also called EdgePruneContext). Built on the stack for one
// call; ink, cuts and lattice must outlive it.
struct PruneContext {
  // Copies ink and cuts into sub_ink, reads OverlappingSpec max_substrokes_per_edge and the whole
  // ink's box.
  PruneContext(const RecognizerSpec& spec, const Ink& ink, const Cuts& cuts,
               const SegmentationLattice& lattice);

  const Ink* ink;
  const Cuts* cuts;
  const SegmentationLattice* lattice;
  int32_t num_cuts;
  int32_t num_substrokes;
  int32_t max_substrokes_per_edge;
  // The whole ink and the cuts; the score sets the substroke ids.
  SubInk sub_ink;
  // Scratch: the scored piece's ink and box.
  Ink sub_ink_ink;
  BoundingBox sub_ink_box;
  BoundingBox ink_box;
  float ink_height;
  float ink_width;
  // Extents not above it count as zero.
  float epsilon = 1.1920929e-07f;
};

// The score of `edge`, which must carry a SubInkInfo, overwriting the context's scratch fields.
double ScoreSubInkForPruning(PruneContext* context, const LatticeEdge& edge);

// Removes the share OverlappingSpec prune_ratio of the lattice's unkept edges, highest score first,
// keeping every edge whose source has no other out edge or whose target has no other in edge.
// Sub-ink infos that no edge reads any more are deleted. Order afterwards: the kept edges as
// before, then the surviving unkept edges by falling score.
void PruneSegmentationLattice(SegmentationLattice* lattice, const RecognizerSpec& spec,
                              const Ink& ink, const Cuts& cuts);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_PRUNING_H_
