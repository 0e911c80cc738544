// Test and benchmark helpers of the overlapping recognizer: the built-in bundle's parts (the
// protoc-encoded RecognizerSpec, the feature reader and the character classes made at build
// time), files holding bundles at an offset, recognizers built from them and synthetic inks.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_TESTING_H_

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/service/small_loglin_recognizer.h"

namespace research_handwriting {
namespace overlapping_testing {

// The file's bytes; "" when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline RecognizerSpec BuiltInSpec() {
  RecognizerSpec spec;
  spec.ParseFromString(FileBytes(HMM_BUILTIN_SPEC_PB));
  return spec;
}

inline InkReaderProto BuiltInReader() {
  InkReaderProto reader;
  reader.ParseFromString(FileBytes(HMM_BUILTIN_READER_PB));
  return reader;
}

inline std::string BuiltInCharClasses() { return FileBytes(HMM_BUILTIN_CHAR_CLASSES); }

inline RecognizerBundle BuiltInBundle() {
  RecognizerBundle bundle;
  *bundle.mutable_spec() = BuiltInSpec();
  *bundle.mutable_ink_reader() = BuiltInReader();
  bundle.set_char_classes(BuiltInCharClasses());
  return bundle;
}

// An unlinked temporary file holding `bytes`, open for reading and writing.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/hw_overlapping_XXXXXX";
    fd_ = mkstemp(name);
    if (fd_ < 0) return;
    unlink(name);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The built-in reader with a word-level preprocessing that leaves earlier points as they were
// when strokes are added (no scaling by the size of the strokes so far), as incremental
// recognition needs to keep the unchanged segments.
inline InkReaderProto IncrementalReader() {
  InkReaderProto reader = BuiltInReader();
  reader.mutable_feature_extractor()
      ->mutable_settings()
      ->mutable_word_level_preprocessing_settings()
      ->set_normalize_size_by_first_stroke(false);
  return reader;
}

// Wraps the per-edge recognizer, e.g. to count its calls.
typedef std::function<std::unique_ptr<AbstractRecognizer>(std::unique_ptr<AbstractRecognizer>)>
    EdgeRecognizerWrapper;

// A ready recognizer from `spec` with `reader`, compiled classifiers and the built-in classes,
// built step by step as the builders do (the RecognizerSpec is taken as it is), its per-edge
// recognizer through `wrap` when given, decoding through `engine` (borrowed) when given (the
// RecognizerSpec then has an hmm_engine section without an engine setting); null when a step
// fails.
inline std::unique_ptr<OverlappingRecognizer> BuildRecognizer(
    const RecognizerSpec& spec, const InkReaderProto& reader, const EdgeRecognizerWrapper& wrap,
    VantrelHmmDecoder::HmmEngineInterface* engine = nullptr) {
  std::unique_ptr<OverlappingRecognizer> recognizer(new OverlappingRecognizer);
  if (!recognizer->mutable_ink_reader()->InitFromProto(reader)) return nullptr;
  const std::string name = spec.GetExtension(overlapping_spec)
                               .base_recognizer(0)
                               .GetExtension(zeqo_spec)
                               .classifier_name();
  // A compiled classifier takes its tables when its model is loaded (from any text).
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier(
      zeqo::CreateCompiledSmallLogLinClassifier(name.substr(name.find(':') + 1), nullptr));
  if (classifier == nullptr || !classifier->LoadModel("")) return nullptr;
  std::unique_ptr<AbstractRecognizer> edge(
      new SmallLogLinRecognizer(classifier.release(), recognizer->mutable_ink_reader(),
                                SmallLogLinRecognizer::LanguageRestricts()));
  recognizer->SetBaseRecognizer(wrap ? wrap(std::move(edge)) : std::move(edge));
  recognizer->SetInputEngine(engine);
  recognizer->Init(spec);
  if (!recognizer->ok() ||
      !recognizer->SetCutClassifier("", "", spec.GetExtension(overlapping_spec).segmenter_spec()) ||
      !recognizer->SetCharClasses(BuiltInCharClasses())) {
    return nullptr;
  }
  return recognizer;
}

// The same with the built-in reader.
inline std::unique_ptr<OverlappingRecognizer> BuildRecognizer(const RecognizerSpec& spec) {
  return BuildRecognizer(spec, BuiltInReader(), nullptr);
}

// The built-in RecognizerSpec, decoding on the device, with one stroke per substroke (the
// stroke boundary segmenter) and `workers` workers (0: num_threads absent).
inline RecognizerSpec StrokeSpec(int workers) {
  RecognizerSpec spec = BuiltInSpec();
  OverlappingSpec* o = spec.MutableExtension(overlapping_spec);
  o->set_decode_on_device(true);
  o->mutable_segmenter_spec()->set_segmenter(SegmenterSpec::STROKE_BOUNDARY);
  if (workers > 0) spec.set_num_threads(workers);
  return spec;
}

// A word of `strokes` strokes side by side, each a wave of 12 points with time stamps; `seed`
// varies the shapes.
inline Ink SyntheticWord(int strokes, uint32_t seed) {
  Ink ink;
  float t = 0.0f;
  for (int s = 0; s < strokes; ++s) {
    Stroke* stroke = ink.add_strokes();
    const float phase =
        static_cast<float>((seed * 7919u + static_cast<uint32_t>(s) * 104729u) % 628u) / 100.0f;
    for (int j = 0; j < 12; ++j) {
      stroke->add_x(40.0f * static_cast<float>(s) + 2.5f * static_cast<float>(j));
      stroke->add_y(50.0f + 20.0f * std::sin(phase + 0.6f * static_cast<float>(j)));
      stroke->add_t(t);
      t += 10.0f;
    }
    t += 100.0f;
  }
  return ink;
}

}  // namespace overlapping_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_OVERLAPPING_TESTING_H_
