// Checks of stored handwriting configurations: feature readers and extractors, SegmenterSpec and
// RecognizerSpec messages, recognizer bundles and file ranges. Stored data comes from host
// files, so whatever the recognizer would stop on is refused here first.
//
// A check returns false with the first fault in `*error` (the recognizer's own message where it
// has one, as its check prints it; any text taken from the data cut at 128 bytes) and logs
// nothing: the caller logs it as its one ERROR line and fails the load.

#ifndef RESEARCH_HANDWRITING_PROTO_CONFIG_CHECKS_H_
#define RESEARCH_HANDWRITING_PROTO_CONFIG_CHECKS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_bundle.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {

// --- Sizes, in 64 bits. Negative counts count as 0; results saturate at kTooManyValues.

constexpr int64_t kTooManyValues = int64_t{1} << 50;
// The largest feature vector and per-point value count stored data may ask for.
constexpr int64_t kMaxFeatureVectorLength = int64_t{1} << 24;
constexpr int64_t kMaxPerPointValues = int64_t{1} << 16;

// Base per-point values of a PointwiseFeatureVersion: 16, 18, 20, 21, 23, 23; -1 otherwise.
int64_t PointwiseBaseCount(int version);
// Per-point values of every point before the dropped entries leave: base, augmented deltas,
// relative heights and per-point eight-direction planes, and the pairwise expansion.
int64_t PointwiseValueCount(const InkFeatureSettings& settings);
// PointwiseValueCount less the dropped entries.
int64_t PerPointValueCount(const InkFeatureSettings& settings);
// Context values of every point.
int64_t ContextValueCount(const InkFeatureSettings& settings);
// 52 + bins + 16 h(h + 1)/2 + 16 v(v + 1)/2 (+ 4 with dots and intersections).
int64_t CharGlobalDimensionality(const CharGlobalFeaturesSettings& settings);
// grid_size^2 * (direction_planes, + 2 with endpoint planes).
int64_t EightDirectionBlockSize(const EightDirectionFeatureSettings& settings);
// The eight-direction blocks the extractor uses: eight_direction_feature_settings, or the legacy
// conversion of the other eight_direction_* fields when eight_direction_features is set and
// eight_direction_feature_settings is empty.
std::vector<EightDirectionFeatureSettings> EffectiveEightDirectionBlocks(
    const InkFeatureSettings& settings);
// The length of a character's feature vector for the settings and the stored dimensions: n_p
// pointwise histograms, n_c context histograms and n_b bitmap values.
int64_t FeatureVectorLength(const InkFeatureSettings& settings, int64_t pointwise_histograms,
                            int64_t context_histograms, int64_t bitmap_dimensionality);

// --- Pieces.

// A feature subset: intervals "[a,b)" one after another, with or without a comma between
// them; empty text selects nothing. Intervals must lie in [0, dimensionality). `selected` is
// the number of distinct indices.
bool ParseFeatureSubset(const std::string& text, int64_t dimensionality,
                        std::vector<std::pair<int64_t, int64_t>>* intervals, int64_t* selected,
                        std::string* error);

enum class ClassifierSource { kBundled, kCompiled };
// "BUNDLED" (only when the bundle carries the model's bytes) or "COMPILED:" followed by a name
// that `is_compiled` knows; the compiled name goes to `compiled_name`.
bool ParseClassifierName(const std::string& name, bool bundled_bytes_present,
                         const std::function<bool(const std::string&)>& is_compiled,
                         ClassifierSource* source, std::string* compiled_name, std::string* error);

// Character-class text and restrict character lists: lines of a class name, one blank and a
// character list; "[[a-b]]" ranges of hexadecimal code points up to 0x10FFFF.
bool CheckCharClassText(const std::string& text, std::string* error);
bool CheckCharList(const std::string& list, std::string* error);

// 0 <= offset, 0 < length, offset + length <= size.
bool CheckFileRange(int64_t offset, int64_t length, int64_t size, std::string* error);

// --- Stored records.

bool CheckFeatureExtractorProto(const FeatureExtractorProto& extractor, std::string* error);
bool CheckInkReaderProto(const InkReaderProto& reader, std::string* error);
bool CheckSegmenterSpec(const SegmenterSpec& spec, std::string* error);
// The RecognizerSpec on the road it will take (the lattice decoder without hmm_engine).
bool CheckRecognizerSpec(const RecognizerSpec& spec, std::string* error);
// The RecognizerSpec, the reader and the classifiers it names against what the bundle carries.
bool CheckRecognizerBundle(const RecognizerBundle& bundle,
                           const std::function<bool(const std::string&)>& is_compiled,
                           std::string* error);

// Safe forms of a stored RecognizerSpec: an engine address from stored data is cleared and the
// worker count is capped at 32, each with a WARNING.
void SanitizeStoredSpec(RecognizerSpec* spec);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_PROTO_CONFIG_CHECKS_H_
