// What the segmentation-lattice pruning ranks edges by: ScoreSubInkForPruning rates, with a fixed
// linear model, how plausible it is that an edge's piece of ink is one character (higher is more
// plausible; the piece covering the whole ink gets the lowest double).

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
  // Copies ink and cuts into sub_ink, reads OverlappingSpec field 14 and the whole ink's box.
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

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_PRUNING_H_
