/*
 * Checks edge costing from both ends: hand-written weight maps go straight into the delegate,
 * while decoder weights pass through the map builder and the scale function first. The last test
 * joins the two paths and costs an edge with the results. Expected costs are compared exactly,
 * which works because the inputs are small numbers that binary floating point holds without
 * rounding.
 */
#include "research/handwriting/segmentation/lattice_cost_delegate.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "research/handwriting/segmentation/lattice.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

// Keeps the entries in the order given and does not merge repeated names, which the first-wins and
// last-wins cases depend on.
varkel::DecoderWeights Weights(std::initializer_list<std::pair<const char*, double>> entries) {
  varkel::DecoderWeights weights;
  for (const auto& e : entries) {
    varkel::DecoderWeights_Weight* w = weights.add_weight();
    w->set_name(e.first);
    w->set_weight(e.second);
  }
  return weights;
}

// Supplies the lattice constructor's argument. The tests add no edges, so only the lattice's
// feature-name table matters to them.
IntervalSet Substrokes(int n) {
  IntervalSet set;
  set.Add({0, n});
  return set;
}

TEST(HwCostDelegateTest, WeightedSumTimesScale) {
  // Id 7 is mapped to 0.0 on purpose: were it treated as missing, the "zero weight" row would cost
  // 99.0 through its default of 1.0.
  const std::map<int32_t, double> weights = {{0, 2.0}, {1, -0.5}, {-1, 10.0}, {7, 0.0}};
  const struct {
    const char* name;
    EdgeFeatures features;
    double default_weight;
    double scale;
    double cost;
  } kCases[] = {
      {"no features", {}, 1.0, 123.0, 0.0},
      {"no features, zero default", {}, 0.0, 0.5, 0.0},
      {"mapped ids", {{0, 3.0}, {1, 4.0}}, 1.0, 1.0, 2.0 * 3.0 - 0.5 * 4.0},
      {"unmapped id takes the default", {{5, 3.0}}, 1.0, 1.0, 3.0},
      {"default weight", {{5, 3.0}, {0, 1.0}}, 0.25, 1.0, 0.75 + 2.0},
      {"negative id is a key like any", {{-1, 1.0}}, 1.0, 1.0, 10.0},
      {"zero weight", {{7, 99.0}}, 1.0, 1.0, 0.0},
      {"twice listed counts twice", {{0, 1.0}, {0, 1.0}}, 1.0, 1.0, 4.0},
      {"scale halves", {{0, 1.0}, {5, 2.0}}, 1.0, 0.5, (2.0 + 2.0) * 0.5},
  };
  for (const auto& c : kCases) {
    const CostDelegate delegate(weights, c.default_weight, c.scale);
    // In "scale halves", id 0 gives 2.0 * 1.0 and the unmapped id 5 gives 1.0 * 2.0; the sum 4.0
    // times 0.5 is 2.0.
    EXPECT_EQ(delegate.Cost(c.features), c.cost) << c.name;
  }
}

TEST(HwCostDelegateTest, KeepsItsOwnCopyOfTheMap) {
  std::map<int32_t, double> weights = {{0, 2.0}};
  const CostDelegate delegate(weights, 1.0, 1.0);
  // A delegate that referred to this map would no longer find id 0 after the clear and would
  // return the default, 1.0, instead of 2.0.
  weights[0] = 100.0;
  weights.clear();
  EXPECT_EQ(delegate.Cost({{0, 1.0}}), 2.0);
  const LatticeEdgeCostDelegate& base = delegate;
  // Id 3 is unmapped, so the default adds 1.0 to the 2.0 from id 0.
  EXPECT_EQ(base.Cost({{0, 1.0}, {3, 1.0}}), 3.0);
}

