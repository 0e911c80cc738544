// Synthetic handwriting for tests: glyphs drawn by tools/hw_synthetic/draw_glyphs.py (20 classes,
// labelled "a" to "t") and character classifiers fitted to them by
// tools/hw_synthetic/fit_classifier.py. The including file defines HMM_PYTHON3 and
// HMM_SOURCE_DIR.

#ifndef RESEARCH_HANDWRITING_CLASSIFIERS_SYNTHETIC_GLYPHS_TESTING_H_
#define RESEARCH_HANDWRITING_CLASSIFIERS_SYNTHETIC_GLYPHS_TESTING_H_

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {
namespace hw_testing {

constexpr int kNumGlyphClasses = 20;

struct GlyphSample {
  int label;
  Ink ink;
};

// `per_class` inks of every class, classes round-robin: sample i is of class i % 20.
inline std::vector<GlyphSample> DrawGlyphs(int seed, int per_class) {
  const std::string output = RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                                        "/tools/hw_synthetic/draw_glyphs.py " +
                                        std::to_string(seed) + " " + std::to_string(per_class));
  std::vector<GlyphSample> samples;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.find(' ');
    samples.push_back({std::stoi(line.substr(0, blank)), ParseOracleInk(line.substr(blank + 1))});
  }
  return samples;
}

// The class label of class `c`: "a" + c.
inline std::string GlyphLabel(int c) { return std::string(1, static_cast<char>('a' + c)); }

inline std::string FitClassifier(const std::string& args) {
  return RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                    "/tools/hw_synthetic/fit_classifier.py " + args);
}

// One line "label v..." per sample: its feature vector.
inline void WriteFeatureVectors(const FeatureExtractor& extractor,
                                const std::vector<GlyphSample>& samples, const std::string& path) {
  std::ofstream out(path);
  out.precision(9);
  std::vector<float> features;
  for (const GlyphSample& s : samples) {
    extractor.ExtractFeatures(s.ink, &features);
    out << s.label;
    for (float v : features) out << " " << v;
    out << "\n";
  }
}

// A reader of the 20 glyph classes over `extractor`.
inline InkReaderProto GlyphReader(const FeatureExtractorProto& extractor) {
  InkReaderProto reader;
  for (int c = 0; c < kNumGlyphClasses; ++c) reader.mutable_alphabet()->add_labels(GlyphLabel(c));
  *reader.mutable_feature_extractor() = extractor;
  return reader;
}

// Adds the ranges and averages that fit_classifier.py wrote beside `model` to `proto`.
inline void AddNormalisation(const std::string& model, FeatureExtractorProto* proto) {
  std::ifstream norm(model + ".norm");
  std::string ranges, averages;
  std::getline(norm, ranges);
  std::getline(norm, averages);
  for (float v : ParseNumbers<float>(ranges)) proto->add_features_range(v);
  for (float v : ParseNumbers<float>(averages)) proto->add_features_avg(v);
}

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_CLASSIFIERS_SYNTHETIC_GLYPHS_TESTING_H_
