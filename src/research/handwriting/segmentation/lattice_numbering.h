// Shaping a segmentation lattice for the steps after creation.
//
// NumberStates gives every state reachable from begin_ an id in a topological order (a
// depth-first order among the states that become ready together), checks that every edge rises,
// and sorts states() by id and edges() by source id, both stably.
//
// ExpandMergedStatesLattice splits every state entered by edges of two or more segmenters into
// one copy per segmenter: the edges that leave a copy remember that segmenter as
// previous_segmenter_id. The copies are numbered by the next NumberStates.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_NUMBERING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_NUMBERING_H_

#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// Numbers the lattice's states from 0 and sets num_states to the number reached. An end_ that
// cannot be reached and an edge that does not rise are fatal.
void NumberStates(SegmentationLattice* lattice);

// Numbers the lattice, then expands its merged states (never end_).
void ExpandMergedStatesLattice(SegmentationLattice* lattice);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_NUMBERING_H_
