// Helpers of the handwriting recognizer.

#ifndef RESEARCH_HANDWRITING_UTIL_UTIL_H_
#define RESEARCH_HANDWRITING_UTIL_UTIL_H_

#include <string>

#include "research/ocr/proto/decoder_options.pb.h"

namespace research_handwriting {

// The weight of the first entry named exactly `name` (same length and bytes), 1.0 when that
// entry has no weight; with no such entry the message's default weight (1.0 when unset).
double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_UTIL_H_
