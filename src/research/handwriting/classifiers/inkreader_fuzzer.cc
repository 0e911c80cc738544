// Loads a stored feature reader from the bytes and, when it loads, extracts the features of a
// few inks with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "research/handwriting/classifiers/inkreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace research_handwriting;
  InkReaderProto proto;
  if (!proto.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  InkReader reader;
  if (!reader.InitFromProto(proto)) return 0;
  reader.NumClasses();
  std::map<std::string, double> priors;
  reader.GetClassPriors(&priors);
  Ink ink;
  Stroke* stroke = ink.add_strokes();
  for (int i = 0; i < 6; ++i) {
    stroke->add_x(static_cast<float>(i * i));
    stroke->add_y(static_cast<float>(10 - 3 * i));
    stroke->add_t(static_cast<float>(20 * i));
  }
  ink.add_strokes();
  ink.add_strokes()->add_x(4.0f);
  ink.mutable_strokes(2)->add_y(4.0f);
  std::vector<float> features;
  reader.feature_extractor()->ExtractFeatures(ink, &features);
  reader.feature_extractor()->ExtractFeatures(Ink(), &features);
  return 0;
}
