// The handwriting lattice native: the lattice fed into the engine, its stroke segmentation
// copied into the host's array.

#include <algorithm>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/android/jni/engine_natives.h"
#include "i18n/input/engine/hmm/android/jni/handwriting_helper.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "research/handwriting/segmentation/lattice_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Copies as many values as fit and leaves the remaining array slots as they were. For {2, 3, 5}
// and an array of length 2, the array receives 2 and 3 and an error is logged. An empty
// segmentation or a null array changes nothing.
void CopySegmentation(JNIEnv* env, const std::vector<int>& segmentation, jintArray array) {
  if (segmentation.empty() || array == nullptr) return;
  const jsize length = env->GetArrayLength(array);
  void* elements = env->GetPrimitiveArrayCritical(array, nullptr);
  if (elements == nullptr) return;
  if (static_cast<size_t>(length) < segmentation.size()) {
    LOG(ERROR) << "segmentation size should not be greater than length, "
               << "len = " << length << "segmentation size = " << segmentation.size();
  }
  const size_t count = std::min(static_cast<size_t>(length), segmentation.size());
  jint* values = static_cast<jint*>(elements);
  for (size_t i = 0; i < count; ++i) values[i] = segmentation[i];
  // Mode 0 copies the values back if the VM handed out a copy, and frees the buffer.
  env->ReleasePrimitiveArrayCritical(array, elements, 0);
}

// `lattice` must be the handle of a live LatticeInterface, as it is dereferenced directly. A
// refused edge reaches Java as a Range of (-1, -1), while a null result means that the Range
// object could not be made.
jobject FeedLatticeNative(JNIEnv* env, HmmEngineInterface* engine, jlong lattice,
                          const VertexRange& range, jintArray segmentation) {
  std::vector<int> strokes;
  const auto* source = FromHandle<const research_handwriting::LatticeInterface>(lattice);
  const VertexRange result =
      FeedHandwritingLattice(engine, *source, range.first, range.second, &strokes);
  CopySegmentation(env, strokes, segmentation);
  return NewJavaRange(env, &result);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
