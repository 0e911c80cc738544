#include "research/handwriting/util/util.h"

#include <gtest/gtest.h>

namespace research_handwriting {
namespace {

TEST(GetDecoderWeightTest, FirstExactNameElseTheDefault) {
  varkel::DecoderWeights empty;
  varkel::DecoderWeights zero_default;
  zero_default.set_default_weight(0.0);
  varkel::DecoderWeights weights;
  const auto add = [&weights](const char* name, double weight) {
    auto* w = weights.add_weight();
    w->set_name(name);
    w->set_weight(weight);
  };
  add("lm1", 0.5);
  add("lm1", 0.25);
  add("", 7);
  weights.add_weight()->set_name("unset");
  weights.set_default_weight(-2);

  const struct {
    const varkel::DecoderWeights& weights;
    const char* name;
    double weight;
  } kCases[] = {
      {empty, "lm1", 1.0},        {empty, "", 1.0},           {zero_default, "lm1", 0.0},
      {weights, "lm1", 0.5},      {weights, "LM1", -2},       {weights, "lm1 ", -2},
      {weights, "lm1_end", -2},   {weights, "lm", -2},        {weights, "", 7},
      {weights, "unset", 1.0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetDecoderWeight(c.weights, c.name), c.weight) << '"' << c.name << '"';
  }
}

TEST(NumWorkerThreadsTest, FourUntilSetAndPositiveOnly) {
  EXPECT_EQ(NumWorkerThreads(), 4);
  SetNumWorkerThreads(2);
  EXPECT_EQ(NumWorkerThreads(), 2);
  SetNumWorkerThreads(0);
  SetNumWorkerThreads(-3);
  EXPECT_EQ(NumWorkerThreads(), 2);
  SetNumWorkerThreads(4);
}

}  // namespace
}  // namespace research_handwriting
