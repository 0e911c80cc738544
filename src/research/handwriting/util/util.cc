#include "research/handwriting/util/util.h"

namespace research_handwriting {

double GetDecoderWeight(const varkel::DecoderWeights& weights, const std::string& name) {
  for (const varkel::DecoderWeights_Weight& weight : weights.weight()) {
    if (weight.name() == name) return weight.weight();
  }
  return weights.default_weight();
}

}  // namespace research_handwriting
