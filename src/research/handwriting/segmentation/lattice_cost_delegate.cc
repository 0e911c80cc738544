/*
 * Setup and costing are separate stages here: decoder weights are first resolved from names to
 * feature ids and a scale, then each edge is costed by id alone. The ids come from one lattice's
 * name table, so a weight map fits only features numbered by that same table.
 */
#include "research/handwriting/segmentation/lattice_cost_delegate.h"

#include <cmath>

#include "base/port/logging.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

LatticeEdgeCostDelegate::~LatticeEdgeCostDelegate() {}

CostDelegate::CostDelegate(const std::map<int32_t, double>& weights, double default_weight,
                           double scale)
    : weights_(weights), default_weight_(default_weight), scale_(scale) {}

CostDelegate::~CostDelegate() {}

double CostDelegate::Cost(const EdgeFeatures& features) const {
  double sum = 0.0;
  for (const std::pair<int32_t, double>& feature : features) {
    // An id mapped to 0.0 is still found and contributes nothing; only an absent id takes the
    // default.
    const auto it = weights_.find(feature.first);
    const double weight = it != weights_.end() ? it->second : default_weight_;
    sum += weight * feature.second;
  }
  return sum * scale_;
}

void BuildFeatureWeightMap(const varkel::DecoderWeights& decoder_weights, WeightNameRepeat repeat,
                           SegmentationLattice* lattice, std::map<int32_t, double>* weights) {
  for (const varkel::DecoderWeights_Weight& weight : decoder_weights.weight()) {
    const int32_t id = lattice->GetOrAddFeatureIndex(weight.name());
    if (repeat == WeightNameRepeat::kLastWins) {
      (*weights)[id] = weight.weight();
    } else {
      // emplace leaves an existing entry alone, so entries already in the caller's map survive
      // too; the map is not cleared first.
      weights->emplace(id, weight.weight());
    }
  }
}

double LmScale(const varkel::DecoderWeights& decoder_weights) {
  for (const varkel::DecoderWeights_Weight& weight : decoder_weights.weight()) {
    if (weight.name() != "lm1") continue;
    const double scale = 1.0 / weight.weight();
    // The inverse must be tested as well as the weight: an infinite weight gives 0, and a denormal
    // one can overflow to infinity.
    if (weight.weight() == 0.0 || !std::isfinite(scale) || scale == 0.0) {
      LOG(WARNING) << "Decoder weight lm1 is " << weight.weight()
                   << "; edge costs are left unscaled";
      return 1.0;
    }
    return scale;
  }
  return 1.0;
}

}  // namespace research_handwriting
