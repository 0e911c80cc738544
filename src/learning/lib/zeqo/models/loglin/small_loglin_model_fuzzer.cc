// Loads outside bytes as a serialized classifier model and classifies a few vectors with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zeqo::SmallLogLinClassifier classifier;
  if (!classifier.LoadModel(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  if (classifier.num_classes() > 100000 || classifier.input_count() > 100000) return 0;
  std::vector<float> scores;
  std::vector<float> features(classifier.input_count(), 0.5f);
  classifier.Classify(features, &scores);
  features.push_back(1e30f);
  classifier.Classify(features, &scores);
  features.assign(features.size() / 2, -1.0f);
  classifier.Classify(features, &scores);
  return 0;
}
