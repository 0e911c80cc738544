// Edge costs for decoders that read one number per lattice edge (the input-engine road): a
// weighted sum of the edge's features, scaled.
//
//   std::map<int32_t, double> weights;
//   BuildFeatureWeightMap(spec.decoder_weights(), WeightNameRepeat::kLastWins, &lattice, &weights);
//   CostDelegate delegate(weights, spec.decoder_weights().default_weight(),
//                         LmScale(spec.decoder_weights()));
//   double cost = delegate.Cost(edge->features);

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_COST_DELEGATE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_COST_DELEGATE_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "research/ocr/proto/decoder_options.pb.h"

namespace research_handwriting {

class SegmentationLattice;

// An edge's features: (feature id of the lattice's feature-name table, value), in edge order.
typedef std::vector<std::pair<int32_t, double>> EdgeFeatures;

class LatticeEdgeCostDelegate {
 public:
  LatticeEdgeCostDelegate() = default;
  virtual ~LatticeEdgeCostDelegate();
  LatticeEdgeCostDelegate(const LatticeEdgeCostDelegate&) = delete;
  LatticeEdgeCostDelegate& operator=(const LatticeEdgeCostDelegate&) = delete;

  // The cost of an edge with these features; lower is better.
  virtual double Cost(const EdgeFeatures& features) const = 0;
};

// Sum of weight x value over the features, times the scale. Ids the map lacks take the default
// weight. The delegate keeps its own copy of the map and no pointer into any lattice.
class CostDelegate : public LatticeEdgeCostDelegate {
 public:
  CostDelegate(const std::map<int32_t, double>& weights, double default_weight, double scale);
  ~CostDelegate() override;

  double Cost(const EdgeFeatures& features) const override;

 private:
  std::map<int32_t, double> weights_;
  double default_weight_;
  double scale_;
};

// Which weight a feature named twice in the decoder weights gets.
enum class WeightNameRepeat { kFirstWins, kLastWins };

// Fills `weights` with feature id -> weight for every decoder weight, the id being the name's in
// the lattice's feature-name table (new names are registered there with the next id).
void BuildFeatureWeightMap(const varkel::DecoderWeights& decoder_weights, WeightNameRepeat repeat,
                           SegmentationLattice* lattice, std::map<int32_t, double>* weights);

// 1 / the weight of the first decoder weight named "lm1", so that costs come in units of the
// language-model weight; 1.0 without one. A weight of 0 or one whose inverse is not a finite,
// non-zero number also gives 1.0, with a WARNING, so that no cost becomes infinite or NaN.
double LmScale(const varkel::DecoderWeights& decoder_weights);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_COST_DELEGATE_H_
