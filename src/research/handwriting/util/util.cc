#include "research/handwriting/util/util.h"

#include <atomic>

namespace research_handwriting {

double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name) {
  for (const varkel::DecoderWeights_Weight& weight : weights.weight()) {
    if (weight.name() == name) return weight.weight();
  }
  return weights.default_weight();
}

namespace {
std::atomic<int32_t> num_worker_threads(4);
}  // namespace

int32_t NumWorkerThreads() { return num_worker_threads.load(); }

void SetNumWorkerThreads(int32_t n) {
  if (n > 0) num_worker_threads.store(n);
}

}  // namespace research_handwriting
