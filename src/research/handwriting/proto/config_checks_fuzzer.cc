// Runs every check of stored configurations on a partially parsed recognizer bundle.

#include <cstddef>
#include <cstdint>
#include <string>

#include "research/handwriting/proto/config_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  research_handwriting::RecognizerBundle bundle;
  // Partial parsing lets a bundle through with required fields absent, so the checks meet that
  // state too; bytes that do not parse end the run here.
  if (!bundle.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  std::string error;
  // The parity of the name's length decides, so both answers are reachable: a name of two bytes is
  // known, one of three is not.
  const auto is_compiled = [](const std::string& name) { return name.size() % 2 == 0; };
  research_handwriting::CheckRecognizerBundle(bundle, is_compiled, &error);
  research_handwriting::CheckRecognizerSpec(bundle.spec(), &error);
  research_handwriting::CheckInkReaderProto(bundle.ink_reader(), &error);
  research_handwriting::CheckCharClassText(bundle.char_classes(), &error);
  const research_handwriting::FeatureExtractorProto& extractor =
      bundle.ink_reader().feature_extractor();
  research_handwriting::CheckFeatureExtractorProto(extractor, &error);
  // The sizes are computed even for settings refused above, so their arithmetic has to cope with
  // unchecked counts.
  research_handwriting::FeatureVectorLength(
      extractor.settings(), extractor.num_pointwise_histograms(),
      extractor.num_context_histograms(), extractor.bitmap_dimensionality());
  research_handwriting::PerPointValueCount(extractor.settings());
  research_handwriting::RecognizerSpec spec = bundle.spec();
  research_handwriting::SanitizeStoredSpec(&spec);
  return 0;
}
