// What the engine natives share with their tests and with the handwriting lattice native.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_

#include <jni.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class HmmEngineInterface;

// A gesture result list as text: "<count> - [", then per element "{[" with its token texts
// joined by ", " and "], <spatial>, <total>}, " (scores "%8.4f"), then "]".
std::string DumpSourceTokenSequences(const std::vector<gesture::SourceTokenSequence>& results);

// Copies the first min(array length, list size) values of a stroke segmentation into `array`
// (an ERROR line when the array is shorter); later elements keep their values. Nothing for an
// empty list, a null array or one that cannot be pinned.
void CopySegmentation(JNIEnv* env, const std::vector<int>& segmentation, jintArray array);

// Feeds the live handwriting lattice `lattice` into `engine` from `range` and copies the stroke
// segmentation into `segmentation`; the result range as a Java Range, or null.
jobject FeedLatticeNative(JNIEnv* env, HmmEngineInterface* engine, jlong lattice,
                          const VertexRange& range, jintArray segmentation);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_ENGINE_NATIVES_H_
