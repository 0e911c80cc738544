// Runs the recognizer's own feature extractor over inks, so that the trainer sees exactly the
// vectors recognition computes:
//
//   hw_ink_features READER INKS OUT [THREADS]
//
// READER is a serialized InkReaderProto (its ranges and averages, when present, normalise the
// vectors as recognition does); INKS the kit's ink text (tools/hw_kit/ink_text.h). Each ink is
// prepared as the recognizer prepares a whole request (word-level preprocessing), then its
// character vector is extracted. OUT gets the vectors as little-endian float32 rows, one per
// ink, in input order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "tools/hw_kit/ink_text.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "hw_ink_features: %s\n", message.c_str());
  return 1;
}

void AppendLittleEndian(float v, std::string* out) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return Fail("usage: hw_ink_features READER INKS OUT [THREADS]");
  std::ifstream reader_file(argv[1], std::ios::binary);
  const std::string reader_bytes((std::istreambuf_iterator<char>(reader_file)),
                                 std::istreambuf_iterator<char>());
  research_handwriting::InkReaderProto reader;
  if (!reader_file || !reader.ParseFromString(reader_bytes)) {
    return Fail(std::string("cannot read the reader ") + argv[1]);
  }
  research_handwriting::FeatureExtractor extractor;
  if (!extractor.InitFromProto(reader.feature_extractor())) return Fail("the extractor refused");
  std::ifstream inks_file(argv[2]);
  if (!inks_file) return Fail(std::string("cannot read ") + argv[2]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(inks_file, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  const int threads = argc == 5 ? std::max(1, std::atoi(argv[4])) : 1;
  const size_t dims = static_cast<size_t>(extractor.FeatureVectorDimensionality());
  std::vector<float> values(lines.size() * dims, 0.0f);
  std::vector<char> bad(lines.size(), 0);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (int w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      std::string label;
      research_handwriting::Ink ink, prepared;
      research_handwriting::PointMapping mapping;
      std::vector<float> features;
      for (size_t i = static_cast<size_t>(w); i < lines.size(); i += threads) {
        if (!hw_kit::ParseInkLine(lines[i], &label, &ink)) {
          bad[i] = 1;
          continue;
        }
        prepared.Clear();
        mapping.clear();
        extractor.PreprocessWordLevel(ink, &prepared, &mapping);
        extractor.ExtractFeatures(prepared, &features);
        if (features.size() != dims) {
          bad[i] = 1;
          continue;
        }
        std::copy(features.begin(), features.end(), values.begin() + i * dims);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (bad[i]) return Fail("ink " + std::to_string(i + 1) + " does not parse");
  }
  std::string out;
  out.reserve(values.size() * 4);
  for (float v : values) AppendLittleEndian(v, &out);
  std::ofstream out_file(argv[3], std::ios::binary | std::ios::trunc);
  out_file << out;
  if (!out_file.flush()) return Fail(std::string("cannot write ") + argv[3]);
  return 0;
}
