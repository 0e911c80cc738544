// Helpers of the handwriting recognizer.

#ifndef RESEARCH_HANDWRITING_UTIL_UTIL_H_
#define RESEARCH_HANDWRITING_UTIL_UTIL_H_

#include <cstdint>
#include <string>

#include "research/ocr/proto/decoder_options.pb.h"

namespace research_handwriting {

// The weight of the first entry named exactly `name` (same length and bytes), 1.0 when that
// entry has no weight; with no such entry the message's default weight (1.0 when unset).
double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name);

// The process-wide number of tasks that parallel recognizer steps split their work into: 4 until
// set. Only positive values are taken.
int32_t NumWorkerThreads();
void SetNumWorkerThreads(int32_t num_worker_threads);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_UTIL_H_
