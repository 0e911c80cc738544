// Test helpers for the preprocessing steps and the feature families: running the reference
// scripts beside them, reading the cases that preprocessing_oracle.py prints, and comparing
// inks bit for bit.

#ifndef RESEARCH_HANDWRITING_FEATURES_PREPROCESSING_TEST_UTIL_H_
#define RESEARCH_HANDWRITING_FEATURES_PREPROCESSING_TEST_UTIL_H_

#include <stdio.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {
namespace hw_testing {

struct OracleCase {
  std::string kind;
  std::string a, b;  // the kind's two parameters
  Ink input, expected;
};

// The output of `command`, or "" when it fails.
inline std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return "";
  return output;
}

// The lines that the reference script `script` (a file beside this one) prints with `args`,
// run by Debian's python3; none when it fails.
inline std::vector<std::string> OracleLines(const std::string& script, const std::string& args) {
  const std::string output =
      RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                 "/src/research/handwriting/features/" + script + (args.empty() ? "" : " ") + args);
  std::vector<std::string> lines;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fields of `line` between `sep` characters.
inline std::vector<std::string> SplitFields(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, sep);) fields.push_back(field);
  return fields;
}

// The space-separated numbers of `text`, each read as a double and cast to T.
template <typename T>
std::vector<T> ParseNumbers(const std::string& text) {
  std::vector<T> out;
  std::stringstream in(text);
  for (double v; in >> v;) out.push_back(static_cast<T>(v));
  return out;
}

inline float FloatFromBits(const std::string& hex) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

inline uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// "<count>:" then strokes separated by ";", points by " ", values "x,y[,t]" as float32 bits.
inline Ink ParseOracleInk(const std::string& text) {
  Ink ink;
  const size_t colon = text.find(':');
  const int count = std::stoi(text.substr(0, colon));
  std::stringstream strokes(text.substr(colon + 1));
  std::string stroke_text;
  for (int s = 0; s < count; ++s) {
    std::getline(strokes, stroke_text, ';');
    Stroke* stroke = ink.add_strokes();
    std::stringstream points(stroke_text);
    std::string point;
    while (points >> point) {
      std::stringstream values(point);
      std::string value;
      for (int v = 0; std::getline(values, value, ','); ++v) {
        const float f = FloatFromBits(value);
        if (v == 0) stroke->add_x(f);
        if (v == 1) stroke->add_y(f);
        if (v == 2) stroke->add_t(f);
      }
    }
  }
  return ink;
}

inline std::vector<OracleCase> ReadOracleCases(const std::string& kind_prefix) {
  std::vector<OracleCase> cases;
  for (const std::string& line : OracleLines("preprocessing_oracle.py", "")) {
    if (line.compare(0, kind_prefix.size(), kind_prefix) != 0) continue;
    const size_t bar1 = line.find('|');
    const size_t bar2 = line.find('|', bar1 + 1);
    OracleCase c;
    std::stringstream head(line.substr(0, bar1));
    head >> c.kind >> c.a >> c.b;
    c.input = ParseOracleInk(line.substr(bar1 + 1, bar2 - bar1 - 1));
    c.expected = ParseOracleInk(line.substr(bar2 + 1));
    cases.push_back(c);
  }
  return cases;
}

// One StrokeFeatures per stroke and one PointFeatures without values per point of `ink`.
inline InkFeatures ShapedFeatures(const Ink& ink) {
  InkFeatures features;
  for (const Stroke& stroke : ink.strokes()) {
    StrokeFeatures* stroke_features = features.add_strokes();
    for (int i = 0; i < stroke.x_size(); ++i) stroke_features->add_points();
  }
  return features;
}

// Empty when x, y and t of both inks agree bit for bit, else the first difference.
inline std::string InkBitDifference(const Ink& actual, const Ink& expected) {
  if (actual.strokes_size() != expected.strokes_size()) {
    return "stroke count " + std::to_string(actual.strokes_size()) + " vs " +
           std::to_string(expected.strokes_size());
  }
  for (int s = 0; s < actual.strokes_size(); ++s) {
    const Stroke& a = actual.strokes(s);
    const Stroke& e = expected.strokes(s);
    if (a.x_size() != e.x_size() || a.y_size() != e.y_size() || a.t_size() != e.t_size()) {
      return "stroke " + std::to_string(s) + " sizes " + std::to_string(a.x_size()) + " vs " +
             std::to_string(e.x_size());
    }
    for (int i = 0; i < a.x_size(); ++i) {
      if (BitsOf(a.x(i)) != BitsOf(e.x(i)) || BitsOf(a.y(i)) != BitsOf(e.y(i)) ||
          (i < a.t_size() && BitsOf(a.t(i)) != BitsOf(e.t(i)))) {
        std::ostringstream out;
        out.precision(9);
        out << "stroke " << s << " point " << i << ": " << a.x(i) << "," << a.y(i) << " vs "
            << e.x(i) << "," << e.y(i);
        return out.str();
      }
    }
  }
  return "";
}

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_PREPROCESSING_TEST_UTIL_H_
