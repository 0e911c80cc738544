// Building the segmentation lattice of one recognition from the ink's cuts.
//
// With c cuts the ink has n = c + 1 substrokes. A substroke sequence is an order of all of them
// (written order, spatial order, stroke-grouped spatial order, pairwise-swapped copies); an edge
// consumes one to L consecutive positions of a sequence (L = OverlappingSpec
// max_substrokes_per_edge), so the lattice holds every reading of the ink some sequence allows.
// The spatial orders put a stroke written late (a dot, a bar) next to the letter it belongs to.
//
// With several segmenters (OverlappingSpec additional_segmenter_spec not empty) every cut lists
// the segmenters that proposed it, each sequence belongs to one segmenter, and that segmenter's
// edges begin and end only at its own boundaries.
//
//   std::unique_ptr<SegmentationLattice> lattice(CreateDelayedStrokesLattice(spec, ink, cuts));

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_LATTICE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_LATTICE_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/util/interval_set.h"

namespace research_handwriting {

// --- Substroke sequences.

// Appends the one-segmenter sequences of an ink of `num_substrokes` substrokes: the written order
// (enable_written_order), the spatial order (enable_spatial_substroke_order) and its
// stroke-grouped form (also enable_substroke_time_order), then the pairwise-swapped copies of all
// of them (pairwise_reordering_swapping).
void ComputeSubstrokeSequences(const OverlappingSpec& spec, const Ink& ink, const Cuts& cuts,
                               int num_substrokes, std::vector<std::vector<int>>* sequences);
// Appends the written orders of every segmenter that makes one (SegmenterSpec
// enable_written_order, else OverlappingSpec's), then their spatial orders (SegmenterSpec
// enable_spatial_substroke_order, else OverlappingSpec's), and each one's segmenter index
// to `segmenters`. The stroke-grouped order and swapping are fatal here (stored specs with them
// are refused on load).
void ComputeSegmenterSubstrokeSequences(const OverlappingSpec& spec, const Ink& ink,
                                        const Cuts& cuts, int num_substrokes,
                                        std::vector<std::vector<int>>* sequences,
                                        std::vector<int32_t>* segmenters);
// `order` becomes the substrokes sorted by the key xmax (1 - a) + a xmin + (b ymin + c ymax) of
// their boxes, ties by index. With `segmenter` >= 0 the units are the stretches between that
// segmenter's cuts, each kept together and ascending.
void SpatialSubstrokeOrder(const Ink& ink, const Cuts& cuts, float a, float b, float c,
                           std::vector<int>* order, int segmenter);
// One box per substroke of the ink cut by `cuts`.
void SubstrokeBoundingBoxes(const Ink& ink, const Cuts& cuts, std::vector<BoundingBox>* boxes);
// Appends two copies of every non-empty sequence with neighbours swapped: pairs (1, 0), (3, 2),
// ... and, when it has two or more elements, 0 then pairs (2, 1), (4, 3), ...
void AddPairwiseSwappedSequences(std::vector<std::vector<int>>* sequences);

// --- Lattice creation.

// A new lattice over the substrokes of `ink` cut by `cuts`, owned by the caller. The spec must
// carry overlapping_spec.
SegmentationLattice* CreateDelayedStrokesLattice(const RecognizerSpec& spec, const Ink& ink,
                                                 const Cuts& cuts);
// Adds the edge from `source` over `substrokes` for `segmenter` (-1 for none) unless
// `source` has one: true when added. `*edge` receives the edge, `*added_state` its target when
// this call created the target, else null.
bool AddEdgeUnlessPresent(SegmentationLattice* lattice, LatticeState* source,
                          const IntervalSet& substrokes, int32_t segmenter, LatticeEdge** edge,
                          LatticeState** added_state);
// Features "Cut<type>" of the cuts at which the runs of consecutive substrokes of `substrokes`
// begin: the sum of their scores per type, in type order.
void AddCutTypeFeatures(const Cuts& cuts, const IntervalSet& substrokes,
                        SegmentationLattice* lattice, LatticeEdge* edge);
// Features of the cut before the edge's first substroke as the edge's segmenter saw it
// ("Cut<type>_<segmenter>") and, when several segmenters proposed it, as each of them did
// ("Cut<type>_<segmenter>_<other>_..."). Nothing for an edge at the start of the ink.
void AddSegmenterCutFeatures(const Cuts& cuts, const IntervalSet& substrokes,
                             SegmentationLattice* lattice, LatticeEdge* edge);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_LATTICE_H_
