// Runs the recognizer's own feature extraction over inks, so that the trainer sees exactly the
// vectors recognition computes:
//
//   hw_ink_features READER INKS OUT [THREADS]
//   hw_ink_features --cuts BEFORE,AFTER READER INKS OUT [THREADS]
//
// READER is a serialized InkReaderProto (its ranges and averages, when present, normalise the
// vectors as recognition does); INKS the kit's ink text (tools/hw_kit/ink_text.h). Each ink is
// prepared as the recognizer prepares a whole request (outliers filtered, empty strokes removed,
// word-level preprocessing). OUT gets little-endian float32 rows in input order:
// - by default one row per ink, its character vector;
// - with --cuts one row per stroke boundary of each ink, the boundary features the classifier
//   segmenter scores (BEFORE strokes before the boundary, AFTER from it on), then the boundary's
//   mark. The label of such an ink holds one mark a boundary, '1' for a cut between characters
//   and '0' for a boundary inside one; an ink whose prepared strokes do not match its marks is
//   left out (and counted).
// The inks are read and written a chunk at a time. Standard output gets a line "done N" at
// most every few seconds and a last line "done N skipped S".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/classifiers/util.h"
#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/segmentation/segmenter_util.h"
#include "research/handwriting/util/ink_util.h"
#include "tools/hw_kit/ink_text.h"

namespace {

using research_handwriting::Ink;

constexpr size_t kChunkInks = 2048;
constexpr double kReportSeconds = 5.0;

int Fail(const std::string& message) {
  std::fprintf(stderr, "hw_ink_features: %s\n", message.c_str());
  return 1;
}

void AppendLittleEndian(float v, std::string* out) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
}

struct CutWindow {
  int before = 0;
  int after = 0;
};

// One ink's rows; false when its line does not parse, `skipped` when its marks do not fit.
bool InkRows(const research_handwriting::FeatureExtractor& extractor, const CutWindow* cuts,
             const std::string& line, std::string* rows, bool* skipped) {
  std::string label;
  Ink ink, prepared;
  research_handwriting::PointMapping mapping;
  if (!hw_kit::ParseInkLine(line, &label, &ink)) return false;
  research_handwriting::FilterInkOutliers(&ink);
  research_handwriting::RemoveEmptyStrokes(&ink);
  extractor.PreprocessWordLevel(ink, &prepared, &mapping);
  if (cuts == nullptr) {
    std::vector<float> features;
    extractor.ExtractFeatures(prepared, &features);
    if (features.size() != static_cast<size_t>(extractor.FeatureVectorDimensionality())) {
      return false;
    }
    for (float v : features) AppendLittleEndian(v, rows);
    return true;
  }
  if (label.find_first_not_of("01") != std::string::npos) return false;
  if (prepared.strokes_size() != static_cast<int>(label.size()) + 1) {
    *skipped = true;
    return true;
  }
  research_handwriting::BoundingBox box;
  research_handwriting::InkBoundingBox(prepared, &box);
  for (int i = 1; i < prepared.strokes_size(); ++i) {
    const std::unique_ptr<std::vector<double>> features =
        research_handwriting::StrokeBoundaryFeatures(prepared, i, box, cuts->before, cuts->after);
    for (double v : *features) AppendLittleEndian(static_cast<float>(v), rows);
    AppendLittleEndian(label[i - 1] == '1' ? 1.0f : 0.0f, rows);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CutWindow window;
  const CutWindow* cuts = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--cuts") == 0) {
    if (std::sscanf(argv[2], "%d,%d", &window.before, &window.after) != 2 || window.before < 0 ||
        window.after < 0 || window.before + window.after == 0) {
      return Fail("--cuts wants BEFORE,AFTER stroke counts");
    }
    cuts = &window;
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 && argc != 5) {
    return Fail("usage: hw_ink_features [--cuts BEFORE,AFTER] READER INKS OUT [THREADS]");
  }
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
  std::ofstream out_file(argv[3], std::ios::binary | std::ios::trunc);
  if (!out_file) return Fail(std::string("cannot write ") + argv[3]);
  const int threads = argc == 5 ? std::max(1, std::atoi(argv[4])) : 1;

  size_t done = 0, skipped = 0;
  auto reported = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  std::vector<std::string> rows;
  std::vector<char> bad, skip;
  for (bool more = true; more;) {
    lines.clear();
    for (std::string line; lines.size() < kChunkInks;) {
      if (!std::getline(inks_file, line)) {
        more = false;
        break;
      }
      if (!line.empty()) lines.push_back(std::move(line));
    }
    rows.assign(lines.size(), std::string());
    bad.assign(lines.size(), 0);
    skip.assign(lines.size(), 0);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        for (size_t i = static_cast<size_t>(w); i < lines.size(); i += threads) {
          bool skipped_ink = false;
          bad[i] = !InkRows(extractor, cuts, lines[i], &rows[i], &skipped_ink);
          skip[i] = skipped_ink;
        }
      });
    }
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (bad[i]) return Fail("ink " + std::to_string(done + i + 1) + " does not parse");
      skipped += skip[i];
      out_file << rows[i];
    }
    done += lines.size();
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - reported).count() >= kReportSeconds) {
      std::printf("done %zu\n", done);
      std::fflush(stdout);
      reported = now;
    }
  }
  if (!out_file.flush()) return Fail(std::string("cannot write ") + argv[3]);
  std::printf("done %zu skipped %zu\n", done, skipped);
  return 0;
}