TEST(HwCostDelegateTest, WeightMapRegistersNamesAndResolvesRepeats) {
  const varkel::DecoderWeights weights =
      Weights({{"Character0", 0.5}, {"lm1", 2.0}, {"new", 3.0}, {"Character0", 0.75}});
  for (WeightNameRepeat repeat : {WeightNameRepeat::kFirstWins, WeightNameRepeat::kLastWins}) {
    // A new lattice for each policy makes the ids start again from 0.
    SegmentationLattice lattice(Substrokes(2));
    // Registering two names beforehand shows that the builder reuses the id of a known name
    // (Character0 stays 1) and appends the others as 2 and 3.
    EXPECT_EQ(lattice.GetOrAddFeatureIndex("LengthBonus"), 0);
    EXPECT_EQ(lattice.GetOrAddFeatureIndex("Character0"), 1);
    std::map<int32_t, double> map;
    BuildFeatureWeightMap(weights, repeat, &lattice, &map);
    ASSERT_EQ(lattice.feature_names,
              (std::vector<std::string>{"LengthBonus", "Character0", "lm1", "new"}));
    const double character0 = repeat == WeightNameRepeat::kFirstWins ? 0.5 : 0.75;
    // LengthBonus has an id but no decoder weight, so id 0 must be absent from the map.
    EXPECT_EQ(map, (std::map<int32_t, double>{{1, character0}, {2, 2.0}, {3, 3.0}}));
  }
}

TEST(HwCostDelegateTest, WeightMapOfAnEntryWithoutWeightIsOne) {
  varkel::DecoderWeights weights;
  weights.add_weight()->set_name("a");
  SegmentationLattice lattice(Substrokes(1));
  std::map<int32_t, double> map;
  BuildFeatureWeightMap(weights, WeightNameRepeat::kLastWins, &lattice, &map);
  // The entry is stored with the weight field's own default, 1.0, so a delegate using this map
  // would not fall back to its default weight for id 0.
  EXPECT_EQ(map, (std::map<int32_t, double>{{0, 1.0}}));
}

TEST(HwCostDelegateTest, LmScale) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // Names must match exactly, so "lm1_end" and "LM1" are passed over. A negative weight is usable:
  // 1 / -0.5 gives -2.0.
  const struct {
    const char* name;
    varkel::DecoderWeights weights;
    double scale;
    bool warns;
  } kCases[] = {
      {"no weights", varkel::DecoderWeights(), 1.0, false},
      {"no lm1", Weights({{"lm1_end", 4.0}, {"LM1", 4.0}}), 1.0, false},
      {"lm1 2.0 halves", Weights({{"a", 8.0}, {"lm1", 2.0}}), 0.5, false},
      {"first lm1 wins", Weights({{"lm1", 4.0}, {"lm1", 2.0}}), 0.25, false},
      {"negative", Weights({{"lm1", -0.5}}), -2.0, false},
      {"lm1 0", Weights({{"lm1", 0.0}}), 1.0, true},
      {"lm1 -0", Weights({{"lm1", -0.0}}), 1.0, true},
      {"lm1 NaN", Weights({{"lm1", kNaN}}), 1.0, true},
      {"lm1 inf", Weights({{"lm1", kInf}}), 1.0, true},
      {"lm1 denormal", Weights({{"lm1", 4.9406564584124654e-324}}), 1.0, true},
      {"bad lm1 first, good later", Weights({{"lm1", 0.0}, {"lm1", 2.0}}), 1.0, true},
  };
  for (const auto& c : kCases) {
    // A fresh capture for each row keeps one row's warning from counting for the next.
    hmm_testing::ScopedLogCapture log;
    const double scale = LmScale(c.weights);
    EXPECT_EQ(scale, c.scale) << c.name;
    EXPECT_EQ(log.Contains("lm1"), c.warns) << c.name << ": " << log.text();
  }
  // An lm1 entry without a weight reads the schema default, 1.0.
  varkel::DecoderWeights unset;
  unset.add_weight()->set_name("lm1");
  EXPECT_EQ(LmScale(unset), 1.0);
}

TEST(HwCostDelegateTest, LmScaleZeroGivesNoNaNCosts) {
  // On the empty lattice, lm1 gets id 0 and f gets id 1, the ids used in the features below.
  const varkel::DecoderWeights weights = Weights({{"lm1", 0.0}, {"f", 1.0}});
  SegmentationLattice lattice(Substrokes(1));
  std::map<int32_t, double> map;
  BuildFeatureWeightMap(weights, WeightNameRepeat::kFirstWins, &lattice, &map);
  hmm_testing::ScopedLogCapture log;
  const CostDelegate delegate(map, weights.default_weight(), LmScale(weights));
  const double cost = delegate.Cost({{1, 3.0}, {0, 5.0}});
  EXPECT_FALSE(std::isnan(cost));
  // 1.0 * 3.0 + 0.0 * 5.0 is 3.0, times the fallback scale 1.0. An infinite scale would pass the
  // NaN check above but fail here.
  EXPECT_EQ(cost, 3.0);
}

}  // namespace
}  // namespace research_handwriting
