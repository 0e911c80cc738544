// Names for the recognizer-spec fields whose schema names carry only their number. The schema
// keeps those names (stored bundles rely on them); code reads such a field through the accessor
// below, which says what the field does.

#ifndef RESEARCH_HANDWRITING_PROTO_RECOGNIZER_SPEC_FIELDS_H_
#define RESEARCH_HANDWRITING_PROTO_RECOGNIZER_SPEC_FIELDS_H_

#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {

// Every label's length bonus counts 1 instead of the label's symbol count.
inline bool UnitLengthBonus(const RecognizerSpec& spec) { return spec.option_39(); }

// The share of the lattice's unkept edges that cost pruning keeps, together with prune_ratio.
inline double PruneFraction(const OverlappingSpec& spec) { return spec.option_16(); }

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_PROTO_RECOGNIZER_SPEC_FIELDS_H_
