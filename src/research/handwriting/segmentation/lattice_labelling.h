// Labelling of the segmentation lattice: every edge over ink is replaced by one edge per label
// that the base recognizers gave its sub-ink, carrying the cost features the decoders weight
// (recognizer scores, not-found and garbage indicators, character class and prior, segmenter
// transition and length bonus). Labels are limited per edge and pruned by a cost quantile.
//
//   LabelLattice(&lattice, spec, char_classes, char_priors, rewriter);
//
// Feature names, registered in this order (B base recognizers, S segmenters): "LengthBonus",
// "LengthBonus0".."LengthBonusS", "SegmenterTransitions<i>_<j>" for i, j in 0..S,
// "Character<b>", "NotFound<b>", "Garbage<b>", "GarbageNotFound<b>" per recognizer,
// "no_char_class", and "char_prior", "no_char_prior" with priors; class names and
// "<class>_partial" as they occur.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_LABELLING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_LABELLING_H_

#include <map>
#include <string>

#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// Labels and prunes `lattice` in place. `char_classes` maps labels to class names and
// `char_priors` labels to prior costs; either may be empty. Only `rewriter.NumSymbols` is used.
// Kept edges (labelled by an earlier incremental run) pass through as copies. Recognizer data
// that repeats a label or gives "⊥" without produce_garbage is ignored with one ERROR line per
// call; a sub-ink without one response per base recognizer is fatal.
void LabelLattice(SegmentationLattice* lattice, const RecognizerSpec& spec,
                  const std::map<std::string, std::string>& char_classes,
                  const std::map<std::string, double>& char_priors, const LabelRewriter& rewriter);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_LABELLING_H_
